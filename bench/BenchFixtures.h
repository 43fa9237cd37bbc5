// What the benchmarks set up around what they measure: preferences kept in memory with the fake
// clock and the manual scheduler, in effect while the fixture lives.
#pragma once

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

namespace bench {

// Time moves only when the benchmark advances the scheduler; preferences start empty.
struct FakeEnvironment
{
    murvane::MemoryPreferencesStore preferences;
    murvane::ScopedPreferences scopedPreferences{preferences};
    murvane::FakeClock clock;
    murvane::ManualScheduler scheduler{&clock};
    murvane::ScopedClock scopedClock{clock};
    murvane::ScopedScheduler scopedScheduler{scheduler};
};

} // namespace bench
