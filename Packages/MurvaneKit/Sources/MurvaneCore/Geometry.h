// Geometry helpers over Qt's floating-point point, size, rectangle and margins (used as edge
// insets), and the layout constants. Rectangles use x, y, width and height; "max" is x + width or
// y + height, whichever way the y axis points.
#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <utility>

namespace murvane::Geometry {

enum class RectEdge { minX, minY, maxX, maxY };

// Points and sizes.
QPointF flipped(const QPointF &point, const QRectF &rect);
QPointF ceiled(const QPointF &point);
QPointF floored(const QPointF &point);
QPointF rounded(const QPointF &point);
QSizeF ceiled(const QSizeF &size);
QSizeF floored(const QSizeF &size);
QSizeF rounded(const QSizeF &size);

// Rectangles.
double halfWidth(const QRectF &rect);
double thirdWidth(const QRectF &rect);
double quarterWidth(const QRectF &rect);
double halfHeight(const QRectF &rect);
double quarterHeight(const QRectF &rect);
double area(const QRectF &rect);
// 0 without intersection, 1 for equal rectangles.
double overlapRatio(const QRectF &rect, const QRectF &other);
QRectF scaled(const QRectF &rect, const QSizeF &from, const QSizeF &to);
QRectF withMaxX(const QRectF &rect, double maxX);
QRectF withMaxY(const QRectF &rect, double maxY);
QRectF following(const QRectF &rect, const QRectF &from, const QRectF &to);
QRectF inset(const QRectF &rect, const QMarginsF &insets);
QRectF insetBy(const QRectF &rect, double dx, double dy);
// (slice, remainder) cut at an absolute coordinate, measured from the edge.
std::pair<QRectF, QRectF> divided(const QRectF &rect, double coordinate, RectEdge edge);
QRectF centeredHorizontally(const QRectF &rect, const QRectF &container);
QRectF centeredVertically(const QRectF &rect, const QRectF &container);
QRectF centered(const QRectF &rect, const QRectF &container);
QRectF aspectFit(const QRectF &rect, double ratio);
QRectF aspectFit(const QRectF &rect, const QRectF &ratioOf);
QRectF aspectFill(const QRectF &rect, const QSizeF &size);
QRectF clamped(const QRectF &rect, const QRectF &bounds);

// Sizes.
QRectF aspectFitRect(const QSizeF &box, const QSizeF &size);
QRectF aspectFillRect(const QSizeF &box, const QSizeF &size);
QSizeF fitted(const QSizeF &size, double ratio);
QSizeF fitted(const QSizeF &size, const QSizeF &ratio);
QSizeF filled(const QSizeF &size, const QSizeF &ratio);
bool hasZeroDimension(const QSizeF &size);
QSizeF plus(const QSizeF &size, const QMarginsF &insets);
QSizeF minus(const QSizeF &size, const QMarginsF &insets);

// Edge insets.
inline QMarginsF insets(double all) { return {all, all, all, all}; }
inline QMarginsF insets(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
inline QMarginsF horizontalInsets(double horizontal) { return {horizontal, 0, horizontal, 0}; }
inline QMarginsF verticalInsets(double vertical) { return {0, vertical, 0, vertical}; }

} // namespace murvane::Geometry

namespace murvane {

// Layout constants in points.
namespace Spacing {
inline constexpr double x2 = 2, x3 = 3, x4 = 4, x5 = 5, x6 = 6, x8 = 8, x10 = 10, x12 = 12, x16 = 16, x20 = 20, x22 = 22,
                        x24 = 24, x32 = 32, x40 = 40, x48 = 48, x64 = 64;
// Larger than any screen.
inline constexpr double unbounded = 1e10;
} // namespace Spacing

namespace Sizing {
inline constexpr double x14 = 14, x28 = 28, x38 = 38, x44 = 44, x50 = 50, x56 = 56, x128 = 128, x256 = 256, x512 = 512;
inline constexpr QSizeF square(double side) { return {side, side}; }
inline constexpr QSizeF square2 = square(2), square4 = square(4), square6 = square(6), square8 = square(8),
                        square12 = square(12), square14 = square(14), square16 = square(16), square20 = square(20),
                        square24 = square(24), square32 = square(32), square40 = square(40), square48 = square(48),
                        square55 = square(55), square64 = square(64);
} // namespace Sizing

namespace Rounding {
// The corner radius of standard containers.
double standard();
} // namespace Rounding

} // namespace murvane
