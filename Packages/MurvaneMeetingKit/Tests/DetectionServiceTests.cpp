// The meeting detection service over fake platform services, with time moved by the test: gating,
// cooldowns, duration timers, the microphone watcher and virtual audio devices.
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeFrontApplication.h"
#include "MurvanePlatform/Fakes/FakeMicrophoneUsage.h"
#include "MurvanePlatform/Fakes/FakeProcessTable.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Workspace/SessionEvents.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace murvane;
using DetectionConfig = MeetingDetectionConfigModel::DetectionConfig;

namespace murvane {
// The microphone watcher's and the duration timers' state: a pending timer and a sample count show
// nowhere outside the service.
struct MeetingDetectionServiceTestPeer
{
    // An empty result means that no application is being watched. The browser tests use this to
    // see that a watch has ended, whether by a detection or by the browser leaving the front.
    static std::optional<QString> watchedApplicationId(const MeetingDetectionService &service)
    {
        return service.m_browserMicWatcherBundleId;
    }
    // Tests wait for this to reach 1 before they move time on, so that the next sample is certain
    // to be the second one.
    static int consecutiveActiveSamples(const MeetingDetectionService &service)
    {
        return service.m_browserMicConsecutiveActiveSamples;
    }
    static std::optional<QString> lastActiveApplicationId(const MeetingDetectionService &service)
    {
        return service.m_lastActiveAppBundleId;
    }
    // Looks up by application id ("zoom", "google-chrome"), not by the display name ("Zoom",
    // "Chrome") under which cooldowns, sticky ignores and reminders are kept. With the wrong one
    // of the two a check for a missing timer would pass without testing anything.
    static bool hasDurationTimer(const MeetingDetectionService &service, const QString &applicationId)
    {
        return service.m_timers.contains(applicationId);
    }
};
} // namespace murvane
using Peer = MeetingDetectionServiceTestPeer;

namespace {

// Plays the service's surroundings. Tests set the public fields to arrange a situation and read
// back what the service showed, tracked or saved. The device names sit behind a lock because the
// service may ask for them from a worker queue while the test replaces them.
class FakeDetectionEnvironment final : public DetectionEnvironment
{
public:
    bool recording = false;
    bool copilotVisible = false;
    bool notifications = true;
    bool snoozed = false;
    bool owns = true;
    std::optional<MeetingDetectionConfigModel> config;
    std::optional<ActiveCalendarEvent> event;
    QList<ReminderRequest> reminders;
    QList<DetectionAnalyticsEvent> tracked;
    // Stands in for the persisted state: loading returns it and saving overwrites it. A test can
    // therefore plant a state before a call and inspect what the service stored after it.
    DetectionGatingState gating;
    int snoozeCleared = 0;
    // Counts reads of the device list. It is atomic because a test reads it without taking the
    // lock, and mutable because the counting happens in a const method.
    mutable std::atomic<int> nameReads = 0;

    // No value means that the device list could not be read; an empty list means that it was read
    // and holds no devices. The service treats the two differently.
    void setDeviceNames(std::optional<QStringList> names)
    {
        std::lock_guard lock(m_mutex);
        m_names = std::move(names);
    }

