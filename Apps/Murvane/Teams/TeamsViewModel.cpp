// Teams of the signed-in user.
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneLog/Log.h"

#include <QPointer>

namespace murvane {

TeamsViewModel::TeamsViewModel(std::shared_ptr<Authorized::Client> api, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
{
}

void TeamsViewModel::setTeams(const QList<Authorized::TeamSummary> &teams)
{
    if (m_teams == teams)
        return;
    m_teams = teams;
    Q_EMIT teamsChanged();
}

void TeamsViewModel::setLoadingMembers(bool loading)
{
    if (m_isLoadingMembers == loading)
        return;
    m_isLoadingMembers = loading;
    Q_EMIT isLoadingMembersChanged();
}

void TeamsViewModel::fetchMembers(const QString &teamId)
{
    if (!m_api || m_isLoadingMembers)
        return;
    setLoadingMembers(true);
    QPointer<TeamsViewModel> self(this);
    executeAsync(m_api->fetchTeamMembers(teamId), [self](Result<QList<Authorized::TeamMember>> result) {
        if (!self)
            return;
        if (result) {
            if (self->m_members != *result) {
                self->m_members = std::move(*result);
                Q_EMIT self->membersChanged();
            }
        } else {
            // The members shown so far stay.
            Log::error(Log::message("Failed to fetch team members: ", result.error().fullDescription()));
        }
        self->setLoadingMembers(false);
    });
}

void TeamsViewModel::fetchTeamDetail(Result<Authorized::Team> result)
{
    if (!result) {
        m_error = result.error();
        Log::error(Log::message("Failed to fetch team detail: ", result.error().fullDescription()));
        Q_EMIT errorChanged();
        return;
    }
    m_selectedTeam = std::move(*result);
    Q_EMIT selectedTeamChanged();
}

} // namespace murvane
