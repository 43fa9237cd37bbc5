// What the calendar screens show of events: presentation states and chips, the automatic-recording
// toggle rule, the rail's choice and labels, readiness, the agenda's days and rows, the detail's
// lookup, actions, attendees, recordings and the template requests.
#include "Calendar/CalendarTestSupport.h"
#include "../RecordingDetail/DetailTestBlocks.h"
#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/AppServices/NotificationDefaults.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

namespace murvane::CalendarScreens {

using murvane::test::calendarTestEvent;

namespace calendar_presentation_tests {

// Checks the functions that turn events, recordings and templates into what the screens show, by
// passing them a fixed now and comparing texts, states and orders. Events get their meeting link
// from withLink and are sorted into day lists by group, the form in which the rail, readiness,
// agenda and detail functions take them. Plain functions are tested directly; the
// automatic-recording toggle needs a fixture, because it goes through a view model and writes to
// preferences. Days and midnights are local, so this instant is local too. Day names in expected
// texts come from the default locale, which one test changes and then puts back.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 0)); // a Wednesday, local time

// Adds one Zoom link to a copy of the event. If the link could not be made, the event comes back
// without one and the tests that count on a link fail on their own checks.
HelperCalendarEvent withLink(HelperCalendarEvent event)
{
    const auto zoom = ConferenceData::make(ConferenceDataType::zoom, QUrl(QStringLiteral("https://zoom.us/j/123")),
                                            std::nullopt, std::nullopt);
    if (zoom)
        event.conferenceData = QList<ConferenceData>{*zoom};
    return event;
}

// The key is the local midnight of the start, so an event belongs to the day it starts on even if
// it runs past midnight. Events of one day keep the order they were passed in, which lets a test
// supply them unsorted.
DayGroups group(const QList<HelperCalendarEvent> &events)
{
    DayGroups groups;
    for (const HelperCalendarEvent &event : events)
        groups[startOfDay(event.start)].append(event);
    return groups;
}

// A recording with all three stages completed and a preview that is not blank, which counts as
// ready. The tests then spoil one part at a time and see what the status becomes.
Authorized::RecordingPreview recordingAt(const QString &id, const QDateTime &time)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    Authorized::RecordingPreview recording;
    recording.id = id;
    recording.time = time;
    recording.progress.recording.status = Status::completed;
    recording.progress.transcript.status = Status::completed;
    recording.progress.summary.status = Status::completed;
    recording.preview = QStringLiteral("Notes");
    return recording;
}

QStringList ids(const QList<Authorized::RecordingPreview> &list)
{
    QStringList result;
    for (const auto &recording : list)
        result << recording.id;
    return result;
}

} // namespace calendar_presentation_tests

using namespace calendar_presentation_tests;

// The checks have an order: ended comes before declined, and declined before the question whether
// there is a meeting link.
TEST(CalendarPresentation, StateFromTheClockAndTheMeetingLink)
{
    // Starts at 9:30 and lasts 30 minutes. The end itself still counts as live, and one second
    // later the event is past.
    HelperCalendarEvent meeting = withLink(calendarTestEvent("m", kNow.addSecs(-1800), 30)); // ends now
    EXPECT_EQ(presentationState(meeting, kNow), EventPresentationState::live);
    EXPECT_EQ(presentationState(meeting, kNow.addSecs(1)), EventPresentationState::past);

    HelperCalendarEvent declined = calendarTestEvent("d", kNow.addSecs(600));
    // This event has no link either, yet it is shown as declined and not as offline. Once it is
    // over it is simply past.
    declined.isInviteDeclined = true;
    EXPECT_EQ(presentationState(declined, kNow), EventPresentationState::declined);
    EXPECT_EQ(presentationState(declined, kNow.addSecs(3600)), EventPresentationState::past);

    HelperCalendarEvent plain = calendarTestEvent("p", kNow.addSecs(600));
    EXPECT_EQ(presentationState(plain, kNow), EventPresentationState::offline);
    plain.url = QUrl(QStringLiteral("https://calendar.example/e/1"));
    // An address equal to the event's own calendar page does not count as a place to meet.
    plain.calendarURL = plain.url;
    EXPECT_EQ(presentationState(plain, kNow), EventPresentationState::offline) << "its own calendar page is no meeting";
    plain.url = QUrl(QStringLiteral("https://meet.example/abc"));
    EXPECT_EQ(presentationState(plain, kNow), EventPresentationState::upcoming);
    // With no calendar page to compare with, an event link counts as a meeting link by itself.
    plain.calendarURL.reset();
    EXPECT_TRUE(hasOnlineMeeting(plain));
}

