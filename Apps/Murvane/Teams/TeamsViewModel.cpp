// Teams of the signed-in user. Every team list answer names the team it was asked for: an answer
// for a team the list has since left is dropped, and the list's current team is asked for then.
#include "Murvane/Teams/TeamsViewModel.h"

#include "Murvane/Library/LibrarySupport.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/API.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QPointer>

#include <algorithm>

namespace murvane {

namespace TeamsViewModelFile {

// Keeps the teams data current by sending backend requests, taking the answers on the main thread
// and emitting signals for the stored state. A load goes through send to a handler that first
// clears its loading flag, if it has one, then stores the answer or passes the error to fail. The
// three shared lists go through fetchTeamList, which also starts the member request. Changes to
// teams and members are applied once the backend agrees, except in removeMember, which edits its
// list beforehand. An unforced load is skipped while a non-empty list is under 30 seconds old:
// 29.9 is fresh, 30.0 is not.
bool isFresh(const std::optional<QDateTime> &lastFetch, bool notEmpty)
{
    return lastFetch && notEmpty
           && double(lastFetch->msecsTo(Clock::shared().now())) / 1000.0 < TeamsViewModel::fetchThrottleSeconds;
}

// Sends the request and hands its answer to the main thread, unless the model is gone.
template<typename T, typename Handler>
void send(TeamsViewModel *model, const Authorized::ApiRequest<T> &request, Handler handler)
{
    // The handlers capture the raw model pointer, so they may run only behind this guard. It is
    // tested again on the main thread because the model can be destroyed between the answer's
    // arrival and the queued call.
    QPointer<TeamsViewModel> self(model);
    executeAsync(request, [self, handler = std::move(handler)](Result<T> result) {
        if (!self)
            return;
        DispatchQueue::runOnMain([self, handler, result = std::move(result)]() mutable {
            if (self)
                handler(std::move(result));
        });
    });
}

} // namespace TeamsViewModelFile

using namespace TeamsViewModelFile;

// Leaves the toast presenter and the user id callback unset, so this model shows no toasts and
// canEditItem knows no signed-in user.
TeamsViewModel::TeamsViewModel(std::shared_ptr<Authorized::Client> api, QObject *parent)
    : TeamsViewModel(Options{.api = std::move(api)}, parent)
{
}

TeamsViewModel::TeamsViewModel(Options options, QObject *parent)
    : QObject(parent)
    , m_api(std::move(options.api))
    , m_toasts(options.toasts ? std::move(options.toasts) : std::make_shared<Recordings::NullToastPresenter>())
    , m_signedInUserId(std::move(options.signedInUserId))
{
}

void TeamsViewModel::setTeams(const QList<Authorized::TeamSummary> &teams)
{
    // An equal list emits nothing, so a refresh that brings the same teams causes no update.
    // Callers must therefore edit a copy: changing m_teams in place first would make the two equal
    // and lose the signal.
    if (m_teams == teams)
        return;
    m_teams = teams;
    Q_EMIT teamsChanged();
}

// Emits on each call, even for an equal team, unlike the setters that compare first.
void TeamsViewModel::setSelectedTeam(const std::optional<Authorized::Team> &team)
{
    m_selectedTeam = team;
    Q_EMIT selectedTeamChanged();
}

void TeamsViewModel::setCreatingTeam(bool creating)
{
    if (m_isCreatingTeam == creating)
        return;
    m_isCreatingTeam = creating;
    Q_EMIT isCreatingTeamChanged();
}

void TeamsViewModel::setLoadingMembers(bool loading)
{
    if (m_isLoadingMembers == loading)
        return;
    m_isLoadingMembers = loading;
    Q_EMIT isLoadingMembersChanged();
}

void TeamsViewModel::setLoadingTeams(bool loading)
{
    if (m_isLoadingTeams == loading)
        return;
    m_isLoadingTeams = loading;
    Q_EMIT isLoadingTeamsChanged();
}

void TeamsViewModel::setMembers(QList<Authorized::TeamMember> members)
{
    if (m_members == members)
        return;
    m_members = std::move(members);
    Q_EMIT membersChanged();
}

void TeamsViewModel::toast(Recordings::ToastStyle style, const char *key)
{
    m_toasts->showToast(style, localized(QString::fromUtf8(key)), std::nullopt);
}

// Common end of failed requests. The error stays in m_error until a later failure replaces it.
// Loads pass no toast key and fail without a message to the user, while creating, updating,
// deleting, role changes and removals pass one.
void TeamsViewModel::fail(const char *reason, const CommonError &error, const char *toastKey)
{
    m_error = error;
    Log::error(Library::wrappedError(reason, error));
    Q_EMIT errorChanged();
    if (toastKey)
        toast(Recordings::ToastStyle::failure, toastKey);
}

void TeamsViewModel::fetchTeams(bool forceRefresh)
{
    if (!m_api)
        return;
    // An empty list is never fresh, so a user without teams is asked for again on each call, even
    // within the 30 seconds.
    if (!forceRefresh && isFresh(m_lastTeamsFetchTime, !m_teams.isEmpty()))
        return;
    // Holds for forced calls too: one team list request runs at a time and a second call is
    // dropped, not queued.
    if (m_isLoadingTeams)
        return;
    setLoadingTeams(true);
    send(this, m_api->fetchTeams(), [this](Result<QList<Authorized::TeamSummary>> result) {
        setLoadingTeams(false);
        if (!result) {
            fail("Failed to fetch teams", result.error());
            return;
        }
        // Copied rather than moved, because the check for a first team below still reads the
        // result.
        setTeams(*result);
        m_lastTeamsFetchTime = Clock::shared().now();
        // The teams tour starts once the user first has a team.
        if (!result->isEmpty() && !WalkthroughStorage::hasTeam()) {
            // Stored even when no manager exists at the moment, and before the manager evaluates
            // its triggers.
            WalkthroughStorage::setHasTeam(true);
            if (WalkthroughManager *manager = WalkthroughManager::current())
                manager->evaluateTriggers();
        }
    });
}

// Lets several list loads for one team share a member request. With members of team A loaded
// through here, a folder load for A skips the request and one for B starts it. An empty list is
// asked for again.
void TeamsViewModel::fetchMembersIfNeeded(const QString &teamId)
{
    if (m_lastMemberTeamId == teamId && !m_members.isEmpty())
        return;
    m_lastMemberTeamId = teamId;
    fetchMembers(teamId);
}

void TeamsViewModel::fetchMembers(const QString &teamId)
{
    if (!m_api)
        return;
    // Remembered also when a request for another team is running: its answer then asks for this one.
    m_membersWantedFor = teamId;
    // Example: A is running and B is asked for. B is noted as wanted and the call ends here; when
    // A's answer comes, it is dropped and B is requested. Of several teams asked for meanwhile,
    // only the last is loaded.
    if (m_isLoadingMembers)
        return;
    setLoadingMembers(true);
    send(this, m_api->fetchTeamMembers(teamId), [this, teamId](Result<QList<Authorized::TeamMember>> result) {
        // Must come before the mismatch check, since the nested fetchMembers would otherwise
        // return at its loading guard and the wanted team would never load. A failure for an
        // unwanted team is dropped without being reported.
        setLoadingMembers(false);
        if (m_membersWantedFor != teamId) {
            // The members of a team nobody looks at any more.
            if (m_membersWantedFor)
                fetchMembers(*m_membersWantedFor);
            return;
        }
        if (!result) {
            // The members shown so far stay.
            fail("Failed to fetch team members", result.error());
            return;
        }
        // Set before setMembers, so that listeners to membersChanged already read the matching
        // team.
        m_membersTeamId = teamId;
        setMembers(std::move(*result));
    });
}

void TeamsViewModel::fetchTeamDetail(const QString &teamId)
{
    if (!m_api)
        return;
    send(this, m_api->fetchTeam(teamId), [this](Result<Authorized::Team> result) { fetchTeamDetail(std::move(result)); });
}

// Shared end of a detail request, also callable with an answer obtained elsewhere. On failure the
// team selected before stays selected.
void TeamsViewModel::fetchTeamDetail(Result<Authorized::Team> result)
{
    if (!result) {
        fail("Failed to fetch team detail", result.error());
        return;
    }
    setSelectedTeam(std::move(*result));
}

// Loads one of the three lists, picked by a member pointer, with the request and signals to match.
// The handler captures all arguments by value so that it can start the same load again for another
// team.
template<typename T>
void TeamsViewModel::fetchTeamList(TeamList<T> TeamsViewModel::*list, const QString &teamId, bool forceRefresh,
                                   const std::function<Authorized::ApiRequest<QList<T>>(const QString &)> &request,
                                   const char *failure, void (TeamsViewModel::*changed)(),
                                   void (TeamsViewModel::*loadingChanged)())
{
    if (!m_api)
        return;
    TeamList<T> &state = this->*list;
    // On a change of team the old items go at once, so they are never shown under the new team.
    // Clearing the fetch time and items also makes the freshness check below fail, which lets the
    // new team load even when not forced.
    if (state.teamId != teamId) {
        const bool hadItems = !state.items.isEmpty();
        state.items.clear();
        state.lastFetchTime.reset();
        state.teamId = teamId;
        if (hadItems)
            Q_EMIT(this->*changed)();
    }
    if (!forceRefresh && isFresh(state.lastFetchTime, !state.items.isEmpty()))
        return;
    // A call for the same team is dropped here. After a change of team, the new teamId is already
    // stored, and the running answer sees the mismatch and requests the new team.
    if (state.isFetching)
        return;
    state.isFetching = true;
    Q_EMIT(this->*loadingChanged)();
    // Reached only when a list request really goes out; a fresh or already loading list does not
    // touch the members.
    fetchMembersIfNeeded(teamId);
    send(this, request(teamId), [this, list, teamId, request, failure, changed, loadingChanged](Result<QList<T>> result) {
        TeamList<T> &state = this->*list;
        // Cleared before the mismatch branch, because the repeated call would stop at the
        // isFetching guard otherwise.
        state.isFetching = false;
        Q_EMIT(this->*loadingChanged)();
        if (state.teamId != teamId) {
            // The list moved to another team while this answer was coming: ask for that team now.
            if (state.teamId)
                fetchTeamList(list, *state.teamId, true, request, failure, changed, loadingChanged);
            return;
        }
        if (!result) {
            fail(failure, result.error());
            return;
        }
        // Compared before the move. The fetch time is renewed even for equal items, so an
        // unchanged answer still starts a new fresh period without a signal.
        const bool differs = state.items != *result;
        state.items = std::move(*result);
        state.lastFetchTime = Clock::shared().now();
        if (differs)
            Q_EMIT(this->*changed)();
    });
}

void TeamsViewModel::fetchTeamRecordings(const QString &teamId, bool forceRefresh)
{
    // The raw pointer may be null here: fetchTeamList returns before calling the request in that
    // case. Otherwise m_api keeps the client alive, and repeated requests run only while the model
    // exists.
    Authorized::Client *api = m_api.get();
    fetchTeamList<Authorized::RecordingPreview>(
            &TeamsViewModel::m_recordings, teamId, forceRefresh,
            [api](const QString &id) { return api->fetchTeamRecordingPreviews(id); }, "Failed to fetch team recordings",
            &TeamsViewModel::teamRecordingsChanged, &TeamsViewModel::isLoadingRecordingsChanged);
}

void TeamsViewModel::fetchTeamFolders(const QString &teamId, bool forceRefresh)
{
    Authorized::Client *api = m_api.get();
    fetchTeamList<Authorized::Folder>(
            &TeamsViewModel::m_folders, teamId, forceRefresh, [api](const QString &id) { return api->fetchTeamFolders(id); },
            "Failed to fetch team folders", &TeamsViewModel::teamFoldersChanged, &TeamsViewModel::isLoadingFoldersChanged);
}

void TeamsViewModel::fetchTeamTemplates(const QString &teamId, bool forceRefresh)
{
    Authorized::Client *api = m_api.get();
    fetchTeamList<Authorized::Template>(
            &TeamsViewModel::m_templates, teamId, forceRefresh,
            [api](const QString &id) { return api->fetchTeamTemplates(id); }, "Failed to fetch team templates",
            &TeamsViewModel::teamTemplatesChanged, &TeamsViewModel::isLoadingTemplatesChanged);
}

void TeamsViewModel::createTeam(const QString &name, std::function<void()> onSuccess)
{
    // A second call while one is running, such as a double click, does nothing and its onSuccess
    // is never called.
    if (!m_api || m_isCreatingTeam)
        return;
    setCreatingTeam(true);
    send(this, m_api->createTeam({.name = name}), [this, onSuccess](Result<Authorized::Team> result) {
        setCreatingTeam(false);
        if (!result) {
            fail("Failed to create team", result.error(), "toast.team.creation_failed");
            return;
        }
        // The created team is not inserted by hand; it shows up with the reloaded list. onSuccess
        // does not wait for that reload.
        m_lastTeamsFetchTime.reset();
        fetchTeams(true);
        toast(Recordings::ToastStyle::success, "toast.team.created");
        if (onSuccess)
            onSuccess();
    });
}

void TeamsViewModel::updateTeam(const QString &teamId, const std::optional<QString> &name,
                                const std::optional<QString> &description)
{
    if (!m_api)
        return;
    // Only whether a name was given is captured. A new name needs the team list reloaded, while a
    // change of description alone updates just the selected team.
    send(this, m_api->updateTeam(teamId, {.name = name, .description = description}),
         [this, renamed = name.has_value()](Result<Authorized::Team> result) {
             if (!result) {
                 fail("Failed to update team", result.error(), "toast.team.update_failed");
                 return;
             }
             setSelectedTeam(std::move(*result));
             if (renamed) {
                 m_lastTeamsFetchTime.reset();
                 fetchTeams(true);
             }
             toast(Recordings::ToastStyle::success, "toast.team.updated");
         });
}

void TeamsViewModel::deleteTeam(const QString &teamId, std::function<void()> onSuccess)
{
    if (!m_api)
        return;
    send(this, m_api->deleteTeam(teamId), [this, teamId, onSuccess](Result<bool> result) {
        if (!result) {
            fail("Failed to delete team", result.error(), "toast.team.delete_failed");
            return;
        }
        // Works on a copy so that setTeams sees a difference and emits.
        QList<Authorized::TeamSummary> teams = m_teams;
        teams.removeIf([&](const Authorized::TeamSummary &team) { return team.id == teamId; });
        setTeams(teams);
        setSelectedTeam(std::nullopt);
        setMembers({});
        // All three states are noted before any list is cleared and signalled, so a listener to
        // the first signal finds all three lists empty. Emptied lists are not fresh, so the next
        // load for a team goes to the backend.
        const bool recordings = !m_recordings.items.isEmpty();
        const bool folders = !m_folders.items.isEmpty();
        const bool templates = !m_templates.items.isEmpty();
        m_recordings.items.clear();
        m_folders.items.clear();
        m_templates.items.clear();
        if (recordings)
            Q_EMIT teamRecordingsChanged();
        if (folders)
            Q_EMIT teamFoldersChanged();
        if (templates)
            Q_EMIT teamTemplatesChanged();
        m_lastTeamsFetchTime.reset();
        toast(Recordings::ToastStyle::success, "toast.team.deleted");
        if (onSuccess)
            onSuccess();
    });
}

void TeamsViewModel::updateMemberRole(const QString &teamId, const QString &uid, const QString &role)
{
    if (!m_api)
        return;
    send(this, m_api->updateTeamMemberRole(teamId, uid, {.role = role}),
         [this, uid](Result<Authorized::TeamMember> result) {
             if (!result) {
                 fail("Failed to update member role", result.error(), "toast.team.role_update_failed");
                 return;
             }
             QList<Authorized::TeamMember> members = m_members;
             const auto found = std::find_if(members.begin(), members.end(),
                                             [&](const Authorized::TeamMember &member) { return member.uid == uid; });
             // The member may have left the list while the request ran; the list then stays as it
             // is and the success toast still shows.
             if (found != members.end()) {
                 *found = *result;
                 setMembers(std::move(members));
             }
             toast(Recordings::ToastStyle::success, "toast.team.role_updated");
         });
}

void TeamsViewModel::removeMember(const QString &teamId, const QString &uid)
{
    if (!m_api)
        return;
    // The removed entries with their places, so that a refusal puts back these and nothing else:
    // another removal answered meanwhile stays done.
    QList<std::pair<qsizetype, Authorized::TeamMember>> removed;
    QList<Authorized::TeamMember> members;
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (m_members.at(i).uid == uid)
            removed.append({i, m_members.at(i)});
        else
            members.append(m_members.at(i));
    }
    setMembers(std::move(members));
    // Notes whose members are being edited. If another team's members have replaced them by the
    // time a refusal comes, nothing is put back.
    const std::optional<QString> membersTeam = m_membersTeamId;
    send(this, m_api->removeTeamMember(teamId, uid), [this, removed, membersTeam](Result<bool> result) {
        if (result) {
            toast(Recordings::ToastStyle::success, "toast.team.member_removed");
            return;
        }
        if (m_membersTeamId == membersTeam) {
            QList<Authorized::TeamMember> members = m_members;
            // Places were recorded in ascending order, so inserting in that order restores them: B
            // taken from place 1 of A, B, C returns between A and C. If the list has shrunk, the
            // place is capped at its end; place 2 in a list of one becomes 1.
            for (const auto &[index, member] : removed)
                members.insert(std::min(index, members.size()), member);
            setMembers(std::move(members));
        }
        fail("Failed to remove member", result.error(), "toast.team.member_remove_failed");
    });
}

