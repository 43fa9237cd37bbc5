// System and fake clocks.
#include "Clock.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>

namespace murvane {

namespace {
std::atomic<Clock *> g_sharedClock{nullptr};
}

Clock &Clock::shared()
{
    static SystemClock systemClock;
    Clock *clock = g_sharedClock.load(std::memory_order_acquire);
    return clock ? *clock : systemClock;
}

void Clock::setShared(Clock *clock)
{
    g_sharedClock.store(clock, std::memory_order_release);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

double SystemClock::monotonic() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

FakeClock::FakeClock(QDateTime start)
    : m_base(start.toUTC())
{
}

QDateTime FakeClock::now() const
{
    std::lock_guard lock(m_mutex);
    // Rounded once from the exact sum, so many small steps do not drift by truncated milliseconds.
    return m_base.addMSecs(std::llround(m_sinceBase * 1000.0));
}

double FakeClock::monotonic() const
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

void FakeClock::advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_sinceBase += seconds;
    m_monotonic += seconds;
}

void FakeClock::setNow(const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    m_base = now.toUTC();
    m_sinceBase = 0;
}

} // namespace murvane
