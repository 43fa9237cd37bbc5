// Notices that the user is in a meeting and asks the host to offer a recording: a dedicated meeting
// application kept in front, a browser or chat application recording the microphone, a meeting
// application's virtual audio device, or a calendar event in progress. Gates reminders with
// cooldowns, a daily cap and a back-off after repeated closes. Runs on the main thread; each program
// builds its own over its own environment, and only the one that owns detection monitors.
//
// On Linux an application is named by its "application id": for the meeting applications of
// DetectedApps their desktop entry id ("zoom", "google-chrome"), for any other application its window
// class or executable name. The front application comes from FrontApplication (X11), processes from
// ProcessTable (/proc), microphone users from the sound server.
#pragma once

#include "MurvaneCore/MeetingDetectionConfigModel.h"
#include "MurvaneMeetingKit/Detection/DetectedApp.h"
#include "MurvaneMeetingKit/Detection/DetectionEvents.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace murvane {

class FrontApplication;
struct FrontApplicationInfo;
class MicrophoneActivityMonitor;
class ProcessTable;
class ProcessExitWatch;

// The host of a detection service (the main application or the menu-bar helper). Called on the main
// thread except where said.
class DetectionEnvironment
{
public:
    virtual ~DetectionEnvironment() = default;
    virtual bool isRecording() const = 0;
    virtual bool isCopilotVisible() const = 0;
    virtual bool notificationsEnabled() const = 0;
    virtual bool isSnoozed() const = 0;
    // Off the main thread.
    virtual std::optional<MeetingDetectionConfigModel> detectionConfig() const = 0;
    virtual std::optional<QString> activeCalendarEventTitle() const = 0;
    virtual std::optional<ActiveCalendarEvent> activeCalendarEvent() const = 0;
    virtual void showReminder(const ReminderRequest &request) = 0;
    virtual void track(const DetectionAnalyticsEvent &event) = 0;
    virtual void clearSnooze() = 0;
    // Off the main thread; nothing when the devices cannot be read.
    virtual std::optional<QStringList> inputDeviceNames() const = 0;
    virtual DetectionGatingState loadGatingState() const = 0;
    virtual void saveGatingState(const DetectionGatingState &state) = 0;
    virtual bool ownsDetection() const = 0;
};

// Whether a cached capture is still usable: its age is at least 0 and below the time to live.
namespace RunningAppsCachePolicy {
bool isFresh(const std::optional<QDateTime> &cachedAt, const QDateTime &now, double ttl);
}

// The platform services it watches; each null one is the process-wide service.
struct DetectionServices
{
    FrontApplication *front = nullptr;
    ProcessTable *processes = nullptr;
    MicrophoneActivityMonitor *microphone = nullptr;
    NotificationCenter *workspaceCenter = nullptr;
    NotificationCenter *defaultCenter = nullptr;
};

class MeetingDetectionService : public QObject
{
    Q_OBJECT
public:
    enum class MonitoringState { idle, monitoring };

    struct DeferredNotification
    {
        DetectedApp detectedApp;
        MeetingDetectionConfigModel::DetectionConfig config;
        QString meetingKey;
    };

    using Services = DetectionServices;

    MeetingDetectionService(DetectionEnvironment &environment, bool detectionEnabled, Services services = {},
                            QObject *parent = nullptr);
    ~MeetingDetectionService() override;

    // ---- Monitoring -------------------------------------------------------------------------------
    void startMonitoring();
    void stopMonitoring();
    void setDetectionEnabled(bool enabled);
    void reloadDetectionConfig();
    std::optional<MeetingDetectionConfigModel::DetectionConfig> globalDetectionConfig() const;
    MonitoringState state() const { return m_state; }
    bool isDetectionEnabled() const { return m_meetingDetectionEnabled; }

    // ---- Gating and cooldowns ---------------------------------------------------------------------
    void scheduleNotification(DetectedApp app, const MeetingDetectionConfigModel::DetectionConfig &config,
                              const std::optional<QString> &meetingKey,
                              const std::optional<QString> &calendarEventTitle);
    void reminderDismissed(const QString &appKey, ReminderDismissReason reason);
    void addCooldown(double seconds, const QString &appKey);
    void addCooldownForAllApps(double seconds);
    void resetCooldown();
    bool isDailyReminderCapReached() const;
    bool isCloseBackoffActive() const;
    void recordReminderShown();
    bool canShowReminder(const QString &appKey, double minimumInterval) const;
    QString gatingReason(const QString &appKey, double minimumInterval) const;

    // ---- Application activation -------------------------------------------------------------------
    // A (possibly meeting) application is in front.
    void handleActiveApp(const QString &applicationId, qint32 pid);
    void handleDeactivatedApp(DetectedApp app, const QString &applicationId);
    void handleTerminatedApp(const QString &applicationId);
    void checkFrontmostApp();

