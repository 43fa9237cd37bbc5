/*
 * Stacks owner-painted cards in a scroller, tells single from double clicks, and draws the wrapped
 * texts and frames used on cards. relayout() asks the owner for the count and heights and turns
 * them into sorted tops; painting and hit-testing search those tops, so they show a changed list
 * only after reload(). Card positions are content coordinates: the scroll offset is added to mouse
 * points and subtracted when painting. Measuring and painting wrapped text share one line breaker,
 * so both arrive at the same lines.
 */
#include "Murvane/LibraryViews/LibraryCardColumn.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace murvane::LibraryViews {

LibraryCardColumn::LibraryCardColumn(Options options, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_options(std::move(options))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, moves arrive only while a button is held, and cards would not react to a
    // plain hover.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // Calls the owner's count and cardHeight from inside the constructor, so what those callbacks
    // read must exist before the column is created.
    relayout();
}

void LibraryCardColumn::reload()
{
    relayout();
    viewport()->update();
}

// The last card's bottom plus the bottom margin; an empty list still has its two margins, 0 + 8
// with the defaults.
double LibraryCardColumn::contentHeight() const
{
    if (m_tops.isEmpty())
        return m_options.topMargin + m_options.bottomMargin;
    return m_tops.last() + m_heights.last() + m_options.bottomMargin;
}

// Places the cards from the top down, with spacing between cards but not after the last. With the
// default margins and heights 60 and 80 the tops are 0 and 64 and the content is 64 + 80 + 8 = 152
// high; a viewport of 100 then scrolls from 0 to 52. Missing callbacks and negative results count
// as zero.
void LibraryCardColumn::relayout()
{
    const int count = m_options.count ? std::max(0, m_options.count()) : 0;
    const double width = std::max(0.0, double(viewport()->width()) - 2 * m_options.horizontalMargin);
    m_tops.resize(count);
    m_heights.resize(count);
    double y = m_options.topMargin;
    for (int i = 0; i < count; ++i) {
        const double height = m_options.cardHeight ? std::max(0.0, m_options.cardHeight(i, width)) : 0;
        m_tops[i] = y;
        m_heights[i] = height;
        y += height + (i + 1 < count ? m_options.spacing : 0);
    }
    // The list may have shrunk under a resting pointer, so a hovered index past the new end is
    // dropped.
    if (m_hovered && *m_hovered >= count)
        m_hovered.reset();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(contentHeight())) - viewport()->height()));
}

QRectF LibraryCardColumn::cardRect(int index) const
{
    if (index < 0 || index >= m_tops.size())
        return {};
    return {m_options.horizontalMargin, m_tops[index],
            std::max(0.0, double(viewport()->width()) - 2 * m_options.horizontalMargin), m_heights[index]};
}

// Finds the last card whose top is at or above the point, then checks its rectangle. With cards at
// 0 to 60 and 64 to 144, a point at 62 picks the first card but falls in the gap, so there is no
// hit; the side margins miss in the same way.
std::optional<int> LibraryCardColumn::cardAt(QPoint viewportPosition) const
{
    const double y = viewportPosition.y() + verticalScrollBar()->value();
    // The first card whose bottom lies below the point.
    const auto it = std::lower_bound(m_tops.begin(), m_tops.end(), y, [](double top, double value) { return top <= value; });
    if (it == m_tops.begin())
        return std::nullopt;
    const int index = int(std::distance(m_tops.begin(), it)) - 1;
    if (!cardRect(index).contains(QPointF(viewportPosition.x(), y)))
        return std::nullopt;
    return index;
}

void LibraryCardColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_options.paintCard)
        return;
    const double offset = verticalScrollBar()->value();
    const double bottom = offset + viewport()->height();
    // The search gives the first card starting below the offset, and the one before it may still
    // reach into view. With tops 0, 64 and 148 and an offset of 70 it finds index 2, so painting
    // starts at 1.
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), offset);
    int index = first == m_tops.begin() ? 0 : int(std::distance(m_tops.begin(), first)) - 1;
    for (; index < m_tops.size() && m_tops[index] < bottom; ++index) {
        const QRectF rect = cardRect(index).translated(0, -offset);
        // The starting card may have ended above the viewport when the offset falls in a gap.
        if (rect.bottom() < 0)
            continue;
        painter.save();
        // Keeps a card's painting off its neighbours, with one pixel to spare for the antialiased
        // edge.
        painter.setClipRect(rect.adjusted(-1, -1, 1, 1));
        m_options.paintCard(&painter, rect, index, m_hovered == index);
        painter.restore();
    }
}

void LibraryCardColumn::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Card heights depend on the width, so a new width moves every card below the first.
    relayout();
}

