// Alerts answered before the call returns: a message box as a sheet on a window (it blocks that
// window only; the rest of the application and the event loop keep running), and an alert for an
// error, on a window or for the whole application. GUI thread only.
//
//   QMessageBox alert(QMessageBox::Warning, tr("Delete recording?"), {}, QMessageBox::Ok | QMessageBox::Cancel);
//   if (NSAlert::runModalSheet(alert, window) == QMessageBox::Ok) ...
#pragma once

#include <exception>
#include <memory>

class QMessageBox;
class QWidget;

namespace murvane::NSAlert {

// The answer of a message box, as QMessageBox::exec gives it: the standard button that closed it,
// for a button added with a text its index in the order of adding, and -1 when it closed without
// a button (its window went away).
using ModalResponse = int;

// Shows the alert as a window-modal sheet on `window`'s top-level window and returns once it was
// answered, with the answer. The alert belongs to that window while it shows and goes back to its
// former parent afterwards; a window deleted meanwhile hands the alert back and gives -1. Without a
// window the alert runs application-modal.
ModalResponse runModalSheet(QMessageBox &alert, QWidget *window);

// The alert for an error: a warning whose message is the error's description, whose informative
// text is its recovery suggestion (when the description does not already hold it), with an OK
// button.
std::unique_ptr<QMessageBox> makeAlert(const std::exception &error);

// Shows the error's alert as a sheet on `window` (as runModalSheet does) or, without a window, as an
// application-modal box; returns once it was answered.
void show(const std::exception &error, QWidget *window);

} // namespace murvane::NSAlert
