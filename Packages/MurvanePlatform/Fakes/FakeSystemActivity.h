// System activities counted for tests.
#pragma once

#include "MurvanePlatform/Activity/SystemActivity.h"

#include <QHash>

#include <mutex>

namespace murvane {

// Counts activities for tests.
class FakeSystemActivity final : public SystemActivity
{
public:
    Token begin(const QString &reason) override;
    int activeCount() const;
    // The activities of that reason held now.
    int activeCount(const QString &reason) const;
    int beganCount() const;
    QString lastReason() const;

private:
    mutable std::mutex m_mutex;
    int m_active = 0;
    QHash<QString, int> m_activeByReason;
    int m_began = 0;
    QString m_lastReason;
};

} // namespace murvane
