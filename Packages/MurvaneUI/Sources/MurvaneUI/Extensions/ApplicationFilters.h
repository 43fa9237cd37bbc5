// The toolkit's application-wide event filters: each installed once on the widget application,
// named so a second installation finds the first.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace murvane::ApplicationFilters {

// Makes the filter (a child of the application) and installs it, unless one of that name is
// installed already or the application is not a widget application.
void installOnce(const QString &name, const std::function<QObject *(QObject *application)> &make);

} // namespace murvane::ApplicationFilters
