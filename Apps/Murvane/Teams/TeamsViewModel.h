// The signed-in user's teams: the team list, the members of one team, the details of the team
// being looked at, and the recordings, folders and templates shared with a team. Main thread only.
#pragma once

#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneLog/Result.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class TeamsViewModel : public QObject
{
    Q_OBJECT
public:
    // How long a loaded list counts as fresh.
    static constexpr double fetchThrottleSeconds = 30;

    struct Options
    {
        std::shared_ptr<Authorized::Client> api;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
        // The signed-in user's id; nothing when nobody is signed in.
        std::function<std::optional<QString>()> signedInUserId;
    };

    explicit TeamsViewModel(std::shared_ptr<Authorized::Client> api, QObject *parent = nullptr);
    explicit TeamsViewModel(Options options, QObject *parent = nullptr);

    // Empty when the user belongs to no team.
    const QList<Authorized::TeamSummary> &teams() const { return m_teams; }
    void setTeams(const QList<Authorized::TeamSummary> &teams);
    bool hasTeam() const { return !m_teams.isEmpty(); }
    bool isLoadingTeams() const { return m_isLoadingTeams; }

    // The backend client; absent for a graph made without one, and then nothing is requested.
    Authorized::Client *api() const { return m_api.get(); }

    const QList<Authorized::TeamMember> &members() const { return m_members; }
    // The team the members shown belong to; none before the first answer.
    const std::optional<QString> &membersTeamId() const { return m_membersTeamId; }
    bool isLoadingMembers() const { return m_isLoadingMembers; }
    const std::optional<Authorized::Team> &selectedTeam() const { return m_selectedTeam; }
    void setSelectedTeam(const std::optional<Authorized::Team> &team);
    const std::optional<CommonError> &error() const { return m_error; }
    bool isCreatingTeam() const { return m_isCreatingTeam; }
    void setCreatingTeam(bool creating);

    const QList<Authorized::RecordingPreview> &teamRecordings() const { return m_recordings.items; }
    const QList<Authorized::Folder> &teamFolders() const { return m_folders.items; }
    const QList<Authorized::Template> &teamTemplates() const { return m_templates.items; }
    bool isLoadingRecordings() const { return m_recordings.isFetching; }
    bool isLoadingFolders() const { return m_folders.isFetching; }
    bool isLoadingTemplates() const { return m_templates.isFetching; }
    const std::optional<QString> &lastFolderTeamId() const { return m_folders.teamId; }
    const std::optional<QString> &lastTemplateTeamId() const { return m_templates.teamId; }
    const std::optional<QString> &lastRecordingTeamId() const { return m_recordings.teamId; }

    void fetchTeams(bool forceRefresh);
    // Loads the team's members, unless there is no backend client or a member request is running.
    void fetchMembers(const QString &teamId);
    void fetchTeamDetail(const QString &teamId);
    // Takes the answer of a team-detail request: the team becomes the selected one, a failure is
    // kept as the error and logged.
    void fetchTeamDetail(Result<Authorized::Team> result);
    void fetchTeamRecordings(const QString &teamId, bool forceRefresh);
    void fetchTeamFolders(const QString &teamId, bool forceRefresh);
    void fetchTeamTemplates(const QString &teamId, bool forceRefresh);

    void createTeam(const QString &name, std::function<void()> onSuccess = {});
    void updateTeam(const QString &teamId, const std::optional<QString> &name, const std::optional<QString> &description);
    void deleteTeam(const QString &teamId, std::function<void()> onSuccess = {});
    void updateMemberRole(const QString &teamId, const QString &uid, const QString &role);
    // Takes the member off the list at once; a refusal puts back only that member.
    void removeMember(const QString &teamId, const QString &uid);

    // After a shared item went back to the personal space.
    void removeTeamFolder(const QString &id);
    void removeTeamTemplate(const QString &id);

    // Whether the user manages the team: the first team's role is owner or admin.
    bool isTeamAdmin() const;
    bool canEditItem(const std::optional<QString> &ownedBy) const;

    // The "folderContentsChanged" refresh of the selected team's folders.
    void handleFolderContentsChanged();

Q_SIGNALS:
    void teamsChanged();
    void isLoadingTeamsChanged();
    void membersChanged();
    void isLoadingMembersChanged();
    void selectedTeamChanged();
    void errorChanged();
    void isCreatingTeamChanged();
    void teamRecordingsChanged();
    void teamFoldersChanged();
    void teamTemplatesChanged();
    void isLoadingRecordingsChanged();
    void isLoadingFoldersChanged();
    void isLoadingTemplatesChanged();

private:
    // One list that belongs to one team at a time.
    template<typename T>
    struct TeamList
    {
        QList<T> items;
        std::optional<QDateTime> lastFetchTime;
        std::optional<QString> teamId;
        bool isFetching = false;
    };

    template<typename T>
    void fetchTeamList(TeamList<T> TeamsViewModel::*list, const QString &teamId, bool forceRefresh,
                       const std::function<Authorized::ApiRequest<QList<T>>(const QString &)> &request,
                       const char *failure, void (TeamsViewModel::*changed)(),
                       void (TeamsViewModel::*loadingChanged)());
    void fetchMembersIfNeeded(const QString &teamId);
    void setLoadingMembers(bool loading);
    void setLoadingTeams(bool loading);
    void setMembers(QList<Authorized::TeamMember> members);
    void fail(const char *reason, const CommonError &error, const char *toastKey = nullptr);
    void toast(Recordings::ToastStyle style, const char *key);

    std::shared_ptr<Authorized::Client> m_api;
    std::shared_ptr<Recordings::ToastPresenter> m_toasts;
    std::function<std::optional<QString>()> m_signedInUserId;
    QList<Authorized::TeamSummary> m_teams;
    bool m_isLoadingTeams = false;
    std::optional<QDateTime> m_lastTeamsFetchTime;
    QList<Authorized::TeamMember> m_members;
    bool m_isLoadingMembers = false;
    std::optional<QString> m_lastMemberTeamId;
    // The team of the newest member request asked for, and the team the members shown belong to.
    std::optional<QString> m_membersWantedFor;
    std::optional<QString> m_membersTeamId;
    std::optional<Authorized::Team> m_selectedTeam;
    std::optional<CommonError> m_error;
    bool m_isCreatingTeam = false;
    TeamList<Authorized::RecordingPreview> m_recordings;
    TeamList<Authorized::Folder> m_folders;
    TeamList<Authorized::Template> m_templates;
};

} // namespace murvane
