// The application's meeting detection over fake platform services and a real exchange folder:
// the reactions to recordings, preferences and dismissals, the calendar meeting in progress, the
// reminder link, and who detects while the helper may.
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"

#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvaneNavigation/DeepLink.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeFrontApplication.h"
#include "MurvanePlatform/Fakes/FakeMicrophoneUsage.h"
#include "MurvanePlatform/Fakes/FakeProcessTable.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/LogCapture.h"

#include "../Support/EventCapturingTool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>
#include <gtest/gtest.h>

using namespace murvane;
using DetectionConfig = MeetingDetectionConfigModel::DetectionConfig;

namespace {

class MeetingDetectorTest : public testing::Test
{
protected:
    MeetingDetectorTest()
    {
        helperRunning = std::make_shared<bool>(false);
        ClientSettings::Testing::reset();
    }
    ~MeetingDetectorTest() override { ClientSettings::Testing::reset(); }

    // The remote detection configuration with these global timings.
    void useRemoteConfig(const QJsonObject &timings)
    {
        QJsonObject global{{QStringLiteral("tracking_cooldown"), 60},
                           {QStringLiteral("tracking_duration"), 30},
                           {QStringLiteral("reminder_cooldown"), 20}};
        for (auto it = timings.begin(); it != timings.end(); ++it)
            global.insert(it.key(), it.value());
        ClientSettings::Testing::reset();
        provider.setPayload(rawValue(ClientSettings::Setting::app_meeting_detection),
                            QJsonObject{{QStringLiteral("any"),
                                         QJsonObject{{QStringLiteral("global"), global},
                                                     {QStringLiteral("applications"), QJsonObject{}}}}});
    }

    // The engine reads the remote configuration off the main thread.
    bool waitForConfig(MeetingDetectionService &engine)
    {
        QElapsedTimer timer;
        timer.start();
        while (!engine.globalDetectionConfig().has_value()) {
            if (timer.elapsed() > 20000)
                return false;
            drain();
        }
        return true;
    }

    std::unique_ptr<MeetingDetector::Service> makeService()
    {
        std::shared_ptr<bool> running = helperRunning;
        auto service = std::make_unique<MeetingDetector::Service>(MeetingDetector::Service::Options{
                .appGroupId = group,
                .environment = {.openDeepLink = [this](const QUrl &url) { openedLinks.append(url); },
                                .isHelperProcessRunning = [running] { return *running; }},
                .services = DetectionServices{&front, &processes, &microphone, &workspaceCenter, &engineCenter},
        });
        drain();
        return service;
    }

    void drain()
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scheduler.runPending();
        }
    }

    void postRecording(std::optional<QVariant> isRecording)
    {
        QVariantMap info;
        if (isRecording)
            info.insert(QStringLiteral("isRecording"), *isRecording);
        NotificationCenter::defaultCenter().post(QStringLiteral("recordingStateChanges"), nullptr, info);
    }

    QStringList detectorLines() const { return logs.texts().filter(QStringLiteral("Recording sto")); }

    const QString group = QStringLiteral("group.test.detector.") + QUuid::createUuid().toString(QUuid::Id128);
    AppGroupExchange exchange{group};
    test::LogCapture logs;
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)};
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    FakeFrontApplication front;
    FakeProcessTable processes;
    FakeMicrophoneUsage usage;
    MicrophoneActivityMonitor microphone{2.0, &usage};
    NotificationCenter workspaceCenter;
    NotificationCenter engineCenter;
    std::shared_ptr<bool> helperRunning;
    QList<QUrl> openedLinks;
    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scopedProvider{provider};
};

HelperCalendarEvent detectorEvent(const QString &title, const QDateTime &start, double minutes,
                                  const QString &notes, bool allDay = false)
{
    HelperCalendarEvent event;
    event.eventIdentifier = title;
    event.title = title;
    event.start = start;
    event.end = start.addSecs(qint64(minutes * 60));
    event.isAllDay = allDay;
    event.notes = notes;
    return event;
}

} // namespace

TEST(MeetingDetectorCooldown, AfterARecording)
{
    const auto config = [](std::optional<double> recordingStop, std::optional<double> dismiss) {
        DetectionConfig c;
        c.recording_stop_cooldown = recordingStop;
        c.dismiss_cooldown = dismiss;
        return std::optional(c);
    };
    const struct
    {
        std::optional<DetectionConfig> config;
        double expected;
    } cases[] = {
            {std::nullopt, 30},
            {config(120, 300), 120},
            {config(std::nullopt, 300), 300},
            {config(std::nullopt, std::nullopt), 600},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeetingDetector::recordingStopCooldown(c.config), c.expected);
}