void LibraryCardColumn::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<int> hovered = cardAt(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

// Reports left clicks only; the right button reaches the owner through contextMenuEvent.
void LibraryCardColumn::mouseReleaseEvent(QMouseEvent *event)
{
    if (const std::optional<int> index = cardAt(event->position().toPoint()); index && m_options.onClicked
        && event->button() == Qt::LeftButton)
        m_options.onClicked(*index, event->button());
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LibraryCardColumn::leaveEvent(QEvent *event)
{
    if (m_hovered) {
        m_hovered.reset();
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void LibraryCardColumn::contextMenuEvent(QContextMenuEvent *event)
{
    if (const std::optional<int> index = cardAt(event->pos()); index && m_options.onContextMenu)
        m_options.onContextMenu(*index, event->globalPos());
}

// ---- Click resolver --------------------------------------------------------------------------

ClickResolver::ClickResolver(std::function<void(const QString &)> onSingle, std::function<void(const QString &)> onDouble)
    : m_onSingle(std::move(onSingle))
    , m_onDouble(std::move(onDouble))
{
}

// The scheduled work captures this object, so it must be cancelled before the object goes.
ClickResolver::~ClickResolver()
{
    reset();
}

// Milliseconds to seconds with a floor of 100 ms: 400 gives 0.4, and 50 gives 0.1.
double ClickResolver::intervalSeconds()
{
    return std::max(100, QApplication::doubleClickInterval()) / 1000.0;
}

void ClickResolver::reset()
{
    if (m_pending)
        Scheduler::shared().cancel(*m_pending);
    m_pending.reset();
    m_pendingId.reset();
}

// A second click on the waiting id cancels its single click and reports a double. A click on
// another id replaces the waiting one: A then B within the interval reports just B.
void ClickResolver::click(const QString &id)
{
    if (m_pending && m_pendingId == id) {
        reset();
        if (m_onDouble)
            m_onDouble(id);
        return;
    }
    reset();
    m_pendingId = id;
    m_pending = Scheduler::shared().schedule(intervalSeconds(), [this, id] {
        // Cleared before the callback runs, so a click made from inside it starts afresh.
        m_pending.reset();
        m_pendingId.reset();
        if (m_onSingle)
            m_onSingle(id);
    });
}

} // namespace murvane::LibraryViews

namespace murvane::LibraryViews {

namespace library_card_painting {

// Lays `text` out at `width`; the lines kept are at most `maxLines` (0: all).
struct Laid
{
    QList<QString> lines;
    double lineHeight = 0;
};

// Breaks the whole text first, because only the total number of lines tells whether the last kept
// one needs an ellipsis. Empty text or no width gives no lines.
Laid layOut(const QString &text, const QFont &font, double width, int maxLines)
{
    Laid laid;
    const QFontMetricsF metrics(font);
    laid.lineHeight = metrics.height();
    if (text.isEmpty() || width <= 0)
        return laid;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const bool last = maxLines > 0 && i == maxLines - 1 && ranges.size() > maxLines;
        if (last) {
            QString rest = text.mid(ranges[i].first).simplified();
            laid.lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        laid.lines.append(text.mid(ranges[i].first, ranges[i].second).trimmed());
    }
    return laid;
}

} // namespace library_card_painting

// Counts bare line heights. A card that paints with extraLineSpacing has to add that for the gaps
// itself.
double wrappedTextHeight(const QString &text, const QFont &font, double width, int maxLines)
{
    const auto laid = library_card_painting::layOut(text, font, width, maxLines);
    return laid.lines.size() * laid.lineHeight;
}

// The rectangle gives the left, top and width; its height does not limit the text. Three lines of
// 16 with 2 extra between them return 52.
double paintWrappedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                        const QColor &colour, int maxLines, double extraLineSpacing)
{
    const auto laid = library_card_painting::layOut(text, font, rect.width(), maxLines);
    painter.setFont(font);
    painter.setPen(colour);
    double y = rect.top();
    for (qsizetype i = 0; i < laid.lines.size(); ++i) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), laid.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         laid.lines[i]);
        y += laid.lineHeight + (i + 1 < laid.lines.size() ? extraLineSpacing : 0);
    }
    return y - rect.top();
}

double paintLine(QPainter &painter, double left, double top, double width, const QString &text, const QFont &font,
                 const QColor &colour)
{
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width));
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(left, top, std::max(0.0, width), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    return std::min(width, metrics.horizontalAdvance(shown));
}

void paintCardFrame(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &outline, double radius,
                    bool dashed)
{
    // Half a pixel inwards, so the one-pixel outline covers whole pixels inside the rectangle
    // instead of straddling its edge.
    const QRectF card = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPen pen(outline, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (dashed)
        pen.setDashPattern({5, 3});
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRoundedRect(card, radius, radius);
}

} // namespace murvane::LibraryViews
