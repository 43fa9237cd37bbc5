// The link between the calendars and the backend: the user's calendar list, and the sync that sends
// the earliest local events of a window and gets the backend's calendars with their events.
#pragma once

#include "Murvane/Calendar/CalendarItem.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneLog/Result.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class DataStoreService;
class LocalCalendarStore;

class CalendarAPIService : public QObject
{
    Q_OBJECT

public:
    // What the service reads of the signed-in user and the local calendars; every member is asked
    // on the main thread. The defaults read the signed-in object graph and the calendar service.
    struct Environment
    {
        std::function<std::shared_ptr<Authorized::Client>()> api;
        std::function<std::optional<QString>()> userEmail;
        // The local store when local events may be read; none otherwise.
        std::function<std::shared_ptr<LocalCalendarStore>()> localStore;
        // The enabled local calendars.
        std::function<QList<LocalCalendar>()> enabledLocalCalendars;
        std::function<QSet<QString>()> dismissedEventIds;
    };

    CalendarAPIService();
    explicit CalendarAPIService(Environment environment);
    ~CalendarAPIService() override;

    static CalendarAPIService &shared();
    static void setShared(CalendarAPIService *service);

    // The signed-in user's cache store (the signed-in object graph hands it in when it is built;
    // held weakly, so it goes with that graph): each sync's events are mirrored into it.
    void setDataStore(std::weak_ptr<DataStoreService> store) { m_dataStore = std::move(store); }

    // The backend's calendars from the last successful fetch; none before it. Main thread.
    const std::optional<QList<CalendarItem>> &calendars() const { return m_calendars; }
    void setCalendars(std::optional<QList<CalendarItem>> calendars) { m_calendars = std::move(calendars); }
    QList<CalendarItem> allEnabledCalendars;

    // The signed-in user's e-mail.
    std::optional<QString> userEmail() const { return m_environment.userEmail ? m_environment.userEmail() : std::nullopt; }

    // Loads the calendar list (no events); the completion runs once on the main thread.
    void fetchCalendars(std::function<void()> completion = {});
    // The backend's events of the window, from the visible calendars; "No API" without a signed-in
    // client. The completion runs on the main thread.
    // Virtual for tests that stand in for the backend's calendars.
    virtual void syncEvents(const MurvaneEventsPredicate &predicate,
                            std::function<void(Result<QList<HelperCalendarEvent>>)> completion);
    // The next sync asks for a forced refresh, at most once per `minInterval` seconds.
    void armForceRefresh(double minInterval);
    bool isForceRefreshPending() const;

    // The backend's calendars as events: only those the user may see (an Apple calendar only when it
    // is enabled here, or when local calendars cannot be read).
    [[nodiscard]] static QList<HelperCalendarEvent> events(const QList<Authorized::CalendarRes> &calendars,
                                                           const QSet<QString> &enabledLocalCalendarIds,
                                                           bool canReadLocalEvents,
                                                           const std::optional<QString> &userEmail);

    static inline const QString noApiMessage = QStringLiteral("No API");

private:
    Environment m_environment;
    std::weak_ptr<DataStoreService> m_dataStore;
    std::optional<QList<CalendarItem>> m_calendars;
    mutable std::mutex m_forceLock;
    bool m_pendingForceRefresh = false;
    std::optional<QDateTime> m_lastForceArmedAt;
};

} // namespace murvane
