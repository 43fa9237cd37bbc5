// The calendar service.
#include "Murvane/Calendar/CalendarService.h"

#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Permissions/SystemPermissionService.h"

#include "MurvaneCore/CalendarVisibilityPolicy.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace murvane {

namespace calendar_service_detail {

// Feeds the calendar lists from the desktop's calendar store and the backend through lazily made
// queries for today, the coming month and the past 90 days, which share one serial queue. A change
// of preferences is announced by a notification, on which the service rebuilds its cached enabled
// calendars and then asks for a throttled refresh; a change in the store ends in a similar
// refresh. Dismissals are kept twice, as identifiers in the preferences and as whole events in
// memory, and each published list fills the second from the first. Lookups that take a callback
// read the files on the queue and bring the answer back to the main thread.
CalendarService *g_sharedCalendarService = nullptr;
bool g_preferencesChangePending = false;

QString calendarKey(const char *key)
{
    return QStringLiteral("calendar_") + QString::fromLatin1(key);
}

QVariant calendarPreference(const char *key)
{
    return PreferencesStore::standard().value(calendarKey(key));
}

// The stored type must match exactly: a value stored as the text "true" or the number 1 gives the
// fallback, not a converted bool.
bool calendarBool(const char *key, bool fallback)
{
    const QVariant value = calendarPreference(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

QString calendarText(const char *key, const QString &fallback)
{
    const QVariant value = calendarPreference(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// Gives an empty list for a missing or unconvertible value, and skips entries that are not strings
// instead of failing the whole list.
QStringList calendarList(const char *key)
{
    const QVariant value = calendarPreference(key);
    if (!value.canConvert<QVariantList>())
        return {};
    QStringList list;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString)
            list.append(entry.toString());
    }
    return list;
}

void storeList(const char *key, const QStringList &list)
{
    PreferencesStore::standard().setValue(calendarKey(key), QVariant(list));
}

// Local midnight, taken from the shared Clock instead of the system time, so that all day windows
// and prune limits here follow one source of time.
QDateTime startOfToday()
{
    return QDateTime(Clock::shared().now().toLocalTime().date(), QTime(0, 0));
}

} // namespace calendar_service_detail

using calendar_service_detail::calendarBool;
using calendar_service_detail::calendarList;
using calendar_service_detail::calendarText;

// Copies what the signed-in API needs to know about an event. The platform comes from the first
// conference only and is resolved from nullopt when the event has none.
Authorized::CalendarMetadata calendarMetadata(const HelperCalendarEvent &event)
{
    Authorized::CalendarMetadata metadata;
    metadata.eventId = event.eventIdentifier;
    metadata.recurringEventId = event.recurringEventIdentifier;
    metadata.title = event.title;
    const QList<MenuConference> conferences = event.conferences();
    metadata.platform = Authorized::meetingPlatform(conferences.isEmpty() ? std::nullopt
                                                                          : std::optional(conferences.first().typeRaw));
    metadata.content = event.notes;
    metadata.participants = event.attendees;
    // The start is cut to whole seconds in UTC: 1500 ms after the epoch becomes 1 s. An invalid
    // start leaves metadata.start untouched.
    if (event.start.isValid())
        metadata.start = QDateTime::fromSecsSinceEpoch(event.start.toMSecsSinceEpoch() / 1000, Qt::UTC);
    return metadata;
}

CalendarService::CalendarService()
    : CalendarService(Options{})
{
}

// Fills the enabled calendars before anything can ask for a query, then subscribes to the two
// sources of change. The callbacks hold the service through a QPointer because a throttled refresh
// can run after the service is gone.
CalendarService::CalendarService(Options options, QObject *parent)
    : QObject(parent)
    , m_localStore(std::move(options.localStore))
    , m_api(options.api)
    , m_signedInApi(std::move(options.signedInApi))
    , m_refreshesInBackground(options.refreshesInBackground)
    , m_queue(std::make_shared<SerialQueue>(QStringLiteral("murvane.ai.calendar.queue")))
{
    reloadEnabledCalendars();
    QPointer<CalendarService> self(this);
    m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
            preferencesChangedNotification, nullptr, this, [self](const Notification &) {
                if (!self)
                    return;
                // The reload runs at once for each notification and only the refresh is throttled,
                // so m_allEnabledCalendars is already up to date when the refresh reads it.
                self->reloadEnabledCalendars();
                self->m_refreshThrottler.throttle([self] {
                    if (self)
                        self->shortRefresh();
                });
            }));
    if (m_localStore) {
        // Store changes are dropped while calendar access is missing. They share the throttler
        // with preference changes, but lead to the fuller refresh that also covers the backend and
        // the past events.
        connect(m_localStore.get(), &LocalCalendarStore::changed, this, [this] {
            if (!CalendarAccess::hasCalendarAccess())
                return;
            Log::info("Event store did change", {.domain = Log::Domain::calendar});
            QPointer<CalendarService> guarded(this);
            m_refreshThrottler.throttle([guarded] {
                if (guarded)
                    guarded->refreshAfterStoreChange();
            });
        });
    }
}

