// The status item following the calendar service: the lists it keeps from the two event streams,
// the filter, the menu range, preferences and dismissals, and the event it shows, re-chosen at
// every whole minute.
#include "Calendar/CalendarTestSupport.h"
#include "HelperLink/HelperLinkTestSupport.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Main/HelperLink.h"
#include "Murvane/StatusItem/StatusItemController.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::calendarTestEvent;

namespace {

// The titles of the events the item's menu lists, in order (the test events are titled by their ids).
QStringList listedTitles(StatusItemController &item)
{
    // Rebuilt here, so the rows come from the lists the item holds at this moment and not from an
    // earlier build.
    item.rebuildMenu(false);
    QStringList titles;
    // A row's text has the title after a bullet. Taking everything from section 1 on drops what
    // stands before the first bullet and keeps a title whole even if it contains a bullet itself.
    // Headers, separators and commands are passed over by their object names.
    for (const QAction *action : item.menu()->actions())
        if (action->objectName() == QLatin1String("eventRow"))
            titles << action->text().section(QStringLiteral(" \u2022 "), 1);
    return titles;
}

// The event the item shows now ("" for none).
QString shownEvent(const StatusItemController &item)
{
    return item.currentEvent() ? item.currentEvent()->eventIdentifier : QString();
}

// Gives each test a calendar service, a clock standing at a fixed time, a scheduler on that clock
// and preferences in memory. Nothing moves by itself: a test stores lists, runs the event loop
// through deliver() and advances the scheduler when time has to pass.
class StatusItemEventTracking : public ::testing::Test
{
protected:
    StatusItemEventTracking()
        : scheduler(&clock), scopedClock(clock), scopedScheduler(scheduler), scopedPreferences(preferences)
    {
        CalendarService::setShared(&calendar);
    }
    // The body of the destructor runs before the members go, so the shared pointer is cleared
    // while the service still exists.
    ~StatusItemEventTracking() override { CalendarService::setShared(nullptr); }

    // The controller following the service, its first preference read done.
    std::unique_ptr<StatusItemController> follow()
    {
        // Preferences written before follow() are in force from the first list on. Tests that
        // change them later also call preferencesChanged().
        auto item = std::make_unique<StatusItemController>(false);
        item->observeCalendarEvents(calendar);
        deliver();
        return item;
    }
    // Queued deliveries (list stores, the set-up's preference notice) reach the controller.
    static void deliver() { QCoreApplication::processEvents(); }
    // Lets a test pass a plain list; the overload below can also store an absent one.
    void storeToday(const QList<HelperCalendarEvent> &events) { storeToday(CalendarService::EventList(events)); }
    void storeToday(const CalendarService::EventList &events)
    {
        // The list goes to the service, never straight to the item, which hears of it only through
        // its subscription once the queue has run.
        calendar.eventsOfToday().setValue(events);
        deliver();
    }
    void storeMonth(const QList<HelperCalendarEvent> &events) { storeMonth(CalendarService::EventList(events)); }
    void storeMonth(const CalendarService::EventList &events)
    {
        // A stored month feeds the menu's range and can also replace today's events.
        calendar.eventsOfNextMonth().setValue(events);
        deliver();
    }
    // Tests write all the values they need and then post one notice, so the item takes them in
    // together. No deliver() follows: the checks expect the item to be up to date when post()
    // returns.
    void preferencesChanged()
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("calendarPreferencesChanged"));
    }

    // Wednesday 4 March 2026, 10:00 local time.
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::LocalTime).toUTC()};
    // Runs on the fixture's clock, so advancing the scheduler also moves the time that clock.now()
    // gives.
    ManualScheduler scheduler;
    // The scoped objects come after the clock, scheduler and preferences they install, and so let
    // go of them before those are destroyed.
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    CalendarService calendar;
};

} // namespace

// Opening the menu reloads the calendar; an event added meanwhile reaches the item.
TEST_F(StatusItemEventTracking, OpeningTheMenuReloadsTheCalendar)
{
    auto source = std::make_shared<murvane::test::FakeCalendarSource>();
    // Takes a plain pointer, so the source is declared first and outlives the service. The item,
    // declared last, goes before both.
    CalendarService reloading(CalendarService::Options{.api = source.get()});
    auto item = std::make_unique<StatusItemController>(false);
    item->observeCalendarEvents(reloading);
    deliver();
    // The event appears in the source only after the set-up, so the item can learn of it only by a
    // reload. The count of 0 below shows that following the service has not loaded anything yet.
    source->all = {calendarTestEvent(QStringLiteral("standup"), clock.now().addSecs(-60))};
    EXPECT_EQ(source->loads, 0);
    // The signal is emitted by hand in place of opening the menu on a screen; the reload's result
    // arrives later, hence the wait.
    Q_EMIT item->menu()->aboutToShow();
    ASSERT_TRUE(murvane::test::helperLinkWaitFor([&] { return item->currentEvent().has_value(); }));
    EXPECT_EQ(item->currentEvent()->eventIdentifier, QStringLiteral("standup"));
}

