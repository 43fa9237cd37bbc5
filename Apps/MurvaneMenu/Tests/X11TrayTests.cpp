// The helper program's status item as a desktop's tray host sees it: a StatusNotifierItem with a
// dbusmenu menu on the private bus, rows clicked through the menu's Event call.
#include "MenuTestSupport.h"
#include "TrayFixtures.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::menutest;

namespace {

// Blocks for the reply and gives an invalid QVariant on an error or an empty reply. The
// conversions at the callers turn that into an empty string or an empty object path, so a polling
// caller simply tries again.
QVariant trayProperty(const QString &service, const QString &path, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the property in a D-Bus variant, so the first argument is a QDBusVariant and its
    // variant() is the property itself.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// Hands the reply back unjudged, errors included: a caller that needs its arguments checks type()
// first.
QDBusMessage callMenu(const QString &service, const QString &menuPath, const QString &member,
                      const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), member);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The tooltip's title and description (the structure's last two members).
QString trayToolTipText(const QVariant &value)
{
    // The argument is read as a stream, strictly in the order of its members: icon name, array of
    // pixmaps, title, description.
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString iconName;
    QString title;
    QString description;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    // The pixmaps are of no interest here, but each has to be read with its exact types (two
    // integers and the bytes) to get the reader past the array to the title.
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> description;
    argument.endStructure();
    return title + QLatin1Char('\n') + description;
}

} // namespace

