// Emptying a layout whose content is built again.
#pragma once

class QLayout;

namespace murvane {

// Takes every item out of `layout` and deletes it; each widget among them is hidden at once and
// deleted on a later turn of the event loop, since a click inside it may be what asked for the
// rebuild.
void clearLayoutLater(QLayout *layout);

} // namespace murvane