// Clears the shared pointer if it points here, so existingShared() cannot hand out a destroyed
// service, and stops the repeating refresh.
CalendarService::~CalendarService()
{
    if (calendar_service_detail::g_sharedCalendarService == this)
        calendar_service_detail::g_sharedCalendarService = nullptr;
    if (m_backgroundWork)
        Scheduler::shared().cancel(m_backgroundWork);
}

// Makes the service on first use, with the file-based store and background refresh on. It has no
// parent, so nothing here deletes it.
CalendarService &CalendarService::shared()
{
    if (!calendar_service_detail::g_sharedCalendarService)
        calendar_service_detail::g_sharedCalendarService = new CalendarService(
                Options{.localStore = std::make_shared<IcsCalendarStore>(), .refreshesInBackground = true});
    return *calendar_service_detail::g_sharedCalendarService;
}

// Answers null when no shared service was made yet, for callers that must not create one as a side
// effect.
CalendarService *CalendarService::existingShared()
{
    return calendar_service_detail::g_sharedCalendarService;
}

// Takes no ownership: the caller keeps the given service alive, and the one it replaces is not
// deleted. After null, the next shared() makes a new one.
void CalendarService::setShared(CalendarService *service)
{
    calendar_service_detail::g_sharedCalendarService = service;
}

// The pending flag merges calls: three changes in one turn of the event loop set it once, queue
// one block and post one notification.
void CalendarService::postCalendarPreferencesChanged()
{
    if (std::exchange(calendar_service_detail::g_preferencesChangePending, true))
        return;
    // Queued even on the main thread, so the changes of one turn of the event loop post once.
    DispatchQueue::runOnMain(0.0, [] {
        // Cleared before posting, so an observer that changes a preference while handling the
        // notification gets another one queued instead of being swallowed.
        calendar_service_detail::g_preferencesChangePending = false;
        NotificationCenter::defaultCenter().post(preferencesChangedNotification);
    });
}

// Builds a query whose inputs are functions, not values: access, enabled calendars, merge setting
// and account are looked up when the query asks, so a long-lived query follows later changes. Each
// function that needs the service checks the QPointer first.
CalendarQuery *CalendarService::makeQuery(std::function<std::optional<MurvaneEventsPredicate>()> predicate)
{
    QPointer<CalendarService> self(this);
    CalendarQuery::Providers providers;
    providers.eventStore = [self] { return self ? self->readableLocalStore() : nullptr; };
    providers.calendars = [self]() -> std::optional<QList<LocalCalendar>> {
        // An empty list is passed on as nullopt, the same answer as missing access, so the query
        // sees one case for "no local calendars to read".
        if (!self || !CalendarAccess::hasCalendarAccess() || self->m_allEnabledCalendars.isEmpty())
            return std::nullopt;
        return self->m_allEnabledCalendars;
    };
    providers.predicate = std::move(predicate);
    providers.mergeDuplicates = [self] { return self ? self->mergeDuplicates() : true; };
    // Whenever a query publishes, identifiers dismissed before their events were loaded are
    // matched with the events that have now arrived.
    providers.published = [self](const QList<HelperCalendarEvent> &) {
        if (self)
            self->collectDismissedEvents();
    };
    // A client given in the options wins. Otherwise it is fetched at each call, because the global
    // view model or its authorized part may not exist yet; null means that there is no signed-in
    // client.
    providers.signedInApi = m_signedInApi ? m_signedInApi : []() -> Authorized::Client * {
        if (!GlobalViewModel::hasShared() || !GlobalViewModel::shared().authorizedViewModel())
            return nullptr;
        return GlobalViewModel::shared().authorizedViewModel()->api().get();
    };
    providers.api = m_api;
    return new CalendarQuery(std::move(providers), m_queue, this);
}

// Created on first use, which also starts the repeating refresh if the options asked for it: a
// service whose today list nobody wants runs no timer.
CalendarQuery &CalendarService::eventsOfToday()
{
    if (!m_eventsOfToday) {
        if (m_refreshesInBackground)
            scheduleBackgroundRefresh();
        QPointer<CalendarService> self(this);
        m_eventsOfToday = makeQuery([self]() -> std::optional<MurvaneEventsPredicate> {
            if (!self)
                return std::nullopt;
            // Worked out at each call, not when the query is made, so the window moves on at
            // midnight. On 10 March it runs from 10 March 00:00 to 11 March 00:00.
            const QDateTime start = calendar_service_detail::startOfToday();
            return MurvaneEventsPredicate{start, start.addDays(1), self->disabledCalendars()};
        });
    }
    return *m_eventsOfToday;
}

