// The calendar event's identity (occurrence identifiers, merge keys, lookup by identifier), the
// selections over a list (current, next, pop-up), the conversion of backend events and colours.
#include "Calendar/CalendarTestSupport.h"
#include "Murvane/Calendar/CalendarQuery.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::calendarTestEvent;

namespace {

// Builds events around fixed instants, hands them to the calendar code, with an explicit now where
// time matters, and compares the answers with tables of small cases. The tests themselves read no
// wall clock, so an edge such as 45 s before a start is hit exactly. Lists of events are reduced
// to identifiers or start times before comparing, which keeps failures readable. The merge tests
// first put an in-memory preferences store in place, because the suffix cut from an identifier is
// a setting. The helper below keeps the order and the duplicates of its input, and the order
// checks rely on that.
QStringList calendarEventIds(const QList<HelperCalendarEvent> &events)
{
    QStringList ids;
    for (const HelperCalendarEvent &event : events)
        ids << event.eventIdentifier;
    return ids;
}

// Fixed in UTC, so the offsets added to it mean the same instants in whatever time zone the tests
// run.
const QDateTime kNine = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);

} // namespace

// The occurrence identifier is the event's identifier, an underscore and the start in whole
// seconds. 10900 ms gives 10, so nothing is rounded up, and -1500 ms gives -1 where rounding down
// would give -2. Lookup by occurrence depends on this exact text.
TEST(CalendarEventIdentity, OccurrenceIdentifiersTruncateTowardZero)
{
    const struct
    {
        qint64 ms;
        const char *expected;
    } cases[] = {{10900, "A1_10"}, {-1500, "A1_-1"}, {0, "A1_0"}, {1772618400000, "A1_1772618400"}};
    for (const auto &c : cases) {
        // The start is built from milliseconds, because a start given in whole seconds would have
        // no fraction to cut.
        HelperCalendarEvent event = calendarTestEvent(QStringLiteral("A1"), QDateTime::fromMSecsSinceEpoch(c.ms, Qt::UTC));
        EXPECT_EQ(event.occurrenceIdentifier(), QString::fromLatin1(c.expected)) << c.ms;
    }
}

TEST(CalendarEventIdentity, MergeKeysDropTheCalendarPrefixAndGooglesSuffix)
{
    // The store is declared before the scope object that receives it, so it is destroyed after it.
    MemoryPreferencesStore preferences;
    ScopedPreferences scoped(preferences);
    // Half past three in local time: the key must hold the day's midnight and not this hour, so
    // copies that differ in their time of day still get the same key.
    const QDateTime start(QDate(2026, 3, 4), QTime(15, 30));
    // Midnight is computed in local time, as the start is, so the expected number follows the
    // machine's time zone instead of being written out.
    const QString midnight = QString::number(QDateTime(QDate(2026, 3, 4), QTime(0, 0)).toSecsSinceEpoch());
    const struct
    {
        const char *id;
        const char *key;
    } cases[] = {
            {"work:abc123@google.com", "abc123"},
            {"abc123@google.com", "abc123"},
            {":leading", ":leading"},
            {"team:a:b", "a:b"},
            {"plain", "plain"},
            {"abc@GOOGLE.COM", "abc@GOOGLE.COM"}, // the suffix is exact
    };
    for (const auto &c : cases) {
        const HelperCalendarEvent event = calendarTestEvent(QString::fromLatin1(c.id), start);
        EXPECT_EQ(event.mergeKey(), QString::fromLatin1(c.key) + "|" + midnight) << c.id;
    }
    // The suffix is a setting.
    preferences.setValue(QStringLiteral("calendar.googleEventSuffix"), QStringLiteral("@example.org"));
    EXPECT_EQ(calendarTestEvent("x@example.org", start).mergeKey(), "x|" + midnight);
}

