// The calendar schedule view model.
#include "Murvane/Calendar/CalendarScheduleViewModel.h"

#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Permissions/SystemPermissionService.h"

#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/AutoRecordPolicies.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace murvane {

namespace calendar_schedule_detail {

// Turns the event list of the next month's query into what a schedule view shows: events grouped
// by day, counts for each calendar, the current meeting and past days. A new list enters through
// receive(), and applyCalendarEvents() filters and sorts it, then recounts, regroups and picks the
// current event in that order. The sets of hidden and disabled calendars are shared by these
// steps, so reloadAvailableCalendars() has to run before the events are applied. Results are
// compared with the stored ones first, so that views are told about changes and not about each
// pass.
bool eventOrder(const HelperCalendarEvent &a, const HelperCalendarEvent &b)
{
    if (a.eventIdentifier != b.eventIdentifier)
        return a.eventIdentifier < b.eventIdentifier;
    return a.start < b.start;
}

// Works on its own copy, so the caller's order is left alone.
QList<HelperCalendarEvent> sorted(QList<HelperCalendarEvent> events)
{
    std::stable_sort(events.begin(), events.end(), eventOrder);
    return events;
}

// Gives the key of a day group in local time: events at 09:30 and 23:10 on the same local date
// share one key, whatever time zone they carry.
QDateTime startOfDay(const QDateTime &instant)
{
    return QDateTime(instant.toLocalTime().date(), QTime(0, 0));
}

// With equal sizes and unique keys, finding each day of a in b is enough; b cannot hold an extra
// day. The order of events within a day does not matter.
bool sameDayGroups(const CalendarScheduleViewModel::DayGroups &a, const CalendarScheduleViewModel::DayGroups &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &[day, events] : a) {
        const auto other = b.find(day);
        if (other == b.end() || !CalendarScheduleViewModel::sameEventLists(events, other->second))
            return false;
    }
    return true;
}

} // namespace calendar_schedule_detail

// A null service stands for the shared one. The callbacks registered here hold a QPointer, since
// the service, the scheduler and the notification center may call after the model has gone.
CalendarScheduleViewModel::CalendarScheduleViewModel(CalendarService *service, QObject *parent)
    : QObject(parent)
    , m_service(service ? service : &CalendarService::shared())
{
    QPointer<CalendarScheduleViewModel> self(this);
    // The list the query already holds counts as the first one: a model made after the first
    // sync (a window shown late) would otherwise wait for a list that differs from it.
    m_listObservation = m_service->eventsOfNextMonth().observe(
            ObserverNotification::initial,
            [self](const CalendarQuery::EventList &events, const CalendarQuery::EventList &) {
                // No value means the query dropped its list or has none yet. It is ignored, so the
                // schedule keeps the events it last received.
                if (self && events)
                    self->receive(*events);
            });
    reloadAvailableCalendars();
    // The current meeting is chosen again every minute.
    m_minuteWork = Scheduler::shared().scheduleRepeating(
            60,
            [self] {
                if (self)
                    self->updateCurrentEvent();
            },
            this);
    // Asks the query directly, past the one-minute limit in refresh(), and leaves
    // m_lastRefreshTime unset, so the first refresh() call of a view is not held back.
    m_service->eventsOfNextMonth().refresh();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observations.push_back(center.addObserver(CalendarService::preferencesChangedNotification, nullptr, this,
                                                [self](const Notification &) {
                                                    if (!self)
                                                        return;
                                                    // The next refresh asked for runs, whatever the last one.
                                                    self->m_lastRefreshTime.reset();
                                                    // The calendar sets come first, because
                                                    // applyCalendarEvents() filters by them. No fetch is
                                                    // needed: m_calendarEvents still holds the events of
                                                    // calendars that were switched off.
                                                    self->reloadAvailableCalendars();
                                                    self->applyCalendarEvents();
                                                }));
    m_observations.push_back(center.addObserver(
            SystemPermissionService::stateChangedNotification, nullptr, this, [self](const Notification &notification) {
                // The notification covers other permissions too; the name in userInfo singles out
                // the calendar.
                if (!self
                    || notification.userInfo.value(QStringLiteral("permission")).toString()
                            != SystemPermissionService::debugDescription(SystemPermission::calendar))
                    return;
                // Access was just granted or withdrawn: the local calendars and their events change.
                self->m_service->reloadEnabledCalendars();
                self->reloadAvailableCalendars();
                self->m_service->eventsOfNextMonth().refresh();
            }));
    m_observations.push_back(center.addObserver(QStringLiteral("autoRecordingPreferencesChanged"), nullptr, this,
                                                [self](const Notification &) {
                                                    // The switch and the overrides are read where they are
                                                    // used; the views only need to ask again.
                                                    if (self)
                                                        Q_EMIT self->autoRecordOverridesChanged();
                                                }));
}

