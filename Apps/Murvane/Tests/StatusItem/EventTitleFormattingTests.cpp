// The status item's event time texts, the helper's event snapshots and calendar bits, as tables
// against a fixed time.
#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/StatusItem/EventTitleFormatting.h"

#include "MurvaneAPI/Authorized/User/IntegrationProviderNames.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QScopeGuard>

#include <optional>
#include <utility>

using namespace murvane;

namespace {
// Passed as "now" to the title, snapshot and calendar-bit calls, so their expected texts do not
// depend on when the tests run. The week-range test builds its own "now" values instead.
const QDateTime kTitleNow(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::LocalTime);
const QString kNbsp = QString(QChar(0x00A0));

// Places an event relative to kTitleNow in minutes. Fractions are allowed and a negative start
// means it has already begun: titleEvent(-10, 30) started at 09:50 and ends at 10:20.
EventTitle::Event titleEvent(double startMinutes, double lengthMinutes, bool allDay = false)
{
    const QDateTime start = kTitleNow.addMSecs(qint64(startMinutes * 60000));
    return {start, start.addMSecs(qint64(lengthMinutes * 60000)), allDay};
}
} // namespace

TEST(EventTitleFormatting, MenuBarPrefixLadder)
{
    using EventTitle::DisplayMode;
    struct Case
    {
        const char *name;
        EventTitle::Event event;
        DisplayMode mode;
        QString popUp;
        QString expected;
    };
    // Time ahead is rounded up (4m30s reads 5m), and a span of several hours drops its minutes
    // (3h10m reads 3h) while 1h30m keeps them. Once an event runs, the pop-up option picks the
    // wording: at ten minutes in, "quoter" still counts up from the start, while "five" and
    // "never" already count down to the end. A start of -33 with length 30 ends at -3, hence
    // "Finished 3m ago". The all-day row runs from 00:00 for 24 hours, which is exactly the day of
    // kTitleNow.
    const Case cases[] = {
            {"in 4m30s short", titleEvent(4.5, 30), DisplayMode::short_, QStringLiteral("five"), QStringLiteral("In 5m")},
            {"in 4m30s medium", titleEvent(4.5, 30), DisplayMode::medium, QStringLiteral("five"), QStringLiteral("In 5m • ")},
            {"in 3h10m", titleEvent(190, 30), DisplayMode::short_, QStringLiteral("five"), QStringLiteral("In 3h")},
            {"in 1h30m keeps two units", titleEvent(90, 30), DisplayMode::short_, QStringLiteral("five"), QStringLiteral("In 1h 30m")},
            {"exactly 1 minute is now", titleEvent(1, 30), DisplayMode::short_, QStringLiteral("five"), QStringLiteral("Now")},
            {"started 30 s ago is now", titleEvent(-0.5, 30), DisplayMode::full, QStringLiteral("five"), QStringLiteral("Now • ")},
            {"10m ago within a 15m lead", titleEvent(-10, 30), DisplayMode::short_, QStringLiteral("quoter"), QStringLiteral("10m ago")},
            {"20m left past a 5m lead", titleEvent(-10, 30), DisplayMode::short_, QStringLiteral("five"), QStringLiteral("20m left")},
            {"never lead gives time left", titleEvent(-10, 30), DisplayMode::medium, QStringLiteral("never"), QStringLiteral("20m left • ")},
            {"finished 3m ago, every mode", titleEvent(-33, 30), DisplayMode::short_, QStringLiteral("five"),
             QStringLiteral("Finished 3m ago") + kNbsp + QStringLiteral("• ")},
            {"all-day short", titleEvent(-600, 1440, true), DisplayMode::short_, QStringLiteral("five"), QStringLiteral("All day")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventTitle::menuBarTimeText(c.event, c.mode, c.popUp, kTitleNow), c.expected);
    }
}

TEST(EventTitleFormatting, UnknownDisplayModeIsMedium)
{
    // A stored mode that is not recognised falls back to medium. The second check shows that known
    // names are still read, so the fallback does not swallow them.
    EXPECT_EQ(EventTitle::displayMode(QStringLiteral("tiny")), EventTitle::DisplayMode::medium);
    EXPECT_EQ(EventTitle::displayMode(QStringLiteral("short")), EventTitle::DisplayMode::short_);
}

