// The real program's launch: its log exists before the session restore reads the keyring, so a
// keyring that cannot be read at start leaves its line (and the user is told); the helper is
// started once per start.
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"
#include "Support/ProgramProfile.h"

#include <QDBusConnection>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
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
    murvane.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--config-file=") + murvane::test::sessionBusWithoutServices(home),
                   QStringLiteral("--"), program});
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

// The helper is started once per start: on the first start of a profile, and on the next one, where
// the helper detects meetings and both the exchange's check for a stale helper and the launch's own
// check find none yet (the second of two helpers leaves again as a duplicate).
TEST(LaunchProgram, TheHelperIsStartedOncePerStart)
{
    using namespace murvane;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon";
    // A session bus of the test's own: no other program's helper takes the name meanwhile.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + test::sessionBusWithoutServices(home), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    ASSERT_TRUE(test::waitForStarted(daemon));
    const auto endDaemon = qScopeGuard([&] {
        daemon.terminate();
        test::waitForFinished(daemon);
    });
    QString address;
    ASSERT_TRUE(test::waitUntil(
            [&] {
                address += QString::fromUtf8(daemon.readAllStandardOutput());
                return address.contains(u'\n');
            },
            60000));
    address = address.trimmed();
    const QString connection = QStringLiteral("launch-program-helper-once");
    QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
    const auto leaveBus = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    ASSERT_TRUE(bus.isConnected());
    const QString helperName
            = MenuExchangeChannel::busName(AppFlavor::current().appGroupIdentifier(), ExchangeProgram::helper);
    const auto endHelpers = qScopeGuard([] { test::endStartedPrograms(); });
    for (int start = 1; start <= 2; ++start) {
        QProcess murvane;
        QProcessEnvironment environment = test::programProfileEnvironment(home);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        murvane.setProcessEnvironment(environment);
        murvane.setProcessChannelMode(QProcess::MergedChannels);
        murvane.start(test::murvaneProgram(), {});
        ASSERT_TRUE(test::waitForStarted(murvane));
        QString output;
        QSet<qint64> helpersSeen;
        // Until a helper owns its name and no other one is left.
        const bool settled = test::waitUntil(
                [&] {
                    output += QString::fromUtf8(murvane.readAll());
                    QSet<qint64> running;
                    for (const test::RunningProgram &program : test::runningPrograms(test::testProgramMark()))
                        if (program.name == u"murvane-menu")
                            running.insert(program.pid);
                    helpersSeen.unite(running);
                    const std::optional<QString> owner = SessionBus::nameOwner(helperName, bus);
                    const std::optional<SessionBus::PeerProcess> peer
                            = owner ? SessionBus::peerProcess(*owner, bus) : std::nullopt;
                    return peer && running == QSet<qint64>{qint64(peer->pid)};
                },
                60000);
        murvane.terminate();
        test::waitForFinished(murvane);
        output += QString::fromUtf8(murvane.readAll());
        test::endStartedPrograms();
        EXPECT_TRUE(settled) << "start " << start << ": " << output.toStdString();
        EXPECT_EQ(helpersSeen.size(), 1) << "start " << start << ": " << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("duplicate instance detected")))
                << "start " << start << ": " << output.toStdString();
    }
}
