// One streamed answer at a time: gathers its events, publishes its text at a steady pace and
// settles how it ended.
#include "Murvane/Chat/StreamingChatService.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Chat/ChatMessage.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoroAsyncGenerator>

namespace murvane {

using Authorized::ChatEventStream;

// State shared by the service and the coroutine that reads one stream. Both hold it through a
// shared_ptr, so the flag stays readable after the service has dropped it or is gone. Its address
// also serves as identity: an answer is the current one while m_run points to its Run.
struct StreamingChatService::Run
{
    std::shared_ptr<ChatEventStream> stream;
    // Set before the stream is ended, so that the reading loop can tell a deliberate stop from a
    // stream that closed or failed by itself.
    bool cancelled = false;
};

namespace streamingchatservice_detail {

// Seconds since a monotonic reading, truncated rather than rounded: 2.9 seconds are logged as 2.
int wholeSeconds(double since)
{
    return int(Clock::shared().monotonic() - since);
}

// The text of the error that ended a stream, and the backend's code when it was the backend's.
void describeFailure(const std::exception &error, StreamOutcome &outcome)
{
    // A message that is absent or empty falls back to the error field. Only this branch fills
    // errorCode; other exceptions leave it unset and supply just a text.
    if (const auto *object = dynamic_cast<const ServerError::ErrorObject *>(&error)) {
        outcome.error = object->message && !object->message->isEmpty() ? *object->message : object->error;
        outcome.errorCode = object->code;
        return;
    }
    outcome.error = asPlatformError(error).localizedDescription();
}

} // namespace streamingchatservice_detail

using namespace streamingchatservice_detail;

StreamingChatService::StreamingChatService(std::shared_ptr<Authorized::Client> api, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
{
}

StreamingChatService::~StreamingChatService()
{
    // The reading coroutine resumes when its stream ends; end it once this object is gone, so that
    // it finds nothing to touch.
    if (std::shared_ptr<Run> run = std::exchange(m_run, nullptr)) {
        run->cancelled = true;
        // The call is bound to the application object because one bound to this service would be
        // dropped along with it. The lambda owns the stream, which therefore survives until the
        // queued call runs.
        QMetaObject::invokeMethod(
                QCoreApplication::instance(), [stream = run->stream] { stream->cancel(); }, Qt::QueuedConnection);
    }
}

// The strings are taken by value so that they live in the coroutine's frame; a reference could
// dangle once the coroutine suspends. The new stream is requested before consumeStream() starts,
// and thus before the previous answer is cancelled.
QCoro::Task<StreamOutcome> StreamingChatService::streamRecordingMessage(QString recordingId, QString text,
                                                                        std::optional<Authorized::AIEngine> engine,
                                                                        std::optional<QString> mode)
{
    Authorized::SendRecordingChatMessageReq request{text, engine, mode};
    co_return co_await consumeStream(m_api->streamRecordingChatMessage(recordingId, request));
}

QCoro::Task<StreamOutcome> StreamingChatService::streamChatMessage(QString text, Authorized::ChatScope scope,
                                                                   std::optional<QString> chatId,
                                                                   std::optional<Authorized::AIEngine> engine)
{
    Authorized::SendGeneralChatMessageReq request;
    request.text = text;
    request.scope = scope;
    request.chatId = chatId;
    request.engine = engine;
    co_return co_await consumeStream(m_api->streamChatMessage(request));
}

QCoro::Task<StreamOutcome> StreamingChatService::streamCommand(QString chatId, QString command,
                                                               std::optional<QString> metadata)
{
    co_return co_await consumeStream(m_api->sendChatCommand(chatId, Authorized::ChatCommandReq{command, metadata}));
}

// Unlike reset(), this leaves m_run in place: the stopped answer is still the current one, so
// consumeStream() publishes its last text and then clears m_run itself. Text and attachments
// already shown stay. Without a running answer only the streaming flag is touched.
void StreamingChatService::cancel()
{
    // The local copy keeps the Run alive through the call, even if the reading loop lets go of
    // m_run meanwhile.
    if (std::shared_ptr<Run> run = m_run) {
        run->cancelled = true;
        // Ending the stream lets the reading loop settle now, as the current answer.
        run->stream->cancel();
    }
    setStreaming(false);
}

void StreamingChatService::reset()
{
    // A superseded answer settles only its own outcome: it no longer touches what is published.
    if (std::shared_ptr<Run> run = std::exchange(m_run, nullptr)) {
        // m_run is already empty here, so when the old loop resumes its isCurrent() is false and
        // it leaves the published fields to the next answer.
        run->cancelled = true;
        run->stream->cancel();
    }
    setStreaming(false);
    setStreamText(QString());
    setError(std::nullopt);
    setErrorCode(std::nullopt);
    setStreamErrorCode(std::nullopt);
    setStreamAttachments({});
    setFinishReason(std::nullopt);
}

// Shared by the three public stream methods. It collects events into a local answer, publishes a
// throttled view of it while this run is current, then settles in one of four ways: thrown
// exception, error event, finished or cut off, or ended early. A superseded run goes through the
// same steps without publishing and still returns its own outcome.
QCoro::Task<StreamOutcome> StreamingChatService::consumeStream(std::shared_ptr<ChatEventStream> stream)
{
    // Has to come before m_run is assigned, since reset() cancels whatever run it finds there.
    reset();
    auto run = std::make_shared<Run>();
    run->stream = stream;
    m_run = run;
    setStreaming(true);
    // Zero makes the first token appear without waiting, provided the monotonic clock already
    // reads at least publishInterval.
    m_lastTokenPublishAt = 0;

    // Kept apart from m_streamText, which a newer answer may take over while this one is still
    // being read.
    StreamResult answer;
    qsizetype answerBytes = 0;
    const double startedAt = Clock::shared().monotonic();
    Log::info("Chat stream consume start", {.domain = Log::Domain::api});

    QPointer<StreamingChatService> self(this);
    // The service can be deleted or given another stream while this coroutine is suspended, so
    // self is tested before m_run is read.
    const auto isCurrent = [&] { return self && self->m_run == run; };
    StreamOutcome outcome;
    // Stays at stream unless a done event, an error event or a limit says otherwise; that is how a
    // connection that merely closed is recognised.
    enum class End { stream, done, error, cutOff } end = End::stream;
    std::exception_ptr thrown;

    try {
        QCORO_FOREACH(const ChatSSEEvent &event, ChatEventStream::events(stream))
        {
            // Drops events that still arrive after a stop, so a cancelled answer does not go on
            // growing.
            if (!self || run->cancelled)
                break;
            if (const auto *start = std::get_if<ChatSSEEvent::StreamStart>(&event.value)) {
                answer.chatId = start->chatId;
                answer.messageId = start->messageId;
            } else if (const auto *token = std::get_if<ChatSSEEvent::Token>(&event.value)) {
                const qsizetype bytes = token->text.toUtf8().size();
                // The limit is inclusive and tokens are never split. With 1,048,570 bytes
                // gathered, a token of 6 bytes reaches 1,048,576 and is kept, while one of 7 is
                // left out whole and ends the reading.
                if (answerBytes + bytes > maxAnswerBytes) {
                    end = End::cutOff;
                    break;
                }
                answerBytes += bytes;
                answer.text += token->text;
                const double now = Clock::shared().monotonic();
                // Skipped tokens are not lost, because each publish sends the whole text so far.
                // With tokens at 1.00, 1.02 and 1.05 seconds, the first and third publish, and the
                // third brings the second along. Whatever is still held back at the end is
                // published when the answer settles.
                if (isCurrent() && now - m_lastTokenPublishAt >= publishInterval) {
                    setStreamText(answer.text);
                    m_lastTokenPublishAt = now;
                }
            } else if (const auto *attachment = std::get_if<Authorized::Message::Attachment>(&event.value)) {
                // The 200th attachment is accepted; a 201st is dropped and cuts the answer off.
                if (answer.attachments.size() >= maxAttachments) {
                    end = End::cutOff;
                    break;
                }
                answer.attachments.append(*attachment);
                if (isCurrent())
                    setStreamAttachments(answer.attachments);
            } else if (const auto *done = std::get_if<ChatSSEEvent::Done>(&event.value)) {
                // Replaces the id from the start event. An answer that never gets its done event
                // keeps the earlier id, and has no model.
                answer.messageId = done->messageId;
                answer.model = done->model;
                answer.finishReason = done->finishReason;
                end = End::done;
                break;
            } else if (const auto *failure = std::get_if<ChatSSEEvent::Error>(&event.value)) {
                outcome.error = failure->message;
                outcome.streamErrorCode = failure->code;
                end = End::error;
                break;
            }
            // Publishing may have let an observer stop or replace this answer.
            if (!self || run->cancelled)
                break;
        }
    } catch (...) {
        thrown = std::current_exception();
    }

    // With the service gone no member may be touched, so this returns before anything else. Text
    // gathered so far is not handed back.
    if (!self) {
        outcome.cancelled = true;
        co_return outcome;
    }
    // Remembered before m_run is cleared, because isCurrent() would be false from then on.
    const bool current = isCurrent();
    if (current)
        m_run = nullptr;

    if (thrown) {
        // An exception after a stop is treated as a result of ending the stream, so it is reported
        // as cancelled and neither published nor logged as a failure.
        if (run->cancelled) {
            outcome.cancelled = true;
        } else {
            // Rethrown only to sort it by type; something not derived from std::exception gets the
            // text "unknown".
            try {
                std::rethrow_exception(thrown);
            } catch (const std::exception &error) {
                describeFailure(error, outcome);
            } catch (...) {
                outcome.error = QStringLiteral("unknown");
            }
            if (current) {
                setError(outcome.error);
                setErrorCode(outcome.errorCode);
            }
            Log::warning("Chat stream consume threw", {.domain = Log::Domain::api, .configure = [&](Log::Event &event) {
                             event.metadata.set(QStringLiteral("duration_s"), wholeSeconds(startedAt));
                             event.metadata.set(QStringLiteral("error"), outcome.error.value_or(QStringLiteral("unknown")));
                         }});
        }
        if (current)
            setStreaming(false);
        co_return outcome;
    }

    switch (end) {
    // The outcome has no result here, even if tokens had arrived. The error and its code are
    // published before the streaming flag falls, so a listener to isStreamingChanged already finds
    // them.
    case End::error:
        if (current) {
            setError(outcome.error);
            setStreamErrorCode(outcome.streamErrorCode);
            setStreaming(false);
        }
        Log::warning("Chat stream consume error", {.domain = Log::Domain::api, .configure = [&](Log::Event &event) {
                         event.metadata.set(QStringLiteral("duration_s"), wholeSeconds(startedAt));
                         event.metadata.set(QStringLiteral("error_code"), outcome.streamErrorCode.value_or(QString()));
                         event.metadata.set(QStringLiteral("error_message"), outcome.error.value_or(QString()));
                     }});
        co_return outcome;
    case End::cutOff:
        // Reading stopped at the bound; what came so far is the answer, marked as cut off.
        answer.finishReason = QStringLiteral("length");
        [[fallthrough]];
    case End::done:
        if (current) {
            // Publishes the tail that the throttle held back. The order matters to listeners: text
            // and finish reason are in place by the time isStreaming turns false.
            if (m_streamText != answer.text)
                setStreamText(answer.text);
            setFinishReason(answer.finishReason);
            setStreaming(false);
        }
        Log::info(end == End::done ? "Chat stream consume done" : "Chat stream consume cut off",
                  {.domain = Log::Domain::api, .configure = [&](Log::Event &event) {
                       event.metadata.set(QStringLiteral("duration_s"), wholeSeconds(startedAt));
                       event.metadata.set(QStringLiteral("chars"), int(Graphemes::count(answer.text)));
                       event.metadata.set(QStringLiteral("finish_reason"), answer.finishReason.value_or(QStringLiteral("-")));
                   }});
        // Moved last, since the log entry above still reads the text and the finish reason.
        outcome.result = std::move(answer);
        co_return outcome;
    case End::stream:
        break;
    }

    // The stream ended without a done or error event, or the answer was stopped.
    outcome.cancelled = run->cancelled;
    if (current) {
        if (m_streamText != answer.text)
            setStreamText(answer.text);
        setStreaming(false);
    }
    Log::info(run->cancelled ? "Chat stream consume cancelled" : "Chat stream consume ended",
              {.domain = Log::Domain::api, .configure = [&](Log::Event &event) {
                   event.metadata.set(QStringLiteral("duration_s"), wholeSeconds(startedAt));
                   event.metadata.set(QStringLiteral("chars"), int(Graphemes::count(answer.text)));
               }});
    // A partial answer can come with cancelled set: stopped after "Hel", the outcome holds both
    // the flag and a result with that text. If no text arrived there is no result, even when
    // attachments did. The result has no finish reason, which tells it from a completed or cut off
    // answer.
    if (!answer.text.isEmpty()) {
        answer.model.clear();
        answer.finishReason.reset();
        outcome.result = std::move(answer);
    }
    co_return outcome;
}

// Like the setters below, it stores the value before emitting and stays silent when nothing
// changed. That lets reset() and the settling code call setters freely without waking listeners
// for nothing.
void StreamingChatService::setStreamText(const QString &text)
{
    if (m_streamText == text)
        return;
    m_streamText = text;
    Q_EMIT streamTextChanged();
}

void StreamingChatService::setStreaming(bool streaming)
{
    if (m_isStreaming == streaming)
        return;
    m_isStreaming = streaming;
    Q_EMIT isStreamingChanged();
}

void StreamingChatService::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

// Holds the code of a backend error that was thrown while reading; a code that came as an event
// inside the stream goes to setStreamErrorCode() instead.
void StreamingChatService::setErrorCode(const std::optional<ServerError::ErrorObject::ApiErrorCode> &code)
{
    if (m_errorCode == code)
        return;
    m_errorCode = code;
    Q_EMIT errorCodeChanged();
}

void StreamingChatService::setStreamErrorCode(const std::optional<QString> &code)
{
    if (m_streamErrorCode == code)
        return;
    m_streamErrorCode = code;
    Q_EMIT streamErrorCodeChanged();
}

void StreamingChatService::setStreamAttachments(const QList<Authorized::Message::Attachment> &attachments)
{
    if (m_streamAttachments == attachments)
        return;
    m_streamAttachments = attachments;
    Q_EMIT streamAttachmentsChanged();
}

// Gets a value only from a done or cut off answer. After a stop, an error or a plain end of stream
// it remains empty, as reset() left it.
void StreamingChatService::setFinishReason(const std::optional<QString> &reason)
{
    if (m_finishReason == reason)
        return;
    m_finishReason = reason;
    Q_EMIT finishReasonChanged();
}

} // namespace murvane
