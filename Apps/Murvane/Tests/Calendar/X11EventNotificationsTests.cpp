// The application's notifications shown by a real notification server (dunst) and answered there:
// the meeting notification's actions and body click as the application's own links, the auto-stop
// answer, a summary opening its recording, the silent-audio warning replaced; and the reminder and
// automatic-start decisions with the fake clock.
#include "Calendar/CalendarTestSupport.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/CalendarPresentation.h"

#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeDesktopNotifications.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/NotificationServer.h"

#include <QJsonObject>

#include <QGuiApplication>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::calendarTestEvent;

namespace {

// The links the service opened, and the notifications it answers.
struct EventNotificationsFixture
{
    Notifications::Service::Environment environment(DesktopNotifications &notifications)
    {
        Notifications::Service::Environment e;
        e.notifications = [&notifications]() -> DesktopNotifications & { return notifications; };
        e.openLink = [this](const QUrl &url) { opened.append(url); };
        e.todayEvents = [this] { return std::optional(today); };
        e.isDismissed = [](const HelperCalendarEvent &) { return false; };
        e.helperOwnsDetection = [] { return false; };
        e.isRecordingInProgress = [this] { return recording; };
        e.isLaptopUnlocked = [this] { return unlocked; };
        e.isMachineInUse = [this] { return inUse; };
        e.isDailyReminderCapReached = [this] { return capReached; };
        e.recordReminderShown = [this] { ++remindersCounted; };
        e.recordingTitle = [](const QString &id, std::function<void(std::optional<QString>)> done) {
            done(id == QLatin1String("broken") ? std::nullopt : std::optional(QStringLiteral("Weekly <b>R&D</b>")));
        };
        return e;
    }

    QStringList routes() const
    {
        QStringList result;
        for (const QUrl &url : opened)
            result << url.host() + "?" + url.query();
        return result;
    }

    QList<QUrl> opened;
    QList<HelperCalendarEvent> today;
    bool recording = false;
    bool unlocked = true;
    bool inUse = true;
    bool capReached = false;
    int remindersCounted = 0;
};

// Preferences, clock and scheduler of one test, with its fixture.
struct RefreshHarness
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC)};
    ScopedClock scopedClock{clock};
    ManualScheduler scheduler{&clock};
    ScopedScheduler scopedScheduler{scheduler};
    FakeDesktopNotifications desktop;
    EventNotificationsFixture fixture;
};

HelperCalendarEvent zoomMeeting(const QString &id, const QDateTime &start)
{
    HelperCalendarEvent event = calendarTestEvent(id, start, 30);
    event.url = QUrl(QStringLiteral("https://zoom.us/j/123"));
    return event;
}

QString queryItem(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key);
}

} // namespace

