// The settings window's left column: a search field over either the category list (framed by the
// signed-in user and a log-out button) or, while a query is typed, the matching settings and
// categories.
#pragma once

#include "Murvane/Settings/SettingsSearch.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class QAbstractButton;

namespace murvane {
class PermissionState;
namespace Profile {
class Model;
}
namespace SidebarList {
class List;
}
} // namespace murvane

namespace murvane::Settings {

class Sidebar : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        Category selectedTab = Category::general;
        // The root's tab selection: every change of category made here goes through it.
        std::function<void(Category)> select;
        Profile::Model *profileModel = nullptr;
        PermissionState *notificationsPermission = nullptr;
        // Closes the settings (the router's sheet); the sign-out confirmation follows 0.1 s later.
        std::function<void()> dismissSheet;
        std::function<void()> showSignOutConfirm;
    };

    static constexpr double jumpDelay = 0.08;
    static constexpr double signOutConfirmDelay = 0.1;

    explicit Sidebar(Options options, QWidget *parent = nullptr);

    // The root's selection changed: the list follows and the search field gives up the focus.
    void setSelectedTab(Category category);
    QLineEdit *searchField() const { return m_searchField; }
    // An empty, unfocused search field and the category list again (as a new sidebar starts).
    void resetSearch();

    // The categories whose title or keywords contain the query (trimmed, lower-cased).
    static QList<Category> matchingTabs(const QString &query);
    // Spaces and tabs removed at both ends.
    static QString trimmedQuery(const QString &query);

    void jump(const SearchEntry &entry);
    void selectFromResults(Category category);
    void logOut();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildResults();
    QWidget *makeHeader();
    QWidget *makeFooter();

    Options m_options;
    QLineEdit *m_searchField;
    QAbstractButton *m_clear;
    QStackedWidget *m_stack;
    SidebarList::List *m_list;
    QAbstractButton *m_logOut = nullptr;
    QWidget *m_results;
    QVBoxLayout *m_resultsLayout;
    bool m_noMatches = false;
};

} // namespace murvane::Settings
