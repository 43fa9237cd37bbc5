// List row backgrounds.
#include "MurvaneUI/Controls/InternalTableRowView.h"

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace murvane {

// Paints list row backgrounds and answers geometry questions for the table that holds such rows.
// The row's setters only store state and ask for a repaint; paintEvent reads the stored corners,
// separator flag, inset and highlight opacity, and takes its colours from the current theme each
// time, so a theme change needs no more than an update. Selection state and neighbour state may
// arrive in either order, since updateSelectionShape combines them whenever the row is selected.
// The table part relies on its subclass for row hit testing and the selected row.
InternalTableRowView::InternalTableRowView(QWidget *parent)
    : QWidget(parent)
{
    Theme::Proxy<InternalTableRowView>::proxy(this)->onThemeChange([](InternalTableRowView &row) { row.update(); });
}

InternalTableRowView::~InternalTableRowView() = default;

void InternalTableRowView::setSelected(bool selected)
{
    if (selected == m_isSelected)
        return;
    m_isSelected = selected;
    if (selected) {
        m_fade.reset();
        m_highlightOpacity = 0;
        // Needs m_isSelected already set, as it returns early for an unselected row; neighbour
        // flags stored before now take effect here.
        updateSelectionShape();
    }
    update();
}

void InternalTableRowView::setPreviousRowSelected(bool selected)
{
    m_previousSelected = selected;
    updateSelectionShape();
}

void InternalTableRowView::setNextRowSelected(bool selected)
{
    m_nextSelected = selected;
    updateSelectionShape();
}

void InternalTableRowView::updateSelectionShape()
{
    if (!m_isSelected)
        return;
    m_drawsTopSeparator = m_previousSelected;
    // A run of three selected rows gets rounded top corners on the first, none on the middle one
    // and rounded bottom corners on the last; a lone row rounds all four.
    if (m_previousSelected && !m_nextSelected)
        m_corners = Corners::bottomLeft | Corners::bottomRight;
    else if (!m_previousSelected && m_nextSelected)
        m_corners = Corners::topLeft | Corners::topRight;
    else if (m_previousSelected && m_nextSelected)
        m_corners = Corners();
    else
        m_corners = Corners::all;
    update();
}

void InternalTableRowView::setHighlighted(bool highlighted, double animationDuration)
{
    if (highlighted == m_isHighlighted)
        return;
    m_isHighlighted = highlighted;
    if (highlighted || animationDuration <= 0) {
        m_fade.reset();
        // A selected row records the hover but shows no highlight over its selection.
        m_highlightOpacity = highlighted && !m_isSelected ? 1 : 0;
        update();
        return;
    }
    // Fading starts from the opacity shown now, so a row whose highlight is already at 0 stays at
    // 0 throughout.
    const double from = m_highlightOpacity;
    QPointer<InternalTableRowView> self(this);
    m_fade = Animator::run({.duration = animationDuration, .context = this, .step = [self, from](qreal progress) {
                                if (!self)
                                    return;
                                self->m_highlightOpacity = from * (1 - progress);
                                self->update();
                            }, .reducible = true});
}

void InternalTableRowView::setSelectionHorizontalInset(double inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    update();
}

QRectF InternalTableRowView::selectionRect() const
{
    return QRectF(m_inset, 0, width() - 2 * m_inset, height());
}

void InternalTableRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::current();
    const QRectF area = selectionRect();
    if (m_isSelected) {
        // The corner set is unflipped (y up); the widget's y grows down.
        QPainterPath shape = roundedRectPath(QRectF(QPointF(0, 0), area.size()), 8, m_corners);
        if (m_corners != Corners::all) {
            QTransform flip;
            // Maps a shape point (px, py) to (x + px, y + height - py): in a row 24 high at y 0,
            // the shape's y 0 lands on 24, the row's bottom edge. With all corners rounded the
            // shape is symmetric and needs no flip.
            flip.translate(area.x(), area.y() + area.height());
            flip.scale(1, -1);
            shape = flip.map(shape);
        } else {
            // The shape keeps the row's selection inset on both sides.
            shape.translate(area.topLeft());
        }
        painter.fillPath(shape, theme.color(ThemeColorName::listSelectionBackground).wrappedColor());
        if (m_drawsTopSeparator)
            painter.fillRect(QRectF(area.x() + 16, area.y(), area.width() - 32, 1), theme.color(ThemeColorName::separator).wrappedColor());
    }
    if (m_highlightOpacity > 0) {
        // Set after the selection is painted, so the fade affects the highlight alone.
        painter.setOpacity(m_highlightOpacity);
        QPainterPath shape;
        shape.addRoundedRect(area, 8, 8);
        painter.fillPath(shape, theme.color(ThemeColorName::listHighlightBackground).wrappedColor());
    }
}

InternalTableView::InternalTableView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

int InternalTableView::clickedRow(QPointF globalPos) const
{
    const int row = rowAtPoint(mapFromGlobal(globalPos));
    return row >= 0 && row == selectedRow() ? row : -1;
}

QRectF InternalTableView::visibleRect() const
{
    ScrollView *scrollView = nullptr;
    // Stops at the nearest enclosing ScrollView, which need not have this table as its document;
    // in that case the table's whole rect is used instead of the clip bounds.
    for (QWidget *ancestor = parentWidget(); ancestor && !scrollView; ancestor = ancestor->parentWidget())
        scrollView = qobject_cast<ScrollView *>(ancestor);
    QRectF visible = scrollView && scrollView->documentView() == this ? scrollView->clipBounds() : QRectF(rect());
    if (m_shouldExtendVisibleRect && scrollView) {
        const EdgeInsets insets = scrollView->contentInsets();
        // A clip of y 100 and height 400 with insets of 20 above and 10 below becomes y 80 and
        // height 430.
        if (insets != EdgeInsets{})
            visible.adjust(-insets.left, -insets.top, insets.right, insets.bottom);
    }
    return visible;
}

} // namespace murvane
