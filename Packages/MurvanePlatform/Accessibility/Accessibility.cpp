// AT-SPI over D-Bus: the accessibility bus, its registry of applications and per-attribute reads.
#include "MurvanePlatform/Accessibility/Accessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace murvane {
namespace {

SharedService<AccessibilityService> &accessibilityInstance()
{
    static SharedService<AccessibilityService> instance;
    return instance;
}

const QString atSpiAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString dbusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The (so) object reference of AT-SPI.
struct AtSpiReference
{
    QString service;
    QDBusObjectPath path;
};

} // namespace
} // namespace murvane

Q_DECLARE_METATYPE(murvane::AtSpiReference)

namespace murvane {
namespace {

const QDBusArgument &operator>>(const QDBusArgument &argument, AtSpiReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const AtSpiReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

// An application's name on the bus as the registry or a parent's children list give it: a plain
// string of the other application's choosing. libdbus aborts the process on a call to a name or
// object path its rules refuse, so a call goes out only to names and paths that keep them.
bool isAsciiNameCharacter(QChar c, bool hyphen)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || (hyphen && c == u'-');
}

bool isValidBusName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    const bool unique = name.startsWith(u':');
    const QStringList elements = name.mid(unique ? 1 : 0).split(u'.');
    if (elements.size() < 2)
        return false;
    for (const QString &element : elements) {
        if (element.isEmpty() || (!unique && element.front().isDigit()))
            return false;
        for (QChar c : element)
            if (!isAsciiNameCharacter(c, true))
                return false;
    }
    return true;
}

bool isValidObjectPath(const QString &path)
{
    if (path == u'/')
        return true;
    if (!path.startsWith(u'/') || path.endsWith(u'/'))
        return false;
    for (const QString &element : path.mid(1).split(u'/')) {
        if (element.isEmpty())
            return false;
        for (QChar c : element)
            if (!isAsciiNameCharacter(c, false))
                return false;
    }
    return true;
}

// Toolkits answer "unknown object" both for an object that is gone and for a call they do not
// handle on an object that exists, so it only means "gone" when the role, which every accessible
// object has, cannot be read.
enum class CallOutcome { ok, absent, unknownObject, timedOut, gone, disconnected };

CallOutcome outcomeOf(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return CallOutcome::ok;
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || name == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return CallOutcome::timedOut;
    if (name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return CallOutcome::disconnected;
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return CallOutcome::gone;
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
        return CallOutcome::unknownObject;
    // Unknown method, property or interface: the element simply lacks this attribute.
    return CallOutcome::absent;
}

// A value of the given D-Bus signature, or nothing. Another application chooses what it answers,
// and reading a D-Bus value as another signature than the one it has crashes inside libdbus.
template<typename T>
T demarshalledAs(const QVariant &value, QLatin1String signature)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != signature)
            return T();
        return qdbus_cast<T>(argument);
    }
    return value.metaType() == QMetaType::fromType<T>() ? value.value<T>() : T();
}

QString upperCamelCase(const QString &words)
{
    QString result;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result += word.left(1).toUpper() + word.mid(1);
    return result;
}

} // namespace

AccessibilityService &AccessibilityService::shared()
{
    return accessibilityInstance().get<AtSpiAccessibility>();
}

void AccessibilityService::setShared(AccessibilityService *service)
{
    accessibilityInstance().install(service);
}

struct AtSpiAccessibility::Private
{
    std::mutex mutex;
    std::optional<QDBusConnection> bus; // guarded by mutex
    QString connectionName;
    bool givenBus = false; // a bus handed in is used as it is, never looked up
    std::atomic<int> timeoutMs{250};

    // The accessibility bus, connected on first need and again after it went away.
    std::optional<QDBusConnection> connection()
    {
        std::lock_guard lock(mutex);
        if (bus && bus->isConnected())
            return bus;
        if (givenBus)
            return std::nullopt;
        if (bus) {
            QDBusConnection::disconnectFromBus(connectionName);
            bus.reset();
        }
        QDBusMessage ask
                = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                 QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const QString address = reply.arguments().constFirst().toString();
        if (address.isEmpty())
            return std::nullopt;
        connectionName = QStringLiteral("murvane-a11y-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDBusConnection connected = QDBusConnection::connectToBus(address, connectionName);
        if (!connected.isConnected()) {
            QDBusConnection::disconnectFromBus(connectionName);
            return std::nullopt;
        }
        bus = connected;
        return bus;
    }
};

AtSpiAccessibility::AtSpiAccessibility()
    : d(std::make_unique<Private>())
{
    qDBusRegisterMetaType<AtSpiReference>();
    qDBusRegisterMetaType<QList<AtSpiReference>>();
    qRegisterMetaType<AccessibleElement>();
}

AtSpiAccessibility::AtSpiAccessibility(const QDBusConnection &accessibilityBus)
    : AtSpiAccessibility()
{
    d->bus = accessibilityBus;
    d->givenBus = true;
}

AtSpiAccessibility::~AtSpiAccessibility()
{
    if (d->bus && !d->givenBus)
        QDBusConnection::disconnectFromBus(d->connectionName);
}

QString AtSpiAccessibility::roleName(const QString &atSpiRoleName)
{
    if (atSpiRoleName == QLatin1String("entry") || atSpiRoleName == QLatin1String("password text"))
        return QStringLiteral("AXTextField");
    if (atSpiRoleName == QLatin1String("text"))
        return QStringLiteral("AXTextArea");
    return QStringLiteral("AX") + upperCamelCase(atSpiRoleName);
}

void AtSpiAccessibility::setMessagingTimeout(double seconds)
{
    d->timeoutMs = std::max(1, int(seconds * 1000));
}

std::optional<AccessibleElement> AtSpiAccessibility::applicationElement(qint32 pid)
{
    const std::optional<QDBusConnection> bus = d->connection();
    if (!bus || pid <= 0)
        return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                      QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                      atSpiAccessible, QStringLiteral("GetChildren"));
    const QDBusMessage reply = bus->call(ask, QDBus::Block, d->timeoutMs);
    if (outcomeOf(reply) != CallOutcome::ok || reply.arguments().isEmpty())
        return std::nullopt;
    const auto applications = demarshalledAs<QList<AtSpiReference>>(reply.arguments().constFirst(), QLatin1String("a(so)"));
    for (const AtSpiReference &application : applications) {
        if (!isValidBusName(application.service))
            continue; // no application can own that name
        QDBusMessage askPid = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        askPid << application.service;
        const QDBusMessage pidReply = bus->call(askPid, QDBus::Block, d->timeoutMs);
        if (outcomeOf(pidReply) == CallOutcome::ok && !pidReply.arguments().isEmpty()
            && pidReply.arguments().constFirst().toUInt() == quint32(pid))
            return AccessibleElement{application.service, application.path.path()};
    }
    return std::nullopt;
}

