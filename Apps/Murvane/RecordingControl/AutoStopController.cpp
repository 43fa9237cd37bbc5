// The auto-stop controller.
#include "Murvane/RecordingControl/AutoStopController.h"

#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/AppServices/NotificationDefaults.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/DetectedApp.h"
#include "MurvaneMeetingKit/Detection/MeetingDetectionService.h"
#include "MurvaneMeetingKit/Detection/MicrophoneActivityMonitor.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Processes/ProcessTable.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace murvane::Recordings {

namespace {

// Seconds between two probes of a running recording. The constructor turns them into the timer's
// milliseconds, 5.0 * 1000 = 5000.
constexpr double autoStopTickSeconds = 5.0;
constexpr double autoStopCountdownSeconds = 20.0;
// Handed to the watcher when the user turns an offer down: ten minutes.
constexpr double autoStopCooldownSeconds = 600.0;

void autoStopLog(const QString &text, const QList<std::pair<QString, QString>> &metadata = {})
{
    Log::info(Log::message(text), {.domain = Log::Domain::recording, .configure = [&](Log::Event &event) {
                                       for (const auto &[key, value] : metadata)
                                           event.metadata.set(key, value);
                                   }});
}

} // namespace

// The one way to build a controller. The constructor is private, which rules out
// `std::make_shared`, and the object must live in a `shared_ptr` because the probes, the watcher
// and the countdown actions all reach it through `weak_from_this()`.
std::shared_ptr<AutoStopController> AutoStopController::create(Environment environment)
{
    return std::shared_ptr<AutoStopController>(new AutoStopController(std::move(environment)));
}

AutoStopController::AutoStopController(Environment environment)
    : m_environment(std::move(environment))
{
    // Only hooks left empty are filled, so a caller can replace any of them. `probe`,
    // `remoteEnabled`, `userEnabled` and `maxDurationSeconds` are later called without a check and
    // rely on their defaults here. `showCountdown`, `hideCountdown`, `stopRecording`,
    // `secondsSinceSpeech` and `recordingId` get none, so each use of them tests for an empty
    // function first.
    Environment &e = m_environment;
    if (!e.probe)
        e.probe = [] { return probeMeetingApps(); };
    if (!e.remoteEnabled)
        e.remoteEnabled = [] { return ClientSettings::isAutoStopRecordingEnabled(); };
    if (!e.userEnabled)
        e.userEnabled = [] { return Notifications::Defaults::autoStopRecordingEnabled(); };
    if (!e.maxDurationSeconds)
        e.maxDurationSeconds = [] { return ClientSettings::recordingConfiguration().recording_max_duration; };
    if (!e.sendAutoStopNotification)
        e.sendAutoStopNotification = [](const std::optional<QString> &title) {
            Notifications::Service::shared().sendAutoStopWarning(title);
        };
    if (!e.sendMaxDurationWarning)
        e.sendMaxDurationWarning = [](int minutes) { Notifications::Service::shared().sendMaxDurationWarning(minutes); };
    if (!e.withdrawAutoStopNotification)
        e.withdrawAutoStopNotification = [] { Notifications::Service::shared().withdrawAutoStopWarning(); };
    m_timer.setInterval(int(autoStopTickSeconds * 1000));
    connect(&m_timer, &QTimer::timeout, this, [this] { tickNow(); });
    // Any answer to the offer's desktop notification keeps the recording going.
    QPointer<AutoStopController> self(this);
    // The observer holds a `QPointer`, since `weak_from_this()` is still empty while the
    // constructor runs. The pointer is tested only on the main thread, after the hop, because the
    // controller may have gone in between.
    m_keepRecordingObserver = NotificationCenter::defaultCenter().addObserver(
            Notifications::Service::autoStopKeepRecordingNotification, nullptr, this, [self](const Notification &) {
                DispatchQueue::runOnMain([self] {
                    if (self)
                        self->keepRecording();
                });
            });
}

