// The item keeping of a layout that places its own few items: a list of them, owned and deleted
// with the layout; the subclass places them.
#pragma once

#include <QLayout>
#include <QList>

namespace murvane {

class ItemListLayout : public QLayout
{
public:
    explicit ItemListLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~ItemListLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }

protected:
    QList<QLayoutItem *> m_items;
};

} // namespace murvane
