// The product-analytics client: events captured with the user's identity and the registered super
// properties, kept in a bounded queue and sent in batches to the analytics service; the same client
// carries the service's feature-flag payloads.
//
// With no project key or no service address it keeps and sends nothing. The key travels in the
// request body, never in a URL.
#pragma once

#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QThread;

namespace murvane {

class ProductAnalyticsClient : public FeatureFlagProvider
{
    Q_OBJECT

public:
    struct Configuration
    {
        // The project's write key and the service's base address (deployment settings).
        QString apiKey;
        QUrl host;
        // Sees every outgoing event's name and properties and returns the properties to send.
        std::function<QVariantMap(const QString &event, QVariantMap properties)> beforeSend;
        // A batch goes out once this many events are queued, or at the latest every flush interval.
        int flushAt = 20;
        double flushIntervalSeconds = 30;
        // Events kept while the service cannot be reached; the oldest go first past this bound.
        int maxQueueSize = 1000;
        int maxBatchSize = 100;
    };

    using FeatureFlagProvider::FeatureFlagProvider;

    virtual void setup(Configuration configuration) = 0;
    virtual void registerSuperProperties(const QVariantMap &properties) = 0;
    // Makes the identifier the distinct id of later events; person properties, when given, are set
    // on the person.
    virtual void identify(const QString &distinctId, const std::optional<QVariantMap> &personProperties) = 0;
    virtual void capture(const QString &event, const QVariantMap &properties) = 0;
    // Forgets the identity: later events carry a new anonymous id.
    virtual void reset() = 0;
    // Starts sending what is queued.
    virtual void flush() = 0;

    // The process-wide client (an HTTP client, inert until set up).
    static ProductAnalyticsClient &shared();
    static void setShared(ProductAnalyticsClient *client);
};

// The payloads of a feature-flag answer by flag name, each payload's JSON text read as its value
// (text that is not JSON stays text; null payloads are left out); nothing when the answer holds no
// payload object.
std::optional<std::map<QString, QJsonValue>> decodeFeatureFlagPayloads(const QByteArray &body);

class HttpProductAnalyticsClient final : public ProductAnalyticsClient
{
    Q_OBJECT

public:
    HttpProductAnalyticsClient();
    ~HttpProductAnalyticsClient() override;

    void setup(Configuration configuration) override;
    void registerSuperProperties(const QVariantMap &properties) override;
    void identify(const QString &distinctId, const std::optional<QVariantMap> &personProperties) override;
    void capture(const QString &event, const QVariantMap &properties) override;
    void reset() override;
    void flush() override;
    // Sends everything queued and waits until it went out or could not (the service is unreachable),
    // at most the timeout. Called when the application quits; never from the client's own thread.
    bool flushAndWait(double timeoutSeconds);

    std::optional<QJsonValue> featureFlagPayload(const QString &name) const override;
    void reloadFeatureFlags() override;

private:
    void enqueue(const QString &event, QVariantMap properties);
    void pushDropping(QByteArray event);
    void startSending();
    void sendBatch(); // on the client's thread
    void finishBatch(std::deque<QByteArray> events, int status, bool networkError);
    void receiveFlags(const QByteArray &body);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    Configuration m_configuration;
    bool m_configured = false;
    QVariantMap m_superProperties;
    QString m_distinctId;
    bool m_identified = false;
    std::deque<QByteArray> m_queue;
    bool m_sending = false;
    // The batch of the request under way; the worker's alone.
    std::deque<QByteArray> m_inFlight;
    bool m_flushRequested = false;
    bool m_lastAttemptFailed = false;
    std::map<QString, QJsonValue> m_payloads;
    Scheduler::WorkId m_timer = 0;

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace murvane
