// User-visible texts by their dotted key: the active language's table, then English, then the key.
#pragma once

#include <QString>

namespace murvane {

QString localized(const QString &key);

} // namespace murvane
