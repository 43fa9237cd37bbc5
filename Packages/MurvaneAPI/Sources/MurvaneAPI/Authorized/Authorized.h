// The backend client of a signed-in user: its sessions, prepared requests with their retry rule,
// the delegate hooks, and every signed-in endpoint operation.
#pragma once

#include <QDeadlineTimer>

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/ChatModels.h"
#include "MurvaneAPI/Authorized/AuthorizedFolders.h"
#include "MurvaneAPI/Authorized/AuthorizedSlack.h"
#include "MurvaneAPI/Authorized/AuthorizedTeams.h"
#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/AuthorizedWorkspaces.h"
#include "MurvaneAPI/Authorized/InviteeNames.h"
#include "MurvaneAPI/Authorized/ActionItem.h"
#include "MurvaneAPI/Authorized/AuthorizedPrepNotes.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"
#include "MurvaneAPI/Authorized/ChatEventStream.h"
#include "MurvaneAPI/Authorized/ChatModels.h"
#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneAPI/Authorized/Recap.h"
#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"
#include "MurvaneAPI/Authorized/User/API/UserUpdate.h"
#include "MurvaneAPI/URLSessionDecodableResponse.h"

#include <QObject>

namespace murvane {

// How the delay before a re-send is computed from the attempt number (0 for the first re-send).
struct RetryStrategy
{
    enum class Kind { linear, exponential, custom };
    Kind kind = Kind::exponential;
    std::function<double(int)> custom;

    static RetryStrategy linear() { return {Kind::linear, {}}; }
    static RetryStrategy exponential() { return {Kind::exponential, {}}; }
    static RetryStrategy customDelay(std::function<double(int)> delay) { return {Kind::custom, std::move(delay)}; }
};

// Which failures may be retried.
struct RetryCondition
{
    enum class Kind { networkFailure, serverError, timeout, custom };
    Kind kind = Kind::networkFailure;
    // The test of a custom condition; on a built-in kind, a further test the failure must pass.
    std::function<bool(const CommonError &)> predicate;

    static RetryCondition networkFailure() { return {Kind::networkFailure, {}}; }
    static RetryCondition serverError() { return {Kind::serverError, {}}; }
    static RetryCondition timeout() { return {Kind::timeout, {}}; }
    static RetryCondition custom(std::function<bool(const CommonError &)> predicate)
    {
        return {Kind::custom, std::move(predicate)};
    }

    bool matches(const CommonError &error) const;
};

struct RetryConfiguration
{
    int maxRetries = 3;
    double retryDelay = 1.0;
    RetryStrategy retryStrategy = RetryStrategy::exponential();
    QList<RetryCondition> retryConditions{RetryCondition::networkFailure(), RetryCondition::serverError(),
                                          RetryCondition::timeout()};

    bool shouldRetry(const CommonError &error) const;
    // Seconds to wait before re-send number `attempt` + 1.
    double delay(int attempt) const;
};

struct TimeoutConfiguration
{
    double requestTimeout = 60;
    double resourceTimeout = 300;
};

namespace Authorized {

// The application's hooks: retry and time-out settings, and backend error objects of failed requests.
class AuthorizedDelegate
{
public:
    virtual ~AuthorizedDelegate() = default;
    virtual RetryConfiguration retryConfiguration() = 0;
    virtual TimeoutConfiguration timeoutConfiguration() = 0;
    virtual void handleServerError(const ServerError::ErrorObject &error) = 0;
};

namespace detail {
// One prepared request, type-erased for the attempt machinery.
struct Attempt
{
    URLSession session;
    URLRequest request;
    std::optional<QString> uploadFileURL;
    bool deleteUploadFileAfterUpload = true;
    std::function<void(double)> onUploadProgress;
    RetryConfiguration retryConfiguration;
    // Decodes an outcome (keeping the value) and gives the error, if any.
    std::function<std::optional<CommonError>(const TaskOutcome &)> handle;
    // Sends the upload file as the request's body and hands on, decoded, what `handle` would give.
    std::function<URLSessionTask *(const Attempt &, std::function<void(std::optional<CommonError>)>)> upload;
    // Called once, after the last attempt.
    std::function<void(std::optional<CommonError>)> finish;
};
// The task of attempt `number`. The whole exchange, its re-sends and the waits before them, ends
// by `deadline` (the session's resource time-out from the first attempt, when none is given).
URLSessionTask *makeAttemptTask(std::shared_ptr<const Attempt> attempt, int number,
                                std::optional<QDeadlineTimer> deadline = std::nullopt);
} // namespace detail

// A prepared request of the signed-in client. Running it sends it, retries a failed GET by its
// retry configuration, and reports exactly once (unless the error handler claims the failure).
template<typename T>
struct ApiRequest
{
    using Response = T;

