// Insets of a rectangle's four edges, in the platform's order: top, left, bottom, right.
#pragma once

#include <QtGlobal>

namespace murvane {

struct EdgeInsets
{
    qreal top = 0;
    qreal left = 0;
    qreal bottom = 0;
    qreal right = 0;
    friend bool operator==(const EdgeInsets &, const EdgeInsets &) = default;
    EdgeInsets operator+(const EdgeInsets &o) const
    {
        return {top + o.top, left + o.left, bottom + o.bottom, right + o.right};
    }
    EdgeInsets operator-(const EdgeInsets &o) const
    {
        return {top - o.top, left - o.left, bottom - o.bottom, right - o.right};
    }
};

} // namespace murvane