CalendarScheduleViewModel::~CalendarScheduleViewModel()
{
    // Repeating work stays scheduled until it is cancelled.
    if (m_minuteWork)
        Scheduler::shared().cancel(m_minuteWork);
}

// Compares two lists as collections: [A, B] and [B, A] are equal once both are sorted by
// identifier and start. Content is compared as well, so an edited note makes the lists differ.
bool CalendarScheduleViewModel::sameEventLists(const QList<HelperCalendarEvent> &a, const QList<HelperCalendarEvent> &b)
{
    if (a.size() != b.size())
        return false;
    const QList<HelperCalendarEvent> left = calendar_schedule_detail::sorted(a);
    const QList<HelperCalendarEvent> right = calendar_schedule_detail::sorted(b);
    for (qsizetype i = 0; i < left.size(); ++i)
        if (!left.at(i).isContentEqual(right.at(i)))
            return false;
    return true;
}

// Builds the text for the log from counts and field names, without titles or notes from the
// events. Going from 3 to 5 events gives "count 3→5"; with equal counts the first differing pair
// names the field.
QString CalendarScheduleViewModel::changeSummary(const QList<HelperCalendarEvent> &newList,
                                                 const QList<HelperCalendarEvent> &oldList)
{
    if (newList.size() != oldList.size())
        return QStringLiteral("count %1→%2").arg(oldList.size()).arg(newList.size());
    const QList<HelperCalendarEvent> left = calendar_schedule_detail::sorted(newList);
    const QList<HelperCalendarEvent> right = calendar_schedule_detail::sorted(oldList);
    for (qsizetype i = 0; i < left.size(); ++i) {
        const HelperCalendarEvent &a = left.at(i);
        const HelperCalendarEvent &b = right.at(i);
        if (a.isContentEqual(b))
            continue;
        // Has to come before the field checks: when two different events are paired, naming a
        // field such as notes would mislead.
        if (!(a == b))
            return QStringLiteral("field=identity");
        if (a.notes != b.notes)
            return QStringLiteral("field=notes");
        if (a.prepNote != b.prepNote)
            return QStringLiteral("field=prepNote");
        if (a.location != b.location)
            return QStringLiteral("field=location");
        if (a.attendees != b.attendees)
            return QStringLiteral("field=attendees");
        if (a.calendarId != b.calendarId)
            return QStringLiteral("field=calendarId");
        if (a.isInviteDeclined != b.isInviteDeclined)
            return QStringLiteral("field=isInviteDeclined");
        if (a.isCronEvent != b.isCronEvent)
            return QStringLiteral("field=isCronEvent");
        // Reached by elimination: the pair differs in content, yet none of the checks above found
        // where.
        return QStringLiteral("field=color");
    }
    // No pair differed. receive() asks for a summary only after sameEventLists() has found a
    // difference, so its log lines do not end up here.
    return QStringLiteral("field=unknown");
}

bool CalendarScheduleViewModel::isDismissed(const HelperCalendarEvent &event) const
{
    return m_service->isDismissed(event);
}

