// What the join banner of the recordings list takes from the calendar: the coming events of the
// calendar service, and joining one with its recording started in this process.
#pragma once

#include "Murvane/NotesList/JoinFromEventBanner.h"

namespace murvane {
class CalendarService;
class Router;
} // namespace murvane

namespace murvane::NotesList {

// Today's and the coming month's events (each occurrence once), with their meeting links.
QList<UpcomingEvent> upcomingCalendarEvents(const CalendarService &service);
// Records "Join From Event Banner" and opens the first meeting link with a recording started
// first (the meeting-link opener's in-process recording starter).
void joinEventAndRecord(const UpcomingEvent &event);
// Shows an event without a meeting link in the calendar section.
void showEventInCalendar(Router &router, const UpcomingEvent &event);

} // namespace murvane::NotesList
