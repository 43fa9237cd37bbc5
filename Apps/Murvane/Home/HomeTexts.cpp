/*
 * Turns meetings, notes, templates, action items and the setup state into the texts, text keys and
 * pixel heights that the Home page shows. Texts looked up through homeText come from the
 * application's table first and from the English table kept here when that has none; counts go
 * through homeCountText, which picks the singular and writes the number by locale. The functions
 * are handed the current time and keep nothing between calls, so a result depends only on the
 * arguments, the locale and the tables. An absent value travels as an empty string or an empty
 * optional, and the functions that join parts leave it out.
 */
#include "Murvane/Home/HomeTexts.h"

#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneExtensions/Formatters.h"

#include <QHash>

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace murvane::Home {

namespace HomeTextsFile {

// Built on the first call and then shared, so the reference stays valid for the rest of the
// program. A key ending in ".one" is found only by homeCountText, which adds that ending itself;
// the hours text takes the hours first and the minutes second.
const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> texts = {
            {QStringLiteral("home.next_meeting.now"), QStringLiteral("Now")},
            {QStringLiteral("home.next_meeting.starts_in"), QStringLiteral("Starts %1")},
            {QStringLiteral("calendar.rail.in_minutes"), QStringLiteral("In %1 min")},
            {QStringLiteral("calendar.rail.in_hours"), QStringLiteral("In %1 h %2 min")},
            {QStringLiteral("home.event.attendees"), QStringLiteral("%1 attendees")},
            {QStringLiteral("home.event.attendees.one"), QStringLiteral("%1 attendee")},
            {QStringLiteral("home.next_meeting.join_record"), QStringLiteral("Join and record")},
            {QStringLiteral("home.next_meeting.join_only"), QStringLiteral("Join only")},
            {QStringLiteral("home.note.analysing"), QStringLiteral("Analysing…")},
            {QStringLiteral("home.note.recording"), QStringLiteral("Recording…")},
            {QStringLiteral("home.note.actions"), QStringLiteral("%1 action items")},
            {QStringLiteral("home.note.actions.one"), QStringLiteral("%1 action item")},
            {QStringLiteral("home.note.topics_only"), QStringLiteral("%1 topics")},
            {QStringLiteral("home.note.topics_only.one"), QStringLiteral("%1 topic")},
            {QStringLiteral("home.note.more_tags"), QStringLiteral("+%1")},
            {QStringLiteral("home.section.today"), QStringLiteral("TODAY")},
            // The section lists the meetings of today that have not ended, those under way among
            // them: what is under way is not later.
            {QStringLiteral("home.section.later_today"), QStringLiteral("REST OF TODAY")},
            {QStringLiteral("home.section.calendar_link"), QStringLiteral("Open calendar")},
            {QStringLiteral("home.section.recent_notes"), QStringLiteral("RECENT NOTES")},
            {QStringLiteral("home.section.all_notes"), QStringLiteral("All notes")},
            {QStringLiteral("home.section.action_items"), QStringLiteral("ACTION ITEMS")},
            {QStringLiteral("home.today.clear.title"), QStringLiteral("Nothing else today")},
            {QStringLiteral("home.today.clear.hint"),
             QStringLiteral("Your calendar is clear for the rest of the day.")},
            {QStringLiteral("home.empty.today.title"), QStringLiteral("No meetings to show")},
            {QStringLiteral("home.empty.today.hint"),
             QStringLiteral("Connect a calendar and your meetings appear here.")},
            {QStringLiteral("home.empty.today.hint.setup"),
             QStringLiteral("Connect your calendar from the setup above.")},
            {QStringLiteral("home.setup.connect"), QStringLiteral("Connect")},
            {QStringLiteral("home.empty.record.title"), QStringLiteral("Record your first meeting")},
            {QStringLiteral("home.empty.record.subtitle"),
             QStringLiteral("Start a recording or import an audio file; the notes appear here minutes later.")},
            {QStringLiteral("home.empty.templates.title"), QStringLiteral("YOUR TEMPLATES")},
            {QStringLiteral("home.empty.templates.browse"), QStringLiteral("Browse all %1")},
            {QStringLiteral("import.button.title"), QStringLiteral("Import")},
            {QStringLiteral("app.action.start_recording"), QStringLiteral("Start Recording")},
            {QStringLiteral("home.actions.all"), QStringLiteral("All %1")},
            {QStringLiteral("home.actions.empty"), QStringLiteral("All caught up: no open action items.")},
            {QStringLiteral("home.actions.date.today"), QStringLiteral("Today")},
            {QStringLiteral("home.actions.date.yesterday"), QStringLiteral("Yesterday")},
            {QStringLiteral("home.actions.close"), QStringLiteral("Close")},
            {QStringLiteral("home.tips.overline"), QStringLiteral("TIP")},
            {QStringLiteral("home.tips.dismiss"), QStringLiteral("Dismiss tip")},
            {QStringLiteral("home.tips.whats_new.title"), QStringLiteral("See what is new in Murvane")},
            {QStringLiteral("home.tips.whats_new.body"),
             QStringLiteral("This version brings new features; read what changed.")},
            {QStringLiteral("home.tips.whats_new.cta"), QStringLiteral("Read")},
            {QStringLiteral("home.tips.calendar_autostart.title"),
             QStringLiteral("Record calendar meetings on their own")},
            {QStringLiteral("home.tips.calendar_autostart.body"),
             QStringLiteral("Turn on automatic recording and Murvane starts when your meeting does.")},
            {QStringLiteral("home.tips.calendar_autostart.cta"), QStringLiteral("Turn on")},
            {QStringLiteral("home.tips.templates.title"), QStringLiteral("Make notes your way")},
            {QStringLiteral("home.tips.templates.body"),
             QStringLiteral("A template decides which sections your notes have.")},
            {QStringLiteral("home.tips.templates.cta"), QStringLiteral("Templates")},
            {QStringLiteral("home.tips.integrations.title"), QStringLiteral("Send notes where your team works")},
            {QStringLiteral("home.tips.integrations.body"),
             QStringLiteral("Connect Notion, Slack or another tool to share notes and tasks.")},
            {QStringLiteral("home.tips.integrations.cta"), QStringLiteral("Connect")},
            {QStringLiteral("home.tips.menubar_quick.title"), QStringLiteral("Record from the top bar")},
            {QStringLiteral("home.tips.menubar_quick.body"),
             QStringLiteral("The Murvane item in the top bar starts a recording without opening this window.")},
            {QStringLiteral("home.tips.menubar_quick.cta"), QStringLiteral("Got it")},
            {QStringLiteral("home.tips.import_drag.title"), QStringLiteral("Import recordings you already have")},
            {QStringLiteral("home.tips.import_drag.body"),
             QStringLiteral("Drop an audio or video file on the window to get its notes.")},
            {QStringLiteral("home.tips.import_drag.cta"), QStringLiteral("Import")},
            {QStringLiteral("home.ask.placeholder"), QStringLiteral("Ask anything about your meetings…")},
            {QStringLiteral("home.ask.open_in_chat"), QStringLiteral("Open in chat")},
            {QStringLiteral("home.ask.shortcut"), QStringLiteral("Ctrl+J")},
            {QStringLiteral("home.setup.complete.title"), QStringLiteral("Setup complete")},
    };
    return texts;
}

// A middle dot with a space on each side, written as an escape so that it does not depend on how
// the source is encoded.
const QString separator = QStringLiteral(" \u00B7 ");

// An event without attendees gives an empty string, which the detail lines skip; otherwise one
// attendee reads "1 attendee" and twelve read "12 attendees".
QString attendeesPart(const HelperCalendarEvent &event)
{
    return event.attendees.isEmpty() ? QString()
                                     : homeCountText(QStringLiteral("home.event.attendees"), event.attendees.size());
}

// Only the first conference entry counts, even when the event has several. The test for an empty
// list must come first, because first() needs at least one element.
QString platformPart(const HelperCalendarEvent &event)
{
    return event.conferenceData.isEmpty() ? QString() : ConferenceDataTypes::typeName(event.conferenceData.first().type());
}

} // namespace HomeTextsFile

