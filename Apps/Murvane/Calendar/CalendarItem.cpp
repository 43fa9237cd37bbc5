// Calendar items, windows and the conversions of local events.
#include "Murvane/Calendar/CalendarItem.h"
#include "MurvaneExtensions/Graphemes.h"

#include "MurvaneExtensions/ColorCss.h"

#include <QTimeZone>

#include <algorithm>

namespace murvane {

namespace calendar_item_detail {

// Runs the text through a QColor so that stored colours share one spelling. Empty text and text
// that calendarColor cannot read both give none, which the item shows as grey.
std::optional<QString> colorHex(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QColor> color = HelperCalendarEvent::calendarColor(text);
    return color ? std::optional(NSColor::hexStringWithAlpha(*color)) : std::nullopt;
}

// Without a status the user takes no part in the event. That case and a status outside the four
// listed give none, for which rsvpBadge shows no badge.
EventRSVP rsvpOf(std::optional<LocalCalendarParticipant::Status> status)
{
    if (!status)
        return EventRSVP::none;
    switch (*status) {
    case LocalCalendarParticipant::Status::pending: return EventRSVP::noReply;
    case LocalCalendarParticipant::Status::accepted: return EventRSVP::accepted;
    case LocalCalendarParticipant::Status::declined: return EventRSVP::declined;
    case LocalCalendarParticipant::Status::tentative: return EventRSVP::tentative;
    default: return EventRSVP::none;
    }
}

// The far future that stands for a missing date.
QDateTime distantFuture()
{
    // As a start it sorts after real dates, and as an end it is not passed by the current time, so
    // an undated event does not count as over.
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

// The first `count` characters (grapheme clusters, so no emoji or accent is cut in half), or
// nothing when the text has no more than that.
std::optional<QString> cutAfterCharacters(const QString &text, int count)
{
    // The offset counts UTF-16 units, not characters. It equals the size when nothing is left
    // over, so a text of exactly `count` characters is not reported as cut.
    const qsizetype end = Graphemes::offsetAfter(text, count);
    return end < text.size() ? std::optional(text.left(end)) : std::nullopt;
}

} // namespace calendar_item_detail

CalendarItem CalendarItem::fromCalendar(const LocalCalendar &calendar)
{
    return {.calendarId = calendar.identifier,
            .title = calendar.title,
            .source = calendar.sourceTitle,
            .colorHex = calendar_item_detail::colorHex(calendar.color),
            .serverEnabled = std::nullopt};
}

CalendarItem CalendarItem::fromCalendarRes(const Authorized::CalendarRes &calendar)
{
    return {.calendarId = calendar.id,
            .title = calendar.name,
            .source = calendar.platform,
            .colorHex = calendar.color ? calendar_item_detail::colorHex(*calendar.color) : std::nullopt,
            .serverEnabled = calendar.platform.toLower() == QLatin1String("apple") ? std::nullopt
                                                                                  : std::optional(calendar.isEnabled)};
}

// The comparison uses a lower-cased copy, while an unknown source comes back in its own spelling,
// so an account's title keeps its capitals.
QString CalendarItem::sourceTitle(const QString &source)
{
    const QString raw = source.toLower();
    if (raw == QLatin1String("google"))
        return QStringLiteral("Google Calendar");
    if (raw == QLatin1String("microsoft_outlook") || raw == QLatin1String("outlook"))
        return QStringLiteral("Outlook");
    if (raw == QLatin1String("apple"))
        return QStringLiteral("Desktop calendars");
    return source;
}

QDateTime MurvaneEventsPredicate::readEnd(const QDateTime &now) const
{
    if (endDate)
        return *endDate;
    // Counted from local midnight, not from the present moment: on 15 March at 14:30 the end is 15
    // April 00:00. addMonths stops at the last day of a shorter month, so 31 January leads to the
    // end of February.
    const QDateTime startOfToday(now.toLocalTime().date(), QTime(0, 0));
    const QDateTime end = startOfToday.addMonths(1);
    // 2592000 seconds are 30 days, counted here from `now` itself.
    return end.isValid() ? end : now.addSecs(2592000);
}

std::optional<LocalCalendarParticipant::Status> LocalCalendarEvents::currentUserStatus(const LocalCalendarEvent &event)
{
    if (event.organizer && event.organizer->isCurrentUser)
        return event.organizer->status;
    for (const LocalCalendarParticipant &attendee : event.attendees)
        if (attendee.isCurrentUser)
            return attendee.status;
    return std::nullopt;
}

std::optional<QUrl> LocalCalendarEvents::mapsURL(double latitude, double longitude)
{
    // QString::number writes a decimal point in every locale, which leaves the comma free to
    // separate the two values. The 'g' format drops trailing zeros: 48.5 stays "48.5".
    const QUrl url(QStringLiteral("https://maps.apple.com/?ll=") + QString::number(latitude, 'g', 15) + QLatin1Char(',')
                           + QString::number(longitude, 'g', 15),
                   QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

// Without a calendar the event keeps its calendarId but gets no colour and no account address.
HelperCalendarEvent LocalCalendarEvents::calendarEvent(const LocalCalendarEvent &event,
                                                       const std::optional<LocalCalendar> &calendar)
{
    HelperCalendarEvent result;
    result.eventIdentifier = event.identifier;
    // An empty external identifier must become none, not an empty string: seriesKey would
    // otherwise take the empty text as the key and put unrelated events into one series.
    result.recurringEventIdentifier = event.externalIdentifier.isEmpty() ? std::nullopt
                                                                         : std::optional(event.externalIdentifier);
    result.title = event.title.value_or(QStringLiteral("No event title"));
    result.start = event.start.isValid() ? event.start : calendar_item_detail::distantFuture();
    result.end = event.end.isValid() ? event.end : calendar_item_detail::distantFuture();
    result.isAllDay = event.isAllDay;
    // The cast carries the number over, so both enums must give the same value to the same
    // meaning. syncEvents maps its statuses by name and does not depend on this.
    result.status = static_cast<CalendarEventStatus>(event.status);
    if (event.latitudeLongitude)
        result.mapsURL = mapsURL(event.latitudeLongitude->first, event.latitudeLongitude->second);
    result.notes = event.notes;
    result.location = event.location;
    if (event.url) {
        const QUrl url(*event.url);
        if (url.isValid())
            result.url = url;
    }
    // Participants without a name are left out, so this list can be shorter than the event's own;
    // syncEvents keeps them.
    for (const LocalCalendarParticipant &attendee : event.attendees)
        if (attendee.name)
            result.attendees.append(*attendee.name);
    if (calendar) {
        result.colorHex = calendar_item_detail::colorHex(calendar->color);
        result.accountEmailAddress = calendar->accountEmailAddress;
    }
    result.calendarId = event.calendarIdentifier;
    const std::optional<LocalCalendarParticipant::Status> status = currentUserStatus(event);
    result.rsvp = calendar_item_detail::rsvpOf(status);
    // An empty optional is unequal to any status, so a user without an answer does not count as
    // having declined.
    result.isInviteDeclined = status == LocalCalendarParticipant::Status::declined;
    result.isRecurring = event.hasRecurrenceRules;
    return result;
}

// Sorts and cuts first, then skips events it cannot send. `events` is taken by value because the
// sort and the cut change it; the caller's list stays as it was.
QList<Authorized::SyncEventsReq::AppleEvent> LocalCalendarEvents::syncEvents(QList<LocalCalendarEvent> events,
                                                                             const QList<LocalCalendar> &calendars,
                                                                             const QSet<QString> &dismissedEventIds)
{
    using AppleEvent = Authorized::SyncEventsReq::AppleEvent;
    // The stable sort keeps events with equal starts in their incoming order, so the same input
    // loses the same events at the cut.
    std::stable_sort(events.begin(), events.end(),
                     [](const LocalCalendarEvent &a, const LocalCalendarEvent &b) { return a.start < b.start; });
    // The test is needed because resize would fill a shorter list up to 50 with default-made
    // events.
    if (events.size() > 50)
        events.resize(50);
    QList<AppleEvent> result;
    for (const LocalCalendarEvent &event : std::as_const(events)) {
        const auto calendar = std::find_if(calendars.cbegin(), calendars.cend(), [&](const LocalCalendar &c) {
            return c.identifier == event.calendarIdentifier;
        });
        // `calendar` is dereferenced below, so an event whose calendar is not in the list has to
        // stop here.
        if (event.identifier.isEmpty() || calendar == calendars.cend())
            continue;
        AppleEvent apple;
        apple.id = event.identifier;
        // A missing title is sent empty; the placeholder wording of calendarEvent is for display.
        apple.title = event.title.value_or(QString());
        if (!event.externalIdentifier.isEmpty())
            apple.recurringId = event.externalIdentifier;
        apple.calendarId = calendar->identifier;
        apple.calendarName = calendar->title;
        // Upper-case "#RRGGBB" without alpha; grey for a calendar without a colour.
        const std::optional<QColor> color = HelperCalendarEvent::calendarColor(calendar->color);
        apple.calendarColor = NSColor::hexString(color.value_or(QColor(0x98, 0x98, 0x9D)));
        apple.startTime = event.start;
        apple.endTime = event.end;
        apple.isAllDay = event.isAllDay;
        switch (event.status) {
        case LocalCalendarEvent::Status::confirmed: apple.status = AppleEvent::Status::confirmed; break;
        case LocalCalendarEvent::Status::tentative: apple.status = AppleEvent::Status::tentative; break;
        case LocalCalendarEvent::Status::canceled: apple.status = AppleEvent::Status::canceled; break;
        default: apple.status = AppleEvent::Status::none; break;
        }
        // An event without a zone of its own is sent with the system's zone identifier.
        apple.timezone = event.timeZone.isEmpty() ? QString::fromUtf8(QTimeZone::systemTimeZoneId()) : event.timeZone;
        if (event.url) {
            const QUrl url(*event.url);
            if (url.isValid())
                apple.eventLink = url;
        }
        if (event.notes && !event.notes->isEmpty())
        {
            // The ellipsis comes on top of the limit: 2,000 characters are sent whole, while 2,001
            // become the first 2,000 plus "…".
            const std::optional<QString> cut = calendar_item_detail::cutAfterCharacters(*event.notes, 2000);
            apple.notes = cut ? *cut + QChar(0x2026) : *event.notes;
        }
        for (const LocalCalendarParticipant &attendee : event.attendees)
            apple.attendees.append({.username = attendee.name, .isCurrentUser = attendee.isCurrentUser});
        if (dismissedEventIds.contains(event.identifier))
            apple.isDismissed = true;
        result.append(apple);
    }
    return result;
}

} // namespace murvane
