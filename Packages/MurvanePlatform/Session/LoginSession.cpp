// Reads the current login session's state from systemd-logind.
#include "MurvanePlatform/Session/LoginSession.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <unistd.h>

namespace murvane::LoginSession {

// Asks systemd-logind over D-Bus for the path of a login session and for two of its properties.
// Both public functions go through currentSessionPath, which tries up to three lookups in turn and
// stops at the first that gives a path; currentProperties then reads that session's properties. A
// failure at any step becomes std::nullopt, so callers can't tell a refused call from an absent
// session. Nothing is cached: each call asks the bus again.
const QString service = QStringLiteral("org.freedesktop.login1");

namespace loginsession_detail {
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString userInterface = QStringLiteral("org.freedesktop.login1.User");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// An error reply, no answer within 2000 ms or a reply that is not an object path all make the
// QDBusReply invalid. The QVariant's type sets the D-Bus signature that is sent, which is why
// callers pass process and user ids as uint.
std::optional<QString> callForPath(QDBusConnection &bus, const QString &method, const QVariant &argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, managerPath, managerInterface, method);
    call << argument;
    const QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid() || reply.value().path().isEmpty())
        return std::nullopt;
    return reply.value().path();
}

std::optional<QVariantMap> allProperties(QDBusConnection &bus, const QString &path, const QString &interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    const QDBusReply<QVariantMap> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

// The user's display session: the object path inside the (so) structure of the user's "Display".
std::optional<QString> displaySession(QDBusConnection &bus)
{
    auto user = callForPath(bus, QStringLiteral("GetUser"), QVariant::fromValue(uint(getuid())));
    if (!user)
        return std::nullopt;
    auto properties = allProperties(bus, *user, userInterface);
    if (!properties)
        return std::nullopt;
    const QVariant display = properties->value(QStringLiteral("Display"));
    // QVariant has no built-in type for a D-Bus structure, so it arrives still marshalled as a
    // QDBusArgument. A missing property gives an invalid QVariant and fails this test too.
    if (display.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    QString id;
    QDBusObjectPath path;
    const QDBusArgument argument = display.value<QDBusArgument>();
    // Read as another signature, a value crashes inside libdbus.
    if (argument.currentSignature() != QLatin1String("(so)"))
        return std::nullopt;
    argument.beginStructure();
    argument >> id >> path;
    argument.endStructure();
    // logind reports a user without a display session with the path "/", which names no session
    // object.
    if (path.path().isEmpty() || path.path() == QLatin1String("/"))
        return std::nullopt;
    return path.path();
}

} // namespace loginsession_detail

std::optional<QString> currentSessionPath(QDBusConnection bus)
{
    using namespace loginsession_detail;
    if (!bus.isConnected())
        return std::nullopt;
    auto path = callForPath(bus, QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(getpid())));
    if (!path && qEnvironmentVariableIsSet("XDG_SESSION_ID"))
        path = callForPath(bus, QStringLiteral("GetSession"), qEnvironmentVariable("XDG_SESSION_ID"));
    if (!path)
        path = displaySession(bus);
    return path;
}

std::optional<QVariantMap> currentProperties(QDBusConnection bus)
{
    using namespace loginsession_detail;
    const auto path = currentSessionPath(bus);
    if (!path)
        return std::nullopt;
    auto properties = allProperties(bus, *path, sessionInterface);
    if (!properties)
        return std::nullopt;
    QVariantMap state;
    // A property that is absent or not a bool is left out, not defaulted, so a caller can tell
    // false from unknown. An empty map still counts as success.
    for (const char *name : {"Active", "LockedHint"}) {
        const QVariant value = properties->value(QString::fromLatin1(name));
        if (value.metaType().id() == QMetaType::Bool)
            state.insert(QString::fromLatin1(name), value);
    }
    return state;
}

} // namespace murvane::LoginSession
