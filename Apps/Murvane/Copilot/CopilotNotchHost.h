// Shows the live recording in the island at the top of the screen: fills the island's model from
// the copilot's model, its chat and the recordings model, and carries out every control of the
// island (mute, stop, discard, template, language, messages, commands, tabs).
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Copilot/CopilotReminder.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Notch/NotchWaveMeter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class NotchPanelController;
class RecordingSession;
class TemplatesViewModel;
namespace Chat {
class CopilotViewModel;
}
} // namespace murvane

namespace murvane::Copilot {

class LiveControls;
class ViewModel;
struct Status;

// The island's audio level: the hosted session's, silent once the session is gone.
class LevelSource final : public NotchAudioLevelProviding
{
public:
    void setSession(std::weak_ptr<RecordingSession> session) { m_session = std::move(session); }
    float currentLevel() override;

private:
    std::weak_ptr<RecordingSession> m_session;
};

class NotchHost final : public QObject
{
    Q_OBJECT
public:
    enum class Confirm { shortStop, discard };
    // The island tab's copilot mode ("ask_ai", "note_taker", "prep"), stored as the last mode.
    static QString modeId(NotchTab tab);
    // A mode as the chat layer and the backend know it: id, English name and symbol.
    static Authorized::CopilotMode chatMode(NotchTab tab);
    // The meeting-ended card's second line: "Meeting ended · <title> · Hover to pause".
    static QString endingSubtitle(const std::optional<QString> &meetingTitle);
    static NotchTab tabForMode(const QString &modeId);
    // The copilot's mode and status in the error reports ("copilot_mode", "copilot_status"), and
    // "none" / "hidden" once no copilot shows.
    static void reportCopilotState(NotchTab tab, const Status &status);
    static void reportCopilotHidden();
    static inline const QString lastModeKey = QStringLiteral("murvane.copilot.lastSelectedMode");
    // The island's icon of a server command, from its command text and name.
    static NotchIconName commandIcon(const QString &text);
    // A command-list id: a whole decimal number, optionally signed; none otherwise.
    static std::optional<int> commandIndex(const QString &id);

    // Per answer, the button behind each of its chips' labels.
    using FollowUpButtons = QHash<QString, QHash<QString, Chat::Button>>;

    struct Options
    {
        ViewModel *viewModel = nullptr;
        LiveControls *controls = nullptr;
        TemplatesViewModel *templates = nullptr;
        // Without a panel controller the island's model is filled but shown nowhere (tests).
        bool makesPanel = true;
        // The island's time (tests: a ManualScheduler).
        std::shared_ptr<NotchScheduling> scheduler;
        // The meeting's title when it has no calendar event (default: the localised "Recording").
        std::function<QString()> meetingTitle;
        // The calendar event of the meeting being recorded, read when a new recording is hosted.
        std::function<std::optional<HelperCalendarEvent>()> meetingEvent;
        // Follow the computer's microphones and network (default: with a panel).
        std::optional<bool> followsDevices;
    };

    // The prep note of the meeting being recorded, as the recordings side keeps it.
    struct PrepNotes
    {
        std::function<std::optional<QString>()> note;
        // The calendar event the note is saved to (none: the note cannot be saved).
        std::function<std::optional<QString>()> eventId;
        std::function<void(const QString &markdown, const QString &eventId)> save;
        // While the prep-notes window is open the island's prep tab only reads.
        std::function<bool()> isWindowVisible;
    };

    explicit NotchHost(Options options, QObject *parent = nullptr);
    ~NotchHost() override;

    NotchModel &model() { return *m_model; }
    NotchPanelController *controller();
    bool hostsRecording() const { return m_hostsRecording; }
    bool isHiddenUntilRecordingEnds() const { return m_hiddenUntilRecordingEnds; }
    bool isHosting(const RecordingSession &session) const;
    Confirm pendingConfirm() const { return m_pendingConfirm; }

    // Hosts the session being recorded and shows the island.
    void host();
    void show();
    void stopHosting();
    void reset();
    void requestShortStopConfirmation();
    void showConfirmation(Confirm confirm);
    // The card after the recording ended: saved (with its duration), or discarded.
    // Nothing is said saved of a hosted recording whose start failed.
    void showResultCard(bool saved, double duration, const std::optional<QString> &recordingId = std::nullopt);
    // The start of that session failed: a saved card already shown for it goes, and none follows.
    void sessionStartFailed(const QUuid &sessionId);
    // That recording's notes came: its saved card ("Notes are on their way") goes, were it still up
    // (its countdown holds while the pointer is over it).
    void notesReady(const QString &recordingId);
    // A meeting reminder on the island; `onStart` records it.
    void showReminder(const ReminderData &data, std::function<void()> onStart);
    // The meeting-ended card with its countdown: `onStop` when it runs out or the user stops,
    // `onCancel` when the user keeps recording.
    void showEndingCard(const std::optional<QString> &meetingTitle, std::function<void()> onStop,
                        std::function<void()> onCancel, double duration);
    void showAlert(const QString &message, const std::optional<QString> &actionTitle, double duration);

