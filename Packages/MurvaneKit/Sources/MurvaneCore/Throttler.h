// Coalesces bursts of calls into one run of the last closure on the main thread, as a throttle or
// as a debounce.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <functional>
#include <limits>

namespace murvane {

// Main thread only. Debounce mode: only the last closure of a burst runs, maxInterval after the
// last call. Throttle mode: a call more than maxInterval after the last run runs on the next turn
// of the event loop; a sooner call runs maxInterval after itself, replacing any closure still
// waiting. Destroying the throttler cancels what is waiting.
class Throttler
{
public:
    Throttler(double maxInterval, bool isDebounceMode);
    ~Throttler();
    Throttler(const Throttler &) = delete;
    Throttler &operator=(const Throttler &) = delete;

    void throttle(std::function<void()> work);
    // Drops the waiting closure; the time of the last run is kept.
    void cancel();

    bool isScheduled() const { return m_isScheduled; }
    double maxInterval() const { return m_maxInterval; }
    bool isDebounceMode() const { return m_isDebounceMode; }

private:
    void cancelJob();

    Scheduler *m_scheduler = nullptr; // the one the waiting job was scheduled on
    Scheduler::WorkId m_job = 0;
    double m_previousRun = -std::numeric_limits<double>::infinity(); // monotonic seconds
    double m_maxInterval;
    bool m_isDebounceMode;
    bool m_isScheduled = false;
};

} // namespace murvane
