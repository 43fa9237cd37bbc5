// The shared clock while the process exits: the hang detector's watchdog is a detached thread that
// reads it until the process is gone, and a clock destroyed with the other statics was called as a
// pure virtual and aborted a quit that had gone well.
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace murvane;

namespace {
const char *const kExitingChildVariable = "MURVANE_CLOCK_EXIT_CHILD";
}

TEST(ClockExitingChild, ReadByAThreadWhileTheProcessExits)
{
    if (qEnvironmentVariableIsEmpty(kExitingChildVariable))
        GTEST_SKIP() << "runs inside Clock.TheSharedClockOutlivesTheExitOfTheProcess only";
    std::atomic<bool> reading = false;
    std::thread([&reading] {
        for (;;) {
            (void)Clock::shared().monotonic();
            reading.store(true);
        }
    }).detach();
    while (!reading.load())
        std::this_thread::yield();
    // The statics are destroyed while the thread keeps reading.
    std::exit(0);
}

TEST(Clock, TheSharedClockOutlivesTheExitOfTheProcess)
{
    if (!qEnvironmentVariableIsEmpty(kExitingChildVariable))
        GTEST_SKIP();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kExitingChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ClockExitingChild.*"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(test::waitForFinished(child));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}
