// The application's calendar: finding events by plain and occurrence identifiers, loading the two
// lists from the backend, dismissals, the recording's calendar facts, and the
// calendar access check with its cache and confirmed-grant flag.
#include "Calendar/CalendarTestSupport.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Permissions/SystemPermissionService.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace murvane;
using murvane::test::calendarTestEvent;
using murvane::test::FakeCalendarSource;
using murvane::test::GatedCalendarStore;

namespace {

// Both the clock and the preferences are replaced for the length of a test, while CalendarAccess
// keeps its source in static state. That state is reset on the way in and again on the way out, so
// neither an earlier test's source nor this one's carries over.
class CalendarServiceTest : public ::testing::Test
{
protected:
    CalendarServiceTest()
        : scopedClock(clock)
        , scopedPreferences(preferences)
    {
        CalendarAccess::resetSource();
    }
    // The destructor's body runs before the members are destroyed, so the reset happens while the
    // fake clock and the memory preferences are still installed.
    ~CalendarServiceTest() override { CalendarAccess::resetSource(); }

    // Ten in the morning is taken in local time and then converted, so the tests that count from
    // local midnight hold in whatever time zone they run. An hour earlier or ten minutes later is
    // still 4 March.
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::LocalTime).toUTC()};
    ScopedClock scopedClock;
    // Members are built in the order they are declared and destroyed in reverse. The store has to
    // stand before the scope object that is given it, as the clock does above; swapping a pair
    // would hand over an object not yet built.
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
};

} // namespace

// An exact identifier match is enough. Otherwise the text is read as a key, an underscore and the
// start in whole seconds, and both parts must fit an event. A series key alone names no occurrence
// and finds nothing.
TEST(CalendarEventLookup, PlainAndOccurrenceIdentifiers)
{
    // This is 4 March 2026, 10:00 UTC. Seven days add 604800 seconds, so the second occurrence
    // starts at 1773223200 and is also found as "weekly_1773223200", though its own identifier is
    // "weekly-occ2".
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1772618400, Qt::UTC);
    HelperCalendarEvent single = calendarTestEvent(QStringLiteral("single"), start);
    HelperCalendarEvent monday = calendarTestEvent(QStringLiteral("weekly-occ1"), start);
    monday.recurringEventIdentifier = QStringLiteral("weekly");
    HelperCalendarEvent nextMonday = calendarTestEvent(QStringLiteral("weekly-occ2"), start.addDays(7));
    nextMonday.recurringEventIdentifier = QStringLiteral("weekly");
    // An identifier that itself ends in "_" and digits.
    HelperCalendarEvent underscored = calendarTestEvent(QStringLiteral("team_2024"), start);
    const QList<HelperCalendarEvent> events{single, monday, nextMonday, underscored};
    const QString nextMondaySeconds = QString::number(start.addDays(7).toSecsSinceEpoch());

    const struct
    {
        // The expected result is the event's own identifier, which differs from the one asked for
        // when an occurrence identifier is resolved. An empty optional means that nothing may be
        // found, as for a start that is one second off.
        QString id;
        std::optional<QString> found;
    } cases[] = {
            {QStringLiteral("single"), QStringLiteral("single")},
            {QStringLiteral("weekly-occ2"), QStringLiteral("weekly-occ2")},
            {QStringLiteral("weekly_") + nextMondaySeconds, QStringLiteral("weekly-occ2")},
            {QStringLiteral("single_") + QString::number(start.toSecsSinceEpoch()), QStringLiteral("single")},
            {QStringLiteral("weekly_") + QString::number(start.toSecsSinceEpoch() + 1), std::nullopt},
            {QStringLiteral("team_2024"), QStringLiteral("team_2024")},
            {QStringLiteral("weekly_"), std::nullopt},
            {QStringLiteral("weekly"), std::nullopt},
            {QStringLiteral("unknown_") + nextMondaySeconds, std::nullopt},
            {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<HelperCalendarEvent> event = HelperCalendarEvent::event(c.id, events);
        // Both sides are optionals, so a miss that was expected compares equal without the missing
        // event being dereferenced. The identifier asked for is printed because the loop shares
        // one assertion among its cases.
        EXPECT_EQ(event ? std::optional(event->eventIdentifier) : std::nullopt, c.found) << c.id.toStdString();
    }
}

