// Calendar events for the tests (an identifier that is also the title, a start and a length) and
// a calendar source that holds them in memory.
#pragma once

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/HelperLink/HelperCalendar.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <mutex>
#include <utility>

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

// Events held in memory; counts the loads and remembers the windows asked for.
class FakeCalendarSource final : public CalendarSource
{
public:
    QList<HelperCalendarEvent> events(const QDateTime &from, const QDateTime &to) override
    {
        std::lock_guard lock(mutex);
        ++loads;
        windows.append({from, to});
        QList<HelperCalendarEvent> found;
        for (const HelperCalendarEvent &event : all) {
            if (event.end > from && event.start < to)
                found.append(event);
        }
        return found;
    }
    std::mutex mutex;
    QList<HelperCalendarEvent> all;
    QList<std::pair<QDateTime, QDateTime>> windows;
    std::atomic<int> loads = 0;
};

} // namespace murvane::test
