// Journey progress bar.
#include "Murvane/Onboarding/JourneyProgressBar.h"

#include "MurvaneUI/Views/Motion.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace murvane {

namespace {
// Lays out a row of equal segments and moves their fills from one state to the next. segments() is
// the plain geometry behind the static painter that takes counts and behind shownSegments().
// setState() keeps the fills as shares of a segment, not as widths, so a resize during a change
// only needs fresh geometry. Its animation moves m_shown from m_from to the targets, and
// paintEvent() draws what shownSegments() makes of m_shown.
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
    // Gaps lie only between segments: 4 segments in a width of 200 get (200 - 12) / 4 = 47 each,
    // at 0, 51, 102 and 153. When the gaps alone exceed the width, the segments are 0 wide instead
    // of negative.
    const double segmentWidth = std::max(0.0, (width - kJourneyBarSpacing * (totalSegments - 1)) / totalSegments);
    for (int i = 0; i < totalSegments; ++i) {
        Segment segment;
        segment.x = i * (segmentWidth + kJourneyBarSpacing);
        segment.width = segmentWidth;
        // Later segments keep the default fill of 0. A currentSegment equal to totalSegments
        // therefore makes every segment full, and a negative one leaves them all empty.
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
    paint(painter, rect, segments(totalSegments, currentSegment, segmentProgress, rect.width()));
}

void JourneyProgressBar::paint(QPainter &painter, const QRectF &rect, const QList<Segment> &segments)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Segment &segment : segments) {
        const QRectF track(rect.left() + segment.x, rect.top(), segment.width, rect.height());
        painter.setBrush(QColor(255, 255, 255, int(0.06 * 255)));
        painter.drawRoundedRect(track, 2, 2);
        if (segment.fill <= 0)
            continue;
        // segments() doesn't clamp the progress, so the cap here keeps a value above 1 inside its
        // track.
        const QRectF fill(track.left(), track.top(), std::min(segment.fill, segment.width), track.height());
        if (segment.glowing) {
            // A soft glow: a few widening, fading outlines.
            for (int r = 4; r >= 1; --r) {
                // The alpha goes from 7 at r = 4 to 30 at r = 1, and the shapes overlap, so the
                // glow thickens towards the fill. It reaches 4 beyond the fill on each side.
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
    // A repeated state must not restart the running change. m_stated lets a first state of 0, 0, 0
    // through, although it equals the defaults.
    if (m_stated && totalSegments == m_total && currentSegment == m_current && segmentProgress == m_progress)
        return;
    m_total = totalSegments;
    m_current = currentSegment;
    m_progress = segmentProgress;
    // The fills as shares of a segment: the new targets, and the fills drawn now to start from.
    QList<double> targets;
    for (int i = 0; i < totalSegments; ++i)
        targets.append(i < currentSegment ? 1.0 : i == currentSegment ? segmentProgress : 0.0);
    if (!m_stated) {
        // The bar's first state is drawn as it is.
        m_stated = true;
        m_shown = targets;
        update();
        return;
    }
    m_from = m_shown;
    // Segments that are new start empty, and surplus ones are dropped.
    m_from.resize(targets.size(), 0.0);
    m_shown = m_from;
    QPointer<JourneyProgressBar> self(this);
    Motion::animate(this, "journeyBarFill", fillSeconds, QEasingCurve::Linear, [self, targets](double progress) {
        if (!self)
            return;
        // The targets belong to this change, but m_from and m_shown are shared with later calls
        // that may have shortened them, so both sizes bound the loop. From 0.4 to 0.6, a progress
        // of 0.5 gives 0.5.
        for (qsizetype i = 0; i < targets.size() && i < self->m_shown.size(); ++i)
            self->m_shown[i] = self->m_from[i] + (targets[i] - self->m_from[i]) * progress;
        self->update();
    });
    update();
}

QList<JourneyProgressBar::Segment> JourneyProgressBar::shownSegments() const
{
    QList<Segment> result = segments(m_total, m_current, m_progress, width());
    for (qsizetype i = 0; i < result.size(); ++i) {
        // A segment without an entry in m_shown is drawn empty.
        result[i].fill = m_shown.value(i, 0.0) * result[i].width;
        // The current segment glows as soon as it has any fill drawn.
        result[i].glowing = i == m_current && result[i].fill > 0;
    }
    return result;
}

void JourneyProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), shownSegments());
}

} // namespace murvane