    // ---- Microphone watcher -----------------------------------------------------------------------
    void startMicActivityWatcher(DetectedApp app, const QString &applicationId, qint32 pid,
                                 const MeetingDetectionConfigModel &config);
    void stopMicActivityWatcher();
    void handleBrowserMicSample(bool running, bool ownershipAccepted);
    // Whether an active sample belongs to the watched application. Called where the sample arrives
    // (not the main thread), so it takes the monitor and the process table rather than the service:
    // both live as long as the process, and a sample may outlive the service.
    static bool micSampleOwnershipAccepted(qint32 frontPid, const QString &appKey,
                                           MicrophoneActivityMonitor &microphone, const ProcessTable &table);
    // Whether the capture is held by the process, a process up to 8 generations below it, or a
    // program kept inside the application's own folder. Any thread.
    static bool processTreeOwnsCapture(qint32 pid, const QSet<qint32> &capturingPids, const ProcessTable &processes);
    static QStringList describeCapturingProcesses(const QSet<qint32> &pids, const ProcessTable &processes);

    // ---- Virtual audio devices --------------------------------------------------------------------
    void checkForVirtualAudioDevices();
    void debounceVirtualAudioDeviceCheck();

    // ---- Linux application identity ---------------------------------------------------------------
    // The application id of a front window's process.
    static QString applicationId(const FrontApplicationInfo &front, const ProcessTable &processes);
    // The meeting applications running now, by their application ids.
    static QSet<QString> runningApplicationIds(const ProcessTable &processes);

    // Read access for hosts and tests.
    const QHash<QString, QDateTime> &cooldownDates() const { return m_cooldownDates; }
    const QSet<QString> &stickyIgnoredApps() const { return m_stickyIgnoredApps; }
    const QSet<QString> &notifiedMeetings() const { return m_notifiedMeetings; }
    std::optional<QDateTime> lastNotificationDate() const { return m_lastNotificationDate; }
    const QHash<QString, DeferredNotification> &deferredNotifications() const { return m_deferredNotifications; }
    const QHash<QString, double> &servedForegroundTime() const { return m_servedForegroundTime; }
    std::optional<QString> detectedVirtualAudioDeviceKey() const { return m_detectedVirtualAudioDeviceKey; }

private:
    // The tests read the watcher's and the duration timers' inner state, which nothing shows outside.
    friend struct MeetingDetectionServiceTestPeer;

    void applyDetectionConfig(std::optional<MeetingDetectionConfigModel> config);
    void startAppDurationTimer(DetectedApp app, const QString &applicationId,
                               const MeetingDetectionConfigModel::DetectionConfig &config,
                               const std::optional<QString> &meetingKey);
    void durationTimerFired(DetectedApp app, const QString &applicationId,
                            const MeetingDetectionConfigModel::DetectionConfig &config, const QString &key);
    void applyAppCooldown(const QString &appKey, ReminderDismissReason reason,
                          const MeetingDetectionConfigModel::DetectionConfig &config);
    void updateCloseBackoff(ReminderDismissReason reason, const MeetingDetectionConfigModel::DetectionConfig &config);
    void cancelDurationTimers();
    void observeFrontApplication();
    void reportVirtualDevice(const std::optional<std::pair<QString, QString>> &match, DetectedApp app,
                             const MeetingDetectionConfigModel &snapshot);
    // On the device-scan queue only; shared by every service of the process, refreshed at most
    // every 10 s.
    static QSet<QString> runningApplicationIdsCached(const ProcessTable &processes, const QDateTime &now);

    FrontApplication &front() const;
    ProcessTable &processes() const;
    MicrophoneActivityMonitor &microphone() const;

    MonitoringState m_state = MonitoringState::idle;
    DetectionEnvironment &m_environment;
    Services m_services;
    QHash<QString, QDateTime> m_appActivationTimes;
    QHash<QString, Scheduler::WorkId> m_timers;
    std::optional<QString> m_browserMicWatcherBundleId;
    std::optional<DetectedApp> m_browserMicWatcherDetectedApp;
    std::optional<MeetingDetectionConfigModel> m_browserMicWatcherConfig;
    int m_browserMicConsecutiveActiveSamples = 0;
    DetectionAnalyticsThrottle m_analyticsThrottle;
    QSet<QString> m_notifiedMeetings;
    std::optional<QString> m_detectedVirtualAudioDeviceKey;
    Scheduler::WorkId m_virtualDeviceCheckWorkItem = 0;
    bool m_meetingDetectionEnabled;
    std::vector<NotificationCenter::Observation> m_subscriptions;
    std::vector<NotificationCenter::Observation> m_permanentSubscriptions;
    QList<QMetaObject::Connection> m_frontConnections;
    std::shared_ptr<ProcessExitWatch> m_exitWatch; // the watched application's exit

    QHash<QString, QDateTime> m_cooldownDates;
    QSet<QString> m_stickyIgnoredApps;
    std::optional<QDateTime> m_lastNotificationDate;
    std::optional<QString> m_lastActiveAppBundleId;
    QHash<QString, DeferredNotification> m_deferredNotifications;
    QHash<QString, double> m_servedForegroundTime;
    std::optional<MeetingDetectionConfigModel> m_meetingDetectionConfig;
    Scheduler::WorkId m_activeAppHeartbeatTimer = 0;
    // Which watcher start a sample belongs to (the watched id alone cannot tell two watches of one
    // application apart).
    quint64 m_watcherGeneration = 0;
};

} // namespace murvane