TEST_F(StatusItemEventTracking, OnlyListsStoredAfterSetUpCount)
{
    // Started five minutes ago, so it would be chosen at once if the item read the list already
    // held.
    const HelperCalendarEvent now = calendarTestEvent(QStringLiteral("now"), clock.now().addSecs(-300));
    calendar.eventsOfToday().setValue(QList<HelperCalendarEvent>{now});
    auto item = follow();
    EXPECT_FALSE(item->currentEvent().has_value()) << "the list held before set-up does not reach the item";

    // The very same list as before: storing it again after the set-up is what makes it count.
    storeToday({now});
    ASSERT_TRUE(item->currentEvent().has_value());
    EXPECT_EQ(item->currentEvent()->eventIdentifier, QStringLiteral("now"));

    // An absent list counts as empty.
    storeToday(CalendarService::EventList());
    EXPECT_FALSE(item->currentEvent().has_value());
}

TEST_F(StatusItemEventTracking, TodayIsFilteredAndSorted)
{
    preferences.setValue(QStringLiteral("calendar_hiddenCalendarIds"), QStringList{"hidden"});
    preferences.setValue(QStringLiteral("calendar_disabledCalendars"), QStringList{"off"});
    // Dismissal goes by the event's id, while the two lists above go by the calendar's id.
    preferences.setValue(QStringLiteral("calendar_dismissedEventIds"), QStringList{"dismissed"});
    // Always shown: the item shows the event under way, else the next one of today's list.
    preferences.setValue(QStringLiteral("calendar_calendarStatusItemAlwaysShown"), true);
    auto item = follow();
    const QDateTime now = clock.now();
    // The declined, hidden and disabled events start at 10:10 and "inShown" only at 11:00, so any
    // of them that slipped through the filter would be shown instead of it.
    HelperCalendarEvent declined = calendarTestEvent(QStringLiteral("declined"), now.addSecs(600));
    declined.isInviteDeclined = true;
    HelperCalendarEvent hidden = calendarTestEvent(QStringLiteral("inHidden"), now.addSecs(600));
    hidden.calendarId = QStringLiteral("hidden");
    HelperCalendarEvent off = calendarTestEvent(QStringLiteral("inOff"), now.addSecs(600));
    off.calendarId = QStringLiteral("off");
    HelperCalendarEvent shown = calendarTestEvent(QStringLiteral("inShown"), now.addSecs(3600));
    shown.calendarId = QStringLiteral("shown");
    // Began at 08:00 and is over, as a test event lasts 30 minutes unless told otherwise. Sorting
    // to the front must not make it the event shown.
    const HelperCalendarEvent early = calendarTestEvent(QStringLiteral("early"), now.addSecs(-7200));
    HelperCalendarEvent soon = calendarTestEvent(QStringLiteral("soon"), now.addSecs(1800));
    soon.calendarId = QStringLiteral("shown");
    storeToday({shown, declined, hidden, off, calendarTestEvent(QStringLiteral("dismissed"), now), early});
    EXPECT_EQ(shownEvent(*item), QStringLiteral("inShown")) << "the declined, hidden, disabled and dismissed are left out";
    // "inShown" (11:00) is stored ahead of "soon" (10:30), so taking the first event to come
    // without sorting would pick the wrong one.
    storeToday({shown, soon, early});
    EXPECT_EQ(shownEvent(*item), QStringLiteral("soon")) << "the earliest to come, whatever the order stored";
}

TEST_F(StatusItemEventTracking, NextMonthFillsTodayOnlyWithEventsOfToday)
{
    preferences.setValue(QStringLiteral("calendar_calendarStatusItemAlwaysShown"), true);
    auto item = follow();
    const QDateTime now = clock.now();
    storeToday({calendarTestEvent(QStringLiteral("standup"), now.addSecs(1800))});
    storeMonth({calendarTestEvent(QStringLiteral("tomorrow"), now.addDays(1))});
    EXPECT_EQ(shownEvent(*item), QStringLiteral("standup")) << "a month without today's events leaves today";
    // The menu lists the month's range, so "standup", stored only in today's list, is shown by the
    // item but has no row.
    EXPECT_EQ(listedTitles(*item), QStringList{"tomorrow"});
    // "lunch" at 12:00 takes over although "standup" at 10:30 is earlier: the month's events of
    // today replace today's list and are not merged into it.
    storeMonth({calendarTestEvent(QStringLiteral("lunch"), now.addSecs(7200)), calendarTestEvent(QStringLiteral("tomorrow"), now.addDays(1))});
    EXPECT_EQ(shownEvent(*item), QStringLiteral("lunch")) << "today is the month's events of today";
}

