// View controllers of the toolkit: the base controller with its lazily made root view, and the
// content controller of activating windows (a themed blur background, an optional custom
// background and one hosted controller stretched over the window).
#pragma once

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace murvane {

class BlurView;
class MurvaneView;
class NavigationBarItem; // the navigation controller's bar item

enum class NavigationBarAppearance { regular, borderless };
enum class NavigationBarLayout { insetContent, overlayContent };

// What every controller has: a root view made on first use and owned by the controller.
class ViewControllerBase : public QObject
{
    Q_OBJECT
public:
    explicit ViewControllerBase(QObject *parent = nullptr);
    ~ViewControllerBase() override;

    // The root view, loaded on first access.
    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

protected:
    // Makes the root view and hands it over with setView().
    virtual void loadView() = 0;
    void setView(QWidget *view);
    // Runs after the root view was shown on screen.
    virtual void viewDidAppear() {}

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
};

// The base controller of the toolkit's own controllers: its root view is a MurvaneView with a
// clear background; it remembers whether it was shown and runs blocks once per token.
class ViewController : public ViewControllerBase
{
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    MurvaneView *typedView();
    bool didAppearOnce() const { return m_didAppearOnce; }

    // Runs the block at most once per token for the controller's life.
    void performOnce(const QString &token, const std::function<void()> &block);

    // What the navigation controller asks of every pushed controller.
    virtual const NavigationBarItem *navigationBarItem() const { return nullptr; }
    virtual NavigationBarAppearance navigationBarAppearance() const { return NavigationBarAppearance::regular; }
    virtual NavigationBarLayout navigationBarLayout() const { return NavigationBarLayout::insetContent; }
    virtual bool canNavigateBack() const { return true; }

protected:
    void loadView() override;
    void viewDidAppear() override;

private:
    QPointer<MurvaneView> m_typedView;
    bool m_didAppearOnce = false;
    QSet<QString> m_executedTokens;
};

// The content controller of activating windows.
class WindowContainerViewController : public ViewControllerBase
{
    Q_OBJECT
public:
    WindowContainerViewController(Theme::BlurMaterialStyle materialStyle, ThemeColorName backgroundTintColorName,
                                  QObject *parent = nullptr);
    ~WindowContainerViewController() override;

    virtual BlurView *blurView();
    virtual MurvaneView *contentContainer();

    Theme::BlurMaterialStyle materialStyle() const { return m_materialStyle; }
    void setMaterialStyle(const Theme::BlurMaterialStyle &style);
    virtual ThemeColorName backgroundTintColorName() const { return m_backgroundTintColorName; }
    virtual void setBackgroundTintColorName(const ThemeColorName &name);

    // The hosted controller; the container keeps it while it is the content.
    const std::shared_ptr<ViewControllerBase> &contentViewController() const { return m_contentViewController; }
    void setContentViewController(std::shared_ptr<ViewControllerBase> controller);

    // A view drawn between the blur and the content; the container owns it while it is set.
    QWidget *customBackgroundView() const { return m_customBackgroundView; }
    void setCustomBackgroundView(QWidget *view);

protected:
    void loadView() override;

private:
    void applyBlurStyle();

    QPointer<BlurView> m_blurView;
    QPointer<MurvaneView> m_contentContainer;
    Theme::BlurMaterialStyle m_materialStyle;
    ThemeColorName m_backgroundTintColorName;
    std::shared_ptr<ViewControllerBase> m_contentViewController;
    QPointer<QWidget> m_customBackgroundView;
};

} // namespace murvane
