// The texts of the main window by their localisation keys: the application's lookup, with the
// window's own English texts for keys the tables do not have yet.
#pragma once

#include <QString>

namespace murvane::WindowTexts {

// The text of a dotted key; the key itself when no table has it.
QString text(const QString &key);
inline QString text(const char *key)
{
    return text(QString::fromUtf8(key));
}

// For action texts (menus, toolbar menus): "&" doubled so it is shown, not taken as a mnemonic.
QString actionText(const QString &text);

} // namespace murvane::WindowTexts