    bool isRecording() const override { return recording; }
    bool isCopilotVisible() const override { return copilotVisible; }
    bool notificationsEnabled() const override { return notifications; }
    bool isSnoozed() const override { return snoozed; }
    std::optional<MeetingDetectionConfigModel> detectionConfig() const override
    {
        std::lock_guard lock(m_mutex);
        return config;
    }
    std::optional<QString> activeCalendarEventTitle() const override
    {
        // Taken from the same event that activeCalendarEvent() returns, so the two answers cannot
        // disagree.
        return event ? std::optional(event->title) : std::nullopt;
    }
    std::optional<ActiveCalendarEvent> activeCalendarEvent() const override { return event; }
    void showReminder(const ReminderRequest &request) override { reminders.append(request); }
    void track(const DetectionAnalyticsEvent &e) override { tracked.append(e); }
    void clearSnooze() override
    {
        snoozed = false;
        // Counted as well as cleared, since the flag alone would not show a call made while
        // nothing was snoozed.
        ++snoozeCleared;
    }
    std::optional<QStringList> inputDeviceNames() const override
    {
        std::lock_guard lock(m_mutex);
        ++nameReads;
        return m_names;
    }
    DetectionGatingState loadGatingState() const override { return gating; }
    void saveGatingState(const DetectionGatingState &state) override { gating = state; }
    bool ownsDetection() const override { return owns; }

private:
    mutable std::mutex m_mutex;
    // Starts as a readable list without devices, so tests that are not about virtual audio get no
    // detection from it.
    std::optional<QStringList> m_names = QStringList();
};

// Only the tracking duration differs between configurations. Tests that want a second reminder
// step the clock by 61 s, just past the 60 s here, and the 20 comes back as the last field of the
// expected ReminderRequest.
DetectionConfig timing(double trackingDuration)
{
    DetectionConfig config;
    config.tracking_cooldown = 60;
    config.tracking_duration = trackingDuration;
    config.reminder_cooldown = 20;
    return config;
}

// Zoom falls back to the global 30 s, yet its timer ends after 10 s in front because the service
// counts 10 s at most. Teams' 4 s lies below that limit and applies as written.
MeetingDetectionConfigModel testConfig()
{
    MeetingDetectionConfigModel model;
    model.global = timing(30);
    model.applications["zoom"] = std::nullopt; // timed with the global configuration
    model.applications["Teams"] = timing(4);
    return model;
}

constexpr qint32 zoomPid = 400;
constexpr qint32 chromePid = 500;

// Each test builds its own service as a local variable, so the service is destroyed before the
// fakes that it was given pointers to.
class DetectionServiceTest : public testing::Test
{
protected:
    DetectionServiceTest()
    {
        // Must be in place before makeService(), which waits for the service to pick the
        // configuration up.
        environment.config = testConfig();
        // An entry holds the parent process id and the executable path. Parent 1 means that the
        // process does not descend from any application here, so only its path can tie it to one.
        processes.add(zoomPid, {1, "/opt/zoom/zoom"});
        processes.add(chromePid, {1, "/opt/google/chrome/chrome"});
        processes.add(501, {chromePid, "/opt/google/chrome/chrome"}); // a renderer below the browser
        processes.add(502, {1, "/opt/google/chrome/chrome_crashpad"}); // inside Chrome's folder
        processes.add(503, {1, "/opt/google/chromex/helper"}); // only a similar folder name
        processes.add(600, {1, "/usr/bin/dictation"});
    }

    std::unique_ptr<MeetingDetectionService> makeService(bool enabled = true)
    {
        auto service = std::make_unique<MeetingDetectionService>(
                environment, enabled,
                DetectionServices{&front, &processes, &microphone, &workspaceCenter, &defaultCenter});
        // The configuration reaches the service with a delay, and a test that went on at once
        // could find none. When the environment has no configuration the second half of the
        // condition holds immediately, which spares that test the full timeout.
        settle([&] { return service->globalDetectionConfig().has_value() || !environment.config; });
        return service;
    }

    // Lets the worker queues and the main-thread hand-overs run until the condition holds.
    template<typename Condition>
    bool settle(Condition condition, int timeoutMs = 3000)
    {
        // Measures real time on purpose: the fake clock stands still unless a test moves it, so a
        // timeout based on it would not expire.
        QElapsedTimer elapsed;
        elapsed.start();
        // The condition is checked before any work is run, so one that already holds returns
        // without side effects. The short sleep in each round gives worker threads a chance to
        // hand over their results.
        while (!condition()) {
            if (elapsed.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scheduler.runPending();
            QThread::msleep(1);
        }
        return true;
    }
    // Gives queued work a moment when nothing observable is expected.
    void drain()
    {
        // There is no condition to wait for, so this spends at least 40 ms of real time (20 rounds
        // of 2 ms) letting late work show up before a test claims that nothing happened.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scheduler.runPending();
            QThread::msleep(2);
        }
    }
    void advance(double seconds)
    {
        // Time moves first and the queues run afterwards, so that work started by an expired timer
        // has finished before the next expectation.
        scheduler.advance(seconds);
        drain();
    }

    test::LogCapture logs;
    // Ten in the morning in whatever time zone the tests run. Steps of a few minutes stay on the
    // same local date, while a step of 24 hours lands on the next one, which the daily count
    // depends on.
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::LocalTime).toUTC()};
    // Members are initialised in the order they are declared. The clock has to stay above the
    // scheduler and both above their scoped installers, just as the microphone usage has to stay
    // above the monitor that takes its address.
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    FakeDetectionEnvironment environment;
    FakeFrontApplication front;
    FakeProcessTable processes;
    FakeMicrophoneUsage usage;
    // Samples every 2 s, which is why the browser tests move time in steps of two seconds.
    MicrophoneActivityMonitor microphone{2.0, &usage};
    // Sleep and wake are posted here, audio input changes on the default centre. Two separate
    // objects show that the service listens to the right one for each.
    NotificationCenter workspaceCenter;
    NotificationCenter defaultCenter;
};

FrontApplicationInfo zoomWindow()
{
    return {zoomPid, "zoom", "zoom"};
}
// The last field, "google-chrome", is the id that the watcher and the meeting keys use; reminders
// and logs say "Chrome".
FrontApplicationInfo chromeWindow()
{
    return {chromePid, "Google-chrome", "google-chrome"};
}
// Not a meeting application, and its process id is not in the process table. Tests bring it to the
// front to take the front away from a meeting application.
FrontApplicationInfo editorWindow()
{
    return {777, "Gedit", "gedit"};
}

} // namespace

