// The settings portal's stand-in.
#include "MurvaneTestSupport/SettingsPortal.h"

#include <QDBusMessage>

namespace murvane::test {

namespace {

// Answers D-Bus reads of three desktop settings from values held in memory, and broadcasts each
// switch as a signal. Every portal opens a bus connection of its own, exports itself there and
// claims the portal's name, then gives all this up in reverse when destroyed. The change methods
// store a value and pass it to announce; Read serves what was stored last.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");

QString connectionName()
{
    // Qt hands back the existing connection when a name is used twice, so each portal needs a
    // fresh one.
    static int made = 0;
    return QStringLiteral("settings-portal-%1").arg(++made);
}

} // namespace

SettingsPortal::SettingsPortal(uint scheme, const QString &busAddress)
    : m_scheme(scheme)
    , m_connectionName(connectionName())
    , m_bus(busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                                 : QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    // The object goes up before the name, so a client that sees the name appear can already call
    // Read.
    m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    m_registered = m_bus.registerService(kService);
}

SettingsPortal::~SettingsPortal()
{
    // Qt D-Bus watches an exported object's end from its own thread; dropped here, that thread
    // never reaches into this object as it lets the closed connection go.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    // The handle must be dropped first, as Qt keeps a connection open while a QDBusConnection
    // still refers to it.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void SettingsPortal::change(uint scheme)
{
    // Stored before the signal, so a client that reacts by calling Read gets the new value.
    m_scheme = scheme;
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), m_scheme);
}

void SettingsPortal::changeContrast(uint contrast)
{
    m_contrast = contrast;
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), m_contrast);
}

void SettingsPortal::changeAnimations(bool enabled)
{
    m_animations = enabled;
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), enabled);
}

void SettingsPortal::announce(const QString &nameSpace, const QString &key, const QVariant &value)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    // The signal carries the value in one variant, where Read uses two.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    m_bus.send(signal);
}

QDBusVariant SettingsPortal::Read(const QString &nameSpace, const QString &key)
{
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme)));
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("contrast"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_contrast)));
    if (nameSpace == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations")
        && m_animations)
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*m_animations)));
    // An unknown key, or the animations key before its first change, gets a string reply instead
    // of a D-Bus error.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
}

} // namespace murvane::test
