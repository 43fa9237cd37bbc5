// The sleep lock of a recording on a real system bus. logind cannot run in the test machines (no
// systemd as process 1, no system bus), so the test starts a private bus, points
// DBUS_SYSTEM_BUS_ADDRESS at it and serves a small org.freedesktop.login1 stand-in that hands out
// one end of a pipe and watches the other for the moment every copy of the lock is closed. The
// lock is checked in a child process, whose system-bus connection is made after the variable is set.
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace murvane;

namespace {

const char *const kSleepChildVariable = "MURVANE_SLEEP_LOCK_CHILD";

class Login1StandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    std::mutex mutex;
    QString what;
    QString mode;
    int readEnd = -1;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return {};
        std::lock_guard lock(mutex);
        this->what = what;
        this->mode = mode;
        readEnd = ends[0];
        QDBusUnixFileDescriptor handed(ends[1]); // duplicates the end
        ::close(ends[1]);
        return handed;
    }
};

// True once every copy of the handed-out end is closed.
bool sleepLockReleased(int readEnd)
{
    pollfd watched{readEnd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP);
}

bool sleepWaitFor(const std::function<bool()> &condition, int capMs)
{
    return test::waitUntil(condition, capMs);
}

} // namespace

TEST(SleepLockChild, HeldWhileRecordingAndReleasedAfter)
{
    if (qEnvironmentVariableIsEmpty(kSleepChildVariable))
        GTEST_SKIP() << "runs inside SleepLock.OnAPrivateSystemBus only";
    // The stand-in answers from its own thread, so the preventer's blocking call can reach it.
    QThread serviceThread;
    serviceThread.start();
    // Never deleted: Qt D-Bus's own thread may still look at what a connection exported after the
    // connection is dropped, and this child process ends with the test.
    Login1StandIn &standIn = *new Login1StandIn;
    standIn.moveToThread(&serviceThread);
    bool registered = false;
    QMetaObject::invokeMethod(
            &standIn,
            [&] {
                QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                                    QStringLiteral("login1-stand-in"));
                registered = bus.registerService(QStringLiteral("org.freedesktop.login1"))
                        && bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &standIn,
                                              QDBusConnection::ExportAllSlots);
            },
            Qt::BlockingQueuedConnection);
    ASSERT_TRUE(registered);

    SleepPreventer::shared().begin(QStringLiteral("Recording"));
    int readEnd = -1;
    {
        std::lock_guard lock(standIn.mutex);
        EXPECT_EQ(standIn.what, QStringLiteral("idle:sleep"));
        EXPECT_EQ(standIn.mode, QStringLiteral("block"));
        readEnd = standIn.readEnd;
    }
    ASSERT_GE(readEnd, 0);
    EXPECT_FALSE(sleepLockReleased(readEnd)) << "the lock is held while recording";
    SleepPreventer::shared().begin(QStringLiteral("Recording")); // a second begin takes nothing more
    SleepPreventer::shared().end();
    EXPECT_TRUE(sleepWaitFor([&] { return sleepLockReleased(readEnd); }, 5000)) << "released after the stop";
    ::close(readEnd);
    // Unexported before it goes: Qt D-Bus's own thread reads the objects a connection exports (under
    // the connection's lock, which unregistering takes), and only dropped the connection later.
    QMetaObject::invokeMethod(
            &standIn,
            [] {
                QDBusConnection bus(QStringLiteral("login1-stand-in"));
                bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
                bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
                QDBusConnection::disconnectFromBus(QStringLiteral("login1-stand-in"));
            },
            Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
}

TEST(SleepLock, OnAPrivateSystemBus)
{
    if (!qEnvironmentVariableIsEmpty(kSleepChildVariable))
        GTEST_SKIP();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon";
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(test::waitForStarted(bus));
    ASSERT_TRUE(sleepWaitFor([&] { return bus.canReadLine() || !bus.waitForReadyRead(50) ? bus.canReadLine() : true; },
                             20000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSleepChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SleepLockChild.*"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(test::waitForFinished(child));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    bus.terminate();
    bus.waitForFinished(5000);
}

#include "SleepLockTests.moc"
