// One observable list of calendar events for a window, refreshed from the backend's sync or, when
// the backend cannot answer, from the local calendars.
#pragma once

#include "Murvane/Calendar/CalendarItem.h"

#include "MurvaneCore/Observable.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

namespace Authorized {
class Client;
}


class CalendarAPIService;
class LocalCalendarStore;
class SerialQueue;

class CalendarQuery : public QObject
{
    Q_OBJECT

public:
    using EventList = std::optional<QList<HelperCalendarEvent>>;
    using Completion = std::function<void(const QList<HelperCalendarEvent> &)>;

    // Asked on the main thread at each pass.
    struct Providers
    {
        // The local store when it may be read; none otherwise.
        std::function<std::shared_ptr<LocalCalendarStore>()> eventStore;
        // The local calendars a local read covers; none: no local read.
        std::function<std::optional<QList<LocalCalendar>>()> calendars;
        // The window of the next pass; none: nothing to fetch.
        std::function<std::optional<MurvaneEventsPredicate>()> predicate;
        // Whether duplicates (same title, start and end) are merged.
        std::function<bool()> mergeDuplicates;
        // Runs after each publication (the calendar service gathers the dismissed events).
        std::function<void(const QList<HelperCalendarEvent> &)> published;
        // The signed-in session's backend client (prep notes written offline are sent with it after
        // each pass); none while nobody is signed in.
        std::function<Authorized::Client *()> signedInApi;
        CalendarAPIService *api = nullptr;
    };

    // The queue is shared by the service's queries: their local reads never overlap.
    CalendarQuery(Providers providers, std::shared_ptr<SerialQueue> queue, QObject *parent = nullptr);
    ~CalendarQuery() override;

    // None until a pass has published, and again once the last observer has gone.
    EventList value() const { return m_observable.value(); }
    void setValue(EventList events) const { m_observable.setValue(std::move(events)); }
    [[nodiscard]] AnyCancellable observe(ObserverNotification kind, QObject *queue,
                                         Observable<EventList>::Observer observer) const
    {
        return m_observable.observe(kind, queue, std::move(observer));
    }
    [[nodiscard]] AnyCancellable observe(ObserverNotification kind, Observable<EventList>::Observer observer) const
    {
        return m_observable.observe(kind, std::move(observer));
    }

    // The completion (main thread) gets the list the pass publishes. A refresh asked during a pass
    // gets the list of the one follow-up pass that it causes.
    void refresh(Completion completion = {});
    // Lets the next refresh start a pass at once; a pass under way still finishes, but a pass never
    // publishes over the list of a newer one.
    void cancel();
    // Publishes an empty list (the local calendars were disconnected).
    void clear();
    bool isFetching() const { return m_isFetching; }
    // Whether the backend answered the latest pass (a kept or local list is not an answer).
    bool lastSyncSucceeded() const { return m_lastSyncSucceeded; }

    // The window and calendar filter and, when asked, the merge of duplicates (Google's events known
    // by `googleSuffix`, read from the preferences by the caller: off the GUI thread, pass it in).
    [[nodiscard]] static QList<HelperCalendarEvent>
    filtered(const QList<HelperCalendarEvent> &events, const MurvaneEventsPredicate &predicate, bool mergeDuplicates,
             const QString &googleSuffix = HelperCalendarEvent::googleEventSuffix());
    // A local read of the window: declined events left out, in the store's order.
    [[nodiscard]] static QList<HelperCalendarEvent> localEvents(const LocalCalendarStore &store,
                                                                const QList<LocalCalendar> &calendars,
                                                                const MurvaneEventsPredicate &predicate,
                                                                const QDateTime &now);

private:
    void startPass(QList<Completion> completions);
    void finishPass(quint64 generation, QList<HelperCalendarEvent> events, QList<Completion> completions);

    Providers m_providers;
    std::shared_ptr<SerialQueue> m_queue;
    Observable<EventList> m_observable{EventList()};
    bool m_isFetching = false;
    bool m_lastSyncSucceeded = false;
    bool m_pendingRefresh = false;
    // Callers that asked during a pass: answered by the follow-up pass.
    QList<Completion> m_waiting;
    quint64 m_generation = 0;
    quint64 m_publishedGeneration = 0;
};

} // namespace murvane
