// The system clock and the shared clock of the process.
#include "MurvanePlatform/Clock/Clock.h"

#include "MurvanePlatform/Clock/ThreadClock.h"
#include "MurvanePlatform/Shared/SharedService.h"

#include <QElapsedTimer>

#include <cmath>
#include <utility>

namespace murvane {

namespace {
SharedService<Clock> g_sharedClock;
thread_local Clock *t_threadClock = nullptr;
} // namespace

Clock &Clock::shared()
{
    // A thread inside a ThreadClock guard reads that guard's clock.
    if (Clock *own = t_threadClock)
        return *own;
    // The hang detector's watchdog (a detached thread) reads the clock until the process is gone:
    // destroyed with the other statics, the clock was called as a pure virtual and aborted a quit.
    return g_sharedClock.getLasting<SystemClock>();
}

void Clock::setShared(Clock *clock)
{
    g_sharedClock.install(clock);
}

ThreadClock::ThreadClock(Clock &clock)
    : m_previous(std::exchange(t_threadClock, &clock))
{
}

ThreadClock::~ThreadClock()
{
    t_threadClock = m_previous;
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
