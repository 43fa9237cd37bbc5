// The Connections page: a frame around the catalogue of services, handed the settings' calendar
// model so that the calendar sources shown here keep the Events page's calendar list current. It
// adds no title or margin of its own and scrolls its content itself.
#include "Murvane/Settings/SettingsPages.h"

#include "Murvane/Settings/SettingsCalendarSources.h"
#include "Murvane/Settings/SettingsSearch.h"

#include <QVBoxLayout>

namespace murvane::Settings {

QWidget *connectionsPage(RootView &root)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settingsConnectionsPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The calendar sources, with the same profile and calendar model as the Events page.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(contentPaddings.left() - highlightBleed, 0, contentPaddings.right() - highlightBleed,
                               contentPaddings.bottom());
    column->setSpacing(16);
    column->addWidget(new CalendarSourcesSection(root.profileModel(), &root.calendarViewModel()));
    column->addStretch(1);
    layout->addWidget(new SectionScrollProxy(content, page));
    return page;
}

} // namespace murvane::Settings
