// The live copilot's model: follows the recording session being recorded (as one more delegate of
// it), keeps the elapsed time aligned to whole seconds of the recording, the backend recording's
// id, the transcription engine, the user's per-meeting choices (template, language, drafts) and the
// meeting's chat, and polls the backend for the chat's mode and commands.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include "Murvane/Chat/CopilotChatViewModel.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneRecording/RecordingSessionDelegate.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class Throttler;
}

namespace murvane::Copilot {

enum class ViewMode { collapsed, expanded };

// Whether a live session is followed, and in which view mode.
struct Status
{
    bool recording = false;
    ViewMode mode = ViewMode::collapsed;

    static Status idle() { return {}; }
    static Status live(ViewMode mode) { return {true, mode}; }
    bool isIdle() const { return !recording; }
    // "collapsed", "expanded" or "idle" (the error-report tag).
    QString text() const;

    friend bool operator==(const Status &a, const Status &b)
    {
        return a.recording == b.recording && (!a.recording || a.mode == b.mode);
    }
};

class ViewModel final : public QObject, public RecordingSessionDelegate
{
    Q_OBJECT
public:
    // What the model reads and writes outside itself; unset hooks get the application's own.
    struct Environment
    {
        // The start time of the running recording as the exchange published it.
        std::function<std::optional<QDateTime>()> recordingEpoch;
        // Tells the helper (and the application manager) whether a copilot is shown.
        std::function<void(bool)> publishVisibility;
        std::function<bool()> isLaptopUnlocked;
        // The base interval of the chat-status poll (remote setting, 30 s by default).
        std::function<double()> pollBaseInterval;
        // Whether the island presents the recording (then the classic panel does not open up).
        std::function<bool()> islandHostsRecording;
        // Tells the user of a failure in a failure toast (default: the application's, in the key
        // or main window).
        std::function<void(const CommonError &error, const QString &title)> presentFailureToast;
    };

    explicit ViewModel(std::shared_ptr<Authorized::Client> api, std::optional<QString> recordingId = {},
                       Environment environment = {}, QObject *parent = nullptr);
    ~ViewModel() override;

    const std::shared_ptr<Authorized::Client> &api() const { return m_api; }

    const Status &status() const { return m_status; }
    void setStatus(const Status &status);
    void toggleViewMode();
    const std::optional<double> &recordingDuration() const { return m_recordingDuration; }
    bool pendingShortStop() const { return m_pendingShortStop; }
    void setPendingShortStop(bool pending);
    const std::optional<QString> &transcriptionEngineName() const { return m_transcriptionEngineName; }
    bool seenChatNotifications() const { return m_seenChatNotifications; }
    void setSeenChatNotifications(bool seen);
    const std::optional<QHash<QString, QString>> &debugValues() const { return m_debugValues; }
    const std::optional<QString> &selectedTemplateId() const { return m_selectedTemplateId; }
    const std::optional<QString> &selectedTemplateName() const { return m_selectedTemplateName; }
    // The pickers set id and name together; a new id is written to the recording (once it exists).
    void selectTemplate(const std::optional<QString> &id, const std::optional<QString> &name);
    const std::optional<ApiLang> &selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(const std::optional<ApiLang> &language);
    const QString &askAIDraft() const { return m_askAIDraft; }
    void setAskAIDraft(const QString &draft);
    const QString &noteTakerDraft() const { return m_noteTakerDraft; }
    void setNoteTakerDraft(const QString &draft);
    Chat::CopilotViewModel *copilotChatModel() const { return m_chat.get(); }
    const std::optional<QUuid> &sessionId() const { return m_sessionId; }
    const std::optional<QString> &recordingId() const { return m_recordingId; }
    void setRecordingId(const std::optional<QString> &recordingId);
    bool templateWriteFailed() const { return m_templateWriteFailed; }
    int consecutivePollFailures() const { return m_consecutivePollFailures; }
    Throttler &shakeThrottler();

    // Following a session (main thread).
    void start(const QUuid &sessionId);
    void sessionStopped();
    void reset();
    // A discarded meeting: its session is followed no more, and its recording, when the backend
    // names it later, is deleted through `deleteLateRecording`.
    void discardFollowedSession();
    std::function<void(const QString &recordingId)> deleteLateRecording;

