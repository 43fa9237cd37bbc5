// The helper's auto-start request for a calendar event: when it is kept, cleared or carried out,
// and the drains after a link, after next month's events load and after the screen is unlocked.
#include "AppTestSupport.h"
#include "Calendar/CalendarTestSupport.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "MurvaneRecording/RecordingSession.h"

#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

using namespace murvane;
using namespace murvane::test;

namespace {

class AutostartHandoff : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        CalendarService::setShared(&calendar);
        MenuExchangeService::Hooks hooks;
        hooks.isHelperProcessRunning = [] { return true; };
        hooks.relaunchStaleHelper = [](std::optional<QDateTime>, std::function<void(QString)>) {};
        hooks.currentInputDeviceUID = [] { return std::optional<QString>(); };
        exchange = std::make_unique<MenuExchangeService>(
                QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12), hooks);
        delegate->exchange = exchange.get();
        delegate->isActiveOnConsole = [this] { return onConsole; };
        microphoneWasGranted = model->microphonePermission().granted();
        model->microphonePermission().set(true, false);
    }
    void TearDown() override
    {
        model->microphonePermission().set(microphoneWasGranted, false);
        // A recording a test started is ended and waited for: its start goes on off the main
        // thread, reading this fixture's clock, and must be over before the fixture goes.
        if (AuthorizedViewModel *graph = model->authorizedViewModel()) {
            std::vector<std::weak_ptr<RecordingSession>> started;
            for (const std::shared_ptr<RecordingSession> &session : graph->recordingModel()->recordingSessions())
                started.push_back(session);
            graph->recordingController()->tearDownAllSessions();
            EXPECT_TRUE(waitUntil([&] {
                return std::all_of(started.cbegin(), started.cend(),
                                   [](const auto &session) { return session.expired(); });
            })) << "a recording this test started is still held";
        }
        if (model->authorizedViewModel())
            model->sessionDidLogout();
        delegate->exchange = nullptr;
        exchange.reset();
        CalendarService::setShared(nullptr);
        AppFixture::TearDown();
    }

    QStringList handoffLines() const { return log.texts().filter(QStringLiteral("Autostart handoff for event ")); }

    CalendarService calendar;
    std::unique_ptr<MenuExchangeService> exchange;
    bool onConsole = true;
    bool microphoneWasGranted = false;
};

} // namespace

TEST_F(AutostartHandoff, RequestsThatAreKeptOrCleared)
{
    const QDateTime now = clock.now();
    HelperCalendarEvent late = calendarTestEvent(QStringLiteral("late"), now.addSecs(-7 * 60));
    HelperCalendarEvent recorded = calendarTestEvent(QStringLiteral("recorded"), now.addSecs(-60));
    recorded.recurringEventIdentifier = QStringLiteral("recorded-series");
    calendar.eventsOfNextMonth().setValue(QList<HelperCalendarEvent>{late, recorded});
    calendar.eventsOfToday().setValue(QList<HelperCalendarEvent>{calendarTestEvent(QStringLiteral("locked"), now.addSecs(-60))});
    Notifications::Defaults::setAutorecordingEventIds(
            {EventReminderPlanner::occurrenceKey(QStringLiteral("recorded-series"), recorded.start)});

    // Signed out: kept, and nothing is written.
    EXPECT_FALSE(delegate->startAutostartRecording(QStringLiteral("late")));
    EXPECT_TRUE(handoffLines().isEmpty());

    signIn();
    const struct
    {
        const char *id;
        bool console;
        bool consumed;
        const char *ending; // nothing for no line
    } cases[] = {
            {"unknown", true, false, nullptr},
            {"late", true, true, ": skipped — too long after event start — intent cleared"},
            {"recorded", true, true, ": occurrence already recorded — intent consumed"},
            {"locked", false, false, ": deferred — screen locked or session not on console — intent kept"},
    };
    for (const auto &c : cases) {
        onConsole = c.console;
        const qsizetype before = handoffLines().size();
        EXPECT_EQ(delegate->startAutostartRecording(QString::fromLatin1(c.id)), c.consumed) << c.id;
        const QStringList lines = handoffLines().mid(before);
        if (c.ending)
            EXPECT_EQ(lines, QStringList{QStringLiteral("Autostart handoff for event ") + c.id + QString::fromUtf8(c.ending)});
        else
            EXPECT_TRUE(lines.isEmpty()) << c.id;
    }
    EXPECT_EQ(recordingSessionCount(), 0) << "none of these starts a recording";

    // A recording already runs: consumed without a word.
    model->setIsRecordingInProgress(true);
    const qsizetype before = handoffLines().size();
    EXPECT_TRUE(delegate->startAutostartRecording(QStringLiteral("locked")));
    EXPECT_EQ(handoffLines().size(), before);
    model->setIsRecordingInProgress(false);
}

TEST_F(AutostartHandoff, StartsAnAutostartRecordingAndMarksTheOccurrence)
{
    const QDateTime now = clock.now();
    // Six whole minutes after the start is still in time; ten minutes before it is, too.
    for (const qint64 offset : {-6 * 60 - 59, 10 * 60}) {
        SCOPED_TRACE(offset);
        signIn();
        const HelperCalendarEvent event = calendarTestEvent(QStringLiteral("sync"), now.addSecs(offset));
        calendar.eventsOfNextMonth().setValue(QList<HelperCalendarEvent>{event});
        Notifications::Defaults::setAutorecordingEventIds({});
        EXPECT_TRUE(delegate->startAutostartRecording(QStringLiteral("sync")));
        EXPECT_EQ(handoffLines().last(), QStringLiteral("Autostart handoff for event sync: dispatched"));
        EXPECT_EQ(recordingSessionCount(), 1);
        EXPECT_EQ(Notifications::Defaults::autorecordingEventIds(),
                  QStringList{EventReminderPlanner::occurrenceKey(QStringLiteral("sync"), event.start)});
        model->sessionDidLogout();
    }
}

