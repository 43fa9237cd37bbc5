// Throttle and debounce timing on the manual scheduler; type identifiers and weak references.
#include "MurvaneCore/Throttler.h"
#include "MurvaneCore/UTIdentifier.h"
#include "MurvaneCore/WeakObject.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/Printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace murvane;

namespace {
// Drives Throttler on a clock that moves only when a test advances it, so that run times can be
// compared exactly. ManualTime must come first in a test, since its guards put the fake clock and
// scheduler in place while it exists. Its member order matters: the scheduler points at the clock,
// and the guards are destroyed before both. The identifier and weak-reference tests use none of
// this.
struct ManualTime
{
    FakeClock clock;
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    QStringList runs;

    std::function<void()> record(const QString &name)
    {
        // The time is read when the closure runs, not when it is recorded. It holds this, so the
        // ManualTime must outlive the closures it hands out.
        return [this, name] { runs << QString("%1@%2").arg(name).arg(scheduler.now(), 0, 'f', 1); };
    }
};
} // namespace

TEST(Throttler, ThrottleRunsAtOnceAfterQuietThenOneIntervalAfterEachLateCall)
{
    ManualTime time;
    Throttler throttler(1.0, false);
    throttler.throttle(time.record("first"));
    // Even the immediate run goes through the scheduler, so it is still waiting until time is
    // advanced.
    EXPECT_TRUE(throttler.isScheduled());
    time.scheduler.advance(0.2);
    EXPECT_FALSE(throttler.isScheduled());
    throttler.throttle(time.record("second"));
    time.scheduler.advance(0.2);
    throttler.throttle(time.record("third"));
    EXPECT_TRUE(throttler.isScheduled());
    time.scheduler.advance(2.0);
    // "third" replaces "second" while that is waiting. It is called at 0.4 and runs one full
    // interval after that call, at 1.4, not one interval after the first run.
    EXPECT_EQ(time.runs, (QStringList{"first@0.0", "third@1.4"}));
}

TEST(Throttler, DebounceRunsOnlyTheLastCallOfABurst)
{
    ManualTime time;
    Throttler throttler(0.5, true);
    throttler.throttle(time.record("a"));
    time.scheduler.advance(0.3);
    throttler.throttle(time.record("b"));
    time.scheduler.advance(0.3);
    throttler.throttle(time.record("c"));
    time.scheduler.advance(1.0);
    // The calls come at 0.0, 0.3 and 0.6, each within 0.5 of the one before, so each restarts the
    // wait: 0.6 + 0.5 = 1.1.
    EXPECT_EQ(time.runs, (QStringList{"c@1.1"}));
}

TEST(Throttler, CancelDropsTheWaitingClosureButKeepsTheLastRun)
{
    ManualTime time;
    Throttler throttler(1.0, false);
    throttler.throttle(time.record("ran"));
    // Runs what is due without moving the clock, so the last run is at 0.0.
    time.scheduler.runPending();
    throttler.throttle(time.record("dropped"));
    throttler.cancel();
    EXPECT_FALSE(throttler.isScheduled());
    time.scheduler.advance(0.5);
    // Had cancel() forgotten that run, this closure would start at once, at 0.5; instead it waits
    // until 1.5.
    throttler.throttle(time.record("late")); // still within the interval of the last run
    time.scheduler.advance(2.0);
    EXPECT_EQ(time.runs, (QStringList{"ran@0.0", "late@1.5"}));
}

TEST(Throttler, DestroyingTheThrottlerCancelsWaitingWork)
{
    ManualTime time;
    {
        Throttler throttler(0.5, true);
        throttler.throttle(time.record("never"));
    }
    time.scheduler.advance(1.0);
    EXPECT_TRUE(time.runs.isEmpty());
    // The job is gone from the scheduler, not merely silent when its time comes.
    EXPECT_EQ(time.scheduler.pendingCount(), 0u);
}

TEST(UTIdentifier, AnswersFromTheMimeDatabase)
{
    // The flag allows a made-up dynamic identifier for an unknown extension, but an empty
    // extension gives nothing even then.
    EXPECT_EQ(UTIdentifier::identifiers("", true), std::nullopt);
    EXPECT_EQ(UTIdentifier::identifiers("zzqq", false), std::nullopt);
    const auto dynamic = UTIdentifier::identifiers("zzqq", true);
    ASSERT_TRUE(dynamic.has_value());
    ASSERT_EQ(dynamic->size(), 1);
    EXPECT_TRUE(dynamic->first().isDynamic());
    EXPECT_FALSE(dynamic->first().isDeclared());
    // Dynamic and declared are not opposites: an unknown dotted name is neither.
    EXPECT_FALSE(UTIdentifier("com.example.unknown").isDynamic());
    EXPECT_FALSE(UTIdentifier("com.example.unknown").isDeclared());

    const auto png = UTIdentifier::preferredIdentifier("png", false);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(*png, UTIdentifier::png);
    EXPECT_TRUE(png->isDeclared());
    EXPECT_FALSE(png->isDynamic());
    EXPECT_EQ(png->preferredMIMEType(), QString("image/png"));
    EXPECT_TRUE(png->conformsTo(UTIdentifier::image));
    EXPECT_FALSE(png->conformsTo(UTIdentifier::text));
    EXPECT_TRUE(UTIdentifier("application/json").conformsTo(UTIdentifier::text));
    EXPECT_TRUE(UTIdentifier("text/html").conformsTo(UTIdentifier::plainText));
    EXPECT_TRUE(UTIdentifier::plainText.conformsTo(UTIdentifier::content));
    // Extensions match regardless of case, and the type given limits the answer: txt yields
    // nothing under image but plain text under text.
    EXPECT_EQ(UTIdentifier::preferredIdentifier("JPG", UTIdentifier::image), UTIdentifier::jpeg);
    EXPECT_EQ(UTIdentifier::preferredIdentifier("txt", UTIdentifier::image), std::nullopt);
    EXPECT_EQ(UTIdentifier::preferredIdentifier("txt", UTIdentifier::text), UTIdentifier::plainText);
    EXPECT_EQ(UTIdentifier::preferredIdentifier("zzqq", false), std::nullopt);
    EXPECT_EQ(UTIdentifier("com.example.unknown").preferredMIMEType(), std::nullopt);
}

TEST(WeakObject, ForgetsItsTargetOnceItIsDestroyed)
{
    auto target = std::make_unique<QObject>();
    WeakObject<QObject> weak(target.get());
    EXPECT_EQ(weak.object(), target.get());
    target.reset();
    EXPECT_EQ(weak.object(), nullptr);
}

TEST(Throttler, AThrowingClosureStopsAtItsJob)
{
    // The job runs from the event loop: an exception must stop at the job, not unwind through it.
    ManualTime time;
    Throttler throttler(0.5, true);
    throttler.throttle([] { throw std::runtime_error("refresh failed"); });
    EXPECT_NO_THROW(time.scheduler.advance(1.0));
    // The failed job no longer counts as waiting, so the next call, made at 1.0, is scheduled as
    // usual and runs at 1.5.
    EXPECT_FALSE(throttler.isScheduled());
    throttler.throttle(time.record("next"));
    time.scheduler.advance(1.0);
    EXPECT_EQ(time.runs, (QStringList{"next@1.5"}));
}
