// Reminder texts, the event reminder scheduler's decisions and the reminder card's answers, rendered
// offscreen.
#include "MenuTestSupport.h"

#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvaneMenu/Reminders/HelperEventReminderScheduler.h"
#include "MurvaneMenu/Reminders/HelperReminderPresenter.h"
#include "MurvaneMenu/Texts/HelperTexts.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Views/HelperReminderStrip.h"
#include "MurvaneUI/Windows/Windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::menutest;

namespace {

// Checks the reminder path in three stages: the texts, the decision to remind, and the answers a
// shown reminder reports. The scheduler tests write an events snapshot into an exchange in a
// temporary folder, run a check and read back both the callbacks and the marks left in the
// exchange. The card and island tests drive one presenter, whose callbacks append to a single list
// of strings, so the order of reports is compared as well as their content. Time comes from a fake
// clock and a manual scheduler, so countdowns run out when a test advances them.
MenuEventSnapshot remindersEvent(const QString &id, const QDateTime &start, double minutes = 30)
{
    MenuEventSnapshot event;
    event.id = id;
    event.title = QStringLiteral("Design review");
    event.start = start;
    event.end = start.addSecs(qint64(minutes * 60));
    event.hasConference = true;
    event.conferences = {MenuConference{QStringLiteral("Zoom"), QStringLiteral("zoom"),
                                        QStringLiteral("https://zoom.us/j/1"), std::nullopt}};
    return event;
}

} // namespace

// Part minutes count as whole ones: 61 seconds is just over one minute and reads "2 min", 30
// seconds reads "1 min". At zero and below the text stops counting, so a meeting that began two
// minutes ago still reads "Starting now".
TEST(HelperTexts, ReminderSubtitleRoundsMinutesUp)
{
    // The tables are set through a static call and outlive a test, so tests that compare texts
    // clear them first rather than rely on the order of the run.
    HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    const QList<QPair<int, QString>> cases{{30, QStringLiteral("Starting in 1 min")},
                                           {61, QStringLiteral("Starting in 2 min")},
                                           {0, QStringLiteral("Starting now")},
                                           {-120, QStringLiteral("Starting now")}};
    for (const auto &[seconds, expected] : cases) {
        MenuEventSnapshot event;
        event.start = now.addSecs(seconds);
        EXPECT_EQ(HelperTexts::reminderSubtitle(event, now), expected) << seconds;
    }
}

TEST(HelperTexts, LabelsAndTables)
{
    HelperTexts::setTablesForTesting(
            QHash<QString, QString>{{QStringLiteral("menubar.update"), QStringLiteral("Update to %@")}},
            QStringLiteral("v2.4.0-812 \u2022 dev"));
    // Without a key the default text comes back untouched, its %@ still in place although an
    // argument is given. With a key found in the table, the table's text wins over the default and
    // its %@ takes the argument: "Update to %@" with "2.5" gives "Update to 2.5".
    EXPECT_EQ(HelperTexts::resolved({QString(), QStringLiteral("Plain %@"), QStringLiteral("x")}),
              QStringLiteral("Plain %@"));
    EXPECT_EQ(
            HelperTexts::resolved({QStringLiteral("menubar.update"), QStringLiteral("Update"), QStringLiteral("2.5")}),
            QStringLiteral("Update to 2.5"));
    // A key the table lacks falls back to the default text, so an incomplete table still yields a
    // readable label.
    EXPECT_EQ(HelperTexts::resolved({QStringLiteral("missing.key"), QStringLiteral("Fallback"), std::nullopt}),
              QStringLiteral("Fallback"));
    EXPECT_EQ(HelperTexts::containingAppVersionLabel(), QStringLiteral("v2.4.0-812 \u2022 dev"));
    // Puts the shared tables back, or the "Update to %@" entry would carry over into later tests.
    HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
}

// ---- The event reminder scheduler ------------------------------------------------------------------------