TEST_F(MeetingDetectorTest, ARecordingStopsDetectionAndItsEndResumesItAfterACooldownUnlessTheHelperOwnsIt)
{
    auto detector = makeService();
    MeetingDetectionService &engine = detector->service();
    engine.startMonitoring();
    ASSERT_EQ(engine.state(), MeetingDetectionService::MonitoringState::monitoring);

    postRecording(true);
    EXPECT_EQ(engine.state(), MeetingDetectionService::MonitoringState::idle);
    EXPECT_EQ(logs.texts().filter(QStringLiteral("Recording started, stopping monitoring...")).size(), 1);

    // No remote configuration: 30 s for every app, then monitoring again. A stop without a
    // Boolean counts as a stop.
    postRecording(std::nullopt);
    EXPECT_EQ(engine.state(), MeetingDetectionService::MonitoringState::monitoring);
    for (const QString &app : {QStringLiteral("Zoom"), QStringLiteral("Teams")})
        EXPECT_EQ(engine.cooldownDates().value(app), clock.now().addSecs(30)) << app.toStdString();
    ASSERT_EQ(detectorLines().size(), 1);
    EXPECT_TRUE(detectorLines().constFirst().contains(QStringLiteral("Applying 30s cooldown and resuming detection.")));

    // The helper owns detection: the start still stops the application's engine, the end does
    // nothing at all.
    exchange.setHelperOwnsDetection(true);
    postRecording(true);
    EXPECT_EQ(engine.state(), MeetingDetectionService::MonitoringState::idle);
    clock.advance(100);
    postRecording(false);
    EXPECT_EQ(engine.state(), MeetingDetectionService::MonitoringState::idle);
    EXPECT_EQ(detectorLines().size(), 1);
}

TEST_F(MeetingDetectorTest, TheRemoteRecordingStopCooldownApplies)
{
    useRemoteConfig({{QStringLiteral("recording_stop_cooldown"), 120}, {QStringLiteral("dismiss_cooldown"), 300}});
    auto detector = makeService();
    MeetingDetectionService &engine = detector->service();
    ASSERT_TRUE(waitForConfig(engine));
    postRecording(false);
    EXPECT_EQ(engine.cooldownDates().value(QStringLiteral("Zoom")), clock.now().addSecs(120));
    ASSERT_EQ(detectorLines().size(), 1);
    EXPECT_TRUE(detectorLines().constFirst().contains(QStringLiteral("recording_stop=120s")))
            << detectorLines().constFirst().toStdString();
}

TEST_F(MeetingDetectorTest, ThePreferenceIsFollowedOnlyWhileTheApplicationOwnsDetection)
{
    auto detector = makeService();
    MeetingDetectionService &engine = detector->service();
    ASSERT_TRUE(engine.isDetectionEnabled());

    exchange.setHelperOwnsDetection(true);
    preferences.setValue(QStringLiteral("meetings_meetingDetection"), false);
    MeetingDetector::notifyPreferencesChanged();
    drain();
    EXPECT_TRUE(engine.isDetectionEnabled());

    exchange.setHelperOwnsDetection(false);
    MeetingDetector::notifyPreferencesChanged();
    drain();
    EXPECT_FALSE(engine.isDetectionEnabled());
}

TEST_F(MeetingDetectorTest, SeveralAnnouncementsInOneTurnReachObserversOnce)
{
    int received = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("meetingDetectionPreferencesChanged"), nullptr, nullptr,
            [&](const Notification &) { ++received; });
    for (int i = 0; i < 3; ++i)
        MeetingDetector::notifyPreferencesChanged();
    EXPECT_EQ(received, 0);
    drain();
    EXPECT_EQ(received, 1);
    MeetingDetector::notifyPreferencesChanged();
    drain();
    EXPECT_EQ(received, 2);
}

TEST_F(MeetingDetectorTest, DismissalsReachTheEngineOnlyWithAKnownReason)
{
    useRemoteConfig({});
    auto detector = makeService();
    MeetingDetectionService &engine = detector->service();
    ASSERT_TRUE(waitForConfig(engine));
    const auto dismiss = [](const QVariantMap &info) {
        NotificationCenter::defaultCenter().post(QStringLiteral("meetingReminderDismissed"), nullptr, info);
    };
    dismiss({{QStringLiteral("app"), QStringLiteral("zoom")}, {QStringLiteral("reason"), QStringLiteral("closed")}});
    dismiss({{QStringLiteral("app"), QStringLiteral("zoom")}});
    EXPECT_FALSE(engine.lastNotificationDate().has_value());
    EXPECT_EQ(logs.texts().filter(QStringLiteral("Unknown reminder dismiss reason: closed")).size(), 1);
    EXPECT_EQ(logs.texts().filter(QRegularExpression(QStringLiteral("Unknown reminder dismiss reason: $"))).size(), 1);

    dismiss({{QStringLiteral("reason"), QStringLiteral("ignored")}});
    EXPECT_EQ(engine.lastNotificationDate(), clock.now());
    EXPECT_TRUE(engine.cooldownDates().isEmpty()) << "no app: no cooldown";
    dismiss({{QStringLiteral("app"), QStringLiteral("Zoom")}, {QStringLiteral("reason"), QStringLiteral("dismissed")}});
    EXPECT_TRUE(engine.cooldownDates().contains(QStringLiteral("Zoom")));
}

