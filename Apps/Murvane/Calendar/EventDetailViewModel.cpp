/*
 * Holds what an event detail page shows for one event identifier and drives the requests behind
 * it. A new identifier clears the loaded recordings and starts a request; the reply returns
 * through a queued call, is checked against the occurrence shown at that moment, and is divided
 * between the occurrence and its series. The undivided reply is kept, so a recurrence answer or
 * new past events can divide it again without another request. Prep notes are written to an outbox
 * and then sent by a free function that does not need the model to stay alive. Views learn of new
 * state through the changed signal.
 */
#include "Murvane/Calendar/EventDetailViewModel.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Library/TemplatesViewModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace murvane::CalendarScreens {

EventDetailViewModel::EventDetailViewModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    // Both callbacks are later called without a null check, so an entry left empty must be filled
    // here.
    if (!m_env.isRecurring)
        m_env.isRecurring = [](const HelperCalendarEvent &event, std::function<void(bool)> answer) {
            CalendarService::shared().isRecurring(event, std::move(answer));
        };
    if (!m_env.refreshCalendarThen)
        m_env.refreshCalendarThen = [](std::function<void()> work) {
            CalendarService::shared().eventsOfNextMonth().refresh(
                    [work = std::move(work)](const QList<HelperCalendarEvent> &) { work(); });
        };
    // Without a schedule nothing is connected, and event() finds no event at all.
    if (CalendarScheduleViewModel *schedule = m_env.schedule) {
        connect(schedule, &CalendarScheduleViewModel::groupedEventsChanged, this, [this] {
            // A file changed may have made a series of an event or ended one: asked again when next shown.
            for (Recurrence &recurrence : m_recurrence)
                recurrence.stale = true;
            Q_EMIT changed();
        });
        // Flattens the schedule's past events, which are grouped by day, into one list in the
        // schedule's order.
        const auto pastEvents = [schedule] {
            QList<HelperCalendarEvent> past;
            for (const auto &[day, events] : schedule->pastGroupedEvents())
                past += events;
            return past;
        };
        connect(schedule, &CalendarScheduleViewModel::pastGroupedEventsChanged, this,
                [this, pastEvents] { setPastSeriesEvents(pastEvents()); });
        // A detail opened after the past events arrived lists them too, not only after their next change.
        m_pastSeriesEvents = pastEvents();
        connect(schedule, &CalendarScheduleViewModel::autoRecordOverridesChanged, this, &EventDetailViewModel::changed);
    }
}

void EventDetailViewModel::setEventIdentifier(const QString &identifier)
{
    // The same identifier is ignored only once its recordings are loaded. While they are unset,
    // for example because the event was not in the schedule yet, calling again with the same
    // identifier starts another attempt.
    if (identifier == m_eventIdentifier && m_eventRecordings)
        return;
    m_eventIdentifier = identifier;
    m_eventRecordings.reset();
    m_seriesRecordings.clear();
    // The kept reply belonged to the previous occurrence: never split into this one.
    m_loadedSeriesReply.reset();
    m_loadedReplyOccurrence.clear();
    isShowingAllRecordings = false;
    isShowingAllAttendees = false;
    // Loading comes before the signal because an occurrence in the future gets its empty list at
    // once, and listeners should already see it as loaded.
    loadEventRecordings();
    Q_EMIT changed();
}

std::optional<HelperCalendarEvent> EventDetailViewModel::event() const
{
    if (!m_env.schedule || m_eventIdentifier.isEmpty())
        return std::nullopt;
    return findEvent(m_eventIdentifier, m_env.schedule->groupedEvents(), m_env.schedule->pastGroupedEvents(),
                     Clock::shared().now());
}

std::optional<Authorized::Template> EventDetailViewModel::assignedTemplate() const
{
    const std::optional<HelperCalendarEvent> shown = event();
    if (!shown || !m_env.templates)
        return std::nullopt;
    return CalendarScreens::assignedTemplate(*shown, m_env.templates->templates());
}

