// The application's calendar: today's and the coming month's events as observable lists (none
// before the first load), the calendar preferences, and the events the user dismissed. The events
// come from a `CalendarSource`; until the account's calendar sync exists the application's source
// holds none.
#pragma once

#include "Murvane/HelperLink/HelperCalendar.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneCore/Observable.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace murvane {

// Where the events come from. Called off the main thread.
class CalendarSource
{
public:
    virtual ~CalendarSource() = default;
    // The events that overlap [from, to).
    virtual QList<HelperCalendarEvent> events(const QDateTime &from, const QDateTime &to) = 0;
};

// A source without events.
class EmptyCalendarSource final : public CalendarSource
{
public:
    QList<HelperCalendarEvent> events(const QDateTime &, const QDateTime &) override { return {}; }
};

// What a recording stores of the event it records: identifiers, title, the first conference's
// platform, the notes, the attendees and the start in whole seconds.
Authorized::CalendarMetadata calendarMetadata(const HelperCalendarEvent &event);

class CalendarService : public QObject
{
    Q_OBJECT
public:
    using EventList = std::optional<QList<HelperCalendarEvent>>;

    explicit CalendarService(std::shared_ptr<CalendarSource> source = std::make_shared<EmptyCalendarSource>(),
                             QObject *parent = nullptr);
    ~CalendarService() override;

    // Made on first use; tests put their own in place.
    static CalendarService &shared();
    static void setShared(CalendarService *service);

    // "calendarService.didDismissEvent", with the event's identifier as "eventIdentifier".
    static inline const QString didDismissEventNotification = QStringLiteral("calendarService.didDismissEvent");

    Observable<EventList> eventsOfToday() const { return m_eventsOfToday; }
    Observable<EventList> eventsOfNextMonth() const { return m_eventsOfNextMonth; }

    // With calendar access, loads both lists off the main thread and stores them on it; without,
    // nothing. A load that finishes after a later one started is dropped.
    void refreshEventsInBackground();

    // Preferences of the realm "calendar".
    QStringList disabledCalendars() const;
    QStringList hiddenCalendarIds() const;
    bool isMenuBarEnabled() const;
    bool calendarStatusItemAlwaysShown() const;
    bool calendarStatusItemNeverShown() const;
    bool showAllDayEvents() const;
    QString calendarEventRootPopTimeInterval() const;
    QString calendarEventRangeTimeInterval() const;
    QString calendarMenuBarDisplayMode() const;
    // All of them at once, with the dismissed identifiers.
    HelperCalendarSettings settings() const;

    // The stored dismissed identifiers ("dismissedEventIds"), cached after the first read.
    QSet<QString> dismissedEventIds() const;
    const QList<HelperCalendarEvent> &dismissedEvents() const { return m_dismissedEvents; }
    bool isDismissed(const HelperCalendarEvent &event) const;
    void dismissEvent(const HelperCalendarEvent &event);
    void dismissEvent(const QString &withId);

private:
    void storeDismissedId(const QString &id);
    void republishLists();

    std::shared_ptr<CalendarSource> m_source;
    Observable<EventList> m_eventsOfToday{EventList()};
    Observable<EventList> m_eventsOfNextMonth{EventList()};
    QList<HelperCalendarEvent> m_dismissedEvents;
    mutable std::optional<QSet<QString>> m_dismissedIdsCache;
    quint64 m_loadGeneration = 0;
};

} // namespace murvane
