// The signed-in user's teams: the team list, the members of one team and the details of the team
// being looked at. Main thread only.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneLog/Result.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace murvane {

class TeamsViewModel : public QObject
{
    Q_OBJECT
public:
    explicit TeamsViewModel(std::shared_ptr<Authorized::Client> api, QObject *parent = nullptr);

    // Empty when the user belongs to no team.
    const QList<Authorized::TeamSummary> &teams() const { return m_teams; }
    void setTeams(const QList<Authorized::TeamSummary> &teams);
    bool hasTeam() const { return !m_teams.isEmpty(); }

    // The backend client; absent for a graph made without one, and then nothing is requested.
    Authorized::Client *api() const { return m_api.get(); }

    const QList<Authorized::TeamMember> &members() const { return m_members; }
    bool isLoadingMembers() const { return m_isLoadingMembers; }
    const std::optional<Authorized::Team> &selectedTeam() const { return m_selectedTeam; }
    const std::optional<CommonError> &error() const { return m_error; }

    // Loads the team's members, unless there is no backend client or a member request is running.
    void fetchMembers(const QString &teamId);
    // Takes the answer of a team-detail request: the team becomes the selected one, a failure is
    // kept as the error and logged.
    void fetchTeamDetail(Result<Authorized::Team> result);

Q_SIGNALS:
    void teamsChanged();
    void membersChanged();
    void isLoadingMembersChanged();
    void selectedTeamChanged();
    void errorChanged();

private:
    void setLoadingMembers(bool loading);

    std::shared_ptr<Authorized::Client> m_api;
    QList<Authorized::TeamSummary> m_teams;
    QList<Authorized::TeamMember> m_members;
    bool m_isLoadingMembers = false;
    std::optional<Authorized::Team> m_selectedTeam;
    std::optional<CommonError> m_error;
};

} // namespace murvane