class EventReminderSchedulerTest : public ::testing::Test
{
protected:
    // Sets up the state in which an event reminder may show: the helper owns detection, access is
    // granted, notifications are on and automatic recording is off. Each test then changes just
    // the condition it is about. The callbacks record what the scheduler asked for instead of
    // showing anything.
    EventReminderSchedulerTest()
        : scheduler(&clock)
        , reader(state.path(), QStringLiteral("group.menu.scheduler"))
        , channel(QStringLiteral("group.menu.scheduler"))
    {
        HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
        AppGroupExchange &exchange = reader.exchange();
        exchange.setHelperOwnsDetection(true);
        exchange.setIsAuthorized(true);
        exchange.setEventNotificationsEnabled(true);
        exchange.setAutoRecordingEnabled(false);
        reminders = std::make_unique<HelperEventReminderScheduler>(
                readQueue, exchange, channel,
                [this](const MenuEventSnapshot &event, const QString &subtitle, double seconds) {
                    presented.append({event.id, subtitle, seconds});
                },
                [this] { ++nudges; }, [this] { return capReached; }, [this] { ++counted; });
    }

    // Runs one full evaluation and returns when the scheduler says it is done, since the result
    // arrives through the event loop and not on return from checkForReminders(). The connection is
    // made before the call so that the signal can't be missed, and dropped afterwards because the
    // lambda refers to a local variable.
    void check()
    {
        bool done = false;
        const auto connection
                = QObject::connect(reminders.get(), &HelperEventReminderScheduler::evaluated, [&] { done = true; });
        reminders->checkForReminders();
        ASSERT_TRUE(waitUntil([&] { return done; }));
        QObject::disconnect(connection);
    }

    struct Presented
    {
        QString id;
        QString subtitle;
        double seconds;
    };
    // Declaration order matters from here on: members are built top to bottom and destroyed in
    // reverse. The clock must exist before the scheduler that points to it, both before the scoped
    // objects that take them, the temporary folder before the reader that uses its path, and the
    // queue, exchange and channel before the reminders object built on them.
    FakeClock clock;
    ManualScheduler scheduler;
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    QTemporaryDir state;
    ExchangeReader reader;
    MenuExchangeChannel channel;
    SerialQueue readQueue{QStringLiteral("test.reminder-read")};
    std::unique_ptr<HelperEventReminderScheduler> reminders;
    QList<Presented> presented;
    int nudges = 0;
    int counted = 0;
    // Read through a lambda at the time of the check, so a test can set it after the scheduler has
    // been built.
    bool capReached = false;
};

// The second check sees the same event at the same fake time and must add nothing, neither a
// second card nor a second count. The 40 seconds left read as "1 min" by rounding up, while the
// card's own duration is 90 seconds.
TEST_F(EventReminderSchedulerTest, AMeetingFortySecondsAwayIsRemindedOnceForNinetySeconds)
{
    reader.exchange().writeEventsSnapshot({remindersEvent(QStringLiteral("e1"), clock.now().addSecs(40))});
    check();
    check();
    ASSERT_EQ(presented.size(), 1);
    EXPECT_EQ(presented.first().subtitle, QStringLiteral("Starting in 1 min"));
    EXPECT_EQ(presented.first().seconds, 90);
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(reader.exchange().lastHelperReminder()->kind, MenuHelperReminderRecord::Kind::event);
}

