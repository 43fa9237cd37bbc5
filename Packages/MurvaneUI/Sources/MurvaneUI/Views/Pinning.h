// Edge pinning of a view to its parent, for the views that keep it as a layered background under
// content: the constraint builders' pinning with the view's existing callers' short names.
#pragma once

#include "MurvaneUI/Views/Constraints/ConstraintBuilders.h"

namespace murvane {

using Layout::pinToSuperview;

// Ends the constraints between the view and its parent (its geometry stays where it is).
void unpin(QWidget *view);

} // namespace murvane
