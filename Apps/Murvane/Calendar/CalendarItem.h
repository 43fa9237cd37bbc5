// A calendar the user can switch on or off, the window of an event query, and the conversions of
// the desktop's local events into calendar events and into what the backend's sync takes.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

struct CalendarItem
{
    QString calendarId;
    QString title;
    // The account's title for a local calendar, the platform for a backend one.
    QString source;
    // "#RRGGBBAA"; none: grey.
    std::optional<QString> colorHex;
    // The backend's enabled flag; none for local calendars and the backend's Apple ones.
    std::optional<bool> serverEnabled;

    friend bool operator==(const CalendarItem &, const CalendarItem &) = default;

    static CalendarItem fromCalendar(const LocalCalendar &calendar);
    static CalendarItem fromCalendarRes(const Authorized::CalendarRes &calendar);
    // The name a person reads for a source: the backend's platform names ("google",
    // "microsoft_outlook", "apple": the desktop's own calendars here) become the product's; any
    // other source (a local account's title) is shown as it is.
    static QString sourceTitle(const QString &source);
};

// The window of a query or a sync and the calendars the query leaves out.
struct MurvaneEventsPredicate
{
    QDateTime startDate;
    // None: one month after the start of today.
    std::optional<QDateTime> endDate;
    QStringList disabledCalendarIds;

    // The end a read of the window uses.
    QDateTime readEnd(const QDateTime &now) const;
};

namespace LocalCalendarEvents {

// The desktop's event as a calendar event. No calendar application on Linux opens a single event
// by link, so a local event has no calendar link; a position gives the maps link.
HelperCalendarEvent calendarEvent(const LocalCalendarEvent &event, const std::optional<LocalCalendar> &calendar);
// The current user's answer: the organizer's when the organizer is the user, else the first
// attendee who is the user.
std::optional<LocalCalendarParticipant::Status> currentUserStatus(const LocalCalendarEvent &event);
// The events the backend's sync takes: the 50 earliest by start, notes cut to 2,000 characters and
// "…", dismissed ones marked.
QList<Authorized::SyncEventsReq::AppleEvent> syncEvents(QList<LocalCalendarEvent> events,
                                                        const QList<LocalCalendar> &calendars,
                                                        const QSet<QString> &dismissedEventIds);
// "https://maps.apple.com/?ll=<latitude>,<longitude>".
std::optional<QUrl> mapsURL(double latitude, double longitude);

} // namespace LocalCalendarEvents

} // namespace murvane
