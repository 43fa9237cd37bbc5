// CRT shutdown effect.
#include "Murvane/UIKit/CrtShutdownEffect.h"

#include "MurvaneUI/Views/Motion.h"

#include <QPainterPath>

#include <algorithm>

namespace murvane::CrtShutdownEffect {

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

void draw(QPainter &painter, const QImage &content, const QRectF &target, double progress)
{
    const Frame f = frame(progress);
    if (f.opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.center());
    painter.scale(f.scaleX, f.scaleY);
    painter.translate(-target.center());
    if (f.glowOpacity > 0) {
        // A soft ring of the glow around the squashed frame.
        QColor glow = yellow();
        for (int step = 12; step >= 1; --step) {
            glow.setAlphaF(f.glowOpacity * (1.0 - step / 13.0) / 6.0);
            QPainterPath ring;
            ring.addRoundedRect(target.adjusted(-step, -step, step, step), 12 + step, 12 + step);
            painter.fillPath(ring, glow);
        }
    }
    painter.drawImage(target, content);
    if (f.washOpacity > 0) {
        QPainterPath wash;
        wash.addRoundedRect(target, 12, 12);
        QColor colour = yellow();
        colour.setAlphaF(f.washOpacity);
        painter.fillPath(wash, colour);
    }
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
        content.setRenderHints(painter.renderHints());
        content.translate(-target.topLeft());
        paint(content);
    }
    draw(painter, picture, target, progress);
}

void animateCollapse(QObject *owner, QHash<QString, double> &progress, const QSet<QString> &collapsing,
                     std::function<void()> repaint)
{
    QHash<QString, std::pair<double, double>> moves;
    for (auto it = progress.cbegin(); it != progress.cend(); ++it)
        moves.insert(it.key(), {it.value(), collapsing.contains(it.key()) ? 1.0 : 0.0});
    for (const QString &id : collapsing) {
        if (!moves.contains(id))
            moves.insert(id, {0.0, 1.0});
    }
    QHash<QString, double> *values = &progress;
    Motion::animate(owner, "crtCollapse", collapseDuration, QEasingCurve::InOutQuad,
                    [values, moves, repaint = std::move(repaint)](double t) {
                        for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
                            const double value = it.value().first + (it.value().second - it.value().first) * t;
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
