// Outlines with individually rounded corners.
#include "MurvaneUI/Extensions/PathAdditions.h"

namespace murvane::PathAdditions {

QPainterPath path(const QRectF &rect, const QList<RectCorner> &roundedCorners, qreal radius)
{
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

} // namespace murvane::PathAdditions
