// Journey progress bar.
#include "Murvane/Onboarding/JourneyProgressBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace murvane {

namespace {
constexpr double kJourneyBarSpacing = 4;
} // namespace

JourneyProgressBar::JourneyProgressBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("journeyProgressBar"));
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<JourneyProgressBar::Segment> JourneyProgressBar::segments(int totalSegments, int currentSegment, double segmentProgress,
                                                                double width)
{
    QList<Segment> result;
    if (totalSegments <= 0)
        return result;
    const double segmentWidth = std::max(0.0, (width - kJourneyBarSpacing * (totalSegments - 1)) / totalSegments);
    for (int i = 0; i < totalSegments; ++i) {
        Segment segment;
        segment.x = i * (segmentWidth + kJourneyBarSpacing);
        segment.width = segmentWidth;
        if (i < currentSegment)
            segment.fill = segmentWidth;
        else if (i == currentSegment)
            segment.fill = segmentProgress * segmentWidth;
        segment.glowing = i == currentSegment && segment.fill > 0;
        result.append(segment);
    }
    return result;
}

void JourneyProgressBar::paint(QPainter &painter, const QRectF &rect, int totalSegments, int currentSegment, double segmentProgress)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Segment &segment : segments(totalSegments, currentSegment, segmentProgress, rect.width())) {
        const QRectF track(rect.left() + segment.x, rect.top(), segment.width, rect.height());
        painter.setBrush(QColor(255, 255, 255, int(0.06 * 255)));
        painter.drawRoundedRect(track, 2, 2);
        if (segment.fill <= 0)
            continue;
        const QRectF fill(track.left(), track.top(), std::min(segment.fill, segment.width), track.height());
        if (segment.glowing) {
            // A soft glow: a few widening, fading outlines.
            for (int r = 4; r >= 1; --r) {
                painter.setBrush(QColor(255, 255, 255, int(0.3 * 255 / (r * 2.5))));
                painter.drawRoundedRect(fill.adjusted(-r, -r, r, r), 2 + r, 2 + r);
            }
        }
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, QColor(255, 255, 255, int((segment.glowing ? 0.55 : 0.45) * 255)));
        gradient.setColorAt(1, QColor(255, 255, 255, int((segment.glowing ? 0.75 : 0.65) * 255)));
        painter.setBrush(gradient);
        painter.drawRoundedRect(fill, 2, 2);
    }
    painter.restore();
}

void JourneyProgressBar::setState(int totalSegments, int currentSegment, double segmentProgress)
{
    if (totalSegments == m_total && currentSegment == m_current && segmentProgress == m_progress)
        return;
    m_total = totalSegments;
    m_current = currentSegment;
    m_progress = segmentProgress;
    update();
}

void JourneyProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_total, m_current, m_progress);
}

} // namespace murvane
