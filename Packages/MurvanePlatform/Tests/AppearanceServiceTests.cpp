// The appearance from the settings portal on the private test bus: light without a portal, the
// portal's colour scheme and contrast and their changes when one runs.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/SettingsPortal.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace murvane;

namespace {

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
    murvane::test::SettingsPortal portal(1);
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

// The desktop's high-contrast setting: read at start, then followed through SettingChanged.
TEST(PortalAppearanceService, FollowsThePortalsContrast)
{
    murvane::test::SettingsPortal portal(0);
    ASSERT_TRUE(portal.isRegistered());
    portal.changeContrast(1); // before the service exists: only its read can find it
    PortalAppearanceService service;
    QSignalSpy changes(&service, &AppearanceService::contrastChanged);
    ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000))) << "the high contrast set at start was not read";
    EXPECT_TRUE(service.prefersHighContrast());
    EXPECT_FALSE(service.isDark()) << "contrast is not the colour scheme";

    portal.changeContrast(0);
    ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000)));
    EXPECT_FALSE(service.prefersHighContrast());
    portal.changeContrast(1);
    ASSERT_TRUE(changes.wait(murvane::test::hangGuard(5000)));
    EXPECT_TRUE(service.prefersHighContrast());
}

// The desktop's animations switch: off asks for reduced motion, read at start and then followed;
// a desktop that has no such setting keeps full motion.
TEST(PortalAppearanceService, FollowsTheDesktopsAnimationsSwitch)
{
    {
        murvane::test::SettingsPortal portal(0);
        ASSERT_TRUE(portal.isRegistered());
        PortalAppearanceService service;
        QSignalSpy changes(&service, &AppearanceService::appearanceChanged);
        EXPECT_FALSE(changes.wait(300));
        EXPECT_FALSE(service.prefersReducedMotion()) << "a desktop without the setting asked for reduced motion";
    }
    murvane::test::SettingsPortal portal(0);
    ASSERT_TRUE(portal.isRegistered());
    portal.changeAnimations(false); // before the service exists: only its read can find it
    PortalAppearanceService service;
    EXPECT_TRUE(murvane::test::waitUntil([&] { return service.prefersReducedMotion(); }))
            << "animations turned off at start were not read as reduced motion";
    EXPECT_FALSE(service.isDark()) << "the animations switch is not the colour scheme";
    portal.changeAnimations(true);
    EXPECT_TRUE(murvane::test::waitUntil([&] { return !service.prefersReducedMotion(); }))
            << "turning animations on did not come through";
    portal.changeAnimations(false);
    EXPECT_TRUE(murvane::test::waitUntil([&] { return service.prefersReducedMotion(); }))
            << "turning animations off did not come through";
}

// Run as its own process by the test below: the service is the first thing there to meet the bus's
// variant type, as in the program, where nothing else has used it by the time the theme reads it.
TEST(PortalAppearanceServiceChild, TurnsDarkOnTheDesktopsSwitch)
{
    if (qEnvironmentVariableIsEmpty("MURVANE_APPEARANCE_CHILD"))
        GTEST_SKIP() << "run by PortalAppearanceService.FollowsTheSwitchInAFreshProcess";
    PortalAppearanceService service;
    EXPECT_TRUE(murvane::test::waitUntil([&] { return service.isDark(); }, 10000))
            << "the portal's switch to dark never reached the service";
}

