// What the application asks of and hears from the login manager (systemd-logind): the lock and
// unlock of the user's session, and a delay of sleep and shutdown while a recording runs so that
// the recording can be stopped and its last part written before the machine goes down.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QString>

#include <optional>

namespace murvane {

// Tells of the Lock and Unlock signals of this process's login session.
class ScreenLockMonitor : public QObject
{
    Q_OBJECT

public:
    // `bus` is the bus the login manager is on (the system bus in the application). Looks the
    // session up once (blocking); without a login manager it listens to nothing.
    explicit ScreenLockMonitor(QDBusConnection bus, QObject *parent = nullptr);
    ~ScreenLockMonitor() override;


Q_SIGNALS:
    void locked();
    void unlocked();
    // The user switched back to this session (its "Active" property became true).
    void becameActive();

private Q_SLOTS:
    void handleLock();
    void handleUnlock();
    void handlePropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    QDBusConnection m_bus;
    std::optional<QString> m_sessionPath;
};

// Holds a "delay" inhibitor lock on sleep and shutdown while active. The lock is asked for without
// blocking; a lock that arrives after the recording ended is let go at once. Tells when the login
// manager announces a shutdown (its PrepareForShutdown signal).
class ShutdownDelayLock : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownDelayLock(QDBusConnection bus, QObject *parent = nullptr);
    ~ShutdownDelayLock() override;

    void setActive(bool active);

Q_SIGNALS:
    void heldChanged(bool held);
    void shutdownAhead();

private Q_SLOTS:
    void prepareForShutdown(bool start);

private:
    void release();

    QDBusConnection m_bus;
    bool m_active = false;
    quint64 m_request = 0;
    QDBusUnixFileDescriptor m_lock;
};

} // namespace murvane
