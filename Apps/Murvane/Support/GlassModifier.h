// The card look many views share: the palette's surface colour in a rounded rectangle, clipped to
// it, with a one-pixel border just inside the edge.
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace murvane {

struct GlassModifier
{
    double cornerRadius = 12;

    // Paints the card behind a view's content; `dark` picks the palette of the appearance.
    void paint(QPainter &painter, const QRectF &rect, bool dark) const;
    // Whether the widget's appearance is dark (its window colour).
    static bool isDark(const QWidget &widget);
};

} // namespace murvane
