// Injectable wall and monotonic time, so that every time rule can be tested without waiting.
#pragma once

#include <QDateTime>

#include <mutex>

namespace murvane {

class Clock
{
public:
    virtual ~Clock() = default;

    // Wall-clock time in UTC.
    virtual QDateTime now() const = 0;
    // Seconds on a clock that never jumps; only differences between two readings mean anything.
    virtual double monotonic() const = 0;

    // The process-wide clock; a test puts a fake in its place and restores nullptr afterwards.
    static Clock &shared();
    static void setShared(Clock *clock);
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    double monotonic() const override;
};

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
    QDateTime m_base;        // wall time at construction or the last setNow()
    double m_sinceBase = 0;  // seconds advanced since then
    double m_monotonic = 1000.0;
};

// Installs a clock as the shared one for the lifetime of the guard (tests).
class ScopedClock
{
public:
    explicit ScopedClock(Clock &clock) { Clock::setShared(&clock); }
    ~ScopedClock() { Clock::setShared(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace murvane