TEST_F(AutostartHandoff, OccurrenceOfARecurringEventIsFound)
{
    signIn();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(clock.now().toSecsSinceEpoch() - 120, Qt::UTC);
    HelperCalendarEvent occurrence = calendarTestEvent(QStringLiteral("weekly-3"), start);
    occurrence.recurringEventIdentifier = QStringLiteral("weekly");
    calendar.eventsOfNextMonth().setValue(
            QList<HelperCalendarEvent>{calendarTestEvent(QStringLiteral("weekly-2"), start.addDays(-7)), occurrence});
    const QString id = QStringLiteral("weekly_") + QString::number(start.toSecsSinceEpoch());
    EXPECT_TRUE(delegate->startAutostartRecording(id));
    EXPECT_EQ(recordingSessionCount(), 1);
    EXPECT_TRUE(Notifications::Defaults::autorecordingEventIds().contains(
            EventReminderPlanner::occurrenceKey(QStringLiteral("weekly-3"), start)));
}

TEST_F(AutostartHandoff, WithoutTheMicrophoneTheRequestIsKept)
{
    signIn();
    calendar.eventsOfNextMonth().setValue(QList<HelperCalendarEvent>{calendarTestEvent(QStringLiteral("sync"), clock.now())});
    model->microphonePermission().set(false, true);
    EXPECT_FALSE(delegate->startAutostartRecording(QStringLiteral("sync")));
    EXPECT_EQ(handoffLines().last(), QStringLiteral("Autostart handoff for event sync: mic not granted — prompted, intent kept"));
}

TEST_F(AutostartHandoff, LockedScreenKeepsTheRequestUntilTheUnlock)
{
    showMainWindow();
    delegate->launch();
    signIn();
    const QDateTime now = clock.now();
    const HelperCalendarEvent event = calendarTestEvent(QStringLiteral("standup"), now.addSecs(-30));
    MenuEventSnapshot snapshot;
    snapshot.id = event.eventIdentifier;
    snapshot.start = event.start;
    snapshot.end = event.end;
    exchange->exchange().setPendingAutostart(snapshot);

    // Next month's events arrive while the screen is locked: the request stays.
    onConsole = false;
    calendar.eventsOfNextMonth().setValue(QList<HelperCalendarEvent>{event});
    ASSERT_TRUE(waitUntil([&] { return !handoffLines().isEmpty(); }));
    EXPECT_TRUE(handoffLines().last().endsWith(QStringLiteral("intent kept")));
    EXPECT_EQ(exchange->exchange().pendingAutostartEventId(), QStringLiteral("standup"));
    EXPECT_EQ(recordingSessionCount(), 0);

    // A link from the desktop drains the exchange too; still locked.
    delegate->handleDeeplink(QUrl("murvane://main_window"));
    ASSERT_TRUE(waitUntil([&] { return handoffLines().size() == 2; }));

    // The unlock drains it again and the recording starts; the request is cleared.
    onConsole = true;
    Q_EMIT manager->screenUnlocked();
    ASSERT_TRUE(waitUntil([&] { return recordingSessionCount() == 1; }));
    EXPECT_EQ(handoffLines().last(), QStringLiteral("Autostart handoff for event standup: dispatched"));
    EXPECT_FALSE(exchange->exchange().pendingAutostartEventId().has_value());
}

TEST_F(AutostartHandoff, LinkWithAnEventReferenceRecordsThatEvent)
{
    showMainWindow();
    delegate->launch();
    const HelperCalendarEvent event = calendarTestEvent(QStringLiteral("review"), clock.now());
    calendar.eventsOfToday().setValue(QList<HelperCalendarEvent>{event});
    const QUrl link("murvane://toggle_recording?recording_type=calendar&event_reference=review");
    // Signed out: nothing starts, but the occurrence is marked for the helper.
    delegate->handleDeeplink(link, AppDelegate::LinkOrigin::helper);
    const QString key = EventReminderPlanner::occurrenceKey(QStringLiteral("review"), event.start);
    EXPECT_EQ(Notifications::Defaults::autorecordingEventIds(), QStringList{key});
    // A second link for the same occurrence does not mark it again.
    signIn();
    delegate->handleDeeplink(link, AppDelegate::LinkOrigin::helper);
    EXPECT_EQ(recordingSessionCount(), 1);
    EXPECT_EQ(Notifications::Defaults::autorecordingEventIds(), QStringList{key});
}

TEST_F(AutostartHandoff, ALinkTakesTheHelpersStealthStartOnce)
{
    showMainWindow();
    delegate->launch();
    signIn();
    // A request dated ahead of now is never fresh; a fresh one starts a stealth recording once.
    exchange->exchange().setPendingStealthStartAt(clock.now().addSecs(5));
    delegate->handleDeeplink(QUrl("murvane://main_window"));
    EXPECT_EQ(recordingSessionCount(), 0);
    exchange->exchange().setPendingStealthStartAt(clock.now().addSecs(-2));
    delegate->handleDeeplink(QUrl("murvane://main_window"));
    ASSERT_EQ(recordingSessionCount(), 1);
    EXPECT_TRUE(model->authorizedViewModel()->recordingModel()->recordingSessions().first()->stealthMode());
    EXPECT_FALSE(exchange->exchange().pendingStealthStartAt().has_value());
}
