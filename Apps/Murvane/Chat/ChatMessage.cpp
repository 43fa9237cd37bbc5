// Messages of a conversation, the buttons of an answer and their command navigation.
#include "Murvane/Chat/ChatMessage.h"

#include "Murvane/Localization/Localization.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QHash>
#include <QUuid>

namespace murvane::Chat {

namespace chatmessage_detail {

// The buttons of a list of attachments; when at least one results, that is the message's data.
std::optional<MessageData> dataFromAttachments(const std::optional<QList<Authorized::Message::Attachment>> &attachments)
{
    // A missing list, an empty one and one whose attachments give no button all end the same way:
    // data without buttons. The result is never nullopt, which is what notice() passes, and the
    // two do not compare equal.
    const QList<Button> buttons = attachments ? Button::buttons(*attachments) : QList<Button>{};
    if (buttons.isEmpty())
        return MessageData::text();
    return MessageData::withButtons(buttons);
}

} // namespace chatmessage_detail

using namespace chatmessage_detail;

QString newMessageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The kind decides which type the content must hold, and std::get_if yields null when it holds
// another. A link_button whose content is a CopilotCommand gives no button, and buttons() skips it
// without disturbing its neighbours.
std::optional<Button> Button::fromAttachment(const Authorized::Message::Attachment &attachment)
{
    using Kind = Authorized::Message::Kind;
    if (!attachment.content)
        return std::nullopt;
    const auto &value = attachment.content->value;
    switch (attachment.kind) {
    case Kind::link_button:
        if (const auto *link = std::get_if<Authorized::CopilotLink>(&value)) {
            Button button;
            button.id = link->link.toString(QUrl::FullyEncoded);
            button.kind = Button::Kind::link;
            button.title = link->name;
            button.imageName = link->customIcon;
            button.url = link->link;
            return button;
        }
        return std::nullopt;
    case Kind::command_button:
        if (const auto *command = std::get_if<Authorized::CopilotCommand>(&value)) {
            Button button;
            // messageCommand() hands the id back as the command text, so it must stay the command
            // itself and not become a generated identifier.
            button.id = command->command;
            button.kind = Button::Kind::command;
            button.title = command->name;
            button.metadata = command->metadata;
            button.imageName = command->customIcon;
            return button;
        }
        return std::nullopt;
    case Kind::category_button:
        if (const auto *category = std::get_if<Authorized::CopilotCategory>(&value)) {
            Button button;
            button.id = category->name;
            button.kind = Button::Kind::category;
            button.title = category->name;
            button.metadata = category->description;
            button.imageName = category->customIcon;
            // Categories may hold categories: buttons() calls fromAttachment() for each nested
            // attachment, as deep as the data goes. A category whose attachments give nothing is
            // still a button, with no children.
            button.children = buttons(category->attachments);
            return button;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QList<Button> Button::buttons(const QList<Authorized::Message::Attachment> &attachments)
{
    QList<Button> result;
    for (const Authorized::Message::Attachment &attachment : attachments) {
        if (std::optional<Button> button = fromAttachment(attachment))
            result.append(std::move(*button));
    }
    return result;
}

size_t qHash(const Button &button, size_t seed)
{
    // Equality also looks at kind, metadata, image and payload. Leaving them out here still lets
    // equal buttons hash alike and costs only collisions, such as two links that differ in their
    // image alone.
    return qHashMulti(seed, button.id, button.title);
}

size_t qHash(const MessageData &data, size_t seed)
{
    // The leading 0 or 1 separates plain text from an empty button list, which operator== also
    // tells apart. Below, each button is seeded with the hash so far, so their order counts.
    if (!data.buttons)
        return qHashMulti(seed, 0);
    size_t hash = qHashMulti(seed, 1, data.buttons->size());
    for (const Button &button : *data.buttons)
        hash = qHash(button, hash);
    return hash;
}

// ---- Messages -------------------------------------------------------------------------------------

ChatMessage::ChatMessage(QString id, QString text, QDateTime date)
    : m_id(std::move(id))
    , m_text(std::move(text))
    , m_date(std::move(date))
{
}

void ChatMessage::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

UserMessage::UserMessage(QString id, QString text, QDateTime date, std::optional<QString> modeId)
    : ChatMessage(std::move(id), std::move(text), std::move(date))
    , m_modeId(std::move(modeId))
{
}

std::shared_ptr<UserMessage> UserMessage::typed(const QString &text, std::optional<QString> modeId)
{
    return std::make_shared<UserMessage>(newMessageId(), text, Clock::shared().now(), std::move(modeId));
}

bool UserMessage::isEqual(const ChatMessage &other) const
{
    // The mode is compared neither here nor in hash(), so two questions differing only in modeId
    // are equal. Both methods must go on using the same fields.
    const auto *user = dynamic_cast<const UserMessage *>(&other);
    return user && user->id() == id() && user->text() == text() && user->date() == date();
}

size_t UserMessage::hash() const
{
    return qHashMulti(0, id(), text(), date());
}

MessageWithCommands::MessageWithCommands(QString id, QString text, QDateTime date,
                                         std::optional<MessageData> additionalData)
    : ChatMessage(std::move(id), std::move(text), std::move(date))
    , m_additionalData(std::move(additionalData))
{
    // The buttons become both the current ones and the first entry of the history. With text T and
    // buttons B, pushCommands(C, U) leaves the history [B, B], the saved texts [T] and C on show;
    // popCommands() then brings back B and T and leaves [B] and no saved text.
    if (m_additionalData && m_additionalData->buttons) {
        m_currentCommands = m_additionalData->buttons;
        m_previousCommands.append(*m_additionalData->buttons);
    }
}

void MessageWithCommands::pushCommands(const std::optional<QList<Button>> &commands, const QString &text)
{
    if (m_currentCommands)
        m_previousCommands.append(*m_currentCommands);
    // The old text has to be saved before setText() overwrites it. The parameter hides the method
    // of the same name, hence this->.
    m_previousText.append(this->text());
    setText(text);
    m_currentCommands = commands;
}

void MessageWithCommands::popCommands()
{
    if (m_previousCommands.isEmpty())
        return;
    // The buttons are put back before the text, so a slot connected directly to textChanged
    // already reads the restored commands.
    m_currentCommands = m_previousCommands.last();
    setText(m_previousText.isEmpty() ? QStringLiteral("ops") : m_previousText.last());
    m_previousCommands.removeLast();
    if (!m_previousText.isEmpty())
        m_previousText.removeLast();
}

// A StreamingMessage reports the assistant type too, so the type check alone would let a
// placeholder through; hasCommandHistory() rules it out. The date is not compared.
bool MessageWithCommands::isEqual(const ChatMessage &other) const
{
    // Answers equal answers and system messages equal system messages, never each other.
    if (other.messageType() != messageType() || !other.hasCommandHistory())
        return false;
    return other.id() == id() && other.text() == text() && other.additionalData() == additionalData();
}

// The hash covers the text on show, which pushCommands() and popCommands() change, so a message
// serving as a hash key must not be navigated meanwhile.
size_t MessageWithCommands::hash() const
{
    const size_t data = m_additionalData ? qHash(*m_additionalData) : 7;
    return qHashMulti(0, id(), text(), data);
}

AssistantMessage::AssistantMessage(QString id, QString text, QDateTime date, std::optional<MessageData> additionalData,
                                   std::optional<QString> finishReason)
    : MessageWithCommands(std::move(id), std::move(text), std::move(date), std::move(additionalData))
    , m_finishReason(std::move(finishReason))
{
}

std::shared_ptr<AssistantMessage> AssistantMessage::notice(const QString &text)
{
    return std::make_shared<AssistantMessage>(newMessageId(), text, Clock::shared().now(), std::nullopt);
}

QString AssistantMessage::commandsWelcomeText()
{
    // Looked up once per process: a later change of language does not reach this text.
    static const QString text = localized(QStringLiteral("chat.commands_welcome_message"));
    return text;
}

std::shared_ptr<AssistantMessage> AssistantMessage::commandsWelcome(const QList<Authorized::Message::Attachment> &attachments)
{
    return std::make_shared<AssistantMessage>(newMessageId(), commandsWelcomeText(), Clock::shared().now(),
                                              dataFromAttachments(attachments));
}

std::shared_ptr<AssistantMessage> AssistantMessage::brokenAudio()
{
    return notice(localized(QStringLiteral("chat.broken_audio_message")));
}

SystemMessage::SystemMessage(QString id, QString text, QDateTime date, std::optional<MessageData> additionalData)
    : MessageWithCommands(std::move(id), std::move(text), std::move(date), std::move(additionalData))
{
}

StreamingMessage::StreamingMessage(QString id, QDateTime date)
    : ChatMessage(std::move(id), QString(), std::move(date))
{
}

std::shared_ptr<StreamingMessage> StreamingMessage::make()
{
    return std::make_shared<StreamingMessage>(newMessageId(), Clock::shared().now());
}

bool StreamingMessage::isEqual(const ChatMessage &other) const
{
    // Only the identifier counts, because update() changes the text. Equality and hash thus stay
    // the same while the answer arrives.
    return dynamic_cast<const StreamingMessage *>(&other) && other.id() == id();
}

size_t StreamingMessage::hash() const
{
    return qHash(id());
}

ChatMessagePtr chatMessage(const Authorized::ChatMessageResponse &response)
{
    using Role = Authorized::Message::Role;
    // The timestamp is read as milliseconds since the start of 1970 in UTC: 1500 becomes
    // 00:00:01.500 on 1 January 1970.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(response.timestamp), Qt::UTC);
    switch (response.role) {
    case Role::system:
        return std::make_shared<SystemMessage>(response.id, response.text, date, dataFromAttachments(response.attachments));
    case Role::user:
        return std::make_shared<UserMessage>(response.id, response.text, date);
    case Role::assistant:
        return std::make_shared<AssistantMessage>(response.id, response.text, date,
                                                  dataFromAttachments(response.attachments));
    case Role::function:
        // Callers have to check for null; loadedMessages() drops such entries.
        return nullptr;
    }
    return nullptr;
}

} // namespace murvane::Chat