TEST(X11EventNotifications, AnswersOnTheDesktopBecomeTheApplicationsOwnLinks)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server for the notification server (run by the MurvaneApp.X11 test entry)";
    test::NotificationServer server;
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.output());
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    ManualScheduler scheduler;
    ScopedScheduler scopedScheduler(scheduler);
    DBusDesktopNotifications desktop;
    EventNotificationsFixture fixture;
    Notifications::Service service(fixture.environment(desktop));
    int keepRecording = 0;
    const NotificationCenter::Observation keep = NotificationCenter::defaultCenter().addObserver(
            Notifications::Service::autoStopKeepRecordingNotification, nullptr, nullptr,
            [&](const Notification &) { ++keepRecording; });

    // The meeting notification comes 3 s after it is asked for; its join action names the event.
    service.scheduleCalendarNotification(zoomMeeting(QStringLiteral("event-7"), QDateTime::currentDateTimeUtc()));
    test::spinFor(100);
    EXPECT_EQ(server.displayed(), 0);
    scheduler.advance(3.0);
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    ASSERT_TRUE(server.pressAction(QStringLiteral("JOIN_ACTION")));
    ASSERT_TRUE(test::waitUntil([&] { return fixture.opened.size() == 1; }, 5000));
    const QUrl join = fixture.opened.at(0);
    EXPECT_EQ(join.scheme(), QStringLiteral("murvane"));
    EXPECT_EQ(join.host(), QStringLiteral("toggle_recording"));
    EXPECT_EQ(queryItem(join, "recording_type"), "notification");
    EXPECT_EQ(queryItem(join, "analytics_placement"), "notification");
    EXPECT_EQ(queryItem(join, "event_reference"), "event-7");
    // The answered notification leaves the screen.
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 0; }, 5000));

    // A body click starts without naming the event; a dismissal does nothing.
    service.scheduleCalendarNotification(zoomMeeting(QStringLiteral("event-8"), QDateTime::currentDateTimeUtc()));
    scheduler.advance(3.0);
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    ASSERT_TRUE(server.clickBody());
    ASSERT_TRUE(test::waitUntil([&] { return fixture.opened.size() == 2; }, 5000));
    EXPECT_EQ(fixture.opened.at(1).host(), "toggle_recording");
    EXPECT_TRUE(queryItem(fixture.opened.at(1), "event_reference").isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 0; }, 5000));
    service.scheduleCalendarNotification(zoomMeeting(QStringLiteral("event-9"), QDateTime::currentDateTimeUtc()));
    scheduler.advance(3.0);
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    ASSERT_TRUE(server.closeTop());
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 0; }, 5000));
    test::spinFor(200);
    EXPECT_EQ(fixture.opened.size(), 2);

    // The auto-stop warning: its action and the user's dismissal both keep recording; its title
    // stays text on a server that reads markup.
    service.sendAutoStopWarning(QStringLiteral("<b>R&D</b> sync"));
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    ASSERT_TRUE(server.pressAction(QStringLiteral("KEEP_RECORDING_ACTION")));
    ASSERT_TRUE(test::waitUntil([&] { return keepRecording == 1; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 0; }, 5000));
    test::spinFor(200);
    EXPECT_EQ(keepRecording, 1) << "its withdrawal after the answer is not a second answer";
    EXPECT_EQ(server.history().first().value("body").toString(), "&lt;b&gt;R&amp;D&lt;/b&gt; sync");
    service.sendAutoStopWarning(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    ASSERT_TRUE(server.closeTop());
    ASSERT_TRUE(test::waitUntil([&] { return keepRecording == 2; }, 5000));
    // Withdrawn by the application: no answer.
    service.sendAutoStopWarning(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    service.withdrawAutoStopWarning();
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 0; }, 5000));
    test::spinFor(200);
    EXPECT_EQ(keepRecording, 2);

    // A summary tap opens its recording, once per recording.
    service.sendAnalysingFinishedNotification(QStringLiteral("rec-1"));
    scheduler.advance(1.0);
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    ASSERT_TRUE(server.clickBody());
    ASSERT_TRUE(test::waitUntil([&] { return fixture.opened.size() == 3; }, 5000));
    EXPECT_EQ(fixture.opened.at(2).host(), "recording");
    EXPECT_EQ(queryItem(fixture.opened.at(2), "recording_id"), "rec-1");
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 0; }, 5000));
    EXPECT_EQ(Notifications::Defaults::notifiedSummaryRecordingIds(), QStringList{"rec-1"});
    service.sendAnalysingFinishedNotification(QStringLiteral("rec-1"));
    scheduler.advance(1.0);
    test::spinFor(200);
    EXPECT_EQ(server.displayed(), 0);

    // The silent-audio warning is replaced by the notice that the recording stopped.
    service.sendSilentAudioWarning(false);
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 1; }, 5000));
    service.sendSilentAudioWarning(true);
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<QJsonObject> history = server.history();
        return server.displayed() == 1 && !history.isEmpty()
                && history.first().value("summary").toString() == localized(QStringLiteral("recording.silent_audio.warning.title"));
    }, 5000));
    ASSERT_TRUE(server.closeTop());
    ASSERT_TRUE(test::waitUntil([&] { return server.displayed() == 0; }, 5000));
    EXPECT_EQ(server.history().first().value("summary").toString(), localized(QStringLiteral("recording.silent_audio.stopped.title")));
}

