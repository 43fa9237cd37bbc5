// Main-thread hand-over and detached tasks.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace murvane;

namespace {
// Gives the coroutine test a signal to wait for. Q_OBJECT in a source file needs the moc output
// included at the end of that file, or the signal has no definition at link time.
class Trigger : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void fired(int value);
};
} // namespace

TEST(DispatchQueue, RunOnMainIsInlineOnTheMainThreadAndQueuedFromOthers)
{
    bool ran = false;
    // On the main thread the work has finished when the call returns, so capturing a local by
    // reference is fine here.
    DispatchQueue::runOnMain([&] { ran = true; });
    EXPECT_TRUE(ran);

    Qt::HANDLE ranOn = nullptr;
    bool ranBeforeReturn = false;
    // The main thread sits in join() and turns no event loop, so the queued work cannot run until
    // the worker has ended. A hand-over that waited for its result would deadlock here.
    std::thread worker([&] {
        EXPECT_FALSE(DispatchQueue::isMainThread());
        DispatchQueue::runOnMain([&] { ranOn = QThread::currentThreadId(); });
        ranBeforeReturn = ranOn != nullptr;
    });
    worker.join();
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(murvane::test::waitUntil([&] { return ranOn != nullptr; }, 2000));
    EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST(DispatchQueue, ZeroDelayNeverRunsInlineAndKeepsQueueOrder)
{
    QStringList order;
    QMetaObject::invokeMethod(
            qApp, [&] { order << "queued first"; }, Qt::QueuedConnection);
    // A zero delay goes through the same event queue as a queued Qt call, so it runs after what
    // was posted earlier.
    DispatchQueue::runOnMain(0.0, [&] { order << "zero delay"; });
    EXPECT_TRUE(order.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (QStringList{"queued first", "zero delay"}));
}

TEST(DispatchQueue, DelayedWorkWaitsForItsDeadlineOnTheSharedScheduler)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    ScopedScheduler scoped(scheduler);
    QStringList runs;
    DispatchQueue::runOnMain(0.5, [&] { runs << "main"; });
    // The worker's request first travels to the main thread as an event. Without processEvents()
    // below, it would not be on the scheduler when time moves.
    std::thread worker([&] { DispatchQueue::runOnMain(0.5, [&] { runs << "worker"; }); });
    worker.join();
    QCoreApplication::processEvents(); // the worker's request reaches the main thread
    scheduler.advance(0.49);
    EXPECT_TRUE(runs.isEmpty());
    // 0.49 + 0.01 reaches the 0.5 s deadline exactly, which is enough to run both, in the order
    // they were requested.
    scheduler.advance(0.01);
    EXPECT_EQ(runs, (QStringList{"main", "worker"}));

    // A negative delay is due at once: runPending() runs it without moving the clock.
    DispatchQueue::runOnMain(-1.0, [&] { runs << "past"; });
    scheduler.runPending();
    EXPECT_EQ(runs.last(), "past");
}

TEST(DispatchQueue, ExceptionsEscapingQueuedWorkAreReportedNotThrown)
{
    murvane::test::LogCapture capture;
    int after = 0;
    // An exception must not pass through Qt's event loop, so it is caught and logged. The second
    // closure shows that later work still runs.
    DispatchQueue::runOnMain(0.0, [] { throw std::runtime_error("disk full"); });
    DispatchQueue::runOnMain(0.0, [&] { ++after; });
    QCoreApplication::processEvents();
    EXPECT_EQ(after, 1);
    ASSERT_EQ(capture.texts().size(), 1);
    EXPECT_TRUE(capture.texts().first().contains("disk full"));
}

// Run in a child of this program: its static objects go after main() has returned, so after the
// application object. One of them posts then, as a worker that ends at exit does.
TEST(DispatchQueueAtExitChild, PostsAfterTheApplicationWent)
{
    // In a normal run of the suite this test skips itself; the parent test below sets the variable
    // for its child.
    if (!qEnvironmentVariableIsSet("MURVANE_DISPATCH_AT_EXIT"))
        GTEST_SKIP() << "run by DispatchQueue.PostsAfterTheApplicationWentAreDroppedWithoutAnAbort";
    struct PostsAtExit
    {
        // Tries the three forms of the call: plain, zero delay and real delay. The test is over by
        // then, so printed text is the way to report to the parent, flushed at once in case the
        // process dies afterwards.
        ~PostsAtExit()
        {
            DispatchQueue::runOnMain([] { std::puts("ran after the application went"); });
            DispatchQueue::runOnMain(0.0, [] { std::puts("ran after the application went"); });
            DispatchQueue::runOnMain(2.0, [] { std::puts("ran after the application went"); });
            std::puts("posted after the application went");
            std::fflush(stdout);
        }
    };
    // Built when the test body runs and destroyed during static destruction, after main() has
    // returned.
    static PostsAtExit postsAtExit;
}

TEST(DispatchQueue, PostsAfterTheApplicationWentAreDroppedWithoutAnAbort)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MURVANE_DISPATCH_AT_EXIT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Merges stderr into the output, so that an abort message shows up in the failure texts below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DispatchQueueAtExitChild.PostsAfterTheApplicationWent")});
    ASSERT_TRUE(murvane::test::waitForFinished(child));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test does not count as passed, so this proves that the child really ran its body.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    // Shows that the destructor got to its end; without this, the absence of the other text would
    // prove nothing.
    EXPECT_TRUE(output.contains(QStringLiteral("posted after the application went"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("ran after the application went"))) << output.toStdString();
}

TEST(RunDetached, KeepsLambdaCapturesAliveAcrossSuspensionsAndReportsEscapes)
{
    murvane::test::LogCapture capture;
    Trigger trigger;
    QStringList seen;
    {
        const QString label = "capture";
        // A coroutine lambda's captures live in the lambda object, not in the coroutine frame, so
        // runDetached must keep that object until the task ends. label is captured by value
        // because its block closes before the signal comes; trigger and seen outlive it.
        runDetached([&trigger, &seen, label]() -> QCoro::Task<> {
            // Suspends here until the signal fires; its argument becomes the result.
            const int value = co_await qCoro(&trigger, &Trigger::fired);
            seen << label + QString::number(value);
            throw std::runtime_error("after the await");
        });
    } // the lambda object handed over is gone; its captures must not be
    EXPECT_TRUE(seen.isEmpty());
    Q_EMIT trigger.fired(7);
    ASSERT_TRUE(murvane::test::waitUntil([&] { return !seen.isEmpty(); }, 2000));
    EXPECT_EQ(seen, (QStringList{"capture7"}));
    // The exception is thrown after the resumption, when no caller is left to catch it, so it ends
    // up in the log.
    ASSERT_EQ(capture.texts().size(), 1);
    EXPECT_TRUE(capture.texts().first().contains("after the await"));
}

#include "DispatchQueueTests.moc"