CalendarQuery &CalendarService::eventsOfNextMonth()
{
    if (!m_eventsOfNextMonth) {
        QPointer<CalendarService> self(this);
        m_eventsOfNextMonth = makeQuery([self]() -> std::optional<MurvaneEventsPredicate> {
            if (!self)
                return std::nullopt;
            const QDateTime start = calendar_service_detail::startOfToday();
            // Starts at today's midnight, so earlier events of today are included. addMonths keeps
            // to the month's last day: from 31 January the window ends on 28 February, or 29 in a
            // leap year.
            return MurvaneEventsPredicate{start, start.addMonths(1), self->disabledCalendars()};
        });
    }
    return *m_eventsOfNextMonth;
}

CalendarQuery &CalendarService::pastEvents()
{
    if (!m_pastEvents) {
        QPointer<CalendarService> self(this);
        m_pastEvents = makeQuery([self]() -> std::optional<MurvaneEventsPredicate> {
            if (!self)
                return std::nullopt;
            const QDateTime start = calendar_service_detail::startOfToday();
            // Ends where the today window begins, at today's midnight, and reaches back 90 days.
            return MurvaneEventsPredicate{start.addDays(-90), start, self->disabledCalendars()};
        });
    }
    return *m_pastEvents;
}

// Refreshes the coming month only once today's refresh has answered, so today's list is asked for
// first. Pruning is not tied to that answer and works on whatever lists are loaded when it runs.
void CalendarService::shortRefresh()
{
    QPointer<CalendarService> self(this);
    eventsOfToday().refresh([self](const QList<HelperCalendarEvent> &) {
        if (self)
            self->eventsOfNextMonth().refresh();
    });
    pruneDismissedEvents();
}

// The full refresh after the desktop's files changed. Calendars may have been added or removed, so
// the enabled ones are rebuilt first, and the backend's forced refresh is armed before the first
// query goes out so that it is in place for it.
void CalendarService::refreshAfterStoreChange()
{
    reloadEnabledCalendars();
    (m_api ? *m_api : CalendarAPIService::shared()).armForceRefresh(120);
    QPointer<CalendarService> self(this);
    eventsOfToday().refresh([self](const QList<HelperCalendarEvent> &) {
        if (!self)
            return;
        self->eventsOfNextMonth().refresh();
        // Past events are refreshed only if someone has asked for them; otherwise pastEvents()
        // would create a query here that nobody needs.
        if (self->m_hasLoadedPastEvents)
            self->pastEvents().refresh();
    });
    pruneDismissedEvents();
}

void CalendarService::refreshEventsInBackground()
{
    shortRefresh();
}

// Can be called again: the earlier repeating work is cancelled first, so there is one timer at a
// time. A remote value of 5 becomes 60 seconds, and 100000 becomes 86400.
void CalendarService::scheduleBackgroundRefresh()
{
    // A remote number of seconds, kept within a minute and a day.
    m_backgroundInterval = std::clamp(ClientSettings::calendarRefreshInterval(), 60.0, 86400.0);
    if (m_backgroundWork)
        Scheduler::shared().cancel(m_backgroundWork);
    QPointer<CalendarService> self(this);
    m_backgroundWork = Scheduler::shared().scheduleRepeating(
            m_backgroundInterval,
            [self] {
                if (self)
                    self->shortRefresh();
            },
            this);
}

// The gate for the queries' access to the store: null when there is no store, when the user
// disconnected the desktop's calendars, or when access is missing. The e-mail is set again at each
// call because the signed-in user can change during the store's life.
std::shared_ptr<LocalCalendarStore> CalendarService::readableLocalStore() const
{
    if (!m_localStore || isAppleCalendarDisconnected() || !CalendarAccess::hasCalendarAccess())
        return nullptr;
    // The current user is the participant with the signed-in e-mail.
    m_localStore->setCurrentUserEmail((m_api ? *m_api : CalendarAPIService::shared()).userEmail());
    return m_localStore;
}

// Empty both when reading went well and when the store may not be read at all, so an empty text
// alone does not mean that calendars were read.
QString CalendarService::localCalendarsError() const
{
    const std::shared_ptr<LocalCalendarStore> store = readableLocalStore();
    return store ? store->readError() : QString();
}

// Does not look at the disconnected setting, unlike readableLocalStore(); callers for which that
// matters check it themselves.
QList<LocalCalendar> CalendarService::eventCalendars() const
{
    if (!m_localStore || !CalendarAccess::hasCalendarAccess())
        return {};
    return m_localStore->calendars();
}

