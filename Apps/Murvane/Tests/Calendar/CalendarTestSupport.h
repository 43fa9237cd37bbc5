// Calendar events for the tests (an identifier that is also the title, a start and a length) and
// a calendar source that holds them in memory.
#pragma once

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <mutex>
#include <functional>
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

// The backend's calendars held in memory: counts the syncs and remembers the windows asked for.
class FakeCalendarSource final : public CalendarAPIService
{
public:
    FakeCalendarSource()
        : CalendarAPIService(Environment{})
    {
    }
    void syncEvents(const MurvaneEventsPredicate &predicate,
                    std::function<void(Result<QList<HelperCalendarEvent>>)> completion) override
    {
        ++loads;
        const QDateTime to = predicate.readEnd(predicate.startDate);
        windows.append({predicate.startDate, to});
        QList<HelperCalendarEvent> found;
        for (const HelperCalendarEvent &event : all) {
            if (event.end > predicate.startDate && event.start < to)
                found.append(event);
        }
        if (holdsAnswers) {
            held.append([completion, found] { completion(found); });
            return;
        }
        completion(found);
    }
    // Answers the requests held back so far (while `holdsAnswers`: a calendar slow to answer).
    void answerHeld()
    {
        for (const std::function<void()> &answer : std::exchange(held, {}))
            answer();
    }
    QList<HelperCalendarEvent> all;
    bool holdsAnswers = false;
    QList<std::function<void()>> held;
    QList<std::pair<QDateTime, QDateTime>> windows;
    std::atomic<int> loads = 0;
};

} // namespace murvane::test
