// The template editor's texts: the application's table first, then these English texts (keys the
// shared table does not hold yet), then the key itself.
#pragma once

#include <QString>
#include <QStringList>

namespace murvane::LibraryViews {

QString editorText(const QString &key);
// The text of a key whose %1, %2, … take the arguments in order.
QString editorText(const QString &key, const QStringList &arguments);

} // namespace murvane::LibraryViews
