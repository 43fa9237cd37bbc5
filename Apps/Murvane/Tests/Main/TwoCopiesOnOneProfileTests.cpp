// Two copies of the real program on one profile, each on a session bus of its own (a second login
// of the same user): the bus name cannot tell them apart, the profile can. The second ends at once
// and says why; the first goes on.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"
#include "Support/ProgramProfile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TwoCopiesOnOneProfile, TheSecondCopyOnAnotherBusEndsAndTheFirstGoesOn)
{
    const QString program = murvane::test::murvaneProgram();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "needs dbus-run-session";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = murvane::test::programProfileEnvironment(home);
    // Each copy under dbus-run-session: a session bus of its own, the same profile folders.
    const auto start = [&](QProcess &copy) {
        copy.setProcessEnvironment(environment);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--config-file=") + murvane::test::sessionBusWithoutServices(home),
                    QStringLiteral("--"), program});
        return murvane::test::waitForStarted(copy);
    };
    QProcess first;
    ASSERT_TRUE(start(first));
    QString firstOutput;
    // Running: it has set up its environment and started its helper.
    const bool firstUp = murvane::test::waitUntil(
            [&] {
                firstOutput += QString::fromUtf8(first.readAll());
                return firstOutput.contains(QStringLiteral("Error reporting is off"));
            },
            60000);
    EXPECT_TRUE(firstUp) << firstOutput.toStdString();
    QProcess second;
    ASSERT_TRUE(start(second));
    const bool secondEnded = murvane::test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000);
    const QString secondOutput = QString::fromUtf8(second.readAll());
    const bool firstStillRuns = first.state() == QProcess::Running;
    // The programs first (the helper too), then their buses.
    murvane::test::endStartedPrograms();
    for (QProcess *copy : {&first, &second}) {
        copy->terminate();
        murvane::test::waitForFinished(*copy);
    }
    EXPECT_TRUE(secondEnded) << "the second copy kept running beside the first";
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(secondOutput.contains(QStringLiteral("another copy of Murvane runs on this profile")))
            << secondOutput.toStdString();
    EXPECT_TRUE(firstStillRuns);
}
