// The question whether an automatic-recording change applies to one occurrence of a repeating
// meeting or to the whole series. Window-modal; the answer goes to `onConfirm`, cancel does nothing.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"

#include <QMessageBox>

#include <functional>

namespace murvane::CalendarScreens {

using ScopeConfirm = std::function<void(const HelperCalendarEvent &event, bool enable, AutoRecordScope scope)>;

// The dialog deletes itself when closed.
QMessageBox *showAutoRecordScopeDialog(QWidget *parent, const AutoRecordScopePrompt &prompt, ScopeConfirm onConfirm);

} // namespace murvane::CalendarScreens