using namespace HomeTextsFile;

// A lookup that hands back the key itself is taken as a miss. A key found in neither table is
// therefore returned unchanged, and homeCountText depends on that to learn whether a singular
// exists.
QString homeText(const QString &key)
{
    const QString shared = localized(key);
    if (shared != key)
        return shared;
    return englishTexts().value(key, key);
}

QString homeText(const QString &key, const QStringList &arguments)
{
    return fillArguments(homeText(key), arguments);
}

// The singular is used only if one of the tables has it; without a ".one" entry a count of one
// falls back to the key's plain text. Zero takes the plain form too: "0 action items", "1 action
// item", "2 action items".
QString homeCountText(const QString &key, qint64 count)
{
    const QString one = key + QStringLiteral(".one");
    const bool hasOne = count == 1 && homeText(one) != one;
    // The number is formatted by the default locale before it is filled in, so 1200 becomes
    // "1,200" in US English.
    return homeText(hasOne ? one : key, {QLocale().toString(count)});
}

// Both ends of each range are included, so 11:59 is still morning and 17:59 still afternoon.
// Whatever is outside the two ranges is evening, including the -1 that QTime gives as the hour of
// an invalid time.
QString greetingKey(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("home.greeting.morning");
    if (hour >= 12 && hour <= 17)
        return QStringLiteral("home.greeting.afternoon");
    return QStringLiteral("home.greeting.evening");
}