// The chip cuts down to whole units and never rounds up: minutes below one hour, hours from there
// on.
TEST(CalendarPresentation, CountdownsAndBadges)
{
    struct Case
    {
        // 59 min 59 s gives 59 min, and 119 min gives 1 h. A start that has already gone by, here
        // by 120 s, is held at 0 min instead of turning negative.
        qint64 secondsAhead;
        QString expected;
    };
    for (const Case &c : {Case{30, QStringLiteral("Starts in 0 min")}, Case{59 * 60 + 59, QStringLiteral("Starts in 59 min")},
                          Case{3600, QStringLiteral("Starts in 1 h")}, Case{119 * 60, QStringLiteral("Starts in 1 h")},
                          Case{-120, QStringLiteral("Starts in 0 min")},
                          // A far event counts whole hours, with no days and no remainder: a week out
                          // less a minute is 167 h (its date stands in the row below the chip).
                          Case{24 * 3600, QStringLiteral("Starts in 24 h")},
                          Case{7 * 24 * 3600 - 60, QStringLiteral("Starts in 167 h")},
                          Case{7 * 24 * 3600, QStringLiteral("Starts in 168 h")},
                          Case{90 * 24 * 3600 + 3599, QStringLiteral("Starts in 2160 h")}}) {
        const QDateTime start = kNow.addSecs(c.secondsAhead);
        EXPECT_EQ(countdownChip(EventPresentationState::upcoming, start, start.addSecs(1800), kNow).text, c.expected)
                << c.secondsAhead;
    }
    // The row below the chip names the far event's day.
    EXPECT_EQ(dayTitle(kNow.addDays(7), kNow, true), QLocale().toString(kNow.addDays(7).toLocalTime().date(),
                                                                        QStringLiteral("dddd, MMM d")));
    // The true passed here selects the long form, in which the next day has a name instead of a
    // date.
    EXPECT_EQ(dayTitle(kNow.addDays(1), kNow, true), QStringLiteral("Tomorrow"));
    // For a past event the text uses the end and not the start, so the two are set half an hour
    // apart.
    const ChipLook ended = countdownChip(EventPresentationState::past, kNow.addSecs(-3600), kNow.addSecs(-1800), kNow);
    EXPECT_TRUE(ended.text.startsWith(QStringLiteral("Ended at "))) << ended.text.toStdString();
    EXPECT_EQ(ended.foreground, ColorToken::textMuted);
    // An accepted invitation and one without an answer to give need no badge; a refusal and a
    // missing reply do.
    EXPECT_FALSE(rsvpBadge(EventRSVP::accepted));
    EXPECT_FALSE(rsvpBadge(EventRSVP::none));
    EXPECT_EQ(rsvpBadge(EventRSVP::declined)->second, ColorToken::danger);
    EXPECT_EQ(rsvpBadge(EventRSVP::noReply)->second, ColorToken::warning);
    EXPECT_EQ(statusChip(EventPresentationState::declined).foreground, ColorToken::danger);
    EXPECT_EQ(statusChip(EventPresentationState::past).background, ColorToken::surfaceSecondary);
}

// Gives each toggle test its own preferences, clock and scheduler, then a service on a fake source
// and a view model on that service, so stored switches do not carry over from one test to the
// next.
class CalendarToggleRuleTest : public ::testing::Test
{
protected:
    CalendarToggleRuleTest()
        : scopedPreferences(preferences)
        , clock(kNow.toUTC())
        , scopedClock(clock)
        , scheduler(&clock)
        , scopedScheduler(scheduler)
    {
    }
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    FakeClock clock;
    ScopedClock scopedClock;
    // Constructed with the address of the clock above it, so it must stay below that member.
    ManualScheduler scheduler;
    ScopedScheduler scopedScheduler;
    test::FakeCalendarSource source;
    // Built only after the constructor's initialiser list has put preferences, clock and scheduler
    // in place, because members are initialised in the order of declaration.
    CalendarService service{CalendarService::Options{.api = &source}};
    CalendarScheduleViewModel model{&service};
};

// Three outcomes of one toggle: an event that has ended changes nothing, a recurring one returns a
// question about its scope, and a single one is switched directly.
TEST_F(CalendarToggleRuleTest, EndedRecurringAndSingleEvents)
{
    // Answers the series question at once from the event's own flag, so the result of the toggle
    // can be read as soon as it returns.
    const auto recurring = [](const HelperCalendarEvent &event) { return event.isRecurring; };
    // From 9:00 to 9:30 and so over at 10:00. It has a link, which leaves its end as the reason
    // for being refused.
    HelperCalendarEvent ended = withLink(calendarTestEvent("ended", kNow.addSecs(-3600), 30));
    EXPECT_FALSE(toggleAutoRecord(model, ended, recurring, kNow));
    EXPECT_TRUE(Notifications::Defaults::autoRecordOverrides().isEmpty());

    HelperCalendarEvent weekly = withLink(calendarTestEvent("weekly_1", kNow.addSecs(3600)));
    weekly.recurringEventIdentifier = QStringLiteral("weekly");
    weekly.isRecurring = true;
    // The starting state is read and not assumed, so the test holds whatever the default for
    // automatic recording is.
    const bool wasOn = model.isAutoRecordEnabled(weekly);
    const std::optional<AutoRecordScopePrompt> prompt = toggleAutoRecord(model, weekly, recurring, kNow);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->enable, !wasOn);
    // The prompt's identifier holds the event and the direction, so asking to turn on and asking
    // to turn off are two different prompts.
    EXPECT_EQ(prompt->id(), QStringLiteral("weekly_1") + (wasOn ? "+off" : "+on"));
    EXPECT_TRUE(Notifications::Defaults::autoRecordOverrides().isEmpty()) << "nothing changes before the answer";
    // Plays the user's answer. The toggle itself has stored nothing so far.
    model.setAutoRecord(prompt->enable, weekly, AutoRecordScope::occurrence);
    EXPECT_EQ(model.isAutoRecordEnabled(weekly), !wasOn);
    // Same identifiers, start and end seven days later. If the switch were stored for the
    // identifier alone, this occurrence would change too.
    HelperCalendarEvent nextWeek = weekly;
    nextWeek.start = weekly.start.addDays(7);
    nextWeek.end = weekly.end.addDays(7);
    EXPECT_EQ(model.isAutoRecordEnabled(nextWeek), wasOn) << "one occurrence only";

    HelperCalendarEvent single = withLink(calendarTestEvent("single", kNow.addSecs(600)));
    const bool singleWasOn = model.isAutoRecordEnabled(single);
    EXPECT_FALSE(toggleAutoRecord(model, single, recurring, kNow));
    const QMap<QString, bool> stored = Notifications::Defaults::autoRecordOverrides();
    // For an event without a series its own identifier serves as the key.
    EXPECT_EQ(stored.value(QStringLiteral("single")), !singleWasOn)
            << "a single event is switched for its series key at once";

    HelperCalendarEvent percent = single;
    // A title may contain %1. If the message were built with chained arg() calls, the second call
    // could replace the marker inside the title, so the title must come through unchanged.
    percent.title = QStringLiteral("Budget %1 review");
    const AutoRecordScopePrompt percentPrompt{percent, true};
    EXPECT_TRUE(percentPrompt.message().contains(QStringLiteral("Budget %1 review")));
}

