// The chat about one recording: its questions go to the recording, and it carries the recording
// chat's mode and command buttons.
#pragma once

#include "Murvane/Chat/ChatViewModel.h"

namespace murvane::Chat {

class RecordingViewModel : public ViewModel
{
    Q_OBJECT
public:
    // The recording id is optional, so the model can be built before a recording is known. The
    // shared pointer keeps the API client alive at least as long as this object.
    RecordingViewModel(std::shared_ptr<Authorized::Client> api, std::optional<QString> recordingId,
                       Placement placement = Placement::recording, QObject *parent = nullptr);

    // This getter, like commands() and selectedMode(), returns a reference into the object. Copy
    // the value if it has to outlive a later change or the model itself.
    const std::optional<QString> &recordingId() const { return m_recordingId; }
    virtual void setRecordingId(const std::optional<QString> &recordingId);
    const std::optional<QList<Authorized::Message::Attachment>> &commands() const { return m_commands; }
    bool showNewCommandsBadge() const { return m_showNewCommandsBadge; }
    void setShowNewCommandsBadge(bool show);
    const std::optional<Authorized::CopilotMode> &selectedMode() const { return m_selectedMode; }
    void setSelectedMode(const std::optional<Authorized::CopilotMode> &mode);

    void fetchChatStatus(bool showCommandsAfter);
    void applyChatStatus(const Authorized::ChatResponse &response);
    void showCommands();

    bool sendMessage(const QString &text) override;
    void removeAll() override;
    void fetchMessages() override;
    void performCommand(const MessageCommand &command) override;

Q_SIGNALS:
    // The four change signals carry no value, so a listener reads the new one through the matching
    // getter.
    void recordingIdChanged();
    void commandsChanged();
    void showNewCommandsBadgeChanged();
    void selectedModeChanged();

protected:
    std::optional<QString> actionChatId() const override;
    // Asks `text` with `modeId` about the recording, answering into `placeholder`.
    void askAboutRecording(const QString &recordingId, const QString &text, Authorized::AIEngine engine,
                           const std::optional<QString> &modeId, std::shared_ptr<StreamingMessage> placeholder,
                           std::shared_ptr<UserMessage> question);

private:
    std::optional<QString> m_recordingId;
    // Absent and empty are different states here: nullopt means there is no list at all, while an
    // empty list is a list without commands. Test the optional before looking at its size.
    std::optional<QList<Authorized::Message::Attachment>> m_commands;
    bool m_showNewCommandsBadge = false;
    std::optional<Authorized::CopilotMode> m_selectedMode;
};

} // namespace murvane::Chat