// The switch on the desktop while the program runs: the portal announces the new scheme with its
// SettingChanged signal, and a process that had not yet used the bus's variant type follows it.
TEST(PortalAppearanceService, FollowsTheSwitchInAFreshProcess)
{
    murvane::test::SettingsPortal portal(0);
    ASSERT_TRUE(portal.isRegistered());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MURVANE_APPEARANCE_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PortalAppearanceServiceChild.TurnsDarkOnTheDesktopsSwitch"});
    ASSERT_TRUE(murvane::test::waitForStarted(child));
    // The desktop announces the switch until the child has seen it (it leaves once dark).
    QTimer announce;
    QObject::connect(&announce, &QTimer::timeout, [&] { portal.change(1); });
    announce.start(100);
    // Longer than the child's own wait, whose failure names the fault.
    const bool ended = murvane::test::waitUntil([&] { return child.state() == QProcess::NotRunning; },
                                                murvane::test::kHangGuardMs + 60000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the child hung";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the child did not follow the desktop's switch to dark";
}

// The person's own session bus (the desktop's portal goes there) and `make run`'s relay on this
// process's bus, which has no portal of its own.
class RelayedDesktop
{
public:
    // Starts the desktop's bus; the relay follows once the portal is there (`startRelay`).
    ::testing::AssertionResult startBus()
    {
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import dbus, gi")})
            != 0)
            return ::testing::AssertionFailure()
                    << "/usr/bin/python3 lacks dbus or gi (scripts/bootstrap installs python3-dbus and python3-gi)";
        m_desktopBus.start(QStringLiteral("dbus-daemon"),
                           {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1")});
        if (!murvane::test::waitForStarted(m_desktopBus))
            return ::testing::AssertionFailure() << "dbus-daemon did not start";
        if (!murvane::test::waitUntil([&] { return m_desktopBus.canReadLine(); }))
            return ::testing::AssertionFailure() << "the desktop's bus gave no address";
        m_address = QString::fromUtf8(m_desktopBus.readLine()).trimmed();
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult startRelay()
    {
        m_relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_relay.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MURVANE_APPEARANCE_RELAY), m_address});
        if (!murvane::test::waitUntil([&] { return m_relay.canReadLine() || m_relay.state() == QProcess::NotRunning; }))
            return ::testing::AssertionFailure() << "the relay said nothing";
        const QByteArray said = m_relay.readLine().trimmed();
        if (said != "ready")
            return ::testing::AssertionFailure() << "the relay did not take the portal's name: " << said.toStdString();
        return ::testing::AssertionSuccess();
    }
    ~RelayedDesktop()
    {
        for (QProcess *process : {&m_relay, &m_desktopBus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            murvane::test::waitForFinished(*process);
        }
    }
    const QString &address() const { return m_address; }

private:
    QProcess m_desktopBus;
    QProcess m_relay;
    QString m_address;
};

// `make run` keeps the application on a bus of its profile's own: the relay answers there for the
// person's settings portal, so the application starts in the desktop's look and follows its switch.
TEST(PortalAppearanceService, FollowsTheDesktopThroughTheRunProfilesRelay)
{
    RelayedDesktop desktop;
    ASSERT_TRUE(desktop.startBus());
    // The desktop's portal, dark.
    QProcessEnvironment onTheDesktop = QProcessEnvironment::systemEnvironment();
    onTheDesktop.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.address());
    QProcess portal;
    portal.setProcessEnvironment(onTheDesktop);
    portal.start(QStringLiteral(MURVANE_SETTINGS_PORTAL_PROGRAM), {QStringLiteral("dark")});
    ASSERT_TRUE(murvane::test::waitUntil([&] { return portal.canReadLine() || portal.state() == QProcess::NotRunning; }));
    ASSERT_EQ(portal.readLine().trimmed(), "ready") << portal.readAllStandardError().toStdString();
    const auto stop = qScopeGuard([&] {
        portal.terminate();
        murvane::test::waitForFinished(portal);
    });
    ASSERT_TRUE(desktop.startRelay());

    PortalAppearanceService service;
    EXPECT_TRUE(murvane::test::waitUntil([&] { return service.isDark(); })) << "the desktop's dark look was not read";
    portal.write("light\n");
    EXPECT_TRUE(murvane::test::waitUntil([&] { return !service.isDark(); })) << "the switch to light did not come through";
    portal.write("dark\n");
    EXPECT_TRUE(murvane::test::waitUntil([&] { return service.isDark(); })) << "the switch to dark did not come through";

    // Only the appearance is answered: another setting is not found, as on a desktop without it.
    QDBusMessage other = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                        QStringLiteral("/org/freedesktop/portal/desktop"),
                                                        QStringLiteral("org.freedesktop.portal.Settings"),
                                                        QStringLiteral("Read"));
    other << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("gtk-theme");
    const QDBusMessage answer = QDBusConnection::sessionBus().call(other);
    EXPECT_EQ(answer.errorName(), QStringLiteral("org.freedesktop.portal.Error.NotFound"));
}

// The desktop's animations switch reaches the application through the relay too: turned off before
// it starts, the application starts with reduced motion, and it follows the switch while it runs.
TEST(PortalAppearanceService, FollowsTheDesktopsReducedMotionThroughTheRunProfilesRelay)
{
    RelayedDesktop desktop;
    ASSERT_TRUE(desktop.startBus());
    murvane::test::SettingsPortal portal(0, desktop.address());
    ASSERT_TRUE(portal.isRegistered()) << "the desktop's portal did not take its name";
    portal.changeAnimations(false);
    ASSERT_TRUE(desktop.startRelay());

    PortalAppearanceService service;
    EXPECT_TRUE(murvane::test::waitUntil([&] { return service.prefersReducedMotion(); }))
            << "the desktop's animations turned off were not read as reduced motion";
    portal.changeAnimations(true);
    EXPECT_TRUE(murvane::test::waitUntil([&] { return !service.prefersReducedMotion(); }))
            << "turning the desktop's animations on did not come through";
    portal.changeAnimations(false);
    EXPECT_TRUE(murvane::test::waitUntil([&] { return service.prefersReducedMotion(); }))
            << "turning the desktop's animations off did not come through";
}

} // namespace
