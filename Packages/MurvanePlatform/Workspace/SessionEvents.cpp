// Sleep and wake from the login manager's PrepareForSleep signal.
#include "MurvanePlatform/Workspace/SessionEvents.h"

namespace murvane {

namespace sessionevents_detail {
// Turns one system signal into two workspace notifications. The constructor subscribes the private
// slot on the given bus and remembers whether that worked, and the destructor takes back the same
// subscription. These four strings serve both calls, so that the two always name the same signal.
const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString prepareForSleepSignal = QStringLiteral("PrepareForSleep");
} // namespace sessionevents_detail

SleepWakeMonitor::SleepWakeMonitor(QDBusConnection bus, NotificationCenter &center, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_center(center)
{
    using namespace sessionevents_detail;
    // Without a connected bus the flag stays false, and the destructor then has nothing to undo.
    if (m_bus.isConnected())
        m_listening = m_bus.connect(loginService, loginPath, managerInterface, prepareForSleepSignal, this, SLOT(prepareForSleep(bool)));
}

SleepWakeMonitor::~SleepWakeMonitor()
{
    using namespace sessionevents_detail;
    if (m_listening)
        m_bus.disconnect(loginService, loginPath, managerInterface, prepareForSleepSignal, this, SLOT(prepareForSleep(bool)));
}

bool SleepWakeMonitor::startForProcess()
{
    // Lives for the whole process, like the centre it posts on.
    static SleepWakeMonitor *monitor = new SleepWakeMonitor(QDBusConnection::systemBus(), NotificationCenter::workspaceCenter());
    // Later calls build no second monitor; they report the result of the first subscription.
    return monitor->isListening();
}

void SleepWakeMonitor::prepareForSleep(bool start)
{
    m_center.post(start ? WorkspaceNotification::willSleep : WorkspaceNotification::didWake);
}

} // namespace murvane