AttributeValues AtSpiAccessibility::copyAttributeValues(const AccessibleElement &element, const QStringList &names)
{
    const std::optional<QDBusConnection> bus = d->connection();
    if (!bus)
        return {AccessibilityStatus::apiDisabled, {}};
    if (!isValidBusName(element.service) || !isValidObjectPath(element.path))
        return {AccessibilityStatus::failure, {}}; // no element can live there
    const int timeout = d->timeoutMs;
    AttributeValues result{AccessibilityStatus::success, QVariantList(names.size())};
    std::optional<CallOutcome> fatal;

    const auto call = [&](const QString &interface, const QString &method, const QVariantList &arguments,
                          bool required = false) -> QVariant {
        QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus->call(message, QDBus::Block, timeout);
        const CallOutcome outcome = outcomeOf(reply);
        if (outcome == CallOutcome::ok)
            return reply.arguments().isEmpty() ? QVariant() : reply.arguments().constFirst();
        if (outcome == CallOutcome::unknownObject)
            fatal = required ? std::optional(CallOutcome::gone) : std::nullopt;
        else if (outcome != CallOutcome::absent)
            fatal = outcome;
        return {};
    };
    const auto property = [&](const QString &name) -> QVariant {
        const QVariant value = call(dbusProperties, QStringLiteral("Get"), {atSpiAccessible, name});
        return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
    };
    std::optional<QMap<QString, QString>> objectAttributes;
    const auto objectAttribute = [&](const QString &key) -> std::optional<QString> {
        if (!objectAttributes) {
            const QVariant value = call(atSpiAccessible, QStringLiteral("GetAttributes"), {});
            objectAttributes = value.isValid() ? demarshalledAs<QMap<QString, QString>>(value, QLatin1String("a{ss}")) : QMap<QString, QString>();
        }
        const auto found = objectAttributes->constFind(key);
        return found == objectAttributes->constEnd() ? std::nullopt : std::optional<QString>(*found);
    };

    for (qsizetype i = 0; i < names.size() && !fatal; ++i) {
        const QString &name = names[i];
        QVariant &slot = result.values[i];
        if (name == QLatin1String("AXRole")) {
            const QVariant value = call(atSpiAccessible, QStringLiteral("GetRoleName"), {}, true);
            if (value.typeId() == QMetaType::QString)
                slot = roleName(value.toString());
        } else if (name == QLatin1String("AXIdentifier")) {
            const QVariant value = property(QStringLiteral("AccessibleId"));
            if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
                slot = value.toString();
        } else if (name == QLatin1String("AXDOMIdentifier")) {
            if (const auto id = objectAttribute(QStringLiteral("id")))
                slot = *id;
        } else if (name == QLatin1String("AXDOMClassList")) {
            if (const auto classes = objectAttribute(QStringLiteral("class")))
                slot = classes->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else if (name == QLatin1String("AXChildren")) {
            const QVariant value = call(atSpiAccessible, QStringLiteral("GetChildren"), {});
            if (value.isValid()) {
                QList<AccessibleElement> children;
                for (const AtSpiReference &child : demarshalledAs<QList<AtSpiReference>>(value, QLatin1String("a(so)")))
                    children.append({child.service, child.path.path()});
                slot = QVariant::fromValue(children);
            }
        } else if (name == QLatin1String("AXTitle")) {
            const QVariant value = property(QStringLiteral("Name"));
            if (value.typeId() == QMetaType::QString)
                slot = value;
        } else if (name == QLatin1String("AXDescription")) {
            const QVariant value = property(QStringLiteral("Description"));
            if (value.typeId() == QMetaType::QString)
                slot = value;
        } else if (name == QLatin1String("AXValue")) {
            const QVariant value = call(QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
            if (value.typeId() == QMetaType::QString)
                slot = value;
        }
        // AXSubrole and anything else: AT-SPI has no counterpart; the slot stays empty.
    }

    if (fatal) {
        switch (*fatal) {
        case CallOutcome::timedOut: return {AccessibilityStatus::cannotComplete, {}};
        case CallOutcome::disconnected: return {AccessibilityStatus::apiDisabled, {}};
        default: return {AccessibilityStatus::failure, {}};
        }
    }
    return result;
}

} // namespace murvane
