// Error-report client: scope, hooks, JSON payloads and the HTTP transport.
#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <cmath>

namespace murvane::errorreport {

namespace {
// Collects error events, breadcrumbs and timed transactions, turns them into JSON and hands them
// to a transport. capture() merges the client's tags, contexts, user and breadcrumbs into the
// event under the mutex, then runs the beforeSend hook, serialises and sends with the mutex
// released. HttpTransport does its network work on a thread of its own, so send() only queues.
// start() must have succeeded before events or breadcrumbs are accepted; until then they are
// dropped silently. This pointer, when set, replaces the process-wide client that shared()
// returns.
std::atomic<ErrorReportClient *> g_sharedReportClient{nullptr};

QString isoTime(const QDateTime &time)
{
    // Converting to UTC first makes times from different zones comparable: 14:05:09.120 at two
    // hours ahead of UTC is written as 12:05:09.120 with a trailing "Z".
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject stringMap(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject stacktraceJson(const Stacktrace &stacktrace)
{
    QJsonArray frames;
    for (const Frame &frame : stacktrace.frames) {
        QJsonObject object;
        if (frame.package)
            object.insert(QStringLiteral("package"), *frame.package);
        if (frame.function)
            object.insert(QStringLiteral("function"), *frame.function);
        // A frame with neither package nor function is still appended as an empty object, so the
        // number and order of the frames are kept.
        frames.append(object);
    }
    return QJsonObject{{QStringLiteral("frames"), frames}};
}
} // namespace

QString levelName(Level level)
{
    switch (level) {
    case Level::debug: return QStringLiteral("debug");
    case Level::info: return QStringLiteral("info");
    case Level::warning: return QStringLiteral("warning");
    case Level::error: return QStringLiteral("error");
    case Level::fatal: return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumerators, which is reported as an error. Leaving out
    // a default case lets the compiler point out a level that was added but not named above.
    return QStringLiteral("error");
}

// Converts recursively, so a date or byte array deep inside a map or list gets the same treatment
// as one at the top. The types with their own case are those whose JSON form is fixed here; the
// rest goes through Qt's conversion.
QJsonValue jsonValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return isoTime(value.toDateTime());
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonValue(it.value()));
        return object;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(jsonValue(element));
        return array;
    }
    // JSON strings cannot hold arbitrary bytes, hence base64: the three bytes of "Hi!" become
    // "SGkh".
    case QMetaType::QByteArray: return QString::fromLatin1(value.toByteArray().toBase64());
    default: {
        const QJsonValue json = QJsonValue::fromVariant(value);
        // A value that holds something but that Qt can only turn into null or undefined falls back
        // to its string form, so that it is not lost. An invalid or null variant stays null.
        if (json.isUndefined() || (json.isNull() && value.isValid() && !value.isNull()))
            return value.toString();
        return json;
    }
    }
}

QJsonObject toJson(const Breadcrumb &breadcrumb)
{
    QJsonObject object{
            {QStringLiteral("timestamp"), isoTime(breadcrumb.timestamp)},
            {QStringLiteral("level"), levelName(breadcrumb.level)},
            {QStringLiteral("category"), breadcrumb.category},
            {QStringLiteral("type"), breadcrumb.type},
    };
    // Absent optional parts leave their key out altogether instead of writing null; the event
    // conversion below does the same.
    if (breadcrumb.message)
        object.insert(QStringLiteral("message"), *breadcrumb.message);
    if (breadcrumb.data)
        object.insert(QStringLiteral("data"), jsonValue(*breadcrumb.data));
    return object;
}