AutoStopController::~AutoStopController() = default;

// Collects the running meeting applications first, then looks for one whose process tree captures
// sound. With `isMeetingAppBrowser` given, its answer replaces the detection: nothing means the
// process is no meeting application, otherwise the value tells whether it is a browser.
MeetingAppProbe AutoStopController::probeMeetingApps(const std::function<std::optional<bool>(qint32)> &isMeetingAppBrowser)
{
    ProcessTable &processes = ProcessTable::shared();
    // (pid, is a browser) of each running meeting application, in the table's order.
    QList<std::pair<qint32, bool>> apps;
    for (const qint32 pid : processes.processIds()) {
        if (isMeetingAppBrowser) {
            if (const std::optional<bool> browser = isMeetingAppBrowser(pid))
                apps.append({pid, *browser});
            continue;
        }
        const std::optional<QString> path = processes.executablePath(pid);
        const std::optional<QString> flatpak = processes.flatpakId(pid);
        if (!path && !flatpak)
            continue;
        // Either the executable's name or the Flatpak identifier is enough to recognise an
        // application; the one that is unknown is passed as an empty string.
        if (const std::optional<DetectedApp> app = DetectedApps::fromProcess(
                    path ? QFileInfo(*path).fileName() : QString(), flatpak.value_or(QString())))
            apps.append({pid, DetectedApps::isBrowser(*app)});
    }
    MeetingAppProbe probe;
    if (apps.isEmpty())
        return probe;
    // The sound server is asked only while a meeting application runs.
    const QSet<qint32> capturing = MicrophoneActivityMonitor::shared().capturingProcessIDs();
    probe.anyMeetingAppRunning = true;
    for (const auto &[pid, browser] : apps) {
        // The first application in table order that captures decides the result, and its own
        // browser flag is reported, whatever else runs. With a browser idle and a native client
        // capturing, `isBrowserMeeting` is false.
        if (MeetingDetectionService::processTreeOwnsCapture(pid, capturing, processes)) {
            probe.meetingAppHoldsMic = true;
            probe.isBrowserMeeting = browser;
            return probe;
        }
    }
    // Nobody captures: one browser among the running applications is enough to call it a browser
    // meeting.
    probe.isBrowserMeeting = std::any_of(apps.cbegin(), apps.cend(), [](const auto &app) { return app.second; });
    return probe;
}

// Arming has two steps: the timer starts here, so `isArmed()` is true at once, while the watcher
// is created only when the first probe has answered. `m_warnedAboutMaxDuration` and `m_lastReason`
// are not cleared here but in `stop()`, which therefore has to run between two recordings.
void AutoStopController::recordingStarted(const std::optional<QDateTime> &scheduledEnd,
                                          const std::optional<QString> &meetingTitle)
{
    if (!m_environment.remoteEnabled())
        return;
    m_startedAt = Clock::shared().now();
    m_scheduledEnd = scheduledEnd;
    m_meetingTitle = meetingTitle;
    m_toldSpeechGoesOn = false;
    m_timer.start();
    // The first probe asks the sound server, which may take seconds: like every tick it runs on
    // the probe queue, and the arming completes on the GUI thread with its answer.
    const quint64 arming = ++m_arming;
    // Until `completeArming()` sets this again, `tick()` drops its results, so a tick cannot mark
    // the application as seen, or warn, ahead of the arming.
    m_armingProbed = false;
    // The probe holds the controller weakly: the controller ends on the GUI thread, never on the
    // probe queue.
    std::weak_ptr<AutoStopController> weak = weak_from_this();
    // The function is copied so that the queue's thread never touches the controller's members.
    std::function<MeetingAppProbe()> probe = m_environment.probe;
    m_probeQueue.async([weak, probe, arming] {
        const MeetingAppProbe result = probe();
        DispatchQueue::runOnMain([weak, result, arming] {
            const std::shared_ptr<AutoStopController> self = weak.lock();
            // The number ties the answer to its recording. If recording 1 is stopped and recording
            // 2 started while the first probe still runs, `m_arming` has moved on and the late
            // answer is dropped, although the timer is active again.
            if (self && self->m_arming == arming && self->isArmed())
                self->completeArming(result);
        });
    });
}