TEST_F(DetectionServiceTest, MonitoringNeedsTheSettingAndOwnership)
{
    environment.owns = false;
    auto service = makeService();
    service->startMonitoring();
    EXPECT_EQ(service->state(), MeetingDetectionService::MonitoringState::idle);
    environment.owns = true;
    // The service was built enabled, so it is switched off first to make the second call a real
    // change. That change alone starts monitoring; startMonitoring() is not called again.
    service->setDetectionEnabled(false);
    service->setDetectionEnabled(true);
    EXPECT_EQ(service->state(), MeetingDetectionService::MonitoringState::monitoring);
    EXPECT_TRUE(logs.texts().contains("Monitoring not started \u2014 another process owns detection"));
    EXPECT_TRUE(logs.texts().contains("Meeting detection enabled state changed to: true"));

    // Sleep stops monitoring, wake starts it again.
    workspaceCenter.post(WorkspaceNotification::willSleep);
    drain();
    EXPECT_EQ(service->state(), MeetingDetectionService::MonitoringState::idle);
    workspaceCenter.post(WorkspaceNotification::didWake);
    drain();
    EXPECT_EQ(service->state(), MeetingDetectionService::MonitoringState::monitoring);
}

// The service of a program (on the process's workspace centre) hears the login manager announce
// sleep and wake. The tests' private session bus stands in for the system bus.
TEST_F(DetectionServiceTest, TheLoginManagersSleepAndWakeReachTheProgramsService)
{
    const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(sessionBus.isEmpty()) << "tests run on a private session bus";
    // Has to be set before the service is built, because the address is looked up when the
    // connection to the system bus is made.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", sessionBus);
    // A named connection of its own keeps the fake login manager apart from the connection on
    // which the service listens.
    const QString connectionName = QStringLiteral("detection-fake-login1");
    QDBusConnection login = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    // Fails if another connection already owns the name. Owning it matters because a receiver that
    // subscribes to this sender gets signals from the owner of the name only.
    ASSERT_TRUE(login.registerService(QStringLiteral("org.freedesktop.login1")));
    const auto prepareForSleep = [&](bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        // The argument tells the two moments apart: true is sent before the system sleeps, false
        // after it has woken.
        signal << start;
        login.send(signal);
    };

    // Built by hand, since makeService() would pass the fixture's own workspace centre. The null
    // pointer there makes the service use the centre of the process, the one the login manager's
    // signals reach.
    auto service = std::make_unique<MeetingDetectionService>(
            environment, true, DetectionServices{&front, &processes, &microphone, nullptr, &defaultCenter});
    service->startMonitoring();
    ASSERT_EQ(service->state(), MeetingDetectionService::MonitoringState::monitoring);
    // The signal crosses a real bus, so its arrival is waited for in real time. The pending
    // scheduler work has to run in every round, or a state change handed over through the
    // scheduler would not take effect.
    const auto reaches = [&](MeetingDetectionService::MonitoringState state) {
        return test::waitUntil([&] {
            scheduler.runPending();
            return service->state() == state;
        });
    };
    prepareForSleep(true);
    EXPECT_TRUE(reaches(MeetingDetectionService::MonitoringState::idle)) << "sleep stops monitoring";
    prepareForSleep(false);
    EXPECT_TRUE(reaches(MeetingDetectionService::MonitoringState::monitoring)) << "wake starts it again";

    // The service goes first, while the bus connection still stands. Giving up the name and the
    // connection afterwards leaves both free for a later run in the same process.
    service.reset();
    login.unregisterService(QStringLiteral("org.freedesktop.login1"));
    QDBusConnection::disconnectFromBus(connectionName);
}

TEST_F(DetectionServiceTest, GateReasonsInOrder)
{
    auto service = makeService();
    const DetectionConfig config = testConfig().global;
    // With nothing blocking, the answer is "unknown" rather than an empty string.
    EXPECT_EQ(service->gatingReason("Zoom", 60), "unknown");
    struct Case
    {
        const char *reason;
        // Runs when the loop reaches the case, not when the list is built, so that the blocks pile
        // up one at a time.
        std::function<void()> arrange;
    };
    // Read from the bottom up, this is the order in which the service checks. Blocks are not taken
    // away again: in the second case both the copilot and a recording are active, and the
    // recording wins. A back-off until this very moment and a cooldown of 0 s still block, because
    // the clock has not moved past them.
    const std::vector<Case> cases{
            {"copilot_visible", [&] { environment.copilotVisible = true; }},
            {"recording_in_progress", [&] { environment.recording = true; }},
            {"snoozed", [&] { environment.snoozed = true; }},
            {"notifications_disabled", [&] { environment.notifications = false; }},
            {"close_backoff", [&] { environment.gating.reminderBackoffUntil = clock.now(); }},
            {"daily_cap", [&] { environment.gating.reminderCountDate = clock.now(), environment.gating.reminderCountToday = 5; }},
            {"switch_app_throttle", [&] { service->reminderDismissed("", ReminderDismissReason::dismissed); }},
            {"cooldown", [&] { service->addCooldown(0, "Zoom"); }},
    };
    // Each arrangement adds a block that comes earlier in the order than the ones before it.
    for (const Case &c : cases) {
        c.arrange();
        EXPECT_EQ(service->gatingReason("Zoom", 60), c.reason);
    }
    service->scheduleNotification(DetectedApp::zoom, config, QString("k"), std::nullopt);
    EXPECT_TRUE(logs.texts().contains("Skipping notification: Conditions not met (App: Zoom, reason=cooldown)."))
            << logs.texts().join("\n").toStdString();
    // A refused reminder must not mark its key as notified, or the same meeting could not be
    // reminded of once the block is gone.
    EXPECT_TRUE(service->notifiedMeetings().isEmpty());
}

