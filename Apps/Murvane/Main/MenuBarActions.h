// What the status item's menu and the helper's commands do in the main application: start and stop
// a recording, bring windows forward, open the settings, lead to the sign-out confirmation and quit.
// Each action records its menu-bar analytics event.
#pragma once

#include <QString>

#include <optional>

namespace murvane::MenuBarActions {

// A recording shorter than this is not stopped from the menu without asking.
inline constexpr double stopWithoutAskingAfterSeconds = 30.0;

void startCopilot(bool stealth);
void stopCopilot();
void showMainWindow();
void focusCopilot();
void openSettings();
// Never signs out by itself: it shows the main window and, a moment later, the confirmation.
void logOut();
void terminateApp();

// The running recording's identifier and elapsed seconds, when a session records.
struct RunningRecording
{
    std::optional<QString> recordingId;
    double duration = 0;
};
std::optional<RunningRecording> runningRecording();

} // namespace murvane::MenuBarActions
