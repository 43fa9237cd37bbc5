/*
 * Answers the Home page's questions about the schedule by handing them to the calendar screens'
 * functions, and adds a filter of its own only for what is left of today.
 */
#include "Murvane/Home/HomeSchedule.h"

#include "Murvane/Calendar/CalendarPresentation.h"

#include <algorithm>

namespace murvane::Home {

std::optional<HelperCalendarEvent> currentOrUpcomingEvent(const DayGroups &groups, const QDateTime &now, double within)
{
    // The calendar's rail picks its meeting by the same rule.
    return CalendarScreens::currentOrNextEvent(groups, now, within);
}

QList<HelperCalendarEvent> timedEvents(const DayGroups &groups, const QDateTime &day)
{
    return CalendarScreens::todayTimedEvents(groups, day);
}

QList<HelperCalendarEvent> remainingEvents(const DayGroups &groups, const std::optional<HelperCalendarEvent> &excluding,
                                           const QDateTime &now)
{
    const QString skipped = excluding ? excluding->occurrenceIdentifier() : QString();
    QList<HelperCalendarEvent> events;
    for (const HelperCalendarEvent &event : timedEvents(groups, now)) {
        // At 10:00 a meeting from 9:30 to 10:00 is dropped, while one until 10:01 stays.
        if (event.end <= now)
            continue;
        // Without a meeting to exclude `skipped` is empty, so `excluding` is tested first.
        if (excluding && event.occurrenceIdentifier() == skipped)
            continue;
        events.append(event);
    }
    return events;
}

} // namespace murvane::Home
