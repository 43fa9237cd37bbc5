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
    // The hang detector's watchdog (a detached thread) reads the clock until the process is gone:
    // destroyed with the other statics, the clock was called as a pure virtual and aborted a quit.
    return g_sharedClock.getLasting<SystemClock>();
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
