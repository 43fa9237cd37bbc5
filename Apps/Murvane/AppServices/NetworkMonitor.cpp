// The network monitor.
#include "Murvane/AppServices/NetworkMonitor.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane {

NetworkMonitor::NetworkMonitor(QObject *parent) : QObject(parent)
{
    const QString stored = PreferencesStore::standard().value(ApiSettings::stagingEnvironmentKey).toString();
    m_serverMode = stored == u"dev" ? ServerMode::dev : stored == u"local" ? ServerMode::local : ServerMode::prod;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *information = QNetworkInformation::instance();
        connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkMonitor::applyReachability);
        applyReachability(information->reachability());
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