TEST_F(DetectionServiceTest, RemindersAreKeyedAndCounted)
{
    auto service = makeService();
    const DetectionConfig config = testConfig().global;
    service->scheduleNotification(DetectedApp::zoom, config, QString("app:zoom:1.0"), QString("Weekly"));
    drain();
    ASSERT_EQ(environment.reminders.size(), 1);
    // Compares the whole request, including the title passed in and the 20 s from the
    // configuration's reminder cooldown.
    EXPECT_EQ(environment.reminders[0], (ReminderRequest{"Zoom", "Zoom", QString("Weekly"), 20}));
    EXPECT_EQ(environment.gating.reminderCountToday, 1);
    // The same key again, once the throttle has passed: already notified.
    clock.advance(61);
    service->scheduleNotification(DetectedApp::zoom, config, QString("app:zoom:1.0"), std::nullopt);
    EXPECT_TRUE(logs.texts().contains("Skipping notification: already notified for 'app:zoom:1.0'"));
    // Five a day; the sixth waits for tomorrow, whose first reminder restarts the count.
    for (int i = 0; i < 5; ++i) {
        // One reminder is already counted, and the repeated key added none. Rounds 0 to 3 bring
        // the count to 5 and round 4 is refused.
        clock.advance(61);
        service->scheduleNotification(DetectedApp::zoom, config, QString::number(i), std::nullopt);
    }
    EXPECT_EQ(environment.gating.reminderCountToday, 5);
    // The last reminder shown was in round 3, and the clock has moved 61 s since. The throttle,
    // which is checked before the cap, no longer applies, so the cap is the reason reported.
    EXPECT_EQ(service->gatingReason("Zoom", 60), "daily_cap");
    clock.advance(24 * 3600);
    service->scheduleNotification(DetectedApp::zoom, config, QString("tomorrow"), std::nullopt);
    EXPECT_EQ(environment.gating.reminderCountToday, 1);
}

TEST_F(DetectionServiceTest, DismissalsSetCooldownsAndBackOff)
{
    MeetingDetectionConfigModel model = testConfig();
    // Differs from the 60 s tracking cooldown, so the expected date shows which of the two
    // settings a dismissal uses.
    model.global.dismiss_cooldown = 900;
    environment.config = model;
    auto service = makeService();
    const QDateTime t0 = clock.now();

    service->reminderDismissed("Zoom", ReminderDismissReason::dismissed);
    EXPECT_EQ(service->cooldownDates().value("Zoom"), t0.addSecs(900));
    // A shorter cooldown does not cut a longer one short.
    service->addCooldown(60, "Zoom");
    // The shorter request would end at t0 + 60 s; the later end, t0 + 900 s, is kept.
    EXPECT_EQ(service->cooldownDates().value("Zoom"), t0.addSecs(900));

    // Zoom's dismissal above already counted as one close, whatever the application. Starting a
    // recording from a reminder sets the count back to 0, so the three closes that follow are
    // needed in full.
    service->reminderDismissed("Teams", ReminderDismissReason::started);
    EXPECT_EQ(environment.gating.consecutiveCloseCount, 0);
    service->reminderDismissed("Teams", ReminderDismissReason::dismissed);
    service->reminderDismissed("Teams", ReminderDismissReason::dismissed);
    EXPECT_EQ(environment.gating.consecutiveCloseCount, 2);
    service->reminderDismissed("Teams", ReminderDismissReason::dismissed);
    // The third close turns the count into a pause: the count returns to 0 and reminders stop for
    // 14400 s, four hours from t0 as the clock has not moved.
    EXPECT_EQ(environment.gating.consecutiveCloseCount, 0);
    EXPECT_EQ(environment.gating.reminderBackoffUntil, t0.addSecs(14400));
    EXPECT_TRUE(service->isCloseBackoffActive());
    EXPECT_TRUE(logs.texts().contains("3 consecutive reminder closes \u2014 pausing detection reminders for 14400s"));
    // A started recording also ends a running pause early, not just the count.
    service->reminderDismissed("Teams", ReminderDismissReason::started);
    EXPECT_FALSE(environment.gating.reminderBackoffUntil);

    // An ignored browser reminder holds the browser until its microphone goes quiet; any other
    // application gets the long cooldown.
    service->reminderDismissed("Safari", ReminderDismissReason::ignored);
    EXPECT_TRUE(service->stickyIgnoredApps().contains("Safari"));
    // The browser is held by the sticky entry alone; a date would let it go after a fixed time
    // even with the meeting still on.
    EXPECT_FALSE(service->cooldownDates().contains("Safari"));
    service->reminderDismissed("Webex", ReminderDismissReason::ignored);
    EXPECT_TRUE(logs.texts().contains("Long ignore cooldown for 'Webex' (900.0s)"));

    // Clears everything that can hold a reminder back in one call: cooldown dates, sticky ignores,
    // the saved gating state and the snooze.
    service->resetCooldown();
    EXPECT_TRUE(service->cooldownDates().isEmpty());
    EXPECT_TRUE(service->stickyIgnoredApps().isEmpty());
    EXPECT_EQ(environment.gating, DetectionGatingState{});
    EXPECT_EQ(environment.snoozeCleared, 1);
}

