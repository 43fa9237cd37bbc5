// The calendar as the status item and the helper link read it: events with the fields they use,
// the calendar preferences, the events the user dismissed, and the pure rules that turn them into
// the helper's event snapshots and calendar bits.
#pragma once

#include "MurvaneCore/ConferenceData.h"
#include "MurvaneMeetingKit/ExchangeRecords.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace murvane {

struct HelperCalendarEvent
{
    QString eventIdentifier;
    QString title;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    bool isInviteDeclined = false;
    bool isCanceled = false;
    bool isTentative = false;
    std::optional<QString> calendarId;
    std::optional<QString> colorHex; // "#RRGGBBAA" or "#RRGGBB"
    std::optional<QUrl> calendarURL;
    std::optional<QUrl> url;
    std::optional<QString> notes;
    std::optional<QString> location;
    std::optional<QString> recurringEventIdentifier;
    std::optional<QString> accountEmailAddress;
    bool isCronEvent = false;
    bool isFantasticalEvent = false;
    EventRSVP rsvp = EventRSVP::none;
    QStringList attendees;

    bool operator==(const HelperCalendarEvent &) const = default;

    // The event with a plain identifier, or the occurrence named by an occurrence identifier (the
    // series identifier, "_" and the start in whole seconds since 1970) among the events; a plain
    // identifier wins over an occurrence reading of the same text.
    static std::optional<HelperCalendarEvent> event(const QString &withId, const QList<HelperCalendarEvent> &in);

    // Links found in the notes, the url, then links found in the location; repeats dropped.
    QList<QUrl> meetingURLCandidates() const;
    // The recognised conferences among the candidates, later repeats of a kind and link dropped.
    QList<MenuConference> conferences() const;
    // The event as the analytics describe it (identifier, conferences, attendees, all-day).
    CalendarEvent analyticsEvent() const;
};

// The calendar preferences the status item and the helper read.
struct HelperCalendarSettings
{
    bool statusItemAlwaysShown = false;
    bool statusItemNeverShown = false;
    bool isMenuBarEnabled = true;
    QString eventRange = QStringLiteral("week");      // week, today, two, twoWeeks
    bool showAllDayEvents = false;
    QString displayMode = QStringLiteral("short");    // short, medium, full
    QString popUpOption = QStringLiteral("five");     // never, five, ten, quoter, half, hour, always
    QStringList hiddenCalendarIds;
    QStringList disabledCalendars;
    QSet<QString> dismissedEventIds;
};

namespace HelperCalendar {

// The lead time of a reminder option in minutes: never 0, always -1, unknown 0.
qint64 leadMinutes(const QString &popUpOption);
// The end of the configured range at `now` (local calendar); nothing for today, two and unknown.
std::optional<QDateTime> eventsWindowEnd(const QString &eventRange, const QDateTime &now);
MenuEventSnapshot eventSnapshot(const HelperCalendarEvent &event);
// The events the helper should know of: not declined, not over, starting within the range or the
// next 48 hours, not dismissed and not of a hidden or disabled calendar; sorted by start.
QList<MenuEventSnapshot> buildEventSnapshots(const QList<HelperCalendarEvent> &events,
                                             const HelperCalendarSettings &settings, const QDateTime &now);

struct CalendarBits
{
    bool calendarAlwaysShown = false;
    bool hadEventsToday = false;
    qint64 calendarTitleLeadMinutes = 0;
    QString calendarEventRange;
    bool showAllDayEvents = false;
    QString calendarDisplayMode;
    bool calendarTitleSuppressed = false;
    bool operator==(const CalendarBits &) const = default;
};
CalendarBits calendarBits(const HelperCalendarSettings &settings, const QList<HelperCalendarEvent> &todayEvents,
                          const QDateTime &now);

} // namespace HelperCalendar

} // namespace murvane
