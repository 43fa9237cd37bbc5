// The left column of the signed-in window: the sections (home, notes, folders, templates,
// calendar, recaps, the AI chat), the user's teams while teams are switched on, the offline notice
// and the footer with the profile card and the settings button; collapsed, a rail of symbols. It
// keeps no navigation state: the selection lives in the window's router, the collapsed flag, the
// profile menu and the unseen updates in the window's state. Main thread only.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneNavigation/Destination.h"
#include "MurvaneCore/AnyCancellable.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QAbstractButton;

namespace murvane {

class Animator;
class AuthorizedViewState;
class NetworkMonitor;
class Router;
class SidebarRow;
class SidebarSectionIcon;
class SidebarSelectionBar;
class SidebarTeamsList;
class TeamsViewModel;

class NavigationSidebarView : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        Router *router = nullptr;
        // The window's state: collapsed flag, profile menu, footer height, unseen updates, settings.
        AuthorizedViewState *windowState = nullptr;
        // The signed-in user (the profile model's).
        std::function<Authorized::MurvaneUser()> user;
        // The home setup's progress ("2/4") while it is open, and the recomputation of its
        // presentation: the home screen provides them; without them the home row has no pill.
        std::function<std::optional<QString>()> setupProgressText;
        std::function<void()> recomputeSetupPresentation;
        // The shared monitor when null.
        NetworkMonitor *networkMonitor = nullptr;
        // The user's teams: listed below the sections while teams are switched on; without it the
        // sidebar lists none.
        TeamsViewModel *teams = nullptr;
    };

    explicit NavigationSidebarView(Options options, QWidget *parent = nullptr);

    // The analytics "tab" of a section.
    static QString analyticsTab(SidebarSection section);
    // The seven entries of the expanded list, in order, and whether each is highlighted.
    static QList<SidebarSection> listedSections();
    static bool isHighlighted(SidebarSection row, SidebarSection selected, bool hasFolder);

    // The clicks.
    void bumpIconTapTick(SidebarSection section);
    void selectHome();
    void selectSection(SidebarSection section);
    void selectFolders();
    void resumeHomeSetup(const QString &progress);
    void openChatSection(const QString &info);
    void selectRailSection(SidebarSection section);
    void openProfileMenu();

    bool isCollapsed() const;
    // Refreshes everything from the router, the window's state, the network and the user.
    void sync();
    void refreshUser();

    // Parts a person or a test reaches.
    SidebarRow *row(SidebarSection section) const { return m_rows.value(section); }
    SidebarSectionIcon *icon(SidebarSection section) const { return m_icons.value(section); }
    // The height the list of sections and teams leaves free below it (what the sidebar can give
    // up before the list scrolls).
    int freeHeight() const;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildExpanded(QWidget *list);
    void buildRail(QWidget *rail);
    void buildFooters();
    SidebarRow *makeSectionRow(SidebarSection section, const QString &symbol, const QString &titleKey, QWidget *parent);
    SidebarRow *makeChatRow(bool collapsed, QWidget *parent);
    QWidget *makeAvatar(QWidget *parent, QWidget **dot);
    void track(const QString &info, const QString &introducedIn, const QString &tab, const QString &action,
               const std::optional<QString> &feature = {}, const std::optional<QString> &metadata = {});
    void setTapTick(SidebarSection section, qint64 tick);
    void syncOfflineNotice(bool shown, bool formChanged);
    void selectSectionClearingFolder(SidebarSection section, const QString &info, const QString &introducedIn);

    Options m_options;
    QPointer<Router> m_router;
    NetworkMonitor *m_network;
    QHash<SidebarSection, qint64> m_iconTapTicks;
    QHash<SidebarSection, SidebarRow *> m_rows;
    QHash<SidebarSection, SidebarRow *> m_railRows;
    QHash<SidebarSection, SidebarSectionIcon *> m_icons;
    QHash<SidebarSection, SidebarSectionIcon *> m_railIcons;
    QHash<SidebarSection, SidebarSelectionBar *> m_bars;
    QHash<SidebarSection, QLabel *> m_titles;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_expandedList = nullptr;
    QWidget *m_rail = nullptr;
    QAbstractButton *m_setupPill = nullptr;
    QWidget *m_offlineNotice = nullptr;
    QWidget *m_footer = nullptr;
    QWidget *m_compactFooter = nullptr;
    QWidget *m_profileCard = nullptr;
    QLabel *m_userName = nullptr;
    QAbstractButton *m_settingsButton = nullptr;
    QAbstractButton *m_compactSettingsButton = nullptr;
    QAbstractButton *m_avatarButton = nullptr;
    QWidget *m_avatar = nullptr;
    QWidget *m_compactAvatar = nullptr;
    QWidget *m_updatesDot = nullptr;
    QWidget *m_compactUpdatesDot = nullptr;
    QWidget *m_chatHint = nullptr;
    SidebarTeamsList *m_teamsList = nullptr;
    AnyCancellable m_clientSettingsObservation;
    bool m_offlineShown = false;
    std::optional<bool> m_wasCollapsed;
    std::shared_ptr<Animator> m_offlineAnimation;
};

} // namespace murvane
