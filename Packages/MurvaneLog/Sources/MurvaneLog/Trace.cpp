// Traces: signpost intervals and error-report transactions.
#include "MurvaneLog/Trace.h"

#include "MurvaneLog/LogLock.h"
#include "MurvaneLog/LogScrubbing.h"

#include "MurvanePlatform/Clock/Clock.h"

namespace murvane::Trace {

namespace {
// Turns a measured operation into a system-log signpost interval and, if submitted, an
// error-report transaction. beginTraceImpl builds the event, lets the options closure change it,
// then opens the outputs the event still asks for. The end overloads, cancel and endWrapped lead
// to State::finish, while the destructor covers a handle released without an end. Both routes go
// through the same atomic flag, so only the first end writes the closing signpost and sends the
// transaction. Times are kept as seconds since 2001 and become dates only when the transaction is
// sent.
constexpr qint64 kReferenceDateSeconds = 978307200; // 2001-01-01 00:00 UTC
constexpr quint64 kExclusiveSignpostId = 0xEEEEB0B5B2B2EEEEULL;

// Shifts to the Unix epoch before scaling to milliseconds: 0.5 becomes 978307200.5 s, then
// 978307200500 ms. Fractions of a millisecond are cut off.
QDateTime dateFromAbsolute(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64((seconds + double(kReferenceDateSeconds)) * 1000.0), Qt::UTC);
}

// Traces of one object share its address as id, and exclusive traces share one constant. Unique
// ones leave the switch and take the next value of a process-wide counter starting at 1, atomic
// because traces may begin on several threads.
quint64 signpostId(const Exclusivity &exclusivity)
{
    static std::atomic<quint64> nextUnique{1};
    switch (exclusivity.kind()) {
    case Exclusivity::Kind::object: return quint64(reinterpret_cast<quintptr>(exclusivity.instance()));
    case Exclusivity::Kind::exclusive: return kExclusiveSignpostId;
    case Exclusivity::Kind::unique: break;
    }
    return nextUnique.fetch_add(1);
}

struct StatusInfo
{
    const char *debug;
    const char *text; // nullptr: none
    const char *transaction;
};

// Indexed by int(status), so the rows must keep the order of the Status enumerators. Status::error
// is 3 and picks "Error" and "unknown_error"; a new enumerator needs its row at the same position.
constexpr StatusInfo kStatuses[] = {
        {"OK", nullptr, "ok"},
        {"Cancelled", "Cancelled", "cancelled"},
        {"Aborted", "Aborted", "aborted"},
        {"Error", "Error", "unknown_error"},
        {"Deadline exceeded", "Deadline exceeded", "deadline_exceeded"},
        {"Invalid input", "Invalid input", "invalid_argument"},
        {"Unauthenticated", "Unauthenticated", "unauthenticated"},
        {"Permission denied", "Permission denied", "permission_denied"},
        {"Content not found", "Content not found", "not_found"},
};
} // namespace

// What the end signpost needs from the begin signpost: the same logger and the same id. The id is
// stored because a unique one can't be computed again.
struct State::Interval
{
    std::shared_ptr<SystemLogger> logger;
    quint64 id = 0;
    std::atomic<bool> consumed{false};
};

QString debugDescription(Status status)
{
    return QString::fromLatin1(kStatuses[int(status)].debug);
}

std::optional<QString> statusText(Status status)
{
    const char *text = kStatuses[int(status)].text;
    return text ? std::optional<QString>(QString::fromLatin1(text)) : std::nullopt;
}

QString transactionStatus(Status status)
{
    return QString::fromLatin1(kStatuses[int(status)].transaction);
}

// The inverse of dateFromAbsolute: a clock reading of 978307201500 ms gives 1.5.
double absoluteTimeNow()
{
    return double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateSeconds);
}

Submission::Submission(std::initializer_list<QString> ids)
    : m_ids(Log::Submission::withIds(QStringList(ids)).ids())
{
}

