// Traces: one measured operation, recorded as a signpost interval of the system log and, when
// submitted, as a performance transaction of the error-report service.
//
//   auto trace = Trace::beginTrace("Exporting notes", "export", Trace::Exclusivity::unique(), true);
//   ...
//   trace->end(Trace::Status::ok);
//
#pragma once

#include "MurvaneLog/Log.h"

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"

#include <QCoroTask>

#include <atomic>
#include <initializer_list>
#include <memory>

namespace murvane::Trace {

enum class Status {
    ok,
    cancelled,
    aborted,
    error,
    deadlineExceeded,
    invalidInput,
    unauthenticated,
    permissionDenied,
    notFound
};
QString debugDescription(Status status);
// The text shown in the log ("Cancelled", ...); nothing for ok.
std::optional<QString> statusText(Status status);
// The status of the transaction ("ok", "cancelled", "aborted", "unknown_error", ...).
QString transactionStatus(Status status);

// Whether a trace becomes a transaction, and its operation ids.
class Submission
{
public:
    Submission(bool submit = false)
        : m_ids(submit ? std::optional<QStringList>(QStringList()) : std::nullopt)
    {
    }
    Submission(std::initializer_list<QString> ids);
    Submission(const char *id)
        : Submission(QString::fromUtf8(id))
    {
    }
    Submission(const QString &id)
        : m_ids(id.isEmpty() ? QStringList() : QStringList{id})
    {
    }
    const std::optional<QStringList> &ids() const { return m_ids; }

private:
    std::optional<QStringList> m_ids;
};

// How the signpost interval of a trace is identified.
class Exclusivity
{
public:
    enum class Kind { object, exclusive, unique };
    static Exclusivity object(const void *instance) { return Exclusivity(Kind::object, instance); }
    static Exclusivity exclusive() { return Exclusivity(Kind::exclusive, nullptr); }
    static Exclusivity unique() { return Exclusivity(Kind::unique, nullptr); }
    Kind kind() const { return m_kind; }
    const void *instance() const { return m_instance; }

private:
    Exclusivity(Kind kind, const void *instance)
        : m_kind(kind)
        , m_instance(instance)
    {
    }
    Kind m_kind;
    const void *m_instance;
};

struct Event
{
    // The domain derived from the file when none is given.
    Event(const char *traceName, Log::Message message, std::optional<Log::Domain> domain,
          std::optional<QStringList> ids, Log::SourceCodeLocation location);

    const char *traceName;
    Log::Message message;
    Log::Domain domain;
    Log::SourceCodeLocation location;
    Log::Metadata metadata;
    QStringList operationName;
    bool submitToServer = false;
    bool submitToSystemLogs = true;
    double startTime = 0; // seconds since 2001-01-01 00:00 UTC
    double stopTime = 0;
};

using EventClosure = std::function<void(Event &)>;

struct Options
{
    std::optional<Log::Domain> domain;
    // Runs before anything is started; may change the event.
    EventClosure event;
};

// The handle of a begun trace. Released without an end, it ends the trace as aborted.
class State
{
public:
    ~State();
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    void end(Status status, const EventClosure &event = {},
             std::source_location location = std::source_location::current());
    void end(const MurvaneError &error, const EventClosure &event = {},
             std::source_location location = std::source_location::current());
    void end(Status status, const MurvaneError &error, const EventClosure &event = {},
             std::source_location location = std::source_location::current());
    void cancel(std::source_location location = std::source_location::current());

    bool isDone() const { return m_isDone.load(std::memory_order_acquire); }
    const char *traceName() const { return m_event.traceName; }
    const Log::Message &message() const { return m_event.message; }
    Log::Domain domain() const { return m_event.domain; }
    const Log::Metadata &metadata() const { return m_event.metadata; }
    // Ignored once the trace is done.
    void setMetadata(Log::Metadata metadata);
    // The event as it stands (tests and diagnostics).
    const Event &event() const { return m_event; }

    struct Interval;

private:
    friend std::shared_ptr<State> beginTraceImpl(Log::Message, const char *, Exclusivity, const Submission &,
                                                 const Options &, std::source_location);
    State(Event event, std::shared_ptr<Interval> interval, std::shared_ptr<errorreport::Transaction> transaction);
    void finish(Status status, const MurvaneError *error, const EventClosure &closure, std::source_location location);

    std::atomic<bool> m_isDone{false};
    Event m_event;
    std::shared_ptr<Interval> m_interval;
    std::shared_ptr<errorreport::Transaction> m_transaction;
};

std::shared_ptr<State> beginTraceImpl(Log::Message message, const char *id, Exclusivity exclusivity,
                                      const Submission &submit, const Options &options, std::source_location location);

inline std::shared_ptr<State> beginTrace(Log::Message message, const char *id,
                                         Exclusivity exclusivity = Exclusivity::unique(),
                                         const Submission &submit = false, const Options &options = {},
                                         std::source_location location = std::source_location::current())
{
    return beginTraceImpl(std::move(message), id, exclusivity, submit, options, location);
}

// Ends a wrapped trace by how its work finished: ok without a failure, cancelled for a
// CancellationError, error for any other.
void endWrapped(State &state, std::exception_ptr failure, std::source_location location);

// Runs `body` inside a trace: ok when it returns, cancelled or error when it throws (rethrown).
template<typename Body>
auto withTrace(Log::Message message, const char *id, Exclusivity exclusivity, const Submission &submit, Body &&body,
               const Options &options = {}, std::source_location location = std::source_location::current())
{
    std::shared_ptr<State> state = beginTraceImpl(std::move(message), id, exclusivity, submit, options, location);
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            endWrapped(*state, nullptr, location);
        } else {
            auto result = body();
            endWrapped(*state, nullptr, location);
            return result;
        }
    } catch (...) {
        endWrapped(*state, std::current_exception(), location);
        throw;
    }
}

template<typename T>
QCoro::Task<T> withTraceTask(std::shared_ptr<State> state, std::function<QCoro::Task<T>()> body,
                             std::source_location location)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await body();
            endWrapped(*state, nullptr, location);
            co_return;
        } else {
            T result = co_await body();
            endWrapped(*state, nullptr, location);
            co_return result;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    endWrapped(*state, failure, location);
    std::rethrow_exception(failure);
}

// The asynchronous form: `body` returns a QCoro::Task; the trace ends when the task finishes.
template<typename Body>
auto withTraceAsync(Log::Message message, const char *id, Exclusivity exclusivity, const Submission &submit,
                    Body &&body, const Options &options = {},
                    std::source_location location = std::source_location::current())
{
    using Value = typename decltype(body())::value_type;
    std::shared_ptr<State> state = beginTraceImpl(std::move(message), id, exclusivity, submit, options, location);
    return withTraceTask<Value>(std::move(state), std::function<QCoro::Task<Value>()>(std::forward<Body>(body)),
                                location);
}

// Seconds since 2001-01-01 00:00 UTC of the shared clock's now.
double absoluteTimeNow();

} // namespace murvane::Trace
