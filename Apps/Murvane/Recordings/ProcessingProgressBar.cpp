// The processing progress bar.
#include "Murvane/Recordings/ProcessingProgressBar.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/Views/Motion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace murvane::Recordings {

ProcessingProgressBar::ProcessingProgressBar(float progress, float total, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_total(total)
    , m_shown(fraction(progress, total))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

double ProcessingProgressBar::fraction(float progress, float total)
{
    const double quotient = double(progress) / double(total);
    // A quotient that is not a number (0 / 0) is not above 0.
    if (!(quotient > 0))
        return 0;
    return quotient > 1 ? 1 : quotient;
}

void ProcessingProgressBar::setProgress(float progress, float total)
{
    const double before = targetFraction();
    m_progress = progress;
    m_total = total;
    const double after = targetFraction();
    if (after == before)
        return;
    // From where the fill is now, also when an earlier slide is still on its way.
    const double from = m_shown;
    Motion::animate(this, "slide", slideSeconds, QEasingCurve::InOutQuad, [this, from, after](double t) {
        m_shown = from + (after - from) * t;
        update();
    });
}

void ProcessingProgressBar::runShimmer()
{
    // The highlight runs from -0.5 to 1.5 in each pass and starts over from -0.5. The passes are read
    // off one long linear run, so that they keep their length however the frames fall; a run that
    // ends starts the next. Under reduced motion the highlight rests off the fill.
    if (Motion::isReduced()) {
        Motion::stop(this, "shimmer");
        m_shimmerPhase = -0.5;
        update();
        return;
    }
    constexpr double passes = shimmerPassesPerRun;
    Motion::animate(this, "shimmer", shimmerSeconds * passes, QEasingCurve::Linear, [this](double t) {
        m_shimmerPhase = -0.5 + 2 * std::fmod(t * passes, 1.0);
        update();
        if (t >= 1 && isVisible())
            runShimmer();
    });
}

void ProcessingProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    runShimmer();
}

void ProcessingProgressBar::hideEvent(QHideEvent *event)
{
    Motion::stop(this, "shimmer");
    QWidget::hideEvent(event);
}

void ProcessingProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double radius = h / 2;
    // The track: the secondary text colour at 20 %.
    QColor track = palette().color(QPalette::PlaceholderText);
    track.setAlphaF(0.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);

    const double fillWidth = w * m_shown;
    if (!(fillWidth > 0))
        return;
    const QRectF fill(0, 0, fillWidth, h);
    QPainterPath shape;
    shape.addRoundedRect(fill, radius, radius);
    painter.setClipPath(shape);
    QLinearGradient colours(fill.topLeft(), fill.topRight());
    colours.setColorAt(0, Color::Murvane::yellow());
    colours.setColorAt(1, Color::Murvane::orange());
    painter.fillRect(fill, colours);
    // The highlight: clear, white at 35 %, clear, over 0.4 of the fill's width from the phase.
    QLinearGradient shine(QPointF(fillWidth * m_shimmerPhase, 0), QPointF(fillWidth * (m_shimmerPhase + 0.4), 0));
    shine.setColorAt(0, QColor(255, 255, 255, 0));
    shine.setColorAt(0.5, QColor(255, 255, 255, 89));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(fill, shine);
    // The glow at the front edge: a soft white disc 2.5 × the height, half a height past the edge.
    const QPointF centre(fillWidth - 2.5 * h / 2 + h / 2, h / 2);
    QRadialGradient glow(centre, 1.25 * h + h);
    glow.setColorAt(0, QColor(255, 255, 255, 128));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(fill, glow);
}

} // namespace murvane::Recordings
