// The copilot's chat: the queue of messages waiting for the recording, and notes saved one at a
// time with retries after failures that surely never reached the backend.
#include "Murvane/Chat/CopilotChatViewModel.h"

#include "Murvane/Localization/Localization.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneAPI/API.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"

namespace murvane::Chat {

// Routes a typed message by what is known at that moment: with neither a recording nor an active
// chat it waits in m_pendingMessages, in the note-taker mode it becomes a note job, and otherwise
// the base class asks it as a question. Once the recording id is set, flushPendingMessages moves
// the waiting records on as notes or a question, while abandonPendingMessages ends them with
// failure texts. m_noteSubmissionInFlight stays set from a note's request through any wait for a
// retry, which keeps the notes in order. The placeholder created with the message travels along in
// its record or job, so the outcome can take its place.
CopilotViewModel::CopilotViewModel(std::shared_ptr<Authorized::Client> api, QObject *parent)
    : RecordingViewModel(std::move(api), std::nullopt, Placement::copilot, parent)
{
}

CopilotViewModel::~CopilotViewModel() = default;

bool CopilotViewModel::isRetryableNoteFailure(const std::exception &error)
{
    // A timeout or a connection lost mid-request may have stored the note already: sending it
    // again would save it twice.
    const std::optional<PlatformError> url = URLError::find(error);
    // An error in which no URLError is found counts as final, so the note ends with its failure
    // text.
    if (!url)
        return false;
    switch (url->code()) {
    case URLError::cannotFindHost:
    case URLError::cannotConnectToHost:
    case URLError::notConnectedToInternet:
    case URLError::secureConnectionFailed:
        return true;
    default:
        return false;
    }
}

bool CopilotViewModel::sendMessage(const QString &text)
{
    // The mode is read when the user types and kept in the record, so changing the mode while the
    // message waits doesn't turn a question into a note.
    const std::optional<QString> modeId = selectedMode() ? std::optional<QString>(selectedMode()->id) : std::nullopt;
    if (!recordingId() && !activeChatId()) {
        Log::debug(Log::message("Queuing message (no recordingId yet): ", text.left(50)));
        std::optional<Question> asked = addQuestion(text, modeId);
        if (!asked)
            return false;
        // The placeholder stays in the conversation while the message waits. The chosen AI engine
        // isn't recorded; the flush uses the one selected by then.
        m_pendingMessages.append({text, asked->placeholder, modeId});
        return true;
    }
    if (modeId == noteTakerModeId && recordingId()) {
        std::optional<Question> note = addQuestion(text, noteTakerModeId);
        if (!note)
            return false;
        // The job carries its own copy of the recording id, so the note still goes to the
        // recording it was typed for if the model's id changes while it is queued.
        m_noteSubmissionQueue.append({*recordingId(), text, note->placeholder, 1});
        processNoteSubmissionQueue();
        return true;
    }
    return RecordingViewModel::sendMessage(text);
}

void CopilotViewModel::flushPendingMessages()
{
    if (m_pendingMessages.isEmpty() || !recordingId())
        return;
    // Emptying the member before the loop means each record is handled once, even if something
    // called from here looks at the queue again.
    const QList<PendingMessage> records = std::exchange(m_pendingMessages, {});
    Log::debug(Log::message("Flushing ", int(records.size()), " pending message(s)"));
    const Authorized::AIEngine engine = selectedAiProvider();
    QList<PendingMessage> questions;
    for (const PendingMessage &record : records) {
        // For example, with question A, note N and question B waiting, N goes to the note queue, A
        // only loses its placeholder and B is asked.
        if (record.modeId == noteTakerModeId) {
            m_noteSubmissionQueue.append({*recordingId(), record.text, record.streamingMsg, 1});
            processNoteSubmissionQueue();
        } else {
            questions.append(record);
        }
    }
    if (questions.isEmpty())
        return;
    // Only the last question is asked; the earlier ones lose their placeholders.
    for (qsizetype i = 0; i + 1 < questions.size(); ++i)
        removeMessagesWithId(questions.at(i).streamingMsg->id());
    const PendingMessage &last = questions.last();
    // No question object is passed, because a pending record keeps only the text, the mode and the
    // placeholder.
    askAboutRecording(*recordingId(), last.text, engine, last.modeId, last.streamingMsg, nullptr);
}

void CopilotViewModel::abandonPendingMessages()
{
    const QList<PendingMessage> records = std::exchange(m_pendingMessages, {});
    for (const PendingMessage &record : records) {
        const char *key = record.modeId == noteTakerModeId ? "chat.note_save_failed" : "chat.send_message_error";
        // If the placeholder has already left the list, replaceMessage appends the notice instead.
        replaceMessage(record.streamingMsg, AssistantMessage::notice(localized(QString::fromLatin1(key))));
    }
}

void CopilotViewModel::processNoteSubmissionQueue()
{
    // Called after each append and each settled note; while one is in flight the new job just
    // stays queued, and the settling call picks it up.
    if (m_noteSubmissionInFlight || m_noteSubmissionQueue.isEmpty())
        return;
    startNextNote();
}

// Needs a non-empty queue, since takeFirst has no check of its own; processNoteSubmissionQueue
// makes sure of that.
void CopilotViewModel::startNextNote()
{
    const NoteJob job = m_noteSubmissionQueue.takeFirst();
    m_noteSubmissionInFlight = true;
    const QDateTime startedAt = Clock::shared().now();
    QPointer<CopilotViewModel> self(this);
    executeAsync(api()->createNote(job.recordingId, job.text),
                 [self, job, startedAt](Result<Authorized::MurvaneAnalysis::Block> result) {
                     // Tracked before the check of self, so the request is counted even when the
                     // model has been destroyed meanwhile.
                     ApiTracker::track(startedAt, ClientSettings::ApiMethod::create_note, std::nullopt, job.recordingId,
                                       std::nullopt, std::nullopt, result ? nullptr : &result.error());
                     if (self)
                         self->handleNoteSubmissionResult(job, result);
                 });
}

void CopilotViewModel::handleNoteSubmissionResult(const NoteJob &job, const Result<Authorized::MurvaneAnalysis::Block> &result)
{
    // A note is sent at most three times: a failed attempt 1 waits 1 second, a failed attempt 2
    // waits 3 seconds, and a failed attempt 3 falls through to the failure text. The test of
    // result comes first because error() has a meaning only after a failure.
    if (!result && isRetryableNoteFailure(result.error()) && job.attempt <= 2) {
        const double delay = job.attempt == 1 ? 1.0 : 3.0;
        Log::warning(Log::message("Note submit transient failure (attempt ", job.attempt, "), retrying in ",
                                  QString::number(delay, 'f', 1), "s"),
                     {.domain = Log::Domain::api});
        // No other note goes out while this one waits for its retry.
        m_noteSubmissionInFlight = true;
        QPointer<CopilotViewModel> self(this);
        DispatchQueue::runOnMain(delay, [self, job] {
            if (!self)
                return;
            NoteJob again = job;
            ++again.attempt;
            // Put at the front, so the retried note still goes out before notes typed during the
            // wait.
            self->m_noteSubmissionQueue.prepend(again);
            // Must be cleared before the next call, which would otherwise return at its in-flight
            // check and leave the queue standing.
            self->m_noteSubmissionInFlight = false;
            self->processNoteSubmissionQueue();
        });
        return;
    }
    std::shared_ptr<AssistantMessage> outcome;
    if (!result) {
        Log::error(Log::message("Failed to save note from Copilot: ", result.error().fullDescription()),
                   {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("chat"), QStringLiteral("note"),
                                              QStringLiteral("create")}});
        outcome = AssistantMessage::notice(localized(QStringLiteral("chat.note_save_failed")));
    } else {
        outcome = AssistantMessage::notice(localized(QStringLiteral("chat.note_saved")));
    }
    replaceMessage(job.ackMessage, outcome);
    // Success and final failure both release the queue, so one lost note doesn't hold back those
    // behind it.
    m_noteSubmissionInFlight = false;
    processNoteSubmissionQueue();
}

} // namespace murvane::Chat