TEST_F(DetectionServiceTest, NothingIsRecordedWithoutConfiguration)
{
    // Removed before the service is built, so the service does not hold an earlier copy.
    environment.config.reset();
    auto service = makeService();
    service->reminderDismissed("Zoom", ReminderDismissReason::dismissed);
    EXPECT_FALSE(service->lastNotificationDate());
    EXPECT_TRUE(service->cooldownDates().isEmpty());
}

TEST_F(DetectionServiceTest, DurationTimerCountsTimeInFront)
{
    auto service = makeService();
    service->startMonitoring();
    front.bringToFront(zoomWindow());
    EXPECT_TRUE(Peer::hasDurationTimer(*service, "zoom"));
    EXPECT_EQ(Peer::watchedApplicationId(*service), "zoom");
    // 6 s in front, then away: the timer pauses with 6 s served.
    advance(6);
    front.bringToFront(editorWindow());
    // Pausing removes the timer and keeps the seconds served in a separate map, from which the
    // next timer takes what is left.
    EXPECT_FALSE(Peer::hasDurationTimer(*service, "zoom"));
    EXPECT_DOUBLE_EQ(service->servedForegroundTime().value("zoom"), 6);
    EXPECT_EQ(Peer::lastActiveApplicationId(*service), "zoom"); // an editor is no meeting application
    // Far more than the 4 s still missing, so time in the background would show up as a reminder
    // here.
    advance(30);
    EXPECT_TRUE(environment.reminders.isEmpty());
    // Back in front: 4 s remain (10 s counted at most).
    front.bringToFront(zoomWindow());
    // 6 + 3.9 = 9.9 s, just short of the 10 s; the next 0.2 s bring it to 10.1 s.
    advance(3.9);
    EXPECT_TRUE(environment.reminders.isEmpty());
    advance(0.2);
    ASSERT_EQ(environment.reminders.size(), 1);
    EXPECT_EQ(environment.reminders[0].detectedAppKey, "Zoom");
    // Delivery forgets the time served, so a later meeting has to earn its reminder from zero.
    EXPECT_TRUE(service->servedForegroundTime().isEmpty());
}

TEST_F(DetectionServiceTest, ReminderWaitsForItsApplication)
{
    processes.add(410, {1, "/usr/bin/teams-for-linux"});
    auto service = makeService();
    service->startMonitoring();
    front.bringToFront(zoomWindow());
    // Teams comes to the front while Zoom's timer runs in the background... but Zoom's timer was
    // paused by the deactivation; a timer that ends in the background comes from a heartbeat seen
    // before the switch.
    service->handleActiveApp("teams-for-linux", 410);
    advance(4.1);
    ASSERT_EQ(environment.reminders.size(), 1);
    EXPECT_EQ(environment.reminders[0].detectedAppKey, "Teams");
    // Zoom's timer is still running (no deactivation reached it): it ends with Teams in front.
    advance(10);
    EXPECT_EQ(environment.reminders.size(), 1);
    ASSERT_TRUE(service->deferredNotifications().contains("zoom"));
    // Read while the reminder is still waiting, to check below that it is delivered under the key
    // it was deferred with.
    const QString key = service->deferredNotifications().value("zoom").meetingKey;
    EXPECT_TRUE(key.startsWith("app:zoom:"));
    // Delivered when Zoom is in front again, after the switch throttle.
    clock.advance(120);
    // For the fake, Zoom is still the front application, since the switch to Teams went past it.
    // Going through the editor makes the return to Zoom a real change.
    front.bringToFront(editorWindow());
    front.bringToFront(zoomWindow());
    drain();
    ASSERT_EQ(environment.reminders.size(), 2) << logs.texts().join("\n").toStdString();
    EXPECT_TRUE(service->notifiedMeetings().contains(key));
}

