// Screen tracking.
#include "Murvane/AppServices/ScreenTracking.h"

#include "Murvane/AppServices/ErrorReportContextService.h"
#include "Murvane/AppServices/NavigationTrackingService.h"

#include <QEvent>
#include <QWidget>

namespace murvane {

namespace {

class ScreenTrackingFilter final : public QObject
{
public:
    ScreenTrackingFilter(QWidget *widget, analytics::Meta meta, analytics::Placement placement,
                         std::optional<analytics::AppTab> tab, std::optional<QString> recordingId)
        : QObject(widget)
        , m_meta(std::move(meta))
        , m_placement(placement)
        , m_tab(tab)
        , m_recordingId(std::move(recordingId))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::Show)
            trackScreenAppear(m_meta, m_placement, m_tab, m_recordingId);
        else if (event->type() == QEvent::Hide)
            NavigationTrackingService::shared()->screenDidDisappear(trackedScreenName(m_placement, m_tab));
        return false;
    }

private:
    analytics::Meta m_meta;
    analytics::Placement m_placement;
    std::optional<analytics::AppTab> m_tab;
    std::optional<QString> m_recordingId;
};

} // namespace

void trackScreen(QWidget *widget, const analytics::Meta &meta, analytics::Placement placement,
                 const std::optional<analytics::AppTab> &tab, const std::optional<QString> &recordingId)
{
    if (widget)
        new ScreenTrackingFilter(widget, meta, placement, tab, recordingId);
}

} // namespace murvane
