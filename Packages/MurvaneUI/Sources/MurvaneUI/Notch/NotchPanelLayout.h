// Where the island sits inside its panel: the screen's metrics, the island's centre and the panel size.
#pragma once

#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QObject>
#include <QSizeF>

namespace murvane {

class NotchPanelLayout : public QObject
{
    Q_OBJECT

public:
    explicit NotchPanelLayout(const NotchScreenMetrics &metrics, QObject *parent = nullptr);

    const NotchScreenMetrics &metrics() const { return m_metrics; }
    // x of the island's centre from the panel's left edge: over the notch even when the panel frame
    // had to move inward at a screen edge.
    double centerX() const { return m_centerX; }
    QSizeF panelSize() const { return m_panelSize; }

    void update(const NotchScreenMetrics &metrics);

Q_SIGNALS:
    // Emitted once per update that changed anything.
    void changed();

private:
    NotchScreenMetrics m_metrics;
    double m_centerX = 0;
    QSizeF m_panelSize;
};

} // namespace murvane
