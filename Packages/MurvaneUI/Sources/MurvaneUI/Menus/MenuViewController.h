// The searchable, keyboard-driven menu: one screen per menu level (a search bar over the list of a
// model's items) and the controller that stacks the screens of submenus.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneCore/Throttler.h"
#include "MurvaneUI/Components/Navigation/NavigationController.h"
#include "MurvaneUI/Menus/MenuListItem.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSize>

#include <memory>
#include <optional>

class QLineEdit;

namespace murvane {

class ListViewController;
class TextFieldDelegateHandler;
class MenuViewController;
namespace menuview_detail {
class MenuActivityIndicator;
}

enum class MenuSearchBarPosition { top, bottom, hidden };
enum class MenuStyle { regular, transparent };

// One menu level: the search bar at the top, the bottom or hidden, and the list of the items that the
// model's search gives for the text. Choosing an item (Return, a click, Command with a digit or the
// item's own shortcut) runs it; a submenu item opens the submenu's screen.
class MenuListViewController : public ViewController
{
    Q_OBJECT
public:
    MenuListViewController(MenuSearchBarPosition searchBarPosition, MenuStyle style,
                           std::optional<qreal> preferredWidth, QObject *parent = nullptr);
    ~MenuListViewController() override;

    const std::shared_ptr<MenuModel> &model() const { return m_model; }
    void setModel(std::shared_ptr<MenuModel> model);
    bool restoreSelection() const { return m_restoreSelection; }
    void setRestoreSelection(bool restore) { m_restoreSelection = restore; }
    MenuSearchBarPosition searchBarPosition() const { return m_searchBarPosition; }
    MenuStyle style() const { return m_style; }
    std::optional<qreal> preferredWidth() const { return m_preferredWidth; }
    MenuViewController *navigationController() const { return m_navigationController; }
    void setNavigationController(MenuViewController *controller) { m_navigationController = controller; }

    // The size a popover gives the screen.
    QSize preferredContentSize() const { return m_preferredContentSize; }

    void reloadFromModel();
    void performSearch(const QString &text);
    // Handles a key combination as the menu's keys; false when it is not one of them.
    bool handleKeyCombination(const KeyCombination &combination);
    bool handleEscape();
    void performSelectedItem(const std::optional<KeyCombination> &usedShortcut);
    void perform(const std::shared_ptr<MenuItem> &item, const std::optional<KeyCombination> &usedShortcut);

    // For the menu controller and tests.
    QWidget *errorView() const { return m_errorView; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *errorRetryButton() const { return m_errorRetryButton; }
    QLineEdit *searchTextField();
    ListViewController *listViewController();
    bool isSearchBarVisible() const;
    std::optional<QString> selectedItemId() const;
    bool selectItem(const QString &id);

protected:
    void loadView() override;
    void viewDidAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showError(const CommonError &error);
    void applyCurrentTheme();
    void clearRows();
    void applySearchResults(const QList<MenuSection> &sections, const QString &searchText, bool keepSelection);
    void updatePreferredContentSize();
    void scrollListTo(qreal y);
    MenuListItem::SizingStyle sizingStyle() const;

    std::shared_ptr<MenuModel> m_model;
    bool m_restoreSelection = false;
    MenuSearchBarPosition m_searchBarPosition;
    MenuStyle m_style;
    std::optional<qreal> m_preferredWidth;
    QPointer<MenuViewController> m_navigationController;
    QPointer<QWidget> m_searchBarContainer;
    QPointer<QLineEdit> m_searchTextField;
    std::unique_ptr<TextFieldDelegateHandler> m_searchFieldDelegateHandler;
    ListViewController *m_list = nullptr;
    AnyCancellable m_themeSubscription;
    QPointer<menuview_detail::MenuActivityIndicator> m_searchActivityIndicator;
    QPointer<menuview_detail::MenuActivityIndicator> m_initialLoadingIndicator;
    Throttler m_searchActivityIndicatorThrottler{0.4, true};
    QPointer<QWidget> m_errorView;
    QPointer<QLabel> m_errorLabel;
    QPointer<QPushButton> m_errorRetryButton;
    // The shown items by id, made from the shown sections when first asked after they change (a
    // keystroke in a long menu does not rebuild it).
    const QHash<QString, std::shared_ptr<MenuItem>> &itemIdToItemMap();
    QHash<QString, std::shared_ptr<MenuItem>> m_itemIdToItemMap;
    bool m_itemIdToItemMapIsStale = false;
    // What the list shows now: the model's sections with items, whether they were shown for a search
    // text, the row style and the list sections made from them (reused while all four stay).
    QList<MenuSection> m_shownSections;
    std::optional<bool> m_shownForSearchText;
    MenuListItem::SizingStyle m_shownStyle = MenuListItem::SizingStyle::commandPalette;
    QList<ListSectionPtr> m_shownListSections;
    // The rows made for the model's items, kept across searches: a menu item's row shows only what
    // the item was made with (its enabled state is read live), so typing reuses them.
    QHash<const MenuItem *, std::shared_ptr<MenuListItem>> m_rowItems;
    AnyCancellable m_currentSearchRequest;
    bool m_didLoadInitialSections = false;
    std::optional<QString> m_lastSearchText;
    QSize m_preferredContentSize;
};

// Presents a menu model: a navigation controller without a bar whose root screen shows the model; a
// submenu item pushes a screen for the submenu, Escape on an empty search goes back. The controller
// never closes itself: whoever shows it closes its container when an item has run.
class MenuViewController : public NavigationController
{
    Q_OBJECT
public:
    struct Options
    {
        MenuSearchBarPosition searchBarPosition = MenuSearchBarPosition::top;
        MenuListItem::SizingStyle listItemSizingStyle = MenuListItem::SizingStyle::commandPalette;
        MenuStyle style = MenuStyle::regular;
        std::optional<qreal> preferredWidth;
        // Menus never show the navigation bar; the field is kept for callers.
        bool showsNavigationBar = false;
    };
    explicit MenuViewController(Options options, QObject *parent = nullptr);
    ~MenuViewController() override;

    bool preserveNavigationStack() const { return m_preserveNavigationStack; }
    void setPreserveNavigationStack(bool preserve) { m_preserveNavigationStack = preserve; }
    MenuListItem::SizingStyle listItemSizingStyle() const { return m_listItemSizingStyle; }
    void setListItemSizingStyle(MenuListItem::SizingStyle style) { m_listItemSizingStyle = style; }

    // The root screen's model; nothing stands for an empty model.
    std::shared_ptr<MenuModel> model() const;
    void setModel(std::shared_ptr<MenuModel> model);
    std::shared_ptr<MenuModel> topModel() const;

    bool goBack();
    void reset();

    void push(std::shared_ptr<MenuListViewController> screen);
    MenuListViewController *rootViewController() const;
    MenuListViewController *topViewController() const;

    // The top screen's preferred size; the root view takes it as its fixed size.
    QSize preferredContentSize() const;
    void preferredContentSizeDidChange(MenuListViewController *screen);

protected:
    void loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popToRoot();
    void showTop();

    bool m_preserveNavigationStack = false;
    MenuListItem::SizingStyle m_listItemSizingStyle;
};

} // namespace murvane
