// Quit signals in a process of their own (this test program started again): a program whose event
// loop never reads the request (blocked, or ending through a path that never returns to it) still
// ends on it.
#include "MurvaneMenu/Main/QuitSignals.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace murvane;

namespace {

constexpr char kQuitSignalsChild[] = "MURVANE_QUIT_SIGNALS_CHILD";

} // namespace

// The child: installs the handlers with a short deadline, says so, and never runs its event loop again.
TEST(QuitSignalsChild, BlockedEventLoop)
{
    if (qEnvironmentVariableIsEmpty(kQuitSignalsChild))
        GTEST_SKIP() << "started by QuitSignals.BlockedEventLoopStillEndsOnTheRequest";
    QuitSignals quitSignals(nullptr, 300);
    std::printf("handlers installed\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

TEST(QuitSignals, BlockedEventLoopStillEndsOnTheRequest)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kQuitSignalsChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=QuitSignalsChild.BlockedEventLoop")});
        QString output;
        ASSERT_TRUE(test::waitUntil(
                [&] {
                    output += QString::fromUtf8(child.readAllStandardOutput());
                    return output.contains(QStringLiteral("handlers installed")) || child.state() == QProcess::NotRunning;
                }, 60000));
        ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString();

        ASSERT_EQ(::kill(pid_t(child.processId()), signalNumber), 0);
        EXPECT_TRUE(test::waitForFinished(child)) << "the request was lost";
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), signalNumber) << "ended by the request's own signal";
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            test::waitForFinished(child);
        }
    }
}