TEST(X11HelperTray, ItemAndMenuOnTheBusDriveTheExchangeAndTheMainApplication)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    // The test and the helper program meet in this folder: the reader works on it here, and the
    // helper is started with its path below.
    QTemporaryDir state;
    const QString group = buildAppGroupId();
    ExchangeReader reader(state.path(), group);
    AppGroupExchange &exchange = reader.exchange();
    exchange.setIsAuthorized(true);
    exchange.setHelperOwnsDetection(true);
    exchange.setDetectionEnabled(true);
    exchange.setAutoRecordingEnabled(true);
    // Written out before the helper starts, so that its first look at the exchange finds detection
    // in its own hands and automatic recording on.
    exchange.synchronize();

    StatusNotifierWatcherFixture watcher;
    ASSERT_TRUE(watcher.start());
    MainApplicationFixture mainApp;
    ASSERT_TRUE(mainApp.start(MenuExchangeChannel::busName(group, ExchangeProgram::mainApplication)));

    HelperProgram helper(state.path());
    helper.start();
    ASSERT_TRUE(waitUntil([&] { return !watcher.itemService().isEmpty(); })) << helper.output().toStdString();
    const QString service = watcher.itemService();
    const QString path = watcher.itemPath();

    EXPECT_EQ(trayProperty(service, path, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    // The tray host lists the item by its title: the product's name, not the program's file name.
    EXPECT_EQ(trayProperty(service, path, QStringLiteral("Title")).toString(), QStringLiteral("Murvane"));
    // Polled, not read once: the item can be registered before its tooltip carries the state. "On"
    // comes from setAutoRecordingEnabled(true) above.
    EXPECT_TRUE(waitUntil([&] {
        return trayToolTipText(trayProperty(service, path, QStringLiteral("ToolTip")))
                .contains(QStringLiteral("Auto-recording: On"));
    }));
    const QDBusArgument pixmaps = trayProperty(service, path, QStringLiteral("IconPixmap")).value<QDBusArgument>();
    EXPECT_EQ(pixmaps.currentType(), QDBusArgument::ArrayType);
    // A failed read ends as an empty path here, and the assertion below then stops the test before
    // any call goes to a menu without an address.
    const QString menuPath = trayProperty(service, path, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());

    // Bound to the first registration's service and menu path; menuRows further down looks both up
    // anew.
    const auto menuCall = [&](const QString &member, const QVariantList &arguments) {
        return callMenu(service, menuPath, member, arguments);
    };
    (void)menuCall(QStringLiteral("AboutToShow"), {0});
    // Parent 0 is the root, depth -1 asks for all levels, and the empty list of names asks for all
    // properties. The reply holds the layout's revision first and the layout second, hence at(1).
    const QDBusMessage layoutReply = menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    ASSERT_EQ(layoutReply.type(), QDBusMessage::ReplyMessage) << layoutReply.errorMessage().toStdString();
    // The root owns the whole tree by value, and the two pointers found below point into it, so it
    // has to stay alive and unchanged while their ids are used.
    const DBusMenuNode root = readDBusMenuNode(layoutReply.arguments().at(1).value<QDBusArgument>());
    const DBusMenuNode *settings = root.find(QStringLiteral("Settings"));
    const DBusMenuNode *autostart = root.find(QStringLiteral("Automatically Start on Meeting"));
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(autostart, nullptr);

    // The types matter as much as the values: the call takes an integer, a string, a variant and
    // an unsigned timestamp, which is why the data is wrapped in a QDBusVariant and the last
    // argument is 0u.
    const auto click = [&](int id) {
        return menuCall(QStringLiteral("Event"),
                        {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
    };
    click(settings->id);
    ASSERT_TRUE(waitUntil([&] { return !mainApp.received.isEmpty(); }));
    EXPECT_EQ(mainApp.received.first(), QStringLiteral("murvane://settings?analytics_placement=menubar"));

    // Automatic recording was switched on at the start, so one click has to show as off in a fresh
    // read of the exchange.
    click(autostart->id);
    EXPECT_TRUE(waitUntil([&] { return !reader.read().autoRecordingEnabled(); }));

    // The item the tray host was last told of (an item that comes back registers again).
    const auto menuRows = [&]() -> std::optional<DBusMenuNode> {
        // Read again on each call, as the item may come back under another bus name or path. An
        // item that doesn't answer yet gives no rows, and the wait around this goes on.
        const QString item = watcher.itemService();
        const QString itemMenu = trayProperty(item, watcher.itemPath(), QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        if (itemMenu.isEmpty())
            return std::nullopt;
        (void)callMenu(item, itemMenu, QStringLiteral("AboutToShow"), {0});
        const QDBusMessage reply = callMenu(item, itemMenu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return readDBusMenuNode(reply.arguments().at(1).value<QDBusArgument>());
    };
    const auto hasSettingsRow = [&] {
        const std::optional<DBusMenuNode> root = menuRows();
        return root && root->find(QStringLiteral("Settings"));
    };

    // The main application takes the detection: the item leaves the tray. When the helper owns it
    // again, the item comes back with its rows: a tray host that lists it again gets its whole menu.
    reader.read().setHelperOwnsDetection(false);
    reader.exchange().synchronize();
    // Posted only after synchronize(), so that a helper which reads the exchange on this
    // notification finds the new value.
    MenuExchangeChannel(group).post(MenuExchangeNotification::bitsUpdated);
    // Kept as a copy, because the watcher's own value changes with the next registration. Leaving
    // the tray is seen by this bus name losing its owner.
    const QString shownItem = watcher.itemService();
    ASSERT_TRUE(waitUntil([&] { return !busOwner(shownItem); })) << "the item never left the tray";
    // Counted while the item is gone and before it is called back: only a registration after this
    // point can raise the count and end the wait below.
    const qsizetype registrations = watcher.items().size();

    reader.read().setHelperOwnsDetection(true);
    reader.exchange().synchronize();
    MenuExchangeChannel(group).post(MenuExchangeNotification::bitsUpdated);
    ASSERT_TRUE(waitUntil([&] { return watcher.items().size() > registrations; }))
            << "the item never came back: " << helper.output().toStdString();
    EXPECT_TRUE(waitUntil(hasSettingsRow)) << "the item came back without a menu that answers";

    helper.process().terminate();
    ASSERT_TRUE(helper.waitForExit());
}

