// Hangs the toasts of the island's window below the island: the island's controller hands it the
// island's bottom centre whenever the island changes shape.
#pragma once

#include "MurvaneUI/Notch/NotchRootView.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {

class IslandToastHost : public QObject, public NotchToastHost
{
    Q_OBJECT

public:
    // `anchor` answers where the island's toasts hang now (nothing while the island is hidden:
    // they fall back to the panel rule, below the window's bottom-left corner). The host is a child
    // of `window`.
    IslandToastHost(QWidget *window, std::function<std::optional<QPointF>()> anchor);
    ~IslandToastHost() override;

    void relayoutBelowIsland(std::optional<QPointF> anchor) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace murvane
