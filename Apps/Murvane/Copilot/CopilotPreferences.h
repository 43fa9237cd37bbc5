// The copilot window's stored preferences and the announcement of their change.
#pragma once

#include <QString>

namespace murvane::Copilot {

// Whether the classic window goes to the screen of the window the user works in (default true);
// the pin stores false.
inline const QString followActiveWindowKey = QStringLiteral("notifications_shouldFollowActiveWindow");
// Posted (coalesced within one turn of the event loop) when a copilot window preference changed.
inline const QString preferencesChangedNotification = QStringLiteral("copilotPreferencesChanged");

} // namespace murvane::Copilot
