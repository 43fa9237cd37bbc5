// Menus built from sections, some of which can be empty: the separators left without an entry
// between them go.
#pragma once

class QMenu;

namespace murvane {

// Removes a separator that opens or closes the menu or follows another one, in the menu and its
// submenus (a desktop's tray draws every separator it is given, two in a row as a thick gap).
void removeRedundantSeparators(QMenu &menu);

} // namespace murvane
