// The streamed answer: status check, incremental reading through the event reader, the end.
#include "MurvaneAPI/Authorized/ChatEventStream.h"

#include "MurvaneAPI/APIDecoder.h"

#include <QCoreApplication>
#include <QThread>

namespace murvane::Authorized {

namespace chateventstream_detail {

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// A successful answer is an event stream only when it says so: a JSON body or a proxy's page read
// as events would end the answer with nothing and no error.
bool isEventStream(const HTTPURLResponse &response)
{
    const QByteArray type = response.headers.value("Content-Type").value_or(QByteArray());
    return type.split(';').first().trimmed().toLower() == "text/event-stream";
}

// Cancels on the next turn of the event loop: the stream may be ended from inside the reply's own
// signal, where aborting the reply is not allowed.
void cancelLater(const QPointer<URLSessionTask> &task)
{
    if (task)
        QMetaObject::invokeMethod(task.data(), &URLSessionTask::cancel, Qt::QueuedConnection);
}

} // namespace chateventstream_detail

using namespace chateventstream_detail;

// Waits until an event is buffered or the stream has ended; the frame that holds it may be
// destroyed while waiting (the consumer dropped its sequence), which unregisters it.
struct ChatEventStream::NextEvent
{
    ChatEventStream *stream;
    std::coroutine_handle<> handle;

    bool await_ready() const { return stream->hasEvents() || stream->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        handle = waiting;
        stream->m_waiter = waiting;
    }
    void await_resume() {}
    ~NextEvent()
    {
        if (handle && stream->m_waiter == handle)
            stream->m_waiter = {};
    }
};

std::shared_ptr<ChatEventStream> ChatEventStream::start(const URLSession &session, const URLRequest &request)
{
    std::shared_ptr<ChatEventStream> stream(new ChatEventStream);
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && stream->thread() != app->thread())
        stream->moveToThread(app->thread());

    // The task reports on the main thread; it holds the stream weakly, so releasing the stream
    // is what cancels it.
    std::weak_ptr<ChatEventStream> weak = stream;
    URLSessionTask *task = session.dataTask(request, [weak](TaskOutcome outcome) {
        if (auto stream = weak.lock())
            stream->complete(outcome);
    });
    task->setBodyHandler([weak](const HTTPURLResponse &response, const QByteArray &bytes) {
        if (auto stream = weak.lock())
            stream->receive(response, bytes);
    });
    stream->m_task = task;
    task->resume();
    return stream;
}

ChatEventStream::~ChatEventStream()
{
    if (!m_finished)
        cancelLater(m_task);
}

void ChatEventStream::cancel()
{
    if (m_finished)
        return;
    QPointer<URLSessionTask> task = m_task;
    end(nullptr, nullptr);
    cancelLater(task);
}

void ChatEventStream::receive(const HTTPURLResponse &response, const QByteArray &bytes)
{
    if (m_finished)
        return;
    m_status = response.statusCode;
    if (isSuccess(response.statusCode)) {
        if (!isEventStream(response)) {
            failAsBadResponse();
            return;
        }
        deliver(m_reader.feed(bytes));
        return;
    }
    // The body of a failed answer is read whole, up to a bound, for the backend's error object.
    if (m_errorBody.size() + bytes.size() > maxErrorBodyBytes) {
        failAsBadResponse();
        return;
    }
    m_errorBody += bytes;
}

void ChatEventStream::complete(const TaskOutcome &outcome)
{
    if (m_finished)
        return;
    if (outcome.error) {
        // A cancelled request ends the stream normally; any other failure ends it with that error
        // and without the event that was still being read.
        if (isCancellation(outcome.error)) {
            end(nullptr, nullptr);
        } else if (const auto *platform = dynamic_cast<const PlatformError *>(outcome.error.get())) {
            end(outcome.error, std::make_exception_ptr(*platform));
        } else {
            const PlatformError error = asPlatformError(*outcome.error);
            end(makeErrorPtr(error), std::make_exception_ptr(error));
        }
        return;
    }
    const int status = outcome.response ? outcome.response->statusCode : 200;
    if (isSuccess(status) && outcome.response && !isEventStream(*outcome.response)) {
        failAsBadResponse();
        return;
    }
    if (isSuccess(status)) {
        deliver(m_reader.finish());
        end(nullptr, nullptr);
        return;
    }
    if (outcome.data)
        m_errorBody += *outcome.data;
    try {
        const ServerError envelope = json::decode<ServerError>(m_errorBody);
        end(makeErrorPtr(envelope.error), std::make_exception_ptr(envelope.error));
    } catch (const json::DecodingError &) {
        const PlatformError error = URLError::make(URLError::badServerResponse);
        end(makeErrorPtr(error), std::make_exception_ptr(error));
    }
}

void ChatEventStream::failAsBadResponse()
{
    QPointer<URLSessionTask> task = m_task;
    const PlatformError error = URLError::make(URLError::badServerResponse);
    end(makeErrorPtr(error), std::make_exception_ptr(error));
    cancelLater(task);
}

void ChatEventStream::deliver(QList<ChatSSEEvent> events)
{
    if (events.isEmpty() || m_finished)
        return;
    m_events += std::move(events);
    Q_EMIT eventsAvailable();
    wake();
}

void ChatEventStream::end(ErrorPtr error, std::exception_ptr exception)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = std::move(error);
    m_exception = std::move(exception);
    m_errorBody.clear();
    m_task = nullptr;
    Q_EMIT finished();
    wake();
}

void ChatEventStream::wake()
{
    if (!m_waiter)
        return;
    // The consumer may release the stream while it runs: keep it alive until this call returns.
    const std::shared_ptr<ChatEventStream> self = shared_from_this();
    std::exchange(m_waiter, {}).resume();
}

QCoro::AsyncGenerator<ChatSSEEvent> ChatEventStream::events(std::shared_ptr<ChatEventStream> stream)
{
    // Leaving the loop early destroys this frame, and with it the guard that cancels the stream.
    struct CancelOnExit
    {
        std::shared_ptr<ChatEventStream> stream;
        ~CancelOnExit() { stream->cancel(); }
    } guard{stream};
    while (true) {
        co_await NextEvent{stream.get(), {}};
        if (stream->hasEvents()) {
            ChatSSEEvent event = stream->m_events.takeFirst();
            co_yield event;
            continue;
        }
        if (stream->m_exception)
            std::rethrow_exception(stream->m_exception);
        co_return;
    }
}

} // namespace murvane::Authorized