// The series answer may come after the files were read: the switch waits for it, and a schedule
// that has gone by then (its window closed) is left alone.
TEST_F(CalendarToggleRuleTest, ALateSeriesAnswerSwitchesOnlyAScheduleStillThere)
{
    // Holds the answer that the toggle is waiting for, so the test decides when it arrives and
    // what exists by then.
    std::function<void(bool)> held;
    const SeriesQuestion later
            = [&held](const HelperCalendarEvent &, std::function<void(bool)> answer) { held = std::move(answer); };
    int asked = 0;
    const auto askScope = [&asked](const AutoRecordScopePrompt &) { ++asked; };
    HelperCalendarEvent single = withLink(calendarTestEvent("single", kNow.addSecs(600)));
    const bool wasOn = model.isAutoRecordEnabled(single);
    // Returns before anything is decided: the single event can be switched only once it is known
    // that it is no series.
    toggleAutoRecord(model, single, later, kNow, askScope);
    ASSERT_TRUE(held) << "the series question was not asked";
    EXPECT_TRUE(Notifications::Defaults::autoRecordOverrides().isEmpty()) << "switched before the answer";
    // Emptying the holder before calling it means that a filled holder later proves a new question
    // and not this old one.
    std::exchange(held, {})(false);
    EXPECT_EQ(Notifications::Defaults::autoRecordOverrides().value(QStringLiteral("single")), !wasOn);

    // Both answers are tried, since each leads to a different action: false would switch the
    // event, true would ask for the scope.
    for (const bool recurring : {false, true}) {
        // Held by pointer so that it can be destroyed halfway. It shares the fixture's service,
        // which lives on.
        auto gone = std::make_unique<CalendarScheduleViewModel>(&service);
        toggleAutoRecord(*gone, single, later, kNow, askScope);
        ASSERT_TRUE(held);
        // The answer is still outstanding here. Whatever the toggle handed over must not reach
        // into the destroyed model when it is called.
        gone.reset();
        std::exchange(held, {})(recurring);
        // The stored value is still the one from the first part. A second switch would have turned
        // it back to the starting state.
        EXPECT_EQ(Notifications::Defaults::autoRecordOverrides().value(QStringLiteral("single")), !wasOn)
                << "a schedule that has gone was switched";
        EXPECT_EQ(asked, 0) << "a schedule that has gone asked the scope question";
    }
}

// The rail prefers a running event, then takes the next one that starts within the given number of
// seconds. All-day events are passed over.
TEST(CalendarPresentation, RailChoiceLabelsAndMeta)
{
    HelperCalendarEvent running = calendarTestEvent("running", kNow.addSecs(-600), 60);
    HelperCalendarEvent soon = calendarTestEvent("soon", kNow.addSecs(300));
    HelperCalendarEvent allDay = calendarTestEvent("allday", startOfDay(kNow), 24 * 60);
    allDay.isAllDay = true;
    // The event in five minutes is listed first, but the one running since 9:50 is chosen.
    EXPECT_EQ(currentOrNextEvent(group({soon, running, allDay}), kNow, 3600)->eventIdentifier, QStringLiteral("running"));
    EXPECT_EQ(currentOrNextEvent(group({soon}), kNow, 3600)->eventIdentifier, QStringLiteral("soon"));
    // Exactly 3600 s ahead is still within the limit, while 3601 s is not.
    const DayGroups inAnHour = group({calendarTestEvent("hour", kNow.addSecs(3600))});
    EXPECT_TRUE(currentOrNextEvent(inAnHour, kNow, 3600));
    // The all-day event is running at this moment, so the empty result shows that it is skipped
    // both as current and as next.
    const DayGroups later = group({calendarTestEvent("later", kNow.addSecs(3601)), allDay});
    EXPECT_FALSE(currentOrNextEvent(later, kNow, 3600));

    EXPECT_EQ(relativeStartLabel(running, kNow), QStringLiteral("Now"));
    EXPECT_EQ(relativeStartLabel(soon, kNow), QStringLiteral("In 5 min"));
    // Unlike the countdown chip, this label keeps the minutes after the hours, even when they are
    // zero.
    EXPECT_EQ(relativeStartLabel(calendarTestEvent("h", kNow.addSecs(3600)), kNow), QStringLiteral("In 1 h 0 min"));

    HelperCalendarEvent meta = withLink(soon);
    // Blanks around the place are removed, and a place made only of blanks gives no item at all.
    meta.location = QStringLiteral("  Room 4 \n");
    meta.attendees = {QStringLiteral("a@x.com"), QStringLiteral("b@x.com")};
    EXPECT_EQ(metaItems(meta), (QStringList{QStringLiteral("Zoom"), QStringLiteral("Room 4"), QStringLiteral("2 participants")}));
    // One attendee needs the singular form.
    meta.attendees.removeLast();
    EXPECT_EQ(metaItems(meta).last(), QStringLiteral("1 participant"));
    meta.location = QStringLiteral("   ");
    meta.attendees.clear();
    meta.conferenceData.clear();
    EXPECT_TRUE(metaItems(meta).isEmpty());

    meta.prepNote = QStringLiteral(" synced ");
    // The text passed beside the event comes before the one stored in it, as long as it is not
    // blank. Either is trimmed before it is returned, and two blank ones give no note.
    EXPECT_EQ(prepNoteText(meta, QStringLiteral(" waiting\n")), QStringLiteral("waiting"));
    EXPECT_EQ(prepNoteText(meta, QStringLiteral("  ")), QStringLiteral("synced"));
    meta.prepNote = QStringLiteral("\n");
    EXPECT_FALSE(prepNoteText(meta, std::nullopt));
}

