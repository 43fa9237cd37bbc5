// Meeting detection: monitoring, reminder gating, the microphone watcher, duration timers and
// virtual audio devices.
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Processes/FrontApplication.h"
#include "MurvanePlatform/Processes/ProcessTable.h"
#include "MurvanePlatform/Workspace/SessionEvents.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace murvane {

using DetectionConfig = MeetingDetectionConfigModel::DetectionConfig;

namespace {

const Log::Options detectorLog{.domain = Log::Domain::meetingDetector};

void detectorInfo(Log::Message message)
{
    Log::info(std::move(message), detectorLog);
}

void detectorDebug(Log::Message message)
{
    Log::debug(std::move(message), detectorLog);
}

QDateTime detectorNow()
{
    return Clock::shared().now();
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// A Double as the log shows it: "600.0", "12.5".
QString doubleText(double value)
{
    // Seventeen significant digits are enough to read the same double back. 600 prints as "600"
    // and gets ".0" below, 12.5 already has its point, and a text with an exponent such as "1e+20"
    // is left as it is.
    QString text = QString::number(value, 'g', 17);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// One queue for the process, created on first use and shared by every service. The destructor
// waits on it, so a block placed here must not wait for the main thread, or the two would block
// each other.
SerialQueue &configSnapshotQueue()
{
    static SerialQueue queue(QStringLiteral("ai.murvane.meetingDetector.configSnapshot"));
    return queue;
}

SerialQueue &audioDevicesQueue()
{
    static SerialQueue queue(QStringLiteral("ai.murvane.meetingDetector.audioDevices"));
    return queue;
}

constexpr double heartbeatInterval = 15;
constexpr double debounceDelay = 0.5;
// The number of parents climbed from a capturing process before processTreeOwnsCapture gives up on
// that chain.
constexpr int ancestryDepth = 8;

// The virtual input devices that meeting applications install, in the order they are tried.
const QStringList &virtualDevicePatterns()
{
    // The space matters: a device called "ZoomAudioDevice" does not contain "Zoom Audio", so both
    // spellings are listed. The matching pattern is also what the analytics event reports.
    static const QStringList patterns{"ZoomAudioDevice", "Zoom Audio", "Microsoft Teams Audio", "Webex"};
    return patterns;
}

// Expects a name that already matched one of the patterns, which is why everything that is neither
// Zoom nor Teams can fall through to Webex. A name containing both words counts as Zoom.
DetectedApp virtualDeviceApp(const QString &deviceName)
{
    if (deviceName.contains(QLatin1String("Zoom"), Qt::CaseInsensitive))
        return DetectedApp::zoom;
    if (deviceName.contains(QLatin1String("Teams"), Qt::CaseInsensitive))
        return DetectedApp::teams;
    return DetectedApp::webex;
}

// Folders that hold many unrelated programs: an executable there says nothing about its application.
bool isSharedProgramFolder(const QString &folder)
{
    static const QStringList shared{"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin", "/usr/libexec",
                                    "/usr/lib", "/usr/local/lib", "/app/bin"};
    // Only the exact folder counts: "/usr/lib" is shared, while "/usr/lib/slack" is still an
    // application's own folder.
    return folder.isEmpty() || shared.contains(folder);
}

} // namespace

namespace RunningAppsCachePolicy {
bool isFresh(const std::optional<QDateTime> &cachedAt, const QDateTime &now, double ttl)
{
    if (!cachedAt)
        return false;
    const double age = secondsBetween(*cachedAt, now);
    // A negative age, after the clock went back, counts as expired; otherwise the entry would stay
    // valid until the clock had caught up. With a ttl of 10, an age of 9.9 is fresh and 10 is not.
    return age >= 0 && age < ttl;
}
} // namespace RunningAppsCachePolicy

// ---- Construction and monitoring -------------------------------------------------------------------

MeetingDetectionService::MeetingDetectionService(DetectionEnvironment &environment, bool detectionEnabled,
                                                 Services services, QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , m_services(services)
    , m_meetingDetectionEnabled(detectionEnabled)
{
    // The configuration arrives later, through applyDetectionConfig on the main thread. Until then
    // activations and device checks return early, even if monitoring has already started.
    reloadDetectionConfig();
    NotificationCenter &workspace = m_services.workspaceCenter ? *m_services.workspaceCenter
                                                               : NotificationCenter::workspaceCenter();
    // The process's workspace centre hears of sleep and wake only once the login manager's
    // signal is listened to.
    if (!m_services.workspaceCenter)
        SleepWakeMonitor::startForProcess();
    // The weak pointer is tested inside the main-thread block, when the step is about to run,
    // because the service may be destroyed between the notification and that block.
    QPointer<MeetingDetectionService> weak(this);
    const auto onMain = [weak](auto step) {
        DispatchQueue::runOnMain([weak, step] {
            if (weak)
                step(*weak);
        });
    };
    // These two subscriptions are kept apart from m_subscriptions, which stopMonitoring clears. If
    // they were stored there, going to sleep would remove the observer that restarts monitoring on
    // wake.
    m_permanentSubscriptions.push_back(workspace.addObserver(
            WorkspaceNotification::willSleep, nullptr, nullptr, [onMain](const Notification &) {
                onMain([](MeetingDetectionService &service) {
                    detectorInfo(Log::message("System will sleep. Stopping monitoring."));
                    service.stopMonitoring();
                });
            }));
    m_permanentSubscriptions.push_back(workspace.addObserver(
            WorkspaceNotification::didWake, nullptr, nullptr, [onMain](const Notification &) {
                onMain([](MeetingDetectionService &service) {
                    detectorInfo(Log::message("System did wake."));
                    // startMonitoring checks the user setting and the ownership of detection
                    // again, so a wake does not begin monitoring that was switched off before or
                    // during sleep.
                    service.startMonitoring();
                });
            }));
}

MeetingDetectionService::~MeetingDetectionService()
{
    // Subscriptions go first so that no notification queues further work while the timers are
    // cancelled and the queues are drained below.
    m_permanentSubscriptions.clear();
    m_subscriptions.clear();
    cancelDurationTimers();
    if (m_activeAppHeartbeatTimer)
        Scheduler::shared().cancel(m_activeAppHeartbeatTimer);
    if (m_virtualDeviceCheckWorkItem)
        Scheduler::shared().cancel(m_virtualDeviceCheckWorkItem);
    // The monitor may be the process-wide one, so it is stopped only when this service has a watch
    // open on it.
    if (m_browserMicWatcherBundleId)
        microphone().stop();
    // The blocks this service queued read its environment and its process table, which may go as
    // soon as it has: a block's look at its weak pointer does not keep the service, nor what it
    // reads, from going in the middle of the block. Both queues run in order, so once each has run
    // an empty block here, nothing this service queued is left to run.
    configSnapshotQueue().sync([] {});
    audioDevicesQueue().sync([] {});
}

FrontApplication &MeetingDetectionService::front() const
{
    // An instance handed in through Services takes precedence over the process-wide one;
    // processes() and microphone() follow the same rule.
    return m_services.front ? *m_services.front : FrontApplication::shared();
}

ProcessTable &MeetingDetectionService::processes() const
{
    return m_services.processes ? *m_services.processes : ProcessTable::shared();
}

MicrophoneActivityMonitor &MeetingDetectionService::microphone() const
{
    return m_services.microphone ? *m_services.microphone : MicrophoneActivityMonitor::shared();
}

// Reads on the serial queue, which keeps the main thread free and overlapping reloads in the order
// they were requested, then hands the result to applyDetectionConfig. A read that yields nothing
// is handed over too and clears the configuration held so far.
void MeetingDetectionService::reloadDetectionConfig()
{
    QPointer<MeetingDetectionService> weak(this);
    DetectionEnvironment *environment = &m_environment;
    configSnapshotQueue().async([weak, environment] {
        // The environment outlives its service, whose end waits for this block; a service already
        // gone reads nothing.
        std::optional<MeetingDetectionConfigModel> config;
        if (weak)
            config = environment->detectionConfig();
        DispatchQueue::runOnMain(0, [weak, config] {
            if (weak)
                weak->applyDetectionConfig(config);
        });
    });
}

void MeetingDetectionService::applyDetectionConfig(std::optional<MeetingDetectionConfigModel> config)
{
    const bool wasMissing = !m_meetingDetectionConfig;
    m_meetingDetectionConfig = std::move(config);
    // When monitoring began before the configuration was there, its first checks did nothing, so
    // they are repeated here. Replacing one configuration by another triggers no check: the next
    // activation or heartbeat picks it up, and an open microphone watch keeps the copy it started
    // with.
    if (wasMissing && m_meetingDetectionConfig && m_state == MonitoringState::monitoring) {
        checkFrontmostApp();
        checkForVirtualAudioDevices();
    }
}

std::optional<DetectionConfig> MeetingDetectionService::globalDetectionConfig() const
{
    if (!m_meetingDetectionConfig)
        return std::nullopt;
    return m_meetingDetectionConfig->global;
}

void MeetingDetectionService::startMonitoring()
{
    if (m_state == MonitoringState::monitoring) {
        detectorInfo(Log::message("Already monitoring. Ignoring startMonitoring call."));
        return;
    }
    if (!m_meetingDetectionEnabled) {
        detectorInfo(Log::message("Monitoring not started, user setting: ", false));
        return;
    }
    if (!m_environment.ownsDetection()) {
        detectorInfo(Log::message("Monitoring not started \u2014 another process owns detection"));
        return;
    }
    detectorInfo(Log::message("Starting monitoring..."));
    // The state must change before the first check below, because checkFrontmostApp returns at
    // once unless the state is monitoring.
    m_state = MonitoringState::monitoring;
    observeFrontApplication();
    checkFrontmostApp();
    if (m_activeAppHeartbeatTimer)
        Scheduler::shared().cancel(m_activeAppHeartbeatTimer);
    // Besides catching a front application that no signal announced, the heartbeat reopens
    // microphone watches: a watch that ended with a detection leaves no watched id, so the next
    // check of the same application starts a new one.
    m_activeAppHeartbeatTimer = Scheduler::shared().scheduleRepeating(
            heartbeatInterval,
            [this] {
                checkFrontmostApp();
                checkForVirtualAudioDevices();
            },
            this);
    NotificationCenter &center = m_services.defaultCenter ? *m_services.defaultCenter
                                                          : NotificationCenter::defaultCenter();
    QPointer<MeetingDetectionService> weak(this);
    // One change of audio hardware can post several notifications, so the observer only restarts
    // the short delay in debounceVirtualAudioDeviceCheck and does not query the devices itself.
    m_subscriptions.push_back(
            center.addObserver(QStringLiteral("audioInputChanged"), nullptr, nullptr, [weak](const Notification &) {
                DispatchQueue::runOnMain(0, [weak] {
                    if (weak)
                        weak->debounceVirtualAudioDeviceCheck();
                });
            }));
    checkForVirtualAudioDevices();
}

void MeetingDetectionService::stopMonitoring()
{
    if (m_state != MonitoringState::monitoring)
        return;
    detectorInfo(Log::message("Stopping monitoring..."));
    m_subscriptions.clear();
    cancelDurationTimers();
    stopMicActivityWatcher();
    // Forgetting the notified keys lets the same meeting be announced again after a restart of
    // monitoring. Cooldowns, sticky ignores and the last notification date are kept, so sleep and
    // wake do not lift the quiet period of an application.
    m_notifiedMeetings.clear();
    if (m_activeAppHeartbeatTimer) {
        Scheduler::shared().cancel(m_activeAppHeartbeatTimer);
        m_activeAppHeartbeatTimer = 0;
    }
    // observeFrontApplication appends new connections on each start. Without this disconnect,
    // every activation after a restart would be handled twice.
    for (const auto &connection : std::as_const(m_frontConnections))
        disconnect(connection);
    m_frontConnections.clear();
    m_lastActiveAppBundleId.reset();
    m_state = MonitoringState::idle;
}

// An unchanged value does nothing. Turning detection on may still leave the state idle, since
// startMonitoring refuses while another process owns detection.
void MeetingDetectionService::setDetectionEnabled(bool enabled)
{
    if (enabled == m_meetingDetectionEnabled)
        return;
    m_meetingDetectionEnabled = enabled;
    detectorInfo(Log::message("Meeting detection enabled state changed to: ", enabled));
    if (enabled)
        startMonitoring();
    else
        stopMonitoring();
}

// Drops the running timers together with their start times and does not credit the time they had
// run; crediting it to m_servedForegroundTime is the work of handleDeactivatedApp.
void MeetingDetectionService::cancelDurationTimers()
{
    for (const Scheduler::WorkId timer : std::as_const(m_timers))
        Scheduler::shared().cancel(timer);
    m_timers.clear();
    m_appActivationTimes.clear();
}

// Reduces a front window to one id. A recognised application gets its canonical Linux id, so its
// Flatpak and its native install share timers and watches. Others fall back to Flatpak id, window
// class, then executable name. Without a positive pid only the window class is left, and the
// result can be empty.
QString MeetingDetectionService::applicationId(const FrontApplicationInfo &front, const ProcessTable &processes)
{
    QString executable;
    QString flatpak;
    if (front.pid > 0) {
        executable = QFileInfo(processes.executablePath(front.pid).value_or(QString())).fileName();
        flatpak = processes.flatpakId(front.pid).value_or(QString());
    }
    if (const auto app = DetectedApps::fromProcess(executable, flatpak, front.windowClass)) {
        if (const auto id = DetectedApps::linuxApplicationId(*app))
            return *id;
    }
    if (!flatpak.isEmpty())
        return flatpak;
    if (!front.windowClass.isEmpty())
        return front.windowClass;
    return executable;
}

// Scans the whole process table and returns canonical ids of recognised applications only, the
// same ids applicationId gives them. Processes whose executable path cannot be read are skipped,
// and there is no window class to match by here.
QSet<QString> MeetingDetectionService::runningApplicationIds(const ProcessTable &processes)
{
    QSet<QString> ids;
    for (const qint32 pid : processes.processIds()) {
        const QString path = processes.executablePath(pid).value_or(QString());
        if (path.isEmpty())
            continue;
        // Only a sandboxed application's own programs (under /app) can carry its Flatpak id; the
        // other processes are not asked for theirs.
        const QString flatpak = path.startsWith(QLatin1String("/app/")) ? processes.flatpakId(pid).value_or(QString())
                                                                        : QString();
        const auto app = DetectedApps::fromProcess(QFileInfo(path).fileName(), flatpak);
        if (app) {
            if (const auto id = DetectedApps::linuxApplicationId(*app))
                ids.insert(*id);
        }
    }
    return ids;
}

void MeetingDetectionService::observeFrontApplication()
{
    FrontApplication &source = front();
    source.start();
    ProcessTable *table = &processes();
    m_frontConnections.append(connect(&source, &FrontApplication::activated, this,
                                      [this, table](const FrontApplicationInfo &application) {
                                          const QString id = applicationId(application, *table);
                                          if (!id.isEmpty())
                                              handleActiveApp(id, application.pid);
                                      }));
    // The id is worked out the same way as on activation, so it finds the timer and the watch
    // stored under it. Unrecognised applications have neither and are ignored.
    m_frontConnections.append(connect(&source, &FrontApplication::deactivated, this,
                                      [this, table](const FrontApplicationInfo &application) {
                                          const QString id = applicationId(application, *table);
                                          if (const auto app = DetectedApps::fromBundleIdentifier(id))
                                              handleDeactivatedApp(*app, id);
                                      }));
}

void MeetingDetectionService::checkFrontmostApp()
{
    if (m_state != MonitoringState::monitoring)
        return;
    FrontApplication *source = &front();
    ProcessTable *table = &processes();
    // The window manager is asked on the main thread (the connection lives there); the process
    // lookups are a few small /proc reads.
    const std::optional<FrontApplicationInfo> application = source->current();
    if (!application)
        return;
    const QString id = applicationId(*application, *table);
    if (id.isEmpty())
        return;
    handleActiveApp(id, application->pid);
}

// ---- Gating and cooldowns ----------------------------------------------------------------------------

bool MeetingDetectionService::canShowReminder(const QString &appKey, double minimumInterval) const
{
    // "unknown" is the text gatingReason returns when nothing stands against a reminder. A new
    // reason must use another word, or it would let the reminder through.
    return gatingReason(appKey, minimumInterval) == QLatin1String("unknown");
}

// Returns the first obstacle found. The order therefore decides which reason the log shows when
// several apply, but not whether the reminder is shown.
QString MeetingDetectionService::gatingReason(const QString &appKey, double minimumInterval) const
{
    const QDateTime now = detectorNow();
    if (m_stickyIgnoredApps.contains(appKey))
        return QStringLiteral("sticky_ignored");
    // The end instant itself is still blocked, as the difference is then 0. Expired entries stay
    // in the map and simply stop matching.
    if (const auto until = m_cooldownDates.constFind(appKey);
        until != m_cooldownDates.constEnd() && secondsBetween(now, *until) >= 0)
        return QStringLiteral("cooldown");
    // One date serves all applications: with a minimum of 30 seconds, a reminder for Zoom 20
    // seconds ago also holds back one for Slack.
    if (m_lastNotificationDate && secondsBetween(*m_lastNotificationDate, now) < minimumInterval)
        return QStringLiteral("switch_app_throttle");
    if (isDailyReminderCapReached())
        return QStringLiteral("daily_cap");
    if (isCloseBackoffActive())
        return QStringLiteral("close_backoff");
    if (!m_environment.notificationsEnabled())
        return QStringLiteral("notifications_disabled");
    if (m_environment.isSnoozed())
        return QStringLiteral("snoozed");
    if (m_environment.isRecording())
        return QStringLiteral("recording_in_progress");
    if (m_environment.isCopilotVisible())
        return QStringLiteral("copilot_visible");
    return QStringLiteral("unknown");
}

bool MeetingDetectionService::isDailyReminderCapReached() const
{
    // A cap of 5 applies until a configuration has been loaded.
    const qint64 cap = m_meetingDetectionConfig ? m_meetingDetectionConfig->global.dailyReminderCap() : 5;
    const DetectionGatingState state = m_environment.loadGatingState();
    // The count is valid only for the local calendar day of its date. Five reminders stored
    // yesterday do not block today, although the stored number is not reset until the next
    // reminder is recorded.
    return state.reminderCountDate && state.reminderCountDate->toLocalTime().date() == detectorNow().toLocalTime().date()
            && state.reminderCountToday >= cap;
}

bool MeetingDetectionService::isCloseBackoffActive() const
{
    const DetectionGatingState state = m_environment.loadGatingState();
    return state.reminderBackoffUntil && secondsBetween(detectorNow(), *state.reminderBackoffUntil) >= 0;
}

void MeetingDetectionService::recordReminderShown()
{
    const QDateTime now = detectorNow();
    DetectionGatingState state = m_environment.loadGatingState();
    // Days are compared in local time, as in isDailyReminderCapReached, so both switch at the same
    // midnight. The first reminder of a day starts the count at 1, not 0, and the close streak and
    // backoff in the loaded state are written back unchanged.
    if (state.reminderCountDate && state.reminderCountDate->toLocalTime().date() == now.toLocalTime().date()) {
        state.reminderCountToday += 1;
    } else {
        state.reminderCountDate = now;
        state.reminderCountToday = 1;
    }
    m_environment.saveGatingState(state);
}

void MeetingDetectionService::scheduleNotification(DetectedApp app, const DetectionConfig &config,
                                                   const std::optional<QString> &meetingKey,
                                                   const std::optional<QString> &calendarEventTitle)
{
    const QString appKey = rawValue(app);
    const double minimumInterval = config.switchAppCooldown();
    if (!canShowReminder(appKey, minimumInterval)) {
        const QString reason = gatingReason(appKey, minimumInterval);
        detectorInfo(Log::message("Skipping notification: Conditions not met (App: ", appKey, ", reason=", reason,
                                  ")."));
        return;
    }
    const QString key = meetingKey.value_or(appKey);
    if (m_notifiedMeetings.contains(key)) {
        detectorInfo(Log::message("Skipping notification: already notified for '", key, "'"));
        return;
    }
    // The key is recorded only after gating has passed, so a reminder held back by a cooldown does
    // not use up its key and the same meeting can be announced later.
    m_notifiedMeetings.insert(key);
    detectorInfo(Log::message("Scheduling notification (App: ", appKey, ", event: ",
                              calendarEventTitle.value_or(QStringLiteral("none")), ")"));
    // The raw value is both display name and key, hence appKey twice. The configured
    // reminder_cooldown fills autoDismissDuration.
    const ReminderRequest request{appKey, appKey, calendarEventTitle, config.reminder_cooldown};
    QPointer<MeetingDetectionService> weak(this);
    DetectionEnvironment *environment = &m_environment;
    DispatchQueue::runOnMain(0, [weak, environment, request] {
        if (weak)
            environment->showReminder(request);
    });
    // The date and the daily count are written now, not when the queued block shows the reminder,
    // so a second call made before that block runs already meets the throttle.
    m_lastNotificationDate = detectorNow();
    recordReminderShown();
}

void MeetingDetectionService::reminderDismissed(const QString &appKey, ReminderDismissReason reason)
{
    if (!m_meetingDetectionConfig)
        return;
    // The throttle starts again when the reminder ends, so the pause runs from its closing and not
    // just from its appearance. An empty key goes no further: it sets no cooldown and does not
    // count as a close.
    m_lastNotificationDate = detectorNow();
    if (appKey.isEmpty())
        return;
    applyAppCooldown(appKey, reason, m_meetingDetectionConfig->global);
    updateCloseBackoff(reason, m_meetingDetectionConfig->global);
}

void MeetingDetectionService::applyAppCooldown(const QString &appKey, ReminderDismissReason reason,
                                               const DetectionConfig &config)
{
    switch (reason) {
    case ReminderDismissReason::dismissed:
        addCooldown(config.dismissUserClosedCooldown(), appKey);
        return;
    case ReminderDismissReason::started:
        addCooldown(config.startedCooldown(), appKey);
        return;
    case ReminderDismissReason::ignored: {
        // Ignoring a browser reminder has no fixed end: the browser stays silent until
        // handleBrowserMicSample sees the microphone released. Other applications, and a key that
        // matches no DetectedApp, get the timed cooldown below.
        const auto app = fromRaw<DetectedApp>(appKey);
        if (app && DetectedApps::isBrowser(*app)) {
            m_stickyIgnoredApps.insert(appKey);
            detectorInfo(Log::message("Sticky ignore set for '", appKey, "' \u2014 will lift on mic release"));
            return;
        }
        addCooldown(config.dismissCooldown(), appKey);
        detectorInfo(Log::message("Long ignore cooldown for '", appKey, "' (", doubleText(config.dismissCooldown()),
                                  "s)"));
        return;
    }
    }
}

void MeetingDetectionService::updateCloseBackoff(ReminderDismissReason reason, const DetectionConfig &config)
{
    DetectionGatingState state = m_environment.loadGatingState();
    if (reason == ReminderDismissReason::dismissed) {
        state.consecutiveCloseCount += 1;
        // The third close sets the backoff and restarts the count, so three more are needed for
        // the next one. An ignored reminder neither adds nor resets: dismissed, ignored,
        // dismissed, dismissed still reaches 3. Only a started recording clears both.
        if (state.consecutiveCloseCount >= 3) {
            const double seconds = config.closeBackoffCooldown();
            state.reminderBackoffUntil = detectorNow().addMSecs(qint64(seconds * 1000));
            state.consecutiveCloseCount = 0;
            detectorInfo(Log::message("3 consecutive reminder closes \u2014 pausing detection reminders for ",
                                      qint64(seconds), "s"));
        }
    } else if (reason == ReminderDismissReason::started) {
        state.consecutiveCloseCount = 0;
        state.reminderBackoffUntil.reset();
    }
    m_environment.saveGatingState(state);
}

void MeetingDetectionService::addCooldown(double seconds, const QString &appKey)
{
    const QDateTime now = detectorNow();
    const QDateTime candidate = now.addMSecs(qint64(seconds * 1000));
    const QDateTime current = m_cooldownDates.value(appKey, now);
    // A cooldown is only ever lengthened here. If one runs until 10:30 and 600 seconds are added
    // at 10:00, the candidate is 10:10 and 10:30 stays.
    const QDateTime until = std::max(candidate, current);
    m_cooldownDates.insert(appKey, until);
    detectorInfo(Log::message("Cooldown for '", appKey, "' active until ", until));
}

void MeetingDetectionService::addCooldownForAllApps(double seconds)
{
    const QDateTime now = detectorNow();
    const QDateTime until = now.addMSecs(qint64(seconds * 1000));
    for (const DetectedApp app : DetectedApps::allCases()) {
        const QString key = rawValue(app);
        // As in addCooldown, a later end already stored for an application wins, so individual
        // entries may outlast the time logged below.
        m_cooldownDates.insert(key, std::max(until, m_cooldownDates.value(key, now)));
    }
    m_lastNotificationDate = now;
    detectorInfo(Log::message("Cooldown for all apps active until ", until));
}

void MeetingDetectionService::resetCooldown()
{
    m_cooldownDates.clear();
    m_stickyIgnoredApps.clear();
    m_lastNotificationDate.reset();
    m_notifiedMeetings.clear();
    cancelDurationTimers();
    // Saving a default state clears the daily count, the close streak and the backoff together.
    // Monitoring itself goes on, and so does an open microphone watch.
    m_environment.saveGatingState(DetectionGatingState{});
    m_environment.clearSnooze();
    detectorInfo(Log::message("Cooldown, notified meetings, snooze, rate limits, and active timers reset manually"));
}

// ---- Application activation and duration timers -------------------------------------------------

void MeetingDetectionService::handleActiveApp(const QString &applicationId, qint32 pid)
{
    if (m_state != MonitoringState::monitoring || !m_meetingDetectionConfig)
        return;
    const auto app = DetectedApps::fromBundleIdentifier(applicationId);
    if (!app)
        return;
    const QString appKey = rawValue(*app);
    // Must be read before the next line overwrites the id; it tells a repeated heartbeat for the
    // same application from a real switch.
    const bool wasLastActive = m_lastActiveAppBundleId == applicationId;
    m_lastActiveAppBundleId = applicationId;
    if (const auto deferred = m_deferredNotifications.constFind(applicationId);
        deferred != m_deferredNotifications.constEnd()) {
        // The entry is copied because erasing it invalidates the iterator. The reminder still
        // passes through gating, and if it is refused there the deferred entry is gone all the
        // same.
        const DeferredNotification entry = *deferred;
        m_deferredNotifications.erase(deferred);
        detectorInfo(Log::message("Delivering deferred reminder for ", rawValue(entry.detectedApp), "."));
        scheduleNotification(entry.detectedApp, entry.config, entry.meetingKey, std::nullopt);
        return;
    }
    // The heartbeat comes through here for the same front application again and again. Restarting
    // its open watch each time would set the sample count back to zero and could keep it from
    // reaching two.
    if (!(wasLastActive && m_browserMicWatcherBundleId == applicationId)) {
        detectorInfo(Log::message("App '", appKey, "' (", applicationId, ") active. Starting mic-activity watcher."));
        startMicActivityWatcher(*app, applicationId, pid, *m_meetingDetectionConfig);
    }
    // For browsers and applications that need microphone activity, being in front proves nothing,
    // so the watch above is their only trigger. The rest also get a duration timer.
    if (DetectedApps::isBrowser(*app) || DetectedApps::requiresMicActivity(*app))
        return;
    // A timer already running is left to finish; starting it again on every check would push the
    // reminder back.
    if (m_timers.contains(applicationId))
        return;
    const QString lowered = appKey.toLower();
    // Only applications listed in the configuration get a timer, with names compared without
    // letter case. A listed application without settings of its own uses the global ones.
    for (const auto &[name, config] : m_meetingDetectionConfig->applications) {
        if (name.toLower() == lowered) {
            startAppDurationTimer(*app, applicationId, config.value_or(m_meetingDetectionConfig->global), std::nullopt);
            return;
        }
    }
}

void MeetingDetectionService::startAppDurationTimer(DetectedApp app, const QString &applicationId,
                                                    const DetectionConfig &config,
                                                    const std::optional<QString> &meetingKey)
{
    const QString appKey = rawValue(app);
    const std::optional<ActiveCalendarEvent> event = m_environment.activeCalendarEvent();
    // An event in progress replaces the wait: the reminder goes to gating at once. The event key
    // has no time part, so one title and application give one reminder until the notified keys are
    // cleared, and the title is passed on only when the application matches the event.
    if (event) {
        detectorInfo(Log::message("Calendar event active \u2014 skipping duration timer for ", appKey));
        const QString key = meetingKey.value_or(DetectionDedupKey::event(event->title, appKey));
        scheduleNotification(app, config, key, CalendarEventMatch::matchingTitle(appKey, event));
        return;
    }
    const double served = m_servedForegroundTime.value(applicationId, 0);
    // The wait is at most 10 seconds, less the foreground time already served, and at least 1. A
    // tracking_duration of 30 with 4 seconds served gives 6; with 9.5 served it gives 1, not 0.5.
    const double interval = std::max(std::min(config.tracking_duration, 10.0) - served, 1.0);
    if (const auto old = m_timers.constFind(applicationId); old != m_timers.constEnd())
        Scheduler::shared().cancel(*old);
    const QDateTime now = detectorNow();
    m_appActivationTimes.insert(applicationId, now);
    // The activation time is part of this key, so a later session of the same application gets a
    // new key and is not taken for one already notified.
    const QString key = meetingKey.value_or(DetectionDedupKey::app(applicationId, now));
    m_timers.insert(applicationId, Scheduler::shared().schedule(
                                           interval,
                                           [this, app, applicationId, config, key] {
                                               durationTimerFired(app, applicationId, config, key);
                                           },
                                           this));
}

void MeetingDetectionService::durationTimerFired(DetectedApp app, const QString &applicationId,
                                                 const DetectionConfig &config, const QString &key)
{
    const QString appKey = rawValue(app);
    // The last active id moves on when another recognised application becomes active. In that case
    // the reminder is parked under this id, and handleActiveApp delivers it when the application
    // returns to the front.
    if (m_lastActiveAppBundleId == applicationId) {
        detectorInfo(Log::message("Duration timer completed for ", appKey, ". Scheduling notification."));
        m_timers.remove(applicationId);
        m_appActivationTimes.remove(applicationId);
        // The served time has done its work once the timer completes; left in place, it would
        // shorten the wait of the next session.
        m_servedForegroundTime.remove(applicationId);
        scheduleNotification(app, config, key, std::nullopt);
        return;
    }
    detectorDebug(Log::message("Duration timer completed for ", appKey,
                               " while it was in the background \u2014 deferring."));
    m_deferredNotifications.insert(applicationId, DeferredNotification{app, config, key});
    m_timers.remove(applicationId);
}

void MeetingDetectionService::handleDeactivatedApp(DetectedApp app, const QString &applicationId)
{
    const QString appKey = rawValue(app);
    detectorDebug(Log::message("App '", appKey, "' (", applicationId, ") deactivated."));
    // A browser's microphone use counts only while it is in front, so its watch ends here. The
    // watch of other applications goes on in the background, because a call continues when its
    // window loses focus.
    if (DetectedApps::isBrowser(app) && m_browserMicWatcherBundleId == applicationId)
        stopMicActivityWatcher();
    if (const auto timer = m_timers.constFind(applicationId); timer != m_timers.constEnd()) {
        detectorDebug(Log::message("Pausing duration timer for '", appKey, "'."));
        Scheduler::shared().cancel(*timer);
        m_timers.erase(timer);
        // A 10-second timer paused after 4 seconds stores 4, and the next activation waits the
        // remaining 6. The lower bound of 0 keeps a clock that went back from reducing time
        // already served.
        if (const auto since = m_appActivationTimes.constFind(applicationId); since != m_appActivationTimes.constEnd())
            m_servedForegroundTime[applicationId] += std::max(0.0, secondsBetween(*since, detectorNow()));
    }
    m_appActivationTimes.remove(applicationId);
}

void MeetingDetectionService::handleTerminatedApp(const QString &applicationId)
{
    if (m_browserMicWatcherBundleId != applicationId)
        return;
    detectorDebug(Log::message("Watched app ", applicationId, " terminated \u2014 stopping mic watcher."));
    stopMicActivityWatcher();
}

// ---- Microphone watcher -------------------------------------------------------------------------------

void MeetingDetectionService::startMicActivityWatcher(DetectedApp app, const QString &applicationId, qint32 pid,
                                                      const MeetingDetectionConfigModel &config)
{
    // There is one watch at a time, so moving to another application closes the previous one and
    // its exit watch before the new values are stored.
    stopMicActivityWatcher();
    m_browserMicWatcherBundleId = applicationId;
    m_browserMicWatcherDetectedApp = app;
    m_browserMicWatcherConfig = config;
    m_browserMicConsecutiveActiveSamples = 0;
    // Gives this watch its own number. stopMicActivityWatcher raises it as well, so samples still
    // queued for the main thread from an earlier watch are dropped, even when the same application
    // is watched again.
    const quint64 generation = ++m_watcherGeneration;
    QPointer<MeetingDetectionService> weak(this);
    const QString appKey = rawValue(app);
    // Ownership is checked where the sample arrives (off the main thread); the count is kept on the
    // main thread, and a sample of an earlier watch is dropped there.
    MicrophoneActivityMonitor *monitor = &microphone();
    ProcessTable *table = &processes();
    const auto receiver = [weak, generation, pid, appKey, applicationId, monitor, table](bool running) {
        // Ownership matters only for an active microphone. A silent sample is passed as accepted
        // because it only resets the count and lifts a sticky ignore.
        const bool accepted = running ? micSampleOwnershipAccepted(pid, appKey, *monitor, *table) : true;
        DispatchQueue::runOnMain(0, [weak, generation, applicationId, running, accepted] {
            if (weak && weak->m_watcherGeneration == generation && weak->m_browserMicWatcherBundleId == applicationId)
                weak->handleBrowserMicSample(running, accepted);
        });
    };
    // The watcher's process exit ends the watch.
    if (pid > 0) {
        // The generation test keeps a late exit message for an earlier watch from closing a newer
        // one. Without a positive pid there is no process to follow, and the watch ends by the
        // other routes.
        auto exitWatch = std::shared_ptr<ProcessExitWatch>(table->watchExit(pid, this, [weak, applicationId, generation] {
            if (weak && weak->m_watcherGeneration == generation)
                weak->handleTerminatedApp(applicationId);
        }));
        m_exitWatch = std::move(exitWatch);
    }
    microphone().start(receiver);
    // Both calls use the same receiver, so a sample delivered for this request counts towards the
    // two needed like a regular one.
    microphone().sampleNow(receiver);
}

void MeetingDetectionService::stopMicActivityWatcher()
{
    // Without an open watch nothing is touched, so the call may be repeated; the microphone
    // monitor is not stopped a second time.
    if (!m_browserMicWatcherBundleId)
        return;
    microphone().stop();
    m_exitWatch.reset();
    ++m_watcherGeneration;
    m_browserMicWatcherBundleId.reset();
    m_browserMicWatcherDetectedApp.reset();
    m_browserMicWatcherConfig.reset();
    m_browserMicConsecutiveActiveSamples = 0;
}

void MeetingDetectionService::handleBrowserMicSample(bool running, bool ownershipAccepted)
{
    if (!m_browserMicWatcherBundleId || !m_browserMicWatcherDetectedApp || !m_browserMicWatcherConfig)
        return;
    const DetectedApp app = *m_browserMicWatcherDetectedApp;
    // Drops browser samples that arrive after another recognised application has become active.
    // Other applications are still counted in the background, in line with handleDeactivatedApp.
    if (DetectedApps::isBrowser(app) && m_lastActiveAppBundleId != m_browserMicWatcherBundleId)
        return;
    const QString appKey = rawValue(app);
    const bool recording = m_environment.isRecording();
    if (running) {
        // Such a sample leaves the count as it is; only a silent one sets it to zero. An owned
        // sample, a foreign one and another owned one therefore reach 2.
        if (recording || !ownershipAccepted)
            return;
        m_browserMicConsecutiveActiveSamples += 1;
        const int count = m_browserMicConsecutiveActiveSamples;
        if (count < 2)
            return;
        detectorInfo(Log::message("Browser meeting detected: ", appKey, " (mic active for ", count, " samples)"));
        const QDateTime now = detectorNow();
        // Analytics has its own limit and is sent before gating, so a detection is counted even
        // when its reminder is then held back.
        if (m_analyticsThrottle.shouldReport(appKey, now))
            m_environment.track(BrowserMeetingDetected{appKey, count});
        const QString key = DetectionDedupKey::browser(*m_browserMicWatcherBundleId, now);
        const DetectionConfig config = m_browserMicWatcherConfig->global;
        scheduleNotification(app, config, key, std::nullopt);
        // The watch ends whether or not the reminder got through. If the application is still in
        // front, the heartbeat opens a new watch with a count of zero.
        stopMicActivityWatcher();
        return;
    }
    m_browserMicConsecutiveActiveSamples = 0;
    // remove is true only if the application was on sticky ignore. The open-ended silence then
    // turns into a timed one, so a microphone reopened right after the release does not bring the
    // reminder straight back.
    if (m_stickyIgnoredApps.remove(appKey)) {
        detectorInfo(Log::message("Sticky ignore lifted for '", appKey, "' \u2014 mic released"));
        addCooldown(m_browserMicWatcherConfig->global.ignoreCooldown(), appKey);
    }
}

// Runs where the sample arrives, off the main thread, and so takes all it needs as arguments. An
// unknown pid or an unavailable list of capturing processes accepts the sample, since nothing
// contradicts it; an empty list is a definite answer and refuses it.
bool MeetingDetectionService::micSampleOwnershipAccepted(qint32 frontPid, const QString &appKey,
                                                         MicrophoneActivityMonitor &microphone,
                                                         const ProcessTable &table)
{
    if (frontPid < 1)
        return true;
    const std::optional<QSet<qint32>> capturing = microphone.inputCapturingProcessIDs();
    if (!capturing)
        return true;
    if (capturing->isEmpty()) {
        detectorDebug(Log::message("Mic-active sample ignored \u2014 no process is capturing input, so ", appKey,
                                   " (pid=", frontPid, ") isn't either"));
        return false;
    }
    if (processTreeOwnsCapture(frontPid, *capturing, table))
        return true;
    detectorDebug(Log::message("Mic-active sample ignored \u2014 ", appKey, " (pid=", frontPid,
                               ") does not own any of: [", describeCapturingProcesses(*capturing, table).join(", "),
                               "]"));
    return false;
}

// Tries three links in turn: the application captures itself, it is an ancestor of a capturing
// process, or a capturing process runs from its folder. One capturing process that fits is enough,
// even if unrelated ones capture too.
bool MeetingDetectionService::processTreeOwnsCapture(qint32 pid, const QSet<qint32> &capturingPids,
                                                     const ProcessTable &processes)
{
    if (capturingPids.contains(pid))
        return true;
    for (const qint32 capturing : capturingPids) {
        qint32 current = capturing;
        // Climbs from the capturing process towards the application. With application 100 and
        // capturing process 140 whose parent is 120, a child of 100, the second step finds it. The
        // bound also ends the climb if parent ids read at different moments form a loop.
        for (int step = 0; step < ancestryDepth; ++step) {
            const std::optional<qint32> parent = processes.parentPid(current);
            if (!parent || *parent == 0 || *parent == current)
                break;
            if (*parent == pid)
                return true;
            current = *parent;
        }
    }
    // The application's own folder: where its executable lives, unless that is a folder shared by
    // many programs.
    const std::optional<QString> executable = processes.executablePath(pid);
    if (!executable)
        return false;
    // Covers helpers that belong to the application but are not its descendants, for instance
    // because the parent that started them has exited. An executable in a shared folder is refused
    // here, as any other program installed there would match as well.
    const QString folder = QFileInfo(*executable).path();
    if (isSharedProgramFolder(folder))
        return false;
    for (const qint32 capturing : capturingPids) {
        const std::optional<QString> path = processes.executablePath(capturing);
        if (path && ProcessTable::isInsideFolder(*path, folder))
            return true;
    }
    return false;
}

QStringList MeetingDetectionService::describeCapturingProcesses(const QSet<qint32> &pids, const ProcessTable &processes)
{
    QStringList lines;
    for (const qint32 pid : pids) {
        const std::optional<qint32> parent = processes.parentPid(pid);
        // Prints "?" for the same cases in which the climb above stops: no parent known, parent 0,
        // or a process that is its own parent.
        const QString parentText = (parent && *parent != 0 && *parent != pid) ? QString::number(*parent)
                                                                              : QStringLiteral("?");
        lines.append(QString::number(pid) + QStringLiteral("\u2192ppid=") + parentText + QStringLiteral(" path=")
                     + processes.executablePath(pid).value_or(QStringLiteral("?")));
    }
    return lines;
}

// ---- Virtual audio devices ------------------------------------------------------------------------------

void MeetingDetectionService::debounceVirtualAudioDeviceCheck()
{
    // Each change moves the check back, so changes at 0, 0.2 and 0.4 seconds give a single check
    // at about 0.9.
    if (m_virtualDeviceCheckWorkItem)
        Scheduler::shared().cancel(m_virtualDeviceCheckWorkItem);
    m_virtualDeviceCheckWorkItem = Scheduler::shared().schedule(
            debounceDelay,
            [this] {
                // Zero means that no check is pending; without it a later change or the destructor
                // would cancel an id whose work has already run.
                m_virtualDeviceCheckWorkItem = 0;
                checkForVirtualAudioDevices();
            },
            this);
}

QSet<QString> MeetingDetectionService::runningApplicationIdsCached(const ProcessTable &processes, const QDateTime &now)
{
    // The static cache has no lock and relies on its caller running on the audio devices queue. A
    // new caller must use that queue too. An application started just after a scan can be missed
    // for up to 10 seconds.
    static std::optional<std::pair<QDateTime, QSet<QString>>> cache;
    if (cache && RunningAppsCachePolicy::isFresh(cache->first, now, 10))
        return cache->second;
    cache = std::pair{now, runningApplicationIds(processes)};
    return cache->second;
}

void MeetingDetectionService::checkForVirtualAudioDevices()
{
    if (!m_meetingDetectionConfig)
        return;
    // The block runs on another thread while the main thread may replace the configuration, so it
    // works on a copy.
    const MeetingDetectionConfigModel snapshot = *m_meetingDetectionConfig;
    QPointer<MeetingDetectionService> weak(this);
    DetectionEnvironment *environment = &m_environment;
    ProcessTable *table = &processes();
    audioDevicesQueue().async([weak, environment, table, snapshot] {
        if (!weak)
            return;
        // Having no device list is different from finding no match: the block returns without a
        // report, and the device remembered earlier stays remembered.
        const std::optional<QStringList> names = environment->inputDeviceNames();
        if (!names)
            return;
        std::optional<std::pair<QString, QString>> match;
        DetectedApp matchedApp = DetectedApp::zoom;
        for (const QString &name : *names) {
            if (name.isEmpty())
                continue;
            for (const QString &pattern : virtualDevicePatterns()) {
                if (!name.contains(pattern, Qt::CaseInsensitive))
                    continue;
                const DetectedApp app = virtualDeviceApp(name);
                const auto id = DetectedApps::linuxApplicationId(app);
                // A virtual device can remain installed while its application is closed, so the
                // device alone proves nothing; the application must be running as well.
                if (!id || !runningApplicationIdsCached(*table, detectorNow()).contains(*id)) {
                    detectorDebug(Log::message("Virtual audio device '", name, "' present but ", rawValue(app),
                                               " app is not running \u2014 skipping false-positive detection"));
                    continue;
                }
                match = std::pair{name, pattern};
                matchedApp = app;
                break;
            }
            if (match)
                break;
        }
        // The result goes back to the main thread, where the remembered device and the gating
        // state are kept. An empty match is reported too, because it clears the remembered device.
        DispatchQueue::runOnMain(0, [weak, match, matchedApp, snapshot] {
            if (weak)
                weak->reportVirtualDevice(match, matchedApp, snapshot);
        });
    });
}

void MeetingDetectionService::reportVirtualDevice(const std::optional<std::pair<QString, QString>> &match,
                                                  DetectedApp app, const MeetingDetectionConfigModel &snapshot)
{
    if (!match) {
        // Once no device matches, the memory is cleared, so the same device counts as new when it
        // is found again.
        m_detectedVirtualAudioDeviceKey.reset();
        return;
    }
    const auto &[name, pattern] = *match;
    const QString appKey = rawValue(app);
    const QString deviceKey = appKey + u':' + name;
    // The heartbeat repeats the check, and this comparison keeps a device that stays present, such
    // as "Zoom:ZoomAudioDevice", from being reported each time.
    if (m_detectedVirtualAudioDeviceKey == deviceKey)
        return;
    // Stored before gating is asked, so a reminder refused now is not tried again while the device
    // stays present.
    m_detectedVirtualAudioDeviceKey = deviceKey;
    detectorInfo(Log::message("Virtual audio device detected: ", name, " (pattern: ", pattern, ")"));
    m_environment.track(VirtualAudioDeviceDetected{appKey, pattern});
    // The "audio:" key stays among the notified ones until monitoring stops or the cooldowns are
    // reset. A device that vanishes and returns before then is tracked again but brings no second
    // reminder.
    scheduleNotification(app, snapshot.global, QStringLiteral("audio:") + name, std::nullopt);
}

} // namespace murvane
