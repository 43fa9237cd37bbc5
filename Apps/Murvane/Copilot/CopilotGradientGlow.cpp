// The copilot's glow.
#include "Murvane/Copilot/CopilotGradientGlow.h"

#include "Murvane/Copilot/CopilotViewModel.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QConicalGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <utility>

namespace murvane::Copilot {

namespace copilotgradientglow_detail {

double glowClockOrigin()
{
    static const double origin = Clock::shared().monotonic();
    return origin;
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

QConicalGradient GradientGlow::frameGradient(const QPointF &centre, double seconds)
{
    // Qt's conic gradient runs anticlockwise from its angle: the stops are laid mirrored, from the
    // mirrored start, so that on screen they run (and turn) clockwise.
    static const QGradientStops mirrored = [] {
        QGradientStops stops;
        const QGradientStops &forward = gradientStops();
        for (auto stop = forward.crbegin(); stop != forward.crend(); ++stop)
            stops.append({1.0 - stop->first, stop->second});
        return stops;
    }();
    QConicalGradient gradient(centre, -angle(seconds));
    gradient.setStops(mirrored);
    return gradient;
}

double GradientGlow::clockSeconds()
{
    return Clock::shared().monotonic() - glowClockOrigin();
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
    (void)glowClockOrigin();
    m_frameSeconds = clockSeconds();
    // Each frame repaints only the band the ring covers (what lies inside it is unchanged), and
    // only the glow: what lies beneath it in the band comes from the backdrop's copy.
    m_backdrop = new DecorationBackdrop(this);
    hide();
}

GradientGlow::~GradientGlow() = default;

QPainterPath GradientGlow::ringPath() const
{
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = std::min(m_cornerRadius - 2, ring.height() / 2);
    QPainterPath path;
    path.addRoundedRect(ring, radius, radius);
    return path;
}

QRegion GradientGlow::ringBand()
{
    if (m_bandSize != size() || m_bandRadius != m_cornerRadius) {
        m_bandSize = size();
        m_bandRadius = m_cornerRadius;
        // The widest halo stroke, with a pixel to spare for antialiasing.
        QPainterPathStroker stroker;
        stroker.setWidth(10);
        m_band = QRegion();
        for (const QPolygonF &polygon : stroker.createStroke(ringPath()).toFillPolygons())
            m_band ^= QRegion(polygon.toPolygon(), Qt::OddEvenFill);
        m_band &= QRegion(rect());
    }
    return m_band;
}

void GradientGlow::setGlow(double cornerRadius, bool visible)
{
    const bool reshaped = cornerRadius != m_cornerRadius;
    m_cornerRadius = cornerRadius;
    if (reshaped)
        setMask(ringBand());
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible) {
        m_backdrop->setActive(true);
        show();
        // The ring turns on the shared clock, standing still while reduced motion is asked for.
        m_frameSeconds = clockSeconds();
        if (!m_frames)
            m_frames = Scheduler::shared().scheduleRepeating(
                    1.0 / framesPerSecond,
                    [this] {
                        if (Motion::isReduced())
                            return;
                        m_frameSeconds = clockSeconds();
                        m_backdrop->prepare();
                        update(ringBand());
                    },
                    this);
    }
    // It fades in and out; a hidden glow turns on with the clock, so it reappears where the turn
    // stands.
    const double from = m_opacity;
    const double to = visible ? 1.0 : 0.0;
    Motion::animate(this, "glowFade", fadeSeconds, QEasingCurve::InOutQuad, [this, from, to](double progress) {
        m_opacity = from + (to - from) * progress;
        if (progress >= 1 && !m_visible) {
            Scheduler::shared().cancel(std::exchange(m_frames, 0));
            m_backdrop->setActive(false);
            hide();
            return;
        }
        update(ringBand());
    });
}

void GradientGlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The glow draws in the band alone: the panel's inside is never its to paint.
    setMask(ringBand());
}

void GradientGlow::paintEvent(QPaintEvent *event)
{
    if (m_opacity <= 0 || m_backdrop->isTaking())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // The ring's shape (the halo's wider, fainter strokes under the crisp line, standing in for the
    // blur) changes only with the size and the radius: drawn once into a mask. Each frame fills the
    // turned gradient and keeps it where the mask is.
    m_glowMask.prepare(pixels, ratio, m_maskRadius != m_cornerRadius, [this](QPainter &mask) {
        const QRectF bounds = QRectF(rect());
        QPainterPath outline;
        const double outer = std::min(m_cornerRadius, bounds.height() / 2);
        outline.addRoundedRect(bounds, outer, outer);
        mask.setClipPath(outline);
        const QPainterPath path = ringPath();
        for (const auto &[width, opacity] :
             {std::pair{8.0, 0.12}, std::pair{5.0, 0.18}, std::pair{3.0, 0.25}, std::pair{2.0, 1.0}}) {
            mask.setOpacity(opacity);
            mask.setPen(QPen(Qt::white, width));
            mask.drawPath(path);
        }
    });
    m_maskRadius = m_cornerRadius;
    // Only the band the ring covers changes (the gradient is worked out pixel by pixel, and most of
    // the widget lies inside the ring): the frame is drawn there alone.
    const QRegion band = ringBand() & event->region();
    const QImage &frame = m_glowMask.conicFrame(frameGradient(QRectF(rect()).center(), m_frameSeconds));
    QPainter painter(this);
    painter.setClipRegion(band);
    m_backdrop->paint(painter);
    painter.setOpacity(m_opacity);
    painter.drawImage(0, 0, frame);
}

} // namespace murvane::Copilot