TEST_F(EventReminderSchedulerTest, NothingWhileTheMainApplicationOwnsDetection)
{
    reader.exchange().setHelperOwnsDetection(false);
    reader.exchange().writeEventsSnapshot({remindersEvent(QStringLiteral("e1"), clock.now().addSecs(20))});
    // This doesn't go through check(), so the test doesn't depend on evaluated being sent. The
    // empty sync returns once work queued earlier has run, and processEvents() then delivers what
    // that work posted to this thread; without both, the empty lists could merely mean that
    // nothing had happened yet.
    reminders->checkForReminders();
    readQueue.sync([] {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_TRUE(reader.exchange().notifiedEventIds().isEmpty());
}

// A reminder held back by the cap must leave no trace: with no notified id and no last reminder,
// the occurrence isn't used up by a card nobody saw.
TEST_F(EventReminderSchedulerTest, DailyCapSuppressesWithoutMarking)
{
    capReached = true;
    reader.exchange().writeEventsSnapshot({remindersEvent(QStringLiteral("e1"), clock.now().addSecs(20))});
    check();
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_TRUE(reader.exchange().notifiedEventIds().isEmpty());
    EXPECT_FALSE(reader.exchange().lastHelperReminder().has_value());
}

// With automatic recording on and notifications off, a started meeting leads to a nudge and a
// pending start instead of a card. The three checks fall 60, 90 and 120 seconds after the start.
// More than one nudge is allowed, but the occurrence's key, made from id and start, must be stored
// once and not appended at each check.
TEST_F(EventReminderSchedulerTest, RepeatedAutomaticStartKeepsOneKeyPerOccurrence)
{
    AppGroupExchange &exchange = reader.exchange();
    exchange.setAutoRecordingEnabled(true);
    exchange.setEventNotificationsEnabled(false);
    const MenuEventSnapshot event = remindersEvent(QStringLiteral("e2"), clock.now().addSecs(-60));
    exchange.writeEventsSnapshot({event});
    for (int i = 0; i < 3; ++i) {
        check();
        clock.advance(30);
    }
    ASSERT_GE(nudges, 1);
    EXPECT_TRUE(presented.isEmpty());
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(exchange.pendingAutostartEventId(), QStringLiteral("e2"));
    EXPECT_EQ(exchange.notifiedEventIds().count(EventReminderPlanner::occurrenceKey(event.id, event.start)), 1);
}

// ---- The reminder card ------------------------------------------------------------------------------------

TEST(HelperReminderCard, FrameSitsSixteenInsideTheTopRight)
{
    // The card is 356 wide and sits 16 in from the right and top: 1440 - 16 - 356 = 1068. A
    // content height of 40 is raised to the minimum of 64, while 90 is kept. On a screen area that
    // starts at (1920, 30) the offsets are added: 1920 + 1280 - 16 - 356 = 2828 and 30 + 16 = 46.
    EXPECT_EQ(HelperReminderPresenter::panelFrame(QRect(0, 0, 1440, 875), 40), QRect(1068, 16, 356, 64));
    EXPECT_EQ(HelperReminderPresenter::panelFrame(QRect(0, 0, 1440, 875), 90), QRect(1068, 16, 356, 90));
    EXPECT_EQ(HelperReminderPresenter::panelFrame(QRect(1920, 30, 1280, 1000), 64), QRect(2828, 46, 356, 64));
}

// Records every presenter callback as one line in calls, so a test can compare the exact sequence,
// including reports that must not come. The items of the latest open call are kept apart in
// openedItems.
class ReminderCardTest : public ::testing::Test
{
protected:
    ReminderCardTest()
    {
        HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
        presenter = std::make_unique<HelperReminderPresenter>(
                [this](const std::optional<QString> &route, const QList<HelperQueryItem> &items) {
                    calls.append(QStringLiteral("open ") + route.value_or(QString()));
                    openedItems = items;
                },
                [this](const QString &url, const std::optional<QString> &, const QString &eventId) {
                    calls.append(QStringLiteral("join ") + url + QLatin1Char(' ') + eventId);
                },
                [this](const QString &kind) { calls.append(QStringLiteral("snooze ") + kind); },
                [this] { return notchCopilot; },
                [] { return nullptr; });
        presenter->onOutcome = [this](MenuHelperReminderRecord::Outcome outcome) {
            calls.append(QStringLiteral("outcome ") + rawValue(outcome));
        };
        presenter->onDetectionDismiss = [this](const QString &key, ReminderDismissReason reason) {
            calls.append(QStringLiteral("dismiss ") + key + QLatin1Char(' ') + rawValue(reason));
        };
    }

    // Shows a detection with key "zoom" and a countdown of 30 seconds, which is why tests advance
    // by 31 to let it run out.
    void showDetection()
    {
        presenter->presentDetectionReminder(
                {QStringLiteral("Zoom Workplace"), QStringLiteral("zoom"), std::nullopt, 30},
                QStringLiteral("Meeting Detected"), QStringLiteral("Zoom Workplace"));
    }

    FakeClock clock;
    // Tied to the fake clock. The presenter isn't handed this scheduler; it reaches it through the
    // scoped objects below.
    ManualScheduler scheduler{&clock};
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    bool notchCopilot = false;
    std::unique_ptr<HelperReminderPresenter> presenter;
    QStringList calls;
    QList<HelperQueryItem> openedItems;
};

// Closing, snoozing and running out report an outcome first and then act. Recording reports no
// outcome: the detection is dismissed as started before the main application is opened. A snooze
// sends no dismissal.
TEST_F(ReminderCardTest, AnswersReportInOrderThenAct)
{
    struct Case
    {
        const char *name;
        std::function<void(HelperReminderStrip &)> answer;
        QStringList expected;
    };
    const QList<Case> cases{
            {"close",
             [](HelperReminderStrip &strip) { strip.closeTapped(); },
             {QStringLiteral("outcome closed"), QStringLiteral("dismiss zoom dismissed")}},
            {"snooze 2h",
             [](HelperReminderStrip &strip) { strip.snoozeMenuSelected(QStringLiteral("2h")); },
             {QStringLiteral("outcome snooze_2h"), QStringLiteral("snooze 2h")}},
            {"rest of day",
             [](HelperReminderStrip &strip) { strip.snoozeMenuSelected(QStringLiteral("rest_of_day")); },
             {QStringLiteral("outcome snooze_rest_of_day"), QStringLiteral("snooze rest_of_day")}},
            {"run out",
             [this](HelperReminderStrip &) { scheduler.advance(31); },
             {QStringLiteral("outcome expired"), QStringLiteral("dismiss zoom ignored")}},
            {"record",
             [](HelperReminderStrip &strip) { strip.recordTapped(); },
             {QStringLiteral("dismiss zoom started"), QStringLiteral("open toggle_recording")}},
    };
    // The presenter is reused, so each round also shows that an answered reminder leaves nothing
    // behind to disturb the next one. The log is cleared before showing, which means a report made
    // merely by showing would fail the comparison.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        showDetection();
        ASSERT_NE(presenter->strip(), nullptr);
        EXPECT_TRUE(presenter->panel()->isVisible());
        c.answer(*presenter->strip());
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(presenter->panel(), nullptr);
    }
    // Recording is the one case that opens a route, so these items come from it.
    ASSERT_EQ(openedItems.size(), 4);
    EXPECT_EQ(openedItems.last(),
              (HelperQueryItem{QStringLiteral("analytics_detected_apps"), QStringLiteral("Zoom Workplace")}));
}

TEST_F(ReminderCardTest, ANewReminderReplacesTheShownOneWithoutReports)
{
    showDetection();
    // A QPointer, because replacing the reminder may delete the first panel; it then turns null
    // instead of dangling, and either outcome counts as gone.
    QPointer<FloatingPanel> first = presenter->panel();
    presenter->presentEventReminder(QStringLiteral("ev"), QStringLiteral("Standup"), QStringLiteral("Starting now"),
                                    std::nullopt, std::nullopt, 90);
    // Being replaced is not an answer by the user, so neither an outcome nor a dismissal may be
    // logged for the first reminder.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(presenter->strip()->recordButton()->text(), QStringLiteral("Take Notes"));
    presenter->strip()->recordTapped();
    // Unlike a detection, an event has no dismissal to report, so the open call stands alone.
    EXPECT_EQ(calls, QStringList{QStringLiteral("open toggle_recording")});
    ASSERT_GE(openedItems.size(), 2);
    EXPECT_EQ(openedItems[0], (HelperQueryItem{QStringLiteral("recording_type"), QStringLiteral("calendar")}));
    EXPECT_EQ(openedItems[1], (HelperQueryItem{QStringLiteral("event_reference"), QStringLiteral("ev")}));
}

// The card has one main button, and the link decides what it does. An https link makes it "Join";
// a file: link is treated as if there were none, so the button goes back to "Take Notes" and
// pressing it opens the recording route without passing the link on.
TEST_F(ReminderCardTest, EventJoinOnlyForSafeLinks)
{
    presenter->presentEventReminder(QStringLiteral("ev"), QStringLiteral("Standup"), QStringLiteral("Starting now"),
                                    QStringLiteral("https://meet.google.com/abc"), std::nullopt, 90);
    EXPECT_EQ(presenter->strip()->recordButton()->text(), QStringLiteral("Join"));
    presenter->strip()->recordTapped();
    EXPECT_EQ(calls, QStringList{QStringLiteral("join https://meet.google.com/abc ev")});

    calls.clear();
    presenter->presentEventReminder(QStringLiteral("ev"), QStringLiteral("Standup"), QStringLiteral("Starting now"),
                                    QStringLiteral("file:///home/user/.local/share/applications/x.desktop"),
                                    std::nullopt, 90);
    EXPECT_EQ(presenter->strip()->recordButton()->text(), QStringLiteral("Take Notes"));
    presenter->strip()->recordTapped();
    EXPECT_EQ(calls, QStringList{QStringLiteral("open toggle_recording")});
}

// ---- Reminders on the island ------------------------------------------------------------------------------

class IslandReminderTest : public ReminderCardTest
{
protected:
    // Runs after the base constructor has built the presenter, which works because the flag is
    // read when needed.
    IslandReminderTest() { notchCopilot = true; }

    void showEvent(std::optional<QString> joinURL)
    {
        presenter->presentEventReminder(QStringLiteral("ev"), QStringLiteral("Standup"), QStringLiteral("Starting now"),
                                        std::move(joinURL), std::nullopt, 90);
    }
    // Usable after a reminder has been shown on the island; before that the presenter has made no
    // island.
    NotchModel &island() { return *presenter->islandModel(); }
    const NotchReminder &reminder() { return *island().reminder(); }
};

// Gives the same answers as the floating card's test, through the island's action functions, and
// expects the same reports in the same order, so moving a reminder to the island changes nothing
// for the receiver.
TEST_F(IslandReminderTest, DetectionReminderGoesOnTheIslandAndItsAnswersReport)
{
    struct Case
    {
        const char *name;
        std::function<void(const NotchActions &)> answer;
        QStringList expected;
    };
    const QList<Case> cases{
            {"close", [](const NotchActions &a) { a.reminderDismiss(); },
             {QStringLiteral("outcome closed"), QStringLiteral("dismiss zoom dismissed")}},
            {"snooze", [](const NotchActions &a) { a.reminderSnooze(QStringLiteral("rest_of_day")); },
             {QStringLiteral("outcome snooze_rest_of_day"), QStringLiteral("snooze rest_of_day")}},
            {"run out", [this](const NotchActions &) { scheduler.advance(31); },
             {QStringLiteral("outcome expired"), QStringLiteral("dismiss zoom ignored")}},
            {"record", [](const NotchActions &a) { a.reminderPrimary(); },
             {QStringLiteral("dismiss zoom started"), QStringLiteral("open toggle_recording")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        showDetection();
        EXPECT_EQ(presenter->panel(), nullptr) << "no floating card";
        ASSERT_TRUE(presenter->isIslandShown());
        EXPECT_EQ(island().scenario(), NotchModel::Scenario::reminder);
        EXPECT_TRUE(presenter->islandController()->panel()->isVisible());
        EXPECT_EQ(reminder().title, QStringLiteral("Meeting Detected"));
        EXPECT_EQ(reminder().subtitle, QStringLiteral("Zoom Workplace"));
        EXPECT_EQ(reminder().primaryTitle, QStringLiteral("Record"));
        EXPECT_EQ(reminder().secondaryTitle, std::nullopt);
        EXPECT_EQ(reminder().duration, 30);
        // With no second answer the function itself is empty, so a view can test it before drawing
        // a button.
        EXPECT_FALSE(island().actions().reminderSecondary);
        c.answer(island().actions());
        EXPECT_EQ(calls, c.expected);
        // The reminder counts as gone at once, although the window stays up until the retraction
        // has ended.
        EXPECT_FALSE(presenter->isIslandShown());
        EXPECT_EQ(island().presentation(), NotchLayout::Presentation::hidden);
    }
    // The island retracts, then its window is ordered out.
    scheduler.advance(NotchPanelController::retractDuration);
    EXPECT_FALSE(presenter->islandController()->panel()->isVisible());
}

// The island has room for two buttons, so a link adds "Join" beside "Record" where the floating
// card replaces its only button.
TEST_F(IslandReminderTest, EventReminderWithALinkOffersRecordAndJoin)
{
    showEvent(QStringLiteral("https://meet.google.com/abc"));
    EXPECT_EQ(presenter->panel(), nullptr);
    EXPECT_EQ(reminder().primaryTitle, QStringLiteral("Record"));
    EXPECT_EQ(reminder().secondaryTitle, QStringLiteral("Join"));
    EXPECT_EQ(reminder().duration, 90);
    island().actions().reminderSecondary();
    EXPECT_EQ(calls, QStringList{QStringLiteral("join https://meet.google.com/abc ev")}) << "join reports nothing";
    EXPECT_FALSE(presenter->isIslandShown());

    calls.clear();
    showEvent(QStringLiteral("https://meet.google.com/abc"));
    island().actions().reminderPrimary();
    EXPECT_EQ(calls, QStringList{QStringLiteral("open toggle_recording")});
    ASSERT_GE(openedItems.size(), 1);
    EXPECT_EQ(openedItems[0], (HelperQueryItem{QStringLiteral("recording_type"), QStringLiteral("calendar")}));

    // Without a link, or with one that may not be opened, only "Record".
    for (const std::optional<QString> &link : {std::optional<QString>(), std::optional<QString>(QStringLiteral("file:///etc/passwd"))}) {
        // Each call also replaces the reminder from the round before, so a "Join" left over from
        // an earlier link would show up here.
        showEvent(link);
        EXPECT_EQ(reminder().secondaryTitle, std::nullopt);
        EXPECT_FALSE(island().actions().reminderSecondary);
    }
}

// At 89 of 90 seconds the progress is about 0.99, so it measures time gone and not time left.
// Another 1.5 seconds brings it to 90.5, past the end. An event that runs out reports its outcome
// but no dismissal, which belongs to detections.
TEST_F(IslandReminderTest, EventCountdownRunsNinetySecondsThenReportsExpired)
{
    showEvent(std::nullopt);
    scheduler.advance(89);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(presenter->isIslandShown());
    EXPECT_GT(island().progress(), 0.9);
    scheduler.advance(1.5);
    EXPECT_EQ(calls, QStringList{QStringLiteral("outcome expired")});
    EXPECT_FALSE(presenter->isIslandShown());
}

TEST_F(IslandReminderTest, ANewReminderReplacesTheIslandsWithoutReports)
{
    showEvent(QStringLiteral("https://meet.google.com/abc"));
    // Kept across both reminders: the island changes its content in the same window, which has to
    // stay visible during the change.
    NotchPanel *panel = presenter->islandController()->panel();
    showDetection();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(presenter->isIslandShown());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(reminder().title, QStringLiteral("Meeting Detected"));
    EXPECT_EQ(reminder().secondaryTitle, std::nullopt);
    // The first reminder's countdown is gone: only the new one runs out.
    scheduler.advance(31);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("outcome expired"), QStringLiteral("dismiss zoom ignored")}));
    scheduler.advance(NotchPanelController::retractDuration);
    EXPECT_FALSE(panel->isVisible()) << "ordered out after the retraction";
    calls.clear();
    // More than 150 seconds have now passed since the first reminder, well beyond its 90, so a
    // countdown that survived the replacement would have logged a second expiry.
    scheduler.advance(120);
    EXPECT_TRUE(calls.isEmpty());
}