namespace {

// Identifies one recurrence question. Missing parts stay as empty fields, so event e1 without
// calendar or series gives e1, two empty fields, the local day and 0, and cannot be confused with
// a key whose calendar is set. The event's own flag is part of the key, so a changed flag is asked
// about anew instead of reusing the older answer.
QString recurrenceKey(const HelperCalendarEvent &event)
{
    return event.eventIdentifier + QLatin1Char('\n') + event.calendarId.value_or(QString()) + QLatin1Char('\n')
            + event.recurringEventIdentifier.value_or(QString()) + QLatin1Char('\n')
            + event.start.toLocalTime().date().toString(Qt::ISODate) + (event.isRecurring ? u"\n1" : u"\n0");
}

} // namespace

bool EventDetailViewModel::isRecurring(const HelperCalendarEvent &event) const
{
    const QString key = recurrenceKey(event);
    auto known = m_recurrence.constFind(key);
    if (known == m_recurrence.cend() || known->stale) {
        askRecurrence(event, key);
        // Looked up again because the question may have been answered during the call, and the
        // insertion can invalidate the earlier iterator.
        known = m_recurrence.constFind(key);
    }
    return known != m_recurrence.cend() ? known->answer : event.isRecurring;
}

void EventDetailViewModel::askRecurrence(const HelperCalendarEvent &event, const QString &key) const
{
    if (m_askingRecurrence.contains(key))
        return;
    // Registered before asking, since an immediate answer removes the key again. While it is
    // registered, repeated calls from a view being rebuilt do not ask a second time.
    m_askingRecurrence.insert(key);
    QPointer<EventDetailViewModel> self(const_cast<EventDetailViewModel *>(this));
    // An answer given inside the question is returned by it: no `changed` while a view is built.
    auto asking = std::make_shared<bool>(true);
    const bool ownFlag = event.isRecurring;
    m_env.isRecurring(event, [self, key, asking, ownFlag](bool answer) {
        if (!self)
            return;
        self->m_askingRecurrence.remove(key);
        const auto previous = self->m_recurrence.constFind(key);
        // This is the value callers have been given so far: the previous answer, or the event's
        // own flag if there was none. With a flag of false, a late answer of true signals a
        // change, while a late false is only stored.
        const bool shown = previous != self->m_recurrence.cend() ? previous->answer : ownFlag;
        self->m_recurrence.insert(key, {.answer = answer, .stale = false});
        if (*asking || answer == shown)
            return;
        // The series' recordings are split anew with the answer (which emits the change).
        if (self->m_loadedSeriesReply)
            self->splitReply();
        else
            Q_EMIT self->changed();
    });
    *asking = false;
}

// Leaves the recordings unset when the event is not found or no client exists, which readers take
// as not loaded yet. It emits nothing itself on the immediate paths; the caller does.
void EventDetailViewModel::loadEventRecordings()
{
    const std::optional<HelperCalendarEvent> shown = event();
    if (!shown)
        return;
    // An occurrence that has not started is given an empty list without a request, so it counts as
    // loaded.
    if (shown->start > Clock::shared().now()) {
        m_eventRecordings = QList<Authorized::RecordingPreview>();
        return;
    }
    if (!m_env.api)
        return;
    QPointer<EventDetailViewModel> self(this);
    // The occurrence is captured now because the user may move to another one before the reply
    // comes; applyRecordingsReply compares the two.
    const QString occurrence = shown->occurrenceIdentifier();
    executeAsync(m_env.api->getRecordingsForEvent(shown->eventIdentifier, shown->recurringEventIdentifier, 200),
                 [self, occurrence](Result<QList<Authorized::RecordingPreview>> reply) {
                     if (!self)
                         return;
                     // The queued call moves the reply to the model's thread, so the members
                     // change only there and never inside the client's callback.
                     QMetaObject::invokeMethod(
                             self.data(),
                             [self, occurrence, reply = std::move(reply)] {
                                 if (self)
                                     self->applyRecordingsReply(reply, occurrence);
                             },
                             Qt::QueuedConnection);
                 });
}

