// Line-wrapping placement of chips.
#include "MurvaneUI/Notch/NotchFlowLayout.h"

#include <QWidget>

#include <cmath>
#include <limits>

namespace murvane {

// Places items in wrapped lines at their hinted sizes, without stretching them. Both static
// functions walk the sizes by the same wrapping rule, one to measure and one to place, so
// heightForWidth() and setGeometry() break lines alike for the same width; a change to one must be
// made in the other. The layout owns the items it is given and deletes them when it goes.
NotchFlowLayout::NotchFlowLayout(double spacing, QWidget *parent) : QLayout(parent), m_flowSpacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

NotchFlowLayout::~NotchFlowLayout()
{
    // takeAt() answers an empty list with null, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSizeF NotchFlowLayout::sizeThatFits(std::optional<double> proposedWidth, const QList<QSizeF> &sizes, double spacing)
{
    const double limit = proposedWidth.value_or(std::numeric_limits<double>::infinity());
    double x = 0, widest = 0, y = 0, lineHeight = 0;
    for (const QSizeF &size : sizes) {
        // An item wider than the limit still gets its line: without x > 0 an empty line would come
        // before it. Limit 100, spacing 6, widths 60, 30, 40: the first two end at 96, and 40
        // starts a second line.
        if (x + size.width() > limit && x > 0) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + spacing;
        // x already includes the gap after this item, which does not count towards the width.
        widest = std::max(widest, x - spacing);
        lineHeight = std::max(lineHeight, size.height());
    }
    return {widest, y + lineHeight};
}

QList<QPointF> NotchFlowLayout::placements(const QRectF &bounds, const QList<QSizeF> &sizes, double spacing)
{
    QList<QPointF> result;
    double x = bounds.left(), y = bounds.top(), lineHeight = 0;
    for (const QSizeF &size : sizes) {
        if (x > bounds.left() && x + size.width() > bounds.left() + bounds.width()) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        result.append(QPointF(x, y));
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    return result;
}

void NotchFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int NotchFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *NotchFlowLayout::itemAt(int index) const
{
    // value() gives null past the end, which is how Qt's walks over a layout stop.
    return m_items.value(index);
}

QLayoutItem *NotchFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QSizeF> NotchFlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items)
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

QSize NotchFlowLayout::sizeHint() const
{
    return sizeThatFits(std::nullopt, itemSizes(), m_flowSpacing).toSize();
}

QSize NotchFlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->sizeHint());
    return size;
}

int NotchFlowLayout::heightForWidth(int width) const
{
    return int(std::ceil(sizeThatFits(width, itemSizes(), m_flowSpacing).height()));
}

void NotchFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QSizeF> sizes = itemSizes();
    const QList<QPointF> points = placements(QRectF(rect), sizes, m_flowSpacing);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(QRect(points.at(i).toPoint(), sizes.at(i).toSize()));
}

} // namespace murvane
