// The settings pages by category.
#include "Murvane/Settings/SettingsPages.h"

#include <QVBoxLayout>

namespace murvane::Settings {

// Supplies the empty column that pages start from and the factory that picks the builder for a
// category.
QWidget *pageColumn()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

RootView::PageFactory defaultPages()
{
    return [](Category category, RootView &root) -> QWidget * {
        switch (category) {
        case Category::general:
            return generalPage(root);
        case Category::notifications:
            return notificationsPage(root);
        case Category::recording:
            return recordingPage(root);
        case Category::storage:
            return storagePage(root);
        case Category::events:
            return eventsPage(root);
        case Category::connections:
            return connectionsPage(root);
        case Category::account:
            return accountPage(root);
        }
        // Reached only by a value that matches no case; it gives an empty column, not a null
        // pointer. Without a default, a compiler can report a category that has no case.
        return pageColumn();
    };
}

} // namespace murvane::Settings
