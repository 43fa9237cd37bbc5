// Short forms of geometry values. Points, sizes and rectangles written as lists of two, two and four
// numbers are QPointF{x, y}, QSizeF{w, h} and QRectF{x, y, w, h}; another count does not compile.
#pragma once

#include <QSizeF>

namespace murvane::Geometry {

// A square size from one number, used as both width and height.
constexpr QSizeF size(qreal side)
{
    return QSizeF(side, side);
}

} // namespace murvane::Geometry
