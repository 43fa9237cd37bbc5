// The state of the event detail beyond the event itself: the recordings of the shown occurrence
// and of its series (replies that belong to another occurrence are dropped), the series' past
// occurrences, the prep note's saving with its outbox and one retry after a calendar refresh, and
// linking a template to the event's series.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class TemplatesViewModel;

namespace CalendarScreens {

class EventDetailViewModel : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        CalendarScheduleViewModel *schedule = nullptr;
        // Absent when nobody is signed in: nothing is loaded or saved then.
        std::shared_ptr<Authorized::Client> api;
        // The signed-in user (the outbox's owner).
        QString userId;
        TemplatesViewModel *templates = nullptr;
        // Whether an event repeats, answered once on the main thread, at once or later (the
        // calendar service's answer by default, which may read the desktop's files).
        std::function<void(const HelperCalendarEvent &, std::function<void(bool)>)> isRecurring;
        // Refreshes the coming month's events, then runs the work (the prep note's second try).
        std::function<void(std::function<void()>)> refreshCalendarThen;
    };

    explicit EventDetailViewModel(Environment environment, QObject *parent = nullptr);

    // Another event or occurrence: the recordings and show-all flags start again.
    void setEventIdentifier(const QString &identifier);
    // The shown event, looked up in the schedule afresh.
    std::optional<HelperCalendarEvent> event() const;
    using QObject::event;
    std::optional<Authorized::Template> assignedTemplate() const;
    // The last answer for the event; until the first comes, its own flag (asked then, and again
    // after the schedule changed): `changed` follows an answer that differs from what was shown.
    bool isRecurring(const HelperCalendarEvent &event) const;

    // None: not loaded yet.
    const std::optional<QList<Authorized::RecordingPreview>> &eventRecordings() const { return m_eventRecordings; }
    const QList<Authorized::RecordingPreview> &seriesRecordings() const { return m_seriesRecordings; }
    const QList<HelperCalendarEvent> &pastSeriesEvents() const { return m_pastSeriesEvents; }
    void loadEventRecordings();
    // The reply of a request made for `occurrenceIdentifier`; dropped when another is shown.
    void applyRecordingsReply(const Result<QList<Authorized::RecordingPreview>> &reply, const QString &occurrenceIdentifier);
    void setPastSeriesEvents(const QList<HelperCalendarEvent> &events);

    bool isShowingAllRecordings = false;
    bool isShowingAllAttendees = false;

    // The editor's first text: the note waiting in the outbox, else the synchronised one.
    QString initialPrepNote(const HelperCalendarEvent &event) const;
    void savePrepNote(const QString &eventId, const QString &content, bool isRetry = false);
    void resendPendingPrepNote(const HelperCalendarEvent &event);

    // The chosen template is linked first; the previous one is unlinked only once that worked.
    // False when the chosen template (or the linked one) has no id: such a template cannot hold
    // the link, and nothing is asked of the backend for it.
    bool linkTemplate(const Authorized::Template &chosen);
    bool unlinkTemplate();

Q_SIGNALS:
    void changed();
    // Ended with (stored, retry).
    void prepNoteSaved(bool stored, bool isRetry);

private:
    void splitReply();
    void askRecurrence(const HelperCalendarEvent &event, const QString &key) const;

    Environment m_env;
    QString m_eventIdentifier;
    std::optional<QList<Authorized::RecordingPreview>> m_eventRecordings;
    QList<Authorized::RecordingPreview> m_seriesRecordings;
    std::optional<QList<Authorized::RecordingPreview>> m_loadedSeriesReply;
    // The occurrence the kept reply belongs to.
    QString m_loadedReplyOccurrence;
    QList<HelperCalendarEvent> m_pastSeriesEvents;
    struct Recurrence
    {
        bool answer = false;
        // The schedule changed since: asked again, the answer kept meanwhile.
        bool stale = false;
    };
    // By event, calendar, series and day; the events being asked about.
    mutable QHash<QString, Recurrence> m_recurrence;
    mutable QSet<QString> m_askingRecurrence;
};

} // namespace CalendarScreens
} // namespace murvane