// Where the floating card is goes to the main window (which makes room below it): its frame as it
// shows, and none once it has gone. The island's card lies over the windows for its few seconds:
// nothing is told of it (a window gave up its top, a band as tall as the card, while it showed).
TEST_F(ReminderCardTest, TheFloatingCardTellsWhereItIsUntilItHasGoneAndTheIslandsTellsNothing)
{
    for (const bool island : {false, true}) {
        SCOPED_TRACE(island ? "the island" : "the floating card");
        notchCopilot = island;
        QList<std::optional<QRect>> told;
        // Holds a reference to told, which lives for one round; the callback is therefore emptied
        // at the end of the round.
        presenter->onCardFrameChanged = [&](const std::optional<QRect> &frame) { told.append(frame); };
        showDetection();
        if (island) {
            ASSERT_TRUE(presenter->isIslandShown()) << "the reminder is not on the island";
            EXPECT_TRUE(told.isEmpty()) << "the island's card was told to the main window, which makes room for it";
            presenter->islandModel()->actions().reminderDismiss();
            EXPECT_TRUE(told.isEmpty()) << "the island's card was told to the main window as it went";
        } else {
            ASSERT_FALSE(told.isEmpty()) << "the floating card told nothing as it showed";
            ASSERT_TRUE(told.last());
            // The frame may be told more than once while the card settles, so the latest one is
            // compared with the panel.
            EXPECT_EQ(*told.last(), presenter->panel()->geometry());
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            EXPECT_TRUE(screen.contains(*told.last())) << "on the screen";
            // The card's own inset accounts for 16; the limit of 40 leaves some room for a usable
            // area that begins below the screen's edge.
            EXPECT_LT(told.last()->top() - screen.top(), 40) << "at the screen's top";
            presenter->strip()->closeTapped();
            ASSERT_FALSE(told.isEmpty());
            EXPECT_EQ(told.last(), std::nullopt) << "the card went";
        }
        presenter->onCardFrameChanged = {};
    }
}

