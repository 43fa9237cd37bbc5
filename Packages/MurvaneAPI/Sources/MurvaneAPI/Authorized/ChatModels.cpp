// Decoding and encoding of the chat records, and the streamed-answer parser.
#include "MurvaneAPI/Authorized/ChatModels.h"
#include "MurvaneExtensions/DateAdditions.h"

#include "MurvanePlatform/Clock/Clock.h"

namespace murvane::Authorized {

namespace chatmodels_detail {

// Converts chat records to and from JSON, and cuts the bytes of a streamed answer into typed
// events. On the streaming side, feed() collects bytes into lines, takeLine() gathers lines into
// one pending event, and closePending() turns that text into a ChatSSEEvent, trying the quick
// token reader before the full parser. The unfinished line, the pending event and its oversize
// mark live in the reader between calls, so pieces must be fed in order. An event is closed only
// by the next "event:" line or by finish(), which therefore has to follow the last feed().
template<typename T>
QJsonArray encodeAll(const QList<T> &values)
{
    QJsonArray array;
    for (const T &value : values)
        array.append(value.encode());
    return array;
}

} // namespace chatmodels_detail

using namespace chatmodels_detail;

Message Message::decode(const json::Decoder &decoder)
{
    Message message;
    message.messageId = decoder.optional<QString>(QStringLiteral("messageId"));
    message.uuid = decoder.required<QString>(QStringLiteral("uuid"));
    message.role = requiredEnum<Role>(decoder, QStringLiteral("role"));
    message.text = decoder.required<QString>(QStringLiteral("text"));
    // The timestamp counts milliseconds, so 1500 is one and a half seconds after the start of
    // 1970. When no number can be had, the message takes the current time of the shared clock
    // instead of failing.
    if (auto milliseconds = decoder.lenient<double>(QStringLiteral("timestamp")))
        message.date = Date::fromMillisecondsSince1970(*milliseconds);
    else
        message.date = Clock::shared().now();
    message.attachments = decoder.optional<QList<Attachment>>(QStringLiteral("attachments"));
    return message;
}

// The date takes part in the comparison, so two decodings of one record without a timestamp can
// differ, each having taken its own current time.
bool operator==(const Message &a, const Message &b)
{
    return a.messageId == b.messageId && a.uuid == b.uuid && a.role == b.role && a.text == b.text && a.date == b.date
            && a.attachments == b.attachments;
}

CopilotCommand CopilotCommand::decode(const json::Decoder &decoder)
{
    CopilotCommand command;
    command.name = decoder.required<QString>(QStringLiteral("name"));
    command.description = decoder.optional<QString>(QStringLiteral("description"));
    command.command = decoder.required<QString>(QStringLiteral("command"));
    command.metadata = decoder.optional<QString>(QStringLiteral("metadata"));
    command.customIcon = decoder.optional<QString>(QStringLiteral("custom_icon"));
    return command;
}

QJsonValue CopilotCommand::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    json::put(object, QStringLiteral("description"), description);
    object.insert(QStringLiteral("command"), command);
    json::put(object, QStringLiteral("metadata"), metadata);
    json::put(object, QStringLiteral("custom_icon"), customIcon);
    return object;
}

CopilotLink CopilotLink::decode(const json::Decoder &decoder)
{
    CopilotLink link;
    link.name = decoder.required<QString>(QStringLiteral("name"));
    link.link = decoder.required<QUrl>(QStringLiteral("link"));
    link.description = decoder.optional<QString>(QStringLiteral("description"));
    link.customIcon = decoder.optional<QString>(QStringLiteral("custom_icon"));
    return link;
}

QJsonValue CopilotLink::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    // The fully encoded form keeps the text valid as a URL, for example with a space in the path
    // written as %20, so that decode() can read it as a QUrl again.
    object.insert(QStringLiteral("link"), link.toString(QUrl::FullyEncoded));
    json::put(object, QStringLiteral("description"), description);
    json::put(object, QStringLiteral("custom_icon"), customIcon);
    return object;
}

