// The main application's meeting detection: the shared detection engine over the application's
// environment, told when a recording starts or stops, when the user's detection preference or the
// remote settings change, and when a reminder is dismissed. While the helper program owns
// detection, nothing here restarts or re-enables the application's own.
#pragma once

#include "Murvane/MeetingDetector/MeetingDetectorEnvironment.h"

#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <functional>
#include <memory>
#include <vector>

namespace murvane::MeetingDetector {

// "meetings_meetingDetection" in the standard preferences, true unless written.
bool detectionPreference();
// Announces "meetingDetectionPreferencesChanged" once per turn of the event loop, however often it
// is called in that turn. Callers change the preference first. Main thread.
void notifyPreferencesChanged();
// The cool-down after a recording: 30 s without a remote configuration, else its recording-stop
// cool-down, else its dismiss cool-down, else 600 s.
double recordingStopCooldown(const std::optional<MeetingDetectionConfigModel::DetectionConfig> &config);

class Service
{
public:
    struct Options
    {
        // The exchange of the build flavour's app group when empty.
        QString appGroupId;
        MeetingDetectorEnvironment::Hooks environment;
        // Whether the helper owns detection now (the exchange service's main-thread copy).
        // Default: the exchange's flag.
        std::function<bool()> helperOwnsDetection;
        DetectionServices services;
    };

    explicit Service(Options options = {});
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // The application's detection while one exists (the newest made), else null.
    static Service *current();

    MeetingDetectorEnvironment &environment() { return *m_environment; }
    MeetingDetectionService &service() { return *m_service; }

private:
    void reminderDismissed(const QVariantMap &userInfo);
    void recordingStateChanged(const Notification &notification);

    std::unique_ptr<AppGroupExchange> m_exchange;
    std::unique_ptr<MeetingDetectorEnvironment> m_environment;
    std::unique_ptr<MeetingDetectionService> m_service;
    std::function<bool()> m_helperOwnsDetection;
    std::vector<NotificationCenter::Observation> m_permanentSubscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace murvane::MeetingDetector