std::optional<QString> firstName(const QString &fullName)
{
    // The split is at plain spaces only, so a piece made of a tab alone would survive it; the
    // trimmed test passes over such a piece. "  First Last" gives "First".
    for (const QString &piece : fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!piece.trimmed().isEmpty())
            return piece;
    }
    return std::nullopt;
}

// The hour is taken in local time, whatever zone the given time carries. The greeting keys are
// looked up with localized directly, since the English table above has no entries for them. In the
// named text %1 is the greeting and %2 the name.
QString greeting(const QDateTime &now, const QString &fullName)
{
    const QString text = localized(greetingKey(now.toLocalTime().time().hour()));
    const std::optional<QString> name = firstName(fullName);
    if (!name)
        return text;
    // One fill for both arguments: a name holding "%1" stays as it is.
    return localized(QStringLiteral("home.greeting.named")).arg(text, *name);
}

// The capitals come from QLocale rather than QString, so that the rules of the user's language can
// apply.
QString dateLine(const QDateTime &now)
{
    // Full weekday, day and full month, ordered and punctuated as the user's locale writes them.
    return QLocale().toUpper(DateFormatter::fullWeekdayDateMonth().string(now));
}

// The bar counts as "pending" whichever step it names. A user with an empty Home and the checklist
// showing gives "empty/welcome"; one with notes and no setup left to show gives
// "populated/hidden".
QString openHomeMetadata(bool isHomeEmpty, const HomeSetupPresentation &presentation)
{
    QString state;
    switch (presentation.kind) {
    case HomeSetupPresentation::Kind::welcome: state = QStringLiteral("welcome"); break;
    case HomeSetupPresentation::Kind::bar: state = QStringLiteral("pending"); break;
    case HomeSetupPresentation::Kind::complete: state = QStringLiteral("done"); break;
    case HomeSetupPresentation::Kind::hidden: state = QStringLiteral("hidden"); break;
    }
    return (isHomeEmpty ? QStringLiteral("empty") : QStringLiteral("populated")) + QLatin1Char('/') + state;
}

// The 44 scales with the text and the 26 does not. The scaled part is rounded on its own, exactly
// as askClosedBarHeight does it, so the spacer follows the bar to the pixel: scale 1.0 gives 44 +
// 26 = 70, scale 1.1 gives 48 + 26 = 74. A change to the 44 has to be made in both functions.
int bottomSpacerHeight(double textScale)
{
    return int(std::lround(std::lround(textScale * 44) + 26.0));
}


QString startLabel(const HelperCalendarEvent &event, const QDateTime &now)
{
    // Whole minutes, truncated toward zero.
    const qint64 minutes = now.secsTo(event.start) / 60;
    // Up to 59 seconds before the start the division gives 0, and after the start it gives 0 or
    // less, so both read as now. This text is returned as the table has it, without the
    // upper-casing applied below.
    if (minutes < 1)
        return homeText(QStringLiteral("home.next_meeting.now"));
    const QLocale locale;
    // The switch to hours comes at a full 60 minutes: 59 reads "In 59 min", 60 reads "In 1 h 0
    // min" and 135 reads "In 2 h 15 min".
    const QString until = minutes <= 59
            ? homeText(QStringLiteral("calendar.rail.in_minutes"), {locale.toString(minutes)})
            : homeText(QStringLiteral("calendar.rail.in_hours"), {locale.toString(minutes / 60), locale.toString(minutes % 60)});
    // Upper-casing comes after the fill, so the capital that the inner text starts with does not
    // show in the middle of the sentence: "Starts In 45 min" becomes "STARTS IN 45 MIN".
    return locale.toUpper(homeText(QStringLiteral("home.next_meeting.starts_in"), {until}));
}

QString nextMeetingDetailLine(const HelperCalendarEvent &event, const QDateTime &now)
{
    // A meeting of another day names its day: tomorrow's first meeting is shown late in the evening.
    QStringList parts{CalendarScreens::timeRangeText(event, now)};
    // A missing part is never appended, since an empty one would leave two separators side by side
    // or one at the end.
    if (const QString platform = platformPart(event); !platform.isEmpty())
        parts.append(platform);
    if (const QString attendees = attendeesPart(event); !attendees.isEmpty())
        parts.append(attendees);
    return parts.join(separator);
}