// Rebuilds both enabled lists from the disabled identifiers: the backend's, stored in the API
// service, and the desktop's, kept here. Needs to run after each change of preferences, access or
// calendars, since the queries read these cached lists.
void CalendarService::reloadEnabledCalendars()
{
    const QStringList disabledList = disabledCalendars();
    const QSet<QString> disabled(disabledList.cbegin(), disabledList.cend());
    CalendarAPIService &api = m_api ? *m_api : CalendarAPIService::shared();
    QList<CalendarItem> enabledBackend;
    for (const CalendarItem &item : api.calendars().value_or(QList<CalendarItem>()))
        if (!disabled.contains(item.calendarId))
            enabledBackend.append(item);
    api.allEnabledCalendars = enabledBackend;
    // Cleared before the access check, so that losing access or disconnecting leaves an empty list
    // and not the calendars of the last reload. The backend's list above is updated either way.
    m_allEnabledCalendars.clear();
    if (isAppleCalendarDisconnected() || !CalendarAccess::hasCalendarAccess())
        return;
    // The files are small and local: read at once, so no older reload can land after a newer one.
    for (const LocalCalendar &calendar : eventCalendars())
        if (!disabled.contains(calendar.identifier))
            m_allEnabledCalendars.append(calendar);
}

// Asks for access and the disconnected setting again instead of relying on the list alone, which
// is only as fresh as the last reload.
bool CalendarService::hasEnabledCalendars() const
{
    return CalendarAccess::hasCalendarAccess() && !isAppleCalendarDisconnected() && !m_allEnabledCalendars.isEmpty();
}

QStringList CalendarService::disabledCalendars() const
{
    return calendarList("disabledCalendars");
}

QStringList CalendarService::hiddenCalendarIds() const
{
    return calendarList("hiddenCalendarIds");
}

bool CalendarService::isMenuBarEnabled() const
{
    return calendarBool("isEnabled", true);
}

void CalendarService::setMenuBarEnabled(bool enabled)
{
    PreferencesStore::standard().setValue(calendar_service_detail::calendarKey("isEnabled"), enabled);
}

bool CalendarService::isAppleCalendarDisconnected() const
{
    return CalendarAccess::isSystemCalendarDisconnected();
}

void CalendarService::setAppleCalendarDisconnected(bool disconnected)
{
    CalendarAccess::setSystemCalendarDisconnected(disconnected);
}

bool CalendarService::calendarStatusItemAlwaysShown() const
{
    return calendarBool("calendarStatusItemAlwaysShown", false);
}

bool CalendarService::calendarStatusItemNeverShown() const
{
    return calendarBool("calendarStatusItemNeverShown", false);
}

bool CalendarService::showAllDayEvents() const
{
    return calendarBool("showAllDayEvents", false);
}

bool CalendarService::mergeDuplicates() const
{
    return calendarBool("calendarMergeDuplicates", true);
}

QString CalendarService::calendarEventRootPopTimeInterval() const
{
    return calendarText("calendarEventRootPopTimeInterval", QStringLiteral("quoter"));
}

QString CalendarService::calendarEventRangeTimeInterval() const
{
    return calendarText("calendarEventRangeTimeInterval", QStringLiteral("week"));
}

QString CalendarService::calendarMenuBarDisplayMode() const
{
    return calendarText("calendarMenuBarDisplayMode", QStringLiteral("short"));
}

// A snapshot of the stored settings, read key by key with the defaults of the getters above; later
// changes do not reach a copy already handed out.
HelperCalendarSettings CalendarService::settings() const
{
    HelperCalendarSettings settings;
    settings.statusItemAlwaysShown = calendarStatusItemAlwaysShown();
    settings.statusItemNeverShown = calendarStatusItemNeverShown();
    settings.isMenuBarEnabled = isMenuBarEnabled();
    settings.eventRange = calendarEventRangeTimeInterval();
    settings.showAllDayEvents = showAllDayEvents();
    settings.displayMode = calendarMenuBarDisplayMode();
    settings.popUpOption = calendarEventRootPopTimeInterval();
    settings.hiddenCalendarIds = hiddenCalendarIds();
    settings.disabledCalendars = disabledCalendars();
    settings.dismissedEventIds = dismissedEventIds();
    return settings;
}

