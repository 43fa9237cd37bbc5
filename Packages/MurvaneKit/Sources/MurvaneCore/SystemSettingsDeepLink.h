// Opens the desktop's settings where the user grants what the application needs. GNOME's and
// KDE's settings applications are used when installed; elsewhere nothing opens and the log says so.
#pragma once

#include <QStringList>

#include <optional>

namespace murvane::SystemSettingsDeepLink {

enum class Pane { screenCapture, microphone, notifications, accessibility, calendars };

void openScreenCapturePrivacy();
void openMicrophonePrivacy();
void openNotificationSettings();
void openAccessibilityPrivacy();
void openCalendarsPrivacy();

// The program and arguments that show the pane, or nothing when no known settings application has it.
std::optional<QStringList> command(Pane pane);

} // namespace murvane::SystemSettingsDeepLink
