// Permissions on Linux: notifications follow a notification server on the private session bus
// (one the test registers), the permission objects' first values, the permission rows' slow reads
// (the sound server one caller at a time, a notification answer that comes after its rows are
// gone), and the permission centre and notifications banner rendered offscreen for a person to
// look at.
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Permissions/PermissionRowsModel.h"
#include "Murvane/Permissions/PermissionViews.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/StatusItem/StatusItemController.h"
#include "Murvane/StatusItem/StatusItemMenu.h"

#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/AudioInput/MicrophoneService.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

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

// A notification server on a connection of its own that holds every answer until told to give it.
class HeldNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit HeldNotificationServer(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }
    qsizetype heldCalls() const { return m_held.size(); }
    void answerHeldCalls()
    {
        for (const QDBusMessage &call : std::exchange(m_held, {}))
            m_bus.send(call.createReply(QVariantList{QStringLiteral("murvane-test"), QStringLiteral("test"),
                                                     QStringLiteral("1"), QStringLiteral("1.2")}));
    }

public Q_SLOTS:
    QString GetServerInformation(QString &, QString &, QString &)
    {
        setDelayedReply(true);
        m_held.append(message());
        return {};
    }

private:
    QDBusConnection m_bus;
    QList<QDBusMessage> m_held;
};

// A sound server that notes how many callers it has at once; connecting takes a moment, as a first
// connection to a real one does, and never sticks, so every read connects.
class CallerCountingAudioSystem final : public AudioSystem
{
public:
    tl::expected<void, AudioError> connect() override
    {
        const int inside = ++m_inside;
        int most = m_mostAtOnce.load();
        while (inside > most && !m_mostAtOnce.compare_exchange_weak(most, inside)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --m_inside;
        ++m_connects;
        return {};
    }
    bool isConnected() const override { return false; }
    QList<AudioDevice> inputDevices() const override
    {
        AudioDevice microphone;
        microphone.uniqueID = QStringLiteral("microphone");
        microphone.name = QStringLiteral("Microphone");
        microphone.serverIndex = 1;
        return {microphone};
    }
    QList<AudioDevice> outputDevices() const override { return {}; }
    QString defaultInputUID() const override { return QStringLiteral("microphone"); }
    QString defaultOutputUID() const override { return {}; }
    std::unique_ptr<AudioInputStream> createInputStream() override { return nullptr; }

    int connects() const { return m_connects; }
    int mostAtOnce() const { return m_mostAtOnce; }

private:
    std::atomic<int> m_inside = 0;
    std::atomic<int> m_mostAtOnce = 0;
    std::atomic<int> m_connects = 0;
};

// A sound server without microphones whose first connection waits until the test lets it
// answer: the rows are refreshed, then the test decides what is gone by the time it answers.
class HeldAudioSystem final : public AudioSystem
{
public:
    HeldAudioSystem() { AudioSystem::setShared(this); }
    // A test that stops early still lets the queue go before the server is gone.
    ~HeldAudioSystem() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_answers = 1 << 20;
            m_changed.notify_all();
        }
        AudioInput::halQueue().waitForDone();
        AudioSystem::setShared(nullptr);
    }

    tl::expected<void, AudioError> connect() override
    {
        std::unique_lock lock(m_mutex);
        ++m_asked;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_answers > 0; });
        --m_answers;
        return {};
    }
    bool isConnected() const override { return false; }
    QList<AudioDevice> inputDevices() const override { return {}; }
    QList<AudioDevice> outputDevices() const override { return {}; }
    QString defaultInputUID() const override { return {}; }
    QString defaultOutputUID() const override { return {}; }
    std::unique_ptr<AudioInputStream> createInputStream() override { return nullptr; }

    int asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    void answer()
    {
        std::lock_guard lock(m_mutex);
        ++m_answers;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_asked = 0;
    int m_answers = 0;
};