void AutoStopController::completeArming(const MeetingAppProbe &probe)
{
    m_armingProbed = true;
    // Running is not enough to count as seen: the application must hold the microphone, now or at
    // a later tick.
    m_sawMeetingApp = probe.meetingAppHoldsMic;
    m_meetingAppHoldsMic = probe.meetingAppHoldsMic;
    m_anyMeetingAppRunning = probe.anyMeetingAppRunning;
    m_isBrowserMeeting = probe.isBrowserMeeting;
    // Without an application or a scheduled end there is nothing whose end could be judged. The
    // timer keeps running all the same, because `tick()` also gives the maximum-duration warning.
    if (!probe.anyMeetingAppRunning && !m_scheduledEnd) {
        autoStopLog(QStringLiteral("Auto-stop: no meeting watcher — ad-hoc recording"));
    } else {
        m_watcher = std::make_unique<MeetingEndWatcher>(weak_from_this(), [] { return Clock::shared().now(); });
    }
    const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    autoStopLog(QStringLiteral("Auto-stop armed"),
                {{QStringLiteral("MeetingAppHoldsMic"), text(probe.meetingAppHoldsMic)},
                 {QStringLiteral("AnyMeetingAppRunning"), text(probe.anyMeetingAppRunning)},
                 {QStringLiteral("BrowserMeeting"), text(probe.isBrowserMeeting)},
                 {QStringLiteral("ScheduledEnd"),
                  m_scheduledEnd ? m_scheduledEnd->toString(Qt::ISODate) : QStringLiteral("none")}});
}

// Safe to call when not armed: the watcher is tested and the other steps merely restore the idle
// state.
void AutoStopController::stop()
{
    if (m_environment.withdrawAutoStopNotification)
        m_environment.withdrawAutoStopNotification();
    m_timer.stop();
    // Makes the answer of an arming probe still under way stale.
    ++m_arming;
    m_armingProbed = false;
    if (m_watcher)
        m_watcher->reset();
    m_watcher.reset();
    m_sawMeetingApp = false;
    m_isBrowserMeeting = false;
    m_lastReason.reset();
    m_warnedAboutMaxDuration = false;
    m_scheduledEnd.reset();
    m_meetingTitle.reset();
    m_startedAt.reset();
}

void AutoStopController::tickNow()
{
    // The probe asks the process table and the sound server, which may block: off the GUI thread.
    std::weak_ptr<AutoStopController> weak = weak_from_this();
    std::function<MeetingAppProbe()> probe = m_environment.probe;
    m_probeQueue.async([weak, probe] {
        const MeetingAppProbe result = probe();
        DispatchQueue::runOnMain([weak, result] {
            if (const std::shared_ptr<AutoStopController> self = weak.lock())
                self->tick(result);
        });
    });
}

// The order matters: the duration warning comes before the watcher check, so recordings without a
// watcher get it too, and the probe's values are stored before the watcher runs, because it reads
// them back through the Host methods.
void AutoStopController::tick(const MeetingAppProbe &probe)
{
    if (!isArmed() || !m_armingProbed)
        return;
    warnAboutMaxDurationIfNeeded();
    m_isBrowserMeeting = probe.isBrowserMeeting;
    // Set once and kept until the recording ends, so that a later disappearance of the application
    // can be told from one that never took part.
    if (probe.meetingAppHoldsMic && !m_sawMeetingApp) {
        autoStopLog(QStringLiteral("Auto-stop: meeting app took the mic"));
        m_sawMeetingApp = true;
    }
    m_meetingAppHoldsMic = probe.meetingAppHoldsMic;
    m_anyMeetingAppRunning = probe.anyMeetingAppRunning;
    if (!m_watcher)
        return;
    // People still speaking is a meeting that goes on, whatever the applications say (an idle
    // browser anywhere on the desktop, a calendar event that ran over).
    if (const std::optional<double> ago = recentSpeech()) {
        // Logged once per stretch of speech, not every 5 s; the flag falls back as soon as a tick
        // finds quiet.
        if (!m_toldSpeechGoesOn)
            autoStopLog(QStringLiteral("Auto-stop: the offer waits — speech was heard %1 s ago").arg(qRound(*ago)),
                        {{QStringLiteral("QuietBeforeOffer"), QString::number(quietBeforeOfferSeconds)}});
        m_toldSpeechGoesOn = true;
        return;
    }
    m_toldSpeechGoesOn = false;
    m_watcher->tick();
}

