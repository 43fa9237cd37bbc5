// The texts of the notes browser's tiles, timeline and day digest, and of the detail column: the
// application's table first, then these English texts (keys the shared table does not hold yet),
// then the key itself.
#pragma once

#include <QString>
#include <QStringList>

namespace murvane::Tiles {

QString text(const QString &key);
// The text of a key whose %1, %2, … take the arguments in order.
QString text(const QString &key, const QStringList &arguments);

} // namespace murvane::Tiles
