// The copilot's glow. Its fade in and out is immediate: whether it shows is what matters.
#include "Murvane/Copilot/CopilotGradientGlow.h"

#include "Murvane/Copilot/CopilotViewModel.h"

#include <QConicalGradient>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace murvane::Copilot {

namespace copilotgradientglow_detail {

QElapsedTimer &glowClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace copilotgradientglow_detail

using namespace copilotgradientglow_detail;

const QGradientStops &GradientGlow::gradientStops()
{
    static const QGradientStops stops = [] {
        const QColor blue = QColor::fromRgbF(0.35f, 0.5f, 1.0f);
        const QColor violet = QColor::fromRgbF(0.55f, 0.3f, 1.0f);
        const QColor clear(0, 0, 0, 0);
        return QGradientStops{{0.00, clear},
                              {0.08, withAlpha(blue, 0.3)},
                              {0.18, blue},
                              {0.28, withAlpha(blue, 0.3)},
                              {0.38, clear},
                              {0.50, clear},
                              {0.58, withAlpha(violet, 0.3)},
                              {0.68, violet},
                              {0.78, withAlpha(violet, 0.3)},
                              {0.88, clear},
                              {1.00, clear}};
    }();
    return stops;
}

double GradientGlow::angle(double seconds)
{
    return std::fmod(seconds, turnSeconds) / turnSeconds * 360.0;
}

double GradientGlow::clockSeconds()
{
    return double(glowClock().nsecsElapsed()) / 1e9;
}

bool GradientGlow::isShown(const Status &status, bool hovering, bool occluded)
{
    if (status == Status::live(ViewMode::expanded))
        return false;
    if (hovering)
        return false;
    return !occluded;
}

double GradientGlow::cornerRadius(const Status &status)
{
    return status == Status::live(ViewMode::expanded) ? 22 : 24;
}

GradientGlow::GradientGlow(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    (void)glowClock();
    m_frame.setInterval(1000 / framesPerSecond);
    connect(&m_frame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    hide();
}

GradientGlow::~GradientGlow() = default;

void GradientGlow::setGlow(double cornerRadius, bool visible)
{
    m_cornerRadius = cornerRadius;
    if (visible == m_visible)
        return;
    m_visible = visible;
    setVisible(visible);
    if (visible)
        m_frame.start();
    else
        m_frame.stop();
}

void GradientGlow::paintEvent(QPaintEvent *)
{
    if (!m_visible)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QConicalGradient gradient(bounds.center(), angle(clockSeconds()));
    gradient.setStops(gradientStops());
    const QRectF ring = bounds.adjusted(2, 2, -2, -2);
    const double radius = std::min(m_cornerRadius - 2, ring.height() / 2);
    QPainterPath path;
    path.addRoundedRect(ring, radius, radius);
    QPainterPath outline;
    const double outer = std::min(m_cornerRadius, bounds.height() / 2);
    outline.addRoundedRect(bounds, outer, outer);
    painter.setClipPath(outline);
    // The halo: wider, fainter strokes under the line stand in for the blur.
    for (const auto &[width, opacity] : {std::pair{8.0, 0.12}, std::pair{5.0, 0.18}, std::pair{3.0, 0.25}}) {
        painter.setOpacity(opacity);
        painter.setPen(QPen(QBrush(gradient), width));
        painter.drawPath(path);
    }
    painter.setOpacity(1.0);
    painter.setPen(QPen(QBrush(gradient), 2));
    painter.drawPath(path);
}

} // namespace murvane::Copilot
