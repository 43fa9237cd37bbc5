// Notification names and user-info keys shared by the modules.
#pragma once

#include <QString>

namespace murvane {

namespace NotificationName {
inline const QString packageInvalidAPITokenError = QStringLiteral("murvane_packageInvalidAPITokenError");
} // namespace NotificationName

namespace MurvaneNotificationUserInfoKeys {
inline const QString sender = QStringLiteral("murvane_sender");
inline const QString packageName = QStringLiteral("packageName");
} // namespace MurvaneNotificationUserInfoKeys

} // namespace murvane