QJsonObject toJson(const Event &event, const QList<Attachment> &attachments)
{
    QJsonObject object{
            {QStringLiteral("event_id"), event.eventId},
            {QStringLiteral("timestamp"), isoTime(event.timestamp)},
            {QStringLiteral("level"), levelName(event.level)},
            {QStringLiteral("platform"), QStringLiteral("native")},
    };
    if (!event.release.isEmpty())
        object.insert(QStringLiteral("release"), event.release);
    if (event.message)
        object.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), event.message->formatted}});
    if (event.tags)
        object.insert(QStringLiteral("tags"), stringMap(*event.tags));
    if (event.fingerprint)
        object.insert(QStringLiteral("fingerprint"), QJsonArray::fromStringList(*event.fingerprint));
    if (event.extra)
        object.insert(QStringLiteral("extra"), jsonValue(*event.extra));
    if (event.contexts) {
        QJsonObject contexts;
        // Each context is converted separately and stored under its own name, because the map's
        // values are maps themselves.
        for (auto it = event.contexts->cbegin(); it != event.contexts->cend(); ++it)
            contexts.insert(it.key(), jsonValue(it.value()));
        object.insert(QStringLiteral("contexts"), contexts);
    }
    if (event.user) {
        object.insert(QStringLiteral("user"),
                      QJsonObject{{QStringLiteral("id"), event.user->userId},
                                  {QStringLiteral("username"), event.user->username},
                                  {QStringLiteral("data"), jsonValue(event.user->data)}});
    }
    // The request object is written whenever the event has a request, even if it holds neither a
    // URL nor a query string and so stays empty.
    if (event.request) {
        QJsonObject request;
        if (event.request->url)
            request.insert(QStringLiteral("url"), *event.request->url);
        if (event.request->queryString)
            request.insert(QStringLiteral("query_string"), *event.request->queryString);
        object.insert(QStringLiteral("request"), request);
    }
    if (!event.exceptions.isEmpty()) {
        QJsonArray values;
        // The exceptions keep the order of the event's list. Type is the one key each entry has;
        // value, mechanism and stack trace appear only when present.
        for (const Exception &exception : event.exceptions) {
            QJsonObject value{{QStringLiteral("type"), exception.type}};
            if (exception.value)
                value.insert(QStringLiteral("value"), *exception.value);
            if (exception.mechanism)
                value.insert(QStringLiteral("mechanism"),
                             QJsonObject{{QStringLiteral("type"), exception.mechanism->type}});
            if (exception.stacktrace)
                value.insert(QStringLiteral("stacktrace"), stacktraceJson(*exception.stacktrace));
            values.append(value);
        }
        object.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!event.threads.isEmpty()) {
        QJsonArray values;
        for (const Thread &thread : event.threads) {
            QJsonObject value{{QStringLiteral("main"), thread.isMain}};
            if (thread.stacktrace)
                value.insert(QStringLiteral("stacktrace"), stacktraceJson(*thread.stacktrace));
            values.append(value);
        }
        object.insert(QStringLiteral("threads"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!event.breadcrumbs.isEmpty()) {
        QJsonArray values;
        for (const Breadcrumb &breadcrumb : event.breadcrumbs)
            values.append(toJson(breadcrumb));
        object.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!attachments.isEmpty()) {
        QJsonArray values;
        for (const Attachment &attachment : attachments) {
            QByteArray bytes = attachment.bytes;
            // A path takes precedence over bytes given in the attachment. The file is read here,
            // on the thread that called capture() and after the beforeSend hook, so its content is
            // that of the moment of sending.
            if (!attachment.path.isEmpty()) {
                QFile file(attachment.path);
                if (!file.open(QIODevice::ReadOnly))
                    continue; // a file that is gone is left out
                // A longer file is cut at the limit, not skipped. Base64 then makes it a third
                // larger, as three bytes become four characters.
                bytes = file.read(maxAttachmentBytes);
            }
            values.append(QJsonObject{{QStringLiteral("filename"), attachment.filename},
                                      {QStringLiteral("content_type"), attachment.contentType},
                                      {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}});
        }
        object.insert(QStringLiteral("attachments"), values);
    }
    return object;
}

// ---- Transports ----------------------------------------------------------------------------------

HttpTransport::HttpTransport(const QUrl &dsn)
{
    // The user part of the address is the report key. It is taken out of the endpoint, so it
    // travels only in the request header that send() sets.
    m_key = dsn.userName().toUtf8();
    m_endpoint = dsn.adjusted(QUrl::RemoveUserInfo);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("murvane.error-report"));
    // The worker has no parent, because an object with a parent cannot be moved to another thread.
    // It serves as the target that brings the calls queued by send() onto that thread.
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

HttpTransport::~HttpTransport()
{
    m_thread->quit();
    // The wait has to come before the deletes: a queued call may still be using this object, the
    // worker and the network manager until the thread has ended.
    m_thread->wait();
    delete m_worker; // with its network manager; their thread has finished
    delete m_thread;
}

void HttpTransport::send(const QJsonObject &payload)
{
    // Serialising on the calling thread means that the queued call carries its own finished bytes
    // and shares no JSON with the caller.
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    QMetaObject::invokeMethod(
            m_worker,
            [this, body] {
                // The network manager lives on the worker thread.
                if (!m_network)
                    m_network = new QNetworkAccessManager(m_worker);
                QNetworkRequest request(m_endpoint);
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
                // The limit is in milliseconds, so a transfer that makes no progress for 30
                // seconds is aborted, and its reply still emits finished.
                request.setTransferTimeout(30000);
                if (!m_key.isEmpty())
                    request.setRawHeader("X-Murvane-Report-Key", m_key);
                QNetworkReply *reply = m_network->post(request, body);
                // finished comes after success and failure alike, so this frees the reply in both
                // cases. The result is not read, and a failed report is not sent again.
                QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            },
            Qt::QueuedConnection);
}

// ---- Transactions ------------------------------------------------------------------------------

Transaction::Transaction(QString name, QString operation, bool sampled)
    : m_name(std::move(name))
    , m_operation(std::move(operation))
    , m_sampled(sampled)
{
}

void Transaction::setData(const QString &key, const QVariant &value)
{
    m_data.insert(key, value);
}
void Transaction::setStartTimestamp(const QDateTime &start)
{
    m_start = start;
}
void Transaction::setEndTimestamp(const QDateTime &end)
{
    m_end = end;
}
void Transaction::finish(const QString &status)
{
    // Only records the status. The end time is set separately through setEndTimestamp(), and
    // nothing leaves before send(), which should therefore come last.
    m_status = status;
}

void Transaction::send()
{
    // Sends at most once, and only for a sampled transaction, since startTransaction() sets
    // m_sender for no other. m_sent is set before the sender runs, so a nested call returns here.
    if (m_sent || !m_sampled || !m_sender)
        return;
    m_sent = true;
    m_sender(*this);
}

QJsonObject Transaction::toJson(const QString &release) const
{
    QJsonObject object{
            {QStringLiteral("type"), QStringLiteral("transaction")},
            {QStringLiteral("event_id"), QUuid::createUuid().toString(QUuid::Id128)},
            {QStringLiteral("transaction"), m_name},
            {QStringLiteral("start_timestamp"), isoTime(m_start)},
            {QStringLiteral("timestamp"), isoTime(m_end)},
            {QStringLiteral("contexts"),
             QJsonObject{{QStringLiteral("trace"),
                          QJsonObject{{QStringLiteral("op"), m_operation}, {QStringLiteral("status"), m_status}}}}},
            {QStringLiteral("data"), jsonValue(m_data)},
    };
    if (!release.isEmpty())
        object.insert(QStringLiteral("release"), release);
    return object;
}

// ---- Client --------------------------------------------------------------------------------------

ErrorReportClient::ErrorReportClient(std::shared_ptr<Transport> transport)
    : m_transport(std::move(transport))
{
}

void ErrorReportClient::start(Options options)
{
    std::lock_guard lock(m_mutex);
    // The first successful start wins, and later options are ignored. A start that fails on its
    // address leaves m_started false, so it can be tried again.
    if (m_started)
        return;
    // A transport passed to the constructor is used as it is, and the address in the options is
    // then not checked at all. Either way m_transport is set before m_started, which lets
    // capture() use it without a null check.
    if (!m_transport) {
        const QUrl dsn(options.dsn, QUrl::StrictMode);
        if (options.dsn.isEmpty() || !dsn.isValid() || dsn.host().isEmpty()
            || (dsn.scheme() != QLatin1String("http") && dsn.scheme() != QLatin1String("https")))
            return; // no usable address: keep nothing, send nothing
        m_transport = std::make_shared<HttpTransport>(dsn);
    }
    // A negative limit becomes 0, which addBreadcrumb() takes as "keep none".
    options.maxBreadcrumbs = std::max(0, options.maxBreadcrumbs);
    m_options = std::move(options);
    m_started = true;
}

bool ErrorReportClient::isStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

Options ErrorReportClient::options() const
{
    std::lock_guard lock(m_mutex);
    return m_options;
}

void ErrorReportClient::capture(Event event, const QList<Attachment> &attachments)
{
    std::function<std::optional<Event>(Event)> beforeSend;
    std::shared_ptr<Transport> transport;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started)
            return;
        // Id and time are filled in before the hook runs, so the hook sees the final event. Values
        // the caller already set are kept, whereas the release is always taken from the options.
        if (event.eventId.isEmpty())
            event.eventId = QUuid::createUuid().toString(QUuid::Id128);
        if (!event.timestamp.isValid())
            event.timestamp = QDateTime::currentDateTimeUtc();
        event.release = m_options.releaseName;
        // The event's own copies, made here under the lock: shared with the client's maps, they
        // would be copied by the hook below (the scrubbing detaches them) while another thread
        // changes the client's in place, which Qt allows once it reads their count as one.
        if (!m_tags.isEmpty()) {
            QMap<QString, QString> tags = m_tags;
            tags.detach();
            // Inserting the event's tags last lets them win: a client tag "mode" = "a" and an
            // event tag "mode" = "b" send "b".
            if (event.tags)
                tags.insert(*event.tags);
            event.tags = tags;
        }
        if (!m_contexts.isEmpty()) {
            QMap<QString, QVariantMap> contexts = m_contexts;
            contexts.detach();
            // As with tags, the event wins, but by whole context: a context of the same name
            // replaces the client's entirely, and their inner keys are not merged.
            if (event.contexts)
                contexts.insert(*event.contexts);
            event.contexts = contexts;
        }
        if (m_user && !event.user)
            event.user = m_user;
        // The client's breadcrumbs come first and the event's own after them. The client's list is
        // not emptied, so the next event carries the same trail again.
        event.breadcrumbs = QList<Breadcrumb>(m_breadcrumbs.begin(), m_breadcrumbs.end()) + event.breadcrumbs;
        beforeSend = m_options.beforeSend;
        // This copy keeps the transport alive for the send below, which happens after the lock is
        // released.
        transport = m_transport;
    }
    // The hook runs outside the lock: it may log, and logging adds breadcrumbs.
    if (beforeSend) {
        // The event is moved into the hook and must be taken back from its result. An empty result
        // drops the event; attachments are not shown to the hook.
        std::optional<Event> kept = beforeSend(std::move(event));
        if (!kept)
            return;
        event = std::move(*kept);
    }
    transport->send(toJson(event, attachments));
}

