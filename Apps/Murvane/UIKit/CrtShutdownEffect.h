// A view vanishing like a switched-off picture tube: it collapses into a thin line, the line shrinks
// to nothing, and a yellow wash and glow flare up and die away, all driven by one progress value
// from 0 (untouched) to 1 (gone).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

namespace murvane::CrtShutdownEffect {

struct Frame
{
    double scaleX = 1;
    double scaleY = 1;
    double washOpacity = 0; // 0 while progress is 0 (no overlay)
    double glowOpacity = 0; // 0 while progress is 0 (no shadow)
    double opacity = 1;
};

// The effect's values at a progress.
Frame frame(double progress);
// The system yellow of the wash and glow.
QColor yellow();
// Draws the content's snapshot into `target` at a progress (centred scale, wash over the unscaled
// frame clipped to radius 12 after scaling, glow around it).
void draw(QPainter &painter, const QImage &content, const QRectF &target, double progress);

} // namespace murvane::CrtShutdownEffect
