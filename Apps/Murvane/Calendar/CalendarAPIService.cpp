// The backend's calendars and the calendar sync.
#include "Murvane/Calendar/CalendarAPIService.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Permissions/CalendarAccess.h"

#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneCore/CalendarVisibilityPolicy.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneExtensions/ColorCss.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QPointer>

namespace murvane {

namespace calendar_api_detail {

// Set by shared() on first use or by setShared, and cleared when the instance it points to is
// destroyed. No lock guards it.
CalendarAPIService *g_shared = nullptr;

// Each function looks up the signed-in graph or the calendar service when it is called and
// captures nothing, so a sign-in or sign-out shows at the next call. When either is missing the
// answer is null or empty, which the callers handle.
CalendarAPIService::Environment defaultEnvironment()
{
    CalendarAPIService::Environment environment;
    environment.api = []() -> std::shared_ptr<Authorized::Client> {
        AuthorizedViewModel *graph = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
        return graph ? graph->api() : nullptr;
    };
    environment.userEmail = []() -> std::optional<QString> {
        AuthorizedViewModel *graph = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
        return graph ? std::optional(graph->user().email) : std::nullopt;
    };
    // A sync made before the calendar service exists has no local calendars to send.
    environment.localStore = []() -> std::shared_ptr<LocalCalendarStore> {
        CalendarService *calendar = CalendarService::existingShared();
        return calendar ? calendar->readableLocalStore() : nullptr;
    };
    environment.enabledLocalCalendars = [] {
        CalendarService *calendar = CalendarService::existingShared();
        return calendar ? calendar->allEnabledCalendars() : QList<LocalCalendar>();
    };
    environment.dismissedEventIds = [] {
        CalendarService *calendar = CalendarService::existingShared();
        return calendar ? calendar->dismissedEventIds() : QSet<QString>();
    };
    return environment;
}

} // namespace calendar_api_detail

CalendarAPIService::CalendarAPIService()
    : CalendarAPIService(calendar_api_detail::defaultEnvironment())
{
}

CalendarAPIService::CalendarAPIService(Environment environment)
    : m_environment(std::move(environment))
{
}

CalendarAPIService::~CalendarAPIService()
{
    // Another instance may have been put in place through setShared; destroying an older one must
    // not clear that pointer.
    if (calendar_api_detail::g_shared == this)
        calendar_api_detail::g_shared = nullptr;
}

CalendarAPIService &CalendarAPIService::shared()
{
    if (!calendar_api_detail::g_shared)
        calendar_api_detail::g_shared = new CalendarAPIService();
    return *calendar_api_detail::g_shared;
}

void CalendarAPIService::setShared(CalendarAPIService *service)
{
    // Only the pointer is swapped: the previous instance is not deleted, and the caller stays
    // responsible for the one passed in.
    calendar_api_detail::g_shared = service;
}

void CalendarAPIService::armForceRefresh(double minInterval)
{
    std::lock_guard lock(m_forceLock);
    const QDateTime now = Clock::shared().now();
    // With minInterval 30, armed at second 0, a call at second 20 is refused (20000 < 30000) and
    // one at second 30 arms again. The limit holds even if a sync has already used up the flag. A
    // refused call leaves the stored time as it was, so repeated calls do not prolong the wait.
    if (m_lastForceArmedAt && m_lastForceArmedAt->msecsTo(now) < qint64(minInterval * 1000))
        return;
    m_pendingForceRefresh = true;
    m_lastForceArmedAt = now;
}

// Only looks at the flag; syncEvents is what clears it.
bool CalendarAPIService::isForceRefreshPending() const
{
    std::lock_guard lock(m_forceLock);
    return m_pendingForceRefresh;
}

void CalendarAPIService::fetchCalendars(std::function<void()> completion)
{
    Log::debug("Fetching Murvane Calendars", {.domain = Log::Domain::calendar});
    const QDateTime startedAt = Clock::shared().now();
    const std::shared_ptr<Authorized::Client> api = m_environment.api ? m_environment.api() : nullptr;
    // Without a client the completion runs at once, before this method returns, so callers must be
    // ready for it while still inside their own call.
    if (!api) {
        Log::debug("Skipping fetchCalendars: no authorized API", {.domain = Log::Domain::calendar});
        if (completion)
            completion();
        return;
    }
    QPointer<CalendarAPIService> self(this);
    api->fetchUserCalendars(false, startedAt)
            .task([self, startedAt, completion](Result<QList<Authorized::CalendarRes>> result) {
                // The list is stored on the main thread, where the calendar service and the settings read it.
                DispatchQueue::runOnMain([self, startedAt, completion, result = std::move(result)] {
                    if (!self)
                        return;
                    // A failed fetch leaves m_calendars as it was and posts no change, so the list
                    // from the last success stays in use.
                    if (!result) {
                        ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_calendars, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, &result.error());
                        Log::error(CommonError(Log::message("Failed to fetch calendars"),
                                               {.domain = Log::Domain::api,
                                                .underlyingError = makeErrorPtr(result.error())}));
                        if (completion)
                            completion();
                        return;
                    }
                    ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_calendars);
                    QList<CalendarItem> items;
                    for (const Authorized::CalendarRes &calendar : *result)
                        items.append(CalendarItem::fromCalendarRes(calendar));
                    // The list must be stored before the reload and the notification, as both make
                    // their receivers read it. The completion comes last and finds everything
                    // updated.
                    self->m_calendars = items;
                    if (CalendarService *calendar = CalendarService::existingShared())
                        calendar->reloadEnabledCalendars();
                    CalendarService::postCalendarPreferencesChanged();
                    if (completion)
                        completion();
                });
            })
            ->resume();
}

