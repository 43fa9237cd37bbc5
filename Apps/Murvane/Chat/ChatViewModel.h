// The model of one assistant conversation: its messages, the question being answered, loading a
// chat, running command buttons, and deleting, restoring and rating messages.
#pragma once

#include "Murvane/Chat/ChatMessage.h"
#include "Murvane/Chat/StreamingChatService.h"
#include "MurvaneCore/Throttler.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace murvane::Chat {

class ViewModel : public QObject
{
    Q_OBJECT
public:
    // How often scroll requests reach the list at most (seconds).
    static constexpr double scrollInterval = 0.75;

    ViewModel(std::shared_ptr<Authorized::Client> api, Placement placement, QObject *parent = nullptr);
    ~ViewModel() override;

    Placement placement() const { return m_placement; }
    StreamingChatService *streamingService() const { return m_streamingService; }
    bool isLoading() const { return m_isLoading; }
    const QList<ChatMessagePtr> &messages() const { return m_messages; }
    bool shouldScrollToBottom() const { return m_shouldScrollToBottom; }
    // The list resets it once it has scrolled.
    void setShouldScrollToBottom(bool scroll);
    bool showEmptyScreen() const { return m_showEmptyScreen; }
    const EmptyStateModel &emptyState() const { return m_emptyState; }
    Authorized::AIEngine selectedAiProvider() const { return m_selectedAiProvider; }
    void setSelectedAiProvider(Authorized::AIEngine engine);
    const std::optional<QString> &activeChatId() const { return m_activeChatId; }
    // The owner picks another chat (or none for a new one): a running answer is stopped, and an
    // answer of the chat left behind never lands in the one now shown.
    void setActiveChatId(const std::optional<QString> &chatId);
    const std::optional<Authorized::ChatScope> &currentScope() const { return m_currentScope; }
    void setCurrentScope(const std::optional<Authorized::ChatScope> &scope);

    // Whether this build refuses the text for its length.
    static bool isTooLong(const QString &text);

    // Asks the question. False when it was refused (too long): the caller keeps the text.
    virtual bool sendMessage(const QString &text);
    virtual void removeAll();
    virtual void fetchMessages();
    virtual void performCommand(const MessageCommand &command);
    virtual void deleteMessage(const QString &messageId);
    virtual void restoreToMessage(const QString &messageId);
    virtual void sendFeedback(const QString &messageId, const std::optional<QString> &feedback);
    void removeLastMessage();

    void handleStreamResult(const StreamOutcome &outcome, const std::shared_ptr<StreamingMessage> &streamingMsg);
    // Puts `with` in the place of the first message with `message`'s id, or appends it.
    void replaceMessage(const ChatMessagePtr &message, ChatMessagePtr with);
    void scrollToBottom();
    // Appends unless a message with the same id is present; false when refused.
    bool addMessage(ChatMessagePtr message);
    void setMessages(QList<ChatMessagePtr> messages);
    // The placeholder of the answer now streaming, if any.
    std::shared_ptr<StreamingMessage> streamingMessage() const { return m_streamingTarget.lock(); }

    // The text of a failed answer from the stream's error text, its own code and the backend's code.
    static QString errorText(const std::optional<QString> &error, const std::optional<QString> &streamErrorCode,
                             const std::optional<ServerError::ErrorObject::ApiErrorCode> &errorCode);

Q_SIGNALS:
    void isLoadingChanged();
    // Any change of the list; the finer signals below say which rows changed.
    void messagesChanged();
    void messageInserted(int index);
    void messageRemoved(int index);
    void messageReplaced(int index);
    void messagesReset();
    void shouldScrollToBottomChanged();
    void showEmptyScreenChanged();
    void selectedAiProviderChanged();
    void activeChatIdChanged();
    void currentScopeChanged();

protected:
    using Opener = std::function<QCoro::Task<StreamOutcome>(StreamingChatService &service)>;
    struct AnswerOptions
    {
        std::shared_ptr<StreamingMessage> placeholder;
        std::shared_ptr<UserMessage> question; // none for a command
        ClientSettings::ApiMethod apiMethod = ClientSettings::ApiMethod::send_message;
        std::optional<QString> recordingId;
        // A new general chat learns its id from the answer.
        bool takesChatId = false;
    };
    // Streams an answer into its placeholder and settles it, unless the conversation changed.
    void answer(AnswerOptions options, Opener open);
    struct Question
    {
        std::shared_ptr<UserMessage> question;
        std::shared_ptr<StreamingMessage> placeholder;
    };
    // Adds the typed question and the placeholder of its answer; none (the refusal shown in the
    // conversation) when the text is too long.
    std::optional<Question> addQuestion(const QString &text, const std::optional<QString> &modeId);
    // Streams a command button's answer from `target` (a chat or a recording); without a target
    // the answer is the processing error.
    void runCommand(const MessageCommand &command, const std::optional<QString> &target,
                    const std::optional<QString> &recordingId);
    // The loaded messages take the list's place; the question being answered and its placeholder
    // stay at the end (a loaded copy of the question is not shown twice).
    void applyLoadedMessages(QList<ChatMessagePtr> loaded);
    void setLoading(bool loading);
    // The chat the message actions (delete, restore, rate) address; none: they do nothing.
    virtual std::optional<QString> actionChatId() const;
    static QList<ChatMessagePtr> loadedMessages(const Authorized::ChatResponse &response);
    void removeMessagesWithId(const QString &id);
    // Keeps the messages up to and including the first with this id.
    void cutAfter(const QString &id);
    void insertMessage(int index, ChatMessagePtr message);
    // A new conversation begins: answers of the previous one are dropped.
    void beginConversation();
    const std::shared_ptr<Authorized::Client> &api() const { return m_api; }

private:
    void updateEmptyScreen();
    void reportChatState();

    std::shared_ptr<Authorized::Client> m_api;
    Placement m_placement;
    StreamingChatService *m_streamingService = nullptr;
    bool m_isLoading = false;
    QList<ChatMessagePtr> m_messages;
    bool m_shouldScrollToBottom = false;
    bool m_showEmptyScreen = true;
    EmptyStateModel m_emptyState;
    Authorized::AIEngine m_selectedAiProvider = Authorized::AIEngine::openai;
    std::optional<QString> m_activeChatId;
    std::optional<Authorized::ChatScope> m_currentScope;
    Throttler m_scrollThrottler{scrollInterval, false};
    std::weak_ptr<StreamingMessage> m_streamingTarget;
    std::weak_ptr<UserMessage> m_pendingQuestion;
    quint64 m_conversation = 0;
    int m_reportedCount = -1;
    bool m_reportedStreaming = false;
};

} // namespace murvane::Chat