TEST_F(DetectionServiceTest, CalendarEventShortCutsTheTimer)
{
    // The event names Teams while Zoom is in front. The event is still enough to remind at once,
    // but its title is left out of a reminder for another application.
    environment.event = ActiveCalendarEvent{"Planning", {"teams"}};
    auto service = makeService();
    service->startMonitoring();
    front.bringToFront(zoomWindow());
    drain();
    ASSERT_EQ(environment.reminders.size(), 1);
    EXPECT_EQ(environment.reminders[0].calendarEventTitle, std::nullopt); // the event names Teams
    EXPECT_TRUE(service->notifiedMeetings().contains("event:Planning:Zoom"));
    EXPECT_FALSE(Peer::hasDurationTimer(*service, "zoom"));
}

TEST_F(DetectionServiceTest, BrowserMeetingFromItsOwnMicrophoneUse)
{
    auto service = makeService();
    service->startMonitoring();
    // Set before Chrome comes to the front, because the first sample is taken at once.
    usage.set({501}); // a renderer below the browser records
    front.bringToFront(chromeWindow());
    // Time in front says nothing about a browser, which may show any page; its microphone decides
    // instead of a timer.
    EXPECT_FALSE(Peer::hasDurationTimer(*service, "google-chrome"));
    // The immediate sample, then the first periodic one two seconds later.
    ASSERT_TRUE(settle([&] { return Peer::consecutiveActiveSamples(*service) == 1; }));
    // Moves time only after the first sample has been counted. The periodic sample then makes two
    // in a row, which is enough for a detection.
    scheduler.advance(2);
    ASSERT_TRUE(settle([&] { return !environment.reminders.isEmpty(); }));
    EXPECT_EQ(environment.reminders[0].detectedAppKey, "Chrome");
    // The watch ends with the detection, so the same stay in front is not detected a second time.
    EXPECT_FALSE(Peer::watchedApplicationId(*service));
    ASSERT_EQ(environment.tracked.size(), 1);
    EXPECT_EQ(std::get<BrowserMeetingDetected>(environment.tracked[0]), (BrowserMeetingDetected{"Chrome", 2}));
    EXPECT_TRUE(logs.texts().contains("Browser meeting detected: Chrome (mic active for 2 samples)"));
    const QString key = *service->notifiedMeetings().begin();
    EXPECT_TRUE(key.startsWith("browser:google-chrome:"));
}

TEST_F(DetectionServiceTest, BrowserMeetingFoundAgainSoonIsNotRemindedTwice)
{
    auto service = makeService();
    service->startMonitoring();
    usage.set({501});
    const auto detectOnce = [&] {
        // Leaving Chrome and coming back starts a new watch with its count at zero, on the first
        // call as on the later ones.
        front.bringToFront(editorWindow());
        front.bringToFront(chromeWindow());
        EXPECT_TRUE(settle([&] { return Peer::consecutiveActiveSamples(*service) == 1; }));
        scheduler.advance(2);
        // Waits for the end of the watch and not for a reminder, because the second detection is
        // expected to give none.
        EXPECT_TRUE(settle([&] { return !Peer::watchedApplicationId(*service); }));
        drain();
    };
    detectOnce();
    ASSERT_EQ(environment.reminders.size(), 1);
    // Back in front a few seconds later with the meeting still on: a new detection with a new key,
    // which only the interval between reminders keeps from a second reminder.
    detectOnce();
    // Two detections were logged but one reminder shown, so it was the gate that held the second
    // back and not a missed detection.
    EXPECT_EQ(logs.texts().filter("Browser meeting detected: Chrome").size(), 2);
    EXPECT_EQ(environment.reminders.size(), 1);
    EXPECT_TRUE(logs.texts().contains(
            "Skipping notification: Conditions not met (App: Chrome, reason=switch_app_throttle)."))
            << logs.texts().join("\n").toStdString();
    EXPECT_EQ(environment.gating.reminderCountToday, 1);
    // Once the interval has passed, the next detection reminds again.
    clock.advance(61);
    detectOnce();
    EXPECT_EQ(environment.reminders.size(), 2);
    EXPECT_EQ(environment.gating.reminderCountToday, 2);
}

