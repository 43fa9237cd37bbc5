// The Notifications page against the real preferences of the test world.
#include "SettingsTestSupport.h"

#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRows.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

namespace murvane::test {
namespace {

using namespace Settings;

// Clicks the switches of the notifications page and checks what each click leaves behind: the
// stored defaults, the analytics event, the look of the other rows and the announcement. The
// fixture counts posts of "notificationPreferencesChanged" on the default center. That
// announcement arrives after the turn of the click, so the tests read stored values at once but
// wait for the count. A PermissionState is handed to each page and decides whether the banner
// shows and whether the switches can be used.
class SettingsNotificationsPageTest : public SettingsTest
{
protected:
    int announcements = 0;
    // Declared after the counter, so the counter is already initialised when the callback that
    // increments it is registered.
    NotificationCenter::Observation observation = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("notificationPreferencesChanged"), nullptr, nullptr, [this](const Notification &) { ++announcements; });

    static double opacity(QWidget *widget)
    {
        // A widget without a graphics effect, or with one of another type, gives a null cast and
        // counts as fully opaque, 1.0.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }
};

TEST_F(SettingsNotificationsPageTest, TheMasterSwitchStoresAnnouncesAndDimsTheOthers)
{
    PermissionState permission(true, false);
    auto root = makeRoot(Category::notifications, &permission);
    auto *master = find<SettingToggle>(*root, "settingsNotificationsMaster");
    auto *analysis = find<SettingToggle>(*root, "settingsNotificationsAnalysis");
    ASSERT_NE(master, nullptr);
    ASSERT_NE(analysis, nullptr);
    EXPECT_FALSE(find<QWidget>(*root, "settingsNotificationsBanner")->isVisibleTo(root.get()));

    QTest::mouseClick(master->findChild<Settings::SettingsSwitch *>(), Qt::LeftButton);
    EXPECT_FALSE(Notifications::Defaults::notificationsEnabled());
    EXPECT_EQ(root->viewModel().enableNotifications, CheckboxState::off);
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_configuration"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().value(QStringLiteral("meta.info")), QStringLiteral("Toggle Notifications"));
    EXPECT_EQ(announcements, 0) << "announced after this turn";
    ASSERT_TRUE(waitFor([&] { return announcements == 1; }));
    EXPECT_FALSE(analysis->isEnabled());
    // The dimming sits on the container around the other rows, so the effect is read from the
    // parent. In the denied case below, the master row itself carries it.
    EXPECT_DOUBLE_EQ(opacity(analysis->parentWidget()), 0.5);
    EXPECT_EQ(analysis->state(), CheckboxState::on) << "the others keep their own state";
    EXPECT_TRUE(Notifications::Defaults::finishAnalysis());
}

TEST_F(SettingsNotificationsPageTest, TwoSwitchesInOneTurnAreAnnouncedOnceAndTheMasterIsUntouched)
{
    PermissionState permission(true, false);
    auto root = makeRoot(Category::notifications, &permission);
    QTest::mouseClick(find<SettingToggle>(*root, "settingsNotificationsAnalysis")->findChild<Settings::SettingsSwitch *>(), Qt::LeftButton);
    QTest::mouseClick(find<SettingToggle>(*root, "settingsNotificationsEvents")->findChild<Settings::SettingsSwitch *>(), Qt::LeftButton);
    EXPECT_FALSE(Notifications::Defaults::finishAnalysis());
    EXPECT_FALSE(Notifications::Defaults::notificationsEvents());
    EXPECT_TRUE(Notifications::Defaults::notificationsEnabled());
    // Waiting for "more than zero" and then running the event loop once more gives a second,
    // separately queued announcement the chance to arrive. Waiting for exactly one would stop at
    // the first and miss it.
    ASSERT_TRUE(waitFor([&] { return announcements > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(announcements, 1);
}

TEST_F(SettingsNotificationsPageTest, WithoutPermissionTheBannerShowsAndNothingCanBeFlipped)
{
    PermissionState permission(false, true);
    auto root = makeRoot(Category::notifications, &permission);
    auto *master = find<SettingToggle>(*root, "settingsNotificationsMaster");
    EXPECT_TRUE(find<QWidget>(*root, "settingsNotificationsBanner")->isVisibleTo(root.get()));
    EXPECT_FALSE(master->isEnabled());
    EXPECT_DOUBLE_EQ(opacity(master), 0.5);
    // The click on the disabled switch must leave no trace: the stored value stays on and no
    // configuration event is recorded.
    QTest::mouseClick(master->findChild<Settings::SettingsSwitch *>(), Qt::LeftButton);
    EXPECT_TRUE(Notifications::Defaults::notificationsEnabled());
    EXPECT_TRUE(eventsNamed(QStringLiteral("app_configuration")).isEmpty());
    const QString suffix = QStringLiteral("light");
    renderWidget(*root, QStringLiteral("settings-notifications-denied-") + suffix);

    // Granted while the window is open: the page follows.
    permission.set(true, false);
    EXPECT_TRUE(master->isEnabled());
    EXPECT_FALSE(find<QWidget>(*root, "settingsNotificationsBanner")->isVisibleTo(root.get()));
    for (bool dark : {false, true}) {
        setDark(dark);
        // A new page is built after each theme change, so the picture shows a page that started in
        // that theme.
        auto shown = makeRoot(Category::notifications, &permission);
        renderWidget(*shown, QStringLiteral("settings-notifications-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace
} // namespace murvane::test
