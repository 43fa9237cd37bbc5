// Whether the computer has a usable network path (the desktop's network information, from
// NetworkManager), and which backend the build talks to.
#pragma once

#include "MurvaneAPI/API.h"

#include <QNetworkInformation>
#include <QObject>

namespace murvane {

class NetworkMonitor : public QObject
{
    Q_OBJECT
public:
    // Reads the server mode and starts following the network at once, unless the program holds
    // the desktop's network information back until its first frame (holdNetworkInformation).
    explicit NetworkMonitor(QObject *parent = nullptr);

    static NetworkMonitor &shared();

    // The program's start: the network information plugin (and the system bus it asks) is loaded
    // only when releaseNetworkInformation() is called; monitors made meanwhile follow it from then.
    static void holdNetworkInformation();
    static void releaseNetworkInformation();

    // True until the first report says otherwise.
    bool isConnected() const { return m_isConnected; }
    ServerMode serverMode() const { return m_serverMode; }
    void setServerMode(ServerMode mode);

    // Online is connected; anything short of the internet is not; unknown keeps the last state.
    void applyReachability(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void isConnectedChanged();
    void serverModeChanged();

private:
    void followNetworkInformation();

    bool m_isConnected = true;
    ServerMode m_serverMode = ServerMode::prod;
};

} // namespace murvane
