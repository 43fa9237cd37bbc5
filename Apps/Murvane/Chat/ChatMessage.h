// The vocabulary of the assistant chat: where a chat is shown, its empty state, the messages of a
// conversation (question, answer, system note, the placeholder of an answer still arriving) and
// the buttons an answer offers.
#pragma once

#include "MurvaneAPI/Authorized/ChatModels.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace murvane::Chat {

enum class Placement { copilot, recording, general };

struct EmptyStateModel
{
    QString title;
    QStringList texts;
    friend bool operator==(const EmptyStateModel &, const EmptyStateModel &) = default;
};

enum class MessageType { user, assistant, system };

// A command the user runs from a button: the command text and what travels with it.
struct MessageCommand
{
    QString command;
    std::optional<QString> metadata;

    static MessageCommand from(const Authorized::CopilotCommand &command)
    {
        return {command.command, command.metadata};
    }
    friend bool operator==(const MessageCommand &, const MessageCommand &) = default;
};

// One button under an answer, shown as a chip.
struct Button
{
    enum class Kind { category, link, command };

    // For a command the command text, for a link its absolute URL, for a category its name.
    QString id;
    Kind kind = Kind::command;
    QString title;
    // A command's metadata, a category's description; none for a link.
    std::optional<QString> metadata;
    std::optional<QString> imageName;
    // The buttons a category opens.
    QList<Button> children;
    // Where a link goes.
    QUrl url;

    // The button an attachment describes, or none when its content is missing or of another kind.
    static std::optional<Button> fromAttachment(const Authorized::Message::Attachment &attachment);
    // The buttons of the attachments that give one, in order.
    static QList<Button> buttons(const QList<Authorized::Message::Attachment> &attachments);

    MessageCommand messageCommand() const { return {id, metadata}; }

    // Kinds compare by their payload: categories by their children, links by their URL.
    friend bool operator==(const Button &a, const Button &b)
    {
        if (a.id != b.id || a.kind != b.kind || a.title != b.title || a.metadata != b.metadata
            || a.imageName != b.imageName)
            return false;
        if (a.kind == Kind::category)
            return a.children == b.children;
        if (a.kind == Kind::link)
            return a.url == b.url;
        return true;
    }
};

size_t qHash(const Button &button, size_t seed = 0);

// Extra content of a message: plain text, or the buttons it offers.
struct MessageData
{
    std::optional<QList<Button>> buttons; // none: plain text

    static MessageData text() { return {}; }
    static MessageData withButtons(QList<Button> buttons) { return {std::move(buttons)}; }
    friend bool operator==(const MessageData &, const MessageData &) = default;
};

size_t qHash(const MessageData &data, size_t seed = 0);

// A message of a chat list. Messages are shared objects: a model replaces a whole message rather
// than copying it, and views watch the text of the one they show.
class ChatMessage : public QObject
{
    Q_OBJECT
public:
    const QString &id() const { return m_id; }
    const QString &text() const { return m_text; }
    const QDateTime &date() const { return m_date; }
    virtual MessageType messageType() const = 0;
    virtual std::optional<MessageData> additionalData() const = 0;
    virtual std::optional<QList<Button>> currentCommands() const { return std::nullopt; }
    // Whether the message carries buttons with their history (answers and system messages).
    virtual bool hasCommandHistory() const { return false; }
    // Command navigation; questions and placeholders ignore it.
    virtual void pushCommands(const std::optional<QList<Button>> &, const QString &) {}
    virtual void popCommands() {}

    // Equality and hash of the message's own kind; messages of different kinds are never equal.
    virtual bool isEqual(const ChatMessage &other) const = 0;
    virtual size_t hash() const = 0;

Q_SIGNALS:
    void textChanged();

protected:
    ChatMessage(QString id, QString text, QDateTime date);
    void setText(const QString &text);

private:
    QString m_id;
    QString m_text;
    QDateTime m_date;
};

using ChatMessagePtr = std::shared_ptr<ChatMessage>;

class UserMessage final : public ChatMessage
{
    Q_OBJECT
public:
    UserMessage(QString id, QString text, QDateTime date, std::optional<QString> modeId = std::nullopt);
    // A question typed now on this device: a fresh identifier.
    static std::shared_ptr<UserMessage> typed(const QString &text, std::optional<QString> modeId = std::nullopt);

    const std::optional<QString> &modeId() const { return m_modeId; }
    MessageType messageType() const override { return MessageType::user; }
    std::optional<MessageData> additionalData() const override { return MessageData::text(); }
    bool isEqual(const ChatMessage &other) const override;
    size_t hash() const override;

private:
    std::optional<QString> m_modeId;
};

// Answers and system messages: buttons with the history of command navigation.
class MessageWithCommands : public ChatMessage
{
    Q_OBJECT
public:
    std::optional<MessageData> additionalData() const override { return m_additionalData; }
    std::optional<QList<Button>> currentCommands() const override { return m_currentCommands; }
    bool hasCommandHistory() const override { return true; }
    const QStringList &previousText() const { return m_previousText; }
    const QList<QList<Button>> &previousCommands() const { return m_previousCommands; }
    void pushCommands(const std::optional<QList<Button>> &commands, const QString &text) override;
    void popCommands() override;
    bool isEqual(const ChatMessage &other) const override;
    size_t hash() const override;

protected:
    MessageWithCommands(QString id, QString text, QDateTime date, std::optional<MessageData> additionalData);

private:
    std::optional<MessageData> m_additionalData;
    QStringList m_previousText;
    QList<QList<Button>> m_previousCommands;
    std::optional<QList<Button>> m_currentCommands;
};

class AssistantMessage final : public MessageWithCommands
{
    Q_OBJECT
public:
    AssistantMessage(QString id, QString text, QDateTime date, std::optional<MessageData> additionalData,
                     std::optional<QString> finishReason = std::nullopt);

    // A local notice in place of an answer: fresh identifier, now, no buttons.
    static std::shared_ptr<AssistantMessage> notice(const QString &text);
    // The panel of a recording chat's commands.
    static std::shared_ptr<AssistantMessage> commandsWelcome(const QList<Authorized::Message::Attachment> &attachments);
    // The copilot's notice that the recording's audio is broken.
    static std::shared_ptr<AssistantMessage> brokenAudio();
    static QString commandsWelcomeText();

    // Why the backend stopped the answer: "length" when it was cut off at its length limit.
    const std::optional<QString> &finishReason() const { return m_finishReason; }
    MessageType messageType() const override { return MessageType::assistant; }

private:
    std::optional<QString> m_finishReason;
};

class SystemMessage final : public MessageWithCommands
{
    Q_OBJECT
public:
    SystemMessage(QString id, QString text, QDateTime date, std::optional<MessageData> additionalData);
    MessageType messageType() const override { return MessageType::system; }
};

// The placeholder of an answer that is still arriving.
class StreamingMessage final : public ChatMessage
{
    Q_OBJECT
public:
    StreamingMessage(QString id, QDateTime date);
    static std::shared_ptr<StreamingMessage> make();

    void update(const QString &text) { setText(text); }
    MessageType messageType() const override { return MessageType::assistant; }
    std::optional<MessageData> additionalData() const override { return MessageData::text(); }
    bool isEqual(const ChatMessage &other) const override;
    size_t hash() const override;
};

// The message a loaded backend message shows as, or null for the function role.
ChatMessagePtr chatMessage(const Authorized::ChatMessageResponse &response);

// A fresh identifier for a message made on this device.
QString newMessageId();

// The longest question the backend takes, in characters a person sees.
inline constexpr int maxQuestionCharacters = 2000;

} // namespace murvane::Chat
