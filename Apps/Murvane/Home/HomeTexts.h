// The Home page's texts and small figures that follow from the time, the user and the setup: the
// greeting, the date line, the "Open Home" description and the room kept for the ask dock.
#pragma once

#include "Murvane/Home/HomeSetupModel.h"

#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {
struct HelperCalendarEvent;
}

namespace murvane::Home {

// A Home text by its key: the application's table first, then the Home page's own English.
QString homeText(const QString &key);
// A Home text with its placeholders filled in one call, so a title holding "%1" stays as written.
QString homeText(const QString &key, const QStringList &arguments);
// A count in its text: the key's ".one" form for exactly one ("1 attendee"), else the key's own.
QString homeCountText(const QString &key, qint64 count);

// "home.greeting.morning" from 05:00, "afternoon" from 12:00, "evening" from 18:00 to 04:59.
QString greetingKey(int hour);
// The first word of the full name that holds more than white space, as written; none without one.
std::optional<QString> firstName(const QString &fullName);
// The greeting, with the first name when there is one ("home.greeting.named", filled in one call).
QString greeting(const QDateTime &now, const QString &fullName);
// Weekday, day and month in the order of the locale, upper-cased.
QString dateLine(const QDateTime &now);
// "empty" or "populated", "/", then "welcome", "pending", "done" or "hidden".
QString openHomeMetadata(bool isHomeEmpty, const HomeSetupPresentation &presentation);
// The space kept clear under the page for the ask dock, at a text scale.
int bottomSpacerHeight(double textScale);


// ---- Cards ------------------------------------------------------------------------------------

// "Now" under a minute before the start (and once begun), else the time until it, upper-cased.
QString startLabel(const HelperCalendarEvent &event, const QDateTime &now);
// The time range, the first link's platform and the number of attendees, joined by " · ".
QString nextMeetingDetailLine(const HelperCalendarEvent &event, const QDateTime &now);
// The attendees, then the platform; empty when the event has neither.
QString scheduleRowDetailLine(const HelperCalendarEvent &event);
// The summary without surrounding white space; none when nothing remains.
std::optional<QString> noteSummaryText(const std::optional<QString> &summary);
// The tag chips of a note card (at most two) and the count written after them ("+3"), if any.
struct TagRow
{
    QStringList chips;
    std::optional<QString> more;
};
TagRow tagRow(const std::optional<QStringList> &tags);

// ---- Templates and the Today card ---------------------------------------------------------------

// The saved templates (those with an id) in their order, at most four.
QList<Authorized::Template> homeTemplates(const QList<Authorized::Template> &templates);
// The browse pill: the number of all templates, saved or not.
QString browseTitle(qsizetype templateCount);
struct TodayCard
{
    QString titleKey;
    QString hintKey;
    bool showsConnect = false;
};
TodayCard todayCard(bool calendarConnected, const HomeSetupPresentation &presentation);

// ---- Action items -------------------------------------------------------------------------------

// Whole days from the start of the recording's day to the start of today; 0 for a future date.
int dayOffset(const QDateTime &recordingDate, const QDateTime &now);
// The row's date label for a day offset: today, yesterday, else the month and day.
QString actionDateLabel(const QDateTime &recordingDate, const QDateTime &now);

// ---- Ask dock -----------------------------------------------------------------------------------

// The open panel's height for the height offered: 72 %, within 480 and 820.
int askExpandedHeight(int offered);
// The closed bar's height at a text scale: 44 scaled and rounded.
int askClosedBarHeight(double textScale);
// The draft the closed bar shows: the text as typed when it holds more than white space.
std::optional<QString> askDraftPreview(const QString &draft);

} // namespace murvane::Home
