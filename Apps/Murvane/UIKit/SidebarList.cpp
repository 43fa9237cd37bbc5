// Sidebar list.
#include "Murvane/UIKit/SidebarList.h"

#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace murvane::SidebarList {

// Builds a column of tab rows and keeps one selected id in step between the list, its rows and
// listeners. A row is a button that paints its own fill and holds an item for icon, title and
// badge; hover and selection are set on the row, which passes them on to the item. A click travels
// from the row's tabChosen to the list, which updates the rows and then emits selectedTabChanged.
SelectableItem::SelectableItem(Tab tab, QWidget *parent)
    : QAbstractButton(parent)
    , m_tab(std::move(tab))
    , m_item(new Item({.title = m_tab.title, .icon = m_tab.icon}, this))
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_tab.title);
    // The item covers most of the button, so without this it would take the clicks and hover meant
    // for the row; the row forwards hover itself.
    m_item->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 8, 0);
    layout->addWidget(m_item);
    // A click bounces the row's symbol, drawn by the item frame by frame.
    m_item->setIconScale([this] { return m_effect.frame().scale; });
    connect(this, &QAbstractButton::clicked, this, [this] {
        ++m_tapTick;
        m_effect.tap(m_item, m_tapTick);
        Q_EMIT tabChosen(m_tab.id);
    });
}

void SelectableItem::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    m_item->setHovering(hovering);
    update();
}

void SelectableItem::setRowSelected(bool selected)
{
    m_selected = selected;
    m_item->setSelected(selected);
    update();
}

void SelectableItem::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void SelectableItem::leaveEvent(QEvent *)
{
    setHovering(false);
}

void SelectableItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    // Selection wins over hover, and a row with neither gets a transparent fill.
    if (m_selected)
        fill = paletteColor(ColorToken::surfaceSelected);
    else if (m_isHovering)
        fill = paletteColor(ColorToken::surfaceHover);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fill);
}

List::List(Options options, QWidget *parent)
    : QWidget(parent)
    , m_tabs(std::move(options.tabs))
    , m_selectedTab(std::move(options.selectedTab))
    , m_collapsed(options.isCollapsed)
    , m_badgeForTab(std::move(options.badgeForTab))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(2);
    if (options.header)
        layout->addWidget(options.header);
    for (const Tab &tab : std::as_const(m_tabs)) {
        auto *row = new SelectableItem(tab, this);
        row->setRowSelected(tab.id == m_selectedTab);
        row->item()->setCollapsed(m_collapsed);
        // The selection is written before the signal goes out, so a listener that reads
        // selectedTab() already gets the new id.
        connect(row, &SelectableItem::tabChosen, this, [this](const QString &id) {
            setSelectedTab(id);
            Q_EMIT selectedTabChanged(id);
        });
        layout->addWidget(row);
        m_rows.append(row);
    }
    // Without a footer the stretch takes the spare height and keeps the rows at the top.
    if (options.footer)
        layout->addWidget(options.footer);
    else
        layout->addStretch(1);
    refreshBadges();
}

// Emits nothing, so callers can set the selection without a feedback loop; an id that matches no
// tab leaves every row unselected.
void List::setSelectedTab(const QString &id)
{
    m_selectedTab = id;
    for (SelectableItem *row : std::as_const(m_rows))
        row->setRowSelected(row->tab().id == id);
}

// Asks the callback again for each tab, so call it whenever badge data changes; with no callback
// the badges are cleared.
void List::refreshBadges()
{
    for (SelectableItem *row : std::as_const(m_rows))
        row->item()->setBadge(m_badgeForTab ? m_badgeForTab(row->tab()) : std::nullopt);
}

} // namespace murvane::SidebarList
