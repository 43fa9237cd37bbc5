// A fixture with both sinks pointed at in-memory fakes and the clock under the test's control.
#pragma once

#include "MurvaneLog/Log.h"
#include "MurvaneLog/SentryRateLimiter.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeErrorReportTransport.h"
#include "MurvanePlatform/Fakes/FakeSystemLog.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <gtest/gtest.h>

namespace murvane::test {

// The failure reason of the Log::Error that `make` throws; empty when it throws none.
template<typename F>
QString logErrorReasonOf(F &&make)
{
    try {
        make();
    } catch (const Log::Error &error) {
        return error.failureReason().plainText();
    }
    return QString();
}

class LogSinkFixture : public ::testing::Test
{
protected:
    LogSinkFixture()
    {
        Log::testing::resetSystemLog();
        Log::testing::resetErrorReporting();
        SentryRateLimiter::shared().update({}, SentryRateLimiter::Configuration::defaultConfiguration());
    }
    ~LogSinkFixture() override
    {
        Log::testing::resetSystemLog();
        Log::testing::resetErrorReporting();
    }

    void setUpSystemLog(const QString &subsystem = QStringLiteral("ai.murvane.tests"))
    {
        Log::setUp(Log::SystemLogConfiguration(subsystem));
    }
    void setUpReporting()
    {
        Log::setUp(Log::SentryConfiguration(QStringLiteral("http://key@127.0.0.1:1/1"), QStringLiteral("1.0 (1)"),
                                            {QStringLiteral("u1"), QStringLiteral("ana"), {}}));
    }
    // Events that reached the transport, in order.
    QList<QJsonObject> reports() const { return transport->payloads(); }

    FakeClock clock;
    ScopedClock scopedClock{clock};
    FakeSystemLog systemLog;
    ScopedSystemLog scopedSystemLog{systemLog};
    std::shared_ptr<errorreport::FakeTransport> transport = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient client{transport};
    errorreport::ScopedErrorReportClient scopedClient{client};
};

} // namespace murvane::test
