// Starting, stopping and following the recordings of the signed-in user: makes each recording
// session, is its delegate, reacts to the recording state (sleep prevention, the recording-state
// notification) and puts each finished recording in the recordings model's lists.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/RecordingControl/AutoStopController.h"
#include "Murvane/RecordingControl/DiarizationHandOff.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAudioCapture/AudioCapturer.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/FileLock.h"
#include "MurvaneRecording/RecordingSession.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace murvane {
class SpeakerNamesController;
}

namespace murvane::Recordings {

struct StartAnalytics
{
    std::optional<QString> placement;
    std::optional<QString> feature;
};

class RecordingController final : public QObject,
                                  public RecordingSessionDelegate,
                                  public std::enable_shared_from_this<RecordingController>
{
    Q_OBJECT
public:
    struct Options
    {
        Model *model = nullptr;
        // The signed-in user (its audio retention and transcription language).
        std::function<std::optional<Authorized::MurvaneUser>()> user;
        // Default: the providers of the user's choice.
        std::function<std::shared_ptr<TranscriberManager>()> makeTranscriberManager;
        AudioCapturer::Environment captureEnvironment;
        // Last word on each session's configuration (tests shorten the chunks).
        std::function<void(RecordingSessionConfig &)> adjustConfig;
        // The automatic stop's reach; unset hooks get the controller's own (the countdown card,
        // this controller's stop, the live session's identifier).
        AutoStopController::Environment autoStop;
        // The speakers of each finished recording, told apart on the computer.
        DiarizationHandOff::Environment diarization;
        // Reads the meeting application's speaker names while recording (default: the shared one).
        SpeakerNamesController *speakerNames = nullptr;
        // After a stop from a visible place, first: the island's result card when the island
        // hosts the stopped session (saved, the recording's id, its length at the stop); true when
        // it did, and nothing else is shown.
        std::function<bool(const RecordingSession &session, bool saved, const std::optional<QString> &recordingId,
                           double duration)>
                showResultInIsland;
        // After a stop from a visible place the island did not show: the main window comes
        // forward, and 0.5 s later it shows the recording (nothing more without an id). Unset:
        // nothing is shown.
        std::function<void()> showMainWindow;
        std::function<void(const std::optional<QString> &recordingId)> openRecordingInMainWindow;
        // The calendar event of a recording's meeting, by its identifier (default: the calendar's
        // coming month, then today).
        std::function<std::optional<HelperCalendarEvent>(const QString &eventId)> calendarEvent;
        // The chime a start plays (default: the application's own sound, loaded when the
        // controller is made).
        std::shared_ptr<RecordChimePlayer> recordChime;
    };

    static std::shared_ptr<RecordingController> create(Options options);
    ~RecordingController() override;

    Model *model() const { return m_model.data(); }
    AutoStopController &autoStop() const { return *m_autoStop; }
    const std::shared_ptr<RecordChimePlayer> &recordChime() const { return m_recordChime; }

    // Every start of the desktop: does nothing while the model records.
    // The caller put the main window away before asking for the start (the helper's link does): a
    // start that fails brings it back, as it does the window its own start put away.
    void mainWindowPutAwayForStart() { m_mainWindowPutAwayForStart = true; }
    // Before a start: without the system-audio capture the recording goes on with the microphone
    // alone; the first time the capture is looked at again, from then on the settings alert says so
    // (over the main window, when there is one).
    void ensureSystemAudioPermission();
    void showSystemAudioPermissionAlert();
    void startRecordingMacOS(Authorized::RecordingType type, const StartAnalytics &analytics,
                             const std::optional<Authorized::CalendarMetadata> &calendar = {},
                             bool stealthMode = false);
    // The core start: hands back the live session instead of starting a second one.
    std::shared_ptr<RecordingSession> startRecording(Authorized::RecordingType type, const StartAnalytics &analytics,
                                                     const std::optional<Authorized::CalendarMetadata> &calendar,
                                                     bool stealthMode);
    // `cause` names who stops it for the log: the person (where they pressed stop is the placement),
    // the meeting's end, sleep, quit.
    void stopRecording(const std::optional<QString> &placement = {}, const QString &cause = QStringLiteral("user"));
    // Where the meeting-ended countdown is shown instead of the controller's own card (the
    // copilot's island or reminder panel); empty functions give the card back.
    using CountdownPresenter = std::function<void(const std::optional<QString> &title, std::function<void()> onStop,
                                                  std::function<void()> onCancel, double duration)>;
    void setCountdownPresenter(CountdownPresenter show, std::function<void()> hide);
    // A start refused for the microphone: the beep, the microphone banner, the window shake and
    // the alert offering the sound settings.
    void handlePermissionFailure(const MicrophoneService::PermissionError &error);
    // The answer to the microphone request of a start: the failure above, or the start again
    // (without its calendar meeting, never stealthy).
    void startRecordingAfterMicrophoneRequest(const MicrophoneService::PermissionResult &result,
                                              Authorized::RecordingType type, const StartAnalytics &analytics);
    // Cancels every session without uploading (sign-out).
    void tearDownAllSessions();
    // Before the process ends: stops a running recording, then waits for each session's uploads
    // for at most `timeoutPerSession` seconds, one session after the other, with the event loop
    // turning. Sessions left behind are logged once per recording ("quit:<id>"). `label` opens the
    // log lines ("willTerminate", "Quit"). Nothing happens without a recording or pending uploads.
    void flushBeforeQuit(double timeoutPerSession, const QString &label);
    // At a start: the diarizations the last end of the program cut off run again.
    void resumeInterruptedDiarizations() { m_diarization->resumeInterruptedDiarizations(); }

    // The session configuration of a start, from the remote settings, the user and the preferences.
    RecordingSessionConfig sessionConfig(const std::optional<Authorized::MurvaneUser> &user) const;

    // Hears every callback of the sessions this controller starts, after the controller's own
    // work (the live copilot). Held weakly.
    void addSessionDelegate(std::weak_ptr<RecordingSessionDelegate> delegate);
    // A meeting the user threw away: its audio is never copied to the local folder.
    void discardSession(const QUuid &sessionId) { m_discardedSessions.insert(sessionId); }
    void forwardAfterwards(const std::function<void(RecordingSessionDelegate &)> &call) { forwardToDelegates(call); }

    // RecordingSessionDelegate.
    void sessionDidChangeState(RecordingSession &session, RecordingState state) override;
    void sessionDidStartWithSessionId(RecordingSession &session, const QUuid &sessionId) override;
    void sessionDidStopRecording(RecordingSession &session) override;
    void sessionDidReceiveServerResult(RecordingSession &session, const ServerRecordingResult &result) override;
    void sessionDidFinishAllUploads(RecordingSession &session, const QString &recordingId) override;
    void sessionDidFailToUploadAudio(RecordingSession &session, const QString &recordingId) override;
    void sessionDidEndWithoutRecording(RecordingSession &session) override;
    void sessionDidFailWithError(RecordingSession &session, const RecordingSessionError &error) override;
    void sessionDidPreparePendingMediaUpload(RecordingSession &session, const PendingMediaUpload &upload) override;
    void sessionDidCompleteMediaUpload(RecordingSession &session, const QString &recordingId) override;
    void sessionDidDetectSilentAudio(RecordingSession &session) override;
    void sessionDidRecoverFromSilentAudio(RecordingSession &session) override;
    void sessionDidStartTranscription(RecordingSession &session, const std::optional<QString> &engine) override;
    void sessionDidFailToStartTranscription(RecordingSession &session) override;
    void sessionDidUpdateDuration(RecordingSession &session, double seconds) override;
    void sessionDidDetectBrokenAudio(RecordingSession &session) override;
    void sessionDidFailToStartDeletingRecording(RecordingSession &session, const QString &recordingId) override;

Q_SIGNALS:
    // A local-folder copy ended: the file written, or nothing after a failure.
    void localCopyFinished(const QString &recordingId, const std::optional<QString> &destination);
    // On-device transcription runs with that engine, or could not start (nothing).
    void transcriptionStarted(const std::optional<QString> &engine);
    // All uploads of a recording finished and the model holds it.
    void recordingFinished(const QString &recordingId);
    // A recording's uploads ended with audio the backend does not have; the user was told, and a
    // stored full-audio upload (when audio may leave the computer) sends it later.
    void recordingUploadFailed(const QString &recordingId);
    // The start of that session failed (no microphone, capture that would not open, a create
    // refused before any audio, nothing of the audio written): nothing of it was recorded.
    void startFailed(const QUuid &sessionId);

private:
    explicit RecordingController(Options options);
    void handleStateChange(RecordingState previous);
    // What error reports say of the recording: the live session's facts (the one recording, else
    // the latest), the "recording_active" tag, then the context handed on. `engine` is the
    // transcriber that just started, when one did.
    void refreshErrorReportContext(bool recordingActive, const std::optional<QString> &engine = std::nullopt);
    // `soundServerError`: why the sound server could not be asked; the alert then says that instead.
    void showPermissionRequiredAlert(const QString &soundServerError = {});
    SpeakerNamesController &speakerNames() const;
    void copyToLocalFolder(const std::shared_ptr<RecordingSession> &session);
    // Marks the meeting's occurrence as started, so that its automatic start does not record it again.
    void consumeAutomaticStart(const Authorized::CalendarMetadata &calendar);
    std::shared_ptr<RecordingSession> sessionFor(const RecordingSession &session) const;
    // What the interrupted-session marker of a live session says: written at the start, completed
    // when the backend answers.
    struct MarkerFacts
    {
        QDateTime startedAt;
        std::optional<QString> recordingId;
        std::optional<QUrl> uploadMediaLink;
        std::optional<QUrl> directUploadLink;
        // Held while the session records: recovery leaves a folder whose owner still lives alone.
        std::shared_ptr<FileLock> ownerLock;
    };
    void markInterruptedSession(const QUuid &sessionId);
    void endSession(RecordingSession &session, const QString &recordingId, bool finished);
    // A stopped recording the backend refused to create: its audio is stored for a create at the
    // next start or wake, it stands in the list as not uploaded, and the user hears where it is.
    // Once per session; `localCopy` is the local-folder copy when one was made.
    void keepUncreatedRecording(const std::shared_ptr<RecordingSession> &session,
                                const std::optional<QString> &localCopy, std::optional<double> duration);
    void localCopyEnded(const QUuid &sessionId);
    // A stopped recording kept for a later create waits as its files on disk, not as a session:
    // the session is let go once its final chunk is stored, and the model's stored creates send it.
    void releaseWaitingSession(const std::shared_ptr<RecordingSession> &session);
    void showRecoveryToast(const QStringList &recordingIds);
    void showPendingUploadToast(const QString &recordingId, const QString &outcome);
    // The disk filled while recording: once the final chunk is in, the person hears when the
    // recording stopped and how much of it the chunks hold, the rest being lost.
    void tellDiskFull(const std::shared_ptr<RecordingSession> &session, double stoppedAt);
    // The audio sent by the model's run of stored uploads, told once that run ended.
    void tellSentAfterRetryRun();
    int m_sentInRetryRun = 0;
    // Recordings a recovery notice said are being sent: a send that fails after all is told.
    QSet<QString> m_announcedSending;
    QTimer *m_sentNotice = nullptr;

    void forwardToDelegates(const std::function<void(RecordingSessionDelegate &)> &call);

    QPointer<Model> m_model;
    Options m_options;
    QList<std::weak_ptr<RecordingSessionDelegate>> m_additionalDelegates;
    QSet<QUuid> m_discardedSessions;
    SerialQueue m_copyQueue;
    QSet<QUuid> m_locallyCopied;
    QHash<QUuid, MarkerFacts> m_markerFacts;
    QSet<QUuid> m_keptUncreated;
    // Sessions the backend never created that ended, and sessions whose local copy ended: one that
    // is both leaves the model.
    QSet<QUuid> m_endedUncreated;
    QSet<QUuid> m_localCopyEnded;
    std::shared_ptr<AutoStopController> m_autoStop;
    // The "keep recording" answer of the auto-stop notification.
    QPointer<QWidget> m_countdown;
    CountdownPresenter m_showCountdown;
    std::function<void()> m_hideCountdown;
    DiarizationHandOff *m_diarization = nullptr;
    std::shared_ptr<RecordChimePlayer> m_recordChime;
    // The calendar event of the meeting being recorded, from its session's metadata.
    std::optional<QString> m_activeMeetingEventId;
    // The start of the recording put the main window away: a start that fails brings it back, so
    // that the person is not left with no window and the failure unseen.
    // The program is quitting: what the sessions ending now could not hear is left to the next start.
    bool m_quitting = false;
    bool m_mainWindowPutAwayByStart = false;
    bool m_mainWindowPutAwayForStart = false;
    void handleFailedStart(const RecordingSession &session);
};

} // namespace murvane::Recordings