    // Chat-status polling.
    static double pollInterval(double base, std::optional<double> duration, int failures);
    void startStatusPolling();
    void fetchCopilotChatStatus();
    void scheduleStatusRefresh();
    void stopStatusPolling();

    // Recording settings and the broken-audio warning.
    void writeTemplateToRecording();
    void reapplyRecordingSettings();
    void addBrokenAudioMessage();
    // What the user is told when no audio arrives: the problem and what to try.
    static CommonError brokenAudioError();
    // The answer's buttons: categories open in place, links open in the browser (http(s) only),
    // the back button goes back, commands run.
    void handleButton(const Chat::Button &button, const Chat::ChatMessagePtr &message);

    // RecordingSessionDelegate (forwarded by the recording controller after its own work).
    void sessionDidStartWithSessionId(RecordingSession &session, const QUuid &sessionId) override;
    void sessionDidStopRecording(RecordingSession &session) override;
    void sessionDidReceiveServerResult(RecordingSession &session, const ServerRecordingResult &result) override;
    void sessionDidUpdateDuration(RecordingSession &session, double seconds) override;
    void sessionDidStartTranscription(RecordingSession &session, const std::optional<QString> &engine) override;
    void sessionDidDetectBrokenAudio(RecordingSession &session) override;

    // The session-independent parts of the callbacks above (tests drive them directly).
    // `debugValues` are the backend recording's own diagnostic pairs, if it has any.
    void recordingCreated(const QUuid &sessionId, const QString &recordingId,
                          const std::optional<QMap<QString, QString>> &debugValues = std::nullopt);
    void durationReported(const QUuid &sessionId, double seconds);
    void transcriptionStarted(const QUuid &sessionId, const std::optional<QString> &engine);
    void sessionEnded(const QUuid &sessionId);

Q_SIGNALS:
    void statusChanged();
    void recordingDurationChanged();
    void pendingShortStopChanged();
    void transcriptionEngineNameChanged();
    void seenChatNotificationsChanged();
    void debugValuesChanged();
    void selectedTemplateChanged();
    void selectedLanguageChanged();
    void draftsChanged();
    void copilotChatModelChanged();
    void sessionIdChanged();
    void recordingIdChanged();
    // The broken-audio warning was raised (the island or a toast shows it).
    void brokenAudioDetected();

private:
    void publishCopilotVisibility();
    void scheduleDurationTick();
    void durationTickFired();
    void setRecordingDuration(const std::optional<double> &duration);
    void makeChatModel();
    bool follows(const QUuid &sessionId) const { return m_sessionId && *m_sessionId == sessionId; }
    std::optional<QDateTime> epoch() const;

    std::shared_ptr<Authorized::Client> m_api;
    Environment m_environment;
    Status m_status;
    std::optional<double> m_recordingDuration;
    bool m_pendingShortStop = false;
    std::optional<QString> m_transcriptionEngineName;
    bool m_seenChatNotifications = true;
    std::optional<QHash<QString, QString>> m_debugValues;
    std::optional<QString> m_selectedTemplateId;
    std::optional<QString> m_selectedTemplateName;
    std::optional<ApiLang> m_selectedLanguage;
    QString m_askAIDraft;
    QString m_noteTakerDraft;
    std::unique_ptr<Chat::CopilotViewModel> m_chat;
    std::optional<QUuid> m_sessionId;
    std::optional<QString> m_recordingId;
    std::unique_ptr<Throttler> m_shakeThrottler;
    Scheduler::WorkId m_pollWork = 0;
    Scheduler::WorkId m_durationTick = 0;
    int m_consecutivePollFailures = 0;
    // One chat-status request at a time; its answer counts only for the recording it asked about.
    bool m_pollInFlight = false;
    // Per session: the last template write failed (sent again at the stop), a template chosen
    // before the recording existed waits for it.
    bool m_templateWriteFailed = false;
    bool m_templatePending = false;
    bool m_lastVisibility = false;
    bool m_hasPublishedVisibility = false;
    std::optional<QUuid> m_discardedSessionId;
};

} // namespace murvane::Copilot
