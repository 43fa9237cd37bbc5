// The testing tools staff reach from the helper's Admin submenu (the helper leaves the action in the
// exchange, the command handler runs it here) and from the application's own status item: restart
// onboarding, the walkthrough, the detection cool-downs, the island's cards, the Home page's setup
// states and the toasts. Every action is local to this program; none talks to the backend.
#pragma once

#include <QString>

namespace murvane {
enum class AdminMenuAction;
}

namespace murvane::AdminActions {

// One action of the helper's Admin submenu. Main thread.
void run(AdminMenuAction action);
// One row of the application's own Admin submenu, by its title; false for a title it does not know.
bool runStatusItemRow(const QString &title);

// Empties the onboarding progress (each preference written only when it changes) and starts the
// program afresh, so that onboarding begins again.
void restartOnboarding();
// The application's meeting detection forgets its cool-downs, and the helper is asked to do the same.
void resetDetectionCooldown();

} // namespace murvane::AdminActions