// Blank segments do not count as speech. The latest end is searched for rather than taken from the
// last element, so the list needs no order: ends at 52 and 40 with `now` at 60 give 8.
std::optional<double> AutoStopController::secondsSinceSpeech(const QList<TranscriptSegment> &segments, double now)
{
    std::optional<double> lastEnd;
    for (const TranscriptSegment &segment : segments) {
        if (segment.text.trimmed().isEmpty())
            continue;
        const double end = segment.endTime.value_or(segment.timestamp + segment.duration);
        lastEnd = std::max(lastEnd.value_or(end), end);
    }
    if (!lastEnd)
        return std::nullopt;
    // A segment may end after `now`; that reads as speech this very moment, not as a negative age.
    return std::max(0.0, now - *lastEnd);
}

std::optional<double> AutoStopController::recentSpeech() const
{
    if (!m_environment.secondsSinceSpeech)
        return std::nullopt;
    const std::optional<double> ago = m_environment.secondsSinceSpeech();
    // The bound is exclusive: 29.9 s still holds the offer back, 30 s does not. No words heard at
    // all counts as quiet.
    if (!ago || *ago >= quietBeforeOfferSeconds)
        return std::nullopt;
    return ago;
}

void AutoStopController::warnAboutMaxDurationIfNeeded()
{
    if (m_warnedAboutMaxDuration || !m_environment.userEnabled())
        return;
    const double max = m_environment.maxDurationSeconds();
    // Written as a negation so that NaN is turned away along with limits of two minutes or less,
    // for which the warning would be due from the start.
    if (!(max > 120))
        return;
    const double elapsed = recordingDuration();
    if (elapsed < max - 120)
        return;
    m_warnedAboutMaxDuration = true;
    // Whole minutes, rounded down. With a limit of 7200 s, 7080 s elapsed leaves 120 s and gives
    // 2, while 7083 s leaves 117 s and gives 1. Under a minute gives 0, which the notification
    // raises to 1.
    const int minutes = int(std::ceil(max - elapsed) / 60);
    autoStopLog(QStringLiteral("Auto-stop: max-duration warning (") + QString::number(minutes) + QStringLiteral("m left)"));
    track(QStringLiteral("Max Duration Warning Shown"), QStringLiteral("show"), std::nullopt);
    if (m_environment.sendMaxDurationWarning)
        m_environment.sendMaxDurationWarning(std::max(1, minutes));
}