// An in-memory store that counts the reads made from a thread other than the one it lives on.
class ThreadNotingPreferencesStore final : public PreferencesStore
{
public:
    QVariant value(const QString &key) const override
    {
        if (QThread::currentThread() != thread())
            ++m_otherThreadReads;
        std::lock_guard lock(m_mutex);
        return m_values.value(key);
    }
    void setValue(const QString &key, const QVariant &value) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_values.insert(key, value);
        }
        Q_EMIT valueChanged(key);
    }
    void removeValue(const QString &key) override
    {
        std::lock_guard lock(m_mutex);
        m_values.remove(key);
    }
    QStringList keys() const override
    {
        std::lock_guard lock(m_mutex);
        return m_values.keys();
    }
    bool transaction(const std::function<void(QVariantMap &values)> &body) override
    {
        std::lock_guard lock(m_mutex);
        body(m_values);
        return true;
    }
    int otherThreadReads() const { return m_otherThreadReads; }

private:
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    mutable std::atomic<int> m_otherThreadReads = 0;
};

bool permissionWait(const std::function<bool()> &condition)
{
    return test::waitUntil(condition, 2000);
}

// The program's own check of the notification server, waited for; none when the bus never answered.
std::optional<bool> askNotificationsServer()
{
    QObject context;
    std::optional<bool> answer;
    SystemPermissionService::checkNotificationsServer(&context, [&answer](bool answered) { answer = answered; });
    permissionWait([&] { return answer.has_value(); });
    return answer;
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
    EXPECT_EQ(askNotificationsServer(), std::optional<bool>(false)) << "no notification server runs, yet the check found one (or never answered)";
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
    EXPECT_EQ(askNotificationsServer(), std::optional<bool>(false)) << "no notification server runs, yet the check found one (or never answered)";
}

// After a start nothing has asked the desktop yet: the notifications service asks at once, so the
// settings' switches, banner and badge show notifications allowed while a server answers, and ask
// again when the permission is announced as changed.
TEST_F(PermissionTest, AfterAStartTheNotificationsPermissionFollowsTheDesktopsAnswer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    if (bus.interface()->isServiceRegistered(name))
        GTEST_SKIP() << "a notification server already runs on this bus";
    PermissionTestNotificationServer server;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(name));
    // As a new process has it: not known, shown as not allowed.
    PermissionState &permission = PermissionState::sharedNotifications();
    permission.set(false, false);
    {
        Notifications::Service service;
        ASSERT_TRUE(permissionWait([&] { return permission.granted(); }));
        EXPECT_FALSE(permission.showBanner());

        bus.unregisterService(name);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        NotificationCenter::defaultCenter().post(
                SystemPermissionService::stateChangedNotification, nullptr,
                {{QStringLiteral("permission"),
                  SystemPermissionService::debugDescription(SystemPermission::notifications)}});
        ASSERT_TRUE(permissionWait([&] { return !permission.granted() && permission.showBanner(); }));
    }
    permission.set(false, false);
}

