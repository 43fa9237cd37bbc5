/*
 * Builds the two calendar views the signed-in window needs, the agenda list and the column holding
 * the selected event's detail, and feeds both from the user's graph. The router's selected event
 * id drives the column: each change runs sync, which creates, retargets or drops the detail view.
 * The column and the widget it covers trade places, so showing one goes with hiding the other.
 * Graph, router and covered widget are held weakly and tested before use.
 */
#include "Murvane/CalendarViews/CalendarScreens.h"

#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/CalendarViews/CalendarEventDetailView.h"
#include "Murvane/CalendarViews/CalendarEventListView.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"

#include "MurvaneNavigation/Router.h"

#include <QVBoxLayout>

namespace murvane::CalendarScreens {

QWidget *makeCalendarList(AuthorizedViewModel *graph, Router *router, QWidget *parent)
{
    if (!graph)
        return nullptr;
    // Copied out here so that the note lookup below captures a plain string and needs nothing from
    // the graph when it runs later.
    const QString userId = graph->user().id;
    return new CalendarEventListView({.viewModel = graph->calendarScheduleViewModel(),
                                      .router = router,
                                      .templates = graph->templatesViewModel(),
                                      .pendingPrepNote =
                                              [userId](const HelperCalendarEvent &event) {
                                                  return PrepNoteOutbox::pendingNote(userId, event.eventIdentifier);
                                              }},
                                     parent);
}

EventDetailColumn::EventDetailColumn(AuthorizedViewModel *graph, Router *router, QWidget *covered, QWidget *parent)
    : QWidget(parent)
    , m_graph(graph)
    , m_router(router)
    , m_covered(covered)
{
    setObjectName(QStringLiteral("calendarEventDetailColumn"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (router)
        connect(router, &Router::selectedCalendarEventIdChanged, this, &EventDetailColumn::sync);
    // The signal reports only later changes, so an event already selected at construction is
    // picked up here.
    sync();
}

void EventDetailColumn::sync()
{
    const std::optional<QString> id = m_router ? m_router->selectedCalendarEventId() : std::nullopt;
    if (!id || !m_graph) {
        if (m_detail) {
            // deleteLater waits for the event loop, so the view is hidden at once; clearing the
            // pointer makes the next selection build a new one.
            m_detail->hide();
            m_detail->deleteLater();
            m_detail = nullptr;
        }
        hide();
        if (m_covered)
            m_covered->show();
        return;
    }
    // Going from one event to another keeps the same view and only changes its identifier.
    if (m_detail) {
        m_detail->setEventIdentifier(*id);
    } else {
        CalendarEventDetailView::Options options;
        options.eventIdentifier = *id;
        options.router = m_router;
        options.viewModel = m_graph->calendarScheduleViewModel();
        options.templates = m_graph->templatesViewModel();
        options.recordingsModel = m_graph->recordingModel();
        options.recordingController = m_graph->recordingController();
        // Captures a copy of the weak pointer, not this, so the callback does nothing once the
        // graph is gone.
        options.stopRecording = [graph = m_graph](const QString &placement) {
            if (graph)
                graph->requestStopActiveRecording(placement);
        };
        options.detail.api = m_graph->api();
        // The outbox's owner comes from the signed-in graph, never from stored credentials.
        options.detail.userId = m_graph->user().id;
        m_detail = static_cast<CalendarEventDetailView *>(makeEventDetail(std::move(options), this));
        layout()->addWidget(m_detail);
    }
    if (m_covered)
        m_covered->hide();
    show();
}

} // namespace murvane::CalendarScreens
