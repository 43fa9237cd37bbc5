// Offers to stop a running recording once its meeting has most likely ended, and warns once before
// the longest allowed recording. Every 5 s the running meeting applications (the process table) and
// the processes capturing sound (the sound server's source outputs) are probed off the GUI thread
// and handed to the meeting-end watcher; its verdict becomes a countdown the user can cancel.
#pragma once

#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneMeetingKit/Detection/MeetingEndWatcher.h"
#include "MurvaneTranscription/TranscriptionTypes.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace murvane::Recordings {

struct MeetingAppProbe
{
    bool meetingAppHoldsMic = false;
    bool anyMeetingAppRunning = false;
    bool isBrowserMeeting = false;
    bool operator==(const MeetingAppProbe &) const = default;
};

class AutoStopController final : public QObject,
                                 public MeetingEndWatcher::Host,
                                 public std::enable_shared_from_this<AutoStopController>
{
    Q_OBJECT
public:
    // What the controller reaches outside itself; each has a working default.
    struct Environment
    {
        // One probe (called on the probe queue).
        std::function<MeetingAppProbe()> probe;
        // The remote switch "app_auto_stop_recording" and the user's preference.
        std::function<bool()> remoteEnabled;
        std::function<bool()> userEnabled;
        // The longest recording of the remote settings, seconds.
        std::function<double()> maxDurationSeconds;
        // Shows the countdown (20 s) with its two actions; absent: nothing is shown.
        std::function<void(const std::optional<QString> &meetingTitle, std::function<void()> onStop,
                           std::function<void()> onCancel, double duration)>
                showCountdown;
        std::function<void()> hideCountdown;
        std::function<void()> stopRecording;
        // How long ago, in the recording's own time, the on-device transcriber last heard words
        // (either channel): no stop is offered while people still speak. Nothing while it heard
        // none; absent: never heard. Music, typing or a fan make no words.
        std::function<std::optional<double>()> secondsSinceSpeech;
        // The identifier of the recording being made, when it has one.
        std::function<std::optional<QString>()> recordingId;
        // Desktop notifications of the offer and of the duration warning, and their withdrawal
        // (default: the desktop's notification server).
        std::function<void(const std::optional<QString> &meetingTitle)> sendAutoStopNotification;
        std::function<void(int minutesLeft)> sendMaxDurationWarning;
        std::function<void()> withdrawAutoStopNotification;
    };

    static std::shared_ptr<AutoStopController> create(Environment environment = {});
    ~AutoStopController() override;

    // Arms the controller for a recording that just started (main thread).
    void recordingStarted(const std::optional<QDateTime> &scheduledEnd, const std::optional<QString> &meetingTitle);
    // Disarms it when the recording state leaves recording.
    void stop();
    void confirmStop(AutoStopPolicy::Reason reason);
    void cancel(AutoStopPolicy::Reason reason);
    // The answer "keep recording" from the notification: closes the countdown and cancels.
    void keepRecording();

    // One tick now, as the 5 s timer does (probe off the GUI thread, result on it).
    void tickNow();
    // The tick with a probe's result (main thread).
    void tick(const MeetingAppProbe &probe);

    bool isArmed() const { return m_timer.isActive(); }
    // The meeting's end is not judged until no speech was heard for `quietBeforeOfferSeconds`.
    static constexpr double quietBeforeOfferSeconds = 30;
    // Seconds from the end of the last of the segments (recording time) to `now`; nothing without
    // segments.
    static std::optional<double> secondsSinceSpeech(const QList<TranscriptSegment> &segments, double now);
    bool hasWatcher() const { return m_watcher != nullptr; }
    std::optional<AutoStopPolicy::Reason> lastReason() const { return m_lastReason; }

    // The probe of the real desktop: meeting applications from the process table (a browser counts),
    // the capturing processes from the sound server. `isMeetingApp` names a process's application.
    static MeetingAppProbe probeMeetingApps(
            const std::function<std::optional<bool>(qint32 pid)> &isMeetingAppBrowser = {});

    // MeetingEndWatcher::Host.
    std::optional<qint32> meetingAppPid() const override;
    bool isBrowserMeeting() const override { return m_isBrowserMeeting; }
    bool meetingAppHoldsMic() const override { return m_meetingAppHoldsMic; }
    std::optional<QDateTime> scheduledEnd() const override { return m_scheduledEnd; }
    double recordingDuration() const override;
    bool autoStopEnabled() const override;
    bool isMeetingRecording() const override;
    void meetingLikelyEnded(const AutoStopPolicy::Outcome &outcome) override;

Q_SIGNALS:
    // The stop was offered (the countdown is up).
    void stopOffered(AutoStopPolicy::Reason reason);

private:
    explicit AutoStopController(Environment environment);
    void completeArming(const MeetingAppProbe &probe);
    void warnAboutMaxDurationIfNeeded();
    // How long ago speech was heard, when within the quiet spell.
    std::optional<double> recentSpeech() const;
    void track(const QString &info, const QString &action, const std::optional<QString> &metadata);

    Environment m_environment;
    std::unique_ptr<MeetingEndWatcher> m_watcher;
    QTimer m_timer;
    bool m_toldSpeechGoesOn = false;
    bool m_sawMeetingApp = false;
    bool m_anyMeetingAppRunning = false;
    bool m_isBrowserMeeting = false;
    std::optional<QDateTime> m_scheduledEnd;
    std::optional<QString> m_meetingTitle;
    std::optional<QDateTime> m_startedAt;
    std::optional<AutoStopPolicy::Reason> m_lastReason;
    bool m_warnedAboutMaxDuration = false;
    bool m_meetingAppHoldsMic = true;
    quint64 m_arming = 0;
    bool m_armingProbed = false;
    NotificationCenter::Observation m_keepRecordingObserver;
    // Last: finishes its probes before the rest goes.
    SerialQueue m_probeQueue{QStringLiteral("ai.murvane.autoStop.hal")};
};

} // namespace murvane::Recordings
