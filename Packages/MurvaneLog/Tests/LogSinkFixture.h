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

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace murvane::test {

// The keys of the entries in their order, as a log line lists them.
inline QStringList keysOf(const Log::Metadata &metadata)
{
    QStringList keys;
    for (const auto &[key, value] : metadata.entries())
        keys.append(key);
    return keys;
}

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
    // Events that reached the transport, in order (the test's own reports of breadcrumbs() left out).
    QList<QJsonObject> reports() const
    {
        QList<QJsonObject> reports;
        const QList<QJsonObject> sent = transport->payloads();
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (!m_breadcrumbReports.contains(i))
                reports.append(sent[i]);
        }
        return reports;
    }
    // The breadcrumbs that a report carries now, read off a report the test sends itself.
    QJsonArray breadcrumbs()
    {
        const qsizetype before = transport->payloads().size();
        client.capture(errorreport::Event());
        const QList<QJsonObject> sent = transport->payloads();
        if (sent.size() == before) {
            ADD_FAILURE() << "the report that carries the breadcrumbs was not sent";
            return {};
        }
        m_breadcrumbReports.insert(sent.size() - 1);
        return sent.last()[QStringLiteral("breadcrumbs")].toObject()[QStringLiteral("values")].toArray();
    }

    FakeClock clock;
    ScopedClock scopedClock{clock};
    FakeSystemLog systemLog;
    ScopedSystemLog scopedSystemLog{systemLog};
    std::shared_ptr<errorreport::FakeTransport> transport = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient client{transport};
    errorreport::ScopedErrorReportClient scopedClient{client};

private:
    QSet<qsizetype> m_breadcrumbReports;
};

} // namespace murvane::test
