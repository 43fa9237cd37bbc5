// The calendar as the status item and the helper link read it: events with the fields they use,
// the calendar preferences, the events the user dismissed, and the pure rules that turn them into
// the helper's event snapshots and calendar bits.
#pragma once

#include "MurvaneAPI/Authorized/User/API/UserCalendars.h"
#include "MurvaneCore/ConferenceData.h"
#include "MurvaneMeetingKit/ExchangeRecords.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace murvane {

// The invitation's state as calendars number it.
enum class CalendarEventStatus { none = 0, confirmed = 1, tentative = 2, canceled = 3 };

// When the menu-bar calendar brings an upcoming event forward; stored as the raw value ("quoter" is
// the 15-minute option).
enum class CalendarPopUpOption { never, five, ten, quoter, half, hour, always };

// A calendar event from the desktop's calendar or the backend: the one event type of the calendar
// screens, the status item, reminders and automatic starts.
struct HelperCalendarEvent
{
    QString eventIdentifier;
    QString title;
    QDateTime start; // never invalid for a converted event
    QDateTime end;
    bool isAllDay = false;
    bool isInviteDeclined = false;
    CalendarEventStatus status = CalendarEventStatus::none;
    std::optional<QString> calendarId;
    std::optional<QString> colorHex; // "#RRGGBBAA" or "#RRGGBB"; none: the grey of calendars without one
    std::optional<QUrl> calendarURL;
    std::optional<QUrl> mapsURL;
    std::optional<QUrl> url;
    std::optional<QString> notes;
    std::optional<QString> prepNote;
    std::optional<QString> location;
    std::optional<QString> recurringEventIdentifier;
    std::optional<QString> accountEmailAddress;
    bool isCronEvent = false;
    bool isFantasticalEvent = false;
    EventRSVP rsvp = EventRSVP::none;
    QStringList attendees;
    bool isRecurring = false;
    // The recognised meeting links, filled by the consumers (`withConferenceData`).
    QList<ConferenceData> conferenceData;

    // Identity: the source's identifiers, title, dates, all-day, status, links and account. Notes,
    // attendees, colour, answers and the rest do not take part (see isContentEqual).
    bool operator==(const HelperCalendarEvent &other) const;
    // == and the notes, prep note, location, attendees, calendar, decline, recurrence, Cron flag and colour.
    bool isContentEqual(const HelperCalendarEvent &other) const;
    // Takes the calendar link, the event link and the prep note of `other` where this one has none.
    void merge(const HelperCalendarEvent &other);

    bool isCanceled() const { return status == CalendarEventStatus::canceled; }
    bool isTentative() const { return status == CalendarEventStatus::tentative; }

    // The identifier, "_" and the whole seconds of the start since 1970 (toward zero).
    QString occurrenceIdentifier() const;
    // The key under which the desktop's and the backend's copy of one event meet: the identifier
    // without a "<calendar>:" prefix and without Google's suffix, "|", the seconds of the local
    // midnight of the start's day.
    QString mergeKey(const QString &googleSuffix = googleEventSuffix()) const;
    // The identifier part of the merge key (a view into the event's identifier).
    QStringView mergeIdentifier(const QString &googleSuffix) const;
    // The at-sign and domain Google appends to its event identifiers (the setting "calendar.googleEventSuffix").
    static QString googleEventSuffix();

    // The event with this identifier or occurrence identifier. Of several candidates the one whose
    // start has the occurrence identifier's seconds, else the one starting nearest to `now` (read
    // once); an occurrence of a series named by its series identifier only at its exact start.
    static std::optional<HelperCalendarEvent> event(const QString &withId, const QList<HelperCalendarEvent> &in);
    static std::optional<HelperCalendarEvent> event(const QString &withId, const QList<HelperCalendarEvent> &in,
                                                    const QDateTime &now);
    // Under way at `now` (from 60 s before the start to the end; not all-day, under a day), the
    // latest start first.
    static QList<HelperCalendarEvent> currentEvents(const QList<HelperCalendarEvent> &in, const QDateTime &now);
    // The first by start that starts at or after now and is not all-day nor a day or longer.
    static std::optional<HelperCalendarEvent> nextEvent(const QList<HelperCalendarEvent> &in, const QDateTime &now);
    // By start, those whose pop-up window is open under the option (raw value); an unknown option: none.
    static QList<HelperCalendarEvent> popUpEvents(const QList<HelperCalendarEvent> &in, const QString &option,
                                                  const QDateTime &now);
    // "confirmed", "tentative", "canceled" (exactly); anything else none.
    static CalendarEventStatus eventStatus(const QString &text);
    // One event of a backend calendar.
    static HelperCalendarEvent fromEventRes(const Authorized::CalendarRes::EventRes &eventRes, const QString &calendarId,
                                            const std::optional<QString> &calendarColor,
                                            const std::optional<QString> &userEmail,
                                            const std::optional<QString> &platform);
    // A calendar colour text: trimmed, one "#" dropped, 6 (RGB) or 8 (RGBA) hexadecimal digits.
    static std::optional<QColor> calendarColor(const QString &hex);
    // The event with `conferenceData` recognised from its candidates, one per provider.
    HelperCalendarEvent withConferenceData() const;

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