TEST_F(StatusItemEventTracking, MenuRangeByTheStoredRange)
{
    const QDateTime now = clock.now();
    // Wednesday: Sunday of the next week is outside "week" (Monday-first or Sunday-first alike).
    const QList<HelperCalendarEvent> month{
            calendarTestEvent(QStringLiteral("today"), now.addSecs(3600)),
            calendarTestEvent(QStringLiteral("tomorrow"), now.addDays(1)),
            calendarTestEvent(QStringLiteral("friday"), now.addDays(2)),
            calendarTestEvent(QStringLiteral("in14"), now.addDays(14)),
            calendarTestEvent(QStringLiteral("in15"), now.addDays(15)),
    };
    // Counted from Wednesday 4 March: "two" reaches the 5th, "week" takes in Friday the 6th, and
    // "twoWeeks" includes the 18th (14 days on) but not the 19th. "fortnight" is not one of the
    // other range names and gives the same rows as "week".
    const struct
    {
        const char *range;
        QStringList listed;
    } cases[] = {
            {"today", {"today"}},
            {"two", {"today", "tomorrow"}},
            {"week", {"today", "tomorrow", "friday"}},
            {"twoWeeks", {"today", "tomorrow", "friday", "in14"}},
            {"fortnight", {"today", "tomorrow", "friday"}},
    };
    auto item = follow();
    // Stored once for all the cases; from then on only the preference notice changes what is
    // listed.
    storeMonth(month);
    for (const auto &c : cases) {
        preferences.setValue(QStringLiteral("calendar_calendarEventRangeTimeInterval"), QString::fromLatin1(c.range));
        preferencesChanged();
        EXPECT_EQ(listedTitles(*item), c.listed) << c.range;
    }
}

TEST_F(StatusItemEventTracking, PreferenceChangesReChooseTheEvent)
{
    const QDateTime now = clock.now();
    const HelperCalendarEvent later = calendarTestEvent(QStringLiteral("later"), now.addSecs(3 * 3600));
    auto item = follow();
    storeToday({later});
    EXPECT_FALSE(item->currentEvent().has_value()) << "three hours away: no lead window, not under way";

    preferences.setValue(QStringLiteral("calendar_calendarStatusItemAlwaysShown"), true);
    preferencesChanged();
    ASSERT_TRUE(item->currentEvent().has_value());
    EXPECT_EQ(item->currentEvent()->eventIdentifier, QStringLiteral("later"));

    // Hidden: never an event, even one under way.
    preferences.setValue(QStringLiteral("calendar_calendarStatusItemNeverShown"), true);
    // The always-shown preference is still true here, so this also checks that hiding wins over
    // it.
    preferencesChanged();
    storeToday({calendarTestEvent(QStringLiteral("now"), now.addSecs(-60))});
    EXPECT_FALSE(item->currentEvent().has_value());
    preferences.setValue(QStringLiteral("calendar_calendarStatusItemNeverShown"), false);
    preferences.setValue(QStringLiteral("calendar_isEnabled"), false);
    // One notice covers both changes: the item is no longer hidden but the calendar is off, so the
    // missing event is now due to the latter alone.
    preferencesChanged();
    EXPECT_FALSE(item->currentEvent().has_value());
    preferences.setValue(QStringLiteral("calendar_isEnabled"), true);
    preferencesChanged();
    // "now" was stored while the item was hidden and nothing has been stored since, so the list
    // was kept up to date all along.
    ASSERT_TRUE(item->currentEvent().has_value());
    EXPECT_EQ(item->currentEvent()->eventIdentifier, QStringLiteral("now"));

    // The display mode alone changes the title, not the listed range: the range is not worked out
    // again from the service's month (emptied here, its delivery still queued).
    storeMonth({calendarTestEvent(QStringLiteral("friday"), now.addDays(2))});
    calendar.eventsOfNextMonth().setValue(QList<HelperCalendarEvent>{});
    preferences.setValue(QStringLiteral("calendar_calendarMenuBarDisplayMode"), QStringLiteral("full"));
    preferencesChanged();
    EXPECT_EQ(listedTitles(*item), QStringList{"friday"});
    // Still "now": the month stored above holds nothing for today and left today's list alone.
    EXPECT_TRUE(item->statusItemTitle().value_or(QString()).endsWith(QStringLiteral("now")));
    // The emptied month is let through only after the checks; delivered earlier, it would have
    // removed "friday" from the menu.
    deliver();
}

