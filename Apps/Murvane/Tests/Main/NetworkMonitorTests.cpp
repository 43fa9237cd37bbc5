// The network monitor: reachability to connected, changes published once, the server mode.
#include "Murvane/AppServices/NetworkMonitor.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace murvane;

// Checks how a stored environment name selects the server mode, then feeds one monitor a series of
// reachabilities and counts its change signals. Only Online counts as connected.
TEST(NetworkMonitor, ReachabilityAndServerMode)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    // An unrecognised name such as "staging" falls back to prod.
    for (const auto &[stored, mode] : {std::pair{"dev", ServerMode::dev}, std::pair{"local", ServerMode::local},
                                       std::pair{"prod", ServerMode::prod}, std::pair{"staging", ServerMode::prod}}) {
        preferences.setValue(ApiSettings::stagingEnvironmentKey, QString::fromLatin1(stored));
        EXPECT_EQ(NetworkMonitor().serverMode(), mode) << stored;
    }

    NetworkMonitor monitor;
    // Applied before the spy is attached, so the steps start from connected whatever the monitor
    // found at construction.
    monitor.applyReachability(QNetworkInformation::Reachability::Online);
    QSignalSpy spy(&monitor, &NetworkMonitor::isConnectedChanged);
    using R = QNetworkInformation::Reachability;
    const struct
    {
        R reachability;
        bool connected;
        // A running total, not a count per step: Local brings it to 1, and Disconnected and
        // Unknown leave it there because the monitor is already disconnected.
        int changes;
    } steps[] = {{R::Online, true, 0},   {R::Local, false, 1},   {R::Disconnected, false, 1},
                 {R::Unknown, false, 1}, {R::Online, true, 2},   {R::Site, false, 3}};
    for (const auto &step : steps) {
        monitor.applyReachability(step.reachability);
        EXPECT_EQ(monitor.isConnected(), step.connected);
        EXPECT_EQ(spy.count(), step.changes);
    }
}
