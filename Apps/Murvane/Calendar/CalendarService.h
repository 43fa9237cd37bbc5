// The application's calendar: today's, the coming month's and the past 90 days' events as
// queries (backend first, the desktop's local calendars when turned on and the backend cannot
// answer), kept fresh on changes and on a repeating timer; the calendar preferences, the
// dismissed events and the calendar lookups and lists.
#pragma once

#include "Murvane/Calendar/CalendarItem.h"
#include "Murvane/Calendar/CalendarQuery.h"
#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneCore/Throttler.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace murvane {

class CalendarAPIService;
class LocalCalendarStore;
class SerialQueue;

// What a recording stores of the event it records: identifiers, title, the first conference's
// platform, the notes, the attendees and the start in whole seconds.
Authorized::CalendarMetadata calendarMetadata(const HelperCalendarEvent &event);

class CalendarService : public QObject
{
    Q_OBJECT
public:
    using EventList = CalendarQuery::EventList;

    struct Options
    {
        // The desktop's local calendars; none: only the backend's.
        std::shared_ptr<LocalCalendarStore> localStore;
        // The shared one when none.
        CalendarAPIService *api = nullptr;
        // The repeating refresh starts with today's query (the application's service).
        bool refreshesInBackground = false;
        // The signed-in session's backend client for the prep-note outbox; the signed-in graph's
        // when none.
        std::function<Authorized::Client *()> signedInApi;
    };

    CalendarService();
    explicit CalendarService(Options options, QObject *parent = nullptr);
    ~CalendarService() override;

    // Made on first use (with the desktop's local calendars); tests put their own in place.
    static CalendarService &shared();
    static void setShared(CalendarService *service);
    // The shared service when one was made or installed; never makes one.
    static CalendarService *existingShared();

    // "calendarService.didDismissEvent", with the event's identifier as "eventIdentifier".
    static inline const QString didDismissEventNotification = QStringLiteral("calendarService.didDismissEvent");
    static inline const QString preferencesChangedNotification = QStringLiteral("calendarPreferencesChanged");
    // Posts "calendarPreferencesChanged" once for all the calls of one turn of the event loop.
    static void postCalendarPreferencesChanged();

    CalendarQuery &eventsOfToday();
    CalendarQuery &eventsOfNextMonth();
    CalendarQuery &pastEvents();
    const CalendarQuery &eventsOfToday() const { return const_cast<CalendarService *>(this)->eventsOfToday(); }
    const CalendarQuery &eventsOfNextMonth() const { return const_cast<CalendarService *>(this)->eventsOfNextMonth(); }

    // Refreshes today's query, then the coming month's (and the past's once loaded).
    void refreshEventsInBackground();
    // The repeating refresh, every "app_calendar_refresh_minutes_interval" seconds (900 without it).
    void scheduleBackgroundRefresh();

    // The local calendars not switched off; empty without access or while disconnected.
    const QList<LocalCalendar> &allEnabledCalendars() const { return m_allEnabledCalendars; }
    void reloadEnabledCalendars();
    bool hasEnabledCalendars() const;
    // Every local calendar; empty without access.
    QList<LocalCalendar> eventCalendars() const;
    // The local store when it may be read (access, and the local calendars connected).
    std::shared_ptr<LocalCalendarStore> readableLocalStore() const;
    std::shared_ptr<LocalCalendarStore> localStore() const { return m_localStore; }
    // Why the local calendars' events cannot be read while they may be (access, and connected);
    // empty when they can or are not connected.
    QString localCalendarsError() const;

    // Preferences of the realm "calendar".
    QStringList disabledCalendars() const;
    QStringList hiddenCalendarIds() const;
    bool isMenuBarEnabled() const;
    void setMenuBarEnabled(bool enabled);
    bool isAppleCalendarDisconnected() const;
    void setAppleCalendarDisconnected(bool disconnected);
    bool calendarStatusItemAlwaysShown() const;
    bool calendarStatusItemNeverShown() const;
    bool showAllDayEvents() const;
    bool mergeDuplicates() const;
    QString calendarEventRootPopTimeInterval() const;
    QString calendarEventRangeTimeInterval() const;
    QString calendarMenuBarDisplayMode() const;
    // All of them at once, with the dismissed identifiers.
    HelperCalendarSettings settings() const;