TEST(EventTitleFormatting, ReminderCountdown)
{
    // Unlike the menu bar text, which already says "Now" at one minute before the start, the
    // countdown goes on in seconds. Half a minute after the start it still reads "Now".
    EXPECT_EQ(EventTitle::countdownText(titleEvent(40.0 / 60, 30), QStringLiteral("five"), kTitleNow), QStringLiteral("In 40s • "));
    EXPECT_EQ(EventTitle::countdownText(titleEvent(180, 30), QStringLiteral("five"), kTitleNow), QStringLiteral("In 3h • "));
    EXPECT_EQ(EventTitle::countdownText(titleEvent(-0.5, 30), QStringLiteral("five"), kTitleNow), QStringLiteral("Now • "));
    // Around the start: a fraction of a second ahead still counts down, the second after it is now.
    const QDateTime start = kTitleNow.addSecs(60);
    const EventTitle::Event event{start, start.addSecs(1800), false};
    // Offsets are milliseconds from the start, negative before it. The time left is rounded up to
    // whole seconds: 1500 ms left gives 2s and 400 ms gives 1s, so the last fraction does not show
    // as "In 0s".
    const std::pair<int, QString> edges[] = {{-1500, QStringLiteral("In 2s • ")},
                                             {-400, QStringLiteral("In 1s • ")},
                                             {300, QStringLiteral("Now • ")},
                                             {999, QStringLiteral("Now • ")}};
    // The offset is streamed into the failure message because these rows carry no name of their
    // own.
    for (const auto &[offsetMs, expected] : edges)
        EXPECT_EQ(EventTitle::countdownText(event, QStringLiteral("five"), start.addMSecs(offsetMs)), expected)
                << offsetMs;
}

// The limit counts the kept text without the ellipsis, so a cut title is one character longer than
// the limit. In the first case "Weekly   Product Syn" is 6 + 3 + 7 + 1 + 3 = 20 characters, and
// the ellipsis comes on top.
TEST(EventTitleFormatting, ShortenedTitles)
{
    // Ends trimmed, a run of spaces kept, a line break made one space.
    EXPECT_EQ(EventTitle::shortened(QStringLiteral("  Weekly   Product\nSync with Design  "), 20),
              QStringLiteral("Weekly   Product Syn") + QChar(0x2026));
    // A title exactly at the limit comes back unchanged; the next check is one over and loses its
    // last character.
    EXPECT_EQ(EventTitle::shortened(QString(20, QLatin1Char('a')), 20), QString(20, QLatin1Char('a')));
    EXPECT_EQ(EventTitle::shortened(QString(61, QLatin1Char('b')), 60), QString(60, QLatin1Char('b')) + QChar(0x2026));
    // Characters, not UTF-16 units: emoji and decomposed accents count one each and stay whole.
    const QString coder = QStringLiteral("\U0001F469\u200D\U0001F4BB");
    EXPECT_EQ(EventTitle::shortened(coder.repeated(20), 20), coder.repeated(20));
    // "Standup " takes 8 of the 20 characters, which leaves room for 12 of the 13 emoji. Cutting
    // by units would split one in the middle.
    EXPECT_EQ(EventTitle::shortened(QStringLiteral("Standup ") + coder.repeated(13), 20),
              QStringLiteral("Standup ") + coder.repeated(12) + QChar(0x2026));
    // The accent is a separate combining mark, so each repeat is 6 units but 5 characters. Four
    // repeats are 24 units, over the limit, but only 19 characters once the trailing space is
    // trimmed, so nothing is cut.
    const QString cafe = QStringLiteral("Cafe\u0301 ");
    EXPECT_EQ(EventTitle::shortened(cafe.repeated(4), 20), cafe.repeated(4).trimmed());
    // Three typed dots become the single ellipsis character, and a null string gives an empty one
    // rather than a lone ellipsis.
    EXPECT_EQ(EventTitle::withEllipsis(QStringLiteral("Log Out...")), QStringLiteral("Log Out") + QChar(0x2026));
    EXPECT_EQ(EventTitle::withEllipsis(QString()), QString());
}

namespace {
// Like titleEvent but in hours, for the helper's event type. The id doubles as the title, and
// fields not set here keep their defaults, so a test sets just those it is about.
HelperCalendarEvent calendarEvent(const QString &id, double startHours, double lengthHours = 1)
{
    HelperCalendarEvent event;
    event.eventIdentifier = id;
    event.title = id;
    event.start = kTitleNow.addMSecs(qint64(startHours * 3600000));
    event.end = event.start.addMSecs(qint64(lengthHours * 3600000));
    return event;
}
// Keeps the order of the snapshots, so comparing the lists checks sorting as well as which events
// were kept.
QStringList snapshotIds(const QList<MenuEventSnapshot> &snapshots)
{
    QStringList ids;
    for (const MenuEventSnapshot &s : snapshots)
        ids << s.id;
    return ids;
}
} // namespace

