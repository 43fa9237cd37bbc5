// Scheduling rules that every timer-driven part relies on.
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <vector>

using namespace murvane;

// Checks the timing rules of the manual scheduler, the timer scheduler and the fake clock. The
// manual scheduler tests queue closures with a delay and then call advance, which runs what falls
// due and moves an attached clock along, so a closure can read its own due time. The timer
// scheduler test spins for real time instead. Each test builds its own scheduler or clock, so no
// time or pending work carries over between them.
TEST(ManualScheduler, RunsDueWorkInOrderAndMovesTheClock)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    const QDateTime start = clock.now();
    std::vector<std::pair<int, qint64>> runs;
    // Scheduled first but due last, so the recorded order shows sorting by due time rather than by
    // insertion.
    scheduler.schedule(2.0, [&] { runs.push_back({2, start.msecsTo(clock.now())}); });
    scheduler.schedule(1.0, [&] { runs.push_back({1, start.msecsTo(clock.now())}); });
    scheduler.schedule(1.0, [&] { runs.push_back({3, start.msecsTo(clock.now())}); });

    scheduler.advance(1.5);
    ASSERT_EQ(runs.size(), 2u);
    // While a closure runs the clock stands at its due time, 1000 ms, not at the 1500 ms where the
    // window ends.
    EXPECT_EQ(runs[0], std::make_pair(1, qint64(1000)));
    EXPECT_EQ(runs[1], std::make_pair(3, qint64(1000))); // ties keep scheduling order
    EXPECT_EQ(start.msecsTo(clock.now()), 1500);

    scheduler.advance(1.0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2], std::make_pair(2, qint64(2000)));
}

TEST(ManualScheduler, RepeatsUntilCancelledAndRunsWorkScheduledInsideTheWindow)
{
    ManualScheduler scheduler;
    int ticks = 0, nested = 0;
    const auto id = scheduler.scheduleRepeating(30, [&] {
        ++ticks;
        scheduler.schedule(5, [&] { ++nested; });
    });
    // Ticks fall at 30, 60 and 90, and their nested work at 35, 65 and 95. The last one lies
    // exactly on the end of the window and must still run.
    scheduler.advance(95);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(nested, 3);
    scheduler.cancel(id);
    scheduler.advance(100);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualScheduler, SmallStepsReachTheDueTime)
{
    // Steps that add up to the delay in decimal but fall short of it in binary floating point.
    struct Case
    {
        double delay;
        double step;
        int steps;
    };
    // Ten additions of 0.1 give 0.9999999999999999, so a strict comparison with 1.0 would leave
    // the work pending.
    for (const Case c : {Case{1.0, 0.1, 10}, Case{0.3, 0.1, 3}, Case{0.7, 0.1, 7}, Case{2.0, 0.2, 10}}) {
        FakeClock clock;
        ManualScheduler scheduler(&clock);
        int runs = 0;
        scheduler.schedule(c.delay, [&] { ++runs; });
        for (int i = 0; i < c.steps; ++i)
            scheduler.advance(c.step);
        EXPECT_EQ(runs, 1) << c.delay << " in steps of " << c.step;
        EXPECT_EQ(scheduler.pendingCount(), 0u) << c.delay << " in steps of " << c.step;
    }
}

TEST(ManualScheduler, TimeNeverGoesBackAfterANestedAdvance)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    const double monotonicStart = clock.monotonic();
    // The outer call aims at 2, but this closure runs at 1 and moves time to 11. The outer call
    // must not set it back to 2 when it resumes.
    scheduler.schedule(1, [&] { scheduler.advance(10); });
    scheduler.advance(2);
    EXPECT_DOUBLE_EQ(scheduler.now(), 11);
    EXPECT_DOUBLE_EQ(clock.monotonic() - monotonicStart, 11);

    // Work scheduled from now on is due relative to the time the clock shows.
    int runs = 0;
    scheduler.schedule(1, [&] { ++runs; });
    scheduler.advance(1);
    EXPECT_EQ(runs, 1);
    EXPECT_DOUBLE_EQ(clock.monotonic() - monotonicStart, 12);
}

TEST(ManualScheduler, DropsWorkWhoseContextIsGone)
{
    ManualScheduler scheduler;
    int runs = 0;
    auto *context = new QObject;
    scheduler.schedule(
            1, [&] { ++runs; }, context);
    delete context;
    scheduler.advance(2);
    EXPECT_EQ(runs, 0);
}

TEST(TimerScheduler, RunsOnceAndCancelStopsRepeatingWork)
{
    TimerScheduler scheduler;
    int once = 0, repeating = 0;
    scheduler.schedule(0.01, [&] { ++once; });
    // Declared before the closure that captures it by reference, because the work cancels itself
    // from inside its third run.
    Scheduler::WorkId id = 0;
    id = scheduler.scheduleRepeating(0.005, [&] {
        if (++repeating == 3)
            scheduler.cancel(id);
    });
    test::spinFor(300);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeating, 3);
}

TEST(FakeClock, ManySmallStepsDoNotDrift)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    const double monotonicStart = clock.monotonic();
    // Each step is just under 200 ms. Cutting every step to whole milliseconds would give 5 * 199
    // = 995, not 1000.
    for (int i = 0; i < 5; ++i)
        clock.advance(1.4 - 1.2); // 0.19999999999999996
    EXPECT_EQ(start.msecsTo(clock.now()), 1000);
    EXPECT_NEAR(clock.monotonic() - monotonicStart, 1.0, 1e-9);

    const QDateTime moved(QDate(2030, 5, 1), QTime(12, 0), Qt::UTC);
    // Setting the wall time leaves the monotonic time alone, which goes on from 1.0 to 1.25.
    clock.setNow(moved);
    clock.advance(0.25);
    EXPECT_EQ(clock.now(), moved.addMSecs(250));
    EXPECT_NEAR(clock.monotonic() - monotonicStart, 1.25, 1e-9);
}
