// The schedule the calendar views show: the coming events still visible, grouped by day, the
// calendars to filter by with their event counts, the current meeting, and whether an event is
// recorded automatically.
#pragma once

#include "Murvane/Calendar/CalendarItem.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneCore/Observable.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace murvane {

class CalendarService;
namespace Profile {
class Model;
}

// The calendar accounts a user can connect, in this order.
enum class CalendarProvider { google, outlook, apple };
QString rawValue(CalendarProvider provider);

class CalendarScheduleViewModel : public QObject
{
    Q_OBJECT

public:
    using DayGroups = std::map<QDateTime, QList<HelperCalendarEvent>>;

    // The service's next-month query is the source; the shared service when none.
    explicit CalendarScheduleViewModel(CalendarService *service = nullptr, QObject *parent = nullptr);
    ~CalendarScheduleViewModel() override;

    const QList<HelperCalendarEvent> &events() const { return m_events; }
    const DayGroups &groupedEvents() const { return m_groupedEvents; }
    const QList<CalendarItem> &availableCalendars() const { return m_availableCalendars; }
    const QSet<QString> &disabledCalendarIds() const { return m_disabledCalendarIds; }
    const QHash<QString, int> &eventCountsByCalendarId() const { return m_eventCountsByCalendarId; }
    const std::optional<HelperCalendarEvent> &current() const { return m_current; }
    // Events that started before today, by day (the local calendars' past 90 days).
    const DayGroups &pastGroupedEvents() const { return m_pastGroupedEvents; }
    // The day the agenda was last scrolled to; the agenda alone reads and writes it.
    const std::optional<QDateTime> &savedScrollDay() const { return m_savedScrollDay; }
    void setSavedScrollDay(const std::optional<QDateTime> &day);

    // A new list of the next-month query (also called by the observer).
    void receive(const QList<HelperCalendarEvent> &events);
    void applyCalendarEvents();
    void recountEventsByCalendar();
    void regroupEvents();
    void updateCurrentEvent();
    void reloadAvailableCalendars();
    // Switches a calendar off or on again and announces the calendar preferences' change.
    void toggleCalendar(const QString &calendarId);
    bool isAutoRecordEnabled(const HelperCalendarEvent &event) const;
    // Switches automatic recording for one occurrence or the whole series; stored, pruned of
    // occurrences before today and handed to the menu-bar helper.
    enum class AutoRecordScope { occurrence, series };
    void setAutoRecord(bool enabled, const HelperCalendarEvent &event, AutoRecordScope scope);
    // Asks the service for the local calendars' past events and groups those before today.
    void loadPastEvents();
    void groupPastEvents(const QList<HelperCalendarEvent> &events);
    void rebuildGroupedEvents() { regroupEvents(); }
    // Refreshes the next-month query unless one was asked for in the last 60 s (or forced).
    void refresh(bool force, std::function<void()> completion = {});
    // Whether a list of the coming month came at all (before it, an empty schedule says nothing).
    bool hasReceivedEvents() const { return m_hasReceivedEvents; }
    // Whether the backend answered the latest refresh of the coming month.
    bool lastSyncSucceeded() const;
    CalendarService *service() const { return m_service; }
    // The signed-in user's profile, for the accounts' connection state.
    void setProfileModel(Profile::Model *profile);
    // Which calendar accounts are connected: Google and Outlook by the profile's connectors (not
    // connected without a profile), the desktop's calendars when some may be read and are enabled.
    std::map<CalendarProvider, bool> calendarConnections() const;

    // What changed between two lists, for the log: "count 3→4", "field=notes", ….
    [[nodiscard]] static QString changeSummary(const QList<HelperCalendarEvent> &newList,
                                               const QList<HelperCalendarEvent> &oldList);
    // The same events (content included) in any order.
    [[nodiscard]] static bool sameEventLists(const QList<HelperCalendarEvent> &a, const QList<HelperCalendarEvent> &b);

Q_SIGNALS:
    void eventsChanged();
    void groupedEventsChanged();
    void eventCountsChanged();
    void availableCalendarsChanged();
    // A calendar was switched on or off.
    void disabledCalendarIdsChanged();
    void currentChanged();
    void pastGroupedEventsChanged();
    void savedScrollDayChanged();
    void autoRecordOverridesChanged();

private:
    // The list without the hidden calendars, announced when it changed.
    void setAvailableCalendars(const QList<CalendarItem> &all);
    bool isDismissed(const HelperCalendarEvent &event) const;
    bool isFiltered(const HelperCalendarEvent &event) const;

    CalendarService *m_service;
    QPointer<Profile::Model> m_profileModel;
    QList<HelperCalendarEvent> m_calendarEvents;
    QList<HelperCalendarEvent> m_events;
    DayGroups m_groupedEvents;
    DayGroups m_pastGroupedEvents;
    std::optional<QDateTime> m_savedScrollDay;
    QList<CalendarItem> m_availableCalendars;
    bool m_hasLoadedAvailableCalendars = false;
    bool m_hasReceivedEvents = false;
    int m_availableCalendarsGeneration = 0;
    QSet<QString> m_disabledCalendarIds;
    QSet<QString> m_hiddenCalendarIds;
    QHash<QString, int> m_eventCountsByCalendarId;
    std::optional<HelperCalendarEvent> m_current;
    std::optional<QDateTime> m_lastRefreshTime;
    AnyCancellable m_listObservation;
    std::vector<NotificationCenter::Observation> m_observations;
    quint64 m_minuteWork = 0;
};

} // namespace murvane
