// The real program's launch: its log exists before the session restore reads the keyring, so a
// keyring that cannot be read at start leaves its line (and the user is told).
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"
#include "Support/ProgramProfile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LaunchProgram, AKeyringThatCannotBeReadAtStartIsLogged)
{
    const QString program = murvane::test::murvaneProgram();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "needs dbus-run-session";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess murvane;
    murvane.setProcessEnvironment(murvane::test::programProfileEnvironment(home));
    murvane.setProcessChannelMode(QProcess::MergedChannels);
    // A session bus of its own with no keyring on it.
    murvane.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), program});
    ASSERT_TRUE(murvane::test::waitForStarted(murvane));
    QString output;
    const bool logged = murvane::test::waitUntil(
            [&] {
                output += QString::fromUtf8(murvane.readAll());
                return output.contains(QStringLiteral("the desktop keyring could not be read"));
            },
            60000);
    // The program starts its helper at launch: it is ended with the program, not mid-start.
    murvane::test::waitUntil(
            [] {
                for (const murvane::test::RunningProgram &running :
                     murvane::test::runningPrograms(murvane::test::testProgramMark()))
                    if (running.name == u"murvane-menu")
                        return true;
                return false;
            },
            10000);
    murvane.terminate();
    murvane::test::waitForFinished(murvane);
    output += QString::fromUtf8(murvane.readAll());
    murvane::test::endStartedPrograms();
    EXPECT_TRUE(logged) << output.toStdString();
    // The environment came first: the error-report set-up's line precedes the keyring's.
    const qsizetype reporting = output.indexOf(QStringLiteral("Error reporting is off"));
    EXPECT_GE(reporting, 0);
    EXPECT_LT(reporting, output.indexOf(QStringLiteral("the desktop keyring could not be read")));
}