// Copies of one meeting (same title and times) are kept once; a copy gives the kept one what it
// lacks only when their identifiers meet once the calendar prefix and Google's suffix are gone.
TEST(CalendarEventIdentity, TheWindowKeepsOneCopyAndMergesOnlyCopiesWhoseIdentifiersMeet)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scoped(preferences);
    // All copies share this start. Together with the title it decides whether two events are one
    // meeting; the identifiers decide only whether their details are joined.
    const QDateTime start(QDate(2026, 3, 4), QTime(23, 30));
    // Makes an event at the shared start in which only the identifier, the title and the prep note
    // can differ, so no other field can explain why two copies were or were not joined.
    const auto copy = [&](const char *id, const char *title, std::optional<QString> prepNote = std::nullopt) {
        HelperCalendarEvent event = calendarTestEvent(QString::fromLatin1(id), start);
        event.title = QString::fromLatin1(title);
        event.prepNote = std::move(prepNote);
        return event;
    };
    // The copy that is kept, since it comes first among the Standups. It has no prep note, which
    // leaves room for one to be merged in.
    const HelperCalendarEvent first = copy("work:abc@google.com", "Standup");
    // Same title and time but another key (other against abc), so it is dropped and its note goes
    // with it. It stands before the copy that may merge: if its note were taken, the right one
    // would find the place filled.
    const HelperCalendarEvent other = copy("other@google.com", "Standup", QStringLiteral("not this one's"));
    const HelperCalendarEvent second = copy("team:abc", "Standup", QStringLiteral("bring the numbers"));
    // The key is again abc, but the title differs, so this is another meeting and must stay in the
    // list.
    const HelperCalendarEvent retro = copy("abc", "Retro");
    // Two days before the shared start and so outside the window, which reaches one day either
    // way. It must be missing whether or not copies are merged.
    const HelperCalendarEvent before = calendarTestEvent(QStringLiteral("early"), start.addDays(-2));
    const MurvaneEventsPredicate window{start.addDays(-1), start.addDays(1), {}};

    // The last argument turns the merging of copies on. The input order matters, because the first
    // copy of a meeting is the one that stays.
    const QList<HelperCalendarEvent> merged
            = CalendarQuery::filtered({before, first, other, second, retro}, window, true);
    QStringList ids;
    for (const HelperCalendarEvent &event : merged)
        ids << event.eventIdentifier;
    // The kept copy has its full identifier, prefix and suffix included; the stripped form is used
    // for comparing only.
    EXPECT_EQ(ids, (QStringList{"work:abc@google.com", "abc"}));
    EXPECT_EQ(merged.at(0).prepNote, QStringLiteral("bring the numbers"));

    // With merging off only the window applies: five events go in, the early one falls out, and
    // the three Standups and Retro remain.
    EXPECT_EQ(CalendarQuery::filtered({before, first, other, second, retro}, window, false).size(), 4);
}