void EventDetailViewModel::applyRecordingsReply(const Result<QList<Authorized::RecordingPreview>> &reply,
                                                const QString &occurrenceIdentifier)
{
    const std::optional<HelperCalendarEvent> shown = event();
    // A slow reply for an occurrence no longer shown is dropped.
    if (!shown || shown->occurrenceIdentifier() != occurrenceIdentifier)
        return;
    // A failure stores an empty list, not an unset one: the page stops waiting, and setting the
    // same identifier again does not repeat the request.
    if (!reply) {
        m_loadedSeriesReply.reset();
        m_loadedReplyOccurrence.clear();
        m_eventRecordings = QList<Authorized::RecordingPreview>();
        m_seriesRecordings.clear();
        Q_EMIT changed();
        return;
    }
    // The reply and its occurrence must both be stored before splitReply, which compares them with
    // the shown event and otherwise returns without doing anything.
    m_loadedSeriesReply = *reply;
    m_loadedReplyOccurrence = occurrenceIdentifier;
    splitReply();
}

void EventDetailViewModel::setPastSeriesEvents(const QList<HelperCalendarEvent> &events)
{
    // An empty list (no calendar access, nothing in the window) leaves the occurrences shown.
    if (events.isEmpty())
        return;
    m_pastSeriesEvents = events;
    if (m_loadedSeriesReply)
        splitReply();
    else
        Q_EMIT changed();
}

// Divides the kept reply again from the start, so it may run any number of times: after the reply,
// after new past events and after a late recurrence answer.
void EventDetailViewModel::splitReply()
{
    const std::optional<HelperCalendarEvent> shown = event();
    if (!shown || !m_loadedSeriesReply || shown->occurrenceIdentifier() != m_loadedReplyOccurrence)
        return;
    // Upcoming and past events are searched together, because the occurrence following a past one
    // may lie on either side of now.
    QList<HelperCalendarEvent> candidates;
    if (m_env.schedule)
        for (const auto &[day, events] : m_env.schedule->groupedEvents())
            candidates += events;
    candidates += m_pastSeriesEvents;
    // isRecurring may return a provisional value here; if the real answer differs, askRecurrence
    // calls this method again.
    const RecordingSplit split = splitRecordings(*m_loadedSeriesReply, *shown, isRecurring(*shown),
                                                 nextSeriesOccurrenceStart(*shown, candidates));
    m_eventRecordings = split.event;
    m_seriesRecordings = split.series;
    Q_EMIT changed();
}

QString EventDetailViewModel::initialPrepNote(const HelperCalendarEvent &event) const
{
    // The test is whether a note is pending, not whether it has text, so a pending note that was
    // emptied still wins over the older synchronised one.
    if (std::optional<QString> pending = PrepNoteOutbox::pendingNote(m_env.userId, event.eventIdentifier))
        return *pending;
    return event.prepNote.value_or(QString());
}

namespace {

// One prep note on its way: what the save and its one retry need. It holds the detail only weakly
// (for its signal): a detail closed meanwhile does not stop the retry.
struct PrepNoteSend
{
    std::shared_ptr<Authorized::Client> api;
    QString userId;
    std::function<void(std::function<void()>)> refreshCalendarThen;
    QPointer<EventDetailViewModel> detail;
    QString eventId;
    QString content;
};

// Sends one note, with at most one repeat. Everything needed travels by value in the struct,
// because the model may be gone when the reply arrives.
void sendPrepNote(const PrepNoteSend &send, bool isRetry)
{
    // The automatic second attempt is the same save: it is not counted again.
    if (!isRetry)
        PrepNoteOutbox::trackSavePrepNote(send.eventId, analytics::Placement::calendar);
    // The outbox first: a failed send is sent again when the editor next shows.
    if (!send.userId.isEmpty()) {
        // The whole outbox is loaded, changed and stored back. A newer text for the same event
        // replaces the waiting one, and without a user id nothing is kept for later.
        PrepNoteOutbox::Outbox outbox = PrepNoteOutbox::load(send.userId);
        outbox.insert(send.eventId, send.content);
        PrepNoteOutbox::save(outbox, send.userId);
    }
    const auto settled = [detail = send.detail](bool stored, bool retry) {
        if (detail)
            Q_EMIT detail->prepNoteSaved(stored, retry);
    };
    executeAsync(send.api->updateCalendarEventNote(send.eventId, send.content), [send, isRetry, settled](Result<bool> result) {
        // Queued on the application object and not on the detail, so the reply is still handled
        // after the detail has closed.
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [send, isRetry, settled, result = std::move(result)] {
                    // Three outcomes are told apart: an error ends the attempt and leaves the note
                    // in the outbox, true means stored, and false leads to the single repeat
                    // below.
                    if (!result) {
                        Log::error(CommonError(
                                Log::message("Failed to save prep note eventId=", send.eventId),
                                {.domain = Log::Domain::calendar, .underlyingError = makeErrorPtr(result.error())}));
                        settled(false, isRetry);
                        return;
                    }
                    // The outbox entry stays even after success; resendPendingPrepNote removes it
                    // once the event itself carries the same text.
                    if (*result) {
                        settled(true, isRetry);
                        return;
                    }
                    // A second false ends here, which keeps an event the backend never learns of
                    // from causing endless refreshes.
                    if (isRetry) {
                        Log::error(CommonError(Log::message("Prep note not saved: event not synced"),
                                               {.domain = Log::Domain::calendar}));
                        settled(false, true);
                        return;
                    }
                    // The backend does not know the event yet: once more after a calendar refresh.
                    send.refreshCalendarThen([send] {
                        QMetaObject::invokeMethod(
                                QCoreApplication::instance(), [send] { sendPrepNote(send, true); }, Qt::QueuedConnection);
                    });
                },
                Qt::QueuedConnection);
    });
}

} // namespace

