// A calendar query: backend first, local calendars when the backend cannot answer.
#include "Murvane/Calendar/CalendarQuery.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QHash>
#include <QPointer>

namespace murvane {

namespace calendar_query_detail {

// Runs numbered passes that fetch, filter and publish a list of calendar events. refresh() starts
// a pass or, while one runs, books a follow-up; startPass() asks the API service, picks where the
// events come from and hands the reading and filtering to the serial queue; finishPass() comes
// back on the main thread to publish and to answer the callers. The generation counters decide
// which pass may publish and which one may clear m_isFetching. The queue's work goes through
// static functions and captured copies, so it does not touch the query's members.
struct DuplicateKey
{
    QString title;
    qint64 start;
    qint64 end;
    friend bool operator==(const DuplicateKey &, const DuplicateKey &) = default;
};

// QHash finds this through argument-dependent lookup. It has to hash the same fields that
// operator== compares, or equal keys could land in different buckets.
size_t qHash(const DuplicateKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.title, key.start, key.end);
}

// Compares position by position, so the same events in another order count as a change. No value
// differs even from an empty list, which is how a first, empty answer still gets published.
bool differs(const CalendarQuery::EventList &current, const QList<HelperCalendarEvent> &events)
{
    if (!current || current->size() != events.size())
        return true;
    for (qsizetype i = 0; i < events.size(); ++i)
        if (!current->at(i).isContentEqual(events.at(i)))
            return true;
    return false;
}

} // namespace calendar_query_detail

CalendarQuery::CalendarQuery(Providers providers, std::shared_ptr<SerialQueue> queue, QObject *parent)
    : QObject(parent)
    , m_providers(std::move(providers))
    , m_queue(std::move(queue))
{
    // The handler and the work it posts can outlive the query, so both go through a QPointer that
    // turns null with it.
    QPointer<CalendarQuery> self(this);
    // An unobserved query drops its events.
    m_observable.setObserversCountChangeHandler([self](int count) {
        if (count != 0)
            return;
        // cancel() and the pass bookkeeping belong to the main thread, so the reset is moved
        // there, and the query is looked up again once it runs.
        DispatchQueue::runOnMain([self] {
            if (!self)
                return;
            self->cancel();
            self->m_observable.setValue(EventList());
        });
    });
}

CalendarQuery::~CalendarQuery()
{
    // Members are destroyed after this body; with the handler gone, observers that go away during
    // teardown no longer reach it.
    m_observable.setObserversCountChangeHandler({});
}

QList<HelperCalendarEvent> CalendarQuery::filtered(const QList<HelperCalendarEvent> &events,
                                                   const MurvaneEventsPredicate &predicate, bool mergeDuplicates,
                                                   const QString &googleSuffix)
{
    const QSet<QString> disabled(predicate.disabledCalendarIds.cbegin(), predicate.disabledCalendarIds.cend());
    // One pass: each event in the window is kept, or merged into the one it duplicates.
    QList<HelperCalendarEvent> result;
    result.reserve(events.size());
    // Maps a key to an index in result. Indexes stay valid because result is only appended to,
    // while a pointer to an element could dangle after a reallocation.
    QHash<calendar_query_detail::DuplicateKey, qsizetype> kept;
    for (const HelperCalendarEvent &event : events) {
        // The window takes events that touch its start and leaves out those that begin at its end.
        // For 10:00 to 12:00, an event from 09:00 to 10:00 stays and one that starts at 12:00
        // goes. Without an endDate the window is open.
        if (event.end < predicate.startDate)
            continue;
        if (predicate.endDate && !(event.start < *predicate.endDate))
            continue;
        // An event without a calendar id cannot be switched off this way and stays.
        if (event.calendarId && !disabled.isEmpty() && disabled.contains(*event.calendarId))
            continue;
        if (!mergeDuplicates) {
            result.append(event);
            continue;
        }
        // Times are compared as instants: 10:00 in UTC+2 and 08:00 in UTC give the same key.
        const calendar_query_detail::DuplicateKey key{event.title, event.start.toMSecsSinceEpoch(),
                                                      event.end.toMSecsSinceEpoch()};
        const auto found = kept.constFind(key);
        if (found == kept.cend()) {
            // The size before the append is the index the event is about to get: 0 for the first
            // one kept.
            kept.insert(key, result.size());
            result.append(event);
            continue;
        }
        // The two start at the same instant, so their merge keys share the day: only the
        // identifiers can tell them apart (no local-time conversion for each duplicate).
        HelperCalendarEvent &keeper = result[*found];
        if (keeper.mergeIdentifier(googleSuffix) == event.mergeIdentifier(googleSuffix))
            keeper.merge(event);
    }
    return result;
}