TEST(EventNotifications, RemindersOncePerOccurrenceWithinTheCapAndNeverASpinningTimer)
{
    RefreshHarness harness;
    auto &[preferences, scopedPreferences, clock, scopedClock, scheduler, scopedScheduler, desktop, fixture] = harness;
    Notifications::Service service(fixture.environment(desktop));

    fixture.today = {zoomMeeting(QStringLiteral("standup"), clock.now().addSecs(40))};
    service.scheduleCalendarEventReminderIfNeeded();
    ASSERT_EQ(fixture.opened.size(), 1);
    EXPECT_EQ(fixture.opened.at(0).host(), "show_reminder");
    EXPECT_EQ(queryItem(fixture.opened.at(0), "event_reference"), "standup");
    // The reminder shows when the meeting is: today, its start and end times.
    const HelperCalendarEvent &standup = fixture.today.first();
    EXPECT_EQ(QUrlQuery(fixture.opened.at(0)).queryItemValue(QStringLiteral("reminder_subtitle"), QUrl::FullyDecoded),
              CalendarScreens::shortTime(standup.start) + QStringLiteral(" - ") + CalendarScreens::shortTime(standup.end));
    EXPECT_EQ(service.eventRefreshInterval(), 37.0);
    EXPECT_EQ(fixture.remindersCounted, 1);
    service.scheduleCalendarEventReminderIfNeeded();
    EXPECT_EQ(fixture.opened.size(), 1) << "once per occurrence";

    // Declined, without a meeting link, or the cap reached: no reminder.
    HelperCalendarEvent declined = zoomMeeting(QStringLiteral("declined"), clock.now());
    declined.isInviteDeclined = true;
    HelperCalendarEvent noLink = calendarTestEvent(QStringLiteral("nolink"), clock.now());
    noLink.url = QUrl(QStringLiteral("https://example.com/agenda"));
    fixture.today = {declined, noLink};
    service.scheduleCalendarEventReminderIfNeeded();
    fixture.capReached = true;
    fixture.today = {zoomMeeting(QStringLiteral("capped"), clock.now())};
    service.scheduleCalendarEventReminderIfNeeded();
    EXPECT_EQ(fixture.opened.size(), 1);
    fixture.capReached = false;

    // A reminder for a meeting that began 10 minutes ago while the automatic start cannot decide
    // (a recording runs): the refresh comes after a second, not at once for ever.
    fixture.today = {zoomMeeting(QStringLiteral("late"), clock.now().addSecs(-600))};
    service.scheduleCalendarEventReminderIfNeeded();
    EXPECT_LT(service.eventRefreshInterval(), 0);
    fixture.recording = false;
    fixture.unlocked = false;
    service.startEventsRefreshTimer();
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.advance(0.5);
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "not fired yet";
    scheduler.advance(0.5);
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "fired once and scheduled the next";
}

// A recording's notes that arrive twice before the first notice is posted (the sync's answer and
// the open page's) make one notice; once posted, later arrivals make none.
TEST(EventNotifications, NotesArrivingTwiceBeforeTheirNoticeMakeOneNotice)
{
    RefreshHarness harness;
    Notifications::Service service(harness.fixture.environment(harness.desktop));
    service.sendAnalysingFinishedNotification(QStringLiteral("rec-2"));
    service.sendAnalysingFinishedNotification(QStringLiteral("rec-2"));
    harness.scheduler.advance(1.0);
    ASSERT_TRUE(test::waitUntil([&] { return !harness.desktop.requests().isEmpty(); }, 5000));
    harness.scheduler.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.desktop.requests().size(), 1) << "one notice for one recording's notes";
    service.sendAnalysingFinishedNotification(QStringLiteral("rec-2"));
    harness.scheduler.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.desktop.requests().size(), 1) << "a notice already posted is not posted again";
}

