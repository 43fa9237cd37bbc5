// The real program's launch: its log exists before the session restore reads the keyring, so a
// keyring that cannot be read at start leaves its line (and the user is told); a keyring that does
// not answer leaves the window shown and answering; the helper is started once per start; neither
// program loads at exec the libraries it opens on first use.
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/ProgramsLeftRunning.h"
#include "Support/ProgramProfile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace launch_program_tests {

// The Secret Service of a keyring whose daemon hangs: it owns the name, takes every call and
// answers none.
class SilentSecretService final : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true;
    }

    std::atomic<int> calls = 0;
};

// A session bus of the test's own that starts no service on request; ended with the object.
class PrivateSessionBus
{
public:
    // The bus's address, or nothing when it did not start.
    QString start(const QTemporaryDir &home)
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + murvane::test::sessionBusWithoutServices(home),
                        QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!murvane::test::waitForStarted(m_daemon))
            return {};
        QString address;
        if (!murvane::test::waitUntil(
                    [&] {
                        address += QString::fromUtf8(m_daemon.readAllStandardOutput());
                        return address.contains(u'\n') || m_daemon.state() == QProcess::NotRunning;
                    },
                    60000))
            return {};
        return address.trimmed();
    }
    ~PrivateSessionBus()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        murvane::test::waitForFinished(m_daemon);
    }

private:
    QProcess m_daemon;
};

// The program on its profile in `home`, under dbus-run-session: a session bus of its own that
// starts no service.
bool startOnItsOwnBus(QProcess &murvane, const QTemporaryDir &home, const QStringList &arguments)
{
    murvane.setProcessEnvironment(murvane::test::programProfileEnvironment(home));
    murvane.setProcessChannelMode(QProcess::MergedChannels);
    murvane.start(QStringLiteral("dbus-run-session"),
                  QStringList{QStringLiteral("--config-file=") + murvane::test::sessionBusWithoutServices(home),
                              QStringLiteral("--"), murvane::test::murvaneProgram()}
                          + arguments);
    return murvane::test::waitForStarted(murvane);
}

// Whether the process's environment names `address` as its session bus: a helper the program
// started on the test's own bus has it, one another test's program started elsewhere has not.
bool onBus(qint64 pid, const QString &address)
{
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    return environment.open(QIODevice::ReadOnly)
           && environment.readAll().split('\0').contains(QByteArray("DBUS_SESSION_BUS_ADDRESS=") + address.toUtf8());
}

bool helperRuns()
{
    for (const murvane::test::RunningProgram &running :
         murvane::test::runningPrograms(murvane::test::testProgramMark()))
        if (running.name == u"murvane-menu")
            return true;
    return false;
}

} // namespace launch_program_tests

TEST(LaunchProgram, AKeyringThatCannotBeReadAtStartIsLogged)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "needs dbus-run-session";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess murvane;
    // A session bus of its own with no keyring on it.
    ASSERT_TRUE(launch_program_tests::startOnItsOwnBus(murvane, home, {}));
    QString output;
    const bool logged = murvane::test::waitUntil(
            [&] {
                output += QString::fromUtf8(murvane.readAll());
                return output.contains(QStringLiteral("the desktop keyring could not be read"));
            },
            60000);
    // The program starts its helper at launch: it is ended with the program, not mid-start. The
    // programs are ended inside the bus's wrapper, which then stops its bus and leaves by itself
    // (a wrapper ended by a signal leaves its bus running), and the bus is waited for.
    murvane::test::waitUntil(launch_program_tests::helperRuns, 10000);
    murvane::test::endStartedProgramsInside({&murvane});
    output += QString::fromUtf8(murvane.readAll());
    EXPECT_TRUE(logged) << output.toStdString();
    // The environment came first: the error-report set-up's line precedes the keyring's.
    const qsizetype reporting = output.indexOf(QStringLiteral("Error reporting is off"));
    EXPECT_GE(reporting, 0);
    EXPECT_LT(reporting, output.indexOf(QStringLiteral("the desktop keyring could not be read")));
}