TEST_F(PermissionTest, PermissionRowsReadTheSoundServerOneCallAtATime)
{
    // Rows shown in several places refresh together (the window shown, the application active).
    CallerCountingAudioSystem sound;
    AudioSystem::setShared(&sound);
    std::vector<std::unique_ptr<PermissionRowsModel>> rows;
    for (int i = 0; i < 4; ++i) {
        rows.push_back(std::make_unique<PermissionRowsModel>(analytics::Placement::settings));
        rows.back()->refreshStates();
    }
    const bool read = test::waitUntil([&] { return sound.connects() >= 4; }, 10000);
    AudioInput::halQueue().waitForDone();
    AudioSystem::setShared(nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(sound.mostAtOnce(), 1);
}

TEST_F(PermissionTest, TheStoredMicrophoneGrantIsReadOnTheRowsThreadAfterTheSoundServerAnswers)
{
    // No microphone yet: the row falls back to the grant stored by an earlier request.
    HeldAudioSystem sound;
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace(workspace);
    auto store = std::make_unique<ThreadNotingPreferencesStore>();
    store->setValue(QString::fromLatin1(MicrophoneService::grantConfirmedKey), true);
    auto installed = std::make_unique<ScopedPreferences>(*store);
    auto rows = std::make_unique<PermissionRowsModel>(analytics::Placement::settings);
    rows->refreshStates();
    ASSERT_TRUE(permissionWait([&] { return sound.asked() == 1; }));
    sound.answer();
    ASSERT_TRUE(test::waitUntil([&] { return !rows->isRefreshing(); }, 8000));
    EXPECT_TRUE(rows->isGranted(PermissionRow::microphone));

    // The rows and their store go while the server is still to answer, as when a window closes
    // during a slow first connection: the late answer touches neither.
    rows->refreshStates();
    ASSERT_TRUE(permissionWait([&] { return sound.asked() == 2; }));
    rows.reset();
    installed.reset();
    const int readsBefore = store->otherThreadReads();
    store.reset();
    sound.answer();
    AudioInput::halQueue().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(readsBefore, 0) << "the sound server's queue read the preferences store";
}

TEST_F(PermissionTest, RowsGoneBeforeTheNotificationServerAnswersDropTheAnswer)
{
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(name))
        GTEST_SKIP() << "a notification server already runs on this bus";
    // A connection of this run's own: one of an earlier run may still be closing.
    static int runs = 0;
    const QString connectionName = QStringLiteral("held-notification-server-%1").arg(++runs);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    ASSERT_TRUE(bus.isConnected());
    HeldNotificationServer server(bus);
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(name));

    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace(workspace);
    auto rows = std::make_unique<PermissionRowsModel>(analytics::Placement::settings);
    rows->refreshStates();
    // (Calls that waited for the bus to start a server on demand reach this one too.)
    ASSERT_TRUE(permissionWait([&] { return server.heldCalls() >= 1; }));
    rows.reset();
    // The answer for the rows that are gone is dropped.
    server.answerHeldCalls();
    QCoreApplication::processEvents();

    // New rows take the server's answer.
    auto again = std::make_unique<PermissionRowsModel>(analytics::Placement::settings);
    again->refreshStates();
    ASSERT_TRUE(test::waitUntil(
            [&] {
                server.answerHeldCalls();
                return !again->isRefreshing();
            },
            4000));
    EXPECT_TRUE(again->isGranted(PermissionRow::notifications));
    bus.unregisterService(name);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(connectionName);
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

// A calendar request the desktop could not answer is recorded as an error with its reason, a
// refusal as a result, as the analytics service receives them.
TEST_F(PermissionTest, ACalendarRequestThatFailedIsRecordedWithItsReason)
{
    test::LoopbackAnalytics analytics;
    for (const bool fails : {true, false}) {
        CalendarAccess::setSource(
                {.status = [] { return CalendarAuthorizationStatus::notDetermined; },
                 .request =
                         [fails](std::function<void(tl::expected<bool, QString>)> answer) {
                             if (fails)
                                 answer(tl::make_unexpected(QStringLiteral("The calendar portal is missing")));
                             else
                                 answer(false);
                         }});
        std::optional<bool> failed;
        SystemPermissionService::requestPermission(SystemPermission::calendar, analytics::Placement::settings,
                                                   [&](SystemPermissionService::Result result) { failed = !result; });
        ASSERT_TRUE(permissionWait([&] { return failed.has_value(); }));
        EXPECT_EQ(*failed, fails);
    }
    CalendarAccess::resetSource();
    QStringList seen;
    for (const test::LoopbackAnalytics::Event &event : analytics.events())
        seen << event.info() + u'|' + event.properties.value("permission").toString() + u'|'
                        + event.properties.value("placement").toString() + u'|'
                        + event.properties.value("action").toString() + u'|'
                        + event.properties.value("error").toString();
    EXPECT_EQ(seen,
              (QStringList{"Calendar Permission Error|calendar|settings||The calendar portal is missing",
                           "Calendar Permission Result|calendar|settings|deny|"}));
}

