/*
 * Flattens two calendar queries into the plain event list that the join banner picks from, and
 * carries out what a click on the banner leads to. The list is neither sorted nor cut to the next
 * half hour here; upcomingEvent does both.
 */
#include "Murvane/NotesList/CalendarBanner.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/CalendarQuery.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvaneNavigation/Router.h"

#include <QSet>

namespace murvane::NotesList {

QList<UpcomingEvent> upcomingCalendarEvents(const CalendarService &service)
{
    QList<UpcomingEvent> events;
    QSet<QString> seen;
    // Today's events go first, so an occurrence that both queries list is kept in today's copy.
    for (const CalendarQuery *query : {&service.eventsOfToday(), &service.eventsOfNextMonth()}) {
        // A query without a value is skipped, so the result may be partial or empty.
        const std::optional<QList<HelperCalendarEvent>> listed = query->value();
        if (!listed)
            continue;
        for (const HelperCalendarEvent &event : *listed) {
            if (seen.contains(event.occurrenceIdentifier()))
                continue;
            seen.insert(event.occurrenceIdentifier());
            const HelperCalendarEvent withLinks = event.withConferenceData();
            // hasConference comes from the same list that is stored, so when it is true there is a
            // first link to join.
            events.append({.eventIdentifier = event.eventIdentifier,
                           .title = event.title,
                           .start = event.start,
                           .hasConference = !withLinks.conferenceData.isEmpty(),
                           .conferenceData = withLinks.conferenceData});
        }
    }
    return events;
}

void joinEventAndRecord(const UpcomingEvent &event)
{
    // first() needs a non-empty list. Returning here also keeps a join that cannot happen out of
    // the analytics.
    if (event.conferenceData.isEmpty())
        return;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appCalendar(
            {.meta = {QStringLiteral("Join From Event Banner"), Version(3, 0, 0)},
             .placement = analytics::Placement::recordings,
             .action = analytics::UserAction::join,
             .calendarEvent = CalendarEvent{.eventIdentifier = event.eventIdentifier,
                                            .conferenceData = event.conferenceData}}));
    MeetingLinks::open(event.conferenceData.first(), true,
                       analytics::DeeplinkAnalytics{.placement = analytics::Placement::recordings});
}

void showEventInCalendar(Router &router, const UpcomingEvent &event)
{
    router.setSelectedSidebarSection(SidebarSection::calendar);
    router.selectCalendarEvent(event.eventIdentifier);
}

} // namespace murvane::NotesList