// Readiness asks for a prep note, then a template, then automatic recording, and the action
// offered is the first one still missing. Declined events are listed but need nothing.
TEST(CalendarPresentation, ReadinessCountsAndActions)
{
    HelperCalendarEvent prepared = calendarTestEvent("prepared", kNow.addSecs(3600));
    prepared.prepNote = QStringLiteral("agenda");
    // Has a template but neither a note nor automatic recording, so the note is asked for first.
    HelperCalendarEvent templated = calendarTestEvent("templated_1", kNow.addSecs(7200));
    templated.recurringEventIdentifier = QStringLiteral("templated");
    HelperCalendarEvent declined = calendarTestEvent("declined", kNow.addSecs(1800));
    declined.rsvp = EventRSVP::declined;
    HelperCalendarEvent wrongKey = calendarTestEvent("wrongkey_1", kNow.addSecs(9000));
    // The template below lists wrongkey_1, the occurrence, while the key of a recurring event is
    // wrongkey. The event therefore counts as having no template.
    wrongKey.recurringEventIdentifier = QStringLiteral("wrongkey");
    wrongKey.prepNote = QStringLiteral("x");
    Authorized::Template linked;
    linked.id = QStringLiteral("t1");
    // For a single event the key is its own identifier, as with prepared; for a series it is the
    // series identifier.
    linked.eventIds = {QStringLiteral("prepared"), QStringLiteral("templated"), QStringLiteral("wrongkey_1")};
    const auto prepText = [](const HelperCalendarEvent &event) { return prepNoteText(event, std::nullopt); };
    // The events go in out of order and come back by start: 10:30, 11:00, 12:00 and 12:30.
    const QList<ReadinessItem> items = readinessItems(group({templated, declined, prepared, wrongKey}), kNow, prepText, {linked},
                                                      [](const HelperCalendarEvent &event) { return event.eventIdentifier == u"prepared"; });
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(0).event.eventIdentifier, QStringLiteral("declined")) << "by start";
    EXPECT_EQ(items.at(0).action(), ReadinessItem::Action::none);
    EXPECT_EQ(items.at(1).event.eventIdentifier, QStringLiteral("prepared"));
    EXPECT_EQ(items.at(1).action(), ReadinessItem::Action::none) << "all three";
    EXPECT_EQ(items.at(2).action(), ReadinessItem::Action::addPrep);
    EXPECT_FALSE(items.at(3).hasTemplate) << "a template on the occurrence's id is not the series'";
    EXPECT_EQ(items.at(3).action(), ReadinessItem::Action::addTemplate);
    // Ready first, then the total. The declined event is left out of both, so four items give one
    // of three.
    EXPECT_EQ(readyCount(items), std::make_pair(1, 3));
    HelperCalendarEvent noAuto = prepared;
    noAuto.eventIdentifier = QStringLiteral("noauto");
    // Note and template are there and automatic recording is off. That is still offered as an
    // action, although the count already treats the item as ready.
    ReadinessItem ready{noAuto, true, true, false};
    EXPECT_EQ(ready.action(), ReadinessItem::Action::enableAutoRecord);
    EXPECT_EQ(readyCount({ready}), std::make_pair(1, 1)) << "automatic recording is not counted";
    // With nothing but declined events the total is zero, so callers must not divide by it.
    EXPECT_EQ(readyCount({items.at(0)}), std::make_pair(0, 0));
}

// List, tiles and timeline are built from the same two sets of days. Today has no events here, and
// each view must put in its own marker for it between past and coming.
TEST(CalendarPresentation, AgendaSectionsTilesAndTimeline)
{
    const HelperCalendarEvent yesterday = calendarTestEvent("y", kNow.addDays(-1));
    const HelperCalendarEvent tomorrow = calendarTestEvent("t", kNow.addDays(1));
    HelperCalendarEvent allDay = calendarTestEvent("a", startOfDay(kNow.addDays(1)), 24 * 60);
    allDay.isAllDay = true;
    const DayGroups past = group({yesterday});
    const DayGroups coming = group({tomorrow, allDay});

    // Three sections for two days with events: yesterday, the inserted today, then tomorrow.
    const QList<AgendaSection> sections = listSections(past, coming, kNow);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_TRUE(sections.at(0).isPast);
    EXPECT_TRUE(sections.at(1).isPlaceholder && sections.at(1).isToday);
    EXPECT_EQ(sections.at(1).title, QStringLiteral("TODAY"));
    EXPECT_EQ(sections.at(2).title, QStringLiteral("TOMORROW"));
    // The all-day event is kept apart from the timed one of the same day, so the two lists must be
    // shown together to see the whole day.
    EXPECT_EQ(sections.at(2).allDay.size(), 1);
    EXPECT_EQ(sections.at(2).timed.size(), 1);
    EXPECT_EQ(todayAnchorIndex(sections), 1);
    // Without any events there is no marker for today either, so an empty agenda is really empty.
    EXPECT_TRUE(listSections({}, {}, kNow).isEmpty());

    const TileGroups tiles = tileGroups(past, coming, kNow);
    ASSERT_EQ(tiles.groups.size(), 3);
    // Points at the inserted group, so it has to take the past groups before it into account.
    EXPECT_EQ(tiles.todayIndex, 1);
    EXPECT_EQ(tiles.groups.at(1).items.first().id(), QStringLiteral("calendar-today-placeholder"));
    EXPECT_TRUE(tiles.groups.at(0).items.first().isPast);
    EXPECT_NE(tiles.groups.at(2).title, QStringLiteral("Tomorrow")) << "tiles have no tomorrow title";

    const QList<TimelineItem> timeline = timelineItems(past, coming, kNow);
    QStringList timelineIds;
    for (const TimelineItem &item : timeline)
        timelineIds << item.id;
    // An all-day card has a prefix before its occurrence identifier, and it comes before the timed
    // events of its day.
    EXPECT_EQ(timelineIds, (QStringList{yesterday.occurrenceIdentifier(), QStringLiteral("calendar-today-seam"),
                                        QStringLiteral("allday_") + allDay.occurrenceIdentifier(), tomorrow.occurrenceIdentifier()}));
    // Two occurrences of a series on one day are two cards.
    HelperCalendarEvent first = calendarTestEvent("s", kNow.addSecs(3600));
    // Only the times differ; the event identifier is the same. Cards named by that alone would
    // collide, so the start has to be part of the name.
    HelperCalendarEvent second = first;
    second.start = first.start.addSecs(7200);
    second.end = first.end.addSecs(7200);
    const TileGroups twice = tileGroups({}, group({first, second}), kNow);
    EXPECT_NE(twice.groups.at(0).items.at(0).id(), twice.groups.at(0).items.at(1).id());
}