// Re-placing may move an island but never create or show one. It is tried first with no island
// made, then with one whose window has been hidden after its reminder. The second half draws the
// banner into a picture for a person to look at; the test itself checks just that the file was
// saved.
TEST_F(IslandReminderTest, PlacementIsLeftAloneWithoutAReminderAndDrawnForALook)
{
    presenter->refreshIslandPlacement();
    EXPECT_EQ(presenter->islandController(), nullptr) << "no island is made to move";
    showEvent(QStringLiteral("https://meet.google.com/abc"));
    presenter->dismiss();
    // The window is hidden when the retraction ends and not on dismiss(), so time has to pass
    // before the next check means anything.
    scheduler.advance(NotchPanelController::retractDuration);
    NotchPanel *panel = presenter->islandController()->panel();
    ASSERT_FALSE(panel->isVisible());
    presenter->refreshIslandPlacement();
    EXPECT_FALSE(panel->isVisible()) << "re-placing shows nothing";

    NotchRootView *view = panel->findChild<NotchRootView *>();
    ASSERT_NE(view, nullptr) << "the island's panel shows no island";
    showEvent(QStringLiteral("https://meet.google.com/abc"));
    // Lets time pass so that the picture isn't taken at the very moment of showing.
    scheduler.advance(2);
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    // DrawChildren alone leaves out the widget's own background, so this colour shows wherever the
    // island doesn't paint; an unfilled QImage would hold undefined pixels there.
    image.fill(QColor(0x6b, 0x8f, 0xb8));
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    // QImage::save() doesn't create folders, so without this the save would fail on a fresh build
    // tree.
    QDir().mkpath(folder);
    // Crops to the banner with 40 pixels added left, right and below but none above, as the view
    // ends there: a banner 300 wide gives a picture 380 wide. toAlignedRect() rounds outwards, so
    // a fractional edge isn't cut off.
    EXPECT_TRUE(image.copy(view->islandRect(NotchLayout::Presentation::banner).adjusted(-40, 0, 40, 40).toAlignedRect())
                        .save(folder + QStringLiteral("/helper-island-reminder.png")));
}