// Switches a calendar together with its local mirrors. When the identifier belongs to a backend
// calendar, local calendars that the policy matches by title and source follow it, since their
// events would otherwise still come in through the files. This only stores the list; the enabled
// calendars follow at the next reload.
void CalendarService::setCalendarEnabled(const QString &calendarId, bool enabled)
{
    QStringList ids{calendarId};
    CalendarAPIService &api = m_api ? *m_api : CalendarAPIService::shared();
    const QList<CalendarItem> backend = api.calendars().value_or(QList<CalendarItem>());
    const auto entry = std::find_if(backend.cbegin(), backend.cend(),
                                    [&](const CalendarItem &item) { return item.calendarId == calendarId; });
    if (entry != backend.cend()) {
        QList<CalendarVisibilityPolicy::LocalCalendar> locals;
        for (const LocalCalendar &calendar : eventCalendars())
            locals.append({calendar.identifier, calendar.title, calendar.sourceTitle, calendar.sourceIdentifier});
        for (const QString &mirror :
             CalendarVisibilityPolicy::matchingLocalCalendarIds(entry->title, entry->source, locals))
            if (mirror != calendarId)
                ids.append(mirror);
    }
    QStringList disabled = disabledCalendars();
    for (const QString &id : std::as_const(ids)) {
        // Removing before appending keeps each identifier in the list once. Switching off A with
        // mirror L turns [A, B] into [B, A, L]; switching A on again leaves [B].
        disabled.removeAll(id);
        if (!enabled)
            disabled.append(id);
    }
    calendar_service_detail::storeList("disabledCalendars", disabled);
}

void CalendarService::setCalendarHidden(const QString &calendarId, bool hidden)
{
    QStringList list = hiddenCalendarIds();
    list.removeAll(calendarId);
    if (hidden)
        list.append(calendarId);
    calendar_service_detail::storeList("hiddenCalendarIds", list);
}

// Keeps three keys in step: the option itself and the two flags derived from it. "always" sets
// always-shown and clears never-shown, "never" does the reverse, and another option such as
// "quoter" clears both.
void CalendarService::setEventPopUpOption(const QString &option)
{
    PreferencesStore &store = PreferencesStore::standard();
    store.setValue(calendar_service_detail::calendarKey("calendarEventRootPopTimeInterval"), option);
    store.setValue(calendar_service_detail::calendarKey("calendarStatusItemNeverShown"),
                   option == QLatin1String("never"));
    store.setValue(calendar_service_detail::calendarKey("calendarStatusItemAlwaysShown"),
                   option == QLatin1String("always"));
}

// Read from the preferences once and then answered from the cache. Writers must go through
// storeDismissedIds(), which replaces both; a direct write to the key would not be seen here.
QSet<QString> CalendarService::dismissedEventIds() const
{
    if (!m_dismissedIdsCache) {
        const QStringList stored = calendarList("dismissedEventIds");
        m_dismissedIdsCache = QSet<QString>(stored.cbegin(), stored.cend());
    }
    return *m_dismissedIdsCache;
}

// Either record is enough: the whole event covers one whose identifier is no longer stored, the
// identifier covers one that was not loaded when it was dismissed.
bool CalendarService::isDismissed(const HelperCalendarEvent &event) const
{
    return m_dismissedEvents.contains(event) || dismissedEventIds().contains(event.eventIdentifier);
}

void CalendarService::storeDismissedIds(const QStringList &ids)
{
    calendar_service_detail::storeList("dismissedEventIds", ids);
    m_dismissedIdsCache = QSet<QString>(ids.cbegin(), ids.cend());
}

// Starts from the stored list, not from the cached set, so the order of the identifiers is kept
// and the new one goes last.
void CalendarService::storeDismissedId(const QString &id)
{
    QStringList stored = calendarList("dismissedEventIds");
    if (!stored.contains(id))
        stored.append(id);
    storeDismissedIds(stored);
}

// Joins the lists already loaded, without creating or refreshing a query; one not made or not yet
// answered counts as empty. An event of today can appear twice, and the order decides which copy a
// first-match search finds.
QList<HelperCalendarEvent> CalendarService::loadedEvents(bool todayFirst) const
{
    const QList<HelperCalendarEvent> today = m_eventsOfToday
            ? m_eventsOfToday->value().value_or(QList<HelperCalendarEvent>())
            : QList<HelperCalendarEvent>();
    const QList<HelperCalendarEvent> month = m_eventsOfNextMonth
            ? m_eventsOfNextMonth->value().value_or(QList<HelperCalendarEvent>())
            : QList<HelperCalendarEvent>();
    return todayFirst ? today + month : month + today;
}

// The dismissal is recorded before the notification goes out, so an observer that asks
// isDismissed() already gets true. The lists are published again last, after pruning, so views
// filter with the final state.
void CalendarService::dismissEvent(const HelperCalendarEvent &event)
{
    storeDismissedId(event.eventIdentifier);
    if (!m_dismissedEvents.contains(event))
        m_dismissedEvents.append(event);
    NotificationCenter::defaultCenter().post(didDismissEventNotification, this,
                                             {{QStringLiteral("eventIdentifier"), event.eventIdentifier}});
    pruneDismissedEvents();
    republishLists();
}

