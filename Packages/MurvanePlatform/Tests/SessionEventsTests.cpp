// Sleep and wake reach the workspace centre from the login manager's signal on the bus.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/Workspace/SessionEvents.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Sends the login manager's signal from a connection that owns (or does not own) its name.
class FakeLoginManager
{
public:
    // Every instance opens a connection under its own name, so two of them in one process are
    // separate senders on the bus. m_name is declared before m_bus and is therefore ready when the
    // connection is opened with it.
    FakeLoginManager(const char *connectionName, bool ownsName)
        : m_name(QString::fromLatin1(connectionName)), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        if (ownsName)
            m_owns = m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~FakeLoginManager()
    {
        // The name is given up only if this connection got it, and before the connection itself is
        // dropped.
        if (m_owns)
            m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool ownsName() const { return m_owns; }
    // True announces the coming sleep and false the wake after it. Sending waits for no receiver,
    // so callers must wait for the effect themselves.
    void prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        m_bus.send(signal);
    }

private:
    QString m_name;
    QDBusConnection m_bus;
    // Holds the outcome of the registration, not the wish: it stays false if the name was refused.
    bool m_owns = false;
};

bool waitFor(const std::function<bool()> &condition)
{
    return test::waitUntil(condition);
}

} // namespace

TEST(SleepWakeMonitorTest, PostsSleepAndWakeFromTheLoginManagerOnly)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests run on a private session bus";
    NotificationCenter center;
    QStringList posted;
    const auto observation = center.addObserver(QString(), nullptr, nullptr, [&](const Notification &notification) {
        EXPECT_EQ(notification.object, nullptr);
        posted.append(notification.name);
    });
    // Created before the fake login manager takes its name, so the monitor has to recognise an
    // owner that appears while it is already listening.
    SleepWakeMonitor monitor(QDBusConnection::sessionBus(), center);
    ASSERT_TRUE(monitor.isListening());

    FakeLoginManager impostor("fake-impostor", false);
    FakeLoginManager login("fake-login1", true);
    ASSERT_TRUE(login.ownsName());
    // Sent ahead of the real signal: if it were accepted, willSleep would be posted twice and the
    // final list would have three entries.
    impostor.prepareForSleep(true);
    login.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return posted.size() >= 1; }));
    login.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return posted.size() >= 2; }));
    // Handles events still queued after the second notification, so a surplus one would show up in
    // the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, (QStringList{WorkspaceNotification::willSleep, WorkspaceNotification::didWake}))
        << "a signal from a connection that is not the login manager is ignored";
}

TEST(SleepWakeMonitorTest, WithoutABusNothingListens)
{
    NotificationCenter center;
    // A connection object with an unknown name is simply not connected. The monitor must accept it
    // and report that it is not listening.
    SleepWakeMonitor monitor(QDBusConnection(QStringLiteral("no-such-connection")), center);
    EXPECT_FALSE(monitor.isListening());
}
