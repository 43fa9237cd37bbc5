/*
 * Wraps items into rows for a layout whose height depends on its width. The static arrange does
 * the placing from plain sizes and sizeThatFits reads the height off its result; sizeHint,
 * heightForWidth and setGeometry go through these two with the items' size hints, so the height
 * reported and the rows placed come from one calculation.
 */
#include "Murvane/Tiles/DigestFlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace murvane::Tiles {

DigestFlowLayout::DigestFlowLayout(double spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

DigestFlowLayout::~DigestFlowLayout()
{
    // The layout owns its items and QLayout does not delete them. takeAt gives null once the list
    // is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QList<DigestFlowLayout::Placed> DigestFlowLayout::arrange(const QList<QSizeF> &sizes, double width, double spacing)
{
    QList<Placed> placed;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes.at(i);
        // The first item of a row never moves on, so one wider than the width overflows its row.
        if (x > 0 && x + size.width() > width) {
            // Widths 100, 100, 100 under a width of 220 with spacing 4: the second ends at 204 and
            // stays, the third would end at 308 and opens a new row at x 0.
            y += rowHeight + spacing;
            rowHeight = 0;
            x = 0;
        }
        placed.append({i, x, y, size.height()});
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    return placed;
}

QSizeF DigestFlowLayout::sizeThatFits(const QList<QSizeF> &sizes, double width, double spacing)
{
    const QList<Placed> placed = arrange(sizes, width, spacing);
    return QSizeF(width, placed.isEmpty() ? 0 : placed.last().y + placed.last().height);
}

void DigestFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *DigestFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSizeF> DigestFlowLayout::sizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items)
        sizes.append(item->sizeHint());
    return sizes;
}

QSize DigestFlowLayout::sizeHint() const
{
    const QSizeF size = sizeThatFits(sizes(), defaultWidth, m_spacing);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(contentsMargins());
}

QSize DigestFlowLayout::minimumSize() const
{
    // The widest and the tallest minimum of single items, not of a row, since the rows can wrap
    // down to one item each.
    QSize minimum;
    for (QLayoutItem *item : m_items)
        minimum = minimum.expandedTo(item->minimumSize());
    return minimum.grownBy(contentsMargins());
}

int DigestFlowLayout::heightForWidth(int width) const
{
    // The margins come off before wrapping and the vertical ones go back on after, matching the
    // inner rectangle that setGeometry fills.
    const QMargins margins = contentsMargins();
    return int(std::ceil(sizeThatFits(sizes(), width - margins.left() - margins.right(), m_spacing).height()))
            + margins.top() + margins.bottom();
}

void DigestFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect inside = rect.marginsRemoved(contentsMargins());
    const QList<QSizeF> itemSizes = sizes();
    for (const Placed &placed : arrange(itemSizes, inside.width(), m_spacing)) {
        const QSizeF size = itemSizes.at(placed.index);
        m_items.at(placed.index)
                ->setGeometry(QRect(inside.x() + int(placed.x), inside.y() + int(placed.y),
                                    int(std::ceil(size.width())), int(std::ceil(size.height()))));
    }
}

} // namespace murvane::Tiles