TEST_F(CalendarServiceTest, RefreshLoadsTodayAndTheComingMonthOffTheMainThread)
{
    // The service is given a raw pointer to this source. Declared first, the source is destroyed
    // last and outlives the service that reads from it.
    auto source = std::make_shared<FakeCalendarSource>();
    const QDateTime now = clock.now();
    source->all = {calendarTestEvent(QStringLiteral("later"), now.addDays(3)),
                   calendarTestEvent(QStringLiteral("soon"), now.addSecs(600)),
                   calendarTestEvent(QStringLiteral("earlier"), now.addSecs(-3600)),
                   calendarTestEvent(QStringLiteral("far"), now.addDays(40))};
    CalendarService service(CalendarService::Options{.api = source.get()});
    EXPECT_FALSE(service.eventsOfToday().value().has_value()) << "nothing before the first load";
    EXPECT_FALSE(service.eventsOfNextMonth().value().has_value());

    // The counter is captured by reference and is declared before the observation token, so the
    // token goes first when the test ends.
    int stores = 0;
    const AnyCancellable token = service.eventsOfNextMonth().observe(
            ObserverNotification::change,
            [&](const CalendarService::EventList &, const CalendarService::EventList &) { ++stores; });
    service.refreshEventsInBackground();
    // Only the month's list is waited for, yet today's is read straight afterwards. This holds as
    // long as the service stores today's list no later than the month's; if that order changes,
    // wait for both.
    ASSERT_TRUE(murvane::test::waitUntil([&] { return stores == 1; }));

    // A list not loaded yet is an empty optional, which differs from a loaded list without events.
    // Here both give no names, which is enough after the wait.
    const auto ids = [](const CalendarService::EventList &list) {
        QStringList names;
        for (const HelperCalendarEvent &event : list.value_or(QList<HelperCalendarEvent>()))
            names << event.eventIdentifier;
        return names;
    };
    // In the backend's order: the consumers sort as they need.
    EXPECT_EQ(ids(service.eventsOfToday().value()), (QStringList{"soon", "earlier"}));
    // The month runs from 4 March to 4 April, so the event 40 days ahead, on 13 April, is left
    // out. The one an hour ago stays in, because the window opens at midnight and not at the
    // present time.
    EXPECT_EQ(ids(service.eventsOfNextMonth().value()), (QStringList{"later", "soon", "earlier"}));
    const QDateTime startOfDay(QDate(2026, 3, 4), QTime(0, 0), Qt::LocalTime);
    // One refresh asks the backend twice, first for the day and then for the month. Both windows
    // start at the same local midnight and are stepped by calendar days and months, not by a fixed
    // number of seconds.
    ASSERT_EQ(source->windows.size(), 2);
    EXPECT_EQ(source->windows[0], std::make_pair(startOfDay, startOfDay.addDays(1)));
    EXPECT_EQ(source->windows[1], std::make_pair(startOfDay, startOfDay.addMonths(1)));
}

