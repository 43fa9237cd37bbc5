// Shared helpers of the analytics tests: a back end that records calls, the product back end
// against a loopback analytics service, and waiting for events.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/HttpServer.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/AnalyticsTools.h"
#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace murvane::test {

class RecordingTool final : public AnalyticsTool
{
public:
    struct Call
    {
        QString kind;
        QString name;
        QVariantMap properties;
        QMap<QString, QString> userInfo;
    };

    void trackLogin(const QString &userId) override { add({QStringLiteral("login"), userId, {}, {}}); }
    void identify(const QString &userId, const QMap<QString, QString> &userInfo) override
    {
        add({QStringLiteral("identify"), userId, {}, userInfo});
    }
    void track(const QString &event, const QVariantMap &properties) override
    {
        add({QStringLiteral("track"), event, properties, {}});
    }
    void reset() override { add({QStringLiteral("reset"), {}, {}, {}}); }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void add(Call call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Sends what the client holds and waits, as the application's quit does, until it went out or
// could not (the service was not reached); from a thread of its own, so that a loopback service on
// this thread answers meanwhile. True when nothing is left queued.
inline bool flushAndWait(HttpProductAnalyticsClient &client)
{
    std::atomic<int> result = -1;
    std::thread waiter([&] { result = client.flushAndWait(kHangGuardMs / 1000.0) ? 1 : 0; });
    waitUntil([&] { return result.load() >= 0; });
    waiter.join();
    return result.load() == 1;
}

// Installs a tracker with one recording tool for the test's lifetime.
struct ScopedRecordingTracker
{
    explicit ScopedRecordingTracker(bool enabled = true)
    {
        AnalyticsTracker::setShared(
                std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, enabled));
    }
    ~ScopedRecordingTracker() { AnalyticsTracker::setShared(nullptr); }
    std::shared_ptr<RecordingTool> tool = std::make_shared<RecordingTool>();
};

// The tracker of a release build, its product back end sending to a loopback analytics service:
// what the program's callers track arrives as the service would receive it.
class LoopbackAnalytics
{
public:
    struct Event
    {
        QString name;
        QJsonObject properties;
        QString info() const { return properties.value(QStringLiteral("meta.info")).toString(); }
    };

    LoopbackAnalytics()
    {
        server.on("POST", QStringLiteral("/batch/"), HttpReply::json(200, R"({"status":1})"));
        auto tool = std::make_shared<ProductAnalyticsTool>(
                ProductAnalyticsTool::Configuration{.apiKey = QStringLiteral("phc_loopback"), .host = server.url()},
                &m_client);
        AnalyticsTracker::setShared(
                std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    }
    ~LoopbackAnalytics()
    {
        AnalyticsTracker::setShared(nullptr);
        ProductAnalyticsTool::drain();
    }
    LoopbackAnalytics(const LoopbackAnalytics &) = delete;
    LoopbackAnalytics &operator=(const LoopbackAnalytics &) = delete;

    // Everything tracked so far, as the service received it, in order.
    QList<Event> events()
    {
        ProductAnalyticsTool::drain();
        flushAndWait(m_client);
        QList<Event> received;
        for (const HttpRequest &request : server.requests()) {
            if (request.path != QLatin1String("/batch/"))
                continue;
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            for (const QJsonValue &event : body.value(QStringLiteral("batch")).toArray())
                received.append(
                        {event[QStringLiteral("event")].toString(), event[QStringLiteral("properties")].toObject()});
        }
        return received;
    }
    // The events whose "meta.info" is this text.
    QList<Event> withInfo(const QString &info)
    {
        QList<Event> found;
        for (const Event &event : events())
            if (event.info() == info)
                found.append(event);
        return found;
    }
    // The "meta.info" texts (or, for "api_called", "api_called:" and the method) in order.
    QStringList infos()
    {
        QStringList texts;
        for (const Event &event : events())
            texts.append(event.name == QLatin1String("api_called") ? QStringLiteral("api_called:")
                                         + event.properties[QStringLiteral("api_method")].toString()
                                                                   : event.info());
        return texts;
    }
    void clear()
    {
        events();
        server.clearRequests();
    }

    HttpServer server;

private:
    HttpProductAnalyticsClient m_client;
};

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return waitUntil(condition, timeoutMs);
}

} // namespace murvane::test