TEST_F(DetectionServiceTest, MicrophoneOfAnotherProgramDoesNotCount)
{
    auto service = makeService();
    service->startMonitoring();
    usage.set({600});
    front.bringToFront(chromeWindow());
    // The sample on coming to the front and three periodic ones, more than the two that would
    // detect a meeting if they counted.
    for (int i = 0; i < 3; ++i)
        advance(2);
    EXPECT_TRUE(environment.reminders.isEmpty());
    EXPECT_EQ(Peer::consecutiveActiveSamples(*service), 0);
    const QStringList lines = logs.texts().filter("does not own any of");
    ASSERT_FALSE(lines.isEmpty());
    // The log names the process that was recording with its parent and path, which tells a
    // maintainer why it was not put down to the browser.
    EXPECT_TRUE(lines[0].contains("600\u2192ppid=1 path=/usr/bin/dictation"));
}

TEST_F(DetectionServiceTest, OwnershipRules)
{
    struct Case
    {
        const char *name;
        QSet<qint32> capturing;
        bool owned;
    };
    // Process 502 is no child of Chrome and is owned through its folder alone. The folder has to
    // match as a whole: "/opt/google/chromex" merely begins with the same letters. A process
    // missing from the table has neither parent nor path to go by.
    for (const Case &c : {Case{"itself", {chromePid}, true}, Case{"child", {501}, true},
                          Case{"inside its folder", {502}, true}, Case{"similar folder name", {503}, false},
                          Case{"another program", {600}, false}, Case{"unknown process", {9999}, false}}) {
        EXPECT_EQ(MeetingDetectionService::processTreeOwnsCapture(chromePid, c.capturing, processes), c.owned)
                << c.name;
    }
    // Three generations down is found; nine generations down is beyond the walk.
    qint32 parent = chromePid;
    // Builds a chain below Chrome: 700 is its child, 702 the third generation and 708 the ninth.
    // The path lies outside Chrome's folder, so the parent links alone decide.
    for (qint32 pid = 700; pid < 709; ++pid) {
        processes.add(pid, {parent, "/tmp/worker"});
        parent = pid;
    }
    EXPECT_TRUE(MeetingDetectionService::processTreeOwnsCapture(chromePid, {702}, processes));
    EXPECT_FALSE(MeetingDetectionService::processTreeOwnsCapture(chromePid, {708}, processes));
    // A program in a folder many programs share tells nothing.
    processes.add(800, {1, "/usr/bin/slack"});
    processes.add(801, {1, "/usr/bin/arecord"});
    // Both programs have parent 1 and live in /usr/bin, so the folder rule is the one thing that
    // could join them, and it leaves such shared folders out.
    EXPECT_FALSE(MeetingDetectionService::processTreeOwnsCapture(800, {801}, processes));
}

TEST_F(DetectionServiceTest, SamplesCountOnlyWhenFreeAndOwned)
{
    auto service = makeService();
    service->startMonitoring();
    // The monitor's own samples find no recording process, so the count comes from the samples
    // passed in by hand. The drain below lets the first automatic sample pass before those begin.
    usage.set({});
    front.bringToFront(chromeWindow());
    drain();
    // Accepted, refused by recording, accepted: detection on the third sample.
    service->handleBrowserMicSample(true, true);
    environment.recording = true;
    service->handleBrowserMicSample(true, true);
    // A sample during a recording neither adds to the count nor resets it, while the quiet one
    // after it sets it back to 0 although the recording goes on.
    EXPECT_EQ(Peer::consecutiveActiveSamples(*service), 1);
    service->handleBrowserMicSample(false, true);
    EXPECT_EQ(Peer::consecutiveActiveSamples(*service), 0);
    environment.recording = false;
    // Active but not owned by the browser, so the count stays at 0. The two owned samples after it
    // give 1 and 2, and the second brings the reminder.
    service->handleBrowserMicSample(true, false);
    service->handleBrowserMicSample(true, true);
    service->handleBrowserMicSample(true, true);
    drain();
    EXPECT_EQ(environment.reminders.size(), 1);
}

TEST_F(DetectionServiceTest, QuietMicrophoneLiftsStickyIgnore)
{
    auto service = makeService();
    service->startMonitoring();
    // Being a browser, Chrome gets a sticky ignore here and no cooldown date. The 120 s expected
    // below therefore come from lifting the ignore.
    service->reminderDismissed("Chrome", ReminderDismissReason::ignored);
    front.bringToFront(chromeWindow());
    drain();
    service->handleBrowserMicSample(false, true);
    service->handleBrowserMicSample(false, true);
    EXPECT_FALSE(service->stickyIgnoredApps().contains("Chrome"));
    EXPECT_EQ(service->cooldownDates().value("Chrome"), clock.now().addSecs(120));
    // Further quiet samples do not lift it again, which would also push the cooldown further out.
    EXPECT_EQ(logs.texts().filter("Sticky ignore lifted for 'Chrome'").size(), 1);
}

