// Captures what reaches the system log while it lives (tests of modules that log).
#pragma once

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Fakes/FakeSystemLog.h"
#include "MurvanePlatform/SystemLog/SystemLog.h"

#include <QStringList>

namespace murvane::test {

class LogCapture
{
public:
    LogCapture()
    {
        Log::testing::resetSystemLog();
        Log::setUp(Log::SystemLogConfiguration(QStringLiteral("ai.murvane.tests")));
    }
    ~LogCapture() { Log::testing::resetSystemLog(); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The texts of the entries written so far, optionally only those of one category.
    QStringList texts(const QString &category = {}) const
    {
        QStringList result;
        for (const auto &entry : m_log.entries()) {
            if (category.isEmpty() || entry.category == category)
                result.append(entry.text);
        }
        return result;
    }
    std::vector<FakeSystemLog::Entry> entries() const { return m_log.entries(); }

private:
    FakeSystemLog m_log;
    ScopedSystemLog m_scoped{m_log};
};

} // namespace murvane::test