// An event without a calendar id belongs to no calendar that could be hidden or switched off, so
// it passes.
bool CalendarScheduleViewModel::isFiltered(const HelperCalendarEvent &event) const
{
    return event.calendarId
            && (m_disabledCalendarIds.contains(*event.calendarId) || m_hiddenCalendarIds.contains(*event.calendarId));
}

// Takes a new list from the query. The log line and the reload of calendars depend on a real
// change, but the list is applied either way, because time has moved on and some events may have
// ended since.
void CalendarScheduleViewModel::receive(const QList<HelperCalendarEvent> &events)
{
    if (!sameEventLists(events, m_calendarEvents)) {
        Log::info(Log::message("Calendar events changed → UI update (", QString::number(events.size()), " events, ",
                               changeSummary(events, m_calendarEvents), ")"),
                  {.domain = Log::Domain::calendar});
        m_calendarEvents = events;
        reloadAvailableCalendars();
    } else {
        // Equal lists may still come in another order, so the newest one is stored here too.
        m_calendarEvents = events;
    }
    const bool first = !std::exchange(m_hasReceivedEvents, true);
    // Kept to find out whether applyCalendarEvents() changed the groups. If it did,
    // regroupEvents() has emitted the signal already, and a second one would be redundant.
    const DayGroups before = m_groupedEvents;
    applyCalendarEvents();
    // The first list is news even when it groups as the empty schedule did: the schedule is known.
    if (first && calendar_schedule_detail::sameDayGroups(before, m_groupedEvents))
        Q_EMIT groupedEventsChanged();
}

// Rebuilds everything derived from m_calendarEvents without a fetch, so it also serves when just
// the filters have changed.
void CalendarScheduleViewModel::applyCalendarEvents()
{
    const QDateTime now = Clock::shared().now();
    QList<HelperCalendarEvent> kept;
    for (const HelperCalendarEvent &event : std::as_const(m_calendarEvents)) {
        // An event that ends exactly now is still kept; it goes the next time this runs after that
        // instant.
        if (isFiltered(event) || isDismissed(event) || event.isInviteDeclined || event.end < now)
            continue;
        kept.append(event);
    }
    // A stable sort leaves events with the same start in the order the query gave them, so they do
    // not swap places between updates.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const HelperCalendarEvent &a, const HelperCalendarEvent &b) { return a.start < b.start; });
    // Each half catches what the other misses. sameEventLists() sees changed content but ignores
    // order; the plain comparison sees a new order.
    if (!sameEventLists(kept, m_events) || kept != m_events) {
        m_events = kept;
        Q_EMIT eventsChanged();
    }
    // The order matters for the last two calls: regroupEvents() reads the m_events just stored,
    // and updateCurrentEvent() writes into the groups, so it would lose its change if the groups
    // were rebuilt after it.
    recountEventsByCalendar();
    regroupEvents();
    updateCurrentEvent();
}

// Counts from m_calendarEvents, since m_events no longer holds the events of disabled calendars. A
// disabled calendar with 4 coming events shows 4, and a calendar with none has no entry in the
// hash.
void CalendarScheduleViewModel::recountEventsByCalendar()
{
    const QDateTime now = Clock::shared().now();
    QHash<QString, int> counts;
    for (const HelperCalendarEvent &event : std::as_const(m_calendarEvents)) {
        // Switched-off calendars are counted: the filter shows how many events they hold.
        if (!event.calendarId || m_hiddenCalendarIds.contains(*event.calendarId) || isDismissed(event)
            || event.isInviteDeclined || event.end < now)
            continue;
        ++counts[*event.calendarId];
    }
    if (counts != m_eventCountsByCalendarId) {
        m_eventCountsByCalendarId = counts;
        Q_EMIT eventCountsChanged();
    }
}