// A sign-in link reaches the program as its argument (the desktop entry's "%u"): its tokens leave
// the program's command line, which every process of the user can read, before it asks the bus
// anything (read once the copy has set up its environment), and are never logged.
TEST(LaunchProgram, ASignInLinksTokensLeaveTheCommandLineAtOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        GTEST_SKIP() << "needs dbus-run-session";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess murvane;
    const QString link = QStringLiteral("murvane://auth?access_token=access-7f3a9&refresh_token=refresh-2c81d");
    ASSERT_TRUE(launch_program_tests::startOnItsOwnBus(murvane, home, {link}));
    QString output;
    std::optional<murvane::test::RunningProgram> copy;
    const bool taken = murvane::test::waitUntil(
            [&] {
                output += QString::fromUtf8(murvane.readAll());
                for (const murvane::test::RunningProgram &running :
                     murvane::test::runningPrograms(murvane::test::testProgramMark()))
                    if (running.name == u"murvane")
                        copy = running;
                return (copy && output.contains(QStringLiteral("Error reporting is off")))
                        || murvane.state() == QProcess::NotRunning;
            },
            60000);
    // The program may be starting its helper as it is ended (a quit read after the launch's rest):
    // ended too once the program is gone, and the bus's wrapper is waited for with its bus.
    murvane::test::endStartedProgramsInside({&murvane});
    output += QString::fromUtf8(murvane.readAll());
    EXPECT_TRUE(taken) << output.toStdString();
    ASSERT_TRUE(copy.has_value()) << output.toStdString();
    EXPECT_FALSE(copy->commandLine.contains(QStringLiteral("access-7f3a9"))) << copy->commandLine.toStdString();
    EXPECT_FALSE(copy->commandLine.contains(QStringLiteral("refresh-2c81d"))) << copy->commandLine.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("access-7f3a9"))) << "the token was logged";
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
    launch_program_tests::PrivateSessionBus daemon;
    const QString address = daemon.start(home);
    ASSERT_FALSE(address.isEmpty());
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
                        if (program.name == u"murvane-menu" && launch_program_tests::onBus(program.pid, address))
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
        EXPECT_EQ(helpersSeen.size(), 1) << "start " << start << ": helpers on the test's bus " << helpersSeen.size()
                                          << ": " << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("duplicate instance detected")))
                << "start " << start << ": " << output.toStdString();
    }
}

