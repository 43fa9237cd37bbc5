// The recording's chat: status (mode and commands), the commands panel, questions and commands
// addressed through the recording.
#include "Murvane/Chat/RecordingChatViewModel.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneAPI/API.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"

namespace murvane::Chat {

namespace recordingchatviewmodel_detail {

// The backend's own error object anywhere in the error's chain.
std::optional<ServerError::ErrorObject> serverErrorObject(const CommonError &error)
{
    // When nothing in the chain matches, found is null; the dynamic_cast below then yields null as
    // well, and the result is nullopt. The object is returned as a copy, so callers don't depend
    // on the lifetime of the error.
    const ErrorPtr found = error.firstUnderlyingError(
            [](const std::exception &e) { return dynamic_cast<const ServerError::ErrorObject *>(&e) != nullptr; });
    if (const auto *object = dynamic_cast<const ServerError::ErrorObject *>(found.get()))
        return *object;
    return std::nullopt;
}

} // namespace recordingchatviewmodel_detail

using namespace recordingchatviewmodel_detail;

// The recording id may be none, as the copilot passes it. Until setRecordingId supplies one, the
// fetches return at once and a question sent through this class ends with an error text.
RecordingViewModel::RecordingViewModel(std::shared_ptr<Authorized::Client> api, std::optional<QString> recordingId,
                                       Placement placement, QObject *parent)
    : ViewModel(std::move(api), placement, parent)
    , m_recordingId(std::move(recordingId))
{
}

// Only stores the id and announces a real change; loading the status or the messages of the new
// recording is left to the caller.
void RecordingViewModel::setRecordingId(const std::optional<QString> &recordingId)
{
    if (m_recordingId == recordingId)
        return;
    m_recordingId = recordingId;
    Q_EMIT recordingIdChanged();
}

void RecordingViewModel::setShowNewCommandsBadge(bool show)
{
    if (m_showNewCommandsBadge == show)
        return;
    m_showNewCommandsBadge = show;
    Q_EMIT showNewCommandsBadgeChanged();
}

void RecordingViewModel::setSelectedMode(const std::optional<Authorized::CopilotMode> &mode)
{
    if (m_selectedMode == mode)
        return;
    m_selectedMode = mode;
    Q_EMIT selectedModeChanged();
}

// showCommandsAfter is how showCommands resumes once the commands have arrived. On a failed
// request, or while the laptop is locked, the panel simply doesn't appear.
void RecordingViewModel::fetchChatStatus(bool showCommandsAfter)
{
    if (!m_recordingId)
        return;
    // The callback captures this copy, so its tracking and logging name the recording that was
    // asked about, whatever m_recordingId holds by then.
    const QString recordingId = *m_recordingId;
    Log::debug(Log::message("Updating chat status for recording with ID: ", recordingId));
    if (!ApplicationManager::shared().isLaptopUnlocked()) {
        Log::debug("Laptop locked, skipping the fetchChatStatus request");
        return;
    }
    const QDateTime startedAt = Clock::shared().now();
    QPointer<RecordingViewModel> self(this);
    executeAsync(api()->fetchRecordingChat(recordingId), [self, recordingId, startedAt,
                                                          showCommandsAfter](Result<Authorized::ChatResponse> result) {
        if (!self)
            return;
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_copilot_status, std::nullopt, recordingId,
                          std::nullopt, std::nullopt, result ? nullptr : &result.error());
        if (result) {
            self->applyChatStatus(*result);
            if (showCommandsAfter)
                self->showCommands();
            return;
        }
        // Outside production a failure ends here, after being tracked: it is neither logged nor
        // allowed to clear the recording id.
        if (NetworkMonitor::shared().serverMode() != ServerMode::prod)
            return;
        // Checked ahead of the general error log, so a cancelled request isn't submitted as an
        // error.
        if (isCancellation(result.error())) {
            Log::warning("Request was cancelled");
            return;
        }
        const std::optional<ServerError::ErrorObject> object = serverErrorObject(result.error());
        if (object && object->code == ServerError::ErrorObject::ApiErrorCode::entity_not_found) {
            Log::warning("Recording not found, clearing recordingId", {.configure = [&](Log::Event &event) {
                             event.metadata.set(QStringLiteral("recording_id"), recordingId);
                         }});
            // Without an id, later fetches return immediately instead of asking again for a
            // recording the backend doesn't have.
            self->setRecordingId(std::nullopt);
            return;
        }
        Log::error(Log::message("Error to fetch chat status: ", result.error().fullDescription()),
                   {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("chat"), QStringLiteral("status"),
                                              QStringLiteral("get")}});
    });
}

void RecordingViewModel::applyChatStatus(const Authorized::ChatResponse &response)
{
    const bool presenceDiffers = response.selectedMode.has_value() != m_selectedMode.has_value();
    // Modes are compared by id alone, so a reply with the same id leaves the stored mode
    // untouched. Reading m_selectedMode->id is valid here: when presence doesn't differ and the
    // response has a mode, the member has one too.
    if (presenceDiffers || (response.selectedMode && response.selectedMode->id != m_selectedMode->id))
        setSelectedMode(response.selectedMode);
    const QList<Authorized::Message::Attachment> commands = response.commands.value_or(QList<Authorized::Message::Attachment>{});
    // An empty m_commands means that no status has arrived yet, which is different from an empty
    // list. A reply without commands is stored as an empty list, so the first reply always sets
    // the member and emits the signal.
    if (!m_commands || *m_commands != commands) {
        m_commands = commands;
        Q_EMIT commandsChanged();
    }
}

