// The notes list's texts by key: the application's table first, then the list's own English texts
// (keys the shared table does not hold yet), then the key itself.
#pragma once

#include <QString>

namespace murvane::NotesList {

QString text(const QString &key);
// The text of a key whose %1, %2, … take the arguments in order.
QString text(const QString &key, const QStringList &arguments);

} // namespace murvane::NotesList
