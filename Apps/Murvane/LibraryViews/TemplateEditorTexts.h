// The texts of the template editor and of the chat and team lists: the application's table first, then these English texts (keys the
// shared table does not hold yet), then the key itself.
#pragma once

#include "MurvaneAPI/Authorized/TemplateKind.h"

#include <QString>
#include <QStringList>

namespace murvane::LibraryViews {

QString editorText(const QString &key);
// The text of a key whose %1, %2, … take the arguments in order.
QString editorText(const QString &key, const QStringList &arguments);

// A meeting type's title and description, with English texts where the shared table has none.
QString kindTitle(Authorized::TemplateKind kind);
QString kindDescription(Authorized::TemplateKind kind);

} // namespace murvane::LibraryViews
