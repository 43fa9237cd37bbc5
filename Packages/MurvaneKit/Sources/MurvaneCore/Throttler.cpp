// Throttle and debounce over the shared scheduler and clock.
#include "MurvaneCore/Throttler.h"

#include "MurvaneExtensions/UncaughtErrors.h"
#include "MurvanePlatform/Clock/Clock.h"

namespace murvane {

Throttler::Throttler(double maxInterval, bool isDebounceMode)
    : m_maxInterval(maxInterval)
    , m_isDebounceMode(isDebounceMode)
{
}

Throttler::~Throttler()
{
    cancelJob();
}

void Throttler::cancelJob()
{
    // Only while that scheduler is still the installed one: a long-lived throttler (a shared
    // service's) may have scheduled on a scheduler that a test installed and has destroyed since.
    if (m_scheduler && m_job && m_scheduler == &Scheduler::shared())
        m_scheduler->cancel(m_job);
    m_scheduler = nullptr;
    m_job = 0;
}

void Throttler::throttle(std::function<void()> work)
{
    m_isScheduled = true;
    cancelJob();
    // Measured on the monotonic clock, so a change of the wall clock neither stalls nor floods.
    const double sinceLastRun = Clock::shared().monotonic() - m_previousRun;
    const double delay = m_isDebounceMode || sinceLastRun <= m_maxInterval ? m_maxInterval : 0.0;
    m_scheduler = &Scheduler::shared();
    // The job may use `this`: the destructor cancels it first.
    m_job = m_scheduler->schedule(delay, [this, work = std::move(work)] {
        m_previousRun = Clock::shared().monotonic();
        m_isScheduled = false;
        m_scheduler = nullptr;
        m_job = 0;
        // The job runs from the event loop: an exception ends here, reported.
        try {
            work();
        } catch (...) {
            reportUncaughtException("throttled work");
        }
    });
}

void Throttler::cancel()
{
    cancelJob();
    m_isScheduled = false;
}

} // namespace murvane