TEST(HelperCalendar, SnapshotsCoverTheRangeAndTheNext48Hours)
{
    HelperCalendarSettings settings;
    settings.eventRange = QStringLiteral("today");
    // With the range at "today", in40h (02:00 on 6 March) is kept only by the 48-hour rule and
    // in50h falls outside both. The event that ended a minute ago is dropped, while the one still
    // running stays.
    const QList<HelperCalendarEvent> events{calendarEvent(QStringLiteral("in40h"), 40), calendarEvent(QStringLiteral("in50h"), 50),
                                            calendarEvent(QStringLiteral("endedMinuteAgo"), -1.0 - 1.0 / 60, 1),
                                            calendarEvent(QStringLiteral("startedHourAgo"), -1, 2)};
    // The running event comes first although it was passed last: the result is ordered by start,
    // not by input.
    EXPECT_EQ(snapshotIds(HelperCalendar::buildEventSnapshots(events, settings, kTitleNow)),
              (QStringList{QStringLiteral("startedHourAgo"), QStringLiteral("in40h")}));
    settings.eventRange = QStringLiteral("twoWeeks");
    // Counted in calendar days from local midnight, so the event lands at 09:00 on 18 March. That
    // is far beyond 48 hours, so only the two-week range can let it in, and the range must reach
    // into the fourteenth day after today.
    const QDateTime startOfToday(kTitleNow.date(), QTime(0, 0), Qt::LocalTime);
    HelperCalendarEvent fourteen = calendarEvent(QStringLiteral("day14"), 0);
    fourteen.start = startOfToday.addDays(14).addSecs(9 * 3600);
    fourteen.end = fourteen.start.addSecs(1800);
    EXPECT_EQ(snapshotIds(HelperCalendar::buildEventSnapshots({fourteen}, settings, kTitleNow)), QStringList{QStringLiteral("day14")});
}

// The "week" range ends with the week that holds now as the user's calendar counts weeks: the
// coming Sunday for a Monday-first locale, the coming Saturday's end for a Sunday-first one.
TEST(HelperCalendar, TheWeekRangeEndsWithTheLocalesWeek)
{
    // The default locale is shared by the whole process, so it is put back to the C locale however
    // the test ends; otherwise the last row's locale would leak into later tests.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    // 2026-03-04 is a Wednesday; 2026-03-08 a Sunday.
    struct Case
    {
        QLocale locale;
        QDate now;
        QDate end;
    };
    // The end is exclusive, the midnight after the week's last day. From Wednesday 4 March, a
    // German week runs through Sunday the 8th and ends at 00:00 on the 9th; a US week runs through
    // Saturday and ends at 00:00 on the 8th. On Sunday the 8th the two part ways: it opens a new
    // US week, ending on the 15th, but is the last day of the German one.
    const QList<Case> cases{
            {QLocale(QLocale::German, QLocale::Germany), QDate(2026, 3, 4), QDate(2026, 3, 9)},
            {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2026, 3, 4), QDate(2026, 3, 8)},
            {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2026, 3, 8), QDate(2026, 3, 15)},
            {QLocale(QLocale::German, QLocale::Germany), QDate(2026, 3, 8), QDate(2026, 3, 9)},
    };
    for (const Case &c : cases) {
        // Has to come before eventsWindowEnd, which takes no locale argument and goes by the
        // default one.
        QLocale::setDefault(c.locale);
        const QDateTime now(c.now, QTime(10, 0), Qt::LocalTime);
        EXPECT_EQ(HelperCalendar::eventsWindowEnd(QStringLiteral("week"), now), QDateTime(c.end, QTime(0, 0)))
                << qPrintable(c.locale.name()) << " " << qPrintable(c.now.toString(Qt::ISODate));
    }
}

