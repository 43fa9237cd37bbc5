// Desktop notifications whose signals reach us in an order a real server on a busy machine gives:
// the user's answer before the server's reply to the Notify call has been handled, and the close of
// a withdrawn notification after the next request for its identifier. A stand-in server on a
// private bus decides the order.
#include "MurvanePlatform/DesktopNotifications/DesktopNotifications.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/Printers.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace murvane;

namespace {

const QString kStandInBus = QStringLiteral("notification-server-stand-in");

class NotificationServerStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Runs once, on the next Notify call, after the id is chosen and before the reply is sent.
    std::function<void(uint id)> beforeNextReply;
    // CloseNotification's report is held back (for `sendHeldCloses`) rather than sent at once.
    bool holdCloses = false;
    QList<uint> heldCloses;
    QList<uint> replacedIds;
    uint nextId = 1;

    void sendActionInvoked(uint id, const QString &action)
    {
        sendSignal(QStringLiteral("ActionInvoked"), {id, action});
    }
    void sendClosed(uint id, uint reason) { sendSignal(QStringLiteral("NotificationClosed"), {id, reason}); }
    void sendHeldCloses()
    {
        for (const uint id : std::exchange(heldCloses, {}))
            sendClosed(id, 3);
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        replacedIds.append(replacesId);
        // As dunst does, a replacement keeps the id it names, shown or not.
        const uint id = replacesId != 0 ? replacesId : nextId++;
        if (std::function<void(uint)> hook = std::exchange(beforeNextReply, {})) {
            setDelayedReply(true);
            hook(id);
            connection().send(message().createReply(id));
        }
        return id;
    }
    void CloseNotification(uint id)
    {
        if (holdCloses)
            heldCloses.append(id);
        else
            sendClosed(id, 3);
    }

private:
    void sendSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(DBusDesktopNotifications::path,
                                                         QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        QDBusConnection(kStandInBus).send(signal);
    }
};

class DesktopNotificationsOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "needs dbus-daemon";
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(test::waitForStarted(daemon));
        ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine() || daemon.waitForReadyRead(50); }));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        QDBusConnection serverBus = QDBusConnection::connectToBus(address, kStandInBus);
        ASSERT_TRUE(serverBus.registerService(DBusDesktopNotifications::service));
        ASSERT_TRUE(serverBus.registerObject(DBusDesktopNotifications::path, &server, QDBusConnection::ExportAllSlots));
        DBusDesktopNotifications::Options options{
                .bus = QDBusConnection::connectToBus(address, QStringLiteral("notifications-client")),
                .applicationName = QStringLiteral("Murvane")};
        ASSERT_TRUE(options.bus.isConnected());
        notifications.emplace(options);
        actions.emplace(&*notifications, &DesktopNotifications::actionInvoked);
        closes.emplace(&*notifications, &DesktopNotifications::closed);
    }

    void TearDown() override
    {
        actions.reset();
        closes.reset();
        notifications.reset();
        // The stand-in leaves the bus before it goes: Qt D-Bus's thread finds it no more.
        QDBusConnection serverBus(kStandInBus);
        serverBus.unregisterService(DBusDesktopNotifications::service);
        serverBus.unregisterObject(DBusDesktopNotifications::path);
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications-client"));
        QDBusConnection::disconnectFromBus(kStandInBus);
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            test::waitForFinished(daemon);
        }
    }

    DesktopNotificationResult show(const QString &identifier)
    {
        std::optional<DesktopNotificationResult> result;
        notifications->notify({.identifier = identifier,
                               .title = QStringLiteral("Recording will stop"),
                               .body = QStringLiteral("Weekly sync"),
                               .actions = {{QStringLiteral("default"), QStringLiteral("Keep recording")}}},
                              [&](const DesktopNotificationResult &r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(tl::unexpected(QStringLiteral("no answer")));
    }

    // "<identifier> <reason as the server numbers it>" of every close reported.
    QStringList closed() const
    {
        QStringList result;
        for (const QList<QVariant> &close : std::as_const(*closes))
            result.append(close.at(0).toString() + u' '
                          + QString::number(int(close.at(1).value<DesktopNotificationCloseReason>())));
        return result;
    }

    QProcess daemon;
    NotificationServerStandIn server;
    std::optional<DBusDesktopNotifications> notifications;
    std::optional<QSignalSpy> actions;
    std::optional<QSignalSpy> closes;
};

} // namespace

// The user answered before we handled the server's reply that named the notification: the answer
// is the notification's all the same, in the order it came.
TEST_F(DesktopNotificationsOrder, AnAnswerBeforeTheServersReplyStillReachesItsNotification)
{
    server.beforeNextReply = [&](uint id) {
        server.sendActionInvoked(id, QStringLiteral("default"));
        server.sendClosed(id, 2);
    };
    // Handled with the reply: by the time the request completes.
    ASSERT_TRUE(show(QStringLiteral("event-1")));
    ASSERT_EQ(actions->size(), 1);
    EXPECT_EQ(actions->at(0).at(0).toString(), "event-1");
    EXPECT_EQ(actions->at(0).at(1).toString(), "default");
    EXPECT_EQ(closed(), QStringList{"event-1 2"}) << "the user's dismissal";

    // Another program's notification closing meanwhile is nobody's here.
    server.beforeNextReply = [&](uint) { server.sendClosed(77, 2); };
    ASSERT_TRUE(show(QStringLiteral("event-2")));
    server.sendClosed(server.nextId - 1, 2);
    ASSERT_TRUE(test::waitUntil([&] { return closes->size() == 2; }));
    EXPECT_EQ(closed().at(1), "event-2 2");
}

// A withdrawn notification whose close is reported only after the next request for its
// identifier: the next one is shown anew, and only its own close is reported for the identifier.
TEST_F(DesktopNotificationsOrder, AWithdrawnNotificationReportedLateLeavesTheNextOneAlone)
{
    ASSERT_TRUE(show(QStringLiteral("auto_stop_warning")));
    const uint first = server.nextId - 1;
    server.holdCloses = true;
    notifications->close(QStringLiteral("auto_stop_warning"));
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCloses == QList<uint>{first}; }));

    server.beforeNextReply = [&](uint) { server.sendHeldCloses(); };
    ASSERT_TRUE(show(QStringLiteral("auto_stop_warning")));
    EXPECT_EQ(server.replacedIds.last(), 0u) << "a withdrawn notification is not replaced";
    const uint second = server.nextId - 1;
    server.sendClosed(second, 2);
    ASSERT_TRUE(test::waitUntil([&] { return !closes->isEmpty(); }));
    test::spinFor(50);
    EXPECT_EQ(closed(), QStringList{"auto_stop_warning 2"})
            << "the user's dismissal of the second is the only close reported";
}

#include "DesktopNotificationsOrderTests.moc"
