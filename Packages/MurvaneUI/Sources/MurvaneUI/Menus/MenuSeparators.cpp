/*
 * Drops separators that no longer divide two visible entries, in one pass over the menu that
 * recurses into the submenus of the entries it keeps.
 */
#include "MurvaneUI/Menus/MenuSeparators.h"

#include <QAction>
#include <QMenu>

namespace murvane {

void removeRedundantSeparators(QMenu &menu)
{
    QAction *previous = nullptr;
    // actions() returns a copy, so actions can be removed during the loop.
    for (QAction *action : menu.actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator() && (!previous || previous->isSeparator())) {
            menu.removeAction(action);
            action->deleteLater();
            continue;
        }
        if (QMenu *submenu = action->menu())
            removeRedundantSeparators(*submenu);
        previous = action;
    }
    if (previous && previous->isSeparator()) {
        menu.removeAction(previous);
        previous->deleteLater();
    }
}

} // namespace murvane
