// Additions to buttons: a closure run when the button is clicked (in place of a connection the
// caller keeps), buttons made with one, shortcuts with an optional shortcut tooltip, and whether the
// button holds its window's focus.
//
//   auto *save = NSButton::makeButton(tr("Save"), [this] { save(); }, toolbar);
//   NSButton::setShortcut(save, KeyCombination::commandReturn(), true);
#pragma once

#include <QString>
#include <qnamespace.h>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QImage;
class QPushButton;
class QWidget;

namespace murvane {

class KeyCombination;

namespace NSButton {

using ActionHandler = std::function<void()>;

// The closure the button runs when clicked (by the pointer, the keyboard or its shortcut); empty
// when it has none.
ActionHandler actionHandler(const QAbstractButton *button);
// Replaces the button's closure; an empty one removes it, with its connection. The closure is kept
// by the button and released with it.
void setActionHandler(QAbstractButton *button, ActionHandler handler);

// A push button with the title (or the image, shown at its point size) running `handler`.
QPushButton *makeButton(const QString &title, ActionHandler handler, QWidget *parent = nullptr);
QPushButton *makeButton(const QImage &image, ActionHandler handler, QWidget *parent = nullptr);
// A checkbox without a title in the given state; a click calls `handler` with the state the click
// left it in. A mixed state shows until the first click, which checks it, as clicks never mix.
QCheckBox *makeCheckbox(Qt::CheckState state, std::function<void(Qt::CheckState)> handler, QWidget *parent = nullptr);

// Makes the combination the button's shortcut (it clicks the button while the button's window is
// active); with `showsTooltip`, the button's view tooltip becomes the one listing the combination.
// A combination whose key Qt cannot name leaves the button without a shortcut (logged).
void setShortcut(QAbstractButton *button, const KeyCombination &shortcut, bool showsTooltip);
// Removes the shortcut; with `clearsTooltip`, the view tooltip too.
void removeShortcut(QAbstractButton *button, bool clearsTooltip);

// True when the button is its window's focus widget.
bool isFirstResponder(const QAbstractButton *button);

} // namespace NSButton

} // namespace murvane