// Static and works on its arguments alone, which lets syncEvents run it on a worker thread with
// values read earlier on the main thread.
QList<HelperCalendarEvent> CalendarAPIService::events(const QList<Authorized::CalendarRes> &calendars,
                                                      const QSet<QString> &enabledLocalCalendarIds,
                                                      bool canReadLocalEvents, const std::optional<QString> &userEmail)
{
    QList<HelperCalendarEvent> result;
    for (const Authorized::CalendarRes &calendar : calendars) {
        if (!CalendarVisibilityPolicy::isVisible(calendar.platform, calendar.id, enabledLocalCalendarIds,
                                                 canReadLocalEvents))
            continue;
        result.reserve(result.size() + calendar.events.size());
        // The calendar's colour is read once for all of its events.
        std::optional<QString> colorHex;
        // A calendar without a colour, or with one that calendarColor cannot read, leaves colorHex
        // empty, and its events then carry no colour.
        if (calendar.color)
            if (const std::optional<QColor> color = HelperCalendarEvent::calendarColor(*calendar.color))
                colorHex = NSColor::hexStringWithAlpha(*color);
        for (const Authorized::CalendarRes::EventRes &event : calendar.events) {
            result.append(HelperCalendarEvent::fromEventRes(event, calendar.id, std::nullopt, userEmail,
                                                            calendar.platform));
            // Set after the conversion, so the calendar's colour replaces whatever fromEventRes
            // put there.
            result.last().colorHex = colorHex;
        }
    }
    return result;
}

