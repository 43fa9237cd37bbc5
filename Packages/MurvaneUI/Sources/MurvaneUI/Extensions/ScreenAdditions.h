// Finding the display that best shows a rectangle, a display's visible frame, and stepping through
// the displays in their physical order. Rectangles are in global coordinates with the origin at
// the top left of the primary display (Qt's own), so a visible frame needs no flipping.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>

class QScreen;

namespace murvane::ScreenAdditions {

// 0 when the rectangles do not meet; else the intersection's area over the mean of the two areas.
qreal overlapRatio(const QRectF &a, const QRectF &b);

// The screen's visible frame: its area without panels and docks.
QRect flippedVisibleFrame(const QScreen *screen);
// The origin of `frame` moved the least for it to lie in `available`; larger than the area, its
// top-left corner lies there.
QPoint keptInside(const QRect &frame, const QRect &available);

// The index of the frame that holds the rectangle's centre (the first one), else of the frame it
// overlaps most (ties keep the earlier); -1 when it overlaps none.
int bestFrameIndex(const QList<QRect> &visibleFrames, const QRectF &rect);
// Indices of the frames in physical order: side by side left to right, stacked from the bottom up
// (frames given in top-left-origin coordinates).
QList<int> physicalOrder(const QList<QRect> &frames);

// With one screen, that screen whatever the rectangle; otherwise the best screen for it.
QScreen *screenContaining(const QRectF &rect);
QScreen *bestScreen(const QRectF &rect);
// The next or previous screen in physical order; at the ends, wrapping or nothing.
QScreen *nextScreen(QScreen *screen, bool wrapping);
QScreen *previousScreen(QScreen *screen, bool wrapping);

} // namespace murvane::ScreenAdditions