// An identifier may be a plain event identifier or one with an underscore and start seconds. The
// exact occurrence wins; failing that, the event nearest to now is taken from those whose own
// identifier is the given text or its base. A recurring series' identifier is matched only
// together with the exact seconds.
TEST(CalendarEventIdentity, LookupPrefersTheNamedOccurrenceElseTheNearest)
{
    const QDateTime now = kNine;
    // Three hours back, against two hours ahead for the next one. A plain abc must therefore find
    // the later event, and this one is found only when its own seconds are named.
    HelperCalendarEvent earlier = calendarTestEvent(QStringLiteral("abc"), now.addSecs(-3 * 3600));
    HelperCalendarEvent later = calendarTestEvent(QStringLiteral("abc"), now.addSecs(2 * 3600));
    HelperCalendarEvent nextWeek = calendarTestEvent(QStringLiteral("abc"), now.addDays(7));
    // This identifier looks like an occurrence of abc. It competes with the abc events on
    // distance, and at thirty days away it loses to the one two hours ahead.
    HelperCalendarEvent literal = calendarTestEvent(QStringLiteral("abc_1700000000"), now.addDays(30));
    // An underscore inside the identifier itself. In a_b the part after it is no number, so the
    // text is taken whole; with seconds added, only the last underscore separates them.
    HelperCalendarEvent underscored = calendarTestEvent(QStringLiteral("a_b"), now.addDays(1));
    HelperCalendarEvent seriesOccurrence = calendarTestEvent(QStringLiteral("occ-9"), now.addDays(3));
    // Its own identifier is occ-9, so it can be reached through series only by this field. One
    // second off, or no seconds at all, finds nothing, since there is no fallback to the nearest
    // for a series.
    seriesOccurrence.recurringEventIdentifier = QStringLiteral("series");
    const QList<HelperCalendarEvent> events{earlier, later, nextWeek, literal, underscored, seriesOccurrence};
    // Takes the seconds from the event's start, so the table follows the events above if their
    // times are moved.
    auto seconds = [](const HelperCalendarEvent &e) { return QString::number(e.start.toSecsSinceEpoch()); };

    const struct
    {
        QString id;
        // Empty means that nothing may be found, as for abc_ with no digits, abc_12x with a stray
        // letter, and an empty identifier.
        std::optional<QDateTime> start;
    } cases[] = {
            // A reminder acted on late names its own occurrence, not the nearest one.
            {"abc_" + seconds(earlier), earlier.start},
            {"abc_" + seconds(nextWeek), nextWeek.start},
            // No occurrence at those seconds: the nearest to now.
            {"abc_12345", later.start},
            {"abc", later.start},
            // The literal identifier is a candidate beside the base.
            {"abc_1700000000", later.start},
            {"a_b", underscored.start},
            {"a_b_" + seconds(underscored), underscored.start},
            {"abc_", std::nullopt},
            {"abc_12x", std::nullopt},
            {"series_" + seconds(seriesOccurrence), seriesOccurrence.start},
            {"series_" + QString::number(seriesOccurrence.start.toSecsSinceEpoch() + 1), std::nullopt},
            {"series", std::nullopt},
            {QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<HelperCalendarEvent> found = HelperCalendarEvent::event(c.id, events, now);
        // Starts are compared, not identifiers, because three of the events are all called abc and
        // only the start tells which one was found.
        EXPECT_EQ(found ? std::optional(found->start) : std::nullopt, c.start) << c.id.toStdString();
    }
}

// Current events are the running ones and those less than 60 s away, the latest start first. Next
// is the nearest event that has not started, so one event can be both.
TEST(CalendarEventSelections, CurrentNextAndPopUpAtTheirEdges)
{
    // Runs from 9:00 to 10:00 and has ended one second later, which is why 10:00:01 lists only the
    // next event.
    const HelperCalendarEvent morning = calendarTestEvent(QStringLiteral("morning"), kNine, 60);
    // Starts at 10:00:30. At 9:59:30 it is exactly 60 s away and not yet current; at 9:59:45 it is
    // 45 s away and is. For the last check, at 9:00:30, it is exactly one hour ahead and the
    // option always still shows it.
    const HelperCalendarEvent soon = calendarTestEvent(QStringLiteral("soon"), kNine.addSecs(3600 + 30), 30);
    HelperCalendarEvent allDay = calendarTestEvent(QStringLiteral("allDay"), kNine.addSecs(-9 * 3600), 24 * 60);
    allDay.isAllDay = true;
    // Not marked as all-day, but 24 hours long and running since 8:00. It must stay out of the
    // current events and the pop-ups just as the marked one does, so the length counts as well as
    // the flag.
    const HelperCalendarEvent dayLong = calendarTestEvent(QStringLiteral("dayLong"), kNine.addSecs(-3600), 24 * 60);
    const QList<HelperCalendarEvent> events{morning, soon, allDay, dayLong};

    const struct
    {
        QDateTime now;
        QStringList current;
        // Empty when all events have started, as at 10:00:31, one second after the last start.
        std::optional<QString> next;
    } cases[] = {
            {kNine.addSecs(3600 - 30), {"morning"}, QStringLiteral("soon")},
            // Less than 60 s before its start an event is current, and listed before the running one.
            {kNine.addSecs(3600 - 15), {"soon", "morning"}, QStringLiteral("soon")},
            {kNine.addSecs(3600 + 1), {"soon"}, QStringLiteral("soon")},
            {kNine.addSecs(3600 + 31), {"soon"}, std::nullopt},
            {kNine.addSecs(-600), {}, QStringLiteral("morning")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(calendarEventIds(HelperCalendarEvent::currentEvents(events, c.now)), c.current) << qPrintable(c.now.toString());
        const std::optional<HelperCalendarEvent> next = HelperCalendarEvent::nextEvent(events, c.now);
        EXPECT_EQ(next ? std::optional(next->eventIdentifier) : std::nullopt, c.next) << qPrintable(c.now.toString());
    }

    const struct
    {
        const char *option;
        // Negative values lie before the start. The option quoter shows the event 14 minutes
        // either side of its start but not 16 minutes after it, and always ends with the event: 59
        // is shown, 61 is not.
        int minutesAfterStart;
        bool open;
    } popUps[] = {
            {"quoter", 14, true},  {"quoter", 16, false}, {"quoter", -14, true}, {"five", -6, false},
            {"five", 4, true},     {"hour", -59, true},   {"always", 59, true},  {"always", 61, false},
            {"never", 0, false},   {"quarter", 0, false}, {"Week", 0, false},
    };
    for (const auto &p : popUps) {
        const QDateTime now = kNine.addSecs(qint64(p.minutesAfterStart) * 60);
        // An option text that is not recognised, such as quarter or Week, shows nothing even at
        // the very start of the event.
        const QStringList open = calendarEventIds(HelperCalendarEvent::popUpEvents({morning}, p.option, now));
        EXPECT_EQ(open.contains("morning"), p.open) << p.option << " " << p.minutesAfterStart;
    }
    // All-day and day-long events never pop up.
    EXPECT_EQ(calendarEventIds(HelperCalendarEvent::popUpEvents(events, "always", kNine.addSecs(30))),
              (QStringList{"morning", "soon"}));
}

// A comparison that read the clock anew for each pair could contradict itself within one sort, and
// std::sort has undefined behaviour when its order is not strict.
TEST(CalendarEventSelections, CurrentEventsOrderIsConsistentForManyEvents)
{
    // Sorting reads one instant: with hundreds of events and equal starts it stays a strict order.
    QList<HelperCalendarEvent> events;
    // Starts repeat every seven events, from 9:00 back to 8:54, so at least 57 events share each
    // start. At one hour long, all of them still run at 9:00:10.
    for (int i = 0; i < 400; ++i)
        events.append(calendarTestEvent(QString::number(i), kNine.addSecs(-(i % 7) * 60), 60));
    const QList<HelperCalendarEvent> current = HelperCalendarEvent::currentEvents(events, kNine.addSecs(10));
    ASSERT_EQ(current.size(), 400);
    // Equal neighbours are expected, so the check is for not earlier rather than strictly later.
    for (qsizetype i = 1; i < current.size(); ++i)
        EXPECT_GE(current.at(i - 1).start, current.at(i).start);
}

// Two comparisons of different depth: the operator passes over notes, while isContentEqual sees
// them. A link difference is seen by the operator too.
TEST(CalendarEventEquality, IdentityLeavesNotesOutContentTakesThemIn)
{
    HelperCalendarEvent a = calendarTestEvent(QStringLiteral("e"), kNine);
    HelperCalendarEvent b = a;
    b.notes = QStringLiteral("agenda");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.isContentEqual(b));
    // Puts the notes back to equal, so that the answer set next is the only difference between the
    // two.
    b = a;
    b.rsvp = EventRSVP::declined; // answers take part in neither
    EXPECT_TRUE(a.isContentEqual(b));
    b.url = QUrl(QStringLiteral("https://zoom.us/j/1"));
    EXPECT_FALSE(a == b);

    HelperCalendarEvent kept = a;
    kept.url = QUrl(QStringLiteral("https://kept.example"));
    HelperCalendarEvent other = a;
    other.url = QUrl(QStringLiteral("https://other.example"));
    other.calendarURL = QUrl(QStringLiteral("https://calendar.example/e"));
    other.prepNote = QStringLiteral("prep");
    // Merging fills gaps and never replaces: the link is already there and stays, while the
    // calendar page and the prep note were missing and are taken over.
    kept.merge(other);
    EXPECT_EQ(kept.url, QUrl(QStringLiteral("https://kept.example")));
    EXPECT_EQ(kept.calendarURL, other.calendarURL);
    EXPECT_EQ(kept.prepNote, QStringLiteral("prep"));
}

// Each case changes one copy of a plain confirmed event and states everything derived from it, so
// a side effect on another field shows up as well.
TEST(CalendarEventConversion, BackendEventsTheirStatusAnswerAndLinks)
{
    using Attendee = Authorized::CalendarRes::EventAttendee;
    Authorized::CalendarRes::EventRes base;
    base.id = QStringLiteral("ev1");
    base.title = QStringLiteral("Sync");
    base.startTime = kNine;
    base.endTime = kNine.addSecs(1800);
    base.status = QStringLiteral("confirmed");

    struct Case
    {
        const char *name;
        // Left empty when a case uses the base event as it is.
        std::function<void(Authorized::CalendarRes::EventRes &)> edit;
        std::optional<QString> platform;
        std::optional<QString> email;
        CalendarEventStatus status;
        // The user's answer comes from the attendee marked as self or the one whose e-mail
        // matches. If its text is unknown, the event's status is read instead: bogus with a
        // tentative event gives tentative.
        EventRSVP rsvp;
        // True for a declined answer and also for a canceled event, even though the answer is then
        // none.
        bool declined;
        // Needs both a series identifier and a known platform other than Apple's, whose name is
        // compared without regard to case.
        bool recurring;
        std::optional<QString> calendarURL;
    };
    const Case cases[] = {
            {"confirmed", {}, QStringLiteral("google"), {}, CalendarEventStatus::confirmed, EventRSVP::none, false, false, {}},
            {"capital C is none", [](auto &e) { e.status = "Confirmed"; }, {}, {}, CalendarEventStatus::none,
             EventRSVP::none, false, false, {}},
            {"canceled declines", [](auto &e) { e.status = "canceled"; }, {}, {}, CalendarEventStatus::canceled,
             EventRSVP::none, true, false, {}},
            {"self attendee's answer",
             [](auto &e) { e.attendees = {Attendee{{}, "a@x", false, "accepted", {}}, Attendee{{}, "b@x", true, "declined", {}}}; },
             {}, {}, CalendarEventStatus::confirmed, EventRSVP::declined, true, false, {}},
            {"attendee by e-mail in any case",
             [](auto &e) { e.attendees = {Attendee{{}, "Sam@Example.com", {}, "tentative", {}}}; }, {},
             QStringLiteral("sam@example.com"), CalendarEventStatus::confirmed, EventRSVP::tentative, false, false, {}},
            {"status text when the answer is unknown",
             [](auto &e) {
                 e.status = "tentative";
                 e.attendees = {Attendee{{}, "sam@example.com", {}, "bogus", {}}};
             },
             {}, QStringLiteral("sam@example.com"), CalendarEventStatus::tentative, EventRSVP::tentative, false, false, {}},
            {"a series of a non-Apple calendar", [](auto &e) { e.recurringId = "s1"; }, QStringLiteral("microsoft_outlook"), {},
             CalendarEventStatus::confirmed, EventRSVP::none, false, true, {}},
            {"Apple series are not recurring here, and link to the calendar", [](auto &e) { e.recurringId = "s1"; },
             QStringLiteral("ApPle"), {}, CalendarEventStatus::confirmed, EventRSVP::none, false, false,
             QStringLiteral("ical://ekevent/ev1?method=show&options=more")},
            {"no platform: never recurring", [](auto &e) { e.recurringId = "s1"; }, {}, {}, CalendarEventStatus::confirmed,
             EventRSVP::none, false, false, {}},
            {"the event's own link wins", [](auto &e) { e.eventLink = QUrl("https://calendar.google.com/e/1"); },
             QStringLiteral("apple"), {}, CalendarEventStatus::confirmed, EventRSVP::none, false, false,
             QStringLiteral("https://calendar.google.com/e/1")},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, since the edits write into it and would otherwise pile up.
        Authorized::CalendarRes::EventRes eventRes = base;
        // Calling an empty std::function throws, and the first case has none.
        if (c.edit)
            c.edit(eventRes);
        const HelperCalendarEvent event
                = HelperCalendarEvent::fromEventRes(eventRes, QStringLiteral("cal"), QStringLiteral("#3465a4"), c.email, c.platform);
        EXPECT_EQ(event.status, c.status) << c.name;
        EXPECT_EQ(event.rsvp, c.rsvp) << c.name;
        EXPECT_EQ(event.isInviteDeclined, c.declined) << c.name;
        EXPECT_EQ(event.isRecurring, c.recurring) << c.name;
        EXPECT_EQ(event.calendarURL ? std::optional(event.calendarURL->toString()) : std::nullopt, c.calendarURL) << c.name;
        EXPECT_EQ(event.calendarId, QStringLiteral("cal")) << c.name;
        // The colour is passed as #3465a4 and comes out in capitals with a full alpha of FF added,
        // so stored colours have one form.
        EXPECT_EQ(event.colorHex, QStringLiteral("#3465A4FF")) << c.name;
    }
}

// Surrounding blanks and a leading # go first, then exactly six or eight characters must remain.
// Six give an opaque colour, eight carry alpha last: 00ff0080 is green at alpha 128. In 12G456 the
// scan yields 0x12, the lowest byte, which is blue.
TEST(CalendarEventConversion, CalendarColoursOfSixOrEightDigits)
{
    const struct
    {
        const char *text;
        std::optional<QColor> color;
    } cases[] = {
            {"#FF0000", QColor(255, 0, 0)},
            {"  00ff0080\n", QColor(0, 255, 0, 128)},
            {"#0X12345", std::nullopt},  // 7 characters
            {"0X123456", QColor(0, 0x12, 0x34, 0x56)}, // 0X, then eight characters read as RGBA
            {"12G456", QColor(0, 0, 0x12)},  // the scan stops at G
            {"GGGGGG", std::nullopt},
            {"#12345", std::nullopt},
            {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HelperCalendarEvent::calendarColor(QString::fromLatin1(c.text)), c.color) << c.text;
}

TEST(CalendarEventConferences, OneLinkPerProviderTheLongerOneKept)
{
    HelperCalendarEvent event = calendarTestEvent(QStringLiteral("e"), kNine);
    // Both links are Zoom's, so they compete for one place. The shorter comes first, which shows
    // that length decides and not position.
    event.notes = QStringLiteral("https://zoom.us/j/123 and again https://zoom.us/j/123?pwd=abc");
    event.url = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    const HelperCalendarEvent withLinks = event.withConferenceData();
    // Notes first: the longer Zoom link takes the shorter one's place, then the event's link.
    ASSERT_EQ(withLinks.conferenceData.size(), 2);
    EXPECT_EQ(withLinks.conferenceData.at(0).joinURL(), QUrl(QStringLiteral("https://zoom.us/j/123?pwd=abc")));
    EXPECT_EQ(withLinks.conferenceData.at(1).type(), ConferenceDataType::google);
}

// Meeting links are looked for as the link detection finds them: with a scheme, or a bare
// address as people paste it into a location (which opens over the web).
TEST(CalendarEventConferences, LinksOfTheNotesUrlAndLocationAsDetected)
{
    const struct
    {
        std::optional<QString> notes;
        std::optional<QString> location;
        // A bare address gains http in front. The full stop that ends the sentence and the angle
        // brackets around a link are not part of it, and ordinary text gives an empty list.
        QStringList joinURLs;
    } cases[] = {
            {std::nullopt, QStringLiteral("zoom.us/j/123456"), {QStringLiteral("http://zoom.us/j/123456")}},
            {QStringLiteral("Join: meet.google.com/abc-defg-hij."),
             std::nullopt,
             {QStringLiteral("http://meet.google.com/abc-defg-hij")}},
            {QStringLiteral("<https://teams.microsoft.com/l/meetup-join/abc>"),
             QStringLiteral("Room 4"),
             {QStringLiteral("https://teams.microsoft.com/l/meetup-join/abc")}},
            {QStringLiteral("Lunch at noon"), QStringLiteral("Cafeteria"), {}},
    };
    for (const auto &c : cases) {
        HelperCalendarEvent event = calendarTestEvent(QStringLiteral("e"), kNine);
        event.notes = c.notes;
        event.location = c.location;
        QStringList found;
        for (const ConferenceData &data : event.withConferenceData().conferenceData)
            found << data.joinURL().toString();
        EXPECT_EQ(found, c.joinURLs) << c.notes.value_or(QString()).toStdString() << " / "
                                     << c.location.value_or(QString()).toStdString();
    }
}
