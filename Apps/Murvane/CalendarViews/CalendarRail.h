// The column beside the agenda's timeline: the meeting under way or starting within the hour,
// how ready today's meetings are, and the calendars that feed the schedule. It is built again when
// the schedule changes and every minute while its window is active.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "MurvaneUI/Views/Motion.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace murvane {
class TemplatesViewModel;
}

namespace murvane::CalendarScreens {

class CalendarRail : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int railWidth = 284;
    // The spring of the rail's stack when the chosen event comes, goes or changes.
    static constexpr Motion::Spring stackSpring{.response = 0.42, .damping = 0.82};

    struct Options
    {
        CalendarScheduleViewModel *viewModel = nullptr;
        TemplatesViewModel *templates = nullptr;
        // What opening an event means (the agenda selects it).
        std::function<void(const HelperCalendarEvent &)> onOpenEvent;
        SeriesQuestion isRecurring;
        // The prep note waiting unsent for an event.
        std::function<std::optional<QString>(const HelperCalendarEvent &)> pendingPrepNote;
        // Asks the occurrence-or-series question (the agenda's dialog).
        std::function<void(const AutoRecordScopePrompt &)> askScope;
    };

    explicit CalendarRail(Options options, QWidget *parent = nullptr);
    ~CalendarRail() override;

    void rebuild();
    QList<ReadinessItem> readiness() const;
    void toggleAutoRecord(const HelperCalendarEvent &event);

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildNextEvent(const HelperCalendarEvent &event, const QDateTime &now);
    QWidget *buildReadiness(const QDateTime &now);
    QWidget *buildCalendars();
    void syncMinuteTimer();

    Options m_options;
    std::optional<HelperCalendarEvent> m_chosen;
    // The next-event section's place at the top (it comes and goes on the rail's spring) and the
    // event it showed last, drawn again while it leaves.
    QPointer<Motion::TopEdgeSlot> m_nextSlot;
    std::optional<HelperCalendarEvent> m_lastShown;
    QDateTime m_lastShownAt;
    MinuteTicker m_minuteTicker;
};

} // namespace murvane::CalendarScreens