// A loaded event takes the path above with its full content. An unknown identifier is only stored
// and announced, and collectDismissedEvents() adds the event once a query brings it; a second call
// for a stored identifier does nothing.
void CalendarService::dismissEvent(const QString &withId)
{
    if (const std::optional<HelperCalendarEvent> event = HelperCalendarEvent::event(withId, loadedEvents(false))) {
        dismissEvent(*event);
        return;
    }
    if (dismissedEventIds().contains(withId))
        return;
    storeDismissedId(withId);
    NotificationCenter::defaultCenter().post(didDismissEventNotification, this,
                                             {{QStringLiteral("eventIdentifier"), withId}});
}

void CalendarService::collectDismissedEvents()
{
    const QSet<QString> dismissed = dismissedEventIds();
    // The contains() check matters because the joined lists can hold an event twice, and because
    // this runs again at each publication.
    for (const HelperCalendarEvent &event : loadedEvents(true))
        if (dismissed.contains(event.eventIdentifier) && !m_dismissedEvents.contains(event))
            m_dismissedEvents.append(event);
}

// Forgets dismissals of events that ended before today, first the whole events, then the stored
// identifiers. An event that ended exactly at today's midnight is kept, as the comparison is
// strict.
void CalendarService::pruneDismissedEvents()
{
    const QDateTime today = calendar_service_detail::startOfToday();
    m_dismissedEvents.erase(std::remove_if(m_dismissedEvents.begin(), m_dismissedEvents.end(),
                                           [&](const HelperCalendarEvent &event) { return event.end < today; }),
                            m_dismissedEvents.end());
    // Without both lists the latest end of an identifier cannot be judged, so the stored
    // identifiers stay as they are until both have a value.
    if (!m_eventsOfToday || !m_eventsOfNextMonth || !m_eventsOfToday->value() || !m_eventsOfNextMonth->value())
        return;
    // Several events can share an identifier, so the latest end counts. With today 10 March, ends
    // on 8 and 12 March give 12 March and the identifier stays; a latest end of 9 March 18:00
    // drops it.
    QHash<QString, QDateTime> latestEnd;
    for (const HelperCalendarEvent &event : loadedEvents(true)) {
        const auto known = latestEnd.find(event.eventIdentifier);
        if (known == latestEnd.end())
            latestEnd.insert(event.eventIdentifier, event.end);
        else if (event.end > *known)
            *known = event.end;
    }
    QStringList kept;
    for (const QString &id : calendarList("dismissedEventIds")) {
        const auto end = latestEnd.constFind(id);
        // An identifier found in no list is kept: it may belong to an event outside the loaded
        // windows or to a calendar that is switched off.
        if (end == latestEnd.cend() || !(*end < today))
            kept.append(id);
    }
    storeDismissedIds(kept);
}

void CalendarService::republishLists()
{
    // Observers filter dismissed events themselves; storing the lists again tells them to.
    for (CalendarQuery *query : {m_eventsOfToday, m_eventsOfNextMonth}) {
        if (!query)
            continue;
        if (EventList events = query->value())
            query->setValue(std::move(events));
    }
}

// Reads the local past events afresh at each call, newest first; no result is kept here. With
// nothing to read, the completion gets an empty list before this returns, otherwise it is called
// later on the main thread. A missing completion is allowed.
void CalendarService::loadPastEventsIfNeeded(std::function<void(const QList<HelperCalendarEvent> &)> completion)
{
    auto answer = [completion](const QList<HelperCalendarEvent> &events) {
        if (completion)
            completion(events);
    };
    if (!CalendarAccess::hasCalendarAccess() || !m_localStore) {
        answer({});
        return;
    }
    // From here on a store change also refreshes the past-events query, even if this call finds no
    // calendar to read.
    m_hasLoadedPastEvents = true;
    const QStringList disabledList = disabledCalendars();
    const QSet<QString> disabled(disabledList.cbegin(), disabledList.cend());
    QList<LocalCalendar> calendars = m_allEnabledCalendars;
    if (calendars.isEmpty())
        for (const LocalCalendar &calendar : eventCalendars())
            if (!disabled.contains(calendar.identifier))
                calendars.append(calendar);
    if (calendars.isEmpty()) {
        Log::info("Past events: no calendars to query", {.domain = Log::Domain::calendar});
        answer({});
        return;
    }
    const QDateTime end = calendar_service_detail::startOfToday();
    // The window names no disabled calendars because the list of calendars passed with it is
    // already filtered.
    const MurvaneEventsPredicate window{end.addDays(-90), end, {}};
    const QDateTime now = Clock::shared().now();
    std::shared_ptr<LocalCalendarStore> store = m_localStore;
    // Everything is captured by value and the service is not captured at all, so the read can
    // finish, and the completion still runs, if the service is destroyed meanwhile.
    m_queue->async([store, calendars, window, now, answer] {
        QList<HelperCalendarEvent> events = CalendarQuery::localEvents(*store, calendars, window, now);
        std::stable_sort(events.begin(), events.end(),
                         [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start > b.start; });
        Log::info(Log::message("Loaded ", QString::number(events.size()), " past calendar events"),
                  {.domain = Log::Domain::calendar});
        DispatchQueue::runOnMain([answer, events] { answer(events); });
    });
}

