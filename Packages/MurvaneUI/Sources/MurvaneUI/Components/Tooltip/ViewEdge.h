// Where a floating card goes relative to an anchor: above, below, beside, at a corner or over it,
// with fallbacks to the other side, a larger region and finally anywhere on the screen. The rules
// work on rectangles in Qt's global coordinates (y grows downwards: "top" is the smaller y).
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QWidget;

namespace murvane {

enum class ViewEdge {
    top,
    topLeadingHorizontal,
    topLeadingVertical,
    leading,
    bottomLeadingVertical,
    bottomLeadingHorizontal,
    bottom,
    bottomTrailingHorizontal,
    bottomTrailingVertical,
    trailing,
    topTrailingVertical,
    topTrailingHorizontal,
    center,
    centerLeading,
    centerTrailing,
    centerBottom,
    centerBottomLeading,
    centerBottomTrailing,
    centerTop,
    centerTopLeading,
    centerTopTrailing,
};

namespace ViewEdgePlacement {

struct Placeholder
{
    QPointF magnetLocation;
    QRectF availableSpace;
    friend bool operator==(const Placeholder &, const Placeholder &) = default;
};

// The anchor on screen (clipped to its window) and the visible frame of the window's screen.
struct ScreenGeometry
{
    QRectF anchor;
    QRectF visibleFrame;
    QRectF windowFrame;
    bool rightToLeft = false;
};

// The candidates in order of preference; those with an empty region are left out.
QList<Placeholder> placeholders(ViewEdge edge, const ScreenGeometry &geometry);
// The card's frame: the first candidate region it fits in, the card as near its magnet as the
// region allows; nothing when no region is large enough (logged).
std::optional<QRectF> screenRect(ViewEdge edge, QSizeF size, const ScreenGeometry &geometry);

// The same for a rectangle of a view (the view's coordinates); nothing, logged, when the view is
// not in a window on a screen.
std::optional<ScreenGeometry> screenGeometry(const QRectF &rect, const QWidget *view);
QList<Placeholder> placeholders(ViewEdge edge, const QRectF &rect, const QWidget *view);
std::optional<QRectF> screenRectWithSize(ViewEdge edge, QSizeF size, const QRectF &rect, const QWidget *view);

} // namespace ViewEdgePlacement

} // namespace murvane
