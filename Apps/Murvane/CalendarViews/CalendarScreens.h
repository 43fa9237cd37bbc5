// Where the calendar screens join the signed-in window: the content column's agenda for the
// calendar section, and the detail column's event detail while the router selects an event.
#pragma once

#include <QPointer>
#include <QWidget>

namespace murvane {
class AuthorizedViewModel;
class Router;
} // namespace murvane

namespace murvane::CalendarScreens {

class CalendarEventDetailView;

// The agenda of the signed-in user.
QWidget *makeCalendarList(AuthorizedViewModel *graph, Router *router, QWidget *parent);

// Lies over the detail column's other content while an event is selected; hides it meanwhile.
class EventDetailColumn : public QWidget
{
    Q_OBJECT
public:
    EventDetailColumn(AuthorizedViewModel *graph, Router *router, QWidget *covered, QWidget *parent = nullptr);

private:
    void sync();

    QPointer<AuthorizedViewModel> m_graph;
    QPointer<Router> m_router;
    QPointer<QWidget> m_covered;
    CalendarEventDetailView *m_detail = nullptr;
};

} // namespace murvane::CalendarScreens