CopilotCategory CopilotCategory::decode(const json::Decoder &decoder)
{
    CopilotCategory category;
    category.name = decoder.required<QString>(QStringLiteral("name"));
    category.description = decoder.optional<QString>(QStringLiteral("description"));
    category.attachments = decoder.required<QList<Message::Attachment>>(QStringLiteral("attachments"));
    category.customIcon = decoder.optional<QString>(QStringLiteral("custom_icon"));
    return category;
}

QJsonValue CopilotCategory::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    json::put(object, QStringLiteral("description"), description);
    object.insert(QStringLiteral("attachments"), encodeAll(attachments));
    json::put(object, QStringLiteral("custom_icon"), customIcon);
    return object;
}

// The JSON has no tag for the kind, so the shapes are tried in turn and the first that decodes
// wins. All three need a name; what tells them apart is the required command, link or attachments
// key. An object with both command and link becomes a command, so changing the order changes
// results.
Message::ContentKind Message::ContentKind::decode(const json::Decoder &decoder)
{
    try {
        return {CopilotCommand::decode(decoder)};
    } catch (const json::DecodingError &) {
    }
    try {
        return {CopilotLink::decode(decoder)};
    } catch (const json::DecodingError &) {
    }
    try {
        return {CopilotCategory::decode(decoder)};
    } catch (const json::DecodingError &) {
    }
    // Reached when none of the three shapes fits. The error raised here replaces the three caught
    // ones, which would each have described only one attempt.
    decoder.throwTypeMismatch(QStringLiteral("Unknown ContentKind"));
}

QJsonValue Message::ContentKind::encode() const
{
    // Every alternative of the variant must have encode(), or this does not compile. No tag is
    // written, so reading the result back depends on the order of attempts in decode().
    return std::visit([](const auto &payload) { return payload.encode(); }, value);
}

Message::Attachment Message::Attachment::decode(const json::Decoder &decoder)
{
    Attachment attachment;
    attachment.kind = requiredEnum<Kind>(decoder, QStringLiteral("kind"));
    // The kind must decode, but the content is read leniently and may stay unset. A category's
    // content holds attachments itself, so this decoding can recurse as deep as the input nests.
    attachment.content = decoder.lenient<ContentKind>(QStringLiteral("content"));
    return attachment;
}

QJsonValue Message::Attachment::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), rawValue(kind));
    json::put(object, QStringLiteral("content"), content);
    return object;
}

ChatScopeEntity ChatScopeEntity::decode(const json::Decoder &decoder)
{
    // The values are given by position, so their order has to match the members of the struct; the
    // braces also make type be read before id.
    return {requiredEnum<ChatScopeType>(decoder, QStringLiteral("type")),
            decoder.required<QString>(QStringLiteral("id"))};
}

QJsonValue ChatScopeEntity::encode() const
{
    return QJsonObject{{QStringLiteral("type"), rawValue(type)}, {QStringLiteral("id"), id}};
}

ChatScope ChatScope::decode(const json::Decoder &decoder)
{
    return {decoder.required<QList<ChatScopeEntity>>(QStringLiteral("entities"))};
}

QJsonValue ChatScope::encode() const
{
    return QJsonObject{{QStringLiteral("entities"), encodeAll(entities)}};
}

// Unlike Message, this record requires its timestamp and keeps it as the raw number, with no
// conversion to a date and no fallback to the clock.
ChatMessageResponse ChatMessageResponse::decode(const json::Decoder &decoder)
{
    ChatMessageResponse message;
    message.id = decoder.required<QString>(QStringLiteral("id"));
    message.role = requiredEnum<Message::Role>(decoder, QStringLiteral("role"));
    message.text = decoder.required<QString>(QStringLiteral("text"));
    message.timestamp = decoder.required<double>(QStringLiteral("timestamp"));
    message.model = decoder.optional<QString>(QStringLiteral("model"));
    message.attachments = decoder.optional<QList<Message::Attachment>>(QStringLiteral("attachments"));
    return message;
}

