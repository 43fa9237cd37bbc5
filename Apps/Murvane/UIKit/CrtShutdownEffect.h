// A view vanishing like a switched-off picture tube: it collapses into a thin line, the line shrinks
// to nothing, and a yellow wash and glow flare up and die away, all driven by one progress value
// from 0 (untouched) to 1 (gone).
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QString>

#include <functional>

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
// The wash's corner radius and the glow's radius (points).
constexpr double washCornerRadius = 12;
constexpr double glowRadius = 12;
// Draws the content's snapshot into `target` at a progress: the snapshot scaled about its centre,
// the wash over the whole unscaled frame (rounded by `washCornerRadius`), and beneath both the
// glow, their shadow in yellow over `glowRadius`.
void draw(QPainter &painter, const QImage &content, const QRectF &target, double progress);
// Paints `paint` (which draws into `target`) through the effect at a progress: at once when the
// progress is 0, else as a snapshot folded away.
void drawPainted(QPainter &painter, const QRectF &target, double progress,
                 const std::function<void(QPainter &)> &paint);

// How long entering or leaving the collapsing set takes, ease-in-out (seconds).
constexpr double collapseDuration = 0.55;
// Moves the progress of every id towards 1 when it is in `collapsing` and back towards 0 when it is
// not, from wherever it is, over `collapseDuration`; ids back at 0 leave `progress`. `progress`
// belongs to `owner`, and so does the animation; `repaint` runs on every step.
void animateCollapse(QObject *owner, QHash<QString, double> &progress, const QSet<QString> &collapsing,
                     std::function<void()> repaint);

} // namespace murvane::CrtShutdownEffect