void EventDetailViewModel::savePrepNote(const QString &eventId, const QString &content, bool isRetry)
{
    if (!m_env.api)
        return;
    sendPrepNote({.api = m_env.api,
                  .userId = m_env.userId,
                  .refreshCalendarThen = m_env.refreshCalendarThen,
                  .detail = this,
                  .eventId = eventId,
                  .content = content},
                 isRetry);
}

void EventDetailViewModel::resendPendingPrepNote(const HelperCalendarEvent &event)
{
    if (!m_env.api || m_env.userId.isEmpty())
        return;
    const std::optional<QString> pending = PrepNoteOutbox::pendingNote(m_env.userId, event.eventIdentifier);
    if (!pending)
        return;
    // A missing note counts as empty text. If the outbox holds "Agenda" and the event already
    // carries "Agenda", the entry is done and removed; if the event carries anything else, the
    // pending text is sent again.
    if (*pending == event.prepNote.value_or(QString())) {
        PrepNoteOutbox::remove(m_env.userId, event.eventIdentifier);
        return;
    }
    // Sent as a first attempt, so it gets its own repeat after a calendar refresh.
    savePrepNote(event.eventIdentifier, *pending, false);
}

bool EventDetailViewModel::linkTemplate(const Authorized::Template &chosen)
{
    const std::optional<HelperCalendarEvent> shown = event();
    if (!shown || !m_env.templates)
        return false;
    const TemplateLinkPlan plan = linkTemplatePlan(*shown, chosen, assignedTemplate());
    QPointer<TemplatesViewModel> templates(m_env.templates);
    // Runs when the link request reports its result. The weak pointer covers a templates model
    // destroyed in the meantime.
    auto unlinkPrevious = [templates, unlink = plan.unlinkPrevious](bool linked) {
        if (linked && unlink && templates)
            templates->updateTemplate(*unlink);
    };
    // When the plan has nothing to link, there is no result to wait for, and the previous template
    // is unlinked at once.
    if (plan.link)
        m_env.templates->updateTemplate(*plan.link, unlinkPrevious);
    else
        unlinkPrevious(true);
    // Tells whether the chosen template has an id, not whether the backend accepted the link; that
    // result arrives later.
    return chosen.id.has_value();
}

bool EventDetailViewModel::unlinkTemplate()
{
    const std::optional<HelperCalendarEvent> shown = event();
    const std::optional<Authorized::Template> linked = assignedTemplate();
    if (!shown || !linked || !linked->id || !m_env.templates)
        return false;
    m_env.templates->updateTemplate(unlinkTemplateRequest(*shown, *linked));
    // True means the request was made, not that it succeeded.
    return true;
}

} // namespace murvane::CalendarScreens
