// The network monitor.
#include "Murvane/AppServices/NetworkMonitor.h"

#include "MurvaneAPI/Network/URLSession.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QList>
#include <QPointer>

#include <utility>

namespace murvane {

namespace network_monitor_detail {
// Follows the network's reachability and holds the server mode, emitting a signal only when one of
// them changes. A monitor follows QNetworkInformation from its constructor, or queues in the
// shared waiting list while the held flag is set. The hold has to come before the first monitor is
// made, because an earlier one has already loaded the backend.
bool held = false;
// QPointer turns null when a queued monitor is destroyed, so the release can skip it.
QList<QPointer<NetworkMonitor>> waiting;
} // namespace network_monitor_detail

NetworkMonitor::NetworkMonitor(QObject *parent) : QObject(parent)
{
    const QString stored = PreferencesStore::standard().value(ApiSettings::stagingEnvironmentKey).toString();
    // Any other stored text, or none, gives prod.
    m_serverMode = stored == u"dev" ? ServerMode::dev : stored == u"local" ? ServerMode::local : ServerMode::prod;
    if (!network_monitor_detail::held)
        followNetworkInformation();
    else
        network_monitor_detail::waiting.append(this);
}

void NetworkMonitor::followNetworkInformation()
{
    // Without a reachability backend the monitor stays at its initial connected state.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *information = QNetworkInformation::instance();
        connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkMonitor::applyReachability);
        // The signal reports only later changes, so the present state is read once here.
        applyReachability(information->reachability());
    }
}

void NetworkMonitor::holdNetworkInformation()
{
    network_monitor_detail::held = true;
    URLSession::holdConnectivityInformation();
}

void NetworkMonitor::releaseNetworkInformation()
{
    if (!network_monitor_detail::held)
        return;
    network_monitor_detail::held = false;
    URLSession::releaseConnectivityInformation();
    // Emptied before the loop, so each queued monitor is connected once per hold.
    const QList<QPointer<NetworkMonitor>> waiting = std::exchange(network_monitor_detail::waiting, {});
    for (const QPointer<NetworkMonitor> &monitor : waiting) {
        if (monitor)
            monitor->followNetworkInformation();
    }
}

NetworkMonitor &NetworkMonitor::shared()
{
    static NetworkMonitor *instance = new NetworkMonitor();
    return *instance;
}

void NetworkMonitor::setServerMode(ServerMode mode)
{
    if (m_serverMode == mode)
        return;
    m_serverMode = mode;
    Q_EMIT serverModeChanged();
}

void NetworkMonitor::applyReachability(QNetworkInformation::Reachability reachability)
{
    if (reachability == QNetworkInformation::Reachability::Unknown)
        return;
    const bool connected = reachability == QNetworkInformation::Reachability::Online;
    if (connected == m_isConnected)
        return;
    m_isConnected = connected;
    Q_EMIT isConnectedChanged();
}

} // namespace murvane
