// Screen tracking of a window or view: each time it is shown it becomes the current screen (error
// reports, log, "app_navigation" event); when it is hidden it gives the place up again.
#pragma once

#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include <QString>

#include <optional>

class QWidget;

namespace murvane {

void trackScreen(QWidget *widget, const analytics::Meta &meta, analytics::Placement placement,
                 const std::optional<analytics::AppTab> &tab = std::nullopt,
                 const std::optional<QString> &recordingId = std::nullopt);

} // namespace murvane