TEST_F(DetectionServiceTest, BrowserLeavingTheFrontEndsTheWatch)
{
    auto service = makeService();
    service->startMonitoring();
    front.bringToFront(chromeWindow());
    EXPECT_EQ(Peer::watchedApplicationId(*service), "google-chrome");
    front.bringToFront(editorWindow());
    EXPECT_FALSE(Peer::watchedApplicationId(*service));
    // Zoom keeps its watcher when it leaves the front, until its process ends.
    front.bringToFront(zoomWindow());
    front.bringToFront(editorWindow());
    // A call goes on while its window is in the background, so Zoom's watch is tied to its process
    // and not to being in front.
    EXPECT_EQ(Peer::watchedApplicationId(*service), "zoom");
    processes.end(zoomPid);
    drain();
    EXPECT_FALSE(Peer::watchedApplicationId(*service));
}

TEST_F(DetectionServiceTest, VirtualAudioDeviceOfARunningApplication)
{
    auto service = makeService();
    // Set before monitoring starts, since starting already looks at the devices. Zoom's process is
    // in the table from the fixture, which the detection requires.
    environment.setDeviceNames(QStringList{"Built-in Microphone", "zoom audio device"});
    service->startMonitoring();
    ASSERT_TRUE(settle([&] { return !environment.reminders.isEmpty(); }));
    EXPECT_TRUE(service->notifiedMeetings().contains("audio:zoom audio device"));
    ASSERT_EQ(environment.tracked.size(), 1);
    EXPECT_EQ(std::get<VirtualAudioDeviceDetected>(environment.tracked[0]),
              (VirtualAudioDeviceDetected{"Zoom", "Zoom Audio"}));
    // Still present: not reported again. Unreadable: nothing changes. Gone and back: again.
    service->checkForVirtualAudioDevices();
    environment.setDeviceNames(std::nullopt);
    service->checkForVirtualAudioDevices();
    drain();
    EXPECT_EQ(environment.tracked.size(), 1);
    // A failed read must not pass for a device that has gone; otherwise the next good read would
    // report the same device again.
    EXPECT_TRUE(service->detectedVirtualAudioDeviceKey());
    environment.setDeviceNames(QStringList{});
    service->checkForVirtualAudioDevices();
    // The service has to have seen the device gone before it returns. If the name came back
    // earlier, it would count as still present and no second event would be tracked.
    ASSERT_TRUE(settle([&] { return !service->detectedVirtualAudioDeviceKey(); }));
    environment.setDeviceNames(QStringList{"zoom audio device"});
    service->checkForVirtualAudioDevices();
    ASSERT_TRUE(settle([&] { return environment.tracked.size() == 2; }));
}

TEST_F(DetectionServiceTest, VirtualAudioDeviceOfAStoppedApplicationIsSkipped)
{
    auto service = makeService();
    // The fixture has no Teams process, so the device alone is left over from an application that
    // is not running.
    environment.setDeviceNames(QStringList{"Microsoft Teams Audio"});
    service->startMonitoring();
    // The log line is the one positive sign that the check has run; without waiting for it the two
    // expectations below could pass too early.
    ASSERT_TRUE(settle([&] { return !logs.texts().filter("present but Teams app is not running").isEmpty(); }));
    EXPECT_TRUE(environment.tracked.isEmpty());
    EXPECT_FALSE(service->detectedVirtualAudioDeviceKey());
}

TEST_F(DetectionServiceTest, DeviceChangesAreDebounced)
{
    auto service = makeService();
    service->startMonitoring();
    drain();
    // Taken after the drain, so that the read made when monitoring starts is not put down to the
    // changes below.
    const int before = environment.nameReads;
    // Five changes 0.06 s apart, 0.3 s in all, are still too recent to cause a read.
    for (int i = 0; i < 5; ++i) {
        defaultCenter.post(QStringLiteral("audioInputChanged"));
        drain();
        advance(0.06);
    }
    EXPECT_EQ(environment.nameReads, before);
    // Brings the quiet time since the last change to 0.06 + 0.45 = 0.51 s, and the five changes
    // together cause a single read. The 5 s after it show that no further read was left waiting.
    advance(0.45);
    EXPECT_EQ(environment.nameReads, before + 1);
    advance(5);
    EXPECT_EQ(environment.nameReads, before + 1);
}

TEST(RunningAppsCachePolicy, Freshness)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    EXPECT_FALSE(RunningAppsCachePolicy::isFresh(std::nullopt, t, 10));
    EXPECT_TRUE(RunningAppsCachePolicy::isFresh(t, t.addSecs(5), 10));
    EXPECT_FALSE(RunningAppsCachePolicy::isFresh(t, t.addSecs(12), 10));
    // An entry stamped 3 s in the future, as after the clock was set back, has an age of -3 s.
    // That is below the limit of 10, so it takes a check of its own to reject it.
    EXPECT_FALSE(RunningAppsCachePolicy::isFresh(t.addSecs(3), t, 10));
}