// One rule for every event time, the locale's own: the calendar's rows, the rail, Home and the
// notices read the same text, 12- or 24-hour as the locale has it and never with seconds.
TEST(CalendarPresentation, EventTimesFollowTheLocaleEverywhere)
{
    // The 37 seconds are there to be left out of the text.
    const QDateTime evening(QDate(2026, 3, 4), QTime(20, 21, 37));
    // A quarter past midnight separates the two clocks clearly: 12:15 in the morning on one, 00:15
    // on the other.
    const QDateTime pastMidnight(QDate(2026, 3, 4), QTime(0, 15));
    const struct
    {
        QLocale locale;
        const char *evening;
        const char *pastMidnight;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "8:21\u202fPM", "12:15\u202fAM"},
        {QLocale::c(), "8:21\u202fPM", "12:15\u202fAM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "20:21", "00:15"},
        {QLocale(QLocale::German, QLocale::Germany), "20:21", "00:15"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The formatting functions take no locale and read the default, which is shared by the
        // whole process.
        QLocale::setDefault(c.locale);
        // ICU may write a plain or a narrow no-break space before the day period.
        auto spaced = [](QString text) { return text.replace(QChar(0x202F), u' ').replace(QChar(0xA0), u' '); };
        EXPECT_EQ(spaced(shortTime(evening)), spaced(QString::fromUtf8(c.evening)));
        EXPECT_EQ(spaced(shortTime(pastMidnight)), spaced(QString::fromUtf8(c.pastMidnight)));
        EXPECT_EQ(rowStartTime(evening), shortTime(evening));
    }
    // Later tests build expected day names from the default locale, so it is put back here. Failed
    // expectations do not end the test, so this line is still reached after one.
    QLocale::setDefault(QLocale::c());
}

TEST(CalendarPresentation, RowTextsLooksAndMenus)
{
    // Hours and minutes stand without a space, and a part that is zero is dropped, except that no
    // time at all reads 0m.
    for (const auto &[minutes, expected] : {std::pair{45, "45m"}, std::pair{60, "1h"}, std::pair{90, "1h30m"}, std::pair{0, "0m"}})
        EXPECT_EQ(rowDuration(kNow, kNow.addSecs(minutes * 60)), QString::fromLatin1(expected));
    // Runs from 10:00 to 10:30. As with the presentation state, the last instant still counts as
    // live.
    const HelperCalendarEvent tenThirty = calendarTestEvent("x", kNow, 30);
    EXPECT_TRUE(isRowLive(tenThirty, kNow.addSecs(1800)));
    EXPECT_FALSE(isRowLive(tenThirty, kNow.addSecs(1801)));
    HelperCalendarEvent allDay = tenThirty;
    // An all-day event is never marked as live, even in the middle of its time.
    allDay.isAllDay = true;
    EXPECT_FALSE(isRowLive(allDay, kNow.addSecs(60)));

    using Fill = RowLook::Fill;
    EXPECT_EQ(rowLook(false, false, false, false).background, Fill::none);
    EXPECT_EQ(rowLook(false, false, false, false).border, Fill::none);
    EXPECT_EQ(rowLook(false, false, false, true).border, Fill::card);
    // With everything set, the selection decides the background; without it, live comes before
    // hovering.
    EXPECT_EQ(rowLook(true, true, true, true).background, Fill::selected);
    EXPECT_EQ(rowLook(false, true, true, false).background, Fill::live);
    EXPECT_EQ(rowLook(false, false, true, false).border, Fill::none) << "hovering keeps the border";

    // Without a link there is nothing to join. Separators are entries too and appear only between
    // groups that exist, so a lone entry has none around it.
    EXPECT_EQ(rowMenuEntries(tenThirty, false), QStringList{QStringLiteral("chat.copy_title")});
    EXPECT_EQ(rowMenuEntries(withLink(tenThirty), true),
              (QStringList{"calendar.meeting.join", "calendar.join_and_record", "-", "chat.copy_title", "-", "calendar.event.dismiss"}));
}

// The list returns to the saved day if it can, otherwise to today, and to the top if no past days
// stand above today.
TEST(CalendarPresentation, ListLandingAndTheTodayButton)
{
    // Wednesday 4 March; past days Monday 2 and Sunday 1; the user had scrolled to Tuesday 3.
    const DayGroups past = group({calendarTestEvent("mon", QDateTime(QDate(2026, 3, 2), QTime(9, 0))),
                                  calendarTestEvent("sun", QDateTime(QDate(2026, 3, 1), QTime(9, 0)))});
    const DayGroups coming = group({calendarTestEvent("fri", QDateTime(QDate(2026, 3, 6), QTime(9, 0)))});
    const QList<AgendaSection> sections = listSections(past, coming, kNow);
    // The saved Tuesday has no section. Going back from it, Monday 2 March is the nearest one, and
    // today's section is not used although it is just as close.
    const ListLanding tuesday = listLanding(sections, QDateTime(QDate(2026, 3, 3), QTime(0, 0)), kNow);
    ASSERT_EQ(tuesday.kind, ListLanding::Kind::section);
    EXPECT_EQ(sections.at(tuesday.section).day.date(), QDate(2026, 3, 2)) << "the latest day not after the saved one";
    // The saved value is an hour into today; only its day counts, and today always means the
    // anchor.
    EXPECT_EQ(listLanding(sections, startOfDay(kNow).addSecs(3600), kNow).kind, ListLanding::Kind::todayAnchor);
    EXPECT_EQ(listLanding(sections, std::nullopt, kNow).kind, ListLanding::Kind::todayAnchor);
    // Without past days today is already the first section, so there is no need to scroll to it.
    EXPECT_EQ(listLanding(listSections({}, coming, kNow), std::nullopt, kNow).kind, ListLanding::Kind::top);

    EXPECT_FALSE(offscreenDay(std::nullopt, kNow));
    // 23:00 is still today, so nothing counts as off screen; the next midnight is the first
    // instant that does.
    EXPECT_FALSE(offscreenDay(startOfDay(kNow).addSecs(23 * 3600), kNow));
    EXPECT_TRUE(offscreenDay(startOfDay(kNow).addDays(1), kNow));
}

// Looks an event up by identifier across coming and past days, then derives the controls shown for
// it.
TEST(CalendarPresentation, DetailLookupControlsAndDurations)
{
    HelperCalendarEvent weekly = withLink(calendarTestEvent("w", kNow.addSecs(3600)));
    // Same identifier as the coming one, so only the start in the occurrence identifier can tell
    // the two apart.
    HelperCalendarEvent lastWeek = weekly;
    lastWeek.start = weekly.start.addDays(-7);
    lastWeek.end = weekly.end.addDays(-7);
    const DayGroups coming = group({weekly});
    const DayGroups past = group({lastWeek});
    EXPECT_EQ(findEvent(lastWeek.occurrenceIdentifier(), coming, past, kNow)->start, lastWeek.start);
    // One hour ahead against seven days less an hour back, so the coming one is nearer.
    EXPECT_EQ(findEvent(QStringLiteral("w"), coming, past, kNow)->start, weekly.start) << "a plain identifier: the nearest";
    EXPECT_FALSE(findEvent(QStringLiteral("nobody"), coming, past, kNow));

    using C = DetailControl;
    EXPECT_EQ(detailControls(weekly, EventPresentationState::upcoming, false), (QList<C>{C::join, C::record, C::autoRecord}));
    // While recording, stop takes the place of record, and the automatic switch is not shown.
    EXPECT_EQ(detailControls(weekly, EventPresentationState::live, true), (QList<C>{C::join, C::stop}));
    // A past event can still be recorded, but joining it makes no sense.
    EXPECT_EQ(detailControls(weekly, EventPresentationState::past, false), (QList<C>{C::record}));
    // Declined events keep join and the automatic switch but lose the record button.
    EXPECT_EQ(detailControls(weekly, EventPresentationState::declined, false), (QList<C>{C::join, C::autoRecord}));
    HelperCalendarEvent offline = calendarTestEvent("o", kNow.addSecs(600));
    offline.calendarURL = QUrl(QStringLiteral("https://calendar.example/o"));
    // Without a link the automatic switch is gone, a note explains why there is nothing to join,
    // and the calendar page is offered because the event has one.
    EXPECT_EQ(detailControls(offline, EventPresentationState::offline, false), (QList<C>{C::record, C::noLinkNote, C::openInCalendar}));
    HelperCalendarEvent allDay = weekly;
    allDay.isAllDay = true;
    // All-day events can be joined and recorded by hand, but the automatic switch is left out.
    EXPECT_EQ(detailControls(allDay, EventPresentationState::upcoming, false), (QList<C>{C::join, C::record}));
    EXPECT_EQ(joinLabel(weekly, EventPresentationState::live), QStringLiteral("Join Zoom now"));
    EXPECT_EQ(joinLabel(weekly, EventPresentationState::upcoming), QStringLiteral("Zoom"));

    EXPECT_EQ(detailDuration(kNow, kNow.addSecs(45 * 60)), QStringLiteral("45m"));
    // Here a space stands between the parts, unlike in the rows. Both forms are checked, so one
    // function cannot replace the other.
    EXPECT_EQ(detailDuration(kNow, kNow.addSecs(90 * 60)), QStringLiteral("1h 30m"));
    EXPECT_EQ(detailDuration(kNow, kNow.addSecs(120 * 60)), QStringLiteral("2h"));

    // Two separate limits: 220 characters are still short, and so are six lines.
    EXPECT_FALSE(needsFullDescription(QString(220, u'a')));
    EXPECT_TRUE(needsFullDescription(QString(221, u'a')));
    EXPECT_FALSE(needsFullDescription(QStringLiteral("1\n2\n3\n4\n5\n6")));
    // The sixth line break opens a seventh line, even though that line is empty.
    EXPECT_TRUE(needsFullDescription(QStringLiteral("1\n2\n3\n4\n5\n6\n")));
}

// A domain is what follows the last @, in lower case, and it must contain a dot. Name, initials
// and the external mark all build on that.
TEST(CalendarPresentation, AttendeeDomainsInitialsAndColours)
{
    EXPECT_EQ(emailDomain(QStringLiteral("Ann@Example.COM")), QStringLiteral("example.com"));
    EXPECT_FALSE(emailDomain(QStringLiteral("room@localhost")));
    EXPECT_FALSE(emailDomain(std::nullopt));
    // The last @ divides the address, so a@b stays together as the name.
    EXPECT_EQ(emailDomain(QStringLiteral("a@b@c.org")), QStringLiteral("c.org"));
    const std::optional<QString> own = emailDomain(QStringLiteral("me@EXAMPLE.com"));
    EXPECT_FALSE(isExternalAttendee(QStringLiteral("ANN@example.com"), own));
    EXPECT_TRUE(isExternalAttendee(QStringLiteral("bob@other.org"), own));
    // If the user's own domain is unknown, nobody is marked as external, rather than everybody.
    EXPECT_FALSE(isExternalAttendee(QStringLiteral("bob@other.org"), std::nullopt));
    // A room name has no domain to compare, so it is not external either.
    EXPECT_FALSE(isExternalAttendee(QStringLiteral("Board Room"), own));

    // The dot in ann.lee separates two words, which give one letter each; a name of one word gives
    // a single letter.
    EXPECT_EQ(attendeeTexts(QStringLiteral("ann.lee@example.com")).initials, QStringLiteral("AL"));
    EXPECT_EQ(attendeeTexts(QStringLiteral("ann.lee@example.com")).name, QStringLiteral("ann.lee"));
    EXPECT_EQ(attendeeTexts(QStringLiteral("bob@example.com")).initials, QStringLiteral("B"));
    // Of three words only the first two count, so the initials never exceed two letters here.
    const AttendeeTexts room = attendeeTexts(QStringLiteral("Big board room"));
    EXPECT_EQ(room.initials, QStringLiteral("BB"));
    EXPECT_FALSE(room.domain);
    EXPECT_EQ(attendeeTexts(QStringLiteral("a@b@c.org")).name, QStringLiteral("a@b"));
    // host has no dot and is no domain, so nothing is cut off and the whole text remains as the
    // name.
    EXPECT_EQ(attendeeTexts(QStringLiteral("x@host")).name, QStringLiteral("x@host"));
    // The hash is fixed: (h * 31 + byte) over the UTF-8 bytes, 31 bits.
    EXPECT_EQ(stableStringHash(QStringLiteral("ab")), quint32(97 * 31 + 98));
    // The colour depends on the text alone, so a person keeps it in every list. The hash of ab is
    // 97 * 31 + 98 = 3105, far below the limit of 31 bits.
    EXPECT_EQ(attendeeAvatarColor(QStringLiteral("ab")), attendeeAvatarColor(QStringLiteral("ab")));
}

// The home card's time range names the day of a meeting that is not today: tomorrow's first meeting
// seen late in the evening reads "Tomorrow", a meeting within six whole days its weekday, a later
// one its date.
TEST(CalendarPresentation, TimeRangesNameTheDayOfAnotherDaysMeeting)
{
    // Ten minutes before midnight. A start at 0:10 is only 20 minutes away and still needs the
    // word Tomorrow, while 23:55 is today although that meeting ends on the next day.
    const QDateTime lateEvening(QDate(2026, 3, 4), QTime(23, 50)); // a Wednesday
    const auto range = [](const HelperCalendarEvent &event) -> QString {
        return shortTime(event.start) + QStringLiteral(" - ") + shortTime(event.end);
    };
    const struct
    {
        const char *name;
        QDateTime start;
        QString day;
    } cases[] = {
            {"today", QDateTime(QDate(2026, 3, 4), QTime(23, 55)), QString()},
            {"just after midnight", QDateTime(QDate(2026, 3, 5), QTime(0, 10)), QStringLiteral("Tomorrow")},
            {"tomorrow evening", QDateTime(QDate(2026, 3, 5), QTime(23, 0)), QStringLiteral("Tomorrow")},
            {"six days on", QDateTime(QDate(2026, 3, 10), QTime(9, 0)), QLocale().toString(QDate(2026, 3, 10), "dddd")},
            {"ten days on", QDateTime(QDate(2026, 3, 14), QTime(9, 0)),
             QLocale().toString(QDate(2026, 3, 14), "d MMM")},
    };
    for (const auto &c : cases) {
        const HelperCalendarEvent event = calendarTestEvent(QStringLiteral("e"), c.start, 30);
        // An empty day stands for a meeting today, where the range is shown without a comma before
        // it.
        const QString expected = c.day.isEmpty() ? range(event) : c.day + QStringLiteral(", ") + range(event);
        EXPECT_EQ(timeRangeText(event, lateEvening), expected) << c.name;
    }
}

// Covers the status of one recording, the colour for several, and how recordings are divided
// between an occurrence and the rest of its series.
TEST(CalendarPresentation, RecordingStatusesWindowsAndSeries)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    Authorized::RecordingPreview recording = recordingAt("r", kNow);
    EXPECT_EQ(recordingStatus(recording), RecordingStatus::ready);
    // A failure of the recording stage decides at once, although the later stages are still marked
    // as completed.
    recording.progress.recording.status = Status::failed;
    EXPECT_EQ(recordingStatus(recording), RecordingStatus::failed);
    recording.progress.recording.status = Status::completed;
    recording.progress.transcript.status = Status::failed;
    EXPECT_EQ(recordingStatus(recording), RecordingStatus::ready) << "the summary came anyway";
    // The transcript stage was skipped, but a new analysis is under way. That shows as analysing,
    // even with a finished summary.
    recording.progress.transcript.status = Status::skipped;
    Authorized::MurvaneRecording::ReanalysisState reanalysis;
    reanalysis.status = Status::inFlight;
    recording.progress.transcript.reanalysis = reanalysis;
    EXPECT_EQ(recordingStatus(recording), RecordingStatus::analysing);
    Authorized::RecordingPreview quiet = recordingAt("q", kNow);
    // Both signs of content must be missing: the preview holds only blanks and there are no
    // topics. Two topics alone make the recording ready again.
    quiet.preview = QStringLiteral("  \n ");
    quiet.topics = 0;
    EXPECT_EQ(recordingStatus(quiet), RecordingStatus::empty);
    quiet.topics = 2;
    EXPECT_EQ(recordingStatus(quiet), RecordingStatus::ready);
    EXPECT_EQ(recordingsTint({recordingAt("a", kNow), recordingAt("b", kNow)}), ColorToken::success);
    Authorized::RecordingPreview failed = recordingAt("f", kNow);
    failed.progress.recording.status = Status::failed;
    EXPECT_EQ(recordingsTint({failed}), ColorToken::danger);

    // The series is weekly. The next occurrence is wanted as the end of the time in which a
    // recording can belong to today's event.
    HelperCalendarEvent today = calendarTestEvent("weekly_today", kNow);
    today.recurringEventIdentifier = QStringLiteral("weekly");
    HelperCalendarEvent nextWeek = today;
    nextWeek.recurringEventIdentifier = QStringLiteral("weekly@google.com");
    nextWeek.start = kNow.addDays(7);
    HelperCalendarEvent other = today;
    other.recurringEventIdentifier = QStringLiteral("WEEKLY");
    // Two days ahead and so nearer than the right occurrence. If letter case were ignored, this
    // start would be returned.
    other.start = kNow.addDays(2);
    const std::optional<QDateTime> next = nextSeriesOccurrenceStart(today, {other, nextWeek});
    EXPECT_EQ(next, nextWeek.start) << "the Google suffix is the same series, another letter case is not";
    // One recording 10 minutes before today's start, one 20 minutes before it, and one 10 minutes
    // before the next occurrence.
    const QList<Authorized::RecordingPreview> reply{recordingAt("mine", kNow.addSecs(-600)), recordingAt("earlier", kNow.addSecs(-1200)),
                                                    recordingAt("next", nextWeek.start.addSecs(-600))};
    // The first is close enough to the start to belong to this event, and the second is too early
    // and goes to the series. The third lies in the run-up to the next occurrence, so it appears
    // in neither list.
    const RecordingSplit split = splitRecordings(reply, today, true, next);
    EXPECT_EQ(ids(split.event), QStringList{QStringLiteral("mine")});
    EXPECT_EQ(ids(split.series), QStringList{QStringLiteral("earlier")});
    // Without a next occurrence there is no end, so the recording a week later falls to this
    // event. If the event is not treated as a series, nothing is divided and all three are its
    // own.
    EXPECT_EQ(ids(splitRecordings(reply, today, true, std::nullopt).event), (QStringList{"mine", "next"}));
    EXPECT_EQ(ids(splitRecordings(reply, today, false, next).event), (QStringList{"mine", "earlier", "next"}));

    QList<HelperCalendarEvent> pastWeeks;
    for (int week = 1; week <= 5; ++week) {
        HelperCalendarEvent occurrence = today;
        // Every other week has the suffix, so a comparison of the raw text would lose some of the
        // weeks.
        occurrence.recurringEventIdentifier = week % 2 ? QStringLiteral("weekly@google.com") : QStringLiteral("weekly");
        occurrence.start = kNow.addDays(-7 * week);
        // Adding at the front leaves the oldest week first, so the result can only be latest first
        // if the function orders it that way.
        pastWeeks.prepend(occurrence);
    }
    const QList<HelperCalendarEvent> shown = pastSeriesOccurrences(today, pastWeeks, kNow);
    // Five weeks go in and at most four are shown; the one dropped is the oldest, 35 days back.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.first().start, kNow.addDays(-7)) << "latest first";
    EXPECT_EQ(shown.last().start, kNow.addDays(-28));
}

