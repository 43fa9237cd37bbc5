// The identity of calendar events, their conversion from the backend, and the selections over a
// list of them (current, next, pop-up).
#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/UIKit/ConferenceLinks.h"

#include "MurvaneExtensions/ColorCss.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace murvane {

namespace calendar_event_rules {

constexpr qint64 kDaySeconds = 86400;

// Both the writing of occurrence identifiers and their lookup go through here, so the two round
// alike: 1700000000999 ms gives 1700000000.
qint64 wholeSeconds(const QDateTime &instant)
{
    // Toward zero, as the occurrence keys of the stored lists were written.
    const qint64 ms = instant.toMSecsSinceEpoch();
    return ms / 1000;
}

// Signed: negative when `to` lies before `from`. Fractions of a second are kept.
double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 1000.0;
}

// Shared by the current, next and pop-up selections. An event of exactly 24 hours is already out,
// even if it is not marked all-day.
bool isTimedUnderADay(const HelperCalendarEvent &event)
{
    return !event.isAllDay && secondsBetween(event.start, event.end) < kDaySeconds;
}

// Sorts its own copy, so the caller's list keeps its order. Events with the same start stay in the
// order they were given.
QList<HelperCalendarEvent> byStart(QList<HelperCalendarEvent> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start < b.start; });
    return events;
}

// The lead time of a pop-up option in seconds; infinity for "always", nothing for "never" or an
// unknown text.
std::optional<double> popUpLeadSeconds(const QString &option)
{
    // Infinity needs no special case in popUpEvents, which asks whether the distance is below the
    // lead: that holds for every finite distance.
    static const QHash<QString, double> seconds{
            {QStringLiteral("five"), 300},   {QStringLiteral("ten"), 600},   {QStringLiteral("quoter"), 900},
            {QStringLiteral("half"), 1800},  {QStringLiteral("hour"), 3600},
            {QStringLiteral("always"), std::numeric_limits<double>::infinity()}};
    const auto found = seconds.constFind(option);
    return found == seconds.cend() ? std::nullopt : std::optional(*found);
}

} // namespace calendar_event_rules

// Does not look at the notes, location, attendees, colour and the other fields that isContentEqual
// adds, so two events can be equal here and still differ in what they show.
bool HelperCalendarEvent::operator==(const HelperCalendarEvent &other) const
{
    return eventIdentifier == other.eventIdentifier && recurringEventIdentifier == other.recurringEventIdentifier
            && title == other.title && start == other.start && end == other.end && isAllDay == other.isAllDay
            && status == other.status && calendarURL == other.calendarURL && mapsURL == other.mapsURL
            && isFantasticalEvent == other.isFantasticalEvent && url == other.url
            && accountEmailAddress == other.accountEmailAddress;
}

// Builds on ==, so a field compared there is covered here as well; a field that matters only for
// the content belongs in this list.
bool HelperCalendarEvent::isContentEqual(const HelperCalendarEvent &other) const
{
    return *this == other && notes == other.notes && prepNote == other.prepNote && location == other.location
            && attendees == other.attendees && calendarId == other.calendarId
            && isInviteDeclined == other.isInviteDeclined && isRecurring == other.isRecurring
            && isCronEvent == other.isCronEvent && colorHex == other.colorHex;
}

// Fills gaps only: a value already present is kept, so when several events are merged in turn the
// first one with a value decides. All other fields, notes and location among them, stay as they
// are.
void HelperCalendarEvent::merge(const HelperCalendarEvent &other)
{
    if (!calendarURL)
        calendarURL = other.calendarURL;
    if (!url)
        url = other.url;
    if (!prepNote)
        prepNote = other.prepNote;
}

// Names one occurrence of a series, for example "abc_1700000000". event() takes this form apart
// again, so separator and rounding must stay the same in both.
QString HelperCalendarEvent::occurrenceIdentifier() const
{
    return eventIdentifier + QLatin1Char('_') + QString::number(calendar_event_rules::wholeSeconds(start));
}

