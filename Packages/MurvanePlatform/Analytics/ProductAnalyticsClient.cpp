// The product-analytics client over HTTP: a bounded queue of serialised events, batches sent from a
// thread of the client's own, flags fetched on request.
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Shared/SharedService.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUuid>

#include <chrono>
#include <utility>

namespace murvane {

namespace productanalytics_detail {

SharedService<ProductAnalyticsClient> shared;

QString newAnonymousId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QUrl endpoint(const QUrl &host, const QString &path)
{
    QUrl url = host;
    QString base = url.path();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QJsonObject jsonObject(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject();
}

} // namespace productanalytics_detail

using namespace productanalytics_detail;

ProductAnalyticsClient &ProductAnalyticsClient::shared()
{
    return productanalytics_detail::shared.get<HttpProductAnalyticsClient>();
}

void ProductAnalyticsClient::setShared(ProductAnalyticsClient *client)
{
    productanalytics_detail::shared.install(client);
}

HttpProductAnalyticsClient::HttpProductAnalyticsClient()
    : m_distinctId(newAnonymousId())
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("murvane.analytics"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

HttpProductAnalyticsClient::~HttpProductAnalyticsClient()
{
    if (m_timer)
        Scheduler::shared().cancel(m_timer);
    m_thread->quit();
    m_thread->wait();
    delete m_worker; // with its network manager; their thread has finished
    delete m_thread;
}

void HttpProductAnalyticsClient::setup(Configuration configuration)
{
    const bool usable
            = !configuration.apiKey.isEmpty() && configuration.host.isValid() && !configuration.host.host().isEmpty();
    configuration.flushAt = std::max(1, configuration.flushAt);
    configuration.maxQueueSize = std::max(1, configuration.maxQueueSize);
    configuration.maxBatchSize = std::max(1, configuration.maxBatchSize);
    const double interval = std::max(1.0, configuration.flushIntervalSeconds);
    {
        std::lock_guard lock(m_mutex);
        m_configuration = std::move(configuration);
        m_configured = usable;
        if (!usable)
            m_queue.clear();
    }
    if (m_timer) {
        Scheduler::shared().cancel(m_timer);
        m_timer = 0;
    }
    if (!usable)
        return;
    m_timer = Scheduler::shared().scheduleRepeating(interval, [this] { flush(); });
    // Whatever is queued when the application quits still goes out, within a short wait.
    if (auto *app = QCoreApplication::instance()) {
        QObject::connect(
                app, &QCoreApplication::aboutToQuit, this,
                [this] {
                    // The repeating flush ends with the event loop: this client outlives the shared
                    // scheduler (both are destroyed at exit), so its destructor must not reach it.
                    if (m_timer) {
                        Scheduler::shared().cancel(m_timer);
                        m_timer = 0;
                    }
                    flushAndWait(2.0);
                },
                Qt::DirectConnection);
    }
}

void HttpProductAnalyticsClient::registerSuperProperties(const QVariantMap &properties)
{
    std::lock_guard lock(m_mutex);
    for (auto it = properties.begin(); it != properties.end(); ++it)
        m_superProperties.insert(it.key(), it.value());
}

void HttpProductAnalyticsClient::identify(const QString &distinctId, const std::optional<QVariantMap> &personProperties)
{
    if (distinctId.isEmpty())
        return;
    QString previous;
    {
        std::lock_guard lock(m_mutex);
        if (!m_configured)
            return;
        previous = m_distinctId;
        m_distinctId = distinctId;
        m_identified = true;
    }
    QVariantMap properties;
    if (previous != distinctId)
        properties.insert(QStringLiteral("$anon_distinct_id"), previous);
    if (personProperties)
        properties.insert(QStringLiteral("$set"), *personProperties);
    enqueue(QStringLiteral("$identify"), std::move(properties));
}

void HttpProductAnalyticsClient::capture(const QString &event, const QVariantMap &properties)
{
    if (event.isEmpty())
        return;
    enqueue(event, properties);
}

void HttpProductAnalyticsClient::reset()
{
    std::lock_guard lock(m_mutex);
    m_distinctId = newAnonymousId();
    m_identified = false;
}

void HttpProductAnalyticsClient::enqueue(const QString &event, QVariantMap properties)
{
    std::function<QVariantMap(const QString &, QVariantMap)> beforeSend;
    QString distinctId;
    {
        std::lock_guard lock(m_mutex);
        if (!m_configured)
            return;
        for (auto it = m_superProperties.begin(); it != m_superProperties.end(); ++it) {
            if (!properties.contains(it.key()))
                properties.insert(it.key(), it.value());
        }
        beforeSend = m_configuration.beforeSend;
        distinctId = m_distinctId;
    }
    // The hook runs outside the lock: it may call back into the client.
    if (beforeSend)
        properties = beforeSend(event, std::move(properties));
    properties.insert(QStringLiteral("distinct_id"), distinctId);
    properties.insert(QStringLiteral("$lib"), QStringLiteral("murvane-linux"));

    QJsonObject object;
    object.insert(QStringLiteral("event"), event);
    object.insert(QStringLiteral("properties"), QJsonObject::fromVariantMap(properties));
    object.insert(QStringLiteral("timestamp"), Clock::shared().now().toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    QByteArray serialised = QJsonDocument(object).toJson(QJsonDocument::Compact);

    bool sendNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_configured)
            return;
        pushDropping(std::move(serialised));
        // While the service is unreachable, only the flush timer tries again.
        sendNow = !m_lastAttemptFailed && int(m_queue.size()) >= m_configuration.flushAt;
    }
    if (sendNow)
        startSending();
}

void HttpProductAnalyticsClient::pushDropping(QByteArray event)
{
    m_queue.push_back(std::move(event));
    while (int(m_queue.size()) > m_configuration.maxQueueSize)
        m_queue.pop_front();
}

void HttpProductAnalyticsClient::flush()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_configured)
            return;
        m_flushRequested = true;
        m_lastAttemptFailed = false;
    }
    startSending();
}

