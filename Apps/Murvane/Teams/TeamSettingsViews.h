// The configuration sheet of one team: its tabs (members, roles, general), the views that show them
// and the tab list with its titles. Everything shown comes from the teams model and is keyed by the
// team's id: another team's members or details never show here, and the viewer's rights come only
// from this team's own entry in the user's team list.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedTeams.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <functional>
#include <memory>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QDialog;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace murvane {

class Alert;
class TeamsViewModel;

// The sheet: the team's name with a close button, the tab strip, a divider and the selected tab's
// view in a scroll area. Only the selected tab's view exists; selecting a tab makes it afresh.
class TeamConfigSheet : public QWidget
{
    Q_OBJECT
public:
    enum class Tab { members, roles, general };
    // The tab's title, looked up from its key.
    static QString title(Tab tab);
    static constexpr QSize sheetSize{500, 520};

    TeamConfigSheet(TeamsViewModel &teamsViewModel, Authorized::TeamSummary team, std::function<void()> dismiss,
                    QWidget *parent = nullptr);

    void selectTab(Tab tab);
    QSize sizeHint() const override { return sheetSize; }

    // Shows the sheet as a modal dialog over the window; it deletes itself once closed.
    static QDialog *present(QWidget *window, TeamsViewModel &teamsViewModel, const Authorized::TeamSummary &team);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showTab();

    QPointer<TeamsViewModel> m_teams;
    Authorized::TeamSummary m_team;
    std::function<void()> m_dismiss;
    Tab m_selectedTab = Tab::members;
    QList<QWidget *> m_tabButtons;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_tabView = nullptr;
};

// The viewer's role in the team: the role handed in, else the role of this team's own entry in the
// user's team list; empty when there is neither.
QString viewerRole(const TeamsViewModel *teams, const QString &teamId, const QString &teamRole);

MURVANE_ENUM_TABLE(TeamConfigSheet::Tab, {TeamConfigSheet::Tab::members, "members"},
                   {TeamConfigSheet::Tab::roles, "roles"}, {TeamConfigSheet::Tab::general, "general"})

// Who belongs to the team, with their roles; a progress indicator while the members load.
class TeamMembersSettingsView : public QWidget
{
    Q_OBJECT
public:
    TeamMembersSettingsView(TeamsViewModel &teamsViewModel, QString teamId, QString teamRole, QWidget *parent = nullptr);

    const QString &teamId() const { return m_teamId; }
    // Two letters from an e-mail address: the first letters of the first two dotted parts of its
    // local part, or else its first two characters; upper case.
    static QString initials(const QString &email);
    // The viewer may manage members as the team's owner or an admin (see `viewerRole`).
    bool canManageMembers() const;
    // Whether a member's line offers the menu: the viewer manages members, the member is not the
    // owner and has accepted (has a user id).
    bool offersMenu(const Authorized::TeamMember &member) const;

    // The menu's actions.
    void makeAdmin(const Authorized::TeamMember &member);
    void makeMember(const Authorized::TeamMember &member);
    void remove(const Authorized::TeamMember &member);

private:
    void rebuild();

    QPointer<TeamsViewModel> m_teams;
    QString m_teamId;
    QString m_teamRole;
    QWidget *m_list = nullptr;
};

// The fixed matrix of what an owner, an admin and a member may do; display only.
class TeamRolesSettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Permission
    {
        const char *key;
        bool owner;
        bool admin;
        bool member;
    };
    static const QList<Permission> &standardPermissions();

    explicit TeamRolesSettingsView(QList<Permission> permissions, QWidget *parent = nullptr);

private:
    QList<Permission> m_permissions;
};

// The team's name and description. The fields start empty and take the selected team's values
// whenever another team becomes the selected one while the view exists.
class TeamGeneralSettingsView : public QWidget
{
    Q_OBJECT
public:
    TeamGeneralSettingsView(TeamsViewModel &teamsViewModel, QString teamId, QString teamRole,
                            std::function<void()> dismiss = {}, QWidget *parent = nullptr);

    bool isOwner() const;

    // Sends the typed texts (an empty field sends nothing for it).
    void save();
    // Asks before the deletion; the alert's confirmation runs `confirmDelete`.
    std::shared_ptr<Alert> deleteConfirmation();
    void confirmDelete();
    // Where the confirmation is shown (over the sheet's window by default).
    static void setAlertPresenter(std::function<void(const std::shared_ptr<Alert> &, QWidget *)> presenter);

private:
    QPointer<TeamsViewModel> m_teams;
    QString m_teamId;
    QString m_teamRole;
    std::function<void()> m_dismiss;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QWidget *m_saveRow = nullptr;
    QWidget *m_dangerZone = nullptr;
};

} // namespace murvane
