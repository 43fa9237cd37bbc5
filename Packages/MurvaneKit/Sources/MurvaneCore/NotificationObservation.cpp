// Notification observation over the notification centre, ended by a cancellation token.
#include "MurvaneCore/NotificationObservation.h"

#include "MurvaneExtensions/Task+Detached.h"

#include <memory>
#include <vector>

namespace murvane::Notifications {

namespace {

// Turns handlers into registrations at a notification centre. The public overloads choose the
// centre and wrap the handler in a closure that builds a NotificationData for each delivery;
// registerAll then adds one registration per name. The returned token's closure keeps those
// registrations and removes them when it runs.
AnyCancellable registerAll(NotificationCenter &center, const QStringList &names, const void *object,
                           const NotificationCenter::Handler &deliver)
{
    // The shared pointer lets the vector outlive this call inside the token's closure. It also
    // allows remove() on the elements, since a value captured by a non-mutable lambda would be
    // const.
    auto observations = std::make_shared<std::vector<NotificationCenter::Observation>>();
    observations->reserve(std::size_t(names.size()));
    // An empty list registers nothing, and the token then has nothing to remove.
    for (const QString &name : names)
        observations->push_back(center.addObserver(name, object, nullptr, deliver));
    return AnyCancellable([observations] {
        for (auto &observation : *observations)
            observation.remove();
    });
}

NotificationCenter::Handler wrap(Handler handler)
{
    return [handler = std::move(handler)](const Notification &notification) {
        handler(NotificationData(notification));
    };
}

NotificationCenter::Handler wrapAsync(AsyncHandler handler)
{
    return [handler = std::move(handler)](const Notification &notification) {
        // The task gets its own copies of the handler and the data: the notification is only a
        // reference valid during the post, and the handler is needed again for the next one.
        runDetached([handler, data = NotificationData(notification)]() { return handler(data); });
    };
}

} // namespace

AnyCancellable observe(const QString &name, const void *object, Handler handler)
{
    return observe(NotificationCenter::defaultCenter(), name, object, std::move(handler));
}

AnyCancellable observe(NotificationCenter &center, const QString &name, const void *object, Handler handler)
{
    // The single name becomes a one-element list, so both forms share one registration path.
    return registerAll(center, {name}, object, wrap(std::move(handler)));
}

AnyCancellable observe(const QStringList &names, const void *object, Handler handler)
{
    return observe(NotificationCenter::defaultCenter(), names, object, std::move(handler));
}

AnyCancellable observe(NotificationCenter &center, const QStringList &names, const void *object, Handler handler)
{
    return registerAll(center, names, object, wrap(std::move(handler)));
}

AnyCancellable observeAsync(const QString &name, const void *object, AsyncHandler handler)
{
    return registerAll(NotificationCenter::defaultCenter(), {name}, object, wrapAsync(std::move(handler)));
}

AnyCancellable observeAsync(const QStringList &names, const void *object, AsyncHandler handler)
{
    return registerAll(NotificationCenter::defaultCenter(), names, object, wrapAsync(std::move(handler)));
}

AnyCancellable observeWorkspace(const QString &name, const void *object, Handler handler)
{
    return observe(NotificationCenter::workspaceCenter(), name, object, std::move(handler));
}

} // namespace murvane::Notifications