void HttpProductAnalyticsClient::startSending()
{
    QMetaObject::invokeMethod(
            m_worker, [this] { sendBatch(); }, Qt::QueuedConnection);
}

void HttpProductAnalyticsClient::sendBatch()
{
    std::deque<QByteArray> events;
    QByteArray body;
    QUrl url;
    {
        std::lock_guard lock(m_mutex);
        if (m_sending || !m_configured || m_queue.empty()) {
            if (!m_sending && m_queue.empty())
                m_flushRequested = false;
            m_idle.notify_all();
            return;
        }
        const bool due = m_flushRequested || int(m_queue.size()) >= m_configuration.flushAt;
        if (!due) {
            m_idle.notify_all();
            return;
        }
        const int count = std::min<int>(int(m_queue.size()), m_configuration.maxBatchSize);
        for (int i = 0; i < count; ++i) {
            events.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        m_sending = true;
        url = endpoint(m_configuration.host, QStringLiteral("/batch/"));
        // The events are already JSON: the body is assembled around them.
        QJsonObject head;
        head.insert(QStringLiteral("api_key"), m_configuration.apiKey);
        body = QJsonDocument(head).toJson(QJsonDocument::Compact);
        body.chop(1);
        body += ",\"batch\":[";
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (i)
                body += ',';
            body += events[i];
        }
        body += "]}";
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(m_worker);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->post(request, body);
    // The batch waits in the client, not in the connection: Qt may release a connection's slot on
    // its network thread, after the worker has taken the batch.
    m_inFlight = std::move(events);
    QObject::connect(reply, &QNetworkReply::finished, m_worker, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        finishBatch(std::exchange(m_inFlight, {}), status, status == 0);
    });
}

