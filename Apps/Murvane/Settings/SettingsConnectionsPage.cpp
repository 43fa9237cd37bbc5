// The Connections page: a frame around the Integrations page, handed the settings' calendar model
// so that the calendar sources shown there keep the Events page's calendar list current. It adds no
// title or margin of its own; the Integrations page scrolls its content itself.
#include "Murvane/Settings/SettingsPages.h"

#include "Murvane/Settings/SettingsIntegrationsPage.h"

#include <QVBoxLayout>

namespace murvane::Settings {

QWidget *connectionsPage(RootView &root)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settingsConnectionsPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(integrationsPage(root));
    return page;
}

} // namespace murvane::Settings