void ErrorReportClient::addBreadcrumb(Breadcrumb breadcrumb)
{
    std::function<std::optional<Breadcrumb>(Breadcrumb)> hook;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || m_options.maxBreadcrumbs == 0)
            return;
        // The hook is copied so that it can run without the lock, as in capture(). The lock is
        // taken again further down to store the result.
        hook = m_options.beforeBreadcrumb;
    }
    if (!breadcrumb.timestamp.isValid())
        breadcrumb.timestamp = QDateTime::currentDateTimeUtc();
    if (hook) {
        std::optional<Breadcrumb> kept = hook(std::move(breadcrumb));
        if (!kept)
            return;
        breadcrumb = std::move(*kept);
    }
    std::lock_guard lock(m_mutex);
    m_breadcrumbs.push_back(std::move(breadcrumb));
    // The oldest entries go first: with a limit of 3, adding d to a, b, c leaves b, c, d.
    while (int(m_breadcrumbs.size()) > m_options.maxBreadcrumbs)
        m_breadcrumbs.pop_front();
}

void ErrorReportClient::setUser(std::optional<User> user)
{
    std::lock_guard lock(m_mutex);
    m_user = std::move(user);
}

void ErrorReportClient::setTag(const QString &key, const QString &value)
{
    std::lock_guard lock(m_mutex);
    // Setting a tag, context or user does not depend on m_started, so values set before start()
    // apply to the first event. Events already captured keep their own copies.
    m_tags.insert(key, value);
}

