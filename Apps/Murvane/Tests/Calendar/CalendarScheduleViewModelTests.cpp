// The schedule: which events stay visible, the per-calendar counts, the days, the change summaries
// of the log, the calendar toggle, the refresh's one-minute throttle and the calendar list's later
// loads.
#include "Calendar/CalendarTestSupport.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/CalendarViews/CalendarRail.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Permissions/SystemPermissionService.h"

#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <mutex>

#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::calendarTestEvent;
using murvane::test::FakeCalendarSource;

namespace {

HelperCalendarEvent inCalendar(const QString &id, const QDateTime &start, const std::optional<QString> &calendar)
{
    HelperCalendarEvent event = calendarTestEvent(id, start);
    event.calendarId = calendar;
    return event;
}

QStringList scheduleIds(const QList<HelperCalendarEvent> &events)
{
    QStringList ids;
    for (const HelperCalendarEvent &event : events)
        ids << event.eventIdentifier;
    return ids;
}

// A calendar service on a fake clock at 10:00 on 4 March 2026, its backend held in memory.
struct ScheduleWorld
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
    const QDateTime now{QDate(2026, 3, 4), QTime(10, 0)};
    FakeClock clock{now.toUTC()};
    ScopedClock scopedClock{clock};
    ManualScheduler scheduler{&clock};
    ScopedScheduler scopedScheduler{scheduler};
    FakeCalendarSource source;
    CalendarService service{CalendarService::Options{.api = &source}};
};

// The desktop's calendars as a list the test sets, noting the threads that read it.
class ListedCalendarStore final : public LocalCalendarStore
{
public:
    QList<LocalCalendar> calendars() const override
    {
        std::lock_guard lock(mutex);
        readOffTheMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        return list;
    }
    QList<LocalCalendarEvent> events(const QDateTime &, const QDateTime &, const QStringList &) const override
    {
        return {};
    }
    std::optional<LocalCalendarEvent> event(const QString &) const override { return std::nullopt; }
    using LocalCalendarStore::event;
    void set(QList<LocalCalendar> calendars)
    {
        std::lock_guard lock(mutex);
        list = std::move(calendars);
        readOffTheMainThread = false;
    }
    bool wasReadOffTheMainThread() const
    {
        std::lock_guard lock(mutex);
        return readOffTheMainThread;
    }

private:
    mutable std::mutex mutex;
    QList<LocalCalendar> list;
    mutable bool readOffTheMainThread = false;
};

QStringList calendarIds(const QList<CalendarItem> &items)
{
    QStringList ids;
    for (const CalendarItem &item : items)
        ids << item.calendarId;
    return ids;
}

} // namespace