namespace {

// Whether the desktop's files hold the event as a series: its own identifier first, else a series
// of its key's UIDs (the backend's copy of a desktop event, an occurrence) with an occurrence on its
// day. Reads the files (on any thread) and no preferences: `suffix`, Google's identifier suffix, is
// read on the main thread.
bool seriesInFiles(const LocalCalendarStore &store, const HelperCalendarEvent &event,
                   const QStringList &enabledCalendars, const QString &suffix)
{
    // If the store knows the event's own identifier, its flag settles the question, even when it
    // says no.
    if (const std::optional<LocalCalendarEvent> stored = store.event(event.eventIdentifier))
        return stored->hasRecurrenceRules;
    const QString key = event.recurringEventIdentifier.value_or(event.eventIdentifier);
    const QDateTime dayStart(event.start.toLocalTime().date(), QTime(0, 0));
    // Only a series of one of the key's UIDs can answer yes: where no calendar holds one (each
    // looked up by its identifier, which reads only its lines), the calendars are not read whole
    // for the day.
    QStringList uids{key, key + suffix};
    // The two sides may differ by the suffix in either direction. With key "k1S" and suffix "S"
    // the list is "k1S", "k1SS" and "k1". An empty suffix would match every key and only add the
    // key again, hence the check.
    if (!suffix.isEmpty() && key.endsWith(suffix))
        uids << key.chopped(suffix.size());
    QStringList lookIn = enabledCalendars;
    if (lookIn.isEmpty())
        for (const LocalCalendar &calendar : store.calendars())
            lookIn << calendar.identifier;
    const bool anySeries = std::any_of(lookIn.cbegin(), lookIn.cend(), [&](const QString &calendar) {
        return std::any_of(uids.cbegin(), uids.cend(), [&](const QString &uid) {
            if (uid.isEmpty())
                return false;
            // The store's identifiers are the calendar's identifier, a colon and the UID, as in
            // "work:k1", so one lookup is made for each calendar and UID.
            const std::optional<LocalCalendarEvent> found = store.event(calendar + QLatin1Char(':') + uid);
            return found && found->hasRecurrenceRules;
        });
    });
    if (!anySeries)
        return false;
    // Holding such a series is not enough: it must also have an occurrence on the event's local
    // day. The comparison below accepts the same three forms of the key as the UID list above.
    for (const LocalCalendarEvent &candidate : store.events(dayStart, dayStart.addDays(1), enabledCalendars)) {
        const QString external = candidate.externalIdentifier;
        if (external.isEmpty())
            continue;
        const bool matches = external == key || external == key + suffix || external + suffix == key;
        if (matches && candidate.hasRecurrenceRules)
            return true;
    }
    return false;
}

} // namespace

// Answers yes or no when that can be known without reading files, and nullopt when the files must
// decide. A nullopt implies that m_localStore is set, which both isRecurring() overloads rely on.
std::optional<bool> CalendarService::recurrenceWithoutFiles(const HelperCalendarEvent &event) const
{
    if (event.isRecurring)
        return true;
    if (!CalendarAccess::hasCalendarAccess() || !m_localStore)
        return false;
    // The loaded lists carry each local event's own flag: answer from them before reading the files.
    // The backend's copy of a desktop calendar's event says nothing of its series: only the file can.
    const CalendarAPIService &api = m_api ? *m_api : CalendarAPIService::shared();
    const auto fromDesktopCalendarOnBackend = [&api](const std::optional<QString> &calendarId) {
        const std::optional<QList<CalendarItem>> &backend = api.calendars();
        return calendarId && backend && std::any_of(backend->cbegin(), backend->cend(), [&](const CalendarItem &item) {
                   return item.calendarId == *calendarId && item.source.toLower() == QLatin1String("apple");
               });
    };
    for (const HelperCalendarEvent &loaded : loadedEvents(true)) {
        if (loaded.eventIdentifier != event.eventIdentifier || loaded.calendarId != event.calendarId)
            continue;
        // A loaded copy's "yes" is final, and so is its "no", unless its calendar is a desktop
        // calendar held by the backend. In that case the loop stops and the answer is nullopt.
        if (loaded.isRecurring || !fromDesktopCalendarOnBackend(loaded.calendarId))
            return loaded.isRecurring;
        break;
    }
    return std::nullopt;
}

QStringList CalendarService::enabledCalendarIds() const
{
    QStringList ids;
    for (const LocalCalendar &calendar : m_allEnabledCalendars)
        ids << calendar.identifier;
    return ids;
}

