// The settings portal's stand-in.
#include "MurvaneTestSupport/SettingsPortal.h"

#include <QDBusMessage>

namespace murvane::test {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");

QString connectionName()
{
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
    m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    m_registered = m_bus.registerService(kService);
}

SettingsPortal::~SettingsPortal()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void SettingsPortal::change(uint scheme)
{
    m_scheme = scheme;
    announce(QStringLiteral("color-scheme"), m_scheme);
}

void SettingsPortal::changeContrast(uint contrast)
{
    m_contrast = contrast;
    announce(QStringLiteral("contrast"), m_contrast);
}

void SettingsPortal::announce(const QString &key, uint value)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(value));
    m_bus.send(signal);
}

QDBusVariant SettingsPortal::Read(const QString &nameSpace, const QString &key)
{
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_scheme)));
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("contrast"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_contrast)));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
}

} // namespace murvane::test