void RecordingViewModel::showCommands()
{
    // The first call only starts a fetch, and its reply calls this method again. That can't loop,
    // because applyChatStatus has filled m_commands by then, if only with an empty list.
    if (!m_commands) {
        fetchChatStatus(true);
        return;
    }
    setShowNewCommandsBadge(false);
    // Asking for the commands twice in a row replaces the panel rather than stacking a second one.
    // The panel is recognised by its text, and only at the end of the list; one with later
    // messages below it stays. The emptiness check must come first, as last() needs an element.
    if (!messages().isEmpty() && messages().last()->text() == AssistantMessage::commandsWelcomeText())
        removeLastMessage();
    addMessage(AssistantMessage::commandsWelcome(*m_commands));
}

// False means only that addQuestion refused the text. A missing recording still returns true,
// because the question is already in the conversation and the caller needn't keep the text.
bool RecordingViewModel::sendMessage(const QString &text)
{
    const std::optional<QString> modeId = m_selectedMode ? std::optional<QString>(m_selectedMode->id) : std::nullopt;
    std::optional<Question> asked = addQuestion(text, modeId);
    if (!asked)
        return false;
    if (!m_recordingId) {
        Log::warning("Failed to send message: no recordingId or scope");
        // The placeholder has to be replaced here, since no answer will be streamed into it.
        replaceMessage(asked->placeholder, AssistantMessage::notice(localized(QStringLiteral("chat.send_message_error"))));
        return true;
    }
    askAboutRecording(*m_recordingId, text, selectedAiProvider(), modeId, asked->placeholder, asked->question);
    return true;
}

// Shared by sendMessage and the copilot's flush of waiting messages; the latter passes a null
// question. The id comes as a parameter, so the request is tied to the recording the caller chose.
void RecordingViewModel::askAboutRecording(const QString &recordingId, const QString &text, Authorized::AIEngine engine,
                                           const std::optional<QString> &modeId,
                                           std::shared_ptr<StreamingMessage> placeholder,
                                           std::shared_ptr<UserMessage> question)
{
    // takesChatId keeps its default of false, as this chat is addressed by the recording's id. The
    // lambda captures copies, because the parameters are references that may be gone when it runs.
    answer({.placeholder = std::move(placeholder),
            .question = std::move(question),
            .apiMethod = ClientSettings::ApiMethod::send_message,
            .recordingId = recordingId},
           [recordingId, text, engine, modeId](StreamingChatService &service) {
               return service.streamRecordingMessage(recordingId, text, engine, modeId);
           });
}

void RecordingViewModel::fetchMessages()
{
    if (!m_recordingId)
        return;
    const QString recordingId = *m_recordingId;
    setLoading(true);
    const QDateTime startedAt = Clock::shared().now();
    QPointer<RecordingViewModel> self(this);
    executeAsync(api()->fetchRecordingChat(recordingId), [self, recordingId,
                                                          startedAt](Result<Authorized::ChatResponse> result) {
        if (!self)
            return;
        // Cleared before any of the exits below, so a failed, cancelled or outdated reply can't
        // leave the chat in its loading state.
        self->setLoading(false);
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_messages, std::nullopt, recordingId, std::nullopt,
                          std::nullopt, result ? nullptr : &result.error());
        if (!result) {
            if (isCancellation(result.error())) {
                Log::warning("Request was cancelled");
                return;
            }
            Log::error(Log::message("Error loading recording chat: ", result.error().fullDescription()),
                       {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("chat"), QStringLiteral("messages"),
                                                  QStringLiteral("get")}});
            return;
        }
        // A reply for a recording that is no longer the current one is dropped. The same response
        // carries both the status and the messages, so no separate status request is needed.
        if (self->m_recordingId == recordingId) {
            self->applyChatStatus(*result);
            self->applyLoadedMessages(loadedMessages(*result));
        }
        // The model may be destroyed during the half second, hence the second check of self.
        DispatchQueue::runOnMain(0.5, [self] {
            if (self)
                self->scrollToBottom();
        });
    });
}

void RecordingViewModel::performCommand(const MessageCommand &command)
{
    // The recording's id serves both as the target the command is addressed to and as the
    // recording.
    runCommand(command, m_recordingId, m_recordingId);
}

void RecordingViewModel::removeAll()
{
    if (m_recordingId) {
        // The callback doesn't touch the model, so it may finish after the model is gone. The list
        // is cleared without waiting for the reply; a failed deletion is only logged and doesn't
        // bring the messages back.
        executeAsync(api()->deleteChat(*m_recordingId), [](Result<bool> result) {
            if (!result)
                Log::error(Log::message("Error deleting recording chat: ", result.error().fullDescription()));
        });
    }
    // Comes before the clearing, so that an answer still running belongs to the previous
    // conversation and can't land in the emptied list.
    beginConversation();
    // An already empty list is left alone, which avoids announcing a change that didn't happen.
    if (!messages().isEmpty())
        setMessages({});
    scrollToBottom();
}

std::optional<QString> RecordingViewModel::actionChatId() const
{
    // The backend keeps one chat per recording, addressed by the recording's id.
    return m_recordingId;
}

} // namespace murvane::Chat
