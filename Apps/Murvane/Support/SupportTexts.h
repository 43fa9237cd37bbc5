// The English texts of the support and account dialogs; other keys go to the application's table.
#pragma once

#include <QString>

namespace murvane {

QString supportLocalized(const QString &key);

} // namespace murvane
