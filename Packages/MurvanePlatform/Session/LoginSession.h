// The user's login session as the login manager (systemd-logind) reports it.
#pragma once

#include <QDBusConnection>
#include <QVariantMap>

#include <optional>

namespace murvane::LoginSession {

// Properties of the login session this process belongs to ("Active", "LockedHint", both bool,
// present when the manager reports them): the session of this process, else the session named by
// XDG_SESSION_ID, else the user's display session. Nothing when no login manager answers.
// Blocks for one or two bus round trips.
std::optional<QVariantMap> currentProperties(QDBusConnection bus = QDBusConnection::systemBus());

// The object path of that session; nothing when no login manager answers. Blocks like the above.
std::optional<QString> currentSessionPath(QDBusConnection bus = QDBusConnection::systemBus());

extern const QString service;

} // namespace murvane::LoginSession