TEST(EventNotifications, AutomaticStartDecisions)
{
    FakeDesktopNotifications desktop;
    const struct Case
    {
        const char *name;
        int secondsFromStart; // now minus the meeting's start
        bool unlocked;
        bool inUse;
        std::optional<bool> overrideValue;
        bool globalEnabled;
        bool starts;
    } cases[] = {
            {"3 s before the start", -3, true, true, {}, true, true},
            {"10 s before: too early", -10, true, true, {}, true, false},
            {"screen locked", 0, false, true, {}, true, false},
            {"session not on the console", 30, true, false, {}, true, false},
            {"7 minutes after", 7 * 60, true, true, {}, true, false},
            {"override off", 0, true, true, false, true, false},
            {"override on with automatic recording off", 0, true, true, true, false, true},
    };
    for (const Case &c : cases) {
        MemoryPreferencesStore preferences;
        ScopedPreferences scopedPreferences(preferences);
        FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC));
        ScopedClock scopedClock(clock);
        EventNotificationsFixture fixture;
        fixture.unlocked = c.unlocked;
        fixture.inUse = c.inUse;
        HelperCalendarEvent meeting = zoomMeeting(QStringLiteral("m1"), clock.now().addSecs(-c.secondsFromStart));
        meeting.recurringEventIdentifier = QStringLiteral("series");
        fixture.today = {meeting};
        Notifications::Defaults::Autorecording configuration;
        configuration.enabled = c.globalEnabled;
        Notifications::Defaults::Autorecording::store(configuration);
        if (c.overrideValue)
            Notifications::Defaults::setAutoRecordOverrides(
                    {{AutoRecordOverride::occurrenceKey(QStringLiteral("m1"), meeting.start), *c.overrideValue}});
        Notifications::Service service(fixture.environment(desktop));
        service.autostartRecordingIfNeeded();
        const bool started = !fixture.opened.isEmpty() && queryItem(fixture.opened.first(), "recording_type") == "autostart";
        EXPECT_EQ(started, c.starts) << c.name;
        if (started) {
            EXPECT_EQ(queryItem(fixture.opened.first(), "event_reference"), "m1");
            const QStringList marked = Notifications::Defaults::autorecordingEventIds();
            EXPECT_EQ(marked, Notifications::Service::autostartOccurrenceKeys(meeting)) << c.name;
            EXPECT_EQ(marked.size(), 2) << "the occurrence and its series";
            // Marked: not started twice.
            service.autostartRecordingIfNeeded();
            EXPECT_EQ(fixture.opened.size(), 1) << c.name;
        }
    }
}

// An automatically recorded meeting recorded by hand: once the person stops the recording, the
// next refresh neither starts it again nor reminds of it; the occurrence is marked once.
TEST(EventNotifications, AMeetingRecordedByHandIsNotStartedAgainAfterItsStop)
{
    RefreshHarness harness;
    auto &[preferences, scopedPreferences, clock, scopedClock, scheduler, scopedScheduler, desktop, fixture] = harness;
    HelperCalendarEvent meeting = zoomMeeting(QStringLiteral("planning"), clock.now().addSecs(-30));
    meeting.title = QStringLiteral("Planning");
    meeting.recurringEventIdentifier = QStringLiteral("planning-series");
    fixture.today = {meeting};
    Notifications::Defaults::Autorecording configuration;
    configuration.enabled = true;
    Notifications::Defaults::Autorecording::store(configuration);
    Notifications::Defaults::setNotificationsEnabled(true);
    Notifications::Service service(fixture.environment(desktop));
    test::LogCapture log;

    // Started by hand half a minute into the meeting, stopped two minutes later, as the recording
    // controller announces it.
    fixture.recording = true;
    NotificationCenter::defaultCenter().post(QStringLiteral("recordingStateChanges"), nullptr,
                                             {{QStringLiteral("isRecording"), true}});
    clock.advance(120);
    fixture.recording = false;
    NotificationCenter::defaultCenter().post(QStringLiteral("recordingStateChanges"), nullptr,
                                             {{QStringLiteral("isRecording"), false}});

    EXPECT_EQ(Notifications::Defaults::autorecordingEventIds(), Notifications::Service::autostartOccurrenceKeys(meeting));
    EXPECT_EQ(log.texts().filter(QStringLiteral("occurrence consumed")),
              QStringList{QStringLiteral("Autostart: occurrence consumed by a manual recording for 'Planning'")});
    service.autostartRecordingIfNeeded();
    service.scheduleCalendarEventReminderIfNeeded();
    EXPECT_TRUE(fixture.opened.isEmpty()) << qPrintable(fixture.routes().join(u' '));

    // Without a meeting under way a recording marks nothing.
    fixture.today.clear();
    Notifications::Defaults::setAutorecordingEventIds({});
    NotificationCenter::defaultCenter().post(QStringLiteral("recordingStateChanges"), nullptr,
                                             {{QStringLiteral("isRecording"), true}});
    EXPECT_TRUE(Notifications::Defaults::autorecordingEventIds().isEmpty());
}

