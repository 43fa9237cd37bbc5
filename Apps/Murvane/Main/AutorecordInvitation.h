// The invitation to switch automatic recording on, shown over Murvane's main window once that is the
// window the user works in. It never raises the window over another program nor takes the keyboard
// from one: while another program is in front it waits for the user to come back.
#pragma once

#include <functional>

class QWidget;

namespace murvane {

// Shows the invitation when `window` is active, else the first time it becomes active; nothing
// without a window. `answer` runs once, true when the user chose to enable.
void presentAutorecordInvitation(QWidget *window, std::function<void(bool accepted)> answer);

} // namespace murvane