QList<HelperCalendarEvent> CalendarQuery::localEvents(const LocalCalendarStore &store,
                                                      const QList<LocalCalendar> &calendars,
                                                      const MurvaneEventsPredicate &predicate, const QDateTime &now)
{
    QStringList ids;
    QHash<QString, LocalCalendar> byId;
    for (const LocalCalendar &calendar : calendars) {
        ids << calendar.identifier;
        byId.insert(calendar.identifier, calendar);
    }
    QList<HelperCalendarEvent> result;
    // Without calendars the store is not asked at all.
    if (ids.isEmpty())
        return result;
    // The end of the read is worked out from now; filtered() then applies the predicate's window
    // to whatever the store returns.
    for (const LocalCalendarEvent &event : store.events(predicate.startDate, predicate.readEnd(now), ids)) {
        if (LocalCalendarEvents::currentUserStatus(event) == LocalCalendarParticipant::Status::declined)
            continue;
        // An event whose calendar is not in the list is still converted, with no calendar passed
        // along.
        const auto calendar = byId.constFind(event.calendarIdentifier);
        result.append(LocalCalendarEvents::calendarEvent(
                event, calendar == byId.cend() ? std::nullopt : std::optional(*calendar)));
    }
    return result;
}

// Three refreshes during one pass set the same flag and queue three completions, so they cost one
// more pass, not three. An empty completion may be queued; it is checked before each call.
void CalendarQuery::refresh(Completion completion)
{
    if (m_isFetching) {
        m_pendingRefresh = true;
        m_waiting.append(std::move(completion));
        return;
    }
    startPass({std::move(completion)});
}

void CalendarQuery::startPass(QList<Completion> completions)
{
    m_isFetching = true;
    // Numbers the pass so that late answers can be ranked. If pass 1 is slow, cancel() is called
    // and pass 2 finishes first, pass 1 then sees 1 < 2 and does not publish.
    const quint64 generation = ++m_generation;
    Log::info("Start fetching calendar events", {.domain = Log::Domain::calendar});
    const std::optional<MurvaneEventsPredicate> predicate
            = m_providers.predicate ? m_providers.predicate() : std::nullopt;
    if (!predicate) {
        Log::warning("No murvane predicate provided", {.domain = Log::Domain::calendar});
        // Nothing was sent, so the flag is dropped here, or later refreshes would wait for a pass
        // that does not exist. The published list stays as it is; the callers get an empty one.
        m_isFetching = false;
        DispatchQueue::runOnMain([completions] {
            for (const Completion &completion : completions)
                if (completion)
                    completion({});
        });
        return;
    }
    const bool merge = m_providers.mergeDuplicates ? m_providers.mergeDuplicates() : false;
    // Read here, on the GUI thread: the queue touches no preferences store, whose owner (a test's,
    // the program's at its end) may be taking it away while a pass runs.
    const QString googleSuffix = HelperCalendarEvent::googleEventSuffix();
    QPointer<CalendarQuery> self(this);
    // Common end of the backend, local and empty routes. The queue is captured by its own shared
    // pointer, so posting to it does not go through the query; read runs on the queue, which keeps
    // a slow store off the main thread.
    auto finishOnQueue = [self, generation, predicate = *predicate, merge, googleSuffix, completions,
                          queue = m_queue](std::function<QList<HelperCalendarEvent>()> read) {
        queue->async([self, generation, predicate, merge, googleSuffix, completions, read = std::move(read)] {
            QList<HelperCalendarEvent> events = CalendarQuery::filtered(read(), predicate, merge, googleSuffix);
            DispatchQueue::runOnMain([self, generation, completions, events = std::move(events)]() mutable {
                // The query may have been destroyed while the queue worked. Its callers still get
                // their events, but nothing is published.
                if (self)
                    self->finishPass(generation, std::move(events), completions);
                else
                    for (const Completion &completion : completions)
                        if (completion)
                            completion(events);
            });
        });
    };
    CalendarAPIService *api = m_providers.api ? m_providers.api : &CalendarAPIService::shared();
    api->syncEvents(*predicate, [self, generation, predicate = *predicate, completions,
                                 finishOnQueue](Result<QList<HelperCalendarEvent>> result) {
        if (!self)
            return;
        // Set before the fallbacks below, so local or kept events leave it false.
        self->m_lastSyncSucceeded = bool(result);
        if (result) {
            finishOnQueue([events = std::move(*result)] { return events; });
            return;
        }
        // Signed out is told apart from a real failure by the message text. It changes the log
        // level and, further down, whether old events are kept.
        const bool noApi = result.error().failureReason().plainText() == CalendarAPIService::noApiMessage;
        if (noApi)
            Log::debug("Calendar API is unavailable (No API). Skipping remote calendar events.",
                       {.domain = Log::Domain::calendar});
        else
            Log::error(CommonError(Log::message("Failed to load calendar events"),
                                   {.domain = Log::Domain::calendar, .underlyingError = makeErrorPtr(result.error())}));
        const std::shared_ptr<LocalCalendarStore> store
                = self->m_providers.eventStore ? self->m_providers.eventStore() : nullptr;
        const std::optional<QList<LocalCalendar>> calendars
                = store && self->m_providers.calendars ? self->m_providers.calendars() : std::nullopt;
        // An empty calendar list still counts as a local answer and leads to an empty result; a
        // missing list moves on to the next fallback.
        if (store && calendars) {
            Log::info("Falling back to local EKEventStore events", {.domain = Log::Domain::calendar});
            const QDateTime now = Clock::shared().now();
            // The closure shares ownership of the store and copies the calendars, so both last
            // until the queue gets to the read.
            finishOnQueue([store, calendars = *calendars, predicate, now] {
                return CalendarQuery::localEvents(*store, calendars, predicate, now);
            });
            return;
        }
        // Offline without local calendars: the schedule, reminders, automatic starts and the status
        // item keep the events they had. Signed out ("No API") there are none to keep.
        if (!noApi && self->m_observable.value()) {
            // Goes straight to finishPass() because these events were filtered by an earlier pass.
            // The call is still needed: it clears m_isFetching and answers the callers.
            self->finishPass(generation, *self->m_observable.value(), completions);
            return;
        }
        finishOnQueue([] { return QList<HelperCalendarEvent>(); });
    });
}