TEST_F(CalendarServiceTest, DismissingStoresTheIdentifierOnceTellsAndRepublishes)
{
    CalendarService service;
    const HelperCalendarEvent event = calendarTestEvent(QStringLiteral("e1"), clock.now());
    // The list is set directly, so no backend load is needed. It is done before the observer below
    // is attached, and so is not counted as a republication.
    service.eventsOfToday().setValue(QList<HelperCalendarEvent>{event});
    int posts = 0;
    QStringList told;
    const auto observation = NotificationCenter::defaultCenter().addObserver(
            CalendarService::didDismissEventNotification, nullptr, nullptr, [&](const Notification &notification) {
                ++posts;
                told << notification.userInfo.value(QStringLiteral("eventIdentifier")).toString();
            });
    // No refresh runs in this test, so a change counted here comes from a dismissal setting the
    // list again.
    int republished = 0;
    const AnyCancellable token = service.eventsOfToday().observe(
            ObserverNotification::change,
            [&](const CalendarService::EventList &, const CalendarService::EventList &) { ++republished; });

    service.dismissEvent(event);
    // The second dismissal adds nothing to the stored identifiers, but it posts and republishes
    // like the first. One stored entry therefore goes with two posts and two republications;
    // skipping the repeat altogether would break the counts below.
    service.dismissEvent(event);
    EXPECT_EQ(preferences.value(QStringLiteral("calendar_dismissedEventIds")).toStringList(), QStringList{"e1"});
    EXPECT_TRUE(service.isDismissed(event));
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(republished, 2);

    // An identifier of an event not loaded is stored and told all the same.
    service.dismissEvent(QStringLiteral("e2"));
    EXPECT_EQ(preferences.value(QStringLiteral("calendar_dismissedEventIds")).toStringList(),
              (QStringList{"e1", "e2"}));
    EXPECT_TRUE(service.dismissedEventIds().contains(QStringLiteral("e2")));
    // The observer receives the identifier through the notification's user info, and for the
    // identifier-only call too. The repeated "e1" shows that posts are not merged.
    EXPECT_EQ(told, (QStringList{"e1", "e1", "e2"}));
}

TEST_F(CalendarServiceTest, PreferencesOfTheCalendarRealmWithTheirDefaults)
{
    CalendarService service;
    // The settings are held as a copy made at the time of the call. Later writes to the
    // preferences do not reach it, which is why it is fetched again below.
    HelperCalendarSettings settings = service.settings();
    EXPECT_TRUE(settings.isMenuBarEnabled);
    EXPECT_EQ(settings.eventRange, QStringLiteral("week"));
    EXPECT_EQ(settings.popUpOption, QStringLiteral("quoter"));
    EXPECT_EQ(settings.displayMode, QStringLiteral("short"));
    preferences.setValue(QStringLiteral("calendar_isEnabled"), false);
    preferences.setValue(QStringLiteral("calendar_calendarEventRangeTimeInterval"), QStringLiteral("twoWeeks"));
    preferences.setValue(QStringLiteral("calendar_hiddenCalendarIds"), QStringList{"c1"});
    // A value of the wrong type reads as the default.
    preferences.setValue(QStringLiteral("calendar_showAllDayEvents"), QStringLiteral("yes"));
    settings = service.settings();
    EXPECT_FALSE(settings.isMenuBarEnabled);
    EXPECT_EQ(settings.eventRange, QStringLiteral("twoWeeks"));
    EXPECT_EQ(settings.hiddenCalendarIds, QStringList{"c1"});
    // The stored text "yes" would become true through a plain QVariant::toBool(), since Qt takes a
    // string as true unless it is empty, "0" or "false". Expecting false shows that the type is
    // checked before the value is used.
    EXPECT_FALSE(settings.showAllDayEvents);
}