    URLSession session;
    URLRequest request;
    std::optional<QString> uploadFileURL;
    // Only a successful upload removes its file; a failed upload never loses it.
    bool deleteUploadFileAfterUpload = true;
    std::function<void(double)> onUploadProgress;
    // Sees the final failure; true means handled, and the completion is not called.
    std::function<bool(const CommonError &)> errorHandler;
    RetryConfiguration retryConfiguration;

    URLSessionTask *task(std::function<void(Result<T>)> completion) const
    {
        auto value = std::make_shared<std::optional<T>>();
        auto attempt = std::make_shared<detail::Attempt>();
        attempt->session = session;
        attempt->request = request;
        attempt->uploadFileURL = uploadFileURL;
        attempt->deleteUploadFileAfterUpload = deleteUploadFileAfterUpload;
        attempt->onUploadProgress = onUploadProgress;
        attempt->retryConfiguration = retryConfiguration;
        const auto keep = [value](Result<T> result) -> std::optional<CommonError> {
            if (!result)
                return result.error();
            *value = std::move(*result);
            return std::nullopt;
        };
        attempt->handle = [keep](const TaskOutcome &outcome) { return keep(handleResponse<T>(outcome)); };
        attempt->upload = [keep](const detail::Attempt &sent,
                                 std::function<void(std::optional<CommonError>)> done) -> URLSessionTask * {
            return decodableUploadTask<T>(sent.session, sent.request, *sent.uploadFileURL,
                                          [keep, done = std::move(done)](Result<T> result) {
                                              done(keep(std::move(result)));
                                          });
        };
        attempt->finish = [value, completion = std::move(completion),
                           handler = errorHandler](std::optional<CommonError> error) {
            if (!error) {
                completion(std::move(**value));
                return;
            }
            if (handler && handler(*error))
                return;
            completion(failure(std::move(*error)));
        };
        return detail::makeAttemptTask(std::move(attempt), 0);
    }
};

// The one session of direct uploads to storage links: no client headers, no credentials.
URLSession linkUploadSession();
// PUT of a file to a storage link with its content type.
URLRequest directUploadRequest(const QUrl &url, const QString &contentType);
// The backend address at which the user connects an integration in the browser.
std::optional<QUrl> integrationConnectURL(IntegrationProvider service, const std::optional<QString> &loginHint);

using RedirectResult = tl::expected<QUrl, PlatformError>;

class Client : public QObject
{
    Q_OBJECT
public:
    Client(const UserCredentials &credentials, std::shared_ptr<AuthorizedDelegate> delegate, QObject *parent = nullptr);

    const MurvaneToken &token() const { return m_token; }
    // Made at construction; rebuilt sessions carry identifiers of their own.
    const QString &sessionId() const { return m_sessionId; }
    const URLSession &session() const { return m_session; }
    void setSession(URLSession session) { m_session = std::move(session); }
    const URLSession &uploadSession() const { return m_uploadSession; }
    void setUploadSession(URLSession session) { m_uploadSession = std::move(session); }
    const std::shared_ptr<AuthorizedDelegate> &delegate() const { return m_delegate; }
    const RetryConfiguration &retryConfiguration() const { return m_retryConfiguration; }
    const TimeoutConfiguration &timeoutConfiguration() const { return m_timeoutConfiguration; }

    // New sessions with a new session identifier and the delegate's current time-outs. Requests
    // prepared before keep the old sessions.
    void refreshSessions();
    void updateToken(const MurvaneToken &token);

    // Asks a redirecting backend address where it points, without following it.
    void resolveRedirect(const QUrl &url, std::function<void(RedirectResult)> completion) const;

    // Account.
    ApiRequest<MurvaneUser> fetchUserProfile() const;
    ApiRequest<MurvaneUser> updateUserProfile(const UpdateProfileRequest &data) const;
    ApiRequest<SlackChannelsResponse> slackChannels() const;
    void resolveIntegrationConnectURL(IntegrationProvider service, const std::optional<QString> &loginHint,
                                      std::function<void(RedirectResult)> completion) const;
    ApiRequest<UserCredentials> refreshToken(const RefreshTokenRequest &data) const;
    ApiRequest<bool> deleteUser() const;

