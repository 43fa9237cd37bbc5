// The input event the window system delivered last: while a view handles a key press (and until
// the next input comes), that is the key press. A view that must act at once for the keyboard but
// may wait a turn for the pointer or a scroll asks here.
#pragma once

namespace murvane::CurrentEvent {

// Whether the last input event from the window system was a key press.
bool isKeyPress();

// Installs the application's observation (once; the toolkit does it when the application starts).
void install();

} // namespace murvane::CurrentEvent
