// The copilot's chat about the meeting being recorded: questions typed before the recording exists
// wait for it, and in the note-taker mode what the user types is saved as a note of the recording.
#pragma once

#include "Murvane/Chat/RecordingChatViewModel.h"

namespace murvane::Chat {

class CopilotViewModel : public RecordingViewModel
{
    Q_OBJECT
public:
    static inline const QString noteTakerModeId = QStringLiteral("note_taker");

    struct PendingMessage
    {
        QString text;
        std::shared_ptr<StreamingMessage> streamingMsg;
        std::optional<QString> modeId;
    };
    struct NoteJob
    {
        QString recordingId;
        QString text;
        std::shared_ptr<StreamingMessage> ackMessage;
        int attempt = 1;
    };

    explicit CopilotViewModel(std::shared_ptr<Authorized::Client> api, QObject *parent = nullptr);
    ~CopilotViewModel() override;

    const QList<PendingMessage> &pendingMessages() const { return m_pendingMessages; }
    const QList<NoteJob> &noteSubmissionQueue() const { return m_noteSubmissionQueue; }
    bool noteSubmissionInFlight() const { return m_noteSubmissionInFlight; }

    bool sendMessage(const QString &text) override;
    void flushPendingMessages();
    void processNoteSubmissionQueue();
    void handleNoteSubmissionResult(const NoteJob &job, const Result<Authorized::MurvaneAnalysis::Block> &result);
    // The meeting ended without a recording: what waits for one ends with its failure text.
    void abandonPendingMessages();

    // Failures worth sending a note again: the request surely never reached the backend.
    static bool isRetryableNoteFailure(const std::exception &error);

private:
    void startNextNote();

    QList<PendingMessage> m_pendingMessages;
    QList<NoteJob> m_noteSubmissionQueue;
    bool m_noteSubmissionInFlight = false;
};

} // namespace murvane::Chat
