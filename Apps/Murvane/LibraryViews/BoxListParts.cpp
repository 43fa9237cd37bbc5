/*
 * Builds the shared pieces of the team and chat lists from plain Qt widgets. The functions hand
 * back widgets that the caller places in a layout and fills.
 */
#include "Murvane/LibraryViews/BoxListParts.h"

#include "Murvane/UIKit/NavigationChrome.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace murvane::LibraryViews {

MenuBoxButton::MenuBoxButton(BoxStyle style, std::function<void(QPoint)> onMenu, QWidget *parent)
    : BoxButton(style, parent)
    , m_onMenu(std::move(onMenu))
{
}

void MenuBoxButton::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_onMenu)
        m_onMenu(event->globalPos());
    event->accept();
}

void limitToTwoLines(QLabel *label)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Ignored lets the row set the width, so a long text wraps instead of forcing the list wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height is fixed, not a maximum: with a line spacing of 14 the label takes 28 pixels even
    // for a single word.
    label->setFixedHeight(label->fontMetrics().lineSpacing() * 2);
}

QScrollArea *makeRowsScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QWidget *makeCentredEmptyState(const CentredEmptyState &state, QWidget *parent)
{
    auto *column = new QWidget;
    column->setObjectName(state.objectName);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *parts = new QVBoxLayout(column);
    parts->setSpacing(state.spacing);
    // Without margins the layout keeps the style's own; an explicit zero QMargins would remove
    // them.
    if (state.margins)
        parts->setContentsMargins(*state.margins);
    parts->addWidget(symbolLabel(state.symbol, 32, ColorToken::textTertiary, column), 0, Qt::AlignHCenter);
    parts->addWidget(textLabel(state.title, 14, QFont::Medium, ColorToken::textMuted, column), 0, Qt::AlignHCenter);
    auto *subtitle = textLabel(state.subtitle, 12, QFont::Normal, ColorToken::textTertiary, column);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    // Added without an alignment, so the subtitle gets the column's full width to wrap in.
    parts->addWidget(subtitle);
    return centeredEmptyState(column, parent);
}

} // namespace murvane::LibraryViews
