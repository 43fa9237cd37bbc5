// The text of a menu item shown as written.
#pragma once

#include <QString>

namespace murvane {

// `text` with each "&" doubled: a single one would mark the next letter as the item's mnemonic.
QString menuItemText(QString text);

} // namespace murvane
