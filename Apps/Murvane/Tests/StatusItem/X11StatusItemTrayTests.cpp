// The tray item as a desktop sees it: the test is the StatusNotifierWatcher and host of its own
// private session bus, reads the item the application registers (tool tip, icon) and its menu's
// layout over com.canonical.dbusmenu, and sees the item leave while the helper detects meetings.
#include "Murvane/StatusItem/StatusItemController.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Exported on the bus under the interface name in Q_CLASSINFO. Without that entry QtDBus would
// derive a name from the class, and calls made to org.kde.StatusNotifierWatcher would not reach
// these slots and properties.
class TrayTestWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    QStringList registered;
public Q_SLOTS:
    // QtDBus fills in the trailing QDBusMessage itself; it is no part of the D-Bus signature, so
    // callers send just the string. That string may be a bus name or only an object path. A path
    // gets the sender's unique name in front: "/StatusNotifierItem" from ":1.7" is kept as
    // ":1.7/StatusNotifierItem".
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        registered << (service.startsWith(QLatin1Char('/')) ? message.service() + service : service);
    }
    // Hosts are not tracked, since hostRegistered() answers true regardless.
    void RegisterStatusNotifierHost(const QString &) {}
};

bool trayWait(const std::function<bool()> &condition)
{
    return test::waitUntil(condition, 3000);
}

// A call answered by this same process (the tray item lives here): asked without blocking the
// event loop that answers it.
QDBusMessage trayCall(QDBusConnection &bus, const QDBusMessage &message)
{
    QDBusPendingCall pending = bus.asyncCall(message);
    // The outcome of the wait is not checked here. If it runs out, reply() gives a message of type
    // InvalidMessage, neither a reply nor an error, so callers must look at the type before using
    // the arguments.
    trayWait([&] { return pending.isFinished(); });
    return pending.reply();
}

QDBusMessage trayProperty(QDBusConnection &bus, const QString &service, const QString &path, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    // Get takes the interface first, then the property. Its answer is a single variant, which
    // callers unwrap through QDBusVariant.
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    return trayCall(bus, call);
}

// The labels of a dbusmenu layout, depth first.
void trayLabels(const QDBusArgument &argument, QStringList &labels)
{
    int id = 0;
    QVariantMap properties;
    // Each node is a structure of id, property map and array of children. QDBusArgument is a
    // forward-only cursor, so the fields must be read in exactly this order, and each begin needs
    // its matching end.
    argument.beginStructure();
    argument >> id >> properties;
    if (properties.contains(QStringLiteral("label")))
        labels << properties.value(QStringLiteral("label")).toString();
    argument.beginArray();
    while (!argument.atEnd()) {
        // Children arrive boxed in variants, because a D-Bus signature cannot describe a structure
        // that contains itself. A root holding A (with child A1) and B yields A, A1, B.
        QDBusVariant child;
        argument >> child;
        trayLabels(child.variant().value<QDBusArgument>(), labels);
    }
    argument.endArray();
    argument.endStructure();
}

} // namespace

TEST(X11StatusItemTray, ItemAndMenuOverStatusNotifier)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server (run by the MurvaneApp.X11 test entry)";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    // A bus name has one owner at a time, and with another watcher in place the item would
    // register there instead of here.
    if (bus.interface()->isServiceRegistered(watcherName))
        GTEST_SKIP() << "another watcher runs on this bus";
    // The fakes and the preferences are declared ahead of the controller, so they outlive it.
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)};
    ManualScheduler scheduler(&clock);
    ScopedClock scopedClock(clock);
    ScopedScheduler scopedScheduler(scheduler);
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);

    TrayTestWatcher watcher;
    // The object is exported before the name is claimed: an item may call as soon as the name
    // appears, and must find something at this path.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(watcherName));

    {
        // The inner scope destroys the controller while the watcher is still on the bus.
        StatusItemController controller(false);
        StatusMenuState state;
        state.now = clock.now();
        state.isAuthorized = true;
        state.buildInfo = QStringLiteral("Murvane test build");
        // The lambda keeps its own copy of the state, so every field has to be set before this
        // line.
        controller.menuState = [state] { return state; };
        controller.rebuildMenu();
        ASSERT_TRUE(trayWait([&] { return !watcher.registered.isEmpty(); })) << "the item never registered";
        const QString item = watcher.registered.last();
        // Undoes the joining done on registration: ":1.7/StatusNotifierItem" splits into ":1.7"
        // and "/StatusNotifierItem". A bare service name has no slash and gets the conventional
        // path.
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        const QString path = item.contains(QLatin1Char('/')) ? QLatin1Char('/') + item.section(QLatin1Char('/'), 1)
                                                             : QStringLiteral("/StatusNotifierItem");
        const QDBusMessage status = trayProperty(bus, service, path, QStringLiteral("Status"));
        ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage) << status.errorMessage().toStdString();
        EXPECT_EQ(status.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("Active"));
        // Only that the tool tip can be read is checked, not its text.
        const QDBusMessage toolTip = trayProperty(bus, service, path, QStringLiteral("ToolTip"));
        EXPECT_EQ(toolTip.type(), QDBusMessage::ReplyMessage);
        const QDBusMessage menuPath = trayProperty(bus, service, path, QStringLiteral("Menu"));
        ASSERT_EQ(menuPath.type(), QDBusMessage::ReplyMessage);
        // The property is typed as an object path, not a string, hence the extra QDBusObjectPath
        // step.
        const QString menuObject = menuPath.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        QDBusMessage layout = QDBusMessage::createMethodCall(service, menuObject, QStringLiteral("com.canonical.dbusmenu"),
                                                             QStringLiteral("GetLayout"));
        // Parent 0 is the menu's root, depth -1 asks for all levels, and the list limits the
        // properties returned to the label.
        layout << 0 << -1 << QStringList{QStringLiteral("label")};
        const QDBusMessage reply = trayCall(bus, layout);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        QStringList labels;
        // Argument 0 is the layout's revision number; the root node comes second.
        trayLabels(reply.arguments().at(1).value<QDBusArgument>(), labels);
        EXPECT_TRUE(labels.contains(QStringLiteral("Start Recording"))) << labels.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(labels.contains(QStringLiteral("Murvane test build")));

        // Suppressed while the helper detects meetings: the item leaves the bus.
        controller.setSuppressed(true);
        // Polls until the property call fails. Only an error reply counts as gone; a call left
        // unanswered gives an invalid message and keeps the wait going.
        ASSERT_TRUE(trayWait([&] {
            return trayProperty(bus, service, path, QStringLiteral("Status")).type() == QDBusMessage::ErrorMessage;
        }));
    }
    // Taken down in reverse order of the setup, so the name is never owned without its object.
    bus.unregisterService(watcherName);
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

#include "X11StatusItemTrayTests.moc"
