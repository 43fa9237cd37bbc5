// The island's placement inside its panel.
#include "MurvaneUI/Notch/NotchPanelLayout.h"

#include "MurvaneUI/Notch/NotchLayout.h"

namespace murvane {

NotchPanelLayout::NotchPanelLayout(const NotchScreenMetrics &metrics, QObject *parent)
    : QObject(parent), m_metrics(metrics)
{
    // The centre is kept relative to the panel's left edge: a screen centre of 960 with a frame
    // starting at x 700 gives 260.
    const QRectF frame = NotchLayout::panelFrame(metrics);
    m_centerX = metrics.centerX() - frame.x();
    m_panelSize = frame.size();
}

void NotchPanelLayout::update(const NotchScreenMetrics &metrics)
{
    const QRectF frame = NotchLayout::panelFrame(metrics);
    bool changedAny = false;
    if (!(m_metrics == metrics)) {
        m_metrics = metrics;
        changedAny = true;
    }
    const double centerX = metrics.centerX() - frame.x();
    if (centerX != m_centerX) {
        m_centerX = centerX;
        changedAny = true;
    }
    if (frame.size() != m_panelSize) {
        m_panelSize = frame.size();
        changedAny = true;
    }
    // The signal waits until all three fields are written, so a slot reading the metrics, centre
    // and size finds them in step; an update with equal values stays silent.
    if (changedAny)
        Q_EMIT changed();
}

} // namespace murvane