// A keyring whose daemon takes the calls and never answers: the window is shown (the launch's rest,
// the helper among it, follows its first frame) while the keyring's read is still out, and it
// answers a second start's hand-over; once the daemon goes, the read fails and the restore follows:
// signed out for this run, and the failure is logged and named to the user.
TEST(LaunchProgram, AKeyringThatDoesNotAnswerLeavesTheWindowShownAndAnswering)
{
    using namespace murvane;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    launch_program_tests::PrivateSessionBus daemon;
    const QString address = daemon.start(home);
    ASSERT_FALSE(address.isEmpty());
    const QString connection = QStringLiteral("launch-program-silent-keyring");
    launch_program_tests::SilentSecretService secrets;
    std::optional<QDBusConnection> bus = QDBusConnection::connectToBus(address, connection);
    ASSERT_TRUE(bus->isConnected());
    ASSERT_TRUE(bus->registerVirtualObject(QStringLiteral("/"), &secrets, QDBusConnection::SubPath));
    ASSERT_TRUE(bus->registerService(QStringLiteral("org.freedesktop.secrets")));
    const auto leaveBus = qScopeGuard([&] {
        bus.reset();
        QDBusConnection::disconnectFromBus(connection);
    });

    const auto endHelpers = qScopeGuard([] { test::endStartedPrograms(); });
    QProcessEnvironment environment = test::programProfileEnvironment(home);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    QProcess murvane;
    murvane.setProcessEnvironment(environment);
    murvane.setProcessChannelMode(QProcess::MergedChannels);
    murvane.start(test::murvaneProgram(), {});
    ASSERT_TRUE(test::waitForStarted(murvane));
    const auto endProgram = qScopeGuard([&] {
        murvane.terminate();
        test::waitForFinished(murvane);
    });
    QString output;
    const auto readOutput = [&] { output += QString::fromUtf8(murvane.readAll()); };
    const QString failureLine = QStringLiteral("the desktop keyring could not be read");
    ASSERT_TRUE(test::waitUntil([&] {
        readOutput();
        return launch_program_tests::helperRuns() || murvane.state() == QProcess::NotRunning;
    })) << output.toStdString();
    readOutput();
    EXPECT_TRUE(launch_program_tests::helperRuns()) << output.toStdString();
    EXPECT_GT(secrets.calls.load(), 0) << "the keyring was asked";
    EXPECT_FALSE(output.contains(failureLine))
            << "the window came only after the keyring gave up: " << output.toStdString();

    // A second start hands its link to the running one, which answers it.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(test::murvaneProgram(), {QStringLiteral("murvane://main_window")});
    ASSERT_TRUE(test::waitForStarted(second));
    ASSERT_TRUE(test::waitForFinished(second));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    // The daemon goes: the call waiting for it fails, and the restore follows.
    bus.reset();
    QDBusConnection::disconnectFromBus(connection);
    EXPECT_TRUE(test::waitUntil([&] {
        readOutput();
        return output.contains(failureLine);
    })) << output.toStdString();
    EXPECT_EQ(murvane.state(), QProcess::Running);
}

// The libraries the programs open on first use (the sound server's client, SQLite, the matrix
// library, the speech recognizer's, libzip, libical, FFmpeg's) and what they bring with them are not
// loaded when a program starts: linked, each start loaded and relocated them before its first frame.
TEST(LaunchProgram, NeitherProgramLoadsTheLibrariesItOpensOnUseAtExec)
{
    const QStringList openedOnUse = {
            QStringLiteral("libpulse.so.0"),       QStringLiteral("libpulse-simple.so.0"), QStringLiteral("libsndfile.so.1"),
            QStringLiteral("libsqlite3.so.0"),     QStringLiteral("libopenblas.so.0"),     QStringLiteral("libblas.so.3"),
            QStringLiteral("liblapack.so.3"),      QStringLiteral("libpocketsphinx.so.3"), QStringLiteral("libsphinxbase.so.3"),
            QStringLiteral("libzip.so.4"),         QStringLiteral("libical.so.3"),         QStringLiteral("libavcodec.so"),
            QStringLiteral("libavformat.so"),      QStringLiteral("libavfilter.so")};
    for (const QString &name : {QStringLiteral("murvane"), QStringLiteral("murvane-menu")}) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess program;
        QProcessEnvironment environment = murvane::test::programProfileEnvironment(home);
        // The dynamic loader names every library it loads ("file=<soname> [0];  needed by ...").
        environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(qEnvironmentVariable("MURVANE_PROGRAM_DIR") + u'/' + name, {QStringLiteral("--version")});
        ASSERT_TRUE(murvane::test::waitForStarted(program)) << name.toStdString();
        ASSERT_TRUE(murvane::test::waitForFinished(program)) << name.toStdString();
        const QString output = QString::fromLocal8Bit(program.readAll());
        ASSERT_TRUE(output.contains(QStringLiteral("file=libQt6Core.so.6"))) << name.toStdString() << ": " << output.toStdString();
        for (const QString &library : openedOnUse)
            EXPECT_FALSE(output.contains(QStringLiteral("file=") + library))
                    << name.toStdString() << " loads " << library.toStdString() << " at exec";
    }
}