// Files each event under the local day it starts on and nowhere else: a meeting that began
// yesterday at 23:00 and still runs stays under yesterday. m_events is sorted by start, so each
// day's list is too.
void CalendarScheduleViewModel::regroupEvents()
{
    DayGroups groups;
    for (const HelperCalendarEvent &event : std::as_const(m_events))
        if (!isDismissed(event))
            groups[calendar_schedule_detail::startOfDay(event.start)].append(event);
    if (!calendar_schedule_detail::sameDayGroups(groups, m_groupedEvents)) {
        m_groupedEvents = groups;
        Q_EMIT groupedEventsChanged();
    }
}

// Picks the meeting to show as current: one that currentEvents() returns for this moment or,
// failing that, one that popUpEvents() returns for the service's pop-up interval. Runs each minute
// because the answer depends on the clock even when the events stay the same.
void CalendarScheduleViewModel::updateCurrentEvent()
{
    QList<HelperCalendarEvent> candidates;
    for (const HelperCalendarEvent &event : std::as_const(m_calendarEvents))
        if (!isFiltered(event) && !isDismissed(event))
            candidates.append(event);
    const QDateTime now = Clock::shared().now();
    QList<HelperCalendarEvent> chosen = HelperCalendarEvent::currentEvents(candidates, now);
    if (chosen.isEmpty())
        chosen = HelperCalendarEvent::popUpEvents(candidates, m_service->calendarEventRootPopTimeInterval(), now);
    // Returns before m_current is touched, so the last chosen event remains when nothing
    // qualifies.
    if (chosen.isEmpty())
        return;
    // Conference data is worked out for the chosen event alone, not for the whole list.
    const HelperCalendarEvent resolved = chosen.first().withConferenceData();
    const bool same = m_current && m_current->isContentEqual(resolved);
    // The day's group holds its own copy of the event, so the resolved version is written back
    // there as well.
    auto day = m_groupedEvents.find(calendar_schedule_detail::startOfDay(resolved.start));
    if (day != m_groupedEvents.end()) {
        for (HelperCalendarEvent &event : day->second) {
            if (event == resolved) {
                // The size check matters after a regroup: the groups then hold fresh copies
                // without the resolved data, while m_current has not changed and same is true.
                if (!same || event.conferenceData.size() != resolved.conferenceData.size())
                    event = resolved;
                break;
            }
        }
    }
    // Without this check the minute timer would notify the views even when the meeting stays the
    // same.
    if (!same) {
        m_current = resolved;
        Q_EMIT currentChanged();
    }
}

// Updates the two filter sets at once and the list of calendars possibly later. Callers can
// therefore apply the events right after this returns, without waiting for the list.
void CalendarScheduleViewModel::reloadAvailableCalendars()
{
    const QStringList hidden = m_service->hiddenCalendarIds();
    const QStringList disabled = m_service->disabledCalendars();
    m_hiddenCalendarIds = QSet<QString>(hidden.cbegin(), hidden.cend());
    // The new set lives in the condition so that it can be moved into place once it proves
    // different. The hidden set above has no signal of its own.
    if (QSet<QString> now(disabled.cbegin(), disabled.cend()); now != m_disabledCalendarIds) {
        m_disabledCalendarIds = std::move(now);
        Q_EMIT disabledCalendarIdsChanged();
    }
    // Marks the latest load. If load 4 answers after load 5 was started, 4 no longer matches the
    // counter and its list is ignored.
    const int generation = ++m_availableCalendarsGeneration;
    if (!m_hasLoadedAvailableCalendars) {
        // The first list is there at once, for the first frame.
        m_hasLoadedAvailableCalendars = true;
        // With the Apple calendar disconnected the local calendars are not read, but
        // calendarItems() still runs and can add whatever else the service knows.
        const QList<LocalCalendar> local
                = m_service->isAppleCalendarDisconnected() ? QList<LocalCalendar>() : m_service->eventCalendars();
        setAvailableCalendars(m_service->calendarItems(local));
        return;
    }
    // Later lists read the local calendars off the main thread; an older load's late answer is
    // dropped.
    QPointer<CalendarScheduleViewModel> self(this);
    m_service->availableCalendars([self, generation](const QList<CalendarItem> &items) {
        if (self && self->m_availableCalendarsGeneration == generation)
            self->setAvailableCalendars(items);
    });
}

