// Ending the pin of a view to its parent.
#include "MurvaneUI/Views/Pinning.h"

namespace murvane {

void unpin(QWidget *view)
{
    if (!view || !view->parentWidget())
        return;
    QList<LayoutConstraintPtr> pins;
    for (const LayoutConstraintPtr &constraint : Layout::constraints(view->parentWidget()))
        if (constraint->firstItem() == view && constraint->secondItem() == view->parentWidget())
            pins.append(constraint);
    deactivateAll(pins);
}

} // namespace murvane
