// The column beside the agenda's timeline: the meeting under way or starting within the hour,
// how ready today's meetings are, and the calendars that feed the schedule. It is built again when
// the schedule changes and every minute while its window is active.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/CalendarViews/CalendarWidgets.h"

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

    struct Options
    {
        CalendarScheduleViewModel *viewModel = nullptr;
        TemplatesViewModel *templates = nullptr;
        // What opening an event means (the agenda selects it).
        std::function<void(const HelperCalendarEvent &)> onOpenEvent;
        std::function<bool(const HelperCalendarEvent &)> isRecurring;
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
    MinuteTicker m_minuteTicker;
};

} // namespace murvane::CalendarScreens