// A stored string replaces the default even when it is empty, and mergeIdentifier then cuts no
// suffix. A stored value of another type is passed over.
QString HelperCalendarEvent::googleEventSuffix()
{
    const QVariant stored = PreferencesStore::standard().value(QStringLiteral("calendar.googleEventSuffix"));
    return stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("@google.com");
}

QStringView HelperCalendarEvent::mergeIdentifier(const QString &googleSuffix) const
{
    QStringView key = eventIdentifier;
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // Cuts up to the first colon only. A colon at the very start has no prefix before it, and the
    // text is left whole.
    if (colon > 0)
        key = key.mid(colon + 1);
    if (!googleSuffix.isEmpty() && key.endsWith(googleSuffix))
        key.chop(googleSuffix.size());
    return key;
}

// Adds the local day of the start, so occurrences of a series on different days get different
// keys, while two copies on the same day share one even if their times differ. The key depends on
// the local time zone.
QString HelperCalendarEvent::mergeKey(const QString &googleSuffix) const
{
    const QDateTime midnight(start.toLocalTime().date(), QTime(0, 0));
    return mergeIdentifier(googleSuffix).toString() + QLatin1Char('|') + QString::number(calendar_event_rules::wholeSeconds(midnight));
}

// Reads the shared clock once and leaves the search to the overload below, which depends only on
// its arguments.
std::optional<HelperCalendarEvent> HelperCalendarEvent::event(const QString &withId, const QList<HelperCalendarEvent> &in)
{
    return event(withId, in, Clock::shared().now());
}

// Tries three readings in turn: the exact occurrence named by the suffix, then the event with a
// matching identifier that starts nearest to `now`, then an occurrence whose series identifier and
// start both match. An empty identifier finds nothing.
std::optional<HelperCalendarEvent> HelperCalendarEvent::event(const QString &withId, const QList<HelperCalendarEvent> &in,
                                                              const QDateTime &now)
{
    if (withId.isEmpty())
        return std::nullopt;
    QString base = withId;
    std::optional<qint64> seconds;
    if (const qsizetype underscore = withId.lastIndexOf(QLatin1Char('_')); underscore >= 0) {
        const QString suffix = withId.mid(underscore + 1);
        const bool numeric = !suffix.isEmpty()
                && std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) { return c.isDigit(); });
        bool ok = false;
        const qint64 value = suffix.toLongLong(&ok);
        // Only a suffix made up of digits is split off: "abc_1700000000" gives the base "abc",
        // "abc_x" stays whole. If the digits overflow, the base is still cut but no start is
        // known, and the nearest event is taken.
        if (numeric) {
            base = withId.left(underscore);
            if (ok)
                seconds = value;
        }
    }
    QList<const HelperCalendarEvent *> candidates;
    for (const HelperCalendarEvent &candidate : in) {
        // The full text is compared too, since a plain identifier may itself end in "_" and
        // digits.
        if (candidate.eventIdentifier == base || candidate.eventIdentifier == withId)
            candidates.append(&candidate);
    }
    // A reminder acted on late names the occurrence it was for: that one, not the nearest.
    if (seconds) {
        for (const HelperCalendarEvent *candidate : std::as_const(candidates)) {
            // The base must match here: an event whose own identifier is the full text has no
            // occurrence suffix to compare.
            if (candidate->eventIdentifier == base && calendar_event_rules::wholeSeconds(candidate->start) == *seconds)
                return *candidate;
        }
    }
    if (!candidates.isEmpty()) {
        const HelperCalendarEvent *nearest = candidates.first();
        double distance = std::abs(calendar_event_rules::secondsBetween(now, nearest->start));
        for (const HelperCalendarEvent *candidate : std::as_const(candidates)) {
            const double d = std::abs(calendar_event_rules::secondsBetween(now, candidate->start));
            // Strictly less, so of two events equally far from `now` the earlier in the list is
            // taken. Past and future count alike.
            if (d < distance) {
                distance = d;
                nearest = candidate;
            }
        }
        return *nearest;
    }
    // Reached only when no identifier matched: the occurrences may carry identifiers of their own
    // and share just the series identifier. The start must match to the second, as nothing else
    // tells them apart.
    if (seconds) {
        for (const HelperCalendarEvent &candidate : in) {
            if (candidate.recurringEventIdentifier == base && calendar_event_rules::wholeSeconds(candidate.start) == *seconds)
                return candidate;
        }
    }
    return std::nullopt;
}

