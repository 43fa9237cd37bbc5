// Calendar events for the tests (an identifier that is also the title, a start and a length), a
// calendar source that holds them in memory and desktop files that answer when the test lets them.
#pragma once

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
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

// The desktop's files as a slow disk serves them: a read off the main thread waits until the test
// lets it through; a read on the main thread is counted and answered at once (a wait there would
// hold the test itself).
class GatedCalendarStore final : public LocalCalendarStore
{
public:
    QList<LocalCalendar> calendars() const override
    {
        return {LocalCalendar{QStringLiteral("desk"), QStringLiteral("Desk"), QStringLiteral("local"),
                              QStringLiteral("On this computer"), QString()}};
    }
    QList<LocalCalendarEvent> events(const QDateTime &, const QDateTime &, const QStringList &) const override
    {
        pass();
        LocalCalendarEvent standup;
        standup.identifier = QStringLiteral("desk:standup");
        standup.externalIdentifier = QStringLiteral("standup");
        standup.calendarIdentifier = QStringLiteral("desk");
        standup.hasRecurrenceRules = true;
        return {standup};
    }
    std::optional<LocalCalendarEvent> event(const QString &identifier) const override
    {
        pass();
        if (identifier != QLatin1String("desk:standup"))
            return std::nullopt;
        LocalCalendarEvent standup;
        standup.identifier = identifier;
        standup.hasRecurrenceRules = true;
        return standup;
    }
    using LocalCalendarStore::event;

    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    mutable std::atomic<int> mainThreadReads = 0;
    mutable std::atomic<int> waiting = 0;

private:
    void pass() const
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++mainThreadReads;
            return;
        }
        std::unique_lock lock(m_mutex);
        ++waiting;
        m_opened.wait(lock, [this] { return m_open; });
    }
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_opened;
    bool m_open = false;
};

} // namespace murvane::test