// Unlike nextMeetingDetailLine it has no time range and puts the attendees before the platform.
// Joining an empty list gives an empty string, so an event with neither needs no case of its own.
QString scheduleRowDetailLine(const HelperCalendarEvent &event)
{
    QStringList parts;
    if (const QString attendees = attendeesPart(event); !attendees.isEmpty())
        parts.append(attendees);
    if (const QString platform = platformPart(event); !platform.isEmpty())
        parts.append(platform);
    return parts.join(separator);
}

// A missing summary and one of white space alone come out the same, so the caller has a single
// case to test. Line breaks inside the text stay.
std::optional<QString> noteSummaryText(const std::optional<QString> &summary)
{
    if (!summary)
        return std::nullopt;
    const QString trimmed = summary->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

TagRow tagRow(const std::optional<QStringList> &tags)
{
    TagRow row;
    if (!tags)
        return row;
    row.chips = tags->mid(0, 2);
    // The count is of the tags left over after the two chips: five tags give two chips and "+3",
    // while two tags or fewer give no count. The mid call above copes with a list shorter than
    // two.
    if (tags->size() >= 3)
        row.more = homeText(QStringLiteral("home.note.more_tags"), {QLocale().toString(tags->size() - 2)});
    return row;
}

QList<Authorized::Template> homeTemplates(const QList<Authorized::Template> &templates)
{
    QList<Authorized::Template> saved;
    for (const Authorized::Template &item : templates) {
        // A template without an id is passed over and does not use up one of the four places: of
        // six templates where the second has no id, the first, third, fourth and fifth are
        // returned.
        if (!item.id)
            continue;
        saved.append(item);
        if (saved.size() == 4)
            break;
    }
    return saved;
}

// The caller passes the full number of templates; the size of the list from homeTemplates would
// not do, as that stops at four.
QString browseTitle(qsizetype templateCount)
{
    return homeText(QStringLiteral("home.empty.templates.browse"), {QLocale().toString(templateCount)});
}

// The card carries text keys, not texts, so they still have to go through homeText. The order of
// the tests matters: a connected calendar settles the card whatever the setup shows.
TodayCard todayCard(bool calendarConnected, const HomeSetupPresentation &presentation)
{
    if (calendarConnected)
        return {QStringLiteral("home.today.clear.title"), QStringLiteral("home.today.clear.hint"), false};
    // Here the setup bar already names the calendar step, so the hint points to it and the card
    // has no connect button of its own. In any other state without a calendar the card offers the
    // button.
    if (presentation.kind == HomeSetupPresentation::Kind::bar && presentation.next == HomeSetupStep::calendar)
        return {QStringLiteral("home.empty.today.title"), QStringLiteral("home.empty.today.hint.setup"), false};
    return {QStringLiteral("home.empty.today.title"), QStringLiteral("home.empty.today.hint"), true};
}

int dayOffset(const QDateTime &recordingDate, const QDateTime &now)
{
    if (!recordingDate.isValid() || !now.isValid())
        return 0;
    // Local calendar dates are compared, not spans of 24 hours: a recording from 23:50 seen at
    // 00:10 is one day old although only twenty minutes have passed.
    return int(recordingDate.toLocalTime().date().daysTo(now.toLocalTime().date()));
}

QString actionDateLabel(const QDateTime &recordingDate, const QDateTime &now)
{
    const int offset = dayOffset(recordingDate, now);
    // A recording dated after today is labelled as today, and so is one with an invalid date, for
    // which dayOffset gives 0.
    if (offset <= 0)
        return homeText(QStringLiteral("home.actions.date.today"));
    if (offset == 1)
        return homeText(QStringLiteral("home.actions.date.yesterday"));
    return DateFormatter::monthDate().string(recordingDate);
}

int askExpandedHeight(int offered)
{
    // The limits apply after rounding: 1000 offered gives 720, 600 gives 432 and is raised to 480,
    // 1200 gives 864 and is cut to 820. Because of the lower limit the result can exceed a small
    // offer.
    return std::clamp(int(std::lround(offered * 0.72)), 480, 820);
}

// Must round in the same way as the first term of bottomSpacerHeight, which keeps this much room
// free; scale 1.25 gives 55 in both.
int askClosedBarHeight(double textScale)
{
    return int(std::lround(44 * textScale));
}

std::optional<QString> askDraftPreview(const QString &draft)
{
    // Trimming serves the test only; the draft is returned with its own spaces and line breaks.
    if (draft.trimmed().isEmpty())
        return std::nullopt;
    return draft;
}

} // namespace murvane::Home