// Changing an event's template can take two requests: one adds the event's key to the new
// template, the other removes it from the previous one.
TEST(CalendarPresentation, TemplateRequestsCarryOnlyTheEventIds)
{
    HelperCalendarEvent event = calendarTestEvent("w_1", kNow);
    event.recurringEventIdentifier = QStringLiteral("w");
    Authorized::Template a;
    a.id = QStringLiteral("A");
    a.name = QStringLiteral("A");
    // The key stands here twice. Removing only the first would leave the event linked to this
    // template.
    a.eventIds = {QStringLiteral("w"), QStringLiteral("other"), QStringLiteral("w")};
    Authorized::Template b;
    b.id = QStringLiteral("B");
    b.name = QStringLiteral("B");
    b.eventIds = {QStringLiteral("x")};
    // The new template comes before the previous one in the arguments, so here the event moves
    // from A to B.
    const TemplateLinkPlan plan = linkTemplatePlan(event, b, a);
    ASSERT_TRUE(plan.link);
    EXPECT_EQ(plan.link->id, QStringLiteral("B"));
    // The existing identifiers stay in front and the series key w is added, not the occurrence
    // w_1.
    EXPECT_EQ(plan.link->eventIds, (QStringList{"x", "w"}));
    EXPECT_FALSE(plan.link->name);
    EXPECT_FALSE(plan.link->context);
    ASSERT_TRUE(plan.unlinkPrevious);
    EXPECT_EQ(plan.unlinkPrevious->eventIds, QStringList{QStringLiteral("other")}) << "every copy of the key goes";
    // When the new template is also the previous one, nothing may be removed, or choosing the same
    // template again would unlink it.
    EXPECT_FALSE(linkTemplatePlan(event, a, a).unlinkPrevious);
    EXPECT_FALSE(linkTemplatePlan(event, a, a).link) << "already linked";
    // B is listed first but does not hold the key, so the search goes on to A.
    EXPECT_EQ(assignedTemplate(event, {b, a})->id, QStringLiteral("A"));
}

} // namespace murvane::CalendarScreens