void TeamsViewModel::removeTeamFolder(const QString &id)
{
    if (m_folders.items.removeIf([&](const Authorized::Folder &folder) { return folder.id == id; }) > 0)
        Q_EMIT teamFoldersChanged();
    // Reset even when nothing matched, so the next unforced load asks the backend instead of
    // trusting the edited list. No request is sent from here.
    m_folders.lastFetchTime.reset();
}

void TeamsViewModel::removeTeamTemplate(const QString &id)
{
    // A template without an id never matches and stays.
    if (m_templates.items.removeIf([&](const Authorized::Template &item) { return item.id && *item.id == id; }) > 0)
        Q_EMIT teamTemplatesChanged();
    m_templates.lastFetchTime.reset();
}

bool TeamsViewModel::isTeamAdmin() const
{
    if (m_teams.isEmpty())
        return false;
    const QString &role = m_teams.first().role;
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

// An admin may edit any item, even one without a known owner. Others need both a signed-in user
// and an owner, and the two must be equal; a missing value on either side means no.
bool TeamsViewModel::canEditItem(const std::optional<QString> &ownedBy) const
{
    if (isTeamAdmin())
        return true;
    const std::optional<QString> user = m_signedInUserId ? m_signedInUserId() : std::nullopt;
    if (!user || !ownedBy)
        return false;
    return *ownedBy == *user;
}

// Forced, because folders loaded seconds ago would otherwise count as fresh and hide the change.
// Without a selected team nothing is loaded.
void TeamsViewModel::handleFolderContentsChanged()
{
    if (m_selectedTeam)
        fetchTeamFolders(m_selectedTeam->id, true);
}

} // namespace murvane