// Called by the watcher from within `tick()`. It only makes the offer; the recording goes on until
// `confirmStop()` runs.
void AutoStopController::meetingLikelyEnded(const AutoStopPolicy::Outcome &outcome)
{
    const AutoStopPolicy::Reason reason = outcome.reason.value_or(AutoStopPolicy::Reason::appGone);
    autoStopLog(QStringLiteral("Auto-stop: offering to stop — ") + rawValue(reason));
    track(QStringLiteral("Auto-Stop Countdown Shown"), QStringLiteral("show"), rawValue(reason));
    // Kept for `keepRecording()`, whose notification carries no reason of its own.
    m_lastReason = reason;
    if (m_environment.sendAutoStopNotification && Notifications::Defaults::notificationsEnabled())
        m_environment.sendAutoStopNotification(m_meetingTitle);
    if (m_environment.showCountdown) {
        // The countdown may outlive the controller, so its actions hold it weakly and then do
        // nothing.
        std::weak_ptr<AutoStopController> weak = weak_from_this();
        m_environment.showCountdown(
                m_meetingTitle,
                [weak, reason] {
                    if (const auto self = weak.lock())
                        self->confirmStop(reason);
                },
                [weak, reason] {
                    if (const auto self = weak.lock())
                        self->cancel(reason);
                },
                autoStopCountdownSeconds);
    }
    Q_EMIT stopOffered(reason);
}

void AutoStopController::confirmStop(AutoStopPolicy::Reason reason)
{
    autoStopLog(QStringLiteral("Auto-stop: stopping — ") + rawValue(reason));
    if (m_environment.withdrawAutoStopNotification)
        m_environment.withdrawAutoStopNotification();
    // Tracked before the stop: the event carries the recording's duration, which reads 0 once
    // `stop()` has cleared the start time.
    track(QStringLiteral("Auto-Stop Fired"), QStringLiteral("stop"), rawValue(reason));
    if (m_environment.stopRecording)
        m_environment.stopRecording();
}

void AutoStopController::cancel(AutoStopPolicy::Reason reason)
{
    autoStopLog(QStringLiteral("Auto-stop: cancelled by user"));
    if (m_environment.withdrawAutoStopNotification)
        m_environment.withdrawAutoStopNotification();
    track(QStringLiteral("Auto-Stop Cancelled"), QStringLiteral("cancel"), rawValue(reason));
    if (m_watcher)
        m_watcher->userCancelled(autoStopCooldownSeconds);
}

void AutoStopController::keepRecording()
{
    // Without a watcher no offer can be open, so an answer arriving after `stop()` is ignored and
    // not tracked as a cancellation.
    if (!m_watcher)
        return;
    if (m_environment.hideCountdown)
        m_environment.hideCountdown();
    cancel(m_lastReason.value_or(AutoStopPolicy::Reason::appGone));
}

std::optional<qint32> AutoStopController::meetingAppPid() const
{
    // The watcher reads "gone" as no process: a meeting application was seen and none runs now.
    if (m_sawMeetingApp && !m_anyMeetingAppRunning)
        return std::nullopt;
    return 0;
}

double AutoStopController::recordingDuration() const
{
    return m_startedAt ? double(m_startedAt->msecsTo(Clock::shared().now())) / 1000.0 : 0.0;
}

bool AutoStopController::autoStopEnabled() const
{
    // Both switches are read at each call, so a change during the recording takes effect without
    // arming again.
    return m_environment.userEnabled() && m_environment.remoteEnabled();
}

bool AutoStopController::isMeetingRecording() const
{
    // One sign is enough, and a scheduled end alone makes it a meeting even with no application
    // running.
    return m_sawMeetingApp || m_anyMeetingAppRunning || m_scheduledEnd.has_value();
}

void AutoStopController::track(const QString &info, const QString &action, const std::optional<QString> &metadata)
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.0")},
                           {QStringLiteral("feature"), QStringLiteral("recording_stop")},
                           {QStringLiteral("screen"), QStringLiteral("recordings")},
                           {QStringLiteral("placement"), QStringLiteral("recordings")},
                           {QStringLiteral("action"), action},
                           {QStringLiteral("duration"), recordingDuration()}};
    // Tested twice: the hook may be absent, and it may have no identifier to give. Either way the
    // event goes out without `recording_id`.
    if (m_environment.recordingId) {
        if (const std::optional<QString> id = m_environment.recordingId())
            properties.insert(QStringLiteral("recording_id"), *id);
    }
    if (metadata)
        properties.insert(QStringLiteral("metadata"), *metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"), properties));
}

} // namespace murvane::Recordings