// A refused microphone (a sound server that offers none, or one that cannot be asked) fails the
// request with "permissionDenied" before it is logged with its reason and recorded after the
// microphone service's own "deny".
TEST_F(PermissionTest, ARefusedMicrophoneFailsThenIsLoggedAndRecordedWithItsReason)
{
    struct Case
    {
        const char *name;
        std::optional<AudioError> connectError;
        QString reason;
    };
    const QList<Case> cases{
            {"no microphone, only the speakers' monitor", std::nullopt,
             QStringLiteral("permissionDenied: no usable microphone")},
            {"no sound server",
             AudioError{-1, QStringLiteral("pa_context_connect"), QStringLiteral("Connection refused")},
             QStringLiteral("permissionDenied: The sound server cannot be reached (Connection refused)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudioSystem fake;
        AudioDevice monitor;
        monitor.uniqueID = QStringLiteral("speakers.monitor");
        monitor.name = QStringLiteral("Monitor of Speakers");
        monitor.serverIndex = 5;
        monitor.isMonitor = true;
        fake.setInputDevices({monitor});
        fake.setConnectError(c.connectError);
        AudioSystem::setShared(&fake);
        const auto restore = qScopeGuard([] { AudioSystem::setShared(nullptr); });
        test::LoopbackAnalytics analytics;
        test::LogCapture logs;
        std::optional<SystemPermissionService::Result> answer;
        QStringList recordedBeforeTheAnswer;
        SystemPermissionService::requestPermission(
                SystemPermission::microphone, analytics::Placement::onboarding,
                [&](SystemPermissionService::Result result) {
                    answer = result;
                    for (const auto &event : analytics.events())
                        recordedBeforeTheAnswer << event.info();
                    EXPECT_TRUE(logs.texts().filter(QStringLiteral("microphone permission")).isEmpty())
                            << "logged before the answer";
                });
        ASSERT_TRUE(permissionWait([&] { return answer.has_value() && analytics.events().size() >= 2; }));
        ASSERT_FALSE(*answer);
        EXPECT_EQ(answer->error(), QStringLiteral("permissionDenied"));
        EXPECT_EQ(recordedBeforeTheAnswer, QStringList{QStringLiteral("Microphone Permission Result")});
        QStringList seen;
        for (const auto &event : analytics.events())
            seen << event.info() + u'|' + event.properties.value("permission").toString() + u'|'
                            + event.properties.value("placement").toString() + u'|'
                            + event.properties.value("action").toString() + u'|'
                            + event.properties.value("error").toString();
        EXPECT_EQ(seen,
                  (QStringList{QStringLiteral("Microphone Permission Result|microphone|onboarding|deny|"),
                               QStringLiteral("Microphone Permission Error|microphone|onboarding||") + c.reason}));
        bool logged = false;
        for (const auto &entry : logs.entries())
            if (entry.text.contains(QStringLiteral("Failed to get microphone permission: ") + c.reason)) {
                logged = true;
                EXPECT_EQ(entry.type, SystemLogger::Type::error);
            }
        EXPECT_TRUE(logged) << logs.texts().join(u'\n').toStdString();
    }
}

// The calendar's answer sets the shared permission and its banner; only a grant is announced.
TEST_F(PermissionTest, ACalendarAnswerSetsItsBannerAndOnlyAGrantIsAnnounced)
{
    int announced = 0;
    const NotificationCenter::Observation observation = NotificationCenter::defaultCenter().addObserver(
            SystemPermissionService::stateChangedNotification, nullptr, nullptr, [&](const Notification &notification) {
                if (notification.userInfo.value(QStringLiteral("permission"))
                    == SystemPermissionService::debugDescription(SystemPermission::calendar))
                    ++announced;
            });
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted ? "granted" : "refused");
        announced = 0;
        CalendarAccess::setSource(
                {.status = [] { return CalendarAuthorizationStatus::notDetermined; },
                 .request = [granted](std::function<void(tl::expected<bool, QString>)> answer) { answer(granted); }});
        std::optional<bool> answered;
        SystemPermissionService::requestPermission(
                SystemPermission::calendar, analytics::Placement::settings,
                [&](SystemPermissionService::Result result) { answered = result && *result; });
        ASSERT_TRUE(permissionWait([&] { return answered.has_value(); }));
        // Anything announced was scheduled before the answer came back: two more turns see it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(*answered, granted);
        EXPECT_EQ(PermissionState::sharedCalendar().granted(), granted);
        EXPECT_EQ(PermissionState::sharedCalendar().showBanner(), !granted);
        EXPECT_EQ(announced, granted ? 1 : 0) << "announcements of the calendar's permission";
    }
    CalendarAccess::resetSource();
}

