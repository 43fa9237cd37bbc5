// Session lock and the shutdown delay from the login manager.
#include "Murvane/Main/LoginManagerWatch.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Session/LoginSession.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace murvane {

namespace {
const QString kLoginSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kLoginManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLoginManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

ScreenLockMonitor::ScreenLockMonitor(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    const auto path = LoginSession::currentSessionPath(m_bus);
    if (!path)
        return;
    const bool lock = m_bus.connect(LoginSession::service, *path, kLoginSessionInterface, QStringLiteral("Lock"), this,
                                    SLOT(handleLock()));
    const bool unlock = m_bus.connect(LoginSession::service, *path, kLoginSessionInterface, QStringLiteral("Unlock"),
                                      this, SLOT(handleUnlock()));
    if (lock && unlock)
        m_sessionPath = path;
    m_bus.connect(LoginSession::service, *path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
}

ScreenLockMonitor::~ScreenLockMonitor()
{
    if (!m_sessionPath)
        return;
    m_bus.disconnect(LoginSession::service, *m_sessionPath, kLoginSessionInterface, QStringLiteral("Lock"), this,
                     SLOT(handleLock()));
    m_bus.disconnect(LoginSession::service, *m_sessionPath, kLoginSessionInterface, QStringLiteral("Unlock"), this,
                     SLOT(handleUnlock()));
    m_bus.disconnect(LoginSession::service, *m_sessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
}

void ScreenLockMonitor::handleLock()
{
    Q_EMIT locked();
}

void ScreenLockMonitor::handleUnlock()
{
    Q_EMIT unlocked();
}

void ScreenLockMonitor::handlePropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != kLoginSessionInterface)
        return;
    const QVariant active = changed.value(QStringLiteral("Active"));
    if (active.typeId() == QMetaType::Bool && active.toBool())
        Q_EMIT becameActive();
}

ShutdownDelayLock::ShutdownDelayLock(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (m_bus.isConnected())
        m_bus.connect(LoginSession::service, kLoginManagerPath, kLoginManagerInterface,
                      QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
}

ShutdownDelayLock::~ShutdownDelayLock()
{
    if (m_bus.isConnected())
        m_bus.disconnect(LoginSession::service, kLoginManagerPath, kLoginManagerInterface,
                         QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
}

void ShutdownDelayLock::prepareForShutdown(bool start)
{
    if (start)
        Q_EMIT shutdownAhead();
}

void ShutdownDelayLock::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    const quint64 request = ++m_request;
    if (!active) {
        release();
        return;
    }
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(LoginSession::service, kLoginManagerPath,
                                                       kLoginManagerInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown:sleep") << QStringLiteral("Murvane")
         << QStringLiteral("Stopping the recording and saving its last part") << QStringLiteral("delay");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError()) {
            Log::info(Log::Message(QStringLiteral("No shutdown delay from the login manager: ") + reply.error().name()),
                      {.domain = Log::Domain::recording});
            return;
        }
        // A later change (the recording ended, or began again) decides: this lock closes here.
        if (request != m_request || !m_active || !reply.value().isValid())
            return;
        m_lock = reply.value();
        Q_EMIT heldChanged(true);
    });
}

void ShutdownDelayLock::release()
{
    if (!m_lock.isValid())
        return;
    m_lock = QDBusUnixFileDescriptor();
    Q_EMIT heldChanged(false);
}

} // namespace murvane