// Reads the files on the calling thread when the loaded lists cannot tell; the overload with a
// callback moves that read to the queue.
bool CalendarService::isRecurring(const HelperCalendarEvent &event) const
{
    if (const std::optional<bool> known = recurrenceWithoutFiles(event))
        return *known;
    return seriesInFiles(*m_localStore, event, enabledCalendarIds(), HelperCalendarEvent::googleEventSuffix());
}

// The callback may run before this returns, when no file is needed, or later on the main thread.
// Callers must cope with both.
void CalendarService::isRecurring(const HelperCalendarEvent &event, std::function<void(bool)> answer) const
{
    if (const std::optional<bool> known = recurrenceWithoutFiles(event)) {
        answer(*known);
        return;
    }
    // A lookup in a changed file of 200 MB, or the day's read of every calendar, takes longer than
    // a frame: the files are read on the calendar's queue, the answer comes on the main thread.
    m_queue->async([store = m_localStore, event, ids = enabledCalendarIds(),
                    suffix = HelperCalendarEvent::googleEventSuffix(), answer = std::move(answer)] {
        const bool recurring = seriesInFiles(*store, event, ids, suffix);
        DispatchQueue::runOnMain([answer, recurring] { answer(recurring); });
    });
}

// Skips copies of the event that carry no note, so a note in the month's list is found even if
// today's copy lacks one.
std::optional<QString> CalendarService::prepNote(const QString &forEventId) const
{
    for (const HelperCalendarEvent &event : loadedEvents(true))
        if (event.eventIdentifier == forEventId && event.prepNote)
            return event.prepNote;
    return std::nullopt;
}

// Gives the calendars to choose from. Without readable local calendars the backend's are answered
// at once; otherwise the files are read on the queue and the answer follows on the main thread, or
// not at all if the service is gone by then.
void CalendarService::availableCalendars(std::function<void(const QList<CalendarItem> &)> completion)
{
    if (isAppleCalendarDisconnected() || !CalendarAccess::hasCalendarAccess() || !m_localStore) {
        completion(calendarItems({}));
        return;
    }
    QPointer<CalendarService> self(this);
    std::shared_ptr<LocalCalendarStore> store = m_localStore;
    m_queue->async([self, store, completion] {
        const QList<LocalCalendar> calendars = store->calendars();
        DispatchQueue::runOnMain([self, calendars, completion] {
            if (!self)
                return;
            // Checked again because the user may have disconnected the calendars or withdrawn
            // access while the read was queued; the list just read is then left out.
            const bool stillReadable = !self->isAppleCalendarDisconnected() && CalendarAccess::hasCalendarAccess();
            completion(self->calendarItems(stillReadable ? calendars : QList<LocalCalendar>()));
        });
    });
}

// Merges the backend's calendars with the given local ones, backend first and in its order. With
// no local ones the backend's list is returned as it is, minus the desktop's entries if those are
// disconnected.
QList<CalendarItem> CalendarService::calendarItems(const QList<LocalCalendar> &from) const
{
    const CalendarAPIService &api = m_api ? *m_api : CalendarAPIService::shared();
    QList<CalendarItem> backend = api.calendars().value_or(QList<CalendarItem>());
    if (isAppleCalendarDisconnected())
        backend.erase(std::remove_if(
                              backend.begin(), backend.end(),
                              [](const CalendarItem &item) { return item.source.toLower() == QLatin1String("apple"); }),
                      backend.end());
    if (from.isEmpty())
        return backend;
    QHash<QString, LocalCalendar> byId;
    for (const LocalCalendar &calendar : from)
        byId.insert(calendar.identifier, calendar);
    QList<CalendarItem> result;
    QSet<QString> seenIds;
    QSet<QString> seenKeys;
    for (const CalendarItem &entry : std::as_const(backend)) {
        const auto local = byId.constFind(entry.calendarId);
        // A desktop calendar known to both sides keeps its place in the backend's order but is
        // described by the local calendar.
        if (entry.source.toLower() == QLatin1String("apple") && local != byId.cend())
            result.append(CalendarItem::fromCalendar(*local));
        else
            result.append(entry);
        seenIds.insert(entry.calendarId);
        seenKeys.insert(entry.title.toLower() + QLatin1Char('|') + entry.source.toLower());
    }
    for (const LocalCalendar &calendar : from) {
        if (seenIds.contains(calendar.identifier))
            continue;
        // Local calendars are also matched by title and source, ignoring case: "Work" from
        // "Google" and "work" from "google" both give "work|google", so the second is left out
        // although its identifier differs.
        const QString key = calendar.title.toLower() + QLatin1Char('|') + calendar.sourceTitle.toLower();
        if (seenKeys.contains(key))
            continue;
        // Recording the key here means that of two local calendars with the same title and source
        // only the first is listed.
        seenKeys.insert(key);
        result.append(CalendarItem::fromCalendar(calendar));
    }
    return result;
}

} // namespace murvane
