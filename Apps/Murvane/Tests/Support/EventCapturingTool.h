#pragma once
// An analytics tool that records every tracked event, for tests whose events arrive from other
// threads: reads take a copy under the lock.
#include "MurvaneAnalytics/AnalyticsEvent.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <mutex>

namespace murvane::test {

class EventCapturingTool final : public AnalyticsTool
{
public:
    void trackLogin(const QString &) override {}
    void identify(const QString &, const QMap<QString, QString> &) override {}
    void reset() override {}
    void track(const QString &event, const QVariantMap &properties) override
    {
        std::lock_guard lock(m_mutex);
        m_events.append({event, properties});
    }
    QList<QPair<QString, QVariantMap>> snapshot()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    QList<QPair<QString, QVariantMap>> m_events;
};

} // namespace murvane::test
