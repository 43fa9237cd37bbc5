// Permissions on Linux: notifications follow a notification server on the private session bus
// (one the test registers), the permission objects' first values, and the permission centre and
// notifications banner rendered offscreen for a person to look at.
#include "Murvane/Permissions/PermissionViews.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/Root/NotificationDefaults.h"
#include "Murvane/StatusItem/StatusItemController.h"
#include "Murvane/StatusItem/StatusItemMenu.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>

#include <atomic>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// The smallest notification server: it answers GetServerInformation.
class PermissionTestNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public Q_SLOTS:
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("murvane-test");
    }
};

bool permissionWait(const std::function<bool()> &condition)
{
    return test::waitUntil(condition, 2000);
}

void renderPermissionWidget(QWidget &widget, const QString &name, bool dark)
{
    QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x20));
        palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
        palette.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    }
    widget.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
    widget.resize(widget.sizeHint().expandedTo(QSize(480, 0)));
    const QString folder = QDir::currentPath() + QStringLiteral("/rendered/permissions");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
}

class PermissionTest : public ::testing::Test
{
protected:
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)};
    ScopedClock scopedClock{clock};
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
};

} // namespace

TEST_F(PermissionTest, NotificationsFollowTheServerOnTheBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    if (bus.interface()->isServiceRegistered(name))
        GTEST_SKIP() << "a notification server already runs on this bus";
    EXPECT_FALSE(SystemPermissionService::checkNotificationsServer());
    EXPECT_EQ(SystemPermissionService::authorizationState(SystemPermission::notifications),
              (SystemPermissionService::AuthorizationState{false, true}));

    PermissionTestNotificationServer server;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(name));
    std::optional<SystemPermissionService::Result> result;
    int changes = 0;
    NotificationCenter::Observation observation = NotificationCenter::defaultCenter().addObserver(
            SystemPermissionService::stateChangedNotification, nullptr, nullptr, [&](const Notification &) { ++changes; });
    SystemPermissionService::requestPermission(SystemPermission::notifications, analytics::Placement::main,
                                               [&](SystemPermissionService::Result r) { result = r; });
    ASSERT_TRUE(permissionWait([&] { return result.has_value() && changes == 1; }));
    EXPECT_EQ(*result, SystemPermissionService::Result(true));
    EXPECT_TRUE(PermissionState::sharedNotifications().granted());
    EXPECT_FALSE(PermissionState::sharedNotifications().showBanner());
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    EXPECT_FALSE(SystemPermissionService::checkNotificationsServer());
}

TEST_F(PermissionTest, AudioTapStateComesFromTheStoredPreference)
{
    EXPECT_EQ(SystemPermissionService::authorizationState(SystemPermission::audioTap),
              (SystemPermissionService::AuthorizationState{false, true}));
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), true);
    EXPECT_EQ(SystemPermissionService::authorizationState(SystemPermission::audioTap),
              (SystemPermissionService::AuthorizationState{true, false}));
    EXPECT_TRUE(SystemPermissionService::authorizationState(SystemPermission::calendar).granted);
}

TEST_F(PermissionTest, BannerPressesMoveTheSkipDate)
{
    int done = 0;
    NotificationsPermissionBanner banner(true, [&] { ++done; });
    banner.skip();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Notifications::Defaults::notificationsBannerSkipDate(), clock.now());
    clock.advance(60);
    banner.allow();
    EXPECT_EQ(Notifications::Defaults::notificationsBannerSkipDate(), clock.now());
    ASSERT_TRUE(permissionWait([&] { return done == 2; }));
    NotificationsPermissionBanner plain(false, {});
    EXPECT_EQ(plain.findChild<QPushButton *>(QStringLiteral("skipButton")), nullptr);
}

TEST_F(PermissionTest, PermissionCenterConfirmClosesAndIsRenderedForReview)
{
    int closed = 0;
    PermissionCenterView view([&] { ++closed; });
    view.show();
    EXPECT_TRUE(preferences.value(QStringLiteral("recordings_requestPermissionsViewShown")).toBool());
    view.confirm();
    EXPECT_EQ(closed, 1);
    for (bool dark : {false, true})
        renderPermissionWidget(view, QStringLiteral("permission-center"), dark);
    for (bool dark : {false, true}) {
        NotificationsPermissionBanner banner(true, {});
        renderPermissionWidget(banner, QStringLiteral("notifications-banner"), dark);
    }
}

#include "PermissionTests.moc"

// The status item's system-audio item reads whether the default output's monitor can be recorded on
// the real sound server, not only what the last request stored.
TEST_F(PermissionTest, StatusItemReadsTheDefaultOutputMonitor)
{
    std::atomic<int> probe{-1};
    QThreadPool::globalInstance()->start([&probe] { probe = SystemPermissionService::probeAudioTap() ? 1 : 0; });
    ASSERT_TRUE(permissionWait([&] { return probe != -1; }));
    if (probe == 0)
        GTEST_SKIP() << "the sound server has no recordable output monitor";
    ASSERT_FALSE(StatusMenuState::current().systemAudioPermission);
    StatusItemController controller(false);
    EXPECT_TRUE(permissionWait([] { return StatusMenuState::current().systemAudioPermission; }));
    EXPECT_TRUE(SystemPermissionService::authorizationState(SystemPermission::audioTap).granted);
}
