/*
 * Escapes ampersands for menus, so "R&D" becomes "R&&D".
 */
#include "Murvane/UIKit/MenuItemText.h"

namespace murvane {

QString menuItemText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace murvane
