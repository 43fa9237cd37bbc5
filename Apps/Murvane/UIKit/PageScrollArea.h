// A page that scrolls up and down on its host's ground.
#pragma once

class QScrollArea;
class QString;
class QWidget;

namespace murvane {

// A scroll area for a page that scrolls only up and down: no frame, the page as wide as the
// viewport (never wider, no horizontal bar), and an unpainted viewport, so the host's ground shows
// through. The caller sets the page with setWidget.
QScrollArea *pageScrollArea(const QString &objectName, QWidget *parent);

} // namespace murvane