// Moves between threads in five steps: settings are read on the main thread, local events on a
// worker, the request is sent from the main thread, the answer is converted on a worker, and the
// cache write and completion start on the main thread. The values read at the start are used
// throughout, so one sync does not mix old and new settings.
void CalendarAPIService::syncEvents(const MurvaneEventsPredicate &predicate,
                                    std::function<void(Result<QList<HelperCalendarEvent>>)> completion)
{
    const std::shared_ptr<Authorized::Client> api = m_environment.api ? m_environment.api() : nullptr;
    if (!api) {
        completion(failure(CommonError(Log::message(noApiMessage), {.domain = Log::Domain::api})));
        return;
    }
    // What the sync needs of the calendar service is read here, on the main thread.
    const std::shared_ptr<LocalCalendarStore> store = m_environment.localStore ? m_environment.localStore() : nullptr;
    // Having a store is what stands for permission to read local events; the same value later
    // decides which calendars of the answer are visible.
    const bool canReadLocalEvents = store != nullptr;
    const QList<LocalCalendar> enabled = m_environment.enabledLocalCalendars ? m_environment.enabledLocalCalendars()
                                                                             : QList<LocalCalendar>();
    const QSet<QString> dismissed = m_environment.dismissedEventIds ? m_environment.dismissedEventIds() : QSet<QString>();
    const std::optional<QString> userEmail = m_environment.userEmail ? m_environment.userEmail() : std::nullopt;
    // Locked once here, so the store stays alive until the sync ends and the events go to the
    // store of the session that began it, even if setDataStore is called meanwhile.
    const std::shared_ptr<DataStoreService> dataStore = m_dataStore.lock();
    std::optional<bool> forceRefresh;
    {
        std::lock_guard lock(m_forceLock);
        // Reads and clears the flag under one lock, so an armed refresh goes into a single sync:
        // of two started in a row, the first sends true and the second leaves the field unset.
        if (std::exchange(m_pendingForceRefresh, false))
            forceRefresh = true;
    }
    const QDateTime now = Clock::shared().now();
    QPointer<CalendarAPIService> self(this);
    // Captures by value, which also copies `predicate` although it is a reference; the caller's
    // object may be gone when this runs. The later steps reach the service through `self`, not
    // `this`, because it can be destroyed while they wait.
    SerialQueue::global([=] {
        Authorized::SyncEventsReq body;
        body.forceRefresh = forceRefresh;
        // Three cases are kept apart: unreadable calendars leave appleEvents unset, readable ones
        // with none enabled send an empty list, and otherwise the events of the enabled calendars
        // are sent.
        if (!canReadLocalEvents) {
            Log::debug("syncEvents: canReadLocalEvents=false; sending appleEvents=nil", {.domain = Log::Domain::calendar});
        } else if (enabled.isEmpty()) {
            Log::debug("syncEvents: no enabled calendars; sending empty appleEvents", {.domain = Log::Domain::calendar});
            body.appleEvents = QList<Authorized::SyncEventsReq::AppleEvent>();
        } else {
            QStringList ids;
            for (const LocalCalendar &calendar : enabled)
                ids << calendar.identifier;
            body.appleEvents = LocalCalendarEvents::syncEvents(
                    store->events(predicate.startDate, predicate.readEnd(now), ids), enabled, dismissed);
        }
        DispatchQueue::runOnMain([=] {
            // Signed out, or another user signed in, while the local events were read: the sync was
            // the earlier session's and goes nowhere (neither its token nor its answer to this one).
            const std::shared_ptr<Authorized::Client> current
                    = self && self->m_environment.api ? self->m_environment.api() : nullptr;
            // Compares the client objects themselves. After a sign-out, or once the service is
            // gone, `current` is null and so differs from `api`, which was checked at the start;
            // another session's client differs as well.
            if (current != api) {
                completion(failure(CommonError(Log::message(noApiMessage), {.domain = Log::Domain::api})));
                return;
            }
            // Taken after the local events were read, so the time spent on them does not count
            // towards the tracked request.
            const QDateTime sentAt = Clock::shared().now();
            api->syncLocalEvents(body)
                    .task([=](Result<QList<Authorized::CalendarRes>> result) {
                        if (!result) {
                            ApiTracker::track(sentAt, ClientSettings::ApiMethod::get_events, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, &result.error());
                            // The answer may arrive on another thread, so the failure is handed to
                            // the main thread, where callers expect the completion.
                            DispatchQueue::runOnMain([completion, error = result.error()] { completion(failure(error)); });
                            return;
                        }
                        ApiTracker::track(sentAt, ClientSettings::ApiMethod::get_events);
                        // Built from the calendars enabled when the sync began. If A was enabled
                        // then and B is switched on during the request, this answer is still
                        // filtered with A alone.
                        QSet<QString> enabledIds;
                        for (const LocalCalendar &calendar : enabled)
                            enabledIds.insert(calendar.identifier);
                        // Thousands of events are converted off the main thread.
                        SerialQueue::global([=, calendars = *result] {
                            QList<HelperCalendarEvent> events
                                    = CalendarAPIService::events(calendars, enabledIds, canReadLocalEvents, userEmail);
                            DispatchQueue::runOnMain([=, events = std::move(events)] {
                                // The cache gets the calendars that pass the same visibility test
                                // as the events, so hidden ones are not mirrored. Without the
                                // service or a store the mirroring is skipped, but the completion
                                // still runs.
                                if (self && dataStore) {
                                    QList<Authorized::CalendarRes> kept;
                                    for (const Authorized::CalendarRes &calendar : calendars)
                                        if (CalendarVisibilityPolicy::isVisible(calendar.platform, calendar.id,
                                                                                enabledIds, canReadLocalEvents))
                                            kept.append(calendar);
                                    // Detached, so the completion does not wait for the writes and
                                    // a reader of the store may briefly see older events. The
                                    // calendars are saved one after another.
                                    runDetached([dataStore, kept]() -> QCoro::Task<void> {
                                        for (const Authorized::CalendarRes &calendar : kept)
                                            co_await dataStore->saveCalendarEvents(calendar.events, calendar.id,
                                                                                   calendar.name, calendar.platform,
                                                                                   calendar.color);
                                    });
                                }
                                completion(events);
                            });
                        });
                    })
                    ->resume();
        });
    });
}

} // namespace murvane