// Today's events, once the refresh has started: each change runs the automatic start and then the
// reminder, without waiting for the next refresh; before the start nothing follows them.
TEST(EventNotifications, AChangeOfTodaysEventsRunsTheAutomaticStartThenTheReminder)
{
    const struct Case
    {
        const char *name;
        int startsInSeconds;
        QStringList routes;
    } cases[] = {
            {"starting in 40 s: the reminder only", 40, {QStringLiteral("show_reminder")}},
            // Started first and so marked: the reminder that follows stays quiet.
            {"starting in 3 s: the automatic start, then no reminder", 3, {QStringLiteral("toggle_recording")}},
    };
    for (const Case &c : cases) {
        RefreshHarness harness;
        auto &[preferences, scopedPreferences, clock, scopedClock, scheduler, scopedScheduler, desktop, fixture]
                = harness;
        std::function<void()> todayChanged;
        Notifications::Service::Environment environment = fixture.environment(desktop);
        environment.observeTodayEvents = [&todayChanged](std::function<void()> changed) {
            todayChanged = std::move(changed);
            return AnyCancellable([&todayChanged] { todayChanged = nullptr; });
        };
        Notifications::Defaults::Autorecording configuration;
        configuration.enabled = true;
        Notifications::Defaults::Autorecording::store(configuration);
        {
            Notifications::Service service(std::move(environment));
            EXPECT_FALSE(todayChanged) << c.name << ": followed before the refresh started";
            service.startEventsRefreshTimer();
            ASSERT_TRUE(todayChanged) << c.name << ": today's events are not followed";
            fixture.today = {zoomMeeting(QStringLiteral("sync"), clock.now().addSecs(c.startsInSeconds))};
            todayChanged();
            QStringList hosts;
            for (const QUrl &url : std::as_const(fixture.opened))
                hosts << url.host();
            EXPECT_EQ(hosts, c.routes) << c.name << ": opened " << qPrintable(fixture.routes().join(u' '));
        }
        EXPECT_FALSE(todayChanged) << c.name << ": still followed after the service went";
    }
}

// A change of the notifications switch restarts the refresh with the interval it had and sets the
// one after back to 30 s; a notice that leaves the switch as it was changes nothing.
TEST(EventNotifications, TheNotificationsSwitchRestartsTheRefresh)
{
    RefreshHarness harness;
    auto &[preferences, scopedPreferences, clock, scopedClock, scheduler, scopedScheduler, desktop, fixture] = harness;
    Notifications::Defaults::setNotificationsEnabled(true);
    Notifications::Service service(fixture.environment(desktop));
    const QString changed = QStringLiteral("notificationPreferencesChanged");
    // The first notice after launch only records the switch; whichever it was, a second one with
    // the same value is no change.
    NotificationCenter::defaultCenter().post(changed);
    NotificationCenter::defaultCenter().post(changed);

    // A reminder leaves the refresh 37 s apart: it runs at 37 s and 74 s from here.
    fixture.today = {zoomMeeting(QStringLiteral("standup"), clock.now().addSecs(40))};
    service.scheduleCalendarEventReminderIfNeeded();
    ASSERT_EQ(service.eventRefreshInterval(), 37.0);
    fixture.today.clear();
    fixture.opened.clear();
    service.startEventsRefreshTimer();
    scheduler.advance(20);
    NotificationCenter::defaultCenter().post(changed);
    EXPECT_EQ(service.eventRefreshInterval(), 37.0) << "the switch did not move";
    scheduler.advance(27);

    // Switched off at 47 s: the refresh moves to 84 s, and the one after is 30 s later. A meeting
    // starting at 80 s is started by the refresh at 84 s (at 74 s it is still 6 s away).
    Notifications::Defaults::setNotificationsEnabled(false);
    NotificationCenter::defaultCenter().post(changed);
    EXPECT_EQ(service.eventRefreshInterval(), 30.0);
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "one refresh, not two";
    fixture.today = {zoomMeeting(QStringLiteral("later"), clock.now().addSecs(33))};
    scheduler.advance(36);
    EXPECT_TRUE(fixture.opened.isEmpty())
            << "refreshed before the restarted time: " << qPrintable(fixture.routes().join(u' '));
    scheduler.advance(1);
    ASSERT_EQ(fixture.opened.size(), 1) << "the restarted refresh did not run at 84 s";
    EXPECT_EQ(fixture.opened.first().host(), "toggle_recording");
    Notifications::Defaults::setNotificationsEnabled(true);
}