namespace murvane::CalendarScreens {

// At most three tasks are shown. Open ones come first, each group in the order of the notes, and
// the rest are only counted.
TEST(CalendarPresentation, LastMeetingActionsPutOpenItemsFirstAndCountWhatIsLeftOut)
{
    namespace blocks = murvane::test::detailblocks;
    using blocks::task;
    using blocks::topic;
    // Marks a completed task with a plus sign, so order and state can be compared in one list.
    const auto names = [](const LastMeetingActions &actions) {
        QStringList out;
        for (const LastMeetingAction &action : actions.shown)
            out << action.task.name + (action.completed ? QStringLiteral("+") : QString());
        return out;
    };
    struct Case
    {
        QList<blocks::Block> notes;
        // Identifiers of tasks that are done. One that matches no task, such as x or the text
        // block's t, has no effect.
        QSet<QString> completed;
        QStringList shown;
        // Counts tasks only. With A and B done, the list is C, D and A, which leaves B as the one
        // not shown.
        int overflow;
    };
    const Case cases[] = {
            {{task("a", "A"), blocks::text("t"), task("b", "B"), task("c", "C")}, {}, {"A", "B", "C"}, 0},
            {{task("a", "A"), task("b", "B"), task("c", "C"), task("d", "D")}, {}, {"A", "B", "C"}, 1},
            // Completed ones first in the notes: the open ones come first.
            {{task("a", "A"), task("b", "B"), task("c", "C"), task("d", "D")}, {"a", "b"}, {"C", "D", "A+"}, 1},
            {{blocks::text("t"), topic("h", "Topic")}, {"t"}, {}, 0},
            {{task("a", "A")}, {"x"}, {"A"}, 0},
    };
    for (const Case &c : cases) {
        const LastMeetingActions actions = lastMeetingActions(c.notes, c.completed);
        EXPECT_EQ(names(actions), c.shown);
        EXPECT_EQ(actions.overflow, c.overflow);
    }
}

} // namespace murvane::CalendarScreens