// An event counts from just under a minute before its start up to and including its end: one at
// 10:00 is current at 9:59:30 but not yet at 9:59:00. The latest start comes first, so the first
// item is the meeting begun last.
QList<HelperCalendarEvent> HelperCalendarEvent::currentEvents(const QList<HelperCalendarEvent> &in, const QDateTime &now)
{
    QList<HelperCalendarEvent> current;
    for (const HelperCalendarEvent &event : in) {
        if (calendar_event_rules::isTimedUnderADay(event) && calendar_event_rules::secondsBetween(now, event.start) < 60
            && calendar_event_rules::secondsBetween(now, event.end) >= 0)
            current.append(event);
    }
    // One instant for every comparison: a comparator that read the clock anew would be inconsistent.
    std::stable_sort(current.begin(), current.end(), [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) {
        return a.start > b.start;
    });
    return current;
}

// The first event in order of start that has not begun; one starting exactly at `now` still
// counts.
std::optional<HelperCalendarEvent> HelperCalendarEvent::nextEvent(const QList<HelperCalendarEvent> &in, const QDateTime &now)
{
    for (const HelperCalendarEvent &event : calendar_event_rules::byStart(in)) {
        if (calendar_event_rules::isTimedUnderADay(event) && event.start >= now)
            return event;
    }
    return std::nullopt;
}

// The lead works on both sides of the start: with "five" a meeting at 10:00 is in the list at 9:56
// and 10:04 but not at 9:55 or 10:05. One that has ended is left out whatever the option, "always"
// included.
QList<HelperCalendarEvent> HelperCalendarEvent::popUpEvents(const QList<HelperCalendarEvent> &in, const QString &option,
                                                            const QDateTime &now)
{
    const std::optional<double> lead = calendar_event_rules::popUpLeadSeconds(option);
    if (!lead)
        return {};
    QList<HelperCalendarEvent> open;
    for (const HelperCalendarEvent &event : calendar_event_rules::byStart(in)) {
        if (!calendar_event_rules::isTimedUnderADay(event) || !(event.end > now))
            continue;
        if (std::abs(calendar_event_rules::secondsBetween(now, event.start)) < *lead)
            open.append(event);
    }
    return open;
}

// The comparison is exact, case included; any other text gives none.
CalendarEventStatus HelperCalendarEvent::eventStatus(const QString &text)
{
    if (text == QLatin1String("confirmed"))
        return CalendarEventStatus::confirmed;
    if (text == QLatin1String("tentative"))
        return CalendarEventStatus::tentative;
    if (text == QLatin1String("canceled"))
        return CalendarEventStatus::canceled;
    return CalendarEventStatus::none;
}

std::optional<QColor> HelperCalendarEvent::calendarColor(const QString &hex)
{
    QString text = hex.trimmed().toUpper();
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    // Like a number scanner: an optional 0X, then digits up to the first that is not one.
    QString digits = text.startsWith(QLatin1String("0X")) ? text.mid(2) : text;
    qsizetype length = 0;
    while (length < digits.size() && QStringLiteral("0123456789ABCDEF").contains(digits.at(length)))
        ++length;
    if (length == 0)
        return std::nullopt;
    // Fewer digits than expected fill the low end: "12G456" is read as 0x12, which gives red 0,
    // green 0, blue 18.
    const quint64 value = digits.left(length).toULongLong(nullptr, 16);
    if (text.size() == 6)
        return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    // Eight characters put the alpha last: "3366CC80" is red 51, green 102, blue 204, alpha 128.
    return QColor::fromRgb(int((value >> 24) & 0xFF), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF),
                           int(value & 0xFF));
}