// The events start one to four hours from now, inside the 48-hour window, so time cannot be what
// removes them. Each dropped event meets a single reason: a flag on the event, its id among the
// dismissed ones, or its calendar id in the hidden or the disabled list.
TEST(HelperCalendar, DeclinedDismissedAndHiddenEventsAreLeftOut)
{
    HelperCalendarSettings settings;
    HelperCalendarEvent declined = calendarEvent(QStringLiteral("declined"), 1);
    declined.isInviteDeclined = true;
    HelperCalendarEvent dismissed = calendarEvent(QStringLiteral("dismissed"), 2);
    settings.dismissedEventIds.insert(QStringLiteral("dismissed"));
    HelperCalendarEvent hidden = calendarEvent(QStringLiteral("hidden"), 3);
    hidden.calendarId = QStringLiteral("cal-hidden");
    settings.hiddenCalendarIds << QStringLiteral("cal-hidden");
    HelperCalendarEvent disabled = calendarEvent(QStringLiteral("disabled"), 3);
    disabled.calendarId = QStringLiteral("cal-off");
    settings.disabledCalendars << QStringLiteral("cal-off");
    HelperCalendarEvent kept = calendarEvent(QStringLiteral("kept"), 4);
    EXPECT_EQ(snapshotIds(HelperCalendar::buildEventSnapshots({kept, declined, dismissed, hidden, disabled}, settings, kTitleNow)),
              QStringList{QStringLiteral("kept")});
}

TEST(HelperCalendar, SnapshotFieldsAndConferences)
{
    HelperCalendarEvent event = calendarEvent(QStringLiteral("zoomy"), 1);
    event.notes = QStringLiteral("Join: https://us02web.zoom.us/j/123456789 thanks");
    event.url = QUrl(QStringLiteral("https://us02web.zoom.us/j/123456789"));
    event.calendarURL = QUrl(QStringLiteral("https://calendar.example.com/e/1"));
    const MenuEventSnapshot single = HelperCalendar::eventSnapshot(event);
    // Stops the test here if the list has another size, since first() on an empty list is
    // undefined. The same link sits in both the notes and the URL, yet counts as one conference.
    ASSERT_EQ(single.conferences.size(), 1);
    EXPECT_EQ(single.conferences.first().typeRaw, QStringLiteral("zoom"));
    EXPECT_TRUE(single.hasConference);
    // Without a recurring identifier the event's own identifier stands in as the series id; the
    // check with "series-7" further down covers the other case.
    EXPECT_EQ(single.seriesId, QStringLiteral("zoomy"));
    EXPECT_EQ(single.calendarAppURL, QStringLiteral("https://calendar.example.com/e/1"));
    // One link per provider: the one that extends the other is kept, wherever it was found.
    for (const auto &[notes, url] :
         {std::pair{"https://us02web.zoom.us/j/123456789", "https://us02web.zoom.us/j/123456789?pwd=abc"},
          std::pair{"https://us02web.zoom.us/j/123456789?pwd=abc", "https://us02web.zoom.us/j/123456789"}}) {
        // A copy per round, so that the changed notes, URL and location do not carry over into the
        // next one or into the checks below.
        HelperCalendarEvent twice = event;
        twice.notes = QString::fromLatin1(notes);
        twice.url = QUrl(QString::fromLatin1(url));
        twice.location = QStringLiteral("https://meet.google.com/abc-defg-hij");
        QStringList links;
        for (const MenuConference &conference : HelperCalendar::eventSnapshot(twice).conferences)
            links << conference.joinURL;
        // Both rounds give the link with the password, whether it came from the URL or from the
        // notes. The Meet link in the location belongs to another provider, so it is kept as well
        // and follows the Zoom one.
        EXPECT_EQ(links,
                  (QStringList{QStringLiteral("https://us02web.zoom.us/j/123456789?pwd=abc"),
                               QStringLiteral("https://meet.google.com/abc-defg-hij")}))
                << notes;
    }
    event.recurringEventIdentifier = QStringLiteral("series-7");
    EXPECT_EQ(HelperCalendar::eventSnapshot(event).seriesId, QStringLiteral("series-7"));

    // The colour travels as "#RRGGBBAA"; one that cannot be read is left out.
    const std::pair<const char *, std::optional<QString>> colours[] = {
            {"#3b82f6", QStringLiteral("#3B82F6FF")},
            {"#FF000080", QStringLiteral("#FF000080")},
            {"#3B82F", std::nullopt},
            {"blue", std::nullopt},
    };
    // Six digits gain an opaque FF alpha and are upper-cased; eight digits are read with alpha
    // last, unlike QColor's "#AARRGGBB". Five digits and a colour name both give nullopt, so even
    // a name Qt knows is refused.
    for (const auto &[written, travels] : colours) {
        event.colorHex = QString::fromLatin1(written);
        EXPECT_EQ(HelperCalendar::eventSnapshot(event).calendarColorHex, travels) << written;
    }
}