TEST(CalendarMetadataOfAnEvent, FirstConferencePlatformNotesAttendeesAndWholeSecondStart)
{
    // The start carries 789 milliseconds. The metadata is expected at 1772618400 seconds, so the
    // fraction is cut off; rounding would give 1772618401.
    HelperCalendarEvent event
            = calendarTestEvent(QStringLiteral("e1"), QDateTime::fromMSecsSinceEpoch(1772618400789, Qt::UTC));
    event.recurringEventIdentifier = QStringLiteral("series");
    event.notes = QStringLiteral("Join: https://meet.google.com/abc-defg-hij then https://zoom.us/j/123");
    event.attendees = {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
    const Authorized::CalendarMetadata metadata = calendarMetadata(event);
    EXPECT_EQ(metadata.eventId, QStringLiteral("e1"));
    EXPECT_EQ(metadata.recurringEventId, QStringLiteral("series"));
    // The notes hold a Google Meet link and then a Zoom link. The first in the text decides, so
    // the platform is google.
    EXPECT_EQ(metadata.platform, Authorized::MeetingPlatform::google);
    EXPECT_EQ(metadata.content, event.notes);
    EXPECT_EQ(metadata.participants, event.attendees);
    EXPECT_EQ(metadata.start, QDateTime::fromSecsSinceEpoch(1772618400, Qt::UTC));

    // Without notes there is no link to tell the platform by, and the result falls back to other
    // instead of failing.
    event.notes.reset();
    EXPECT_EQ(calendarMetadata(event).platform, Authorized::MeetingPlatform::other);
}

TEST_F(CalendarServiceTest, AccessByStatusAndTheConfirmedGrant)
{
    using S = CalendarAuthorizationStatus;
    const struct
    {
        S status;
        // An empty optional means that the key is absent, which is kept apart from a stored false.
        // Full and write-only access leave an absent flag absent, while a denial or restriction
        // turns a stored true into false and does not remove it.
        std::optional<bool> flagBefore;
        bool access;
        std::optional<bool> flagAfter;
        bool deniedOrRestricted;
    } cases[] = {
            {S::fullAccess, std::nullopt, true, std::nullopt, false},
            {S::writeOnly, std::nullopt, true, std::nullopt, false},
            {S::notDetermined, true, true, true, false},
            {S::notDetermined, std::nullopt, false, std::nullopt, false},
            {S::denied, true, false, false, true},
            {S::restricted, true, false, false, true},
    };
    for (const auto &c : cases) {
        // The preferences live through the whole loop, so the flag left by one case has to go
        // before the next one sets its own starting point.
        preferences.removeValue(CalendarAccess::grantConfirmedKey);
        if (c.flagBefore)
            preferences.setValue(CalendarAccess::grantConfirmedKey, *c.flagBefore);
        // The first function reads the status and the second, empty here, would make the request.
        // No cache is emptied by hand between the cases, so the table relies on setSource dropping
        // the status read from the source before.
        CalendarAccess::setSource({[status = c.status] { return status; }, {}});
        EXPECT_EQ(CalendarAccess::hasCalendarAccess(), c.access) << int(c.status);
        const QVariant flag = preferences.value(CalendarAccess::grantConfirmedKey);
        EXPECT_EQ(flag.isValid() ? std::optional(flag.toBool()) : std::nullopt, c.flagAfter) << int(c.status);
        // The permission service must agree with the access check made just before. Not determined
        // without a confirmed grant is a third state: neither granted nor denied, so false appears
        // in both fields.
        const auto state = SystemPermissionService::authorizationState(SystemPermission::calendar);
        EXPECT_EQ(state.granted, c.access) << int(c.status);
        EXPECT_EQ(state.deniedOrRestricted, c.deniedOrRestricted) << int(c.status);
    }
}

TEST_F(CalendarServiceTest, StatusIsCachedUntilTheApplicationIsActiveAgain)
{
    // Counting the reads of the source tells a cached answer from a fresh one that happens to be
    // the same.
    int reads = 0;
    CalendarAuthorizationStatus status = CalendarAuthorizationStatus::denied;
    CalendarAccess::setSource({[&] {
                                   ++reads;
                                   return status;
                               },
                               {}});
    EXPECT_FALSE(CalendarAccess::hasCalendarAccess());
    status = CalendarAuthorizationStatus::fullAccess;
    EXPECT_FALSE(CalendarAccess::hasCalendarAccess()) << "still the cached answer";
    EXPECT_EQ(reads, 1);
    // The user granted access elsewhere and came back.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    // The answer is polled because the cache need not be emptied within the signal itself.
    // Repeated polls do not raise the count past two: one read for the denial, one after the
    // activation, and the rest come from the cache.
    EXPECT_TRUE(murvane::test::waitUntil([] { return CalendarAccess::hasCalendarAccess(); }));
    EXPECT_EQ(reads, 2);
    // A denial clears the flag, so a later "not determined" reads as no access.
    preferences.setValue(CalendarAccess::grantConfirmedKey, true);
    status = CalendarAuthorizationStatus::denied;
    // The cache is emptied by hand here, with no change of application state. Otherwise the cached
    // full access would answer, the denial would never be seen and the flag would stay true.
    CalendarAccess::invalidateCache();
    EXPECT_FALSE(CalendarAccess::hasCalendarAccess());
    status = CalendarAuthorizationStatus::notDetermined;
    CalendarAccess::invalidateCache();
    EXPECT_FALSE(CalendarAccess::hasCalendarAccess());
}

TEST_F(CalendarServiceTest, RequestSetsTheFlagOnGrantAndPassesErrorsOn)
{
    CalendarAuthorizationStatus status = CalendarAuthorizationStatus::notDetermined;
    // The reply has three possible outcomes: granted, refused, or an error text. The source below
    // captures this variable by reference, so assigning to it changes what the next request
    // answers.
    tl::expected<bool, QString> answer = true;
    CalendarAccess::setSource(
            {[&] { return status; }, [&](std::function<void(tl::expected<bool, QString>)> reply) { reply(answer); }});
    // This first check also fills the cache with "not determined". Without it, the later
    // expectation of an empty cache would hold even if the request left the cache alone.
    EXPECT_FALSE(CalendarAccess::hasCalendarAccess());

    answer = tl::make_unexpected(QStringLiteral("the calendar store failed"));
    std::optional<tl::expected<bool, QString>> got;
    CalendarAccess::requestAccess([&](tl::expected<bool, QString> result) { got = result; });
    // The source calls its reply before it returns, so the result can be checked at once, without
    // waiting.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->error(), QStringLiteral("the calendar store failed"));
    EXPECT_FALSE(preferences.value(CalendarAccess::grantConfirmedKey).isValid()) << "the flag is unchanged";
    EXPECT_FALSE(CalendarAccess::cachedAuthorizationStatus().has_value()) << "the cache is emptied";

    answer = true;
    // The first reply is cleared so that the assertion below can only be met by the second one.
    got.reset();
    CalendarAccess::requestAccess([&](tl::expected<bool, QString> result) { got = result; });
    ASSERT_TRUE(got.has_value() && got->has_value());
    EXPECT_TRUE(**got);
    // The source still reports "not determined" after the grant. Access therefore comes from the
    // flag the request has stored, not from the status.
    EXPECT_TRUE(CalendarAccess::hasCalendarAccess()) << "not determined, but confirmed";
}

namespace {

// A desktop calendar whose files hold one weekly series and one single event.
class SeriesCalendarStore final : public LocalCalendarStore
{
public:
    QList<LocalCalendar> calendars() const override
    {
        return {LocalCalendar{QStringLiteral("desk"), QStringLiteral("Desk"), QStringLiteral("local"),
                              QStringLiteral("On this computer"), QStringLiteral("#3366cc")}};
    }
    // No occurrences are offered for any range, so a series can be recognised only through the
    // lookup by identifier below.
    QList<LocalCalendarEvent> events(const QDateTime &, const QDateTime &, const QStringList &) const override
    {
        return {};
    }
    // Each identifier gets an event in the "desk" calendar, but only "desk:weekly" has recurrence
    // rules. Overriding this name hides the base class's other overloads of it, and the using
    // declaration brings them back.
    std::optional<LocalCalendarEvent> event(const QString &identifier) const override
    {
        LocalCalendarEvent event;
        event.identifier = identifier;
        event.calendarIdentifier = QStringLiteral("desk");
        event.hasRecurrenceRules = identifier == QLatin1String("desk:weekly");
        return event;
    }
    using LocalCalendarStore::event;
};

} // namespace

// The backend answers for a desktop calendar without its series (its events never recur there):
// the desktop's files tell. The backend's own calendars answer for themselves.
TEST_F(CalendarServiceTest, ASeriesOfADesktopCalendarIsFoundInItsFiles)
{
    auto source = std::make_shared<FakeCalendarSource>();
    const QDateTime now = clock.now();
    const auto inCalendar = [&](const char *id, int inSeconds, const char *calendar) {
        HelperCalendarEvent event = calendarTestEvent(QString::fromLatin1(id), now.addSecs(inSeconds));
        event.calendarId = QString::fromLatin1(calendar);
        return event;
    };
    const HelperCalendarEvent weekly = inCalendar("desk:weekly", 600, "desk");
    const HelperCalendarEvent single = inCalendar("desk:single", 1200, "desk");
    const HelperCalendarEvent google = inCalendar("desk:google", 1800, "work");
    source->all = {weekly, single, google};
    // The "desk" identifier is found both in this list and in the desktop store. "work" is found
    // only here and is marked serverEnabled, which makes it the backend's own calendar.
    source->setCalendars(QList<CalendarItem>{
            {.calendarId = QStringLiteral("desk"), .title = QStringLiteral("Desk"), .source = QStringLiteral("Apple")},
            {.calendarId = QStringLiteral("work"),
             .title = QStringLiteral("Work"),
             .source = QStringLiteral("google"),
             .serverEnabled = true}});
    CalendarService service(
            CalendarService::Options{.localStore = std::make_shared<SeriesCalendarStore>(), .api = source.get()});
    int stores = 0;
    const AnyCancellable token = service.eventsOfNextMonth().observe(
            ObserverNotification::change,
            [&](const CalendarService::EventList &, const CalendarService::EventList &) { ++stores; });
    service.refreshEventsInBackground();
    ASSERT_TRUE(murvane::test::waitUntil([&] { return stores == 1; }));

    EXPECT_TRUE(service.isRecurring(weekly)) << "the desktop's file holds a weekly series";
    EXPECT_FALSE(service.isRecurring(single)) << "the desktop's file holds a single event";
    EXPECT_FALSE(service.isRecurring(google)) << "a backend calendar's event answers with its own flag";
}

namespace {

// The desktop's calendar files as the service reads them, with the reads of whole days counted.
class CountingCalendarStore final : public LocalCalendarStore
{
public:
    explicit CountingCalendarStore(const QString &folder)
        : m_files(IcsCalendarStore::Options{.calendarsFolder = folder + QStringLiteral("/calendars"),
                                            .sourcesFolder = folder + QStringLiteral("/sources")})
    {
    }
    QList<LocalCalendar> calendars() const override { return m_files.calendars(); }
    QList<LocalCalendarEvent> events(const QDateTime &from, const QDateTime &to,
                                     const QStringList &calendars) const override
    {
        // Only reads over a range of days are counted. Listing the calendars and looking up one
        // identifier go to the files uncounted, so a count of zero does not mean that the files
        // were left untouched.
        ++reads;
        return m_files.events(from, to, calendars);
    }
    std::optional<LocalCalendarEvent> event(const QString &identifier) const override
    {
        return m_files.event(identifier);
    }
    using LocalCalendarStore::event;
    // The counter is mutable because the counted method is const, and atomic so that reads on
    // another thread can be counted too.
    mutable std::atomic<int> reads = 0;

private:
    IcsCalendarStore m_files;
};

} // namespace

// An event the desktop's files do not hold by its identifier (the backend's copy of one, an
// occurrence): it is part of a series when one of its key's UID has an occurrence that day; where
// no calendar holds a series of that UID, the files are not read whole for the day.
TEST_F(CalendarServiceTest, AnEventsSeriesIsLookedUpByItsUidBeforeTheDayIsRead)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("calendars/desk")));
    QFile file(home.filePath("calendars/desk/calendar.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "standup" repeats daily from 2 March without an end, so it has an occurrence on 4 March.
    // "lunch" falls on that same day but has no recurrence rule, so sharing the day is not enough
    // to make an event part of a series.
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
               "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\nDTSTART:20260302T090000Z\r\n"
               "DTEND:20260302T091500Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:lunch\r\nSUMMARY:Lunch\r\nDTSTART:20260304T120000Z\r\nEND:VEVENT\r\n"
               "END:VCALENDAR\r\n");
    file.close();
    auto store = std::make_shared<CountingCalendarStore>(home.path());
    CalendarService service(CalendarService::Options{.localStore = store});
    // The day has to match, not the time: with local time at UTC this event starts at 10:00, while
    // the series has its occurrence at 09:00.
    const QDateTime start = clock.now();
    HelperCalendarEvent occurrence = calendarTestEvent(QStringLiteral("backend-1"), start);
    occurrence.recurringEventIdentifier = QStringLiteral("standup");
    EXPECT_TRUE(service.isRecurring(occurrence)) << "the daily series of its UID has an occurrence that day";
    // The lookup that found the series may read the day, so the count starts afresh for the two
    // that must not.
    store->reads = 0;
    // One UID exists in the files without a recurrence rule and the other is not there at all.
    // Both must be settled before the day is read.
    for (const char *key : {"lunch", "nowhere"}) {
        HelperCalendarEvent other = calendarTestEvent(QStringLiteral("backend-2"), start);
        other.recurringEventIdentifier = QString::fromLatin1(key);
        EXPECT_FALSE(service.isRecurring(other)) << key;
    }
    EXPECT_EQ(store->reads, 0) << "the calendars were read whole for an event of no series";
}