TEST_F(MeetingDetectorTest, TheOldReminderCountersAreRemovedAtCreation)
{
    const QStringList keys{QStringLiteral("meetings_reminderCountDate"), QStringLiteral("meetings_reminderCountToday"),
                           QStringLiteral("meetings_consecutiveCloseCount"),
                           QStringLiteral("meetings_reminderBackoffUntil")};
    for (const QString &key : keys)
        preferences.setValue(key, 3);
    preferences.setValue(QStringLiteral("meetings_meetingDetection"), false);
    auto detector = makeService();
    for (const QString &key : keys)
        EXPECT_FALSE(preferences.contains(key)) << key.toStdString();
    EXPECT_FALSE(detector->service().isDetectionEnabled());
}

TEST_F(MeetingDetectorTest, WhoDetectsFollowsTheHelpersOwnershipProcessAndHeartbeat)
{
    auto detector = makeService();
    const MeetingDetectorEnvironment &environment = detector->environment();
    const struct
    {
        const char *name;
        bool owns;
        bool running;
        std::optional<double> heartbeatAge;
        bool expected;
    } cases[] = {
            {"the application owns it, fresh heartbeat", false, true, 10, true},
            {"the application owns it, no heartbeat", false, false, std::nullopt, true},
            {"helper owns it and runs", true, true, std::nullopt, false},
            {"helper owns it, not running, beat 60 s ago", true, false, 60, false},
            {"helper owns it, not running, beat 120 s ago", true, false, 120, true},
            {"helper owns it, not running, no beat", true, false, std::nullopt, true},
            {"helper owns it, not running, beat 30 s in the future", true, false, -30, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The exchange's file takes each change a moment later, on a writer thread, and a reader takes
        // the latest beat of all its sources: an hour on, each case's beat is the latest wherever an
        // earlier case's beat still stands, as beats only move forward in a real run.
        clock.advance(3600);
        exchange.setHelperOwnsDetection(c.owns);
        *helperRunning = c.running;
        exchange.setHelperHeartbeat(c.heartbeatAge ? std::optional(clock.now().addSecs(-qint64(*c.heartbeatAge)))
                                                   : std::nullopt);
        EXPECT_EQ(environment.ownsDetection(), c.expected);
    }
}

TEST_F(MeetingDetectorTest, TheGatingCountersAreSharedThroughTheExchange)
{
    auto detector = makeService();
    const DetectionGatingState state{clock.now(), 3, 2, clock.now().addSecs(3600)};
    detector->environment().saveGatingState(state);
    EXPECT_EQ(AppGroupExchange(group).reminderCountToday(), 3);
    EXPECT_EQ(detector->environment().loadGatingState(), state);
}

TEST(MeetingDetectorEnvironment, TheCurrentMeetingIsTheFirstEventInProgressWithAConference)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const QString zoomAndMeet = QStringLiteral("Join https://us02web.zoom.us/j/123456789 or "
                                               "https://meet.google.com/abc-defg-hij");
    const QString zoom = QStringLiteral("https://us02web.zoom.us/j/987654321");
    const struct
    {
        const char *name;
        QList<HelperCalendarEvent> events;
        std::optional<ActiveCalendarEvent> expected;
    } cases[] = {
            {"zoom and meet links, in order",
             {detectorEvent(QStringLiteral("Sync"), now.addSecs(-600), 30, zoomAndMeet)},
             ActiveCalendarEvent{QStringLiteral("Sync"), {QStringLiteral("zoom"), QStringLiteral("google")}}},
            {"all day", {detectorEvent(QStringLiteral("Offsite"), now.addSecs(-600), 30, zoom, true)}, std::nullopt},
            {"a day long", {detectorEvent(QStringLiteral("Long"), now.addSecs(-600), 24 * 60, zoom)}, std::nullopt},
            {"starts in 2 minutes", {detectorEvent(QStringLiteral("Later"), now.addSecs(120), 30, zoom)}, std::nullopt},
            {"starts in 30 s",
             {detectorEvent(QStringLiteral("Soon"), now.addSecs(30), 30, zoom)},
             ActiveCalendarEvent{QStringLiteral("Soon"), {QStringLiteral("zoom")}}},
            {"over", {detectorEvent(QStringLiteral("Done"), now.addSecs(-3600), 30, zoom)}, std::nullopt},
            {"the first without a conference is passed over",
             {detectorEvent(QStringLiteral("Lunch"), now.addSecs(-60), 60, QStringLiteral("no link")),
              detectorEvent(QStringLiteral("Call"), now.addSecs(-60), 60, zoom)},
             ActiveCalendarEvent{QStringLiteral("Call"), {QStringLiteral("zoom")}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeetingDetectorEnvironment::currentMeeting(c.events, now), c.expected) << c.name;
}

TEST_F(MeetingDetectorTest, TheReminderOpensTheProgramsOwnLinkAndIsTracked)
{
    auto tool = std::make_shared<test::EventCapturingTool>();
    AnalyticsTracker::setShared(
            std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    auto detector = makeService();
    const struct
    {
        ReminderRequest request;
        QString title;
        QString subtitle;
        QString duration;
    } cases[] = {
            {{QStringLiteral("Zoom"), QStringLiteral("zoom"), std::nullopt, 20}, QStringLiteral("Meeting detected"),
             QStringLiteral("Zoom"), QStringLiteral("20.0")},
            {{QStringLiteral("Teams"), QStringLiteral("teams"), QStringLiteral("Weekly sync"), 12.5},
             QStringLiteral("Weekly sync"), QStringLiteral("Via Teams"), QStringLiteral("12.5")},
            // Text that could break the link's query stays one value.
            {{QStringLiteral("A&B=C"), QStringLiteral("x"), QStringLiteral("50% #1 + a&b=c?"), 5},
             QStringLiteral("50% #1 + a&b=c?"), QStringLiteral("Via A&B=C"), QStringLiteral("5.0")},
    };
    for (const auto &c : cases) {
        openedLinks.clear();
        detector->environment().showReminder(c.request);
        ASSERT_EQ(openedLinks.size(), 1);
        const QUrl link = openedLinks.constFirst();
        EXPECT_EQ(link.host(), QStringLiteral("show_reminder"));
        EXPECT_EQ(DeepLink::queryValue(link, QStringLiteral("reminder_title")), c.title);
        EXPECT_EQ(DeepLink::queryValue(link, QStringLiteral("reminder_subtitle")), c.subtitle);
        EXPECT_EQ(DeepLink::queryValue(link, QStringLiteral("reminder_auto_dismiss")), c.duration);
        EXPECT_EQ(DeepLink::queryValue(link, QStringLiteral("analytics_detected_apps")), c.request.appName);
        EXPECT_EQ(DeepLink::queryValue(link, QStringLiteral("analytics_placement")), QStringLiteral("reminder"));
        EXPECT_EQ(DeepLink::queryValue(link, QStringLiteral("analytics_feature")), QStringLiteral("meeting_detection"));
    }
    AnalyticsTracker::setShared(nullptr);
    const auto events = tool->snapshot();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.at(0).first, QStringLiteral("app_reminder"));
    EXPECT_EQ(events.at(0).second.value(QStringLiteral("meta.info")), QStringLiteral("Show Meeting Reminder"));
    EXPECT_EQ(events.at(0).second.value(QStringLiteral("action")), QStringLiteral("finish"));
    EXPECT_FALSE(events.at(0).second.contains(QStringLiteral("screen")));
}

// Detecting meetings itself, the application sees the calendar's meeting in progress: its title
// names the reminder.
TEST_F(MeetingDetectorTest, TheCalendarsMeetingInProgressIsTheActiveEvent)
{
    auto detector = makeService();
    CalendarQuery &today = CalendarService::shared().eventsOfToday();
    const auto restore = qScopeGuard([&today] { today.setValue(std::nullopt); });
    today.setValue(std::nullopt);
    EXPECT_FALSE(detector->environment().activeCalendarEventTitle());
    today.setValue(QList<HelperCalendarEvent>{detectorEvent(QStringLiteral("Board review"), clock.now().addSecs(-120), 30,
                                                            QStringLiteral("https://us02web.zoom.us/j/123456789"))});
    EXPECT_EQ(detector->environment().activeCalendarEventTitle(), std::optional(QStringLiteral("Board review")));
    ASSERT_TRUE(detector->environment().activeCalendarEvent());
    EXPECT_EQ(detector->environment().activeCalendarEvent()->conferenceTypes, QStringList{QStringLiteral("zoom")});
}
