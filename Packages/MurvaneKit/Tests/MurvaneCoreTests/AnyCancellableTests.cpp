// Cancellation tokens and cancellable delayed work.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneCore/DispatchQueue+Cancellable.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

using namespace murvane;

// Checks that a token runs its block once, on the first cancel or when its last copy goes, and
// that delayed work stops with its token. Counting block runs shows the moment the last holder
// disappears. The first delayed-work test moves time by hand through a fake clock, while the
// second uses real time and a real worker thread.
TEST(AnyCancellable, RunsItsBlockOnceWhetherCancelledOrReleased)
{
    int runs = 0;
    {
        AnyCancellable token([&] { ++runs; });
        EXPECT_FALSE(token.isCancelled());
        token.cancel();
        token.cancel();
        EXPECT_TRUE(token.isCancelled());
    }
    EXPECT_EQ(runs, 1);

    {
        // The move hands this hold to the inner token, whose end releases it. The copy keeps the
        // block from running until the outer scope closes, which takes the count from 1 to 2.
        AnyCancellable released([&] { ++runs; });
        AnyCancellable copy = released;
        {
            AnyCancellable dropped = std::move(released);
        }
        EXPECT_EQ(runs, 1); // another copy still holds the token
    }
    EXPECT_EQ(runs, 2);

    // A token without a block counts as cancelled from the start, and cancelling it must do no
    // harm.
    EXPECT_TRUE(AnyCancellable().isCancelled());
    AnyCancellable().cancel();
}

TEST(AnyCancellable, BlockMayCancelOrDropItsOwnToken)
{
    int runs = 0;
    // The optional lets the block reach and destroy the very token that is running it.
    std::optional<AnyCancellable> held;
    held.emplace([&] {
        ++runs;
        held->cancel();
        held.reset(); // drops the last stored copy while the block runs
    });
    held->cancel();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(held.has_value());
}

TEST(AnyCancellable, TokensAreComparedByIdentity)
{
    int runs = 0;
    const auto block = [&runs] { ++runs; };
    AnyCancellable a(block);
    EXPECT_FALSE(a == AnyCancellable(block));
    EXPECT_TRUE(a == AnyCancellable(a));
    EXPECT_EQ(runs, 1); // the temporary token was released

    // Once this statement ends, the set holds the only copies, so erasing one element runs one
    // block.
    QSet<AnyCancellable> set{AnyCancellable(block), AnyCancellable(block)};
    EXPECT_EQ(set.size(), 2u);
    set.erase(set.begin());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(set.size(), 1u);

    // The repeated token collapses by identity, leaving two elements.
    QSet<AnyCancellable> qset{a, a, AnyCancellable(block)};
    EXPECT_EQ(qset.size(), 2);
    qset.remove(a);
    EXPECT_EQ(runs, 2); // `a` itself still holds its token
}

TEST(AnyCancellable, EmptyIsOneSharedToken)
{
    AnyCancellable first = AnyCancellable::empty();
    AnyCancellable second = AnyCancellable::empty();
    EXPECT_TRUE(first == second);
    first.cancel();
    EXPECT_TRUE(second.isCancelled());
    EXPECT_TRUE(AnyCancellable::empty().isCancelled());
}

TEST(CancellableAsyncAfter, CancellingOrDroppingTheTokenBeforeTheDeadlineStopsTheWork)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    ScopedScheduler scoped(scheduler);
    QStringList runs;
    AnyCancellable kept = DispatchQueue::cancellableAsyncAfter(qApp, 1.0, [&] { runs << "kept"; });
    AnyCancellable cancelled = DispatchQueue::cancellableAsyncAfter(qApp, 1.0, [&] { runs << "cancelled"; });
    {
        AnyCancellable dropped = DispatchQueue::cancellableAsyncAfter(qApp, 1.0, [&] { runs << "dropped"; });
    }
    // Time stops halfway to the deadline, so the cancel below comes early enough; the second half
    // step then reaches 1.0 exactly.
    scheduler.advance(0.5);
    cancelled.cancel();
    EXPECT_TRUE(runs.isEmpty());
    scheduler.advance(0.5);
    EXPECT_EQ(runs, QStringList{"kept"});
    kept.cancel(); // after it ran: no effect
}

TEST(CancellableAsyncAfter, RunsOnTheQueuesOwnThread)
{
    QThread worker;
    worker.start();
    QObject queue;
    // The work runs on the thread its context object belongs to, hence the move before anything is
    // scheduled.
    queue.moveToThread(&worker);
    std::atomic<Qt::HANDLE> ranOn{nullptr};
    std::atomic<bool> cancelledRan{false};
    AnyCancellable token
            = DispatchQueue::cancellableAsyncAfter(&queue, 0.01, [&] { ranOn = QThread::currentThreadId(); });
    AnyCancellable cancelled = DispatchQueue::cancellableAsyncAfter(&queue, 0.05, [&] { cancelledRan = true; });
    cancelled.cancel();
    EXPECT_TRUE(murvane::test::waitUntil([&] { return ranOn.load() != nullptr; }, 2000));
    // Waits well past the 50 ms deadline, so work that was not stopped would have had time to run.
    QTest::qWait(100);
    EXPECT_NE(ranOn.load(), QThread::currentThreadId());
    EXPECT_FALSE(cancelledRan.load());
    // The thread has to finish before the locals go, since destroying a running QThread is fatal
    // and the blocks write to variables on this stack.
    worker.quit();
    worker.wait();
}