    // Island actions (public for the tests that drive them).
    NotchActions makeLiveActions();
    void stop();
    void discardAndStop();
    void confirmKeepRecording();
    void confirmDiscard();
    void send(NotchTab tab, const QString &text);
    void runCommand(const QString &id);
    void selectTemplate(const QString &id);
    // False (and nothing changed) for an id that is no language code.
    bool selectLanguage(const QString &id);
    // The assistant's engine ("openai", "gemini", "claude", "perplexity"); anything else is ignored.
    void selectModel(const QString &id);
    // A chip under an answer: the button of that label, as the copilot runs it.
    void runFollowUp(const QString &messageId, const QString &label);
    void hideUntilRecordingEnds();

    // Mirroring (run by the observers; public for tests).
    void syncViewModel();
    void syncChat();
    // syncChat() within 100 ms, once however often it is asked for meanwhile.
    void syncChatSoon();
    void refreshCommands();
    void refreshTemplateChoices();
    // The template linked to the hosted meeting's calendar event (its series for a recurring one).
    std::optional<QString> eventTemplateID() const;
    // The island's microphone list and choice, and whether the network is gone. The list follows
    // the sound server from the first hosted recording or the first opening of the menu on.
    void followMicrophones();
    void refreshMicrophones();
    void refreshNetwork();
    void selectMicrophone(const QString &id);
    // The island's active tab and the copilot's status, as the error reports carry them.
    void updateErrorReportTags();
    // The island's prep tab: whether there is a note, whether it can be edited, and its lines.
    void setPrepNotes(PrepNotes prepNotes);
    void syncPrep();
    // The prep tab's send adds a checklist item; a tick flips one (its number as the island gives it).
    void addPrepItem(const QString &text);
    void togglePrepItem(const QString &itemId);
    void rateMessage(const QString &messageId, std::optional<bool> rating);
    // Mirrors this chat (none: none).
    void bindChat(Chat::CopilotViewModel *chat);

Q_SIGNALS:
    // The user asked for the main window's summary of the saved recording.
    void openSummaryRequested(const std::optional<QString> &recordingId);
    // The result card's new recording.
    void newRecordingRequested();
    // The reminder's settings entry.
    void settingsRequested();

private:
    void beginTracking(const std::shared_ptr<RecordingSession> &session);
    // One "app_chat" event of the copilot (screen and placement "copilot"; invalid values dropped).
    void trackChat(const QString &info, const QString &version, const std::optional<QString> &feature,
                   const std::optional<QString> &action, QVariantMap more = {}) const;
    QVariantMap recordingProperties(bool withDuration) const;
    // The confirmation prompt's "app_recording" event: "open", "cancel" or "submit".
    void trackPrompt(const QString &action) const;
    void dismissIsland();
    bool hostedStartFailed() const;
    void setHidden(bool hidden);
    QList<Authorized::Message::Attachment> shownCommands() const;

    Options m_options;
    std::unique_ptr<NotchModel> m_model;
    LevelSource m_levelSource;
    std::unique_ptr<NotchPanelController> m_controller;
    QPointer<ViewModel> m_viewModel;
    QPointer<LiveControls> m_controls;
    QPointer<Chat::CopilotViewModel> m_boundChat;
    QList<QMetaObject::Connection> m_chatConnections;
    QList<QMetaObject::Connection> m_connections;
    std::optional<QUuid> m_hostedSessionId;
    std::optional<QUuid> m_failedStartSessionId;
    // The recording of the saved card shown last.
    std::optional<QString> m_resultCardRecordingId;
    std::weak_ptr<RecordingSession> m_hostedSession;
    std::optional<HelperCalendarEvent> m_meetingEvent;
    bool m_hostsRecording = false;
    bool m_followsMicrophones = false;
    bool m_hiddenUntilRecordingEnds = false;
    Confirm m_pendingConfirm = Confirm::shortStop;
    QList<QList<Authorized::Message::Attachment>> m_commandStack;
    std::optional<QString> m_lastSeenAnswerID;
    std::optional<QString> m_latestAnswerID;
    bool m_needsAnswerBaseline = true;
    std::shared_ptr<NotchCancellable> m_alertClear;
    // The pending refresh of the island for the streamed text of an answer.
    std::shared_ptr<NotchCancellable> m_streamSync;
    PrepNotes m_prepNotes;
    FollowUpButtons m_followUpButtons;
};

} // namespace murvane::Copilot