TEST(CalendarScheduleViewModel, FiltersCountsDaysAndTheToggle)
{
    ScheduleWorld world;
    auto &[preferences, scopedPreferences, now, clock, scopedClock, scheduler, scopedScheduler, source, service] = world;
    preferences.setValue(QStringLiteral("calendar_disabledCalendars"), QStringList{"off"});
    preferences.setValue(QStringLiteral("calendar_hiddenCalendarIds"), QStringList{"hidden"});
    preferences.setValue(QStringLiteral("calendar_dismissedEventIds"), QStringList{"dismissed"});

    HelperCalendarEvent declined = inCalendar("declined", now.addSecs(3600), QStringLiteral("work"));
    declined.isInviteDeclined = true;
    source.all = {inCalendar("tomorrow", now.addDays(1), QStringLiteral("work")),
                  inCalendar("later", now.addSecs(7200), QStringLiteral("work")),
                  inCalendar("soon", now.addSecs(600), std::nullopt),
                  inCalendar("off", now.addSecs(900), QStringLiteral("off")),
                  inCalendar("hidden", now.addSecs(900), QStringLiteral("hidden")),
                  inCalendar("dismissed", now.addSecs(900), QStringLiteral("work")),
                  declined,
                  inCalendar("ended", now.addSecs(-3 * 3600), QStringLiteral("work"))};
    CalendarScheduleViewModel model(&service);
    ASSERT_TRUE(test::waitUntil([&] { return !model.events().isEmpty(); }, 5000));

    // Visible: not switched off, not hidden, not dismissed, not declined, not over; by start.
    EXPECT_EQ(scheduleIds(model.events()), (QStringList{"soon", "later", "tomorrow"}));
    // Counted: not hidden calendars nor events without a calendar (the query already leaves out
    // the switched-off ones).
    EXPECT_EQ(model.eventCountsByCalendarId(), (QHash<QString, int>{{"work", 2}}));
    ASSERT_EQ(model.groupedEvents().size(), 2u);
    EXPECT_EQ(scheduleIds(model.groupedEvents().begin()->second), (QStringList{"soon", "later"}));
    EXPECT_EQ(model.groupedEvents().begin()->first, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));

    // Switching the calendar back on refreshes the queries, and its event shows.
    model.toggleCalendar(QStringLiteral("off"));
    ASSERT_TRUE(test::waitUntil([&] {
        world.scheduler.runPending(); // (a lambda may not name a structured binding in clang 14)
        return model.events().size() == 4;
    }, 5000));
    EXPECT_EQ(scheduleIds(model.events()), (QStringList{"soon", "off", "later", "tomorrow"}));
    EXPECT_EQ(model.eventCountsByCalendarId(), (QHash<QString, int>{{"work", 2}, {"off", 1}}));
    EXPECT_TRUE(preferences.value(QStringLiteral("calendar_disabledCalendars")).toStringList().isEmpty());
    model.toggleCalendar(QStringLiteral("off"));
    EXPECT_EQ(preferences.value(QStringLiteral("calendar_disabledCalendars")).toStringList(), QStringList{"off"});

    // The refresh asks the backend at most once a minute unless forced.
    const int loads = source.loads;
    int done = 0;
    model.refresh(false, [&] { ++done; });
    ASSERT_TRUE(test::waitUntil([&] { return done == 1; }, 5000));
    model.refresh(false, [&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(source.loads, loads + 1);
    model.refresh(true, [&] { ++done; });
    ASSERT_TRUE(test::waitUntil([&] { return done == 3; }, 5000));
    EXPECT_EQ(source.loads, loads + 2);
}

TEST(CalendarScheduleViewModel, AModelMadeAfterTheFirstSyncShowsTheEventsThere)
{
    // The window of a user who finishes onboarding after the first calendar sync: the query
    // already holds the month's events, and a refresh brings the same list again.
    ScheduleWorld world;
    auto &[preferences, scopedPreferences, now, clock, scopedClock, scheduler, scopedScheduler, source, service] = world;
    source.all = {calendarTestEvent("standup", now.addSecs(1800)), calendarTestEvent("review", now.addDays(1))};
    // Someone else keeps the query alive (the app delegate does) and the first sync lands.
    const AnyCancellable keeper = service.eventsOfNextMonth().observe(
            ObserverNotification::change, [](const CalendarQuery::EventList &, const CalendarQuery::EventList &) {});
    bool synced = false;
    service.eventsOfNextMonth().refresh([&](const QList<HelperCalendarEvent> &) { synced = true; });
    ASSERT_TRUE(test::waitUntil([&] { return synced; }, 5000));
    ASSERT_TRUE(service.eventsOfNextMonth().value().has_value());

    CalendarScheduleViewModel model(&service);
    bool refreshed = false;
    model.refresh(true, [&] { refreshed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return refreshed; }, 5000));
    EXPECT_EQ(scheduleIds(model.events()), (QStringList{"standup", "review"}));
    EXPECT_EQ(model.groupedEvents().size(), 2u);
}

TEST(CalendarScheduleViewModel, ChangeSummariesNameTheFirstDifference)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    const HelperCalendarEvent a = calendarTestEvent(QStringLiteral("a"), start);
    const HelperCalendarEvent b = calendarTestEvent(QStringLiteral("b"), start);
    auto changed = [&](std::function<void(HelperCalendarEvent &)> edit) {
        HelperCalendarEvent copy = b;
        edit(copy);
        return QList<HelperCalendarEvent>{a, copy};
    };
    const struct
    {
        QList<HelperCalendarEvent> newList;
        const char *summary;
    } cases[] = {
            {{a}, "count 2→1"},
            {changed([](auto &e) { e.title = "renamed"; }), "field=identity"},
            {changed([](auto &e) { e.notes = "agenda"; }), "field=notes"},
            {changed([](auto &e) { e.prepNote = "prep"; }), "field=prepNote"},
            {changed([](auto &e) { e.attendees = {"x@example.com"}; }), "field=attendees"},
            {changed([](auto &e) { e.isInviteDeclined = true; }), "field=isInviteDeclined"},
            {changed([](auto &e) { e.colorHex = "#FF0000FF"; }), "field=color"},
            {{b, a}, "field=unknown"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CalendarScheduleViewModel::changeSummary(c.newList, {a, b}), QString::fromUtf8(c.summary)) << c.summary;
    EXPECT_TRUE(CalendarScheduleViewModel::sameEventLists({b, a}, {a, b})) << "order does not matter";
}

// The first calendar list is there when the schedule is made; a later one (after a change of the
// calendar preferences) is read from the desktop's calendars off the main thread and arrives after.
TEST(CalendarScheduleViewModel, LaterCalendarListsAreReadOffTheMainThread)
{
    ScheduleWorld world;
    CalendarAccess::resetSource(); // the default: full access
    auto store = std::make_shared<ListedCalendarStore>();
    store->set({LocalCalendar{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("local"),
                              QStringLiteral("On this computer"), QStringLiteral("#3366cc")}});
    CalendarService service(CalendarService::Options{.localStore = store, .api = &world.source});
    service.setAppleCalendarDisconnected(false);
    CalendarScheduleViewModel model(&service);
    EXPECT_EQ(calendarIds(model.availableCalendars()), QStringList{"work"});

    store->set({LocalCalendar{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("local"),
                              QStringLiteral("On this computer"), QStringLiteral("#3366cc")},
                LocalCalendar{QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("local"),
                              QStringLiteral("On this computer"), QStringLiteral("#cc6633")}});
    world.preferences.setValue(QStringLiteral("calendar_hiddenCalendarIds"), QStringList{"work"});
    NotificationCenter::defaultCenter().post(CalendarService::preferencesChangedNotification);
    EXPECT_EQ(calendarIds(model.availableCalendars()), QStringList{"work"}) << "read on the main thread";
    ASSERT_TRUE(test::waitUntil(
            [&] {
                world.scheduler.runPending();
                return calendarIds(model.availableCalendars()) == QStringList{"home"};
            },
            5000))
            << calendarIds(model.availableCalendars()).join(u',').toStdString();
    EXPECT_TRUE(store->wasReadOffTheMainThread());
}

