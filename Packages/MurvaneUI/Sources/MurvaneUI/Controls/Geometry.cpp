// Corner outlines and the text-sized layout metrics.
#include "MurvaneUI/Controls/Geometry.h"

#include "MurvaneUI/TextSize.h"

namespace murvane {

// Turns a set of corners into a painter path, and a text size into one of three metric values.
// With a partial set the path visits the four corners in turn, and each corner is either a curve
// or a plain point, so an empty set gives a simple rectangle.
QPainterPath roundedRectPath(const QRectF &rect, qreal cornerRadius, Corners corners)
{
    QPainterPath path;
    if (corners == Corners::all) {
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        return path;
    }
    const qreal w = rect.width();
    const qreal h = rect.height();
    // With radius 4 in a 100 x 40 rectangle, d is 8 and the bottom right curve runs from (92, 0)
    // to (100, 8).
    const qreal d = 2 * cornerRadius;
    path.moveTo(w, 0);
    if (corners.contains(Corners::bottomRight)) {
        path.lineTo(w - d, 0);
        path.cubicTo(QPointF(w, 0), QPointF(w, 0), QPointF(w, d));
    } else {
        path.lineTo(w, 0);
    }
    if (corners.contains(Corners::topRight)) {
        // The top edge is y = h here, because y grows upward.
        path.lineTo(w, h - d);
        path.cubicTo(QPointF(w, h), QPointF(w, h), QPointF(w - d, h));
    } else {
        path.lineTo(w, h);
    }
    if (corners.contains(Corners::topLeft)) {
        path.lineTo(d, h);
        path.cubicTo(QPointF(0, h), QPointF(0, h), QPointF(0, h - d));
    } else {
        path.lineTo(0, h);
    }
    if (corners.contains(Corners::bottomLeft)) {
        path.lineTo(0, d);
        path.cubicTo(QPointF(0, 0), QPointF(0, 0), QPointF(d, 0));
    } else {
        path.lineTo(0, 0);
    }
    return path;
}

namespace {

double layoutMetricBySize(double small, double medium, double large)
{
    // Nothing is cached: whoever stored a metric must ask again after the text size changes.
    return TextSized<double>(small, medium, large).value(TextSizeSetting::current());
}

} // namespace

namespace LayoutMetrics {
double size48_56_60() { return layoutMetricBySize(48, 56, 60); }
double size22_26_31() { return layoutMetricBySize(22, 26, 31); }
double size18_22_26() { return layoutMetricBySize(18, 22, 26); }
double size16_20_24() { return layoutMetricBySize(16, 20, 24); }
double size32_36_40() { return layoutMetricBySize(32, 36, 40); }
double size24_28_32() { return layoutMetricBySize(24, 28, 32); }
double size40() { return 40; }
double size38() { return 38; }
double size28_30_32() { return layoutMetricBySize(28, 30, 32); }
double size56() { return 56; }
} // namespace LayoutMetrics

} // namespace murvane
