// A stack of screens shown one at a time, with an optional bar above them: the title of the screen
// on top, a back button while there is somewhere to go back to, the screen's accessories on the
// right and a loading line along the bar's bottom edge.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace murvane {

class LineLoadingIndicator;
class NavigationController;

// What a screen shows in the bar while it is on top.
class NavigationBarItem
{
public:
    struct NoTitle
    {
    };
    struct Title
    {
        QString text;
    };
    // A controller of the screen's own that fills the title area.
    struct Custom
    {
        QPointer<ViewControllerBase> controller;
    };
    std::variant<NoTitle, Title, Custom> titleView = NoTitle{};
    // Views added at the bar's right end, in order; the bar does not own them.
    std::optional<QList<QWidget *>> rightAccessoryViews;
    // The distance of the last accessory from the bar's right edge.
    qreal rightAccessoryItemMargin = 8;
};

enum class NavigationOperation { push, pop };

class NavigationControllerDelegate
{
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShow(NavigationController &, ViewController *, NavigationOperation) {}
    virtual void didShow(NavigationController &, ViewController *, NavigationOperation) {}
};

// The back button: a chevron in a square that follows the text size, lit while the pointer is on it.
class BackButton : public QPushButton
{
    Q_OBJECT

public:
    BackButton();
    ~BackButton() override;
    bool isHovered() const { return m_isHovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applySize();
    bool m_isHovered = false;
    QSet<AnyCancellable> m_subscriptions;
};

class NavigationBarViewController : public ViewController
{
    Q_OBJECT

public:
    explicit NavigationBarViewController(QObject *parent = nullptr);
    ~NavigationBarViewController() override;

    // The bar height for the text size in force: 48, 56 or 60.
    static int barHeight();

    BackButton *backButton();
    LineLoadingIndicator *loadingIndicator();
    void startLoading(double afterDelay);
    void stopLoading();

    const std::optional<NavigationBarItem> &item() const { return m_item; }
    void setItem(std::optional<NavigationBarItem> item) { m_item = std::move(item); }
    NavigationBarAppearance appearance() const { return m_appearance; }
    void setAppearance(NavigationBarAppearance appearance) { m_appearance = appearance; }
    QWidget *bottomSeparator();

    void setRightAccessoryViews(const std::optional<QList<QWidget *>> &views);
    QList<QWidget *> currentRightAccessoryViews() const;
    void apply(const NavigationBarItem &item);
    void reloadItem();

    ViewControllerBase *titleViewController() const { return m_titleViewController; }

protected:
    void loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setTitleViewController(ViewControllerBase *controller);

    std::optional<NavigationBarItem> m_item;
    NavigationBarAppearance m_appearance = NavigationBarAppearance::regular;
    QPointer<BackButton> m_backButton;
    QPointer<QWidget> m_titleViewContainer;
    QPointer<QWidget> m_defaultTitleView;
    QPointer<QLabel> m_titleLabel;
    QPointer<QHBoxLayout> m_stack;
    QPointer<QWidget> m_bottomSeparator;
    QPointer<LineLoadingIndicator> m_loadingIndicator;
    QPointer<ViewControllerBase> m_titleViewController;
    // The accessories belong to their screens: the bar hands them back when it goes.
    QList<QPointer<QWidget>> m_currentRightAccessoryViews;
    qreal m_rightMargin = 8;
};

// Screens are kept by the stack (shared, so a caller may keep a popped one); the controller on top
// fills the view, below the bar when there is one.
class NavigationController : public ViewController
{
    Q_OBJECT

public:
    NavigationController(std::shared_ptr<ViewController> rootViewController, bool showsNavigationBar,
                         QObject *parent = nullptr);
    ~NavigationController() override;

    // Writing the stack directly changes only the list: nothing is shown, removed or reported.
    const std::vector<std::shared_ptr<ViewController>> &viewControllers() const { return m_viewControllers; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    ViewController *topViewController() const;
    ViewController *rootViewController() const;
    bool showsNavigationBar() const { return m_showsNavigationBar; }
    NavigationControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate *delegate) { m_delegate = delegate; }
    // The bar, made on first use (also without a shown bar: pushes stop its loading line).
    NavigationBarViewController *navigationBar();

    void push(std::shared_ptr<ViewController> controller, bool replacingTopViewController = false);
    std::shared_ptr<ViewController> popViewController();
    void popToViewController(ViewController *controller);
    void popToRootViewController();
    void updateNavigationBar();
    void updateBackButton();
    void updateRightAccessoryViews();
    void backButtonClicked();

    // The navigation controller a screen is shown in (nothing when none).
    static NavigationController *of(const ViewController *controller);

protected:
    void loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(ViewController *controller);
    void leave(ViewController *controller);
    void updateNavigationBar(ViewController *controller);
    void refreshBackButton();
    void setLink(ViewController *controller, NavigationController *navigation);

    std::vector<std::shared_ptr<ViewController>> m_viewControllers;
    bool m_showsNavigationBar;
    NavigationControllerDelegate *m_delegate = nullptr;
    NavigationBarViewController *m_navigationBar = nullptr;
    QPointer<QWidget> m_childrenContainer;
    QSet<AnyCancellable> m_subscriptions;
};

} // namespace murvane
