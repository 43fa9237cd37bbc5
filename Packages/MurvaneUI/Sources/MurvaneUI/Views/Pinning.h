// Keeps a view over its parent's whole area (less insets), whatever the parent's size: the edge
// pinning that layered views (backgrounds under content) need, where a box layout would place the
// views side by side.
#pragma once

#include <QMargins>

class QWidget;

namespace murvane {

// Pins the view's four edges to its parent's with the insets; the pin follows the parent's
// resizes and ends when the view leaves the parent or is destroyed. Pinning again replaces it.
void pinToSuperview(QWidget *view, QMargins insets = {});
// Ends the pin of the view (its geometry stays where it is).
void unpin(QWidget *view);

} // namespace murvane
