// The island's toast host: the island's window places its toasts under the island.
#include "MurvaneUI/Components/Toast/IslandToastHost.h"

#include "MurvaneUI/Components/Toast/ToastPresentation.h"

namespace murvane {

IslandToastHost::IslandToastHost(QWidget *window, std::function<std::optional<QPointF>()> anchor)
    : QObject(window), m_window(window)
{
    ui::InWindowToastPresentationController::setToastAnchor(window, std::move(anchor));
    // The island's window is a panel of its own, never the main window.
    ui::InWindowToastPresentationController::setTreatsAsPanel(window, true);
}

IslandToastHost::~IslandToastHost() = default;

void IslandToastHost::relayoutBelowIsland(std::optional<QPointF>)
{
    // The anchor function answers the same point; asking it at placement time also serves the
    // relayouts the toasts make themselves (a text change, a toast leaving).
    if (m_window)
        ui::InWindowToastPresentationController::relayoutToasts(m_window);
}

} // namespace murvane
