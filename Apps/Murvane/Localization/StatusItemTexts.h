// The texts of the status item and its menus: the application's table first, then the English
// texts kept here.
#pragma once

#include <QString>

namespace murvane {

QString statusText(const QString &key);

} // namespace murvane
