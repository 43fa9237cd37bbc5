// The rows of a menu on the toolkit's list: a menu item as a compact standard row (dimmed while
// disabled), a menu section as a standard section with a compact header.
#pragma once

#include "MurvaneUI/Components/List/DefaultListItem.h"
#include "MurvaneUI/Menus/MenuItem.h"

#include <QPointer>

#include <memory>

namespace murvane {

namespace menulist_detail {
class MenuRowView;
}

class MenuListItem : public DefaultListItem
{
public:
    enum class SizingStyle { commandPalette, dropdown };
    // The row height of a style: 56 for the command palette, 38 for a dropdown.
    static int height(SizingStyle style);

    MenuListItem(std::shared_ptr<MenuItem> menuItem, SizingStyle sizingStyle);
    static std::shared_ptr<MenuListItem> create(std::shared_ptr<MenuItem> menuItem, SizingStyle sizingStyle);

    const std::shared_ptr<MenuItem> &menuItem() const { return m_menuItem; }
    SizingStyle sizingStyle() const { return m_sizingStyle; }
    void setSizingStyle(SizingStyle style) { m_sizingStyle = style; }

    ListItemViewType viewType() const override;
    // Asked each time: a disabled item can be neither selected nor highlighted.
    bool isSelectable() const override { return m_menuItem->isEnabled(); }
    qreal selectionHorizontalInset() const override { return 8.0; }

private:
    std::shared_ptr<MenuItem> m_menuItem;
    SizingStyle m_sizingStyle;
};

// Paints a menu row: 18 points in from the left (the icon 12, 16 or 18 points by text size, the
// title 10 points after it), the accessory label or the first shortcut's key caps at the trailing
// side 16 points in, everything at a third of its strength while the item is disabled.
class MenuListItemViewController : public TypedListItemViewController<MenuListItem>
{
    Q_OBJECT

public:
    using TypedListItemViewController::TypedListItemViewController;
    ~MenuListItemViewController() override;

    void setSelected(bool selected) override;
    ListItemViewHeight height(qreal width, const QVariant &context) override;
    static qreal horizontalPadding() { return 16; }
    static qreal itemSpacing() { return 8; }

protected:
    void loadView() override;
    void update(const MenuListItem &item) override;

private:
    QPointer<menulist_detail::MenuRowView> m_row;
};

class MenuListHeaderItem : public DefaultListHeaderItem
{
public:
    using DefaultListHeaderItem::DefaultListHeaderItem;
    ListItemViewType viewType() const override;
};

// The standard header, closer to its rows: 28, 30 or 32 points high by text size, its title line
// 8 points below the top when a description follows.
class MenuListHeaderItemViewController : public DefaultListHeaderItemViewController
{
    Q_OBJECT

public:
    using DefaultListHeaderItemViewController::DefaultListHeaderItemViewController;
    static qreal topPadding() { return 8; }
    static qreal minimumHeight();

protected:
    qreal rowTopPadding() const override;
    qreal rowMinimumHeight() const override;
};

class MenuListSection : public DefaultListSection
{
public:
    using DefaultListSection::DefaultListSection;
    // A section of menu rows; a header comes only with `headerInfo`, and shares the section's id.
    static std::shared_ptr<MenuListSection> create(QString id, std::optional<HeaderInfo> headerInfo, QList<ListItemPtr> items);
    // Only the texts of `info` are kept (read now): the menu's header is always the plain one.
    static ListItemPtr makeHeaderItem(const QString &id, const HeaderInfo &info);
};

} // namespace murvane
