// Questions asked over one window: modal to that window only, so that the island and the
// program's other windows stay usable while one is open.
#pragma once

#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace murvane::ui {

// Runs the dialog modal to its parent's window and answers its result.
int execWindowModal(QDialog &dialog);

// A line of text asked over the parent's window, filled with `current`; nothing when cancelled.
std::optional<QString> askText(QWidget *parent, const QString &title, const QString &label, const QString &current);

} // namespace murvane::ui
