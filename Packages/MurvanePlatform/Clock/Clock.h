// Injectable wall and monotonic time, so that every time rule can be tested without waiting.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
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

// Installs a clock as the shared one for the lifetime of the guard (tests).
using ScopedClock = ScopedService<Clock>;

} // namespace murvane