// The event detail's question reads the desktop's files on the calendar's queue: while a read is
// slow (a changed file of 200 MB) the main thread keeps turning, and the answer comes on it.
TEST_F(CalendarServiceTest, ASeriesLookupInTheFilesDoesNotHoldTheMainThread)
{
    auto store = std::make_shared<GatedCalendarStore>();
    CalendarService service(CalendarService::Options{.localStore = store});
    HelperCalendarEvent occurrence = calendarTestEvent(QStringLiteral("backend-1"), clock.now());
    occurrence.recurringEventIdentifier = QStringLiteral("standup");
    // Let through at the end whatever happened, or the queue's thread would wait for ever.
    const auto release = qScopeGuard([&] { store->open(); });
    struct Answer
    {
        std::optional<bool> recurring;
        bool onMainThread = false;
    };
    // The callback shares ownership of the answer, so a reply that arrives after the test has left
    // early still has somewhere valid to write.
    auto answer = std::make_shared<Answer>();
    service.isRecurring(occurrence, [answer](bool recurring) {
        answer->recurring = recurring;
        answer->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_EQ(store->mainThreadReads, 0) << "the files were read on the main thread";
    // This asks whether the optional is empty, not whether the answer is "no"; an early answer of
    // false would fail here too.
    EXPECT_FALSE(answer->recurring) << "answered before the files were read";
    // Once a reader waits at the gate, the read is known to be under way. Checking the event loop
    // earlier could pass merely because the read had not begun.
    ASSERT_TRUE(murvane::test::waitUntil([&] { return store->waiting > 0; })) << "the files were never read";
    bool turned = false;
    // A timer of zero milliseconds fires only when control returns to the event loop, so it shows
    // that the main thread turns while the read is still held.
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(murvane::test::waitUntil([&] { return turned; })) << "the main thread is held by the read";
    EXPECT_FALSE(answer->recurring);
    store->open();
    ASSERT_TRUE(murvane::test::waitUntil([&] { return answer->recurring.has_value(); }))
            << "no answer once the files were read";
    EXPECT_TRUE(*answer->recurring) << "the series of its UID has an occurrence that day";
    EXPECT_TRUE(answer->onMainThread) << "answered off the main thread";
    // Checked again at the end, since the first check could not cover reads made between the
    // opening of the gate and the answer.
    EXPECT_EQ(store->mainThreadReads, 0);
}