// Publishes first, then tells the service, the outbox and the callers, and starts the follow-up
// pass last, so those steps see this pass's list.
void CalendarQuery::finishPass(quint64 generation, QList<HelperCalendarEvent> events, QList<Completion> completions)
{
    // After cancel() and a new refresh, an older pass can end while the newer one runs. It must
    // not clear the flag that now belongs to the newer pass.
    const bool isCurrent = generation == m_generation;
    if (isCurrent) {
        m_isFetching = false;
        Log::info("Finished fetching calendar events", {.domain = Log::Domain::calendar});
    }
    // Compared with the last published pass, not the last started one: pass 5 may publish while
    // pass 6 is still running, and pass 6 replaces its list later.
    if (generation >= m_publishedGeneration) {
        m_publishedGeneration = generation;
        // An unchanged list is not set again, which spares the observers a notification. The steps
        // below run either way.
        if (calendar_query_detail::differs(m_observable.value(), events))
            m_observable.setValue(events);
    } else if (const EventList newer = m_observable.value()) {
        // A pass that a newer one overtook answers with what is published.
        events = *newer;
    }
    if (m_providers.published)
        m_providers.published(events);
    if (Authorized::Client *client = m_providers.signedInApi ? m_providers.signedInApi() : nullptr)
        PrepNoteOutbox::flush(events, *client);
    for (const Completion &completion : std::as_const(completions))
        if (completion)
            completion(events);
    // The first events the user has: the calendar's tour may start now.
    if (!events.isEmpty() && !WalkthroughStorage::hasCalendarEvents()) {
        // Stored before the triggers are evaluated, and it keeps this block from running again for
        // later lists.
        WalkthroughStorage::setHasCalendarEvents(true);
        if (WalkthroughManager *manager = WalkthroughManager::current())
            manager->evaluateTriggers();
    }
    if (isCurrent && m_pendingRefresh) {
        // Flag and waiting list are emptied before the new pass starts, so refreshes asked during
        // that pass book a follow-up of their own.
        m_pendingRefresh = false;
        QList<Completion> next = completions;
        next += std::exchange(m_waiting, {});
        startPass(std::move(next));
    }
}

// Leaves m_generation alone: until another pass starts, the one under way is still the current one
// and publishes as usual.
void CalendarQuery::cancel()
{
    m_isFetching = false;
}

// An empty list is a value, unlike the empty optional left when the last observer goes. An offline
// pass therefore keeps it as the events it had.
void CalendarQuery::clear()
{
    QPointer<CalendarQuery> self(this);
    DispatchQueue::runOnMain([self] {
        if (self)
            self->m_observable.setValue(QList<HelperCalendarEvent>());
    });
}

} // namespace murvane
