// A streamed answer of the assistant: one POST whose server-sent events arrive as ChatSSEEvent
// values, in order, until the body ends or the stream ends with one error.
#pragma once

#include "MurvaneAPI/Authorized/ChatModels.h"
#include "MurvaneAPI/Network/URLSession.h"

#include <QCoroAsyncGenerator>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace murvane::Authorized {

// The request goes out as soon as the stream exists; events wait in the stream until they are
// read. The stream lives on the main thread: its events, its end and its signals arrive there.
// Releasing the last reference (or cancel()) cancels the request; a cancelled stream ends normally.
class ChatEventStream : public QObject, public std::enable_shared_from_this<ChatEventStream>
{
    Q_OBJECT
public:
    // The body of a failed answer that is read at most, looking for the backend's error object.
    static constexpr qsizetype maxErrorBodyBytes = 1 << 20;

    // Sends the request on `session` and starts reading its answer.
    static std::shared_ptr<ChatEventStream> start(const URLSession &session, const URLRequest &request);
    ~ChatEventStream() override;

    // Whether events received wait to be read (through events()).
    bool hasEvents() const { return !m_events.isEmpty(); }
    // Whether the stream has ended (events may still wait to be taken).
    bool isFinished() const { return m_finished; }
    // How the stream ended: none for a normal end, else a ServerError::ErrorObject (an error answer
    // of the backend), or a URL-loading error (transport failure; `badServerResponse` for an error
    // answer without the backend's error object, and for a successful answer that is not
    // "text/event-stream").
    const ErrorPtr &error() const { return m_error; }
    // Ends the stream now, normally, and cancels the request. Events already received stay.
    void cancel();

    // The stream as a coroutine sequence: each event in order; it ends when the stream ends, by
    // throwing the stream's error when there is one. Leaving the loop early cancels the stream.
    static QCoro::AsyncGenerator<ChatSSEEvent> events(std::shared_ptr<ChatEventStream> stream);

Q_SIGNALS:
    // New events wait to be taken.
    void eventsAvailable();
    // The stream has ended; error() says how.
    void finished();

private:
    ChatEventStream() = default;
    struct NextEvent;

    void receive(const HTTPURLResponse &response, const QByteArray &bytes);
    void complete(const TaskOutcome &outcome);
    // Ends the stream with `badServerResponse` and stops reading.
    void failAsBadResponse();
    void deliver(QList<ChatSSEEvent> events);
    void end(ErrorPtr error, std::exception_ptr exception);
    void wake();

    QPointer<URLSessionTask> m_task;
    SSEEventReader m_reader;
    QByteArray m_errorBody;
    std::optional<int> m_status;
    QList<ChatSSEEvent> m_events;
    bool m_finished = false;
    ErrorPtr m_error;
    std::exception_ptr m_exception;
    // The coroutine of events() waiting for the next event or the end.
    std::coroutine_handle<> m_waiter;
};

} // namespace murvane::Authorized
