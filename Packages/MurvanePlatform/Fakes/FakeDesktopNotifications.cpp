// Desktop notifications for tests.
#include "MurvanePlatform/Fakes/FakeDesktopNotifications.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

namespace murvane {

// Records each request, then shows it at once or leaves it with the shared scheduler, moving its
// identifier from waiting to shown. A new request takes the place of a waiting one with the same
// identifier, whose completion is then never called. The closing methods and invokeAction emit
// signals only for notifications that are shown.
void FakeDesktopNotifications::notify(const DesktopNotificationRequest &request, Completion completion)
{
    m_requests.append(request);
    if (const auto waiting = m_waiting.find(request.identifier); waiting != m_waiting.end()) {
        Scheduler::shared().cancel(*waiting);
        m_waiting.erase(waiting);
    }
    // Takes the failure now, not when shown, so a delayed request keeps its own failure and the
    // next request starts without one.
    auto show = [this, request, completion, failure = std::exchange(m_failure, QString())] {
        m_waiting.remove(request.identifier);
        if (!failure.isEmpty()) {
            if (completion)
                completion(tl::unexpected(failure));
            return;
        }
        m_shown.insert(request.identifier, request);
        if (completion)
            completion({});
    };
    if (request.delaySeconds <= 0) {
        show();
        return;
    }
    m_waiting.insert(request.identifier, Scheduler::shared().schedule(request.delaySeconds, show, this));
}

void FakeDesktopNotifications::close(const QString &identifier)
{
    // A waiting notification is withdrawn silently: no signal, and no entry in m_closedByCall.
    if (const auto waiting = m_waiting.find(identifier); waiting != m_waiting.end()) {
        Scheduler::shared().cancel(*waiting);
        m_waiting.erase(waiting);
    }
    if (m_shown.remove(identifier) > 0) {
        m_closedByCall.append(identifier);
        Q_EMIT closed(identifier, DesktopNotificationCloseReason::closedByCall);
    }
}

void FakeDesktopNotifications::invokeAction(const QString &identifier, const QString &action)
{
    if (m_shown.contains(identifier))
        Q_EMIT actionInvoked(identifier, action);
}

void FakeDesktopNotifications::closeAs(const QString &identifier, DesktopNotificationCloseReason reason)
{
    if (m_shown.remove(identifier) > 0)
        Q_EMIT closed(identifier, reason);
}

} // namespace murvane
