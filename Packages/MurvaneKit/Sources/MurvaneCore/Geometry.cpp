// Geometry helpers.
#include "MurvaneCore/Geometry.h"

#include <algorithm>
#include <cmath>

namespace murvane::Geometry {

// Pure functions that compute new points, sizes and rectangles from their arguments; no state is
// shared and no argument is changed, so calls can come in any order. Fitting and filling compare
// two width-to-height ratios, keep one side and derive the other, and the rectangle forms then
// re-centre the result on the original. Ratios are taken as 0, or the call returns early, where a
// zero height would otherwise be a divisor.
QPointF flipped(const QPointF &point, const QRectF &rect) { return {point.x(), rect.y() + rect.height() - point.y()}; }
QPointF ceiled(const QPointF &point) { return {std::ceil(point.x()), std::ceil(point.y())}; }
QPointF floored(const QPointF &point) { return {std::floor(point.x()), std::floor(point.y())}; }
QPointF rounded(const QPointF &point) { return {std::round(point.x()), std::round(point.y())}; }
QSizeF ceiled(const QSizeF &size) { return {std::ceil(size.width()), std::ceil(size.height())}; }
QSizeF floored(const QSizeF &size) { return {std::floor(size.width()), std::floor(size.height())}; }
QSizeF rounded(const QSizeF &size) { return {std::round(size.width()), std::round(size.height())}; }

// The fractions are floored to whole units, so parts may not add up to the full width: for 101 the
// half is 50, and two halves leave 1 over.
double halfWidth(const QRectF &rect) { return std::floor(rect.width() / 2); }
double thirdWidth(const QRectF &rect) { return std::floor(rect.width() / 3); }
double quarterWidth(const QRectF &rect) { return std::floor(rect.width() / 4); }
double halfHeight(const QRectF &rect) { return std::floor(rect.height() / 2); }
double quarterHeight(const QRectF &rect) { return std::floor(rect.height() / 4); }
double area(const QRectF &rect) { return rect.width() * rect.height(); }

double overlapRatio(const QRectF &rect, const QRectF &other)
{
    const QRectF intersection = rect.intersected(other);
    if (intersection.isEmpty())
        return 0;
    // The shared area is measured against the mean of the two areas. Two 10 by 10 squares offset
    // by 5 along x share 50, and 50 / 100 gives 0.5.
    const double halfSum = (area(rect) + area(other)) / 2;
    return halfSum > 0 ? area(intersection) / halfSum : 0;
}

QRectF scaled(const QRectF &rect, const QSizeF &from, const QSizeF &to)
{
    // Both dimensions of `from` are divisors below, so a zero in either gives an empty rectangle.
    if (from.width() == 0 || from.height() == 0)
        return {};
    // Only the size is scaled; the origin stays put. A width of 50 taken from 200 to 300 becomes
    // floor(50 * 300 / 200) = 75.
    return {rect.topLeft(), QSizeF(std::floor(rect.width() * to.width() / from.width()),
                                   std::floor(rect.height() * to.height() / from.height()))};
}

// Moves the rectangle instead of resizing it: with width 30 and maxX 100, x becomes 70.
QRectF withMaxX(const QRectF &rect, double maxX) { return {maxX - rect.width(), rect.y(), rect.width(), rect.height()}; }
QRectF withMaxY(const QRectF &rect, double maxY) { return {rect.x(), maxY - rect.height(), rect.width(), rect.height()}; }

QRectF following(const QRectF &rect, const QRectF &from, const QRectF &to)
{
    // A rectangle that coincides with `from` takes on the size of `to` as well; any other one
    // keeps its own size and moves by the distance between the two origins.
    if (rect == from)
        return to;
    return rect.translated(to.x() - from.x(), to.y() - from.y());
}

QRectF inset(const QRectF &rect, const QMarginsF &insets) { return rect.marginsRemoved(insets); }

QRectF insetBy(const QRectF &rect, double dx, double dy)
{
    // Each side moves by the full amount, hence the doubling: width 100 with dx 10 becomes 80.
    // Negative amounts grow the rectangle.
    return {rect.x() + dx, rect.y() + dy, rect.width() - 2 * dx, rect.height() - 2 * dy};
}

std::pair<QRectF, QRectF> divided(const QRectF &rect, double coordinate, RectEdge edge)
{
    const bool horizontal = edge == RectEdge::minX || edge == RectEdge::maxX;
    const double extent = horizontal ? rect.width() : rect.height();
    double distance = 0;
    switch (edge) {
    case RectEdge::minX: distance = coordinate - rect.x(); break;
    case RectEdge::minY: distance = coordinate - rect.y(); break;
    case RectEdge::maxX: distance = rect.x() + rect.width() - coordinate; break;
    case RectEdge::maxY: distance = rect.y() + rect.height() - coordinate; break;
    }
    // Clamping keeps both parts inside the rectangle when the coordinate lies outside it; one part
    // then has zero extent. std::clamp needs the upper bound not to be below the lower, so the
    // extent must not be negative.
    distance = std::clamp(distance, 0.0, extent);
    const double rest = extent - distance;
    switch (edge) {
    case RectEdge::minX:
        return {{rect.x(), rect.y(), distance, rect.height()}, {rect.x() + distance, rect.y(), rest, rect.height()}};
    case RectEdge::maxX:
        // The slice lies against the far edge, so it starts after the remainder. With x 10, width
        // 100 and coordinate 40, distance is 70 and rest 30: the slice spans 40 to 110, the
        // remainder 10 to 40.
        return {{rect.x() + rest, rect.y(), distance, rect.height()}, {rect.x(), rect.y(), rest, rect.height()}};
    case RectEdge::minY:
        return {{rect.x(), rect.y(), rect.width(), distance}, {rect.x(), rect.y() + distance, rect.width(), rest}};
    case RectEdge::maxY:
        return {{rect.x(), rect.y() + rest, rect.width(), distance}, {rect.x(), rect.y(), rect.width(), rest}};
    }
    return {};
}

QRectF centeredHorizontally(const QRectF &rect, const QRectF &container)
{
    // A rectangle wider than the container overhangs equally on both sides: 140 in a container of
    // 100 at x 0 starts at -20.
    return {container.x() + (container.width() - rect.width()) / 2, rect.y(), rect.width(), rect.height()};
}

QRectF centeredVertically(const QRectF &rect, const QRectF &container)
{
    return {rect.x(), container.y() + (container.height() - rect.height()) / 2, rect.width(), rect.height()};
}

QRectF centered(const QRectF &rect, const QRectF &container)
{
    return centeredVertically(centeredHorizontally(rect, container), container);
}

QRectF aspectFit(const QRectF &rect, double ratio)
{
    QSizeF size = rect.size();
    const double own = rect.height() != 0 ? rect.width() / rect.height() : 0;
    // The result never outgrows the rectangle for a positive ratio. For 200 by 100 and ratio 1,
    // own is 2, so the width drops to 100 and centring puts it 50 in from the left.
    if (ratio < own)
        size.setWidth(rect.height() * ratio);
    else if (ratio > own)
        size.setHeight(rect.width() / ratio);
    return centered(QRectF(rect.topLeft(), size), rect);
}

QRectF aspectFit(const QRectF &rect, const QRectF &ratioOf)
{
    return aspectFit(rect, ratioOf.height() != 0 ? ratioOf.width() / ratioOf.height() : 0);
}

QRectF aspectFill(const QRectF &rect, const QSizeF &size)
{
    if (hasZeroDimension(size))
        return rect;
    const double ratio = size.width() / size.height();
    const double own = rect.height() != 0 ? rect.width() / rect.height() : 0;
    QSizeF result = rect.size();
    // The side that is too short is enlarged, so the result can extend past the rectangle: 200 by
    // 100 filled with a square size becomes 200 by 200, starting 50 above.
    if (ratio < own)
        result.setHeight(rect.width() * size.height() / size.width());
    else if (ratio > own)
        result.setWidth(rect.height() * size.width() / size.height());
    return centered(QRectF(rect.topLeft(), result), rect);
}

QRectF clamped(const QRectF &rect, const QRectF &bounds)
{
    QRectF result = rect;
    if (result.width() > bounds.width()) {
        // setX moves the left edge and keeps the right one, which alters the width, so setWidth
        // has to come after it.
        result.setX(bounds.x());
        result.setWidth(bounds.width());
    } else if (result.x() < bounds.x()) {
        // A rectangle that fits is shifted with its width intact, which is why moveLeft is used
        // here and not setX.
        result.moveLeft(bounds.x());
    } else if (result.x() + result.width() > bounds.x() + bounds.width()) {
        result.moveLeft(bounds.x() + bounds.width() - result.width());
    }
    if (result.height() > bounds.height()) {
        result.setY(bounds.y());
        result.setHeight(bounds.height());
    } else if (result.y() < bounds.y()) {
        result.moveTop(bounds.y());
    } else if (result.y() + result.height() > bounds.y() + bounds.height()) {
        result.moveTop(bounds.y() + bounds.height() - result.height());
    }
    return result;
}

QRectF aspectFitRect(const QSizeF &box, const QSizeF &size)
{
    return aspectFit(QRectF(QPointF(0, 0), box), size.height() != 0 ? size.width() / size.height() : 0);
}

QRectF aspectFillRect(const QSizeF &box, const QSizeF &size)
{
    return aspectFill(QRectF(QPointF(0, 0), box), size);
}

QSizeF fitted(const QSizeF &size, double ratio)
{
    const double own = size.height() != 0 ? size.width() / size.height() : 0;
    // 100 by 50 with ratio 1 gives 50 by 50; with ratio 4 it gives 100 by 25.
    if (ratio < own)
        return {size.height() * ratio, size.height()};
    if (ratio > own)
        return {size.width(), size.width() / ratio};
    return size;
}

QSizeF fitted(const QSizeF &size, const QSizeF &ratio)
{
    return fitted(size, ratio.height() != 0 ? ratio.width() / ratio.height() : 0);
}

QSizeF filled(const QSizeF &size, const QSizeF &ratio)
{
    if (hasZeroDimension(ratio))
        return size;
    const double r = ratio.width() / ratio.height();
    const double own = size.height() != 0 ? size.width() / size.height() : 0;
    // The opposite choice to fitted: 100 by 50 with ratio 1 to 1 grows to 100 by 100, and with 4
    // to 1 to 200 by 50.
    if (r < own)
        return {size.width(), size.width() / r};
    if (r > own)
        return {size.height() * r, size.height()};
    return size;
}

bool hasZeroDimension(const QSizeF &size) { return size.width() == 0 || size.height() == 0; }

QSizeF plus(const QSizeF &size, const QMarginsF &insets)
{
    return {size.width() + insets.left() + insets.right(), size.height() + insets.top() + insets.bottom()};
}

QSizeF minus(const QSizeF &size, const QMarginsF &insets)
{
    // There is no lower limit, so insets larger than the size give negative dimensions.
    return {size.width() - insets.left() - insets.right(), size.height() - insets.top() - insets.bottom()};
}

} // namespace murvane::Geometry

namespace murvane::Rounding {

double standard()
{
    return 10;
}

} // namespace murvane::Rounding