ChatResponse ChatResponse::decode(const json::Decoder &decoder)
{
    ChatResponse chat;
    chat.id = decoder.required<QString>(QStringLiteral("id"));
    chat.title = decoder.optional<QString>(QStringLiteral("title"));
    chat.scope = decoder.required<ChatScope>(QStringLiteral("scope"));
    chat.messages = decoder.required<QList<ChatMessageResponse>>(QStringLiteral("messages"));
    chat.created = decoder.required<double>(QStringLiteral("created"));
    chat.updated = decoder.required<double>(QStringLiteral("updated"));
    chat.selectedMode = decoder.optional<CopilotMode>(QStringLiteral("selectedMode"));
    chat.commands = decoder.optional<QList<Message::Attachment>>(QStringLiteral("commands"));
    return chat;
}

// Carries a message count and the text of the last message where ChatResponse has the whole
// message list.
ChatPreviewResponse ChatPreviewResponse::decode(const json::Decoder &decoder)
{
    ChatPreviewResponse preview;
    preview.id = decoder.required<QString>(QStringLiteral("id"));
    preview.title = decoder.optional<QString>(QStringLiteral("title"));
    preview.scope = decoder.required<ChatScope>(QStringLiteral("scope"));
    preview.messageCount = decoder.required<qint64>(QStringLiteral("message_count"));
    preview.lastMessage = decoder.optional<QString>(QStringLiteral("last_message"));
    preview.created = decoder.required<double>(QStringLiteral("created"));
    preview.updated = decoder.required<double>(QStringLiteral("updated"));
    return preview;
}

QJsonValue SendRecordingChatMessageReq::encode() const
{
    QJsonObject object{{QStringLiteral("text"), text}};
    // The engine is a type whose string comes from its own rawValue(), so it is unwrapped and
    // inserted by hand; an unset engine leaves the key out.
    if (engine)
        object.insert(QStringLiteral("engine"), engine->rawValue());
    json::put(object, QStringLiteral("mode"), mode);
    return object;
}

QJsonValue UpdateRecordingChatReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("mode"), mode);
    return object;
}

// Text and scope are always sent; engine and chat_id only when set.
QJsonValue SendGeneralChatMessageReq::encode() const
{
    QJsonObject object{{QStringLiteral("text"), text}, {QStringLiteral("scope"), scope.encode()}};
    if (engine)
        object.insert(QStringLiteral("engine"), engine->rawValue());
    json::put(object, QStringLiteral("chat_id"), chatId);
    return object;
}

QJsonValue ChatCommandReq::encode() const
{
    QJsonObject object{{QStringLiteral("command"), command}};
    json::put(object, QStringLiteral("metadata"), metadata);
    return object;
}

QJsonValue MessageFeedbackReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("feedback"), feedback);
    return object;
}

QJsonValue UpdateChatReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("title"), title);
    json::put(object, QStringLiteral("restore_to_message_id"), restoreToMessageId);
    return object;
}

} // namespace murvane::Authorized

