// Calendar events for the tests: an identifier that is also the title, a start and a length.
#pragma once

#include "Murvane/HelperLink/HelperCalendar.h"

#include <QDateTime>
#include <QString>

namespace murvane::test {

inline HelperCalendarEvent calendarTestEvent(const QString &id, const QDateTime &start, int minutes = 30)
{
    HelperCalendarEvent event;
    event.eventIdentifier = id;
    event.title = id;
    event.start = start;
    event.end = start.addSecs(qint64(minutes) * 60);
    return event;
}

} // namespace murvane::test
