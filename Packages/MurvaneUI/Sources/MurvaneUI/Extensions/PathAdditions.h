// Rectangle outlines with a chosen subset of rounded corners, for masks and borders of controls.
// Qt has one path type (QPainterPath), so no conversions between path kinds are needed.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>

namespace murvane {

// Corners as seen on screen (Qt's y axis grows downwards: "top" is the smaller y).
enum class RectCorner { topLeading, topTrailing, bottomLeading, bottomTrailing };

namespace PathAdditions {
// The closed outline of the rectangle with the listed corners rounded by the radius (clamped to
// half the shorter side) and the others sharp; repeated corners change nothing.
QPainterPath path(const QRectF &rect, const QList<RectCorner> &roundedCorners, qreal radius);
} // namespace PathAdditions

} // namespace murvane