namespace murvane {

namespace sseparser_detail {

// Parsing the JSON and building the payload share one try block, so malformed JSON and a missing
// required field both give nothing. Only decoding errors are absorbed; other exceptions pass
// through to the caller of the reader.
template<typename Build>
std::optional<ChatSSEEvent> decodeData(const QString &data, Build build)
{
    try {
        return ChatSSEEvent{build(json::Decoder::parseValue(data.toUtf8()))};
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A line break, or the last byte of a multi-byte line terminator.
bool mayEndLine(char c)
{
    // The cast is needed because char may be signed, and 0x85 would then compare as a negative
    // number. These bytes also end ordinary characters: "é" is C3 A9 in UTF-8. A match is
    // therefore only a hint, and feed() checks the whole sequence.
    const auto byte = static_cast<unsigned char>(c);
    return isLineBreak(c) || byte == 0x85 || byte == 0xA8 || byte == 0xA9;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of a JSON string's body (between its quotes), decoded as the JSON decoder would; nothing
// when it holds what only that decoder should judge (control characters, a bare quote, surrogate
// or NUL escapes, malformed UTF-8, an unknown escape).
std::optional<QString> jsonStringBody(const char *p, const char *const end)
{
    QString text;
    // The byte count is an upper bound for the UTF-16 length: a four-byte character yields two
    // units and every escape shrinks, so the text never has to grow.
    text.reserve(end - p);
    const char *run = p;
    bool ascii = true;
    // Appends the plain bytes since run and reports failure for malformed UTF-8. The check comes
    // first because fromUtf8() would put replacement characters in place of bad bytes instead of
    // failing. An all-ASCII run skips both the check and the decoding.
    const auto flush = [&](const char *upto) {
        if (upto == run)
            return true;
        const QByteArrayView bytes(run, upto - run);
        if (ascii) {
            text.append(QLatin1StringView(bytes));
            return true;
        }
        if (!bytes.isValidUtf8())
            return false;
        text.append(QString::fromUtf8(bytes));
        return true;
    };
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x80) {
            // Only noted here; validity is judged over the whole run in flush. Cutting runs at a
            // backslash cannot split a character, as every byte of a multi-byte one is 0x80 or
            // higher.
            ascii = false;
            ++p;
            continue;
        }
        if (byte < 0x20 || byte == '"')
            return std::nullopt;
        if (byte != '\\') {
            ++p;
            continue;
        }
        // The bytes before the escape must be appended before its character to keep the order. A
        // backslash as the last byte has nothing to escape and is refused.
        if (!flush(p) || p + 1 >= end)
            return std::nullopt;
        char16_t unit = 0;
        int length = 2;
        switch (p[1]) {
        case '"': unit = u'"'; break;
        case '\\': unit = u'\\'; break;
        case '/': unit = u'/'; break;
        case 'b': unit = u'\b'; break;
        case 'f': unit = u'\f'; break;
        case 'n': unit = u'\n'; break;
        case 'r': unit = u'\r'; break;
        case 't': unit = u'\t'; break;
        case 'u': {
            if (end - p < 6)
                return std::nullopt;
            int value = 0;
            for (int i = 2; i < 6; ++i) {
                const int digit = hexDigit(p[i]);
                if (digit < 0)
                    return std::nullopt;
                value = value * 16 + digit;
            }
            if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
                return std::nullopt;
            unit = char16_t(value);
            length = 6;
            break;
        }
        default:
            return std::nullopt;
        }
        text.append(QChar(unit));
        p += length;
        // The next run starts behind the escape, so its raw bytes are not copied a second time,
        // and its ASCII state starts afresh.
        run = p;
        ascii = true;
    }
    if (!flush(end))
        return std::nullopt;
    return text;
}

// The common token event, "event: token\ndata: {"t":"…"}", read without the JSON decoder; anything
// the small string decoder above leaves (other shapes, spacing, rare escapes) takes the full path.
std::optional<ChatSSEEvent> plainToken(QByteArrayView pending)
{
    constexpr QByteArrayView head = "event: token\ndata: {\"t\":\"";
    constexpr QByteArrayView tail = "\"}";
    // The size test keeps head and tail from sharing a quote. The head has 25 bytes and the tail
    // 2, so a 26-byte text that is the head plus a closing brace matches both ends, yet would
    // leave a body of length -1. Exactly 27 bytes is an empty token.
    if (pending.size() < head.size() + tail.size() || !pending.startsWith(head) || !pending.endsWith(tail))
        return std::nullopt;
    // An object with more keys, such as {"t":"a","x":"b"}, also matches both ends, but its body
    // then contains a bare quote, which makes jsonStringBody() refuse it and sends the event to
    // the full parser.
    std::optional<QString> text = jsonStringBody(pending.data() + head.size(), pending.data() + pending.size() - tail.size());
    if (!text)
        return std::nullopt;
    return ChatSSEEvent{ChatSSEEvent::Token{std::move(*text)}};
}

} // namespace sseparser_detail

using namespace sseparser_detail;

// Takes the text of one event, its lines joined by '\n'. The result is empty when the name or data
// is missing, the data does not decode, or the name is unknown; closePending() then adds no event
// and reading goes on.
std::optional<ChatSSEEvent> SSEStreamParser::parse(const QString &text)
{
    QString name;
    QString data;
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
        if (piece.startsWith(QLatin1String("event: ")))
            name = piece.mid(7).trimmed();
        else if (piece.startsWith(QLatin1String("data: ")))
            data = piece.mid(6);
    }
    if (name.isEmpty() || data.isEmpty())
        return std::nullopt;
    if (name == QLatin1String("stream_start")) {
        return decodeData(data, [](const json::Decoder &d) {
            return ChatSSEEvent::StreamStart{d.required<QString>(QStringLiteral("chat_id")),
                                             d.required<QString>(QStringLiteral("message_id")),
                                             d.required<double>(QStringLiteral("timestamp"))};
        });
    }
    // Tokens get here when plainToken() declined them, so both ways must give the same text for
    // the same data.
    if (name == QLatin1String("token"))
        return decodeData(data, [](const json::Decoder &d) {
            return ChatSSEEvent::Token{d.required<QString>(QStringLiteral("t"))};
        });
    // The data object is the attachment itself, not a wrapper with a key for it.
    if (name == QLatin1String("attachment"))
        return decodeData(data, [](const json::Decoder &d) { return d.decode<Authorized::Message::Attachment>(); });
    if (name == QLatin1String("done")) {
        return decodeData(data, [](const json::Decoder &d) {
            return ChatSSEEvent::Done{d.required<QString>(QStringLiteral("message_id")),
                                      d.required<QString>(QStringLiteral("model")),
                                      d.optional<QString>(QStringLiteral("finish_reason"))};
        });
    }
    if (name == QLatin1String("error")) {
        return decodeData(data, [](const json::Decoder &d) {
            return ChatSSEEvent::Error{d.required<QString>(QStringLiteral("code")),
                                       d.required<QString>(QStringLiteral("message"))};
        });
    }
    return std::nullopt;
}

// Returns the events that this piece completed, often none. A piece may end anywhere, even inside
// a character or a terminator, because the unfinished line and the CR mark are kept for the next
// call.
QList<ChatSSEEvent> SSEEventReader::feed(const QByteArray &bytes)
{
    QList<ChatSSEEvent> events;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        // Ordinary bytes are taken in runs; only terminators and the last bytes of the multi-byte
        // terminators need a look of their own.
        const char *run = p;
        while (p < end && !mayEndLine(*p))
            ++p;
        if (p > run) {
            m_lastWasCR = false;
            // The shortcut needs an empty m_line, since otherwise the start of the line is already
            // stored there and has to be joined first. It also needs a true single-byte break: a
            // byte such as 0xA8 means something only together with the bytes before it.
            if (m_line.isEmpty() && p < end && isLineBreak(*p)) {
                // A whole line inside this piece is taken where it lies, without a copy.
                if (p - run > m_maxEventBytes)
                    m_pendingOversized = true;
                else
                    takeLine(events, QByteArrayView(run, p - run));
                // Steps over the terminator and remembers a CR, so that the LF of "\r\n" is known
                // as its second half even when it arrives in the next piece.
                m_lastWasCR = *p++ == '\r';
                continue;
            }
            m_line.append(run, p - run);
            // A line longer than an event may be is not kept whole: its event is dropped anyway.
            if (m_line.size() > m_maxEventBytes) {
                m_pendingOversized = true;
                // Resizing to zero empties the buffer but keeps its memory for the following
                // lines.
                m_line.resize(0);
            }
        }
        if (p == end)
            break;
        const char c = *p++;
        if (isLineBreak(c)) {
            // "\r\n" is one terminator; either way an empty line is never taken.
            const bool crlf = m_lastWasCR && c == '\n';
            // Set only after crlf has been worked out, as that test needs the value left by the
            // previous byte.
            m_lastWasCR = c == '\r';
            if (!crlf && !m_line.isEmpty())
                takeLine(events, m_line);
            m_line.resize(0);
            continue;
        }
        m_lastWasCR = false;
        // The byte is stored before the test so that the sequence can be matched in m_line even
        // when its first bytes came in an earlier piece.
        m_line.append(c);
        // The other terminators are multi-byte UTF-8: next line (U+0085), line and paragraph
        // separators (U+2028, U+2029); this byte may end one.
        if (m_line.endsWith("\xC2\x85") || m_line.endsWith("\xE2\x80\xA8") || m_line.endsWith("\xE2\x80\xA9")) {
            // Removes the terminator again. For "ab" followed by E2 80 A8 the line holds five
            // bytes, and cutting three leaves "ab"; U+0085 takes only two.
            m_line.chop(m_line.endsWith("\xC2\x85") ? 2 : 3);
            if (!m_line.isEmpty())
                takeLine(events, m_line);
            m_line.resize(0);
        }
    }
    return events;
}

