/*
 * Stacks items at fixed offsets and keeps widgets only for those near the visible part of the
 * parent. Appending records a position and grows the column without building anything; materialize
 * then finds the range in reach by binary search, drops widgets outside it and builds the missing
 * ones. Moves, resizes, showing and a resize of the watched parent all lead to materialize, which
 * relies on the items being in order from top to bottom.
 */
#include "Murvane/CalendarViews/AgendaColumn.h"

#include <QEvent>

#include <algorithm>

namespace murvane::CalendarScreens {

AgendaColumn::AgendaColumn(QMargins margins, QWidget *parent)
    : QWidget(parent)
    , m_margins(margins)
    , m_bottom(margins.top())
{
    setMinimumHeight(m_bottom + m_margins.bottom());
}

AgendaColumn::~AgendaColumn() = default;

// With a top margin of 10 and a bottom margin of 20, heights 40 and 60 give tops 10 and 50 and a
// minimum height of 130.
int AgendaColumn::append(int height, Make make)
{
    m_items.push_back({.top = m_bottom, .height = height, .make = std::move(make)});
    m_bottom += height;
    setMinimumHeight(m_bottom + m_margins.bottom());
    updateGeometry();
    return int(m_items.size()) - 1;
}

QSize AgendaColumn::sizeHint() const
{
    return {m_margins.left() + m_margins.right() + 320, m_bottom + m_margins.bottom()};
}

QSize AgendaColumn::minimumSizeHint() const
{
    return {m_margins.left() + m_margins.right(), m_bottom + m_margins.bottom()};
}

void AgendaColumn::drop(Item &item)
{
    if (!item.widget)
        return;
    // A widget holding the mouse (a press being dragged off screen) stays until it lets go.
    QWidget *grabber = QWidget::mouseGrabber();
    if (grabber && (grabber == item.widget || item.widget->isAncestorOf(grabber)))
        return;
    delete item.widget;
    // The null pointer tells materialize to call make again when the item returns.
    item.widget = nullptr;
}

void AgendaColumn::materialize()
{
    if (m_items.empty())
        return;
    // What the viewport shows, in this column's coordinates, and a screen either side of it so a
    // wheel notch or a page key finds its rows built.
    const QWidget *viewport = parentWidget();
    // The column scrolls by moving inside its parent, so -y() is the first visible row of pixels.
    // At y = -500 in a viewport 400 high, the reach is 100 to 1300.
    const int shown = viewport ? viewport->height() : height();
    const int from = viewport ? -y() : 0;
    const int reachTop = from - shown;
    const int reachBottom = from + 2 * shown;
    const auto byBottom = [](const Item &item, int top) { return item.top + item.height <= top; };
    // An item ending exactly at the reach's top is left out, as is one starting exactly at its
    // bottom.
    const auto begin = std::size_t(std::lower_bound(m_items.begin(), m_items.end(), reachTop, byBottom) - m_items.begin());
    const auto byTop = [](int bottom, const Item &item) { return bottom <= item.top; };
    const auto end = std::size_t(std::upper_bound(m_items.begin() + std::ptrdiff_t(begin), m_items.end(), reachBottom, byTop)
                                 - m_items.begin());
    for (std::size_t i = m_liveBegin; i < m_liveEnd; ++i)
        if (i < begin || i >= end)
            drop(m_items[i]);
    const int left = m_margins.left();
    const int columnWidth = std::max(0, width() - m_margins.left() - m_margins.right());
    for (std::size_t i = begin; i < end; ++i) {
        Item &item = m_items[i];
        if (!item.widget) {
            // Parented to the column, so Qt deletes it with the column; make must not return null.
            // The show() below is needed because a child added to a visible parent starts hidden.
            item.widget = item.make(this);
            item.widget->setGeometry(left, item.top, columnWidth, item.height);
            item.widget->show();
        } else if (item.widget->geometry() != QRect(left, item.top, columnWidth, item.height)) {
            item.widget->setGeometry(left, item.top, columnWidth, item.height);
        }
    }
    // Kept widgets outside the reach (held by the mouse) stay in the live range until dropped.
    std::size_t liveBegin = begin;
    std::size_t liveEnd = end;
    // If row 3 is held by the mouse while the reach moves to 40..64, the live range becomes 3..64,
    // so the next pass tries to drop row 3 again.
    for (std::size_t i = m_liveBegin; i < m_liveEnd; ++i)
        if (m_items[i].widget) {
            liveBegin = std::min(liveBegin, i);
            liveEnd = std::max(liveEnd, i + 1);
        }
    m_liveBegin = liveBegin;
    m_liveEnd = liveEnd;
}

bool AgendaColumn::event(QEvent *event)
{
    // The viewport's height decides the reach: follow the parent it is put into.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QWidget::event(event);
}

// Only reacts to the resize; the event still reaches the parent.
bool AgendaColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        materialize();
    return QWidget::eventFilter(watched, event);
}

void AgendaColumn::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    materialize();
}

void AgendaColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    materialize();
}

void AgendaColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    materialize();
}

} // namespace murvane::CalendarScreens
