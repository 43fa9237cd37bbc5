// CRT shutdown effect.
#include "Murvane/UIKit/CrtShutdownEffect.h"

#include "MurvaneUI/Views/Motion.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace murvane::CrtShutdownEffect {

// Two phases meet at 0.7: first the height shrinks to 0.005 at full width, then the width shrinks
// to 0 at that height. At 0.35 scaleY is 0.5025 and the glow 0.4; at 0.85 scaleX is 0.5 and the
// glow, past its peak of 0.8, is again 0.4.
Frame frame(double x)
{
    Frame f;
    f.scaleX = x < 0.7 ? 1.0 : 1.0 - std::max(0.0, (x - 0.7) / (1 - 0.7));
    f.scaleY = x < 0.7 ? 1.0 - 0.995 * x / 0.7 : 0.005;
    if (x > 0) {
        f.washOpacity = 0.6 * std::min(x / 0.7, 1.0);
        const double g = x < 0.7 ? x / 0.7 : 1.0 - (x - 0.7) / (1 - 0.7);
        f.glowOpacity = 0.8 * std::clamp(g, 0.0, 1.0);
    }
    f.opacity = x >= 1 ? 0.0 : 1.0;
    return f;
}

QColor yellow()
{
    return QColor(255, 204, 0);
}

namespace {

// The picture squashed about its centre, under the wash, which lies over the whole unscaled frame.
void drawScaledUnderWash(QPainter &painter, const QImage &content, const QRectF &target, const Frame &f)
{
    painter.save();
    // The painter applies these to a point in reverse order: the centre moves to the origin, the
    // scale acts there, and the centre moves back. Without the shifts the picture would shrink
    // towards the painter's origin.
    painter.translate(target.center());
    painter.scale(f.scaleX, f.scaleY);
    painter.translate(-target.center());
    painter.drawImage(target, content);
    painter.restore();
    if (f.washOpacity > 0) {
        QPainterPath wash;
        wash.addRoundedRect(target, washCornerRadius, washCornerRadius);
        QColor colour = yellow();
        colour.setAlphaF(f.washOpacity);
        painter.fillPath(wash, colour);
    }
}

} // namespace

void draw(QPainter &painter, const QImage &content, const QRectF &target, double progress)
{
    const Frame f = frame(progress);
    if (f.opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (f.glowOpacity > 0) {
        // The glow is the shadow of what the wash and the squashed picture cover together: their
        // coverage in yellow, blurred over the glow's radius, laid beneath them. Made on a smaller
        // picture for a wide blur (a glow holds no detail to lose).
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const qreal sigma = glowRadius / 2;
        // Three sigmas hold nearly all of a Gaussian blur: with sigma 6 the margin is 19 points on
        // each side, so the glow is not cut off at the target's edge.
        const int room = int(std::ceil(sigma * 3)) + 1;
        // Pixels of the glow picture per point. At a device ratio of 1 the divisor is 2 and at 2
        // it is 4, giving 0.5 both times; the lower bound of 1 keeps the picture from exceeding
        // device resolution.
        const qreal scale = ratio / std::max(1.0, std::floor(sigma * ratio / 3));
        const QRectF area = target.adjusted(-room, -room, room, room);
        QImage glow((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        {
            // The block ends this painter before the picture is read for blurring.
            QPainter inside(&glow);
            inside.setRenderHint(QPainter::Antialiasing);
            inside.setRenderHint(QPainter::SmoothPixmapTransform);
            inside.scale(scale, scale);
            inside.translate(-area.topLeft());
            drawScaledUnderWash(inside, content, target, f);
            inside.resetTransform();
            // SourceIn keeps the coverage drawn so far and replaces its colours with yellow,
            // multiplying the alpha by the glow's opacity. The transform is reset first so that
            // the rectangle counts in the picture's own pixels.
            inside.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor colour = yellow();
            colour.setAlphaF(f.glowOpacity);
            inside.fillRect(glow.rect(), colour);
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Sigma is converted to the small picture's pixels, and drawing into `area` stretches the
        // result back to full size.
        painter.drawImage(area, Motion::blurred(glow, sigma * scale));
        painter.restore();
    }
    drawScaledUnderWash(painter, content, target, f);
    painter.restore();
}

void drawPainted(QPainter &painter, const QRectF &target, double progress, const std::function<void(QPainter &)> &paint)
{
    if (progress <= 0) {
        paint(painter);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage picture((target.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter content(&picture);
        // Only the render hints carry over from the caller's painter; pen, brush and font start at
        // their defaults here, so `paint` has to set those it relies on.
        content.setRenderHints(painter.renderHints());
        // `paint` draws in the target's coordinates, while the picture starts at 0,0.
        content.translate(-target.topLeft());
        paint(content);
    }
    draw(painter, picture, target, progress);
}

void animateCollapse(QObject *owner, QHash<QString, double> &progress, const QSet<QString> &collapsing,
                     std::function<void()> repaint)
{
    QHash<QString, std::pair<double, double>> moves;
    // Start and end values are fixed here, so an id caught midway turns round without a jump: one
    // at 0.4 that leaves the set is at 0.2 when the eased time is 0.5.
    for (auto it = progress.cbegin(); it != progress.cend(); ++it)
        moves.insert(it.key(), {it.value(), collapsing.contains(it.key()) ? 1.0 : 0.0});
    for (const QString &id : collapsing) {
        if (!moves.contains(id))
            moves.insert(id, {0.0, 1.0});
    }
    // The steps write through this pointer after the function has returned, so the hash must
    // outlive the animation.
    QHash<QString, double> *values = &progress;
    Motion::animate(owner, "crtCollapse", collapseDuration, QEasingCurve::InOutQuad,
                    [values, moves, repaint = std::move(repaint)](double t) {
                        for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
                            const double value = it.value().first + (it.value().second - it.value().first) * t;
                            // Waiting for the last step matters, because an entering id also has
                            // the value 0 at the start and must not be dropped then.
                            if (t >= 1 && value <= 0)
                                values->remove(it.key());
                            else
                                values->insert(it.key(), value);
                        }
                        if (repaint)
                            repaint();
                    });
}

} // namespace murvane::CrtShutdownEffect
