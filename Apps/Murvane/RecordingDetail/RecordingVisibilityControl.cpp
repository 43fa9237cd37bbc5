/*
 * Draws a row of labelled segments, one per option, and turns a left click on one of them into a
 * request to change the level. The geometry comes from segmentRects(), which sizing, painting and
 * hit testing share, so a change there moves all three together. A click goes through pick(),
 * which calls the owner's callback and then records an analytics event, but leaves m_current
 * alone. The highlight moves only when the owner calls setCurrentVisibility(), so a change the
 * owner turns down needs no rollback here.
 */
#include "Murvane/RecordingDetail/RecordingVisibilityControl.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace murvane::RecordingDetail {

namespace RecordingVisibilityControlFile {

constexpr int kSymbolSide = 10;
constexpr int kGap = 4;
constexpr int kPadding = 12;

} // namespace RecordingVisibilityControlFile

QColor teamVisibilityColor()
{
    return QColor(139, 92, 246);
}

// The list order is the order on screen from left to right, since segments are laid out and hit by
// index.
QList<RecordingVisibilityControl::Option> RecordingVisibilityControl::headerOptions()
{
    using V = Authorized::RecordingVisibility;
    return {{V::private_, QStringLiteral("Private"), QStringLiteral("lock")},
            {V::summaryOnly, QStringLiteral("Summary"), QStringLiteral("eye")},
            {V::team, QStringLiteral("Team"), QStringLiteral("person.2")}};
}

RecordingVisibilityControl::RecordingVisibilityControl(
        Authorized::RecordingVisibility currentVisibility,
        std::function<void(Authorized::RecordingVisibility)> onVisibilityChange, std::optional<QString> recordingId,
        QList<Option> options, QWidget *parent)
    : QWidget(parent)
    , m_current(currentVisibility)
    , m_onChange(std::move(onVisibilityChange))
    , m_recordingId(std::move(recordingId))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("visibilityControl"));
    // The font has to be set before the size is fixed below, because the segment widths are
    // measured with this widget's font metrics.
    setFont(appFont(11, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

// Does not call m_onChange, so the owner can use it from inside that callback without starting
// another change. The labels stay the same, so a repaint is enough and no new size is needed.
void RecordingVisibilityControl::setCurrentVisibility(Authorized::RecordingVisibility visibility)
{
    if (visibility == m_current)
        return;
    m_current = visibility;
    update();
}

QList<QRect> RecordingVisibilityControl::segmentRects() const
{
    using namespace RecordingVisibilityControlFile;
    QList<QRect> rects;
    int x = 0;
    for (int i = 0; i < m_options.size(); ++i) {
        // For a label 40 pixels wide this gives 12 + 10 + 4 + 40 + 12 = 78: the first segment
        // covers x 0 to 77, the separator takes 78 and the next segment starts at 79.
        const int width
                = kPadding + kSymbolSide + kGap + fontMetrics().horizontalAdvance(m_options[i].label) + kPadding;
        rects.append(QRect(x, 0, width, 30));
        x += width;
        // A separator after every segment but the last.
        if (i + 1 < m_options.size())
            x += 1;
    }
    return rects;
}

QSize RecordingVisibilityControl::sizeHint() const
{
    const QList<QRect> rects = segmentRects();
    // QRect::right() is left + width - 1, so the + 1 turns the last pixel's position back into a
    // width.
    return {rects.isEmpty() ? 0 : rects.last().right() + 1, 30};
}

void RecordingVisibilityControl::pick(Authorized::RecordingVisibility value)
{
    // Picking the level already shown neither calls the owner nor records an event.
    if (value == m_current)
        return;
    // The control must still exist when the callback returns, as m_recordingId is read afterwards.
    // The event is recorded even when no callback was given.
    if (m_onChange)
        m_onChange(value);
    const QString level = murvane::rawValue<Authorized::RecordingVisibility>(value);
    QVariantMap properties{{QStringLiteral("meta.info"), QStringLiteral("Change Visibility")},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                           {QStringLiteral("feature"), QStringLiteral("recording_edit")},
                           {QStringLiteral("screen"), QStringLiteral("recording")},
                           {QStringLiteral("placement"), QStringLiteral("recording")},
                           {QStringLiteral("action"), QStringLiteral("select")},
                           {QStringLiteral("metadata"), QString(QStringLiteral("visibility_") + level)}};
    if (m_recordingId)
        properties.insert(QStringLiteral("recording_id"), *m_recordingId);
    AnalyticsTracker::trackEvent(
            AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(properties)));
}

void RecordingVisibilityControl::paintEvent(QPaintEvent *)
{
    using namespace RecordingVisibilityControlFile;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel outline on pixel centres, so it lies wholly inside
    // the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, paletteColor(ColorToken::surfaceSecondary));
    painter.save();
    // The clip keeps the square tint of a selected first or last segment inside the rounded
    // corners.
    painter.setClipPath(shape);
    const QList<QRect> rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        const Option &option = m_options[i];
        const QRect &box = rects[i];
        const bool selected = option.value == m_current;
        const QColor foreground = selected
                ? (option.value == Authorized::RecordingVisibility::team ? teamVisibilityColor()
                                                                         : paletteColor(ColorToken::accent))
                : paletteColor(ColorToken::textTertiary);
        if (selected)
            painter.fillRect(box, withOpacity(foreground, 0.12));
        Symbols::draw(painter, option.icon, QRectF(box.left() + kPadding, 10, kSymbolSide, kSymbolSide), foreground);
        painter.setPen(foreground);
        painter.drawText(QRect(box.left() + kPadding + kSymbolSide + kGap, 0, box.width(), 30),
                         Qt::AlignVCenter | Qt::AlignLeft, option.label);
        if (i + 1 < rects.size())
            painter.fillRect(QRect(box.right() + 1, 0, 1, 30), paletteColor(ColorToken::borderSubtle));
    }
    // The clip is dropped before the outline is stroked; otherwise it would cut off the outer half
    // of the line.
    painter.restore();
    painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
    painter.drawPath(shape);
}

void RecordingVisibilityControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QRect> rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        // A release on a separator pixel lies in no rectangle and picks nothing.
        if (rects[i].contains(event->position().toPoint())) {
            pick(m_options[i].value);
            return;
        }
    }
}

} // namespace murvane::RecordingDetail
