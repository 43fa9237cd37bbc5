// The recording clock, the session activity rules, and the login session read from the bus.
#include "ExchangeTestSupport.h"

#include "MurvaneMeetingKit/RecordingClock.h"
#include "MurvanePlatform/Session/LoginSession.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QThread>
#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::utcTime;

TEST(RecordingClock, ElapsedAndNextTick)
{
    const QDateTime s = utcTime("2024-05-01T10:00:00Z");
    EXPECT_NEAR(RecordingClock::elapsed(s, s.addMSecs(65400), 5), 60.4, 1e-9);
    EXPECT_EQ(RecordingClock::elapsed(s, s.addMSecs(65400), 70), 0);
    EXPECT_EQ(RecordingClock::nextTick(s.addMSecs(65400), s, 5), s.addMSecs(66010));
    EXPECT_EQ(RecordingClock::nextTick(s.addMSecs(65400), s, 70), s.addMSecs(71010));
}

TEST(SessionActivity, RulesOverTheSessionAttributes)
{
    using namespace SessionActivity;
    struct Case
    {
        const char *name;
        std::optional<QVariantMap> info;
        bool inUse;
        bool locked;
    };
    const std::vector<Case> cases{
            {"no session", std::nullopt, true, false},
            {"empty", QVariantMap{}, true, false},
            {"locked on console", QVariantMap{{screenIsLockedKey, true}, {onConsoleKey, true}}, false, true},
            {"not on console", QVariantMap{{onConsoleKey, false}}, false, false},
            {"lock as text", QVariantMap{{screenIsLockedKey, QStringLiteral("true")}}, true, false},
            {"unlocked on console", QVariantMap{{screenIsLockedKey, false}, {onConsoleKey, true}}, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isMachineInUse(c.info), c.inUse) << c.name;
        EXPECT_EQ(isScreenLocked(c.info), c.locked) << c.name;
    }
}

namespace {

// A stand-in login manager on the private session bus, served from a thread of its own.
class FakeLoginSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool active() const { return m_active; }
    bool lockedHint() const { return m_locked; }
    bool m_active = true;
    bool m_locked = true;
};

class FakeLoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint)
    {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31"));
    }
};

} // namespace

TEST(LoginSession, ReadsTheSessionOfThisProcess)
{
    // Nobody owns the manager's name on the session bus yet.
    EXPECT_FALSE(LoginSession::currentProperties(QDBusConnection::sessionBus()));

    QThread serving;
    serving.start();
    FakeLoginManager manager;
    FakeLoginSession session;
    manager.moveToThread(&serving);
    session.moveToThread(&serving);
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1/session/_31"), &session,
                                       QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(LoginSession::service));

    const auto properties = LoginSession::currentProperties(QDBusConnection::sessionBus());
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->value("Active"), QVariant(true));
    EXPECT_EQ(properties->value("LockedHint"), QVariant(true));

    service.unregisterService(LoginSession::service);
    service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/login1/session/_31"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    serving.quit();
    serving.wait();
    manager.moveToThread(QThread::currentThread());
    session.moveToThread(QThread::currentThread());
}

#include "RecordingClockTests.moc"
