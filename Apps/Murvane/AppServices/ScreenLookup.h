// Finding the screen a floating window, a panel or the mouse pointer is on. Rectangles and points
// are in Qt's global coordinates (origin at the top left of the primary screen).
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>

class QScreen;
class QWidget;

namespace murvane::ScreenLookup {

// The index of the first frame that holds the point, or -1.
int frameIndexContaining(const QList<QRect> &frames, const QPoint &point);

// The screen under the mouse pointer, or none.
QScreen *withMouse();
// The screen that holds the window's top-left corner, or none.
QScreen *currentScreen(const QWidget *window);
// The screen a rectangle belongs on: the only screen, else the best one; none when it meets none.
QScreen *screenFor(const QRectF &rect);
// The screen's area without panels and docks.
QRect flippedVisibleFrame(const QScreen *screen);
// The origin of `frame` moved the least for it to lie in `available`; larger than the area, its
// top-left corner lies there.
QPoint keptInside(const QRect &frame, const QRect &available);

} // namespace murvane::ScreenLookup