// The calendar row decides whether the desktop's calendars are used: a grant from the row connects
// them (a new installation starts without), a refusal keeps them out, and a permission found
// refused or revoked at a refresh takes them out again with the stored grant.
TEST_F(PermissionTest, TheCalendarRowConnectsTheDesktopsCalendarsOnAGrantOnly)
{
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace(workspace);
    const QString disconnectedKey = QStringLiteral("calendar_appleCalendarDisconnected");
    struct Case
    {
        const char *name;
        CalendarAuthorizationStatus status;
        bool requestGranted;
        bool disconnectedAfter;
    };
    for (const Case &c : {Case{"granted on request", CalendarAuthorizationStatus::notDetermined, true, false},
                          Case{"refused on request", CalendarAuthorizationStatus::notDetermined, false, true}}) {
        preferences.removeValue(disconnectedKey);
        CalendarAccess::setSource(
                {.status = [c] { return c.status; },
                 .request
                 = [c](std::function<void(tl::expected<bool, QString>)> answer) { answer(c.requestGranted); }});
        ASSERT_TRUE(CalendarAccess::isSystemCalendarDisconnected())
                << c.name << ": a new installation uses no desktop calendar";
        PermissionRowsModel rows(analytics::Placement::onboarding);
        rows.request(PermissionRow::calendar);
        ASSERT_TRUE(permissionWait([&] { return !rows.isRequesting(PermissionRow::calendar); })) << c.name;
        EXPECT_EQ(rows.isGranted(PermissionRow::calendar), c.requestGranted) << c.name;
        EXPECT_EQ(CalendarAccess::isSystemCalendarDisconnected(), c.disconnectedAfter) << c.name;
        if (c.requestGranted) {
            EXPECT_EQ(preferences.value(disconnectedKey), QVariant(false))
                    << c.name << ": the flag the calendar service reads";
        }
    }

    // Revoked since: the refresh clears the stored grant and leaves the calendars out.
    preferences.setValue(CalendarAccess::grantConfirmedKey, true);
    CalendarAccess::setSystemCalendarDisconnected(false);
    CalendarAccess::setSource({.status = [] { return CalendarAuthorizationStatus::denied; }, .request = {}});
    PermissionRowsModel rows(analytics::Placement::settings);
    rows.refreshStates();
    EXPECT_FALSE(rows.isGranted(PermissionRow::calendar));
    EXPECT_FALSE(preferences.value(CalendarAccess::grantConfirmedKey).toBool()) << "the stored grant is cleared";
    EXPECT_TRUE(CalendarAccess::isSystemCalendarDisconnected()) << "a refused calendar is disconnected";
    CalendarAccess::resetSource();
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
    test::LoopbackAnalytics analytics;
    int closed = 0;
    PermissionCenterView view([&] { ++closed; });
    view.show();
    EXPECT_TRUE(preferences.value(QStringLiteral("recordings_requestPermissionsViewShown")).toBool());
    // The system-audio permission is missing here: the screen closes at once, and the confirmation
    // is tracked a second later, as the settings are asked to open.
    view.confirm();
    EXPECT_EQ(closed, 1);
    const auto confirmed = [&] {
        for (const test::LoopbackAnalytics::Event &event : analytics.events()) {
            if (event.info() == QStringLiteral("Confirm Permissions"))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(test::waitUntil(confirmed, 20000)) << "no \"Confirm Permissions\" after the confirmation";
    for (bool dark : {false, true})
        renderPermissionWidget(view, QStringLiteral("permission-center"), dark);
    for (bool dark : {false, true}) {
        NotificationsPermissionBanner banner(true, {});
        renderPermissionWidget(banner, QStringLiteral("notifications-banner"), dark);
    }
}

// The screen is shown once as it comes on screen: a minimised window restored shows it again
// without its being opened again, and tracks nothing.
TEST_F(PermissionTest, PermissionCenterRestoredFromMinimisedIsNotShownAgain)
{
    test::LoopbackAnalytics analytics;
    const auto shows = [&] {
        int count = 0;
        for (const test::LoopbackAnalytics::Event &event : analytics.events())
            count += event.info() == QStringLiteral("Show Permissions") ? 1 : 0;
        return count;
    };
    PermissionCenterView view({});
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return shows() == 1; }, 20000)) << "no \"Show Permissions\" as it opened";
    view.setWindowState(Qt::WindowMinimized);
    view.setWindowState(Qt::WindowNoState);
    view.hide();
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return shows() >= 2; }, 20000)) << "no \"Show Permissions\" as it opened again";
    QCoreApplication::processEvents();
    EXPECT_EQ(shows(), 2) << "a restored window is no opening of the screen";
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
