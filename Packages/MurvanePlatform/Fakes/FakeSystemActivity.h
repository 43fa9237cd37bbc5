// System activities counted for tests.
#pragma once

#include "MurvanePlatform/Activity/SystemActivity.h"

#include <QHash>

#include <memory>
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
    struct Counts
    {
        std::mutex mutex;
        int active = 0;
        QHash<QString, int> activeByReason;
        int began = 0;
        QString lastReason;
    };
    // Shared with the tokens it hands out: a token may end after the fake (a request a test started
    // answered once the test is over).
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

} // namespace murvane
