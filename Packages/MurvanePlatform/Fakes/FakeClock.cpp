// The clock that tests move by hand.
#include "MurvanePlatform/Fakes/FakeClock.h"

#include <cmath>

namespace murvane {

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
