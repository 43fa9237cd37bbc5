// Two copies of the real program on one profile, each on a session bus of its own (a second login
// of the same user): the bus name cannot tell them apart, the profile can. The second says why in a
// window (and on standard error), names the link it could not hand over, and ends once the window is
// closed; the first goes on.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"
#include "Support/ProgramProfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A refused start as the person meets it: whether it said why up to the link it did not open,
// whether it then still waited for the person (its window), and all it said once it is ended.
struct RefusedStart
{
    bool told = false;
    bool waitsForThePerson = false;
    QString output;
};

RefusedStart readRefusedStart(QProcess &copy)
{
    RefusedStart start;
    start.told = murvane::test::waitUntil(
            [&] {
                start.output += QString::fromUtf8(copy.readAll());
                return start.output.contains(QStringLiteral("was not opened")) || copy.state() == QProcess::NotRunning;
            },
            60000);
    start.waitsForThePerson = copy.state() == QProcess::Running;
    // The program; a bus's wrapper then stops its bus and leaves by itself.
    murvane::test::endStartedProgramsInside({&copy});
    start.output += QString::fromUtf8(copy.readAll());
    return start;
}

} // namespace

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
    // Running: it has set up its environment (its helper may still be to come).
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
    // The programs (the helper too); each bus's wrapper then stops its bus and leaves by itself (a
    // wrapper ended by a signal leaves its bus running).
    murvane::test::endStartedProgramsInside({&first, &second});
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
    const auto [told, waitsForThePerson, output] = readRefusedStart(copy);
    EXPECT_TRUE(told) << output.toStdString();
    EXPECT_TRUE(waitsForThePerson) << "ended without a window: " << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Murvane could not make its lock file ") + blocked))
            << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The link ") + link + QStringLiteral(" was not opened.")))
            << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Error reporting is off"))) << "it started without the lock";
}

// A copy that has no session bus (none named, none at the desktop's usual place) cannot claim the
// application's bus name, and no other copy holds it: it says so, and why, in a window (and on
// standard error), names the link it was given, and starts nothing; it never takes itself for a
// second copy.
TEST(TwoCopiesOnOneProfile, ACopyWithoutASessionBusSaysWhyInAWindow)
{
    const QString program = murvane::test::murvaneProgram();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = murvane::test::programProfileEnvironment(home);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    const QString runtime = home.filePath(QStringLiteral("runtime-without-bus"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString link = QStringLiteral("murvane://main_window");
    QProcess copy;
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(program, {link});
    ASSERT_TRUE(murvane::test::waitForStarted(copy));
    const auto [told, waitsForThePerson, output] = readRefusedStart(copy);
    EXPECT_TRUE(told) << output.toStdString();
    EXPECT_TRUE(waitsForThePerson) << "ended without a window: " << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Murvane runs on the desktop session's bus (D-Bus), and this start has none")))
            << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("another instance"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The link ") + link + QStringLiteral(" was not opened.")))
            << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Error reporting is off"))) << "it started without a bus";
}
