// A clock of one thread alone, in place of the shared one, and the single reading work handed to
// another thread takes along.
#pragma once

#include "MurvanePlatform/Clock/Clock.h"

#include <QDateTime>

namespace murvane {

// One reading of a clock, taken when it is made, given for every later reading. Work handed to
// another thread dates what it makes with the time it was asked for, and never reads the clock
// installed then, which its owner (a test) may have taken away by the time the work runs.
class ClockReading final : public Clock
{
public:
    explicit ClockReading(const Clock &clock)
        : m_now(clock.now())
        , m_monotonic(clock.monotonic())
    {
    }
    QDateTime now() const override { return m_now; }
    double monotonic() const override { return m_monotonic; }

private:
    QDateTime m_now;
    double m_monotonic;
};

// Makes `clock` what Clock::shared() gives on the calling thread, for the guard's lifetime.
class ThreadClock
{
public:
    explicit ThreadClock(Clock &clock);
    ~ThreadClock();
    ThreadClock(const ThreadClock &) = delete;
    ThreadClock &operator=(const ThreadClock &) = delete;

private:
    Clock *m_previous;
};

} // namespace murvane
