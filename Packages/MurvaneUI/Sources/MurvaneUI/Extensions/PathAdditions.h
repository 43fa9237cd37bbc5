// Rectangle outlines with a chosen subset of rounded corners, for masks and borders of controls, and
// the walk between an outline and the list of its drawing steps. Qt has one path type (QPainterPath)
// for drawing and shapes alike, so outlines need no conversion between path kinds.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>

#include <optional>

namespace murvane {

// Corners as seen on screen (Qt's y axis grows downwards: "top" is the smaller y).
enum class RectCorner { topLeading, topTrailing, bottomLeading, bottomTrailing };

namespace PathAdditions {
// The closed outline of the rectangle with the listed corners rounded by the radius (clamped to
// half the shorter side) and the others sharp; repeated corners change nothing.
QPainterPath path(const QRectF &rect, const QList<RectCorner> &roundedCorners, qreal radius);
// The band of the given width just inside a rounded rectangle's edge (a border drawn inside the
// shape), as one path to fill: filling it costs far less than stroking twice the width under a clip
// of the shape, and covers the same pixels. Corners as for `path`; none rounds all four, an empty
// list none.
QPainterPath insideBand(const QRectF &rect, qreal radius, qreal width, const std::optional<QList<RectCorner>> &roundedCorners = std::nullopt);
// The rounded rectangle itself, corners as for insideBand.
QPainterPath roundedPath(const QRectF &rect, qreal radius, const std::optional<QList<RectCorner>> &roundedCorners = std::nullopt);

// One drawing step of an outline: a move or a line to points[0], a quadratic curve with control
// point points[0] to points[1], a cubic curve with control points points[0] and points[1] to
// points[2], or the closing of the subpath (no points).
struct PathElement
{
    enum class Kind { moveTo, lineTo, quadCurveTo, curveTo, closeSubpath };
    Kind kind = Kind::moveTo;
    QList<QPointF> points;

    bool operator==(const PathElement &) const = default;
};

// The steps of the outline: moves, lines, cubic curves and a close for each subpath that ends where
// it began (the line back to its start, when there is one, is the close).
QList<PathElement> elements(const QPainterPath &outline);
// The outline of the steps; a quadratic curve becomes the cubic curve of the same shape. A step
// without the points its kind needs is left out.
QPainterPath path(const QList<PathElement> &elements);
} // namespace PathAdditions

} // namespace murvane
