// Workspace additions over the platform workspace.
#include "MurvaneCore/WorkspaceAdditions.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace murvane {

namespace workspaceadditions_detail {
// Hands the result to the completion on the main thread, also when the caller is already on it.
void complete(const WorkspaceAdditions::Completion &completion, Result<void> result)
{
    // Without an application object there is no event loop to deliver to, so the result is
    // dropped.
    if (!completion || !QCoreApplication::instance())
        return;
    // The queued call runs later in the application object's thread, never inside this function.
    // The closure holds its own completion and result, so both outlive the pool task.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion, result = std::move(result)] { completion(result); }, Qt::QueuedConnection);
}

Result<void> openWithDefault(const QUrl &url, std::source_location location = std::source_location::current())
{
    // The default argument is evaluated where this function is called, so a failure carries the
    // caller's source location.
    if (Workspace::shared().openUrl(url))
        return {};
    return failure(CommonError("Cannot open file", {}, location));
}
} // namespace workspaceadditions_detail

void WorkspaceAdditions::openAsync(const QUrl &url, Completion completion)
{
    // The URL and completion are captured by value because the caller returns before the task
    // runs.
    QThreadPool::globalInstance()->start([url, completion = std::move(completion)] {
        workspaceadditions_detail::complete(completion, workspaceadditions_detail::openWithDefault(url));
    });
}

void WorkspaceAdditions::openAsync(const QUrl &url, const std::optional<QString> &applicationId, Completion completion)
{
    QThreadPool::globalInstance()->start([url, applicationId, completion = std::move(completion)] {
        // A missing id, an empty id and a failed open all lead to the default application; the
        // completion gets an error only if that fails too.
        if (applicationId && !applicationId->isEmpty() && Workspace::shared().openUrlWithApplication(url, *applicationId)) {
            workspaceadditions_detail::complete(completion, {});
            // Without this return the URL would be opened twice and the completion called twice.
            return;
        }
        workspaceadditions_detail::complete(completion, workspaceadditions_detail::openWithDefault(url));
    });
}

bool WorkspaceAdditions::hasApplicationToOpen(const QUrl &url)
{
    return applicationIdToOpen(url).has_value();
}

bool WorkspaceAdditions::hasApplication(const QString &applicationId)
{
    return Workspace::shared().hasApplication(applicationId);
}

std::optional<QString> WorkspaceAdditions::applicationIdToOpen(const QUrl &url)
{
    return Workspace::shared().defaultApplicationId(url);
}

QString WorkspaceAdditions::defaultBrowserApplicationId()
{
    return applicationIdToOpen(AppURLs::website()).value_or(QStringLiteral("com.apple.Safari"));
}

QStringList WorkspaceAdditions::browserApplicationIds()
{
    // For an https website this asks for "x-scheme-handler/https", the type under which desktop
    // entries declare that they handle a scheme.
    const QString scheme = QStringLiteral("x-scheme-handler/") + AppURLs::website().scheme();
    const QStringList web = Workspace::shared().applicationIdsForMimeType(scheme);
    const QStringList html = Workspace::shared().applicationIdsForMimeType(QStringLiteral("text/html"));
    QStringList both;
    // The result keeps the order of the scheme handlers.
    for (const QString &id : web) {
        if (html.contains(id))
            both.append(id);
    }
    return both;
}

QStringList WorkspaceAdditions::defaultApplicationIds(const QStringList &mimeTypes)
{
    QStringList ids;
    for (const QString &type : mimeTypes) {
        const auto id = Workspace::shared().defaultApplicationIdForMimeType(type);
        // Types without a default application are skipped. If two types share a handler, it
        // appears once, at the place of the first.
        if (id && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

bool WorkspaceAdditions::isSandboxed()
{
    // Only the variable's presence counts, even with an empty value. The static is initialised
    // once, also when threads race, so later changes to the environment go unnoticed.
    static const bool sandboxed = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
    return sandboxed;
}

bool AccessibilityPermission::isTrusted()
{
    // Checked first, so the desktop isn't asked at all from inside a sandbox.
    if (WorkspaceAdditions::isSandboxed())
        return false;
    return Workspace::shared().isAccessibilityEnabled();
}

void AccessibilityPermission::requestTrust()
{
    if (WorkspaceAdditions::isSandboxed())
        return;
    SystemSettingsDeepLink::openAccessibilityPrivacy();
}

} // namespace murvane