// What each notification the schedule listens to does: a change of the calendar preferences lets
// the next refresh through at once, a change of the calendar permission reloads the month, another
// permission changes nothing, and a change of the auto-recording preferences tells the views.
TEST(CalendarScheduleViewModel, EachNotificationDoesItsOwnWork)
{
    ScheduleWorld world;
    world.source.all = {calendarTestEvent("standup", world.now.addSecs(1800))};
    CalendarScheduleViewModel model(&world.service);
    int done = 0;
    model.refresh(false, [&] { ++done; });
    ASSERT_TRUE(test::waitUntil([&] { return done == 1; }, 5000));

    NotificationCenter::defaultCenter().post(CalendarService::preferencesChangedNotification);
    const int beforeRefresh = world.source.loads;
    model.refresh(false, [&] { ++done; });
    ASSERT_TRUE(test::waitUntil([&] { return done == 2; }, 5000));
    EXPECT_EQ(world.source.loads, beforeRefresh + 1) << "the refresh after a preference change reaches the query";

    const auto permissionChanged = [](SystemPermission kind) {
        NotificationCenter::defaultCenter().post(
                SystemPermissionService::stateChangedNotification, nullptr,
                {{QStringLiteral("permission"), SystemPermissionService::debugDescription(kind)}});
    };
    const int beforePermission = world.source.loads;
    permissionChanged(SystemPermission::microphone);
    permissionChanged(SystemPermission::calendar);
    ASSERT_TRUE(test::waitUntil([&] { return world.source.loads >= beforePermission + 1; }, 5000))
            << "calendar access changed: the month is read again";
    bool forced = false;
    model.refresh(true, [&] { forced = true; });
    ASSERT_TRUE(test::waitUntil([&] { return forced; }, 5000));
    EXPECT_EQ(world.source.loads, beforePermission + 2) << "the microphone's permission reloads nothing";

    int told = 0;
    QObject::connect(&model, &CalendarScheduleViewModel::autoRecordOverridesChanged, [&] { ++told; });
    NotificationCenter::defaultCenter().post(QStringLiteral("autoRecordingPreferencesChanged"));
    EXPECT_EQ(told, 1) << "the rail and the agenda redraw their auto-record marks";
}

// A calendar switched off in the rail shows off at once, even one with no events to rebuild the
// schedule for, and a second click switches it back on.
TEST(CalendarScheduleViewModel, TheRailShowsACalendarSwitchedOffAtOnce)
{
    ScheduleWorld world;
    CalendarAccess::resetSource(); // the default: full access
    auto store = std::make_shared<ListedCalendarStore>();
    store->set({LocalCalendar{QStringLiteral("quiet"), QStringLiteral("Quiet"), QStringLiteral("local"),
                              QStringLiteral("On this computer"), QStringLiteral("#3366cc")}});
    // The schedule holds a meeting of another calendar; the one switched off has none.
    world.source.all = {inCalendar("standup", world.now.addSecs(3600), QStringLiteral("work"))};
    CalendarService service(CalendarService::Options{.localStore = store, .api = &world.source});
    service.setAppleCalendarDisconnected(false);
    CalendarScheduleViewModel model(&service);
    ASSERT_TRUE(test::waitUntil(
            [&] {
                world.scheduler.runPending();
                return !model.events().isEmpty();
            },
            5000));
    CalendarScreens::CalendarRail rail({.viewModel = &model});
    rail.resize(280, 700);
    rail.show();
    const auto row = [&]() -> QWidget * {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return rail.findChild<QWidget *>(QStringLiteral("calendarFilterRow"));
    };
    const auto shownOn = [&] { return row() && row()->property("calendarOn").toBool(); };
    ASSERT_TRUE(test::waitUntil([&] { return row() != nullptr; }, 5000)) << "the rail lists no calendar";
    ASSERT_TRUE(shownOn());
    QTest::mouseClick(row(), Qt::LeftButton);
    EXPECT_TRUE(model.disabledCalendarIds().contains(QStringLiteral("quiet")));
    EXPECT_TRUE(test::waitUntil([&] { return row() && !shownOn(); }, 5000)) << "the calendar still shows as on";
    QTest::mouseClick(row(), Qt::LeftButton);
    EXPECT_FALSE(model.disabledCalendarIds().contains(QStringLiteral("quiet")))
            << "the second click switches it back on";
    EXPECT_TRUE(test::waitUntil([&] { return shownOn(); }, 5000)) << "the calendar still shows as off";
}
