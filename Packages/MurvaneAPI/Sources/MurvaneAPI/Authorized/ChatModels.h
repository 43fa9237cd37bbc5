// The assistant chat as the backend describes it: chats, their scopes and messages, the buttons an
// answer carries, the request bodies, and the events of a streamed answer with their parser.
#pragma once

#include "MurvaneAPI/Coding.h"
#include "MurvaneFeatureFlags/Authorized/AIEngine.h"
#include "MurvaneFeatureFlags/Authorized/CopilotMode.h"

#include <QDateTime>
#include <QUrl>

#include <optional>
#include <variant>

namespace murvane::Authorized {

// ---- Messages and their buttons ------------------------------------------------------------------

struct Message
{
    enum class Role { system, user, assistant, function };
    enum class Kind { link_button, command_button, category_button };
    struct ContentKind;
    struct Attachment;

    std::optional<QString> messageId;
    QString uuid;
    Role role = Role::user;
    QString text;
    // From "timestamp" (milliseconds since 1970); the time of decoding when it is not a number.
    QDateTime date;
    std::optional<QList<Attachment>> attachments;

    static Message decode(const json::Decoder &decoder);
    friend bool operator==(const Message &, const Message &);
};

struct CopilotCommand
{
    QString name;
    std::optional<QString> description;
    QString command;
    std::optional<QString> metadata;
    std::optional<QString> customIcon;

    static CopilotCommand decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    // Name and command only.
    friend bool operator==(const CopilotCommand &a, const CopilotCommand &b)
    {
        return a.name == b.name && a.command == b.command;
    }
};

struct CopilotLink
{
    QString name;
    QUrl link;
    std::optional<QString> description;
    std::optional<QString> customIcon;

    static CopilotLink decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    // The icon is ignored.
    friend bool operator==(const CopilotLink &a, const CopilotLink &b)
    {
        return a.name == b.name && a.link == b.link && a.description == b.description;
    }
};

struct CopilotCategory
{
    QString name;
    std::optional<QString> description;
    QList<Message::Attachment> attachments;
    std::optional<QString> customIcon;

    static CopilotCategory decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    // The nested buttons are ignored.
    friend bool operator==(const CopilotCategory &a, const CopilotCategory &b)
    {
        return a.name == b.name && a.description == b.description && a.customIcon == b.customIcon;
    }
};

// The payload object itself; its shape (command, link, category, tried in that order) names it.
struct Message::ContentKind
{
    std::variant<CopilotCommand, CopilotLink, CopilotCategory> value;

    static ContentKind decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ContentKind &, const ContentKind &) = default;
};

struct Message::Attachment
{
    Kind kind = Kind::command_button;
    // A content that fits no shape is no content, never a failure.
    std::optional<ContentKind> content;

    static Attachment decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const Attachment &, const Attachment &) = default;
};

// ---- Chats ----------------------------------------------------------------------------------------

enum class ChatScopeType { recording, folder, tag, recap, template_ };

struct ChatScopeEntity
{
    ChatScopeType type = ChatScopeType::recording;
    QString id;

    static ChatScopeEntity decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ChatScopeEntity &, const ChatScopeEntity &) = default;
};

struct ChatScope
{
    QList<ChatScopeEntity> entities;

    static ChatScope decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ChatScope &, const ChatScope &) = default;
};

struct ChatMessageResponse
{
    QString id;
    Message::Role role = Message::Role::user;
    QString text;
    double timestamp = 0; // milliseconds since 1970
    std::optional<QString> model;
    std::optional<QList<Message::Attachment>> attachments;

    static ChatMessageResponse decode(const json::Decoder &decoder);
    friend bool operator==(const ChatMessageResponse &, const ChatMessageResponse &) = default;
};

struct ChatResponse
{
    QString id;
    std::optional<QString> title;
    ChatScope scope;
    QList<ChatMessageResponse> messages;
    double created = 0; // milliseconds since 1970
    double updated = 0;
    std::optional<CopilotMode> selectedMode;
    std::optional<QList<Message::Attachment>> commands;

    static ChatResponse decode(const json::Decoder &decoder);
    friend bool operator==(const ChatResponse &, const ChatResponse &) = default;
};