    // Calendars.
    ApiRequest<QList<CalendarRes>> syncLocalEvents(const SyncEventsReq &body) const;
    ApiRequest<QList<CalendarRes>> fetchUserCalendars(bool withEvents, const QDateTime &from,
                                                      const std::optional<QDateTime> &to = {}) const;

    // Recordings.
    ApiRequest<QList<RecordingPreview>>
    getRecordingPreviews(std::optional<int> limit = {}, const std::optional<QString> &beforeRID = {},
                         const std::optional<QString> &afterRID = {}, const std::optional<QString> &content = {},
                         const std::optional<QString> &folderId = {}, const std::optional<QStringList> &ids = {}) const;
    ApiRequest<QList<RecordingPreview>> getRecordingsForEvent(const std::optional<QString> &eventId,
                                                              const std::optional<QString> &recurringEventId,
                                                              std::optional<int> limit = {}) const;
    ApiRequest<MurvaneRecording> getRecording(const QString &id, GetRecordingSource source,
                                              std::optional<bool> withChatSuggestion = {},
                                              std::optional<bool> chatCollapsed = {},
                                              std::optional<qint64> msgAfterTs = {},
                                              const std::optional<QString> &ifNoneMatch = {}) const;
    // `idempotencyKey`: the same for every send of one recording's create ("Idempotency-Key"), so
    // that a backend answers a create sent again with the recording it made for the first.
    ApiRequest<MurvaneRecording> createRecording(const CreateRecordingReq &body,
                                                 const std::optional<QString> &idempotencyKey = std::nullopt) const;
    ApiRequest<bool> deleteRecording(const QString &id) const;
    ApiRequest<MurvaneRecording> reanalyseRecording(const QString &id, std::optional<ApiLang> lang = {},
                                                    const std::optional<QString> &summaryLength = {},
                                                    const std::optional<QString> &summaryType = {},
                                                    const std::optional<QString> &templateId = {},
                                                    std::optional<AIEngine> engine = {}) const;
    ApiRequest<MurvaneRecording> reanalyseTranscription(const QString &id, std::optional<ApiLang> language = {},
                                                        std::optional<ReanalysisReason> reason = {},
                                                        std::optional<int> expectedSpeakers = {}) const;
    ApiRequest<MurvaneRecording> exportMeetingSummary(const QString &id, MeetingSummaryExportProvider provider,
                                                      const std::optional<QString> &connector = {},
                                                      std::optional<bool> regenerate = {}) const;
    ApiRequest<MurvaneRecording> mergeRecordings(const QStringList &recordingIds, bool deleteSources) const;
    ApiRequest<MurvaneRecording> exportTask(const QString &id, const ExportTaskReq &data) const;
    ApiRequest<MurvaneRecording> updateRecording(const UpdateRecordingRequest &body) const;
    ApiRequest<MurvaneRecording> submitImportTranscript(const QString &recordingId,
                                                        const SubmitImportTranscriptReq &request) const;
    ApiRequest<MurvaneRecording> submitDiarization(const QString &id, const SubmitDiarizationRequest &data) const;
    ApiRequest<MurvaneAnalysis::Block> createNote(const QString &id, const QString &text) const;
    ApiRequest<MurvaneAnalysis::Block> updateNote(const QString &id, const QString &noteId, const QString &text) const;
    ApiRequest<bool> deleteNote(const QString &id, const QString &noteId) const;

    // Audio uploads.
    std::optional<ApiRequest<MurvaneRecording>> uploadRecording(const UploadRecordingReq &request,
                                                                const std::optional<QByteArray> &microphoneData,
                                                                const std::optional<QByteArray> &loopbackData,
                                                                const std::optional<QByteArray> &mergedData,
                                                                const QUrl &uploadMediaLink) const;
    std::optional<ApiRequest<EmptyResponse>> uploadMedia(const QUrl &url, const QString &audioFilePath, double duration,
                                                         const QString &contentType,
                                                         std::function<void(double)> onProgress = {}) const;
    ApiRequest<EmptyResponse> uploadFullAudioDirect(const QUrl &url, const QString &audioFilePath,
                                                    const QString &contentType) const;
    ApiRequest<EmptyResponse> confirmFullAudioUpload(const QString &id, double duration) const;