// A given domain wins, then the one found from the file, then unknown. Submission depends on
// whether ids is present, not on its content: an empty list still submits, nullopt does not. The
// traceName pointer is stored without copying the text, so the string must outlive the trace, as a
// literal does.
Event::Event(const char *traceName, Log::Message message, std::optional<Log::Domain> domain,
             std::optional<QStringList> ids, Log::SourceCodeLocation location)
    : traceName(traceName)
    , message(std::move(message))
    , domain(domain ? *domain : Log::domainForFileID(location.file()).value_or(Log::Domain::unknown))
    , location(location)
    , operationName(ids.value_or(QStringList()))
    , submitToServer(ids.has_value())
{
}

std::shared_ptr<State> beginTraceImpl(Log::Message message, const char *id, Exclusivity exclusivity,
                                      const Submission &submit, const Options &options, std::source_location location)
{
    // The closure has to run before the submit flags and the domain are read below; that is how it
    // can switch off either output or redirect the log.
    Event event(id, std::move(message), options.domain, submit.ids(), Log::SourceCodeLocation::from(location));
    if (options.event)
        options.event(event);

    std::shared_ptr<errorreport::Transaction> transaction;
    if (event.submitToServer && Log::isErrorReportingSetUp()) {
        // The ids {"notes", "export"} give "notes-export"; a plain `true` carries no ids and gives
        // "default".
        const QString operation
                = event.operationName.isEmpty() ? QStringLiteral("default") : event.operationName.join(u'-');
        transaction = errorreport::ErrorReportClient::shared().startTransaction(QString::fromUtf8(id), operation);
    }

    std::shared_ptr<State::Interval> interval;
    if (event.submitToSystemLogs) {
        // The setup check and the logger lookup share one hold of the lock. The returned
        // shared_ptr keeps the logger alive for the signpost, which is written after the lock is
        // released.
        std::shared_ptr<SystemLogger> logger = Log::sinksLock().withLock([&event]() -> std::shared_ptr<SystemLogger> {
            if (!Log::isSystemLogSetUp())
                return nullptr;
            return Log::systemLogger(event.domain);
        });
        if (logger) {
            interval = std::make_shared<State::Interval>();
            interval->logger = logger;
            interval->id = signpostId(exclusivity);
            if (logger->signpostsEnabled())
                logger->signpost(SystemLogger::SignpostPhase::begin, QString::fromUtf8(id), interval->id,
                                 Log::scrubbedText(event.message.redactedText()));
        }
    }
    // The constructor is private and open to this friend function only, which rules out
    // std::make_shared.
    std::shared_ptr<State> state(new State(std::move(event), std::move(interval), std::move(transaction)));
    // Set last, so that the time spent opening the logger and the transaction is not counted as
    // part of the operation.
    state->m_event.startTime = absoluteTimeNow();
    return state;
}

State::State(Event event, std::shared_ptr<Interval> interval, std::shared_ptr<errorreport::Transaction> transaction)
    : m_event(std::move(event))
    , m_interval(std::move(interval))
    , m_transaction(std::move(transaction))
{
}

