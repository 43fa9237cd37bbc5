// Event snapshots and calendar bits for the helper.
#include "Murvane/Calendar/HelperCalendar.h"

#include "Murvane/UIKit/ConferenceLinks.h"

#include "MurvaneCore/ConferenceData.h"
#include "MurvaneCore/LinkDetection.h"
#include "MurvaneExtensions/ColorCss.h"

#include <QLocale>

#include <algorithm>

namespace murvane {

namespace {

// The links come back in the order the detector yields them, repeats included;
// meetingURLCandidates() removes those once all its sources are joined.
QList<QUrl> helperCalendarLinksIn(const QString &text)
{
    QList<QUrl> links;
    for (const auto &[url, range] : LinkDetection::links(text))
        links.append(url);
    return links;
}

} // namespace

// Gathers links from the notes, then the event's own URL, then the location, and keeps the first
// occurrence of each. That order is passed on to the conference lookup, so reordering the sources
// reorders its input.
QList<QUrl> HelperCalendarEvent::meetingURLCandidates() const
{
    QList<QUrl> candidates;
    if (notes)
        candidates += helperCalendarLinksIn(*notes);
    if (url && url->isValid())
        candidates.append(*url);
    if (location)
        candidates += helperCalendarLinksIn(*location);
    QList<QUrl> unique;
    for (const QUrl &candidate : candidates) {
        if (!unique.contains(candidate))
            unique.append(candidate);
    }
    return unique;
}

// Built anew from the candidates on each call, with nothing cached. An event whose links match no
// provider gives an empty list, which eventSnapshot() reads as "no conference".
QList<MenuConference> HelperCalendarEvent::conferences() const
{
    QList<MenuConference> result;
    // One link per provider: a later link that extends the kept one ("…/j/123?pwd=abc" after
    // "…/j/123") takes its place.
    for (const ConferenceData &data : removingDuplicateLinks(
                 ConferenceDataTypes::conferences(meetingURLCandidates(), accountEmailAddress, eventIdentifier))) {
        MenuConference conference;
        conference.typeName = ConferenceDataTypes::typeName(data.type());
        conference.typeRaw = ConferenceDataTypes::rawValue(data.type());
        // Fully encoded, so that characters escaped in the link stay escaped in the string.
        conference.joinURL = data.joinURL().toString(QUrl::FullyEncoded);
        if (std::optional<QUrl> native = data.nativeAppJoinURL())
            conference.nativeJoinURL = native->toString(QUrl::FullyEncoded);
        result.append(conference);
    }
    return result;
}

// Fills only these four fields; the rest of the CalendarEvent keeps its defaults. The conferences
// here are not reduced by removingDuplicateLinks(), so there can be more of them than
// conferences() returns.
CalendarEvent HelperCalendarEvent::analyticsEvent() const
{
    CalendarEvent event;
    event.eventIdentifier = eventIdentifier;
    event.conferenceData = ConferenceDataTypes::conferences(meetingURLCandidates(), accountEmailAddress, eventIdentifier);
    event.attendees = attendees;
    event.isAllDay = isAllDay;
    return event;
}

namespace HelperCalendar {

// The option must match a key exactly; an unknown one gives 0, the same as "never". The -1 for
// "always" is a marker and not a number of minutes, so callers must test for it before doing
// arithmetic.
qint64 leadMinutes(const QString &popUpOption)
{
    static const QHash<QString, qint64> minutes{{QStringLiteral("never"), 0},  {QStringLiteral("five"), 5},
                                                 {QStringLiteral("ten"), 10},  {QStringLiteral("quoter"), 15},
                                                 {QStringLiteral("half"), 30}, {QStringLiteral("hour"), 60},
                                                 {QStringLiteral("always"), -1}};
    return minutes.value(popUpOption, 0);
}

// The end is a local midnight, the first moment after the last day of the range. A range other
// than these two has no end of its own, and the caller falls back on its horizon.
std::optional<QDateTime> eventsWindowEnd(const QString &eventRange, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    if (eventRange == QLatin1String("week")) {
        // The end of the week as the user's calendar counts it (from Sunday in the United States,
        // from Monday in most of Europe).
        const int first = int(QLocale().firstDayOfWeek());
        // Adding 7 keeps the remainder from going negative. With weeks from Sunday (7), a
        // Wednesday (3) gives (3 - 7 + 7) % 7 = 3, so the end is 7 - 3 = 4 days on, at Sunday's
        // midnight. On the first day itself it gives 0, and a full week follows.
        const int sinceStart = (today.dayOfWeek() - first + 7) % 7;
        return QDateTime(today.addDays(7 - sinceStart), QTime(0, 0));
    }
    // Today and the 14 days after it: from the 1st, the end is the midnight that opens the 16th.
    if (eventRange == QLatin1String("twoWeeks"))
        return QDateTime(today.addDays(15), QTime(0, 0));
    return std::nullopt;
}

MenuEventSnapshot eventSnapshot(const HelperCalendarEvent &event)
{
    MenuEventSnapshot snapshot;
    snapshot.id = event.eventIdentifier;
    snapshot.title = event.title;
    snapshot.start = event.start;
    snapshot.end = event.end;
    snapshot.conferences = event.conferences();
    // Read from the list just filled, so it must stay after that assignment.
    snapshot.hasConference = !snapshot.conferences.isEmpty();
    snapshot.calendarId = event.calendarId;
    // The helper reads "#RRGGBBAA"; a colour that cannot be read is left out.
    if (event.colorHex) {
        if (const std::optional<QColor> colour = NSColor::fromHexStringWithAlpha(*event.colorHex))
            snapshot.calendarColorHex = NSColor::hexStringWithAlpha(*colour);
    }
    if (event.calendarURL)
        snapshot.calendarAppURL = event.calendarURL->toString(QUrl::FullyEncoded);
    snapshot.isCronEvent = event.isCronEvent;
    snapshot.isFantasticalEvent = event.isFantasticalEvent;
    snapshot.isAllDay = event.isAllDay;
    snapshot.rsvp = event.rsvp;
    // An event outside a series stands as its own series, under its own identifier.
    snapshot.seriesId = event.recurringEventIdentifier.value_or(event.eventIdentifier);
    return snapshot;
}

// Filters first, then sorts, and builds snapshots last, so links are searched only in events that
// are kept.
QList<MenuEventSnapshot> buildEventSnapshots(const QList<HelperCalendarEvent> &events,
                                             const HelperCalendarSettings &settings, const QDateTime &now)
{
    const QDateTime horizon = now.addSecs(172800);
    const std::optional<QDateTime> rangeEnd = eventsWindowEnd(settings.eventRange, now);
    // The later of the two ends wins, so at least 48 hours are covered. On the last day of a week
    // the range ends at the coming midnight, and the horizon applies instead.
    const QDateTime upper = rangeEnd && *rangeEnd > horizon ? *rangeEnd : horizon;
    QList<HelperCalendarEvent> kept;
    for (const HelperCalendarEvent &event : events) {
        // The end is compared with now, not the start, so a meeting under way stays listed.
        if (event.isInviteDeclined || event.end < now || event.start > upper)
            continue;
        if (settings.dismissedEventIds.contains(event.eventIdentifier))
            continue;
        // An event without a calendar identifier cannot be matched to a hidden or disabled
        // calendar and is kept.
        if (event.calendarId
            && (settings.hiddenCalendarIds.contains(*event.calendarId)
                || settings.disabledCalendars.contains(*event.calendarId)))
            continue;
        kept.append(event);
    }
    // Stable, so events with the same start keep the order they came in.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start < b.start; });
    QList<MenuEventSnapshot> snapshots;
    snapshots.reserve(kept.size());
    for (const HelperCalendarEvent &event : kept)
        snapshots.append(eventSnapshot(event));
    return snapshots;
}

CalendarBits calendarBits(const HelperCalendarSettings &settings, const QList<HelperCalendarEvent> &todayEvents,
                          const QDateTime &now)
{
    CalendarBits bits;
    // "Never shown" overrides "always shown" when both are set.
    bits.calendarAlwaysShown
            = settings.statusItemAlwaysShown && !settings.statusItemNeverShown && settings.isMenuBarEnabled;
    const QDate today = now.toLocalTime().date();
    // Counts by local start date: a timed event already over still counts, while one that began
    // yesterday and runs past midnight does not.
    bits.hadEventsToday = std::any_of(todayEvents.cbegin(), todayEvents.cend(), [&](const HelperCalendarEvent &e) {
        return !e.isAllDay && e.start.toLocalTime().date() == today;
    });
    bits.calendarTitleLeadMinutes = leadMinutes(settings.popUpOption);
    bits.calendarEventRange = settings.eventRange;
    bits.showAllDayEvents = settings.showAllDayEvents;
    bits.calendarDisplayMode = settings.displayMode;
    // Not the opposite of calendarAlwaysShown: with the menu bar enabled and neither status item
    // setting on, both are false.
    bits.calendarTitleSuppressed = settings.statusItemNeverShown || !settings.isMenuBarEnabled;
    return bits;
}

} // namespace HelperCalendar

} // namespace murvane