    // Folders and templates. The list cursors and the limit are sent as given; no argument means
    // no query.
    ApiRequest<QList<Folder>> fetchFolders(std::optional<int> limit = std::nullopt,
                                           const std::optional<QString> &beforeID = std::nullopt,
                                           const std::optional<QString> &afterID = std::nullopt) const;
    ApiRequest<Folder> createFolder(const CreateFolderReq &request) const;
    ApiRequest<Folder> updateFolder(const UpdateFolderReq &request) const;
    ApiRequest<bool> deleteFolder(const QString &id) const;
    ApiRequest<QList<Template>> fetchTemplates(std::optional<int> limit = std::nullopt,
                                               const std::optional<QString> &beforeID = std::nullopt,
                                               const std::optional<QString> &afterID = std::nullopt) const;
    ApiRequest<Template> createTemplate(const CreateTemplateReq &request) const;
    ApiRequest<Template> updateTemplate(const UpdateTemplateReq &request) const;
    ApiRequest<bool> deleteTemplate(const QString &id) const;

    // Slack sharing of a recording's notes. A share is posted once, never sent again on failure.
    ApiRequest<SlackRecipientsResponse> fetchSlackRecipients(const QString &recordingId) const;
    ApiRequest<MurvaneRecording> shareToSlack(const QString &recordingId, const SlackShareTarget &target) const;

    // Teams, their members, and the notes, folders and templates that belong to a team.
    ApiRequest<QList<TeamSummary>> fetchTeams() const;
    ApiRequest<Team> createTeam(const CreateTeamReq &request) const;
    ApiRequest<Team> fetchTeam(const QString &teamId) const;
    ApiRequest<Team> updateTeam(const QString &teamId, const UpdateTeamReq &request) const;
    ApiRequest<bool> deleteTeam(const QString &teamId) const;
    ApiRequest<QList<TeamMember>> fetchTeamMembers(const QString &teamId) const;
    ApiRequest<TeamMember> updateTeamMemberRole(const QString &teamId, const QString &userId,
                                                const UpdateRoleReq &request) const;
    ApiRequest<bool> removeTeamMember(const QString &teamId, const QString &userId) const;
    ApiRequest<QList<RecordingPreview>>
    fetchTeamRecordingPreviews(const QString &teamId, std::optional<int> limit = std::nullopt,
                               const std::optional<QString> &beforeID = std::nullopt,
                               const std::optional<QString> &folderID = std::nullopt) const;
    ApiRequest<QList<Folder>> fetchTeamFolders(const QString &teamId) const;
    ApiRequest<QList<Template>> fetchTeamTemplates(const QString &teamId) const;
    ApiRequest<Folder> createTeamFolder(const QString &teamId, const CreateFolderReq &request) const;
    ApiRequest<Template> createTeamTemplate(const QString &teamId, const CreateTemplateReq &request) const;

    // Workspaces and their seats.
    ApiRequest<QList<WorkspaceSummary>> fetchWorkspaces() const;
    ApiRequest<Workspace> fetchWorkspace(const QString &workspaceId) const;
    ApiRequest<Workspace> updateWorkspace(const QString &workspaceId, const UpdateWorkspaceReq &request) const;
    ApiRequest<bool> deleteWorkspace(const QString &workspaceId) const;
    ApiRequest<WorkspaceSeat> addWorkspaceSeat(const QString &workspaceId, const AddWorkspaceSeatReq &request) const;
    ApiRequest<bool> removeWorkspaceSeat(const QString &workspaceId, const QString &seatId) const;

    // Chats. The streamed answers (questions and commands) are not prepared requests.
    ApiRequest<ChatResponse> fetchRecordingChat(const QString &recordingId) const;
    ApiRequest<ChatResponse> updateRecordingChat(const QString &recordingId,
                                                 const UpdateRecordingChatReq &request) const;
    ApiRequest<QList<ChatPreviewResponse>> fetchChats(std::optional<int> limit = std::nullopt,
                                                      const std::optional<QString> &beforeId = std::nullopt,
                                                      const std::optional<QString> &q = std::nullopt) const;
    ApiRequest<ChatResponse> fetchChat(const QString &chatId) const;
    ApiRequest<bool> deleteChat(const QString &chatId) const;
    ApiRequest<bool> deleteChatMessage(const QString &chatId, const QString &messageId) const;
    ApiRequest<bool> sendMessageFeedback(const QString &chatId, const QString &messageId,
                                         const MessageFeedbackReq &feedback) const;
    ApiRequest<ChatResponse> updateChat(const QString &chatId, const UpdateChatReq &request) const;