TEST_F(StatusItemEventTracking, DismissalFromTheMenuLeavesBothLists)
{
    auto item = follow();
    // Puts in place the handlers that this test calls as the menu would.
    HelperLink::setUpEventActions(*item);
    const QDateTime now = clock.now();
    const HelperCalendarEvent meeting = calendarTestEvent(QStringLiteral("meeting"), now.addSecs(-120));
    const HelperCalendarEvent other = calendarTestEvent(QStringLiteral("other"), now.addSecs(3600));
    // Only the month is stored. "meeting", under way since 09:58, gets into today's list from
    // there, so the dismissal has two lists to clear.
    storeMonth({meeting, other});
    ASSERT_EQ(item->currentEvent()->eventIdentifier, QStringLiteral("meeting"));
    item->handlers.dismissEvent(meeting);
    deliver();
    EXPECT_EQ(listedTitles(*item), QStringList{"other"});
    EXPECT_FALSE(item->currentEvent().has_value()) << "nor is it today's event under way";
    // The id lands under the same key that the filter reads, so the event stays out of lists
    // stored later.
    EXPECT_EQ(preferences.value(QStringLiteral("calendar_dismissedEventIds")).toStringList(), QStringList{"meeting"});
}

TEST_F(StatusItemEventTracking, SuppressedItemKeepsItsEvent)
{
    auto item = follow();
    const QDateTime now = clock.now();
    storeToday({calendarTestEvent(QStringLiteral("first"), now.addSecs(-60))});
    item->setSuppressed(true);
    // Without suppression "second" would take the place of "first", which this list no longer
    // contains.
    storeToday({calendarTestEvent(QStringLiteral("second"), now.addSecs(-60))});
    // Two whole minutes pass, so the choice made every minute has had its chance to replace the
    // event as well.
    scheduler.advance(120);
    ASSERT_TRUE(item->currentEvent().has_value());
    EXPECT_EQ(item->currentEvent()->eventIdentifier, QStringLiteral("first"));
}

TEST_F(StatusItemEventTracking, UnchangedIdentityKeepsTheStoredEvent)
{
    auto item = follow();
    const QDateTime now = clock.now();
    HelperCalendarEvent event = calendarTestEvent(QStringLiteral("sync"), now.addSecs(-60));
    storeToday({event});
    // Only the title differs, so the item takes it for the same event and keeps the copy it has,
    // old title included.
    event.title = QStringLiteral("Renamed");
    storeToday({event});
    EXPECT_EQ(item->currentEvent()->title, QStringLiteral("sync"));
    // A meeting link in the notes does count as a change. The whole event is then taken over, and
    // the new title arrives with it.
    event.notes = QStringLiteral("https://zoom.us/j/1");
    storeToday({event});
    EXPECT_EQ(item->currentEvent()->title, QStringLiteral("Renamed"));
}

TEST_F(StatusItemEventTracking, ReChosenAtEveryWholeMinute)
{
    // Moved before the item is set up, so its first re-choosing has to come after 35 s, at the
    // whole minute, and not after a full 60 s.
    clock.advance(25); // 10:00:25
    auto item = follow();
    const QDateTime now = clock.now();
    // Starts at 10:02: within the 15-minute lead window from the start.
    storeToday({calendarTestEvent(QStringLiteral("soon"), QDateTime(QDate(2026, 3, 4), QTime(10, 2), Qt::LocalTime))});
    ASSERT_TRUE(item->currentEvent().has_value());
    // Lead option "never": the event becomes current only once it is under way (60 s before).
    preferences.setValue(QStringLiteral("calendar_calendarEventRootPopTimeInterval"), QStringLiteral("never"));
    preferencesChanged();
    // At 10:00:25 the start is 95 s away, more than the 60 s that count as under way, so the event
    // is dropped.
    item->updateCurrentEvent();
    EXPECT_FALSE(item->currentEvent().has_value());
    // Now 61 s before the start: one second short of both the limit and the whole minute.
    scheduler.advance(34); // 10:00:59
    EXPECT_FALSE(item->currentEvent().has_value());
    // Exactly 60 s before the start, which already counts. Nothing calls updateCurrentEvent() this
    // time, so the item's own timer must have made the choice.
    scheduler.advance(1); // 10:01:00, the first whole minute
    EXPECT_TRUE(item->currentEvent().has_value()) << "starts within 60 s";
    (void)now;
}
