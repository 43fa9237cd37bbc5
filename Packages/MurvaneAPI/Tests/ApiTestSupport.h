// Shared set-up of the backend client tests: in-memory preferences that point the client at a
// loopback server, a scheduler that records retry delays, and a fake system activity.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Activity/SystemActivity.h"
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <MurvaneTestSupport/HttpServer.h>
#include <MurvaneTestSupport/Printers.h>
#include <MurvaneTestSupport/RunTask.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace murvane::test {

// Runs scheduled work on the next turn of the event loop and remembers the delays asked for.
class RecordingScheduler final : public Scheduler
{
public:
    WorkId schedule(double delaySeconds, Work work, QObject *context = nullptr) override
    {
        delays.append(delaySeconds);
        threads.append(QThread::currentThread());
        QTimer::singleShot(0, context ? context : QCoreApplication::instance(), std::move(work));
        return WorkId(delays.size());
    }
    WorkId scheduleRepeating(double, Work, QObject * = nullptr) override { return 0; }
    void cancel(WorkId) override {}

    QList<double> delays;
    // The thread each piece of work was scheduled from.
    QList<QThread *> threads;
};

class ApiTest : public ::testing::Test
{
public:
    ApiTest()
        : m_preferences(store)
        , m_scheduler(scheduler)
        , m_activity(activity)
    {
        store.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    }

    // Runs a prepared request to its completion.
    template<typename B>
    Result<typename B::Response> run(const B &builder, std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        return runTask(execute(builder), deadline);
    }

    MemoryPreferencesStore store;
    HttpServer server;
    RecordingScheduler scheduler;
    FakeSystemActivity activity;

private:
    ScopedPreferences m_preferences;
    ScopedScheduler m_scheduler;
    ScopedSystemActivity m_activity;
};

// A signed-in client against the fixture, and the request an endpoint sent.
class EndpointTest : public ApiTest
{
public:
    template<typename R>
    HttpRequest received(const R &request)
    {
        server.clearRequests();
        const auto result = run(request);
        EXPECT_TRUE(result) << (result ? "" : result.error().failureReason().plainText().toStdString());
        return server.requestCount() ? server.requests().first() : HttpRequest{};
    }

    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
};


inline QJsonObject jsonObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// {"data": <value>}
inline QByteArray dataEnvelope(const QByteArray &value)
{
    return "{\"data\":" + value + "}";
}

} // namespace murvane::test