void ErrorReportClient::setContext(const QString &key, const QVariantMap &context)
{
    std::lock_guard lock(m_mutex);
    m_contexts.insert(key, context);
}

void ErrorReportClient::pauseAppHangTracking()
{
    std::lock_guard lock(m_mutex);
    // Pauses are counted so that they can nest: two pauses and one resume leave one pause in
    // force.
    ++m_appHangPauses;
}

void ErrorReportClient::resumeAppHangTracking()
{
    std::lock_guard lock(m_mutex);
    // A resume without a matching pause is ignored; a negative count would swallow the next pause.
    if (m_appHangPauses > 0)
        --m_appHangPauses;
}

std::shared_ptr<Transaction> ErrorReportClient::startTransaction(const QString &name, const QString &operation)
{
    bool started = false;
    std::function<double()> sampler;
    double rate = 0;
    // Held weakly so that a long-lived transaction does not keep the transport, and with it a
    // network thread, alive. If the transport is gone by then, the finished transaction is
    // dropped.
    std::weak_ptr<Transport> transport;
    QString release;
    {
        std::lock_guard lock(m_mutex);
        started = m_started;
        sampler = m_options.tracesSampler;
        rate = m_options.tracesSampleRate;
        transport = m_transport;
        release = m_options.releaseName;
    }
    // The sampler is the caller's code (it may read settings and log): never run it under the lock.
    if (started && sampler)
        rate = sampler();
    // The random number is at least 0 and below 1, so a rate of 1 samples everything and 0
    // nothing. At 0.25, a draw of 0.2 is sampled and 0.6 is not.
    const bool sampled = started && rate > 0 && QRandomGenerator::global()->generateDouble() < rate;
    auto transaction = std::make_shared<Transaction>(name, operation, sampled);
    transaction->m_start = QDateTime::currentDateTimeUtc();
    if (sampled) {
        transaction->m_sender = [transport, release](const Transaction &finished) {
            if (auto target = transport.lock())
                target->send(finished.toJson(release));
        };
    }
    // An unsampled transaction is returned as a normal object whose send() does nothing, so
    // callers can use it without checking.
    return transaction;
}

QString ErrorReportClient::configuredDsn()
{
    // Trimming keeps stray spaces around the setting away from the strict parse in start(). A
    // setting of spaces alone becomes empty, which start() treats as no address.
    return PreferencesStore::standard().value(QStringLiteral("errorReportDSN")).toString().trimmed();
}

ErrorReportClient &ErrorReportClient::shared()
{
    // Never destroyed: events may still be logged while the process shuts down.
    static ErrorReportClient *processClient = new ErrorReportClient;
    // The acquire here pairs with the release in setShared(), so a thread that sees the new
    // pointer also sees the client it points to fully built.
    ErrorReportClient *client = g_sharedReportClient.load(std::memory_order_acquire);
    return client ? *client : *processClient;
}

void ErrorReportClient::setShared(ErrorReportClient *client)
{
    // Ownership stays with the caller, who must keep the client alive while other threads may
    // still use it. Passing null brings back the process-wide client.
    g_sharedReportClient.store(client, std::memory_order_release);
}

} // namespace murvane::errorreport
