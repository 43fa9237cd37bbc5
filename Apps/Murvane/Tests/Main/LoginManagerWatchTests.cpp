// The session's lock and unlock and the shutdown delay against a login-manager stand-in on a
// private bus (logind itself cannot run in the test machines). The stand-in answers from a thread
// of its own, so the blocking session look-up of the monitor can reach it.
#include "Calendar/CalendarTestSupport.h"
#include "AppTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/Main/LoginManagerWatch.h"
#include "Murvane/Calendar/CalendarService.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace murvane;

namespace {

const QString kWatchSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");

// Plays the login manager's object on the bus. Its public slots are exported as D-Bus methods
// under the interface named in Q_CLASSINFO, so slot names and parameter types must match what the
// client calls.
class LoginManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Guards the two lists below: Inhibit() fills them on the service thread while the tests read
    // them on their own thread.
    std::mutex mutex;
    QStringList inhibits; // "what|mode" of every lock handed out
    // Our end of the pipe behind each lock, in the order handed out. They stay open until
    // tearDown(), so a test can check at any time whether a lock was let go.
    QList<int> readEnds;
    bool answerInhibit = true;

public Q_SLOTS:
    // The process id is ignored, so every caller is placed in the same session.
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kWatchSessionPath); }
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        std::lock_guard lock(mutex);
        if (!answerInhibit)
            return {};
        // A lock is the write end of a pipe. The client holds the lock as long as it keeps that
        // end open, and the read end kept here shows when it is closed.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return {};
        inhibits.append(what + u'|' + mode);
        readEnds.append(ends[0]);
        // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the original is closed
        // here. Left open, it would keep the pipe alive and the lock would never look released.
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }
};

// True once every copy of the handed-out end is closed.
bool watchLockReleased(int readEnd)
{
    pollfd watched{readEnd, POLLIN, 0};
    // The timeout of 0 makes this a plain look without waiting, fit for repeated calls from
    // waitUntil(). Nothing is ever written to the pipe, so poll() returns 0 while a write end is
    // open and reports POLLHUP once the last one is closed.
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP);
}

// A private bus with the stand-in on it and a client connection to it.
class LoginManagerBus
{
public:
    void setUp()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "needs dbus-daemon";
        // Without forking, the daemon stays the child that QProcess can later terminate. It prints
        // its address on standard output, where it is read as one line below.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(test::waitForStarted(daemon));
        ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine() || daemon.waitForReadyRead(50); }, 60000));
        ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine(); }, 60000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());

        serviceThread.start();
        standIn.moveToThread(&serviceThread);
        bool registered = false;
        // The connection is opened on the service thread and kept under a name, by which the later
        // calls find it again. Blocking makes it fine to capture the local by reference and
        // ensures the name is registered before a client looks for it.
        QMetaObject::invokeMethod(
                &standIn,
                [&] {
                    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("login-manager-stand-in"));
                    registered = bus.registerService(QStringLiteral("org.freedesktop.login1"))
                            && bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &standIn,
                                                  QDBusConnection::ExportAllSlots);
                },
                Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
        // The client gets a connection of its own, so its calls and the signals to it travel
        // through the daemon as they would between two processes.
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("watch-client")));
        ASSERT_TRUE(client->isConnected());
    }

    ~LoginManagerBus()
    {
        // Does the work for fixtures that do not call tearDown() themselves, such as
        // LoginManagerAppTest, and the flag stops a second run after those that do.
        if (!tornDown)
            tearDown();
    }

    void tearDown()
    {
        tornDown = true;
        // The handle is dropped before the connection is closed by name, since a QDBusConnection
        // still held would keep the connection alive.
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("watch-client"));
        if (serviceThread.isRunning()) {
            QThread *testThread = QThread::currentThread();
            QMetaObject::invokeMethod(
                    &standIn,
                    [this, testThread] {
                        // Taken off the bus here, on its own thread and at once. The connection
                        // stays tied to the stand-in's destroyed signal until Qt D-Bus's thread
                        // deletes it, some time after the disconnection: it would read the
                        // stand-in there as this fixture destroys it.
                        QDBusConnection(QStringLiteral("login-manager-stand-in"))
                                .unregisterObject(QStringLiteral("/org/freedesktop/login1"));
                        standIn.disconnect();
                        QDBusConnection::disconnectFromBus(QStringLiteral("login-manager-stand-in"));
                        standIn.moveToThread(testThread);
                    },
                    Qt::BlockingQueuedConnection);
            serviceThread.quit();
            // A QThread must not be destroyed while it runs, so its end is awaited. After this no
            // Inhibit() can add to the lists, and the read ends below are closed without the
            // mutex.
            serviceThread.wait();
        }
        for (int end : standIn.readEnds)
            ::close(end);
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            test::waitForFinished(daemon);
        }
    }

    // A signal as the login manager sends it.
    void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &arguments = {})
    {
        QMetaObject::invokeMethod(
                &standIn,
                [=] {
                    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
                    message.setArguments(arguments);
                    QDBusConnection(QStringLiteral("login-manager-stand-in")).send(message);
                },
                Qt::BlockingQueuedConnection);
    }

    QList<int> handedOut()
    {
        std::lock_guard lock(standIn.mutex);
        return standIn.readEnds;
    }

    QProcess daemon;
    QString address;
    QThread serviceThread;
    LoginManagerStandIn standIn;
    std::unique_ptr<QDBusConnection> client;
    bool tornDown = false;
};