// Hidden calendars are removed when the list arrives, using the set as it is then, so one hidden
// while a load was running is left out too.
void CalendarScheduleViewModel::setAvailableCalendars(const QList<CalendarItem> &all)
{
    QList<CalendarItem> items;
    for (const CalendarItem &item : all)
        if (!m_hiddenCalendarIds.contains(item.calendarId))
            items.append(item);
    if (items != m_availableCalendars) {
        m_availableCalendars = items;
        Q_EMIT availableCalendarsChanged();
    }
}

void CalendarScheduleViewModel::toggleCalendar(const QString &calendarId)
{
    // Being in the disabled set is exactly the new enabled value: a disabled calendar gives true
    // and is switched on, an enabled one gives false and is switched off.
    m_service->setCalendarEnabled(calendarId, m_disabledCalendarIds.contains(calendarId));
    // The set has to be read back before the events are applied, or the schedule would still be
    // filtered by the old state. The post comes last, when this model is already up to date.
    reloadAvailableCalendars();
    applyCalendarEvents();
    CalendarService::postCalendarPreferencesChanged();
}

// Reads the stored overrides and the global switch at each call, so a change made elsewhere shows
// without any cache to reset.
bool CalendarScheduleViewModel::isAutoRecordEnabled(const HelperCalendarEvent &event) const
{
    AutoRecordOverrides overrides;
    const QMap<QString, bool> stored = Notifications::Defaults::autoRecordOverrides();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        overrides.insert(it.key(), it.value());
    // An event outside a series has no recurring identifier; its own identifier takes that place,
    // here and in setAutoRecord(), so both look under the same one.
    return AutoRecordOverride::isAutoRecordEnabled(Notifications::Defaults::Autorecording::stored().enabled, overrides,
                                                   event.eventIdentifier,
                                                   event.recurringEventIdentifier.value_or(event.eventIdentifier),
                                                   event.start, event.isAllDay, event.rsvp);
}

// Limits refreshes to one a minute unless forced. After one at 10:00:00, a call at 10:00:59 is
// skipped and one at 10:01:00 goes through. A skipped call still runs its completion, so a caller
// that waits for it is not left hanging.
void CalendarScheduleViewModel::refresh(bool force, std::function<void()> completion)
{
    const QDateTime now = Clock::shared().now();
    if (!force && m_lastRefreshTime && m_lastRefreshTime->msecsTo(now) < 60000) {
        if (completion)
            completion();
        return;
    }
    QPointer<CalendarScheduleViewModel> self(this);
    // The time stored is when the refresh was asked for, but it is set once the pass has answered.
    // Until then, further calls reach the query, which folds them into one follow-up pass.
    m_service->eventsOfNextMonth().refresh([self, now, completion](const QList<HelperCalendarEvent> &) {
        if (self)
            self->m_lastRefreshTime = now;
        if (completion)
            completion();
    });
}

bool CalendarScheduleViewModel::lastSyncSucceeded() const
{
    return m_service->eventsOfNextMonth().lastSyncSucceeded();
}

void CalendarScheduleViewModel::setSavedScrollDay(const std::optional<QDateTime> &day)
{
    // Two unset days compare equal as well, so clearing an already cleared position emits nothing.
    if (day == m_savedScrollDay)
        return;
    m_savedScrollDay = day;
    Q_EMIT savedScrollDayChanged();
}

