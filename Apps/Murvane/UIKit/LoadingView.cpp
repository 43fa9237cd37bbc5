// Loading indicator.
#include "Murvane/UIKit/LoadingView.h"

#include "Murvane/UIKit/DecorationTicker.h"

#include <QPainter>

#include <cmath>

namespace murvane {

// A pure function: the same arguments give the same frame, so it can be checked without a widget.
// The 0.65 leaves room for a fully swollen dot, which moves out by 0.15 of its size and reaches
// half its size further. In a 40 by 40 area the dot is 6.4, the radius 15.84, and at full swell
// 15.84 + 0.96 + 3.2 = 20, exactly the edge.
LoadingView::Geometry LoadingView::geometry(QSizeF area, std::optional<double> strokeWidth, std::optional<double> time)
{
    // Standing still, the ring rests upright with every dot half swollen.
    const double t = time.value_or(0);
    Geometry g;
    g.m = std::min(area.width(), area.height());
    g.dotSize = strokeWidth.value_or(std::max(0.16 * g.m, 4.0));
    g.radius = std::max(g.m / 2 - 0.65 * g.dotSize, 0.0);
    const double turn = t / 2.5;
    // One turn takes 2.5 seconds, so a time of 1 gives 0.4 of a turn, 144 degrees. Subtracting the
    // floor keeps the result from 0 up to 360 for negative times too.
    g.rotation = (turn - std::floor(turn)) * 360.0;
    for (int i = 0; i < dotCount; ++i) {
        const double p = std::fmod(t + pulseDelays[i], 1.4) / 1.4;
        // fmod keeps the sign of its first argument, so a negative time would otherwise leave the
        // phase below 0.
        const double phase = p < 0 ? p + 1 : p;
        // A triangle wave: phase 0.25 gives 0.5, 0.5 gives 1 and 0.75 gives 0.5 again.
        const double q = !time ? 0.5 : phase < 0.5 ? 2 * phase : 2 * (1 - phase);
        const double offset = g.radius + 0.15 * g.dotSize * q;
        const double angle = (i * 360.0 / dotCount + g.rotation) * M_PI / 180.0;
        // Upward by the offset, then turned clockwise about the ring's centre.
        Dot dot;
        dot.centre = QPointF(offset * std::sin(angle), -offset * std::cos(angle));
        dot.side = g.dotSize * (0.45 + 0.55 * q);
        dot.opacity = 0.35 + 0.65 * q;
        g.dots.append(dot);
    }
    return g;
}

LoadingView::LoadingView(QString loadingMessage, std::optional<double> strokeWidth, QColor loadingColor, QWidget *parent)
    : QWidget(parent)
    , m_loadingMessage(std::move(loadingMessage))
    , m_strokeWidth(strokeWidth)
    , m_loadingColor(std::move(loadingColor))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void LoadingView::showEvent(QShowEvent *)
{
    DecorationTicker::shared(DecorationTicker::Kind::loading).attach(this);
}

void LoadingView::hideEvent(QHideEvent *)
{
    DecorationTicker::shared(DecorationTicker::Kind::loading).detach(this);
}

void LoadingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    const Geometry g = geometry(QSizeF(size()), m_strokeWidth, movingDecorationTime());
    const QFontMetricsF metrics(font());
    const bool caption = !m_loadingMessage.isEmpty();
    const double stackHeight = g.m + (caption ? g.dotSize / 2 + metrics.height() : 0);
    const double top = (height() - stackHeight) / 2;
    const QPointF centre(width() / 2.0, top + g.m / 2);
    painter.setPen(Qt::NoPen);
    for (const Dot &dot : g.dots) {
        QColor colour = m_loadingColor;
        // Scales the colour's own alpha, so a translucent loading colour stays translucent in
        // proportion.
        colour.setAlphaF(colour.alphaF() * dot.opacity);
        painter.setBrush(colour);
        painter.drawEllipse(centre + dot.centre, dot.side / 2, dot.side / 2);
    }
    if (caption) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(0, top + g.m + g.dotSize / 2, width(), metrics.height()), Qt::AlignCenter, m_loadingMessage);
    }
}

} // namespace murvane