void HttpProductAnalyticsClient::finishBatch(std::deque<QByteArray> events, int status, bool networkError)
{
    bool more = false;
    {
        std::lock_guard lock(m_mutex);
        m_sending = false;
        const bool retry = networkError || status == 429 || status >= 500 || (status >= 300 && status < 400);
        if (status >= 200 && status < 300) {
            m_lastAttemptFailed = false;
        } else if (retry) {
            // Kept for the next attempt, ahead of what came since; the bound still holds.
            m_lastAttemptFailed = true;
            m_flushRequested = false;
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                m_queue.push_front(std::move(*it));
            while (int(m_queue.size()) > m_configuration.maxQueueSize)
                m_queue.pop_front();
        } else {
            // The service refused the batch as such: sending it again cannot succeed; it is dropped.
            m_lastAttemptFailed = false;
        }
        more = !m_lastAttemptFailed && !m_queue.empty()
                && (m_flushRequested || int(m_queue.size()) >= m_configuration.flushAt);
        if (!more && (m_queue.empty() || m_lastAttemptFailed))
            m_flushRequested = false;
        m_idle.notify_all();
    }
    if (more)
        sendBatch();
}

bool HttpProductAnalyticsClient::flushAndWait(double timeoutSeconds)
{
    if (QThread::currentThread() == m_thread)
        return false;
    flush();
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(qint64(std::max(0.0, timeoutSeconds) * 1000));
    // Done when everything went out, or when the service could not be reached this time.
    return m_idle.wait_until(lock, deadline, [this] {
        return !m_configured || (!m_sending && (m_queue.empty() || m_lastAttemptFailed));
    }) && m_queue.empty();
}

std::optional<QJsonValue> HttpProductAnalyticsClient::featureFlagPayload(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_payloads.find(name);
    if (it == m_payloads.end())
        return std::nullopt;
    return it->second;
}

void HttpProductAnalyticsClient::reloadFeatureFlags()
{
    QUrl url;
    QByteArray body;
    {
        std::lock_guard lock(m_mutex);
        if (!m_configured)
            return;
        url = endpoint(m_configuration.host, QStringLiteral("/decide/"));
        url.setQuery(QStringLiteral("v=3"));
        QJsonObject object;
        object.insert(QStringLiteral("api_key"), m_configuration.apiKey);
        object.insert(QStringLiteral("distinct_id"), m_distinctId);
        body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    QMetaObject::invokeMethod(
            m_worker,
            [this, url, body] {
                if (!m_network)
                    m_network = new QNetworkAccessManager(m_worker);
                QNetworkRequest request(url);
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
                request.setTransferTimeout(30000);
                request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
                QNetworkReply *reply = m_network->post(request, body);
                QObject::connect(reply, &QNetworkReply::finished, m_worker, [this, reply] {
                    reply->deleteLater();
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    if (status >= 200 && status < 300)
                        receiveFlags(reply->readAll());
                });
            },
            Qt::QueuedConnection);
}

std::optional<std::map<QString, QJsonValue>> decodeFeatureFlagPayloads(const QByteArray &body)
{
    const QJsonObject object = jsonObject(body);
    const QJsonValue payloadsValue = object.value(QStringLiteral("featureFlagPayloads"));
    if (!payloadsValue.isObject())
        return std::nullopt;
    std::map<QString, QJsonValue> payloads;
    const QJsonObject payloadObject = payloadsValue.toObject();
    for (auto it = payloadObject.begin(); it != payloadObject.end(); ++it) {
        // Payloads arrive as JSON text; a value that is not text is taken as it is. A null payload,
        // sent as it is or as the text "null", is no payload.
        if (it.value().isString()) {
            const QByteArray text = it.value().toString().toUtf8();
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
            if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
                payloads.emplace(it.key(), it.value());
            else if (const QJsonValue value = document.array().at(0); !value.isNull())
                payloads.emplace(it.key(), value);
        } else if (!it.value().isNull()) {
            payloads.emplace(it.key(), it.value());
        }
    }
    return payloads;
}

void HttpProductAnalyticsClient::receiveFlags(const QByteArray &body)
{
    std::optional<std::map<QString, QJsonValue>> payloads = decodeFeatureFlagPayloads(body);
    if (!payloads)
        return; // a malformed answer keeps the flags we had
    {
        std::lock_guard lock(m_mutex);
        m_payloads = std::move(*payloads);
    }
    Q_EMIT featureFlagsReceived();
}

} // namespace murvane