// Changes one override by reading the whole stored map, editing it and writing it back. The read
// cannot be left out: storing a map with just this event would erase the others.
void CalendarScheduleViewModel::setAutoRecord(bool enabled, const HelperCalendarEvent &event, AutoRecordScope scope)
{
    // A series override goes by identifier alone; an occurrence also needs the start, because the
    // events of a series share their recurring identifier.
    const AutoRecordOverride::Scope overrideScope = scope == AutoRecordScope::series
            ? AutoRecordOverride::Scope::series()
            : AutoRecordOverride::Scope::occurrence(event.start);
    AutoRecordOverrides overrides;
    const QMap<QString, bool> stored = Notifications::Defaults::autoRecordOverrides();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        overrides.insert(it.key(), it.value());
    // The configuration's flag is read afresh: another window may have changed it.
    const bool globalEnabled = Notifications::Defaults::Autorecording::stored().enabled;
    overrides = AutoRecordOverride::updatedOverrides(std::move(overrides), event.eventIdentifier,
                                                     event.recurringEventIdentifier.value_or(event.eventIdentifier),
                                                     overrideScope, enabled, globalEnabled, event.isAllDay, event.rsvp);
    // Pruned on each write and measured against the current time, so the stored map is tidied
    // whenever the user changes an override.
    overrides = AutoRecordOverride::prunedOverrides(std::move(overrides), Clock::shared().now());
    QMap<QString, bool> next;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        next.insert(it.key(), it.value());
    Notifications::Defaults::storeAutoRecordOverrides(next);
    Q_EMIT autoRecordOverridesChanged();
}

// Asks the service for older events and groups them in a later turn of the event loop. An empty
// answer changes nothing, so past days already shown stay.
void CalendarScheduleViewModel::loadPastEvents()
{
    QPointer<CalendarScheduleViewModel> self(this);
    m_service->loadPastEventsIfNeeded([self](const QList<HelperCalendarEvent> &events) {
        if (!self || events.isEmpty())
            return;
        // The model may be destroyed between the queueing and the call, hence the second look at
        // self.
        QMetaObject::invokeMethod(
                self.data(), [self, events] {
                    if (self)
                        self->groupPastEvents(events);
                },
                Qt::QueuedConnection);
    });
}

// Replaces the past groups as a whole with the events given; nothing from an earlier call is added
// to.
void CalendarScheduleViewModel::groupPastEvents(const QList<HelperCalendarEvent> &events)
{
    const QDateTime today = calendar_schedule_detail::startOfDay(Clock::shared().now());
    DayGroups groups;
    for (const HelperCalendarEvent &event : events) {
        // The limit is local midnight, not the present moment. At 15:00, an event from 09:00 today
        // is left out, while one that started yesterday at 23:00 is grouped.
        if (!(event.start < today) || isDismissed(event) || isFiltered(event))
            continue;
        groups[calendar_schedule_detail::startOfDay(event.start)].append(event);
    }
    if (!calendar_schedule_detail::sameDayGroups(groups, m_pastGroupedEvents)) {
        m_pastGroupedEvents = groups;
        Q_EMIT pastGroupedEventsChanged();
    }
}

QString rawValue(CalendarProvider provider)
{
    switch (provider) {
    case CalendarProvider::google: return QStringLiteral("google");
    case CalendarProvider::outlook: return QStringLiteral("outlook");
    case CalendarProvider::apple: return QStringLiteral("apple");
    }
    // A value that matches no case gives a null string, which callers can test with isEmpty().
    return {};
}

// Null is accepted: calendarConnections() then reports Google and Outlook as not connected.
void CalendarScheduleViewModel::setProfileModel(Profile::Model *profile)
{
    m_profileModel = profile;
}

// The result holds an entry for each of the three providers, connected or not, so a lookup by
// provider finds one. Google and Outlook depend on the profile's integrations, Apple on whether
// the service has local calendars enabled.
std::map<CalendarProvider, bool> CalendarScheduleViewModel::calendarConnections() const
{
    const auto connected = [this](Authorized::IntegrationProvider provider) {
        return m_profileModel && m_profileModel->isConnected(provider);
    };
    return {{CalendarProvider::google, connected(Authorized::IntegrationProvider::google_calendar)},
            {CalendarProvider::outlook, connected(Authorized::IntegrationProvider::microsoft_outlook)},
            {CalendarProvider::apple, m_service && m_service->hasEnabledCalendars()}};
}

} // namespace murvane