// Copies the plain fields, then derives the rest: the calendar link, the colour, the user's own
// answer and the flags that depend on it. The conferences are not worked out here but in
// withConferenceData.
HelperCalendarEvent HelperCalendarEvent::fromEventRes(const Authorized::CalendarRes::EventRes &eventRes,
                                                      const QString &calendarId,
                                                      const std::optional<QString> &calendarColor,
                                                      const std::optional<QString> &userEmail,
                                                      const std::optional<QString> &platform)
{
    HelperCalendarEvent event;
    event.eventIdentifier = eventRes.id;
    event.recurringEventIdentifier = eventRes.recurringId;
    event.title = eventRes.title;
    event.start = eventRes.startTime;
    event.end = eventRes.endTime;
    event.isAllDay = eventRes.isAllDay;
    event.status = eventStatus(eventRes.status);
    event.url = eventRes.joinMeetingLink;
    event.notes = eventRes.notes;
    event.prepNote = eventRes.prepNote;
    event.location = eventRes.location;
    const bool isApple = platform && platform->toLower() == QLatin1String("apple");
    // A link from the backend wins. For Apple calendars one is built from the identifier, and
    // strict parsing leaves calendarURL unset if the identifier holds characters a URL does not
    // allow.
    if (eventRes.eventLink) {
        event.calendarURL = eventRes.eventLink;
    } else if (isApple) {
        const QUrl link(QStringLiteral("ical://ekevent/") + eventRes.id + QStringLiteral("?method=show&options=more"),
                        QUrl::StrictMode);
        if (link.isValid())
            event.calendarURL = link;
    }
    for (const Authorized::CalendarRes::EventAttendee &attendee : eventRes.attendees) {
        if (attendee.email)
            event.attendees.append(*attendee.email);
    }
    // A colour that cannot be read leaves colorHex unset instead of storing the raw text.
    if (calendarColor)
        if (const std::optional<QColor> color = HelperCalendarEvent::calendarColor(*calendarColor))
            event.colorHex = NSColor::hexStringWithAlpha(*color);
    event.calendarId = calendarId;
    const Authorized::CalendarRes::EventAttendee *me = nullptr;
    for (const Authorized::CalendarRes::EventAttendee &attendee : eventRes.attendees) {
        if (attendee.isSelf.value_or(false)) {
            me = &attendee;
            break;
        }
    }
    // The address is only a fallback for when no attendee is marked as the user; it is compared
    // without regard to case.
    if (!me && userEmail) {
        for (const Authorized::CalendarRes::EventAttendee &attendee : eventRes.attendees) {
            if (attendee.email && attendee.email->compare(*userEmail, Qt::CaseInsensitive) == 0) {
                me = &attendee;
                break;
            }
        }
    }
    event.rsvp = me ? eventRSVP(me->responseStatus) : EventRSVP::none;
    // Without an own attendee entry, or with an answer that reads as none, the event's status text
    // is read as the answer.
    if (event.rsvp == EventRSVP::none)
        event.rsvp = eventRSVP(eventRes.status);
    // Depends on both status and rsvp, so it has to come after the fallback above. A cancelled
    // event counts as declined too.
    event.isInviteDeclined = event.status == CalendarEventStatus::canceled || event.rsvp == EventRSVP::declined;
    // Stays false when the platform is unknown or Apple, even if a series identifier came along.
    event.isRecurring = platform && !isApple && eventRes.recurringId.has_value();
    return event;
}

// Works on a copy, so this event keeps its old conferenceData and the caller must use the returned
// one.
HelperCalendarEvent HelperCalendarEvent::withConferenceData() const
{
    HelperCalendarEvent event = *this;
    event.conferenceData = removingDuplicateLinks(
            ConferenceDataTypes::conferences(meetingURLCandidates(), accountEmailAddress, eventIdentifier));
    return event;
}

} // namespace murvane
