// The fill and inside border of a control's rounded shape, drawn from a pixmap cache shared by all
// controls: a form of fields or a row of buttons of one size and look rasterises its shape once
// (and once more after a theme change) instead of once per control and paint.
#pragma once

#include "MurvaneUI/Extensions/PathAdditions.h"

#include <QColor>

#include <optional>

class QPainter;

namespace murvane::ShapeCache {

struct Shape
{
    QRectF rect;
    qreal radius = 0;
    std::optional<QList<RectCorner>> roundedCorners;
    std::optional<QColor> fill;
    std::optional<QColor> border;
    qreal borderWidth = 0;
};

// Draws the shape's fill and, when it has a border colour and a width, the band of that width just
// inside its edge. Antialiased, at the painter's device pixel ratio.
void draw(QPainter &painter, const Shape &shape);

} // namespace murvane::ShapeCache
