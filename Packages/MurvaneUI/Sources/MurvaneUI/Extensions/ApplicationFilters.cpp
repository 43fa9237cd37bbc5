// Application-wide event filters of the toolkit.
#include "MurvaneUI/Extensions/ApplicationFilters.h"

#include <QApplication>
#include <QObject>

namespace murvane::ApplicationFilters {

// Installs a named event filter on the widget application unless a direct child of that name
// exists.
void installOnce(const QString &name, const std::function<QObject *(QObject *application)> &make)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application || application->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    QObject *filter = make(application);
    // The next call searches by this name, among direct children only, so make must parent the
    // filter to the application.
    filter->setObjectName(name);
    application->installEventFilter(filter);
}

} // namespace murvane::ApplicationFilters
