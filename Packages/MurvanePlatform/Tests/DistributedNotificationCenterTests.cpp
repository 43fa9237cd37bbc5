// Notifications on the session bus, and the names and peers behind them.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace murvane;

namespace {

bool waitFor(const std::function<bool()> &condition, int milliseconds = 5000)
{
    return test::waitUntil(condition, milliseconds);
}

} // namespace

TEST(DistributedNotificationCenter, NamesWithDotsTravelAndOnlyTheirObserversHear)
{
    // The center, the observers and the posts share one process, so the sender that is heard must
    // be this process itself: `isSelf` is set and the name is the session bus connection's own.
    DBusDistributedNotificationCenter center;
    QList<NotificationSender> heard;
    int others = 0;
    {
        auto observation = center.addObserver("ai.murvane.tests.one.with.dots",
                                              [&](const NotificationSender &sender) { heard.append(sender); });
        auto other = center.addObserver("ai.murvane.tests.two", [&](const NotificationSender &) { ++others; });
        center.post("ai.murvane.tests.one.with.dots");
        ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }));
        EXPECT_TRUE(heard.first().isSelf);
        EXPECT_EQ(heard.first().uniqueName, QDBusConnection::sessionBus().baseService());
        // Silence cannot be waited for as a condition, so the loop spins for a fixed 100 ms to
        // give a stray delivery time to show up.
        test::spinFor(100);
        EXPECT_EQ(others, 0);
    }
    // Both observations ended with the block above. The same post must now reach nobody, so the
    // count stays at 1.
    center.post("ai.murvane.tests.one.with.dots");
    test::spinFor(100);
    EXPECT_EQ(heard.size(), 1);
}

TEST(SessionBus, NameElementsAreMadeValid)
{
    EXPECT_EQ(SessionBus::nameElement("status"), "status");
    // An element of a bus name may not begin with a digit, so one that does gets an underscore in
    // front. An empty name becomes a lone underscore.
    EXPECT_EQ(SessionBus::nameElement("9lives"), "_9lives");
    EXPECT_EQ(SessionBus::nameElement("a b/c"), "a_b_c");
    EXPECT_EQ(SessionBus::nameElement(""), "_");
}

TEST(SessionBus, OwnersArePeersWithTheirProcess)
{
    // The process id in the name keeps test runs on the same bus from competing for it.
    const QString name = QStringLiteral("ai.murvane.tests.owner%1").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(SessionBus::nameOwner(name));
    EXPECT_FALSE(SessionBus::watchedNameOwner(name));

    // Two private connections have two unique names on the bus, so one process can play both the
    // running instance and the newcomer.
    QDBusConnection first = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "owner-first");
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "owner-second");
    ASSERT_TRUE(SessionBus::requestName(name, first));
    EXPECT_FALSE(SessionBus::requestName(name, second)); // a running instance keeps its name
    EXPECT_EQ(SessionBus::nameOwner(name), first.baseService());
    // `nameOwner` is right at once, but the watched owner follows by itself after a change, so it
    // gets time to catch up.
    ASSERT_TRUE(waitFor([&] { return SessionBus::watchedNameOwner(name) == first.baseService(); }));

    SessionBus::releaseName(name, first);
    ASSERT_TRUE(SessionBus::requestName(name, second));
    ASSERT_TRUE(waitFor([&] { return SessionBus::watchedNameOwner(name) == second.baseService(); }));

    const auto peer = SessionBus::peerProcess(second.baseService());
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uid, uint(getuid()));
    // Both connections were opened here, so the peer behind the second one is this very process.
    EXPECT_EQ(peer->pid, uint(QCoreApplication::applicationPid()));
    EXPECT_EQ(QFileInfo(peer->executable).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_FALSE(SessionBus::peerProcess(":1.999999"));

    SessionBus::releaseName(name, second);
    EXPECT_TRUE(waitFor([&] { return !SessionBus::watchedNameOwner(name); }));
    // A bus connection closes only when its last QDBusConnection object is gone, so the two copies
    // are dropped before the disconnects.
    first = second = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus("owner-first");
    QDBusConnection::disconnectFromBus("owner-second");
}
