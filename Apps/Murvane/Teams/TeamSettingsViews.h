// The tabs of a team's configuration (members, roles, general), the views that show them and the
// tab list with its titles.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QLineEdit;
class QVBoxLayout;

namespace murvane {

class TeamsViewModel;

struct TeamConfigSheet
{
    enum class Tab { members, roles, general };
    // The tab's title, looked up from its key.
    static QString title(Tab tab);
};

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
    // The viewer may manage members as the team's owner or an admin; an empty role is read from
    // the first of the user's teams.
    bool canManageMembers() const;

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

    const QList<Permission> &permissions() const { return m_permissions; }

private:
    QList<Permission> m_permissions;
};

// The team's name and description. The fields start empty and take the selected team's values
// whenever another team becomes the selected one while the view exists.
class TeamGeneralSettingsView : public QWidget
{
    Q_OBJECT
public:
    TeamGeneralSettingsView(TeamsViewModel &teamsViewModel, QString teamId, QString teamRole, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *descriptionField() const { return m_description; }

private:
    QPointer<TeamsViewModel> m_teams;
    QString m_teamId;
    QString m_teamRole;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QString m_shownTeamId;
};

} // namespace murvane
