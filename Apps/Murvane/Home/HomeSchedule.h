// Which calendar events the Home page shows: the meeting running now or starting within the
// window, the timed events of one day, and the rest of today under the next-meeting card. Pure
// functions over the schedule's events grouped by the start of their day.
#pragma once

#include "Murvane/Calendar/CalendarScheduleViewModel.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace murvane::Home {

using DayGroups = CalendarScheduleViewModel::DayGroups;

// The earliest-starting timed meeting under way at `now`, else the soonest one starting at most
// `within` seconds after it; every day of the groups counts. An event ending at `now` is over.
std::optional<HelperCalendarEvent> currentOrUpcomingEvent(const DayGroups &groups, const QDateTime &now,
                                                          double within = 3600);
// The timed events of the local day of `day`, by start (stable); events already over included.
QList<HelperCalendarEvent> timedEvents(const DayGroups &groups, const QDateTime &day);
// Today's timed events that have not ended, by start, without the occurrence `excluding` (other
// occurrences of the same series stay).
QList<HelperCalendarEvent> remainingEvents(const DayGroups &groups, const std::optional<HelperCalendarEvent> &excluding,
                                           const QDateTime &now);

} // namespace murvane::Home