    // Switches a calendar on or off, with the local calendars that mirror a backend calendar.
    void setCalendarEnabled(const QString &calendarId, bool enabled);
    void setCalendarHidden(const QString &calendarId, bool hidden);
    // Stores the option's raw value and whether it is "always" or "never".
    void setEventPopUpOption(const QString &option);

    // The stored dismissed identifiers ("dismissedEventIds"), cached after the first read.
    QSet<QString> dismissedEventIds() const;
    const QList<HelperCalendarEvent> &dismissedEvents() const { return m_dismissedEvents; }
    bool isDismissed(const HelperCalendarEvent &event) const;
    void dismissEvent(const HelperCalendarEvent &event);
    void dismissEvent(const QString &withId);
    // Puts the loaded events whose identifiers are stored as dismissed into `dismissedEvents`.
    void collectDismissedEvents();
    // Forgets the dismissals of events that ended before today.
    void pruneDismissedEvents();

    // The local events of the past 90 days, latest first (empty without local calendars).
    void loadPastEventsIfNeeded(std::function<void(const QList<HelperCalendarEvent> &)> completion = {});
    bool hasLoadedPastEvents() const { return m_hasLoadedPastEvents; }
    // Whether the event belongs to a series: its own flag, else the local store's copy. The first
    // reads the desktop's files on the calling thread; the second answers at once where the
    // event's flag or the loaded lists tell, else reads them on the calendar's queue and answers on
    // the main thread.
    bool isRecurring(const HelperCalendarEvent &event) const;
    void isRecurring(const HelperCalendarEvent &event, std::function<void(bool)> answer) const;
    // The prep note of a loaded event with exactly this identifier.
    std::optional<QString> prepNote(const QString &forEventId) const;
    // The calendars to offer: the backend's first, then the local ones no backend entry stands for.
    void availableCalendars(std::function<void(const QList<CalendarItem> &)> completion);
    QList<CalendarItem> calendarItems(const QList<LocalCalendar> &from) const;

private:
    CalendarQuery *makeQuery(std::function<std::optional<MurvaneEventsPredicate>()> predicate);
    void storeDismissedIds(const QStringList &ids);
    void storeDismissedId(const QString &id);
    void republishLists();
    void shortRefresh();
    void refreshAfterStoreChange();
    QList<HelperCalendarEvent> loadedEvents(bool todayFirst) const;
    // The answer of the event's own flag and of the loaded lists; none: only the files can tell.
    std::optional<bool> recurrenceWithoutFiles(const HelperCalendarEvent &event) const;
    QStringList enabledCalendarIds() const;

    std::shared_ptr<LocalCalendarStore> m_localStore;
    CalendarAPIService *m_api = nullptr;
    std::function<Authorized::Client *()> m_signedInApi;
    bool m_refreshesInBackground = false;
    std::shared_ptr<SerialQueue> m_queue;
    CalendarQuery *m_eventsOfToday = nullptr;
    CalendarQuery *m_eventsOfNextMonth = nullptr;
    CalendarQuery *m_pastEvents = nullptr;
    QList<LocalCalendar> m_allEnabledCalendars;
    bool m_hasLoadedPastEvents = false;
    QList<HelperCalendarEvent> m_dismissedEvents;
    mutable std::optional<QSet<QString>> m_dismissedIdsCache;
    Throttler m_refreshThrottler{3.0, false};
    quint64 m_backgroundWork = 0;
    double m_backgroundInterval = 900;
    std::vector<NotificationCenter::Observation> m_observations;
};

} // namespace murvane
