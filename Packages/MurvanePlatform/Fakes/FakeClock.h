// A clock for tests that moves only when told to.
#pragma once

#include "MurvanePlatform/Clock/Clock.h"

#include <QDateTime>

#include <mutex>

namespace murvane {

// A clock that moves only when told to. Thread-safe: a watchdog thread may read it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));

    QDateTime now() const override;
    double monotonic() const override;

    void advance(double seconds);
    void setNow(const QDateTime &now); // moves the wall clock only

private:
    mutable std::mutex m_mutex;
    QDateTime m_base; // wall time at construction or the last setNow()
    double m_sinceBase = 0; // seconds advanced since then
    double m_monotonic = 1000.0;
};

} // namespace murvane