    // Streamed answers: each sends its request at once and returns the stream of its events.
    // `pieces` alternate fixed words and identifiers as for every endpoint; an identifier that
    // cannot be a path segment ends the stream at once with the URL error `badURL`, sending nothing.
    std::shared_ptr<ChatEventStream> makeEventStreamRequest(const QStringList &pieces, const QJsonValue &body) const;
    std::shared_ptr<ChatEventStream> streamRecordingChatMessage(const QString &recordingId,
                                                                const SendRecordingChatMessageReq &request) const;
    std::shared_ptr<ChatEventStream> streamChatMessage(const SendGeneralChatMessageReq &request) const;
    std::shared_ptr<ChatEventStream> sendChatCommand(const QString &chatId, const ChatCommandReq &command) const;

    // Recaps.
    ApiRequest<QList<Recap>> fetchRecaps(std::optional<int> limit = std::nullopt,
                                         const std::optional<QString> &beforeRID = std::nullopt,
                                         const std::optional<QString> &afterRID = std::nullopt) const;
    ApiRequest<Recap> fetchRecap(const QString &recapId) const;
    ApiRequest<Recap> updateRecap(const QString &recapId, const UpdateRecapReq &request) const;
    ApiRequest<bool> deleteRecap(const QString &recapId) const;

    // Action items.
    ApiRequest<QList<ActionItem>> fetchActionItems(std::optional<bool> open = std::nullopt,
                                                   const std::optional<QDateTime> &since = std::nullopt,
                                                   std::optional<int> limit = std::nullopt,
                                                   const std::optional<QString> &beforeID = std::nullopt) const;
    ApiRequest<QList<ActionItem>> fetchRecordingActionItems(const QString &recordingId) const;
    ApiRequest<ActionItem> patchActionItem(const QString &id, const ActionItemPatch &patch) const;

    // Connectors: every answer is the user's whole current connector list.
    ApiRequest<ConnectorsResponse> fetchConnectors() const;
    ApiRequest<ConnectorsResponse> updateConnector(const QString &connectorId,
                                                   const UpdateConnectorRequest &request) const;
    // With a service, only that service's feature goes; without one, the whole connector.
    ApiRequest<ConnectorsResponse> removeConnectorFeature(const QString &connectorId,
                                                          std::optional<IntegrationProvider> feature) const;
    ApiRequest<ConnectorsResponse> refreshConnector(const QString &connectorId) const;

    // Prep notes.
    ApiRequest<bool> updateCalendarEventNote(const QString &eventId, const QString &content) const;

    // The standard prepared request around a built request: this client's session, the standard
    // error handler, the delegate's (or the default) retry configuration.
    template<typename T>
    ApiRequest<T> standardApiRequest(const URLRequest &request) const
    {
        ApiRequest<T> prepared;
        prepared.session = m_session;
        prepared.request = request;
        prepared.errorHandler = standardErrorHandler();
        prepared.retryConfiguration = currentRetryConfiguration();
        return prepared;
    }

private:
    template<typename T>
    ApiRequest<T> standardRequest(const QStringList &pieces, HTTPMethod method, const QueryParams &params = {}) const
    {
        return standardApiRequest<T>(MurvaneAPI::makeRequest(endpoint(pieces, params), method));
    }
    template<typename T>
    ApiRequest<T> standardJSONRequest(const QStringList &pieces, HTTPMethod method, const QJsonValue &body) const
    {
        return standardApiRequest<T>(MurvaneAPI::makeJSONRequest(endpoint(pieces, {}), method, body));
    }
    // The endpoint URL; one that cannot be formed (a hostile identifier) fails the request when
    // it runs instead of stopping the program.
    static QUrl endpoint(const QStringList &pieces, const QueryParams &params);

    std::function<bool(const CommonError &)> standardErrorHandler() const;
    RetryConfiguration currentRetryConfiguration() const;
    void makeSessions(const QString &sessionId, const TimeoutConfiguration &timeouts);

    MurvaneToken m_token;
    QString m_sessionId;
    URLSession m_session;
    URLSession m_uploadSession;
    std::shared_ptr<AuthorizedDelegate> m_delegate;
    RetryConfiguration m_retryConfiguration;
    TimeoutConfiguration m_timeoutConfiguration;
};

} // namespace Authorized

} // namespace murvane
