// One frame of the island's outline, the path it makes, and the kind of a change of presentation.
#pragma once

#include "MurvaneUI/Notch/NotchPresentation.h"

#include <QPainterPath>
#include <QSizeF>

namespace murvane {

// In the drawing view's coordinates: y grows downwards, y = 0 is the screen's top edge.
struct NotchIslandGeometry
{
    double centerX = 0;
    double width = 0;
    double height = 0;
    double bottomRadius = 0;
    double shoulder = 0;
    double bulge = 0;
    double ripple = 0;
    double ripplePhase = 0;

    bool isEmpty() const { return width < 1 || height < 0.5; }
    friend bool operator==(const NotchIslandGeometry &, const NotchIslandGeometry &) = default;
};

namespace NotchIslandShape {
// The filled outline: flared shoulders, rounded bottom corners, and a bottom edge that may sag and wave.
QPainterPath path(const NotchIslandGeometry &geometry);
// The outline's lower edge at `x`: the y below which nothing is filled in that column (the rounded
// corners, then the bottom edge); NaN outside the island's sides. Matches `path` to a hundredth of
// a point, without building it.
double bottomEdge(const NotchIslandGeometry &geometry, double x);
} // namespace NotchIslandShape

struct NotchTransition
{
    enum class Kind { none, grow, shrink, emerge, retract };

    int id = 0;
    Kind kind = Kind::none;

    NotchTransition() = default;
    NotchTransition(int id, NotchLayout::Presentation from, NotchLayout::Presentation to, QSizeF fromSize, QSizeF toSize);

    friend bool operator==(const NotchTransition &, const NotchTransition &) = default;
};

} // namespace murvane