// The bus is closed in TearDown(), after the test body's local monitors and locks are gone, so
// these are destroyed while still connected.
class LoginManagerWatchTest : public ::testing::Test, protected LoginManagerBus
{
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};

// The bus goes after the application (a base destroyed after the fixture's): the application's
// watchers leave it while it is still connected. Closed first, Qt D-Bus's thread would let them
// go as it ends the connection, reading them as the application destroys them.
class LoginManagerAppTest : protected LoginManagerBus, public test::AppFixture
{
protected:
    void SetUp() override { setUp(); }
};

} // namespace

TEST_F(LoginManagerWatchTest, LockAndUnlockOfTheOwnSession)
{
    ScreenLockMonitor monitor(*client);
    QStringList heard;
    QObject::connect(&monitor, &ScreenLockMonitor::locked, [&] { heard << "locked"; });
    QObject::connect(&monitor, &ScreenLockMonitor::unlocked, [&] { heard << "unlocked"; });

    // Another session's lock is not ours.
    emitSignal("/org/freedesktop/login1/session/c9", "org.freedesktop.login1.Session", "Lock");
    // The foreign Lock was sent first and arrives first. Were it heard, the list would hold a
    // second "locked" and the comparison at the end would fail.
    emitSignal(kWatchSessionPath, "org.freedesktop.login1.Session", "Lock");
    ASSERT_TRUE(test::waitUntil([&] { return heard.size() >= 1; }, 60000));
    emitSignal(kWatchSessionPath, "org.freedesktop.login1.Session", "Unlock");
    ASSERT_TRUE(test::waitUntil([&] { return heard.size() >= 2; }, 60000));
    // Leaves a moment for a surplus signal to show up before the exact comparison.
    QTest::qWait(50);
    EXPECT_EQ(heard, QStringList({"locked", "unlocked"}));
}