TEST(HelperCalendar, CalendarBits)
{
    struct Case
    {
        QString popUp;
        qint64 lead;
    };
    // The lead is in minutes with -1 meaning always. An unknown option gives 0, the same as
    // "never", and the event list is empty because the lead depends on the option alone.
    for (const Case &c : {Case{QStringLiteral("always"), -1}, Case{QStringLiteral("never"), 0}, Case{QStringLiteral("quoter"), 15},
                          Case{QStringLiteral("hour"), 60}, Case{QStringLiteral("bogus"), 0}}) {
        HelperCalendarSettings settings;
        settings.popUpOption = c.popUp;
        EXPECT_EQ(HelperCalendar::calendarBits(settings, {}, kTitleNow).calendarTitleLeadMinutes, c.lead) << c.popUp.toStdString();
    }
    HelperCalendarSettings settings;
    // The two settings pull against each other on purpose: with the menu bar disabled, the
    // always-shown wish is overruled and the title is suppressed.
    settings.statusItemAlwaysShown = true;
    settings.isMenuBarEnabled = false;
    // Spans 09:00 today to 09:00 tomorrow, so it covers now and would count as an event today if
    // all-day events were counted.
    HelperCalendarEvent allDay = calendarEvent(QStringLiteral("allday"), -1, 24);
    allDay.isAllDay = true;
    HelperCalendar::CalendarBits bits = HelperCalendar::calendarBits(settings, {allDay}, kTitleNow);
    EXPECT_FALSE(bits.calendarAlwaysShown);
    EXPECT_TRUE(bits.calendarTitleSuppressed);
    EXPECT_FALSE(bits.hadEventsToday);
    // The timed event starts at 11:00, an hour ahead, so an event still to come today is enough to
    // set the bit.
    bits = HelperCalendar::calendarBits(settings, {allDay, calendarEvent(QStringLiteral("timed"), 1)}, kTitleNow);
    EXPECT_TRUE(bits.hadEventsToday);
}

TEST(IntegrationProviderNames, EveryProviderHasItsFixedName)
{
    using Authorized::IntegrationProvider;
    // The names cannot be derived from the enumerators: google_calendar reads "Google Events",
    // apple_calendar "Desktop Calendars", and the Atlassian products drop their prefix.
    const std::pair<IntegrationProvider, const char *> expected[] = {
            {IntegrationProvider::notion, "Notion"},
            {IntegrationProvider::craft, "Craft"},
            {IntegrationProvider::obsidian, "Obsidian"},
            {IntegrationProvider::miro, "Miro"},
            {IntegrationProvider::atlassian_confluence, "Confluence"},
            {IntegrationProvider::google_drive, "Google Drive"},
            {IntegrationProvider::google_docs, "Google Docs"},
            {IntegrationProvider::webhook, "Webhook"},
            {IntegrationProvider::slack, "Slack"},
            {IntegrationProvider::google_calendar, "Google Events"},
            {IntegrationProvider::microsoft_outlook, "Outlook"},
            {IntegrationProvider::apple_calendar, "Desktop Calendars"},
            {IntegrationProvider::asana, "Asana"},
            {IntegrationProvider::atlassian_jira, "Jira"},
            {IntegrationProvider::linear, "Linear"},
            {IntegrationProvider::todoist, "Todoist"},
            {IntegrationProvider::clickup, "ClickUp"},
            {IntegrationProvider::google_tasks, "Google Tasks"},
            {IntegrationProvider::openai, "OpenAI"},
            {IntegrationProvider::perplexity, "Perplexity"},
            {IntegrationProvider::gemini, "Gemini"},
            {IntegrationProvider::claude, "Claude"},
            {IntegrationProvider::elevenlabs, "ElevenLabs"},
            {IntegrationProvider::mistral, "Mistral"},
    };
    for (const auto &[provider, name] : expected)
        EXPECT_EQ(Authorized::displayName(provider), QString::fromUtf8(name));
    // Counts the rows of the table above, so a row added or removed there needs this number
    // changed too.
    EXPECT_EQ(std::size(expected), 24u);
}