struct ChatPreviewResponse
{
    QString id;
    std::optional<QString> title;
    ChatScope scope;
    qint64 messageCount = 0;
    std::optional<QString> lastMessage;
    double created = 0; // milliseconds since 1970
    double updated = 0;

    static ChatPreviewResponse decode(const json::Decoder &decoder);
    friend bool operator==(const ChatPreviewResponse &, const ChatPreviewResponse &) = default;
};

// Request bodies: an absent member is left out, never sent as null.
struct SendRecordingChatMessageReq
{
    QString text;
    std::optional<AIEngine> engine;
    std::optional<QString> mode;
    QJsonValue encode() const;
};

struct UpdateRecordingChatReq
{
    std::optional<QString> mode;
    QJsonValue encode() const;
};

struct SendGeneralChatMessageReq
{
    QString text;
    ChatScope scope;
    std::optional<AIEngine> engine;
    std::optional<QString> chatId;
    QJsonValue encode() const;
};

struct ChatCommandReq
{
    QString command;
    std::optional<QString> metadata;
    QJsonValue encode() const;
};

struct MessageFeedbackReq
{
    std::optional<QString> feedback; // "like", "dislike", or none to clear
    QJsonValue encode() const;
};

struct UpdateChatReq
{
    std::optional<QString> title;
    std::optional<QString> restoreToMessageId;
    QJsonValue encode() const;
};

} // namespace murvane::Authorized

namespace murvane {

// ---- Streamed answers -----------------------------------------------------------------------------

struct ChatSSEEvent
{
    struct StreamStart
    {
        QString chatId;
        QString messageId;
        double timestamp = 0;
    };
    struct Token
    {
        QString text;
    };
    struct Done
    {
        QString messageId;
        QString model;
        std::optional<QString> finishReason;
    };
    struct Error
    {
        QString code;
        QString message;
    };
    std::variant<StreamStart, Token, Authorized::Message::Attachment, Done, Error> value;
};

namespace SSEStreamParser {
// The event one event text (its lines joined by "\n") describes: the last "event: " line names it,
// the last "data: " line holds its JSON. Unknown names and malformed data give nothing.
std::optional<ChatSSEEvent> parse(const QString &text);
} // namespace SSEStreamParser

// Cuts a streamed body into events as it arrives: lines end at any line terminator and blank lines
// are skipped; an event runs from a line that begins with "event:" to the next such line or the end
// of the body. One event's text is capped; past the cap the event is dropped whole.
class SSEEventReader
{
public:
    explicit SSEEventReader(qsizetype maxEventBytes = 1 << 20)
        : m_maxEventBytes(maxEventBytes)
    {
    }
    // The events closed by these bytes, in order.
    QList<ChatSSEEvent> feed(const QByteArray &bytes);
    // The end of the body: the last pending event, if any.
    QList<ChatSSEEvent> finish();

private:
    void takeLine(QList<ChatSSEEvent> &events, QByteArrayView line);
    void closePending(QList<ChatSSEEvent> &events);

    qsizetype m_maxEventBytes;
    QByteArray m_line;
    QByteArray m_pending;
    bool m_pendingOversized = false;
    bool m_lastWasCR = false;
};

MURVANE_ENUM_TABLE(Authorized::Message::Role, {Authorized::Message::Role::system, "system"},
                   {Authorized::Message::Role::user, "user"}, {Authorized::Message::Role::assistant, "assistant"},
                   {Authorized::Message::Role::function, "function"})
MURVANE_ENUM_TABLE(Authorized::Message::Kind, {Authorized::Message::Kind::link_button, "link_button"},
                   {Authorized::Message::Kind::command_button, "command_button"},
                   {Authorized::Message::Kind::category_button, "category_button"})
MURVANE_ENUM_TABLE(Authorized::ChatScopeType, {Authorized::ChatScopeType::recording, "recording"},
                   {Authorized::ChatScopeType::folder, "folder"}, {Authorized::ChatScopeType::tag, "tag"},
                   {Authorized::ChatScopeType::recap, "recap"}, {Authorized::ChatScopeType::template_, "template"})

} // namespace murvane
