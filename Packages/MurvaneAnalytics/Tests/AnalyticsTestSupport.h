// Shared helpers of the analytics tests: a back end that records calls, and waiting for events.
#pragma once

#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <mutex>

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

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return waitUntil(condition, timeoutMs);
}

} // namespace murvane::test
