// The appearance from the settings portal on the private test bus: light without a portal, the
// portal's colour scheme and its changes when one runs.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace murvane;

namespace {

// A settings portal answering "color-scheme" with a fixed value, on its own bus connection.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakeSettingsPortal(uint scheme)
        : m_scheme(scheme), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal"))
    {
        m_bus.registerObject("/org/freedesktop/portal/desktop", this, QDBusConnection::ExportAllSlots);
        m_registered = m_bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~FakeSettingsPortal() override
    {
        m_bus.unregisterService("org.freedesktop.portal.Desktop");
        m_bus.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus("fake-portal");
    }
    bool isRegistered() const { return m_registered; }

    void change(uint scheme)
    {
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                                         "SettingChanged");
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(m_scheme));
        m_bus.send(signal);
    }

public Q_SLOTS:
    // As real portals do, Read wraps the value in a second variant.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme)));
    }

private:
    uint m_scheme;
    QDBusConnection m_bus;
    bool m_registered = false;
};

TEST(PortalAppearanceService, IsLightWhenNoPortalAnswers)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests run on a private session bus";
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.portal.Desktop"));
    PortalAppearanceService service;
    QSignalSpy changes(&service, &AppearanceService::appearanceChanged);
    EXPECT_FALSE(changes.wait(300)); // the failed read changes nothing
    EXPECT_FALSE(service.isDark());
}

TEST(PortalAppearanceService, FollowsThePortalsColourScheme)
{
    FakeSettingsPortal portal(1);
    ASSERT_TRUE(portal.isRegistered());
    PortalAppearanceService service;
    QSignalSpy changes(&service, &AppearanceService::appearanceChanged);
    ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000)));
    EXPECT_TRUE(service.isDark());

    portal.change(2);
    ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000)));
    EXPECT_FALSE(service.isDark());
    portal.change(1);
    ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000)));
    EXPECT_TRUE(service.isDark());
    portal.change(0); // no preference reads as light
    ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000)));
    EXPECT_FALSE(service.isDark());
}

} // namespace

#include "AppearanceServiceTests.moc"