QList<ChatSSEEvent> SSEEventReader::finish()
{
    QList<ChatSSEEvent> events;
    // The body may end without a line terminator, so what is left counts as a last line and must
    // join the pending event before that is closed.
    if (!m_line.isEmpty())
        takeLine(events, m_line);
    m_line.resize(0);
    closePending(events);
    return events;
}

// Blank lines never arrive here, so an event is bounded by the next "event:" line. The line may be
// a view into the caller's buffer or m_line; its bytes are copied before returning.
void SSEEventReader::takeLine(QList<ChatSSEEvent> &events, QByteArrayView line)
{
    // An oversized event has an empty m_pending, so its mark is tested as well; otherwise the mark
    // would never be lifted and every later event would be lost. With nothing pending, the line
    // goes through the size check below like any other.
    if (line.startsWith("event:") && (!m_pending.isEmpty() || m_pendingOversized)) {
        closePending(events);
        m_pending.append(line);
        return;
    }
    if (m_pendingOversized)
        return;
    // The extra byte stands for the joining newline. With a cap of 100 and 60 bytes pending, a
    // line of 39 still fits and one of 40 drops the event.
    if (m_pending.size() + line.size() + 1 > m_maxEventBytes) {
        m_pendingOversized = true;
        // The mark outlives the emptied text, so the event's remaining lines are skipped until the
        // next "event:" line.
        m_pending.resize(0);
        return;
    }
    // The newline goes between lines only, with none at the end, which is the exact layout
    // plainToken() compares against.
    if (!m_pending.isEmpty())
        m_pending.append('\n');
    m_pending.append(line);
}

// Adds at most one event and always leaves the reader ready for the next. An empty m_pending is
// harmless: it is too short for plainToken() and is not parsed.
void SSEEventReader::closePending(QList<ChatSSEEvent> &events)
{
    // An event past the cap is dropped whole.
    if (m_pendingOversized) {
    } else if (auto token = plainToken(m_pending)) {
        events.append(std::move(*token));
    } else if (!m_pending.isEmpty()) {
        if (auto event = SSEStreamParser::parse(QString::fromUtf8(m_pending)))
            events.append(std::move(*event));
    }
    // Text and mark are reset together, whichever branch ran, so nothing of this event carries
    // over into the next.
    m_pending.resize(0);
    m_pendingOversized = false;
}

} // namespace murvane
