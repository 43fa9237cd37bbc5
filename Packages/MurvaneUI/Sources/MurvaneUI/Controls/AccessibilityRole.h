// The role a painted widget tells assistive technology: a widget that draws a button, a list item
// or a check box itself is, to Qt, a plain widget (a filler on the bus); with its role set it reads
// as that control, by its accessible name, and a screen reader can press it.
#pragma once

#include <QAccessible>

class QWidget;

namespace murvane::NSAccessibility {

// Gives the widget that role from now on (set again where it changes). A button, check box, radio button, page tab,
// list item or menu item also takes the press action, which clicks the widget's middle as a pointer would.
void setAccessibilityRole(QWidget *widget, QAccessible::Role role);
// Whether the painted radio button, check box or tab is the chosen one (read as checked, a tab as
// selected).
void setAccessibilityChecked(QWidget *widget, bool checked);

// From now on, unless named otherwise: a button of the application that shows only a symbol (no
// text of its own) is named for a screen reader by its help tooltip (a later tooltip renames it),
// and a text field by its placeholder (as it shows).
void nameControlsByTheirHelp();

// From now on the application lists the popups it shows (popovers, menus) among its windows, so a
// screen reader walking from the application reaches their rows.
void listShownPopups();

} // namespace murvane::NSAccessibility
