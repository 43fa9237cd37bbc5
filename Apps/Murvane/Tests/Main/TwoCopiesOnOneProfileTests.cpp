// Two copies of the real program on one profile, each on a session bus of its own (a second login
// of the same user): the bus name cannot tell them apart, the profile can. The second says why in a
// window (and on standard error), names the link it could not hand over, and ends once the window is
// closed; the first goes on.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"
#include "Support/ProgramProfile.h"

#include <QFile>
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
    const auto start = [&](QProcess &copy, const QStringList &arguments) {
        copy.setProcessEnvironment(environment);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(QStringLiteral("dbus-run-session"),
                   QStringList{QStringLiteral("--config-file=") + murvane::test::sessionBusWithoutServices(home),
                               QStringLiteral("--"), program}
                           + arguments);
        return murvane::test::waitForStarted(copy);
    };
    QProcess first;
    ASSERT_TRUE(start(first, {}));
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
    const QString link = QStringLiteral("murvane://recording?recording_id=rec-42");
    ASSERT_TRUE(start(second, {link}));
    QString secondOutput;
    // The window waits for the person: the copy has said why and runs on until it is closed.
    const bool told = murvane::test::waitUntil(
            [&] {
                secondOutput += QString::fromUtf8(second.readAll());
                return secondOutput.contains(QStringLiteral("was not opened")) || second.state() == QProcess::NotRunning;
            },
            60000);
    const bool secondWaitsForThePerson = second.state() == QProcess::Running;
    const bool firstStillRuns = first.state() == QProcess::Running;
    // The programs first (the helper too), then their buses.
    murvane::test::endStartedPrograms();
    for (QProcess *copy : {&first, &second}) {
        copy->terminate();
        murvane::test::waitForFinished(*copy);
    }
    secondOutput += QString::fromUtf8(second.readAll());
    EXPECT_TRUE(told) << secondOutput.toStdString();
    EXPECT_TRUE(secondWaitsForThePerson) << "the second copy ended without a window: " << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains(QStringLiteral("Another copy of Murvane uses your profile in another login session")))
            << secondOutput.toStdString();
    EXPECT_TRUE(secondOutput.contains(QStringLiteral("The link ") + link + QStringLiteral(" was not opened.")))
            << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains(QStringLiteral("Error reporting is off")))
            << "the second copy went on with its start: " << secondOutput.toStdString();
    EXPECT_TRUE(firstStillRuns);
}

// A profile whose lock cannot be made (a file where the configuration folder should be): the copy
// does not wait for it, nor start without it; it says why in a window (and on standard error) and
// names the link it was given.
TEST(TwoCopiesOnOneProfile, AProfileLockThatCannotBeMadeIsToldAndNothingStarts)
{
    const QString program = murvane::test::murvaneProgram();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "needs dbus-run-session";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = murvane::test::programProfileEnvironment(home);
    const QString blocked = home.filePath(QStringLiteral("config-is-a-file"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), blocked);
    const QString link = QStringLiteral("murvane://main_window");
    QProcess copy;
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral("dbus-run-session"),
               {QStringLiteral("--config-file=") + murvane::test::sessionBusWithoutServices(home), QStringLiteral("--"),
                program, link});
    ASSERT_TRUE(murvane::test::waitForStarted(copy));
    QString output;
    const bool told = murvane::test::waitUntil(
            [&] {
                output += QString::fromUtf8(copy.readAll());
                return output.contains(QStringLiteral("was not opened")) || copy.state() == QProcess::NotRunning;
            },
            60000);
    const bool waitsForThePerson = copy.state() == QProcess::Running;
    murvane::test::endStartedPrograms();
    copy.terminate();
    murvane::test::waitForFinished(copy);
    output += QString::fromUtf8(copy.readAll());
    EXPECT_TRUE(told) << output.toStdString();
    EXPECT_TRUE(waitsForThePerson) << "ended without a window: " << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Murvane could not make its lock file ") + blocked))
            << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The link ") + link + QStringLiteral(" was not opened.")))
            << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Error reporting is off"))) << "it started without the lock";
}
