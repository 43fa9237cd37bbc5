// Outlines with individually rounded corners.
#include "MurvaneUI/Extensions/PathAdditions.h"

namespace murvane::PathAdditions {

// Builds rectangle outlines with chosen rounded corners, and translates outlines to and from lists
// of drawing steps. Borders combine two such outlines, an outer and an inner one, into a single
// path to fill. The two translations are not exact opposites: a quadratic step comes back as a
// cubic one, since QPainterPath stores only moves, lines and cubics.
QPainterPath path(const QRectF &rect, const QList<RectCorner> &roundedCorners, qreal radius)
{
    // Radius 20 on a 100 by 30 rectangle gives min(20, 50, 15) = 15, so neighbouring arcs can meet
    // but not overlap. A negative radius gives 0, which leaves every corner sharp.
    const qreal limit = std::max<qreal>(0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    auto radiusOf = [&](RectCorner corner) { return roundedCorners.contains(corner) ? limit : 0; };
    const qreal topLeading = radiusOf(RectCorner::topLeading);
    const qreal topTrailing = radiusOf(RectCorner::topTrailing);
    const qreal bottomLeading = radiusOf(RectCorner::bottomLeading);
    const qreal bottomTrailing = radiusOf(RectCorner::bottomTrailing);

    // Clockwise on screen from the middle of the bottom edge, as a rounded rectangle is drawn.
    QPainterPath outline;
    outline.moveTo(rect.center().x(), rect.bottom());
    outline.lineTo(rect.left() + bottomLeading, rect.bottom());
    // Qt measures arc angles counterclockwise from three o'clock, so 270 is the bottom of the
    // circle and a sweep of -90 runs clockwise on screen to its left side. Each arc begins where
    // the line before it stopped, so arcTo adds no visible connecting line.
    if (bottomLeading > 0)
        outline.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottomLeading, 2 * bottomLeading, 2 * bottomLeading),
                      270, -90);
    outline.lineTo(rect.left(), rect.top() + topLeading);
    if (topLeading > 0)
        outline.arcTo(QRectF(rect.left(), rect.top(), 2 * topLeading, 2 * topLeading), 180, -90);
    outline.lineTo(rect.right() - topTrailing, rect.top());
    if (topTrailing > 0)
        outline.arcTo(QRectF(rect.right() - 2 * topTrailing, rect.top(), 2 * topTrailing, 2 * topTrailing), 90, -90);
    outline.lineTo(rect.right(), rect.bottom() - bottomTrailing);
    if (bottomTrailing > 0)
        outline.arcTo(QRectF(rect.right() - 2 * bottomTrailing, rect.bottom() - 2 * bottomTrailing, 2 * bottomTrailing,
                             2 * bottomTrailing),
                      0, -90);
    outline.closeSubpath();
    return outline;
}

QList<PathElement> elements(const QPainterPath &outline)
{
    QList<PathElement> result;
    QPointF subpathStart;
    qsizetype subpathFirst = -1; // index in `result` of the current subpath's move
    // QPainterPath records no close, so one is inferred when a subpath ends exactly at its start.
    // Move (0,0), lines to (10,0), (10,10) and (0,0) become move, line, line, close. A final curve
    // is kept and the close is added after it.
    auto closeIfBackAtStart = [&] {
        if (subpathFirst < 0 || result.size() - subpathFirst < 2)
            return;
        const PathElement &last = result.last();
        if (last.points.isEmpty() || last.points.last() != subpathStart)
            return;
        if (last.kind == PathElement::Kind::lineTo)
            result.removeLast();
        result.append({PathElement::Kind::closeSubpath, {}});
    };
    for (int index = 0; index < outline.elementCount(); ++index) {
        const QPainterPath::Element element = outline.elementAt(index);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            // Must run before the start and index are overwritten, as it judges the subpath that
            // has just ended.
            closeIfBackAtStart();
            subpathStart = element;
            subpathFirst = result.size();
            result.append({PathElement::Kind::moveTo, {element}});
            break;
        case QPainterPath::LineToElement:
            result.append({PathElement::Kind::lineTo, {element}});
            break;
        case QPainterPath::CurveToElement:
            // A cubic takes three consecutive elements: first control point, second control point,
            // end point. The two data elements are consumed here, and a cubic cut short is
            // dropped.
            if (index + 2 < outline.elementCount()) {
                result.append({PathElement::Kind::curveTo,
                                {element, outline.elementAt(index + 1), outline.elementAt(index + 2)}});
                index += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // No further move follows the last subpath, so it is checked here.
    closeIfBackAtStart();
    return result;
}

QPainterPath path(const QList<PathElement> &elements)
{
    QPainterPath outline;
    for (const PathElement &element : elements) {
        const QList<QPointF> &p = element.points;
        switch (element.kind) {
        case PathElement::Kind::moveTo:
            if (!p.isEmpty())
                outline.moveTo(p[0]);
            break;
        case PathElement::Kind::lineTo:
            if (!p.isEmpty())
                outline.lineTo(p[0]);
            break;
        case PathElement::Kind::quadCurveTo:
            if (p.size() >= 2) {
                // The cubic with control points two thirds of the way from each end to the control point.
                const QPointF start = outline.currentPosition();
                // From (0,0) with control point (3,3) to (6,0), the cubic's control points are
                // (2,2) and (4,2).
                outline.cubicTo(start + 2.0 / 3.0 * (p[0] - start), p[1] + 2.0 / 3.0 * (p[0] - p[1]), p[1]);
            }
            break;
        case PathElement::Kind::curveTo:
            if (p.size() >= 3)
                outline.cubicTo(p[0], p[1], p[2]);
            break;
        case PathElement::Kind::closeSubpath:
            outline.closeSubpath();
            break;
        }
    }
    return outline;
}

QPainterPath roundedPath(const QRectF &rect, qreal radius, const std::optional<QList<RectCorner>> &roundedCorners)
{
    QPainterPath outline;
    if (!roundedCorners)
        outline.addRoundedRect(rect, radius, radius);
    else if (roundedCorners->isEmpty())
        outline.addRect(rect);
    else
        return path(rect, *roundedCorners, radius);
    return outline;
}

QPainterPath insideBand(const QRectF &rect, qreal radius, qreal width, const std::optional<QList<RectCorner>> &roundedCorners)
{
    QPainterPath band = roundedPath(rect, radius, roundedCorners);
    // A 100 by 40 rectangle with radius 8 and width 2 has an inner outline of 96 by 36 with radius
    // 6. At width 20 the inner height is 0, so no hole is cut and the whole shape is filled.
    const QRectF inner = rect.adjusted(width, width, -width, -width);
    // The inner edge of a band of constant width around a corner of radius r is a corner of r - w.
    if (inner.isValid())
        band.addPath(roundedPath(inner, std::max<qreal>(0, radius - width), roundedCorners));
    // Points inside both outlines are crossed twice and stay empty. Both outlines run the same way
    // round, so a winding fill would paint the centre too.
    band.setFillRule(Qt::OddEvenFill);
    return band;
}

} // namespace murvane::PathAdditions
