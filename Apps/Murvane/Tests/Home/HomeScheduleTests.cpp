// The Home page's pure rules: which events it shows, the cards' texts, the Today card, the
// templates row, the action items' dates, the ask dock's heights and the celebration's timeline.
#include "Calendar/CalendarTestSupport.h"

#include "Murvane/Home/HomeCelebration.h"
#include "Murvane/Home/HomeSchedule.h"
#include "Murvane/Home/HomeTexts.h"

#include "MurvaneCore/ConferenceData.h"

#include <gtest/gtest.h>

using namespace murvane;
using murvane::test::calendarTestEvent;

namespace {

// Fixed local time that the schedule and start-label cases offset in seconds. The functions under
// test take the current moment as an argument, so results don't depend on the day the tests run.
const QDateTime nine(QDate(2026, 3, 4), QTime(9, 0));

HelperCalendarEvent timed(const QString &id, const QDateTime &start, int minutes)
{
    return calendarTestEvent(id, start, minutes);
}

// Files each event under midnight of the day it starts, even if it would run past that day's end.
// The key has to match the day the Home functions look up. Within a day the events keep the order
// they were passed in, which lets a test feed them unsorted.
Home::DayGroups grouped(const QList<HelperCalendarEvent> &events)
{
    Home::DayGroups groups;
    for (const HelperCalendarEvent &event : events)
        groups[QDateTime(event.start.date(), QTime(0, 0))].append(event);
    return groups;
}

// Keeps the order of the list, so comparing ids also checks sorting. Occurrences of one series
// share an id and can't be told apart here.
QStringList ids(const QList<HelperCalendarEvent> &events)
{
    QStringList found;
    for (const HelperCalendarEvent &event : events)
        found << event.eventIdentifier;
    return found;
}

TEST(HomeSchedule, CurrentOrUpcomingEvent)
{
    // The event spans the whole day and so covers 9:00; only the isAllDay flag can keep it from
    // being picked as current.
    HelperCalendarEvent allDay = timed(QStringLiteral("all-day"), QDateTime(nine.date(), QTime(0, 0)), 24 * 60);
    allDay.isAllDay = true;
    // The window includes its near edges and excludes the end: a start at now or exactly 3600
    // seconds ahead counts, while 3601 seconds ahead or an end at now does not. In the first case
    // now is 9:45, with a running 9:00 to 10:00 and b 9:30 to 10:30, and the earlier start wins.
    // In the midnight case 23:30 to 0:15 is 45 minutes, but the event sits in the next day's
    // group, so looking at today's group alone would miss it.
    const struct
    {
        const char *name;
        QList<HelperCalendarEvent> events;
        QDateTime now;
        const char *expected;
    } cases[] = {
            {"a running meeting beats one started later", {timed("a", nine, 60), timed("b", nine.addSecs(1800), 60)},
             nine.addSecs(2700), "a"},
            {"starting exactly now is current", {timed("a", nine, 30)}, nine, "a"},
            {"ending exactly now is over", {timed("a", nine.addSecs(-1800), 30)}, nine, ""},
            {"exactly an hour ahead", {timed("a", nine.addSecs(3600), 30)}, nine, "a"},
            {"a second more than an hour", {timed("a", nine.addSecs(3601), 30)}, nine, ""},
            {"tomorrow within the hour", {timed("a", QDateTime(nine.date().addDays(1), QTime(0, 15)), 30)},
             QDateTime(nine.date(), QTime(23, 30)), "a"},
            {"all-day events never", {allDay}, nine, ""},
    };
    for (const auto &entry : cases) {
        const std::optional<HelperCalendarEvent> found = Home::currentOrUpcomingEvent(grouped(entry.events), entry.now);
        // QString compares null and empty as equal, so a missing event matches an empty expected
        // id.
        EXPECT_EQ(found ? found->eventIdentifier : QString(), QString::fromUtf8(entry.expected)) << entry.name;
    }
}

TEST(HomeSchedule, TimedAndRemainingEvents)
{
    HelperCalendarEvent allDay = timed(QStringLiteral("all-day"), QDateTime(nine.date(), QTime(0, 0)), 24 * 60);
    allDay.isAllDay = true;
    // Both occurrences carry the same identifier, at 9:00 and 13:00, so removing one of them by id
    // alone would also drop the other.
    HelperCalendarEvent first = timed(QStringLiteral("series"), nine, 30);
    HelperCalendarEvent second = timed(QStringLiteral("series"), nine.addSecs(4 * 3600), 30);
    // Passed out of order on purpose: by start time the timed events are ended (8:00 to 8:30),
    // running (8:50 to 9:50), then the two of the series.
    const Home::DayGroups groups = grouped({timed("ended", nine.addSecs(-3600), 30), second, allDay, first,
                                            timed("running", nine.addSecs(-600), 60)});
    // The day's list keeps events that are already over and leaves out the all-day one; a day
    // without a group gives an empty list.
    EXPECT_EQ(ids(Home::timedEvents(groups, nine)), (QStringList{"ended", "running", "series", "series"}));
    EXPECT_TRUE(Home::timedEvents(groups, nine.addDays(3)).isEmpty());
    // The card's occurrence leaves; the series' later occurrence and the running meeting stay.
    const QList<HelperCalendarEvent> remaining = Home::remainingEvents(groups, first, nine);
    EXPECT_EQ(ids(remaining), (QStringList{"running", "series"}));
    // The ids are equal, so the start time is what proves that the 13:00 occurrence is the one
    // left.
    EXPECT_EQ(remaining.last().start, second.start);
    // Without a card event nothing is taken out except the meeting that ended at 8:30.
    EXPECT_EQ(ids(Home::remainingEvents(groups, std::nullopt, nine)), (QStringList{"running", "series", "series"}));
}

TEST(HomeTexts, StartLabels)
{
    const HelperCalendarEvent event = timed(QStringLiteral("a"), nine, 30);
    const QString now = Home::homeText(QStringLiteral("home.next_meeting.now"));
    const auto startsIn = [](const QString &until) {
        // The upper-casing covers the whole label, after the duration has been filled in.
        return QLocale().toUpper(Home::homeText(QStringLiteral("home.next_meeting.starts_in"), {until}));
    };
    // Durations round down to whole minutes. 59 seconds is less than one minute and reads as now,
    // as does a meeting that began 600 seconds ago; 3599 seconds gives 59 minutes; 3600 switches
    // to hours with 1 and 0; 7500 gives 2 hours and 5 minutes.
    const struct
    {
        qint64 secondsBefore;
        QString expected;
    } cases[] = {
            {59, now},
            {-600, now},
            {60, startsIn(Home::homeText(QStringLiteral("calendar.rail.in_minutes"), {QStringLiteral("1")}))},
            {59 * 60 + 59, startsIn(Home::homeText(QStringLiteral("calendar.rail.in_minutes"), {QStringLiteral("59")}))},
            {3600, startsIn(Home::homeText(QStringLiteral("calendar.rail.in_hours"), {QStringLiteral("1"), QStringLiteral("0")}))},
            {2 * 3600 + 300,
             startsIn(Home::homeText(QStringLiteral("calendar.rail.in_hours"), {QStringLiteral("2"), QStringLiteral("5")}))},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(Home::startLabel(event, nine.addSecs(-entry.secondsBefore)), entry.expected) << entry.secondsBefore;
}

TEST(HomeTexts, DetailLinesTagsAndSummaries)
{
    HelperCalendarEvent bare = timed(QStringLiteral("a"), nine, 30);
    EXPECT_TRUE(Home::scheduleRowDetailLine(bare).isEmpty());
    // The separator appears only between parts, so a meeting with neither attendees nor a
    // conference shows none.
    EXPECT_FALSE(Home::nextMeetingDetailLine(bare, nine).contains(QStringLiteral(" \u00B7 ")));
    // Seen the evening before, the card names the meeting's day.
    EXPECT_TRUE(Home::nextMeetingDetailLine(bare, nine.addSecs(-10 * 3600)).startsWith(QStringLiteral("Tomorrow, ")))
            << Home::nextMeetingDetailLine(bare, nine.addSecs(-10 * 3600)).toStdString();

    HelperCalendarEvent full = bare;
    // A title or attendee holding a placeholder stays as written.
    full.attendees = {QStringLiteral("%1@example.com"), QStringLiteral("b@example.com"), QStringLiteral("c@example.com")};
    // Two links give two conferences, but the lines below name only the first one's platform.
    full.conferenceData = ConferenceDataTypes::conferences({QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")),
                                                            QUrl(QStringLiteral("https://zoom.us/j/123"))},
                                                           std::nullopt, std::nullopt);
    // An ASSERT rather than an EXPECT, because first() below must not be called on an empty list.
    ASSERT_EQ(full.conferenceData.size(), 2);
    const QString attendees = Home::homeText(QStringLiteral("home.event.attendees"), {QStringLiteral("3")});
    const QString platform = ConferenceDataTypes::typeName(full.conferenceData.first().type());
    // The two lines order the same parts differently: the schedule row puts attendees before the
    // platform, the next-meeting card puts the platform first and the attendees last.
    EXPECT_EQ(Home::scheduleRowDetailLine(full), attendees + QStringLiteral(" \u00B7 ") + platform);
    EXPECT_TRUE(Home::nextMeetingDetailLine(full, nine).endsWith(platform + QStringLiteral(" \u00B7 ") + attendees));

    // One attendee, action item or topic reads in the singular.
    const struct {
        const char *key;
        qint64 count;
        const char *expected;
    } counts[] = {
            {"home.event.attendees", 1, "1 attendee"},
            {"home.event.attendees", 2, "2 attendees"},
            {"home.note.actions", 1, "1 action item"},
            {"home.note.actions", 12, "12 action items"},
            {"home.note.topics_only", 1, "1 topic"},
            {"home.note.topics_only", 0, "0 topics"},
    };
    // The expected texts are literal English, so they check the wording itself. Zero takes the
    // plural form.
    for (const auto &c : counts)
        EXPECT_EQ(Home::homeCountText(QString::fromLatin1(c.key), c.count), QString::fromLatin1(c.expected)) << c.key << c.count;

    EXPECT_TRUE(Home::tagRow(std::nullopt).chips.isEmpty());
    const Home::TagRow two = Home::tagRow(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(two.chips.size(), 2);
    EXPECT_FALSE(two.more);
    // At most two tags become chips and the rest are counted: five tags leave 5 - 2 = 3 for the
    // "more" text. With exactly two tags that text stays unset.
    const Home::TagRow five = Home::tagRow(QStringList{"a", "b", "c", "d", "e"});
    EXPECT_EQ(five.chips, (QStringList{"a", "b"}));
    EXPECT_EQ(five.more, Home::homeText(QStringLiteral("home.note.more_tags"), {QStringLiteral("3")}));

    EXPECT_EQ(Home::noteSummaryText(std::nullopt), std::nullopt);
    EXPECT_EQ(Home::noteSummaryText(QStringLiteral(" \n\t ")), std::nullopt);
    // Surrounding whitespace is trimmed, and a summary that is nothing but whitespace counts as
    // absent.
    EXPECT_EQ(Home::noteSummaryText(QStringLiteral("\n Decided. ")), QStringLiteral("Decided."));
}

TEST(HomeTexts, TodayCardTemplatesAndDates)
{
    using P = HomeSetupPresentation;
    // The first two rows share a presentation, so being connected alone decides the hint there.
    // The connect button shows only while disconnected and when the setup bar isn't already on its
    // calendar step; a hidden bar counts as not being on it.
    const struct
    {
        bool connected;
        P presentation;
        const char *hint;
        bool connect;
    } cards[] = {
            {true, P::bar(HomeSetupStep::calendar), "home.today.clear.hint", false},
            {false, P::bar(HomeSetupStep::calendar), "home.empty.today.hint.setup", false},
            {false, P::bar(HomeSetupStep::integration), "home.empty.today.hint", true},
            {false, P::hidden(), "home.empty.today.hint", true},
    };
    for (const auto &entry : cards) {
        const Home::TodayCard card = Home::todayCard(entry.connected, entry.presentation);
        EXPECT_EQ(card.hintKey, QString::fromUtf8(entry.hint));
        EXPECT_EQ(card.showsConnect, entry.connect) << entry.hint;
    }

    QList<Authorized::Template> templates;
    for (int i = 0; i < 6; ++i) {
        Authorized::Template item;
        item.name = QStringLiteral("T%1").arg(i);
        // T1 and T3 get no id, which keeps them out of the row.
        if (i != 1 && i != 3)
            item.id = QStringLiteral("t%1").arg(i);
        templates.append(item);
    }
    QStringList names;
    for (const Authorized::Template &item : Home::homeTemplates(templates))
        names << item.name;
    EXPECT_EQ(names, (QStringList{"T0", "T2", "T4", "T5"}));
    // The browse title counts all six templates, including the two without an id that the row
    // skips.
    EXPECT_EQ(Home::browseTitle(templates.size()), Home::homeText(QStringLiteral("home.empty.templates.browse"), {"6"}));
    templates.append(templates.first());
    templates.append(templates.first());
    // Six of the eight entries now have an id, two of them repeats of T0, and the row still holds
    // four.
    EXPECT_EQ(Home::homeTemplates(templates).size(), 4);

    const QDateTime noon(QDate(2026, 3, 4), QTime(12, 0));
    // The offset counts days back from now, so yesterday is 1 and tomorrow is -1. A date in the
    // future is still labelled as today.
    EXPECT_EQ(Home::dayOffset(noon.addDays(1), noon), -1);
    EXPECT_EQ(Home::actionDateLabel(noon.addDays(1), noon), Home::homeText(QStringLiteral("home.actions.date.today")));
    // Calendar days count, not elapsed hours: 23:59 is only 12 hours and 1 minute before noon, yet
    // it is yesterday.
    EXPECT_EQ(Home::actionDateLabel(QDateTime(QDate(2026, 3, 3), QTime(23, 59)), noon),
              Home::homeText(QStringLiteral("home.actions.date.yesterday")));
    EXPECT_EQ(Home::dayOffset(QDateTime(QDate(2026, 3, 1), QTime(1, 0)), noon), 3);
    // An invalid date gives offset 0, the same as today.
    EXPECT_EQ(Home::dayOffset(QDateTime(), noon), 0);
}

TEST(HomeTexts, AskDockFigures)
{
    // The height is no fixed share of the argument: 96% at 500, 72% at 1000 and about 63% at 1300.
    EXPECT_EQ(Home::askExpandedHeight(500), 480);
    EXPECT_EQ(Home::askExpandedHeight(1000), 720);
    EXPECT_EQ(Home::askExpandedHeight(1300), 820);
    // The bar is 44 times the scale, rounded to nearest: 37.4 becomes 37 and 50.6 becomes 51,
    // where truncation would give 50.
    EXPECT_EQ(Home::askClosedBarHeight(0.85), 37);
    EXPECT_EQ(Home::askClosedBarHeight(1.0), 44);
    EXPECT_EQ(Home::askClosedBarHeight(1.15), 51);
    EXPECT_EQ(Home::askDraftPreview(QStringLiteral(" \n ")), std::nullopt);
    // Leading spaces of a draft are kept, unlike in a note summary; only a draft of pure
    // whitespace yields nothing.
    EXPECT_EQ(Home::askDraftPreview(QStringLiteral("  word")), QStringLiteral("  word"));
}

TEST(HomeCelebration, TimelineInBothMotionSettings)
{
    EXPECT_EQ(Home::celebrationTimes(false).swap, 2.0);
    EXPECT_EQ(Home::celebrationTimes(false).done, 2.6);
    EXPECT_EQ(Home::celebrationTimes(true).swap, 1.1);
    EXPECT_EQ(Home::celebrationTimes(true).done, 1.55);

    EXPECT_EQ(Home::celebrationFrame(0, false).ringProgress, 0);
    // The overlay is still fully opaque at the swap time of 2.0 and has faded out by 2.55, just
    // before done at 2.6. A change to one of these times has to keep that order.
    EXPECT_DOUBLE_EQ(Home::celebrationFrame(2.0, false).overlayOpacity, 1);
    EXPECT_NEAR(Home::celebrationFrame(2.55, false).overlayOpacity, 0, 1e-9);
    EXPECT_NEAR(Home::celebrationFrame(1.5, false).ringProgress, 1, 1e-9);
    // The tolerance is far wider than the ring's, so the scale may still be slightly off 1 at this
    // point.
    EXPECT_NEAR(Home::celebrationFrame(1.5, false).markScale, 1, 0.02);
    EXPECT_GT(Home::celebrationFrame(0.8, false).haloOpacity, 0);
    // Reduced: complete at once, no halo, transparent at 1.5.
    const Home::CelebrationFrame reduced = Home::celebrationFrame(0, true);
    EXPECT_EQ(reduced.ringProgress, 1);
    EXPECT_EQ(reduced.checkProgress, 1);
    EXPECT_EQ(reduced.markScale, 1);
    for (double t : {0.0, 0.5, 1.0, 1.4})
        EXPECT_EQ(Home::celebrationFrame(t, true).haloOpacity, 0);
    // The reduced timeline keeps the same order: transparent at 1.5, done at 1.55.
    EXPECT_NEAR(Home::celebrationFrame(1.5, true).overlayOpacity, 0, 1e-9);

    // The points scale with the rectangle, as fractions of its width and height: (0.04, 0.55),
    // (0.37, 0.90) and (0.96, 0.12). For example, 0.37 * 40.48 = 14.9776. With y growing
    // downwards, the middle point is the low corner of the tick.
    const QList<QPointF> points = Home::checkmarkPoints(QRectF(0, 0, 40.48, 35.2));
    EXPECT_NEAR(points[0].x(), 1.6192, 1e-9);
    EXPECT_NEAR(points[0].y(), 19.36, 1e-9);
    EXPECT_NEAR(points[1].x(), 14.9776, 1e-9);
    EXPECT_NEAR(points[1].y(), 31.68, 1e-9);
    EXPECT_NEAR(points[2].x(), 38.8608, 1e-9);
    EXPECT_NEAR(points[2].y(), 4.224, 1e-9);
}

} // namespace
