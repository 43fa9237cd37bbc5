// Opening URLs without blocking the caller (completions on the main thread), asking which
// application opens a URL, browsers and default handlers, and the sandbox and accessibility checks.
#pragma once

#include "MurvaneLog/Result.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane {

namespace WorkspaceAdditions {

using Completion = std::function<void(Result<void>)>;

// Opens with the default application; the completion gets "Cannot open file" when nothing took it.
void openAsync(const QUrl &url, Completion completion = {});
// Opens with the application of that desktop entry, falling back to the default application.
void openAsync(const QUrl &url, const std::optional<QString> &applicationId, Completion completion = {});

bool hasApplicationToOpen(const QUrl &url);
bool hasApplication(const QString &applicationId);
std::optional<QString> applicationIdToOpen(const QUrl &url);
// The handler of the product website; "com.apple.Safari" stands for "unknown" as callers expect.
QString defaultBrowserApplicationId();
// Applications that open both web addresses and HTML files.
QStringList browserApplicationIds();
// The default application of each content type, each listed once, in order of first appearance.
QStringList defaultApplicationIds(const QStringList &mimeTypes);

// Set once per process from the environment variable "APP_SANDBOX_CONTAINER_ID".
bool isSandboxed();

} // namespace WorkspaceAdditions

namespace AccessibilityPermission {
// Whether the desktop's assistive-technology interface is on (never in a sandbox).
bool isTrusted();
// Shows the desktop's accessibility settings so the user can switch it on (nothing in a sandbox).
void requestTrust();
} // namespace AccessibilityPermission

} // namespace murvane
