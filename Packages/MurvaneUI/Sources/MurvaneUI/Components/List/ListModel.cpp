// Defaults of the list model and the walks over sections.
#include "MurvaneUI/Components/List/ListModel.h"

namespace murvane {

// Supplies what items, sections and row controllers inherit, and walks that read section->items()
// in order, so header items are not visited.
const QString ListItem::itemHeightChangedNotification = QStringLiteral("itemHeightChangedNotification");

ListItem::~ListItem() = default;

ListSection::~ListSection() = default;
ListPaginationStatusProvider::~ListPaginationStatusProvider() = default;

ListItemViewController::ListItemViewController(QObject *parent)
    : ViewController(parent)
{
}

ListItemViewController::~ListItemViewController() = default;

ListItemViewHeight ListItemViewController::height(qreal, const QVariant &)
{
    // A constant answer is cached by the list under reuse identifier and text size, so a
    // controller whose height depends on its item has to override this.
    return ListItemViewHeight::constant(56);
}

namespace ListSections {

void forEachItem(const QList<ListSectionPtr> &sections, const std::function<void(const ListItemPtr &)> &body)
{
    for (const ListSectionPtr &section : sections)
        for (const ListItemPtr &item : section->items())
            body(item);
}

// The walk stops at the first match and gives null when there is none. The predicate gets a
// reference, so sections must not contain null items.
ListItemPtr firstItem(const QList<ListSectionPtr> &sections, const std::function<bool(const ListItem &)> &predicate)
{
    for (const ListSectionPtr &section : sections)
        for (const ListItemPtr &item : section->items())
            if (predicate(*item))
                return item;
    return nullptr;
}

int itemCount(const QList<ListSectionPtr> &sections)
{
    int count = 0;
    for (const ListSectionPtr &section : sections)
        count += int(section->items().size());
    return count;
}

} // namespace ListSections

} // namespace murvane
