// Observing named notifications with a handler, for as long as the returned token is kept.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane {

// One delivered notification, made afresh for every delivery.
class NotificationData
{
public:
    explicit NotificationData(Notification notification)
        : m_notification(std::move(notification))
    {
    }

    const Notification &notification() const { return m_notification; }
    QString name() const { return m_notification.name; }
    // The sender, compared by identity; nullptr when the notification has none.
    const void *object() const { return m_notification.object; }
    // Nothing when the notification carries no user info.
    std::optional<QVariantMap> userInfo() const
    {
        if (m_notification.userInfo.isEmpty())
            return std::nullopt;
        return m_notification.userInfo;
    }

private:
    Notification m_notification;
};

namespace Notifications {

using Handler = std::function<void(const NotificationData &)>;
using AsyncHandler = std::function<QCoro::Task<void>(NotificationData)>;

// Handlers run synchronously on the posting thread, inside the post; one that needs the main
// thread moves there itself. With a sender, only notifications posted by that sender arrive.
// Cancelling or dropping the token ends the observation at once.
[[nodiscard]] AnyCancellable observe(const QString &name, const void *object, Handler handler);
[[nodiscard]] AnyCancellable observe(NotificationCenter &center, const QString &name, const void *object,
                                     Handler handler);
// One registration per name, in list order (a name given twice is delivered twice); one token
// removes them all.
[[nodiscard]] AnyCancellable observe(const QStringList &names, const void *object, Handler handler);
[[nodiscard]] AnyCancellable observe(NotificationCenter &center, const QStringList &names, const void *object,
                                     Handler handler);

// Each notification starts its own detached task running the handler; the post does not wait.
[[nodiscard]] AnyCancellable observeAsync(const QString &name, const void *object, AsyncHandler handler);
[[nodiscard]] AnyCancellable observeAsync(const QStringList &names, const void *object, AsyncHandler handler);

// Desktop-session notifications (application launch and activation, sleep and wake).
[[nodiscard]] AnyCancellable observeWorkspace(const QString &name, const void *object, Handler handler);

} // namespace Notifications

} // namespace murvane