namespace {
// Takes the event by value: the "Trace status" entry goes into this copy for the log text and does
// not show up in the transaction's data.
void endInterval(Event event, const std::shared_ptr<State::Interval> &interval, Status status)
{
    if (!interval)
        return;
    if (auto text = statusText(status))
        event.metadata.set(QStringLiteral("Trace status"), *text);
    if (!interval->logger->signpostsEnabled())
        return;
    const QString name = QString::fromUtf8(event.traceName);
    // exchange returns the earlier value, so the first caller sees false and writes the real end.
    if (interval->consumed.exchange(true)) {
        interval->logger->signpost(SystemLogger::SignpostPhase::end, name, interval->id,
                                   QStringLiteral("[Error] Interval already ended"));
        return;
    }
    QString text = event.message.redactedText();
    if (auto rendered = event.metadata.rendered(2, true); rendered && !rendered->isEmpty())
        text += u'\n' + *rendered;
    interval->logger->signpost(SystemLogger::SignpostPhase::end, name, interval->id, Log::scrubbedText(text));
}

// Does nothing for a trace without a transaction. Metadata values are scrubbed before they are
// handed over, and send comes last, once status, data and both timestamps are in place.
void finishTransaction(const Event &event, const std::shared_ptr<errorreport::Transaction> &transaction, Status status)
{
    if (!transaction)
        return;
    transaction->finish(transactionStatus(status));
    if (auto data = event.metadata.serializedDictionary()) {
        for (auto it = data->cbegin(); it != data->cend(); ++it)
            transaction->setData(it.key(), Log::scrubbedValue(it.value()));
    }
    transaction->setStartTimestamp(dateFromAbsolute(event.startTime));
    transaction->setEndTimestamp(dateFromAbsolute(event.stopTime));
    transaction->send();
}
} // namespace

void State::finish(Status status, const MurvaneError *error, const EventClosure &closure, std::source_location location)
{
    // Read before the closure runs, so its work does not lengthen the trace.
    const double now = absoluteTimeNow();
    bool expected = false;
    // Only the first end changes the flag from false to true. A later one logs a warning with its
    // own location and returns; its status, error and closure are dropped.
    if (!m_isDone.compare_exchange_strong(expected, true)) {
        const QString name = QString::fromUtf8(m_event.traceName);
        Log::warning(
                "Trace is ended more than once",
                {.domain = Log::Domain::logger,
                 .submit = Log::Submission::withIds(
                         {QStringLiteral("logger"), QStringLiteral("trace"), QStringLiteral("multipleEndings"), name}),
                 .configure = [&name](Log::Event &event) { event.metadata.set(QStringLiteral("Trace name"), name); }},
                location);
        return;
    }
    // Stop time and "Underlying" are set before the closure, which can therefore still change
    // them. The flag is already set by then, so the closure must edit the event it receives:
    // setMetadata on the state would be ignored.
    m_event.stopTime = now;
    if (error)
        m_event.metadata.set(QStringLiteral("Underlying"), error->metadata());
    if (closure)
        closure(m_event);
    endInterval(m_event, m_interval, status);
    finishTransaction(m_event, m_transaction, status);
}

void State::end(Status status, const EventClosure &event, std::source_location location)
{
    finish(status, nullptr, event, location);
}

// Uses Status::error without inspecting the error; the overload taking both is for a more exact
// status.
void State::end(const MurvaneError &error, const EventClosure &event, std::source_location location)
{
    finish(Status::error, &error, event, location);
}

void State::end(Status status, const MurvaneError &error, const EventClosure &event, std::source_location location)
{
    finish(status, &error, event, location);
}

void State::cancel(std::source_location location)
{
    finish(Status::cancelled, nullptr, {}, location);
}

void endWrapped(State &state, std::exception_ptr failure, std::source_location location)
{
    Status status = Status::ok;
    if (failure) {
        // Rethrowing is the way to learn the type behind an exception_ptr. Only the type counts:
        // another exception that merely carries a cancellation ends as error. The failure itself
        // is not added to the metadata.
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
            status = Status::cancelled;
        } catch (...) {
            status = Status::error;
        }
    }
    state.end(status, {}, location);
}

// Replaces the whole metadata instead of merging into it.
void State::setMetadata(Log::Metadata metadata)
{
    if (!isDone())
        m_event.metadata = std::move(metadata);
}

State::~State()
{
    // True means that an end already ran and there is nothing left to close. Otherwise the stop
    // time is the moment the last handle is released, and no closure runs.
    if (m_isDone.exchange(true))
        return;
    m_event.stopTime = absoluteTimeNow();
    endInterval(m_event, m_interval, Status::aborted);
    finishTransaction(m_event, m_transaction, Status::aborted);
}

} // namespace murvane::Trace