TEST_F(LoginManagerWatchTest, SwitchingBackToTheSession)
{
    ScreenLockMonitor monitor(*client);
    int active = 0;
    QObject::connect(&monitor, &ScreenLockMonitor::becameActive, [&] { ++active; });
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    // Four changes, of which one counts: the own session going inactive, a change without Active
    // and another session becoming active must all stay silent. Only the last, Active true on the
    // own session, raises the count to 1.
    emitSignal(kWatchSessionPath, properties, "PropertiesChanged", {session, QVariantMap{{"Active", false}}, QStringList()});
    emitSignal(kWatchSessionPath, properties, "PropertiesChanged", {session, QVariantMap{{"LockedHint", true}}, QStringList()});
    emitSignal("/org/freedesktop/login1/session/c9", properties, "PropertiesChanged",
               {session, QVariantMap{{"Active", true}}, QStringList()});
    emitSignal(kWatchSessionPath, properties, "PropertiesChanged", {session, QVariantMap{{"Active", true}}, QStringList()});
    ASSERT_TRUE(test::waitUntil([&] { return active >= 1; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(active, 1);
}

TEST_F(LoginManagerWatchTest, NoLoginManagerNoListening)
{
    // The name is given up before the monitor is created, so its session look-up finds nobody. The
    // connection itself stays open, which is why emitSignal() still works below.
    QMetaObject::invokeMethod(
            &standIn, [] { QDBusConnection(QStringLiteral("login-manager-stand-in")).unregisterService("org.freedesktop.login1"); },
            Qt::BlockingQueuedConnection);
    ScreenLockMonitor monitor(*client);
    int heard = 0;
    QObject::connect(&monitor, &ScreenLockMonitor::locked, [&] { ++heard; });
    ShutdownDelayLock delay(*client);
    bool held = false;
    QObject::connect(&delay, &ShutdownDelayLock::heldChanged, [&](bool now) { held = now; });
    delay.setActive(true);
    emitSignal(kWatchSessionPath, "org.freedesktop.login1.Session", "Lock");
    QTest::qWait(100);
    EXPECT_EQ(heard, 0) << "the monitor listened to a session it could not look up";
    EXPECT_FALSE(held);
    EXPECT_TRUE(handedOut().isEmpty());
}

TEST_F(LoginManagerWatchTest, DelayHeldWhileActive)
{
    ShutdownDelayLock delay(*client);
    bool held = false;
    QObject::connect(&delay, &ShutdownDelayLock::heldChanged, [&](bool now) { held = now; });
    delay.setActive(true);
    ASSERT_TRUE(test::waitUntil([&] { return held; }, 60000));
    ASSERT_EQ(handedOut().size(), 1);
    {
        std::lock_guard lock(standIn.mutex);
        // One lock covers both shutdown and sleep, in the mode that delays them.
        EXPECT_EQ(standIn.inhibits, QStringList({"shutdown:sleep|delay"}));
    }
    const int first = handedOut().first();
    EXPECT_FALSE(watchLockReleased(first));
    // A second request here would show below, where the next lock must be number 2 and not number
    // 3.
    delay.setActive(true); // still the one lock
    delay.setActive(false);
    // Checked without waiting: heldChanged(false) comes during setActive(false) itself. The
    // closing of the pipe is waited for.
    EXPECT_FALSE(held);
    EXPECT_TRUE(test::waitUntil([&] { return watchLockReleased(first); }, 60000));

    // A recording that ends before the lock arrives: the late lock is let go at once.
    delay.setActive(true);
    delay.setActive(false);
    ASSERT_TRUE(test::waitUntil([&] { return handedOut().size() == 2; }, 60000));
    EXPECT_TRUE(test::waitUntil([&] { return watchLockReleased(handedOut()[1]); }, 60000));
    EXPECT_FALSE(held);
}

TEST_F(LoginManagerWatchTest, ShutdownAnnounced)
{
    ShutdownDelayLock delay(*client);
    int announced = 0;
    QObject::connect(&delay, &ShutdownDelayLock::shutdownAhead, [&] { ++announced; });
    // The signal with false does not announce a shutdown, so of the two sent only the one with
    // true may count.
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", {false});
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", {true});
    ASSERT_TRUE(test::waitUntil([&] { return announced >= 1; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(announced, 1);
}

TEST_F(LoginManagerAppTest, LockFlagAndDelayFollowTheApplication)
{
    // From here the application's manager listens on the private bus in place of a real login
    // manager.
    manager->observeLoginManager(*client);
    emitSignal(kWatchSessionPath, "org.freedesktop.login1.Session", "Lock");
    ASSERT_TRUE(test::waitUntil([&] { return !manager->isLaptopUnlocked(); }, 60000));
    auto source = std::make_shared<test::FakeCalendarSource>();
    CalendarService calendar(CalendarService::Options{.api = source.get()});
    // Made the shared calendar so that the refresh after the unlock reaches this counting source.
    // It is taken back below, before the local calendar is destroyed.
    CalendarService::setShared(&calendar);
    int stores = 0;
    const AnyCancellable stored = calendar.eventsOfNextMonth().observe(
            ObserverNotification::change, [&](const CalendarService::EventList &, const CalendarService::EventList &) { ++stores; });
    emitSignal(kWatchSessionPath, "org.freedesktop.login1.Session", "Unlock");
    ASSERT_TRUE(test::waitUntil([&] { return manager->isLaptopUnlocked(); }, 60000));
    // The unlock refreshes the calendar once: one load of today and one of the month.
    ASSERT_TRUE(test::waitUntil([&] { return stores == 1; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(source->loads, 2);
    EXPECT_EQ(stores, 1);
    CalendarService::setShared(nullptr);

    // The lock is a child object of the manager, so the test can find it and listen to the same
    // one the application uses.
    ShutdownDelayLock *delay = manager->findChild<ShutdownDelayLock *>();
    ASSERT_TRUE(delay);
    bool held = false;
    QObject::connect(delay, &ShutdownDelayLock::heldChanged, [&](bool now) { held = now; });
    EXPECT_TRUE(handedOut().isEmpty()) << "no lock is asked for before a recording";
    model->setIsRecordingInProgress(true);
    ASSERT_TRUE(test::waitUntil([&] { return held; }, 60000));
    const int heldLock = handedOut().first();
    model->setIsRecordingInProgress(false);
    EXPECT_TRUE(test::waitUntil([&] { return watchLockReleased(heldLock); }, 60000));

    // A shutdown while recording: the recording is stopped as for a quit, then the lock goes.
    model->setIsRecordingInProgress(true);
    ASSERT_TRUE(test::waitUntil([&] { return handedOut().size() == 2 && held; }, 60000));
    emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", {true});
    // The test has not cleared the recording flag at this point, so the release comes from the
    // shutdown signal alone.
    EXPECT_TRUE(test::waitUntil([&] { return watchLockReleased(handedOut()[1]); }, 60000));
    EXPECT_TRUE(log.texts().contains("System will shut down"));
    model->setIsRecordingInProgress(false);
}

#include "LoginManagerWatchTests.moc"
