// A sidebar of selectable tabs: one row per tab (a sidebar list item), selection owned by the
// embedding view, an optional header above and footer below, an optional badge per tab and a
// collapsed mode that shows icons only. Rows are 48 high; the list never scrolls.
#pragma once

#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/SidebarListItem.h"

#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane::SidebarList {

// What a tab type gives the list: a stable id, a title and an icon (symbol name).
struct Tab
{
    QString id;
    QString title;
    QString icon;
    friend bool operator==(const Tab &, const Tab &) = default;
};

// One selectable row: the item, a bounce of its symbol on each click, the selected or hovered fill.
class SelectableItem : public QAbstractButton
{
    Q_OBJECT

public:
    SelectableItem(Tab tab, QWidget *parent = nullptr);
    Item *item() const { return m_item; }
    const Tab &tab() const { return m_tab; }
    void setHovering(bool hovering);
    void setRowSelected(bool selected);

Q_SIGNALS:
    void tabChosen(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Tab m_tab;
    Item *m_item;
    bool m_isHovering = false;
    bool m_selected = false;
    qint64 m_tapTick = 0;
    TapEffectPlayer m_effect{SymbolTapEffect::TapEffect::bounce};
};

class List : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QList<Tab> tabs;
        QString selectedTab;
        bool isCollapsed = false;
        QWidget *header = nullptr;
        QWidget *footer = nullptr;
        std::function<std::optional<BadgeData>(const Tab &)> badgeForTab;
    };

    explicit List(Options options, QWidget *parent = nullptr);

    QString selectedTab() const { return m_selectedTab; }
    void setSelectedTab(const QString &id);
    void refreshBadges();

Q_SIGNALS:
    // A click wrote the tab into the selection (also when it was selected already).
    void selectedTabChanged(const QString &id);

private:
    QList<Tab> m_tabs;
    QString m_selectedTab;
    bool m_collapsed;
    std::function<std::optional<BadgeData>(const Tab &)> m_badgeForTab;
    QList<SelectableItem *> m_rows;
};

} // namespace murvane::SidebarList
