/*
 * Wraps the caller's widget in a clickable box button that forwards clicks to the given action and
 * picks its fill afresh at each paint.
 */
#include "Murvane/LibraryViews/DropdownRow.h"

#include <QPainter>

namespace murvane::LibraryViews {

DropdownRow::DropdownRow(bool isSelected, std::function<void()> action, QWidget *content, QWidget *parent)
    : BoxButton({.radius = 6}, parent)
    , m_isSelected(isSelected)
{
    row()->setContentsMargins(8, 0, 8, 0);
    if (content)
        row()->addWidget(content, 1);
    setMinimumHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

Paint DropdownRow::fillFor(bool hovered, bool selected)
{
    // Hover is tested first, so a selected row under the pointer shows the hover fill; with
    // neither state the default Paint is returned.
    if (hovered)
        return Paint::of(ColorToken::surfaceHover);
    if (selected)
        return Paint::of(ColorToken::surfaceSelected);
    return {};
}

void DropdownRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    BoxStyle style = this->style();
    style.fill = fillFor(isHovered(), m_isSelected);
    paintBox(painter, rect(), style);
}

} // namespace murvane::LibraryViews
