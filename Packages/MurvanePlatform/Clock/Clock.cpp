// The system clock and the shared clock of the process.
#include "MurvanePlatform/Clock/Clock.h"

#include "MurvanePlatform/Shared/SharedService.h"

#include <QElapsedTimer>

#include <cmath>

namespace murvane {

namespace {
SharedService<Clock> g_sharedClock;
}

Clock &Clock::shared()
{
    return g_sharedClock.get<SystemClock>();
}

void Clock::setShared(Clock *clock)
{
    g_sharedClock.install(clock);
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

} // namespace murvane
