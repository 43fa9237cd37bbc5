// Questions asked over one window: modal to that window only, so that the island and the
// program's other windows stay usable while one is open.
#pragma once

class QDialog;
class QWidget;

namespace murvane::ui {

// Runs the dialog modal to its parent's window and answers its result.
int execWindowModal(QDialog &dialog);

} // namespace murvane::ui
