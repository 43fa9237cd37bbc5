// Desktop-session events posted on the workspace notification centre. On Linux the login manager
// (systemd-logind, on the system bus) announces sleep and wake with its PrepareForSleep signal;
// that is the only desktop-neutral source of these events, so application launch, activation and
// termination are not posted.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace murvane {

namespace WorkspaceNotification {
inline const QString willSleep = QStringLiteral("NSWorkspaceWillSleepNotification");
inline const QString didWake = QStringLiteral("NSWorkspaceDidWakeNotification");
} // namespace WorkspaceNotification

// Posts willSleep before the machine suspends and didWake after it resumed, without sender, on the
// thread of this object. Listens for as long as it lives.
class SleepWakeMonitor : public QObject
{
    Q_OBJECT

public:
    // `bus` is the bus the login manager is on (the system bus in the application).
    SleepWakeMonitor(QDBusConnection bus, NotificationCenter &center, QObject *parent = nullptr);
    ~SleepWakeMonitor() override;

    // Whether the subscription to the login manager's signal was made.
    bool isListening() const { return m_listening; }

    // Listens on the system bus and posts on NotificationCenter::workspaceCenter() for the rest of
    // the process; once per process. False when there is no system bus.
    static bool startForProcess();

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    NotificationCenter &m_center;
    bool m_listening = false;
};

} // namespace murvane
