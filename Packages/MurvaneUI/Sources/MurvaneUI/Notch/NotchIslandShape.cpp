// The island's outline and the classification of its changes.
#include "MurvaneUI/Notch/NotchIslandShape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace murvane {

// Builds the island's closed outline clockwise from the left shoulder, while bottomEdge() computes
// the lower boundary of the same shape for one column. Both repeat the same formulas for corner
// radius, sag and ripple, so a change to one has to be made in the other. NotchTransition is
// separate: it names a change first by the presentations involved, then by area.
QPainterPath NotchIslandShape::path(const NotchIslandGeometry &g)
{
    QPainterPath path;
    if (g.isEmpty())
        return path;
    const double h = g.width / 2;
    const double L = g.centerX - h;
    const double R = g.centerX + h;
    const double H = g.height;
    // The radius is cut to half the width and to the height so the corners cannot cross; the
    // shoulder takes what height is left, up to 24. Height 32, radius 14 and shoulder 24 give a
    // shoulder of 18.
    const double r = std::max(0.0, std::min({g.bottomRadius, h, H}));
    const double s = std::clamp(std::min(g.shoulder, H - r), 0.0, 24.0);

    path.moveTo(L - s, 0);
    if (s > 0)
        path.quadTo(L, 0, L, s);
    path.lineTo(L, H - r);
    if (r > 0)
        path.arcTo(QRectF(L, H - 2 * r, 2 * r, 2 * r), 180, 90);

    const double u = (R - r) - (L + r);
    // A is the sag at the middle, since 4t(1-t) is 1 at t = 0.5. A flat run of 200 and a height of
    // 100 at bulge 1 give 12.
    const double A = std::min({u * 0.06, H * 0.16, 16.0}) * g.bulge;
    const double v = std::min({u * 0.04, H * 0.2, g.ripple});
    if (u > 4 && v > 0.05) {
        constexpr double pi = std::numbers::pi;
        for (int i = 1; i <= 40; ++i) {
            const double t = i / 40.0;
            const double x = (L + r) + u * t;
            const double d = std::abs(x - g.centerX) / std::max(h, 1.0);
            // The weight k*k*(3-2k) stills the wave at the centre and lets it reach full strength
            // at 35 % of the half width; sin(pi t) brings it to zero where the corners join.
            const double k = std::min(d / 0.35, 1.0);
            const double y = H + 4 * A * t * (1 - t) + v * std::sin(pi * t) * k * k * (3 - 2 * k) * std::sin(g.ripplePhase + 2 * pi * d);
            path.lineTo(x, y);
        }
    } else if (std::abs(A) > 0.01) {
        // A control point 2A below puts the curve's middle A below, the same parabola as
        // bottomEdge() uses.
        path.quadTo(g.centerX, H + 2 * A, R - r, H);
    } else {
        path.lineTo(R - r, H);
    }

    if (r > 0)
        path.arcTo(QRectF(R - 2 * r, H - 2 * r, 2 * r, 2 * r), 270, 90);
    path.lineTo(R, s);
    if (s > 0)
        path.quadTo(R, 0, R + s, 0);
    path.closeSubpath();
    return path;
}

double NotchIslandShape::bottomEdge(const NotchIslandGeometry &g, double x)
{
    const double h = g.width / 2;
    const double L = g.centerX - h;
    const double R = g.centerX + h;
    if (g.isEmpty() || x < L || x > R)
        return std::numeric_limits<double>::quiet_NaN();
    const double H = g.height;
    const double r = std::max(0.0, std::min({g.bottomRadius, h, H}));
    if (x < L + r) {
        const double dx = (L + r) - x;
        return H - r + std::sqrt(std::max(0.0, r * r - dx * dx));
    }
    if (x > R - r) {
        const double dx = x - (R - r);
        return H - r + std::sqrt(std::max(0.0, r * r - dx * dx));
    }
    const double u = (R - r) - (L + r);
    // The corners meet with no run between them, so u cannot be divided by.
    if (u <= 0)
        return H;
    const double A = std::min({u * 0.06, H * 0.16, 16.0}) * g.bulge;
    const double v = std::min({u * 0.04, H * 0.2, g.ripple});
    const double t = (x - (L + r)) / u;
    double y = H + 4 * A * t * (1 - t);
    if (u > 4 && v > 0.05) {
        constexpr double pi = std::numbers::pi;
        const double d = std::abs(x - g.centerX) / std::max(h, 1.0);
        const double k = std::min(d / 0.35, 1.0);
        y += v * std::sin(pi * t) * k * k * (3 - 2 * k) * std::sin(g.ripplePhase + 2 * pi * d);
    } else if (std::abs(A) <= 0.01) {
        y = H;
    }
    return y;
}

NotchTransition::NotchTransition(int id, NotchLayout::Presentation from, NotchLayout::Presentation to, QSizeF fromSize,
                                 QSizeF toSize)
    : id(id)
{
    using P = NotchLayout::Presentation;
    const double fromArea = fromSize.width() * fromSize.height();
    const double toArea = toSize.width() * toSize.height();
    // The order decides the overlaps: hidden to minimized emerges, and minimized to hidden
    // retracts. Areas count when none of these cases applies.
    if (from == P::hidden && to != P::hidden)
        kind = Kind::emerge;
    else if (to == P::minimized)
        kind = Kind::retract;
    else if (to == P::hidden && from != P::hidden)
        kind = Kind::retract;
    else if (from == P::minimized && to != P::hidden)
        kind = Kind::emerge;
    else if (std::abs(fromArea - toArea) < 1)
        kind = Kind::none;
    else if (fromArea < toArea)
        kind = Kind::grow;
    else
        kind = Kind::shrink;
}

} // namespace murvane
