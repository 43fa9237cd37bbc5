// Log messages: text fragments, some of them masked so that the value never leaves the process.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <concepts>
#include <optional>
#include <tuple>
#include <utility>
#include <type_traits>

namespace murvane::Log {

class Message
{
public:
    class Mask
    {
    public:
        enum class Kind { hash, dash, underline };
        static constexpr int defaultCount = 4;

        constexpr Mask(Kind kind, int count)
            : m_kind(kind)
            , m_count(count < 0 ? 0 : count)
        {
        }
        static constexpr Mask hash(int count = defaultCount) { return {Kind::hash, count}; }
        static constexpr Mask dash(int count = defaultCount) { return {Kind::dash, count}; }
        static constexpr Mask underline(int count = defaultCount) { return {Kind::underline, count}; }
        static constexpr Mask defaultHash() { return hash(); }
        static constexpr Mask defaultDash() { return dash(); }
        static constexpr Mask defaultUnderline() { return underline(); }

        Kind kind() const { return m_kind; }
        int count() const { return m_count; }
        QChar character() const;
        // The mask character repeated `count` times.
        QString description() const;

        friend bool operator==(const Mask &, const Mask &) = default;

    private:
        Kind m_kind;
        int m_count;
    };

    struct Fragment
    {
        QString value;
        std::optional<Mask> mask;
        friend bool operator==(const Fragment &, const Fragment &) = default;
    };

    Message() = default;
    // A literal: one unmasked fragment, also when empty.
    Message(const char *literal)
        : m_fragments{Fragment{QString::fromUtf8(literal), std::nullopt}}
    {
    }
    Message(const QString &text)
        : m_fragments{Fragment{text, std::nullopt}}
    {
    }
    explicit Message(QList<Fragment> fragments)
        : m_fragments(std::move(fragments))
    {
    }

    // Nothing when the value is absent or empty, else one fragment carrying the mask.
    static std::optional<Message> fromValue(const std::optional<QString> &value,
                                            std::optional<Mask> mask = std::nullopt);
    // The default text unmasked when the value is absent or empty, else the value with the mask.
    static Message fromValue(const std::optional<QString> &value, const QString &defaultText, std::optional<Mask> mask);
    // The text with every whole path component equal to the login name masked.
    static std::optional<Message> redactingUsername(const std::optional<QString> &value, Mask mask = Mask::underline());
    static Message redactingUsername(const QUrl &url, Mask mask = Mask::underline());

    const QList<Fragment> &fragments() const { return m_fragments; }
    QList<Fragment> &fragments() { return m_fragments; }
    bool isEmpty() const { return m_fragments.isEmpty(); }

    // Values joined with no separator; masks ignored. For code inside the process only.
    QString plainText() const;
    // Masked fragments replaced by their mask text. The only form that leaves the process.
    QString redactedText() const;

    void append(Fragment fragment) { m_fragments.append(std::move(fragment)); }
    void append(const Message &other) { m_fragments.append(other.m_fragments); }

    friend bool operator==(const Message &, const Message &) = default;

private:
    QList<Fragment> m_fragments;
};

using Mask = Message::Mask;

// The process-wide time-of-day format used in messages, metadata and traces ("hh:mm:ss.zzz", 12-hour
// clock without AM/PM marker, UTC).
QString timeFormat(const QDateTime &dateTime);
// The login name of the process owner (empty when unknown).
QString currentUserName();
// The fragments of `text` with each whole path component equal to `userName` masked.
QList<Message::Fragment> redactUsername(const QString &text, const QString &userName, Mask mask);

// ---- Building messages from pieces -------------------------------------------------------------
//
//   Log::message("Uploaded chunk ", index, " of ", Log::redact(recordingId), " in ", seconds, " s")
//
// Text pieces (const char*, QString) and values become fragments in order; an empty piece adds
// nothing. Values render as: bool "true"/"false" (never masked), integers in decimal, floating point
// by the default conversion, QDateTime in the log time format, QUrl as its path for files else the
// whole URL, QUuid as 36 upper-case hex characters, points, sizes and rectangles as their numbers in
// parentheses ("(1.5, 2)", "(0, 0, 640, 480)"), lists and sets element by element joined by ", ",
// enums through a `rawValue(e)` overload found by lookup, std::optional as its value or nothing.
// An optional login-name path with a default: Log::redactUsername(optionalPath, "none").

template<typename T>
struct Redacted
{
    const T &value;
    std::optional<Mask> mask;
};
template<typename T>
struct RedactedUsername
{
    const T &value;
    Mask mask;
};
template<typename T>
struct WithDefault
{
    const std::optional<T> &value;
    QString defaultText;
    std::optional<Mask> mask;
};

template<typename T>
struct UsernameWithDefault
{
    const std::optional<T> &value;
    QString defaultText;
    Mask mask;
};

template<typename T>
Redacted<T> redact(const T &value, std::optional<Mask> mask = Mask::defaultHash())
{
    return {value, mask};
}
template<typename T>
RedactedUsername<T> redactUsername(const T &value, Mask mask = Mask::underline())
{
    return {value, mask};
}
// The default text, unmasked, when the value is absent; else the value with the login name masked.
template<typename T>
UsernameWithDefault<T> redactUsername(const std::optional<T> &value, QString defaultText, Mask mask = Mask::underline())
{
    return {value, std::move(defaultText), mask};
}
template<typename T>
WithDefault<T> orDefault(const std::optional<T> &value, QString defaultText, std::optional<Mask> mask = std::nullopt)
{
    return {value, std::move(defaultText), mask};
}

// A type of our own can take part in messages by offering
//     QList<Log::Message::Fragment> logMessageFragments(std::optional<Log::Mask> mask) const;
// which may throw: the piece is then left out and the failure logged at debug level.
template<typename T>
concept LogMessageInterpolable = requires(const T &value, std::optional<Mask> mask)
{
    {
        value.logMessageFragments(mask)
        } -> std::convertible_to<QList<Message::Fragment>>;
};

template<typename... Pieces>
class MessageBuilder;

namespace detail {
template<typename... Pieces>
void appendPiece(Message &message, const MessageBuilder<Pieces...> &builder);
// Logs "Unable to serialize ..." as a debug event of the logging layer.
void reportInterpolationFailure(const char *reason, const std::exception &error);
void appendText(Message &message, const QString &text, std::optional<Mask> mask);
void appendValue(Message &message, bool value, std::optional<Mask>);
void appendValue(Message &message, const char *value, std::optional<Mask> mask);
void appendValue(Message &message, const QString &value, std::optional<Mask> mask);
void appendValue(Message &message, QStringView value, std::optional<Mask> mask);
void appendValue(Message &message, const QByteArray &utf8, std::optional<Mask> mask);
void appendValue(Message &message, const QDateTime &value, std::optional<Mask> mask);
void appendValue(Message &message, const QUrl &value, std::optional<Mask> mask);
void appendValue(Message &message, const QUuid &value, std::optional<Mask> mask);
void appendValue(Message &message, const Message &value, std::optional<Mask> mask);
void appendValue(Message &message, const QPointF &value, std::optional<Mask> mask);
void appendValue(Message &message, const QSizeF &value, std::optional<Mask> mask);
void appendValue(Message &message, const QRectF &value, std::optional<Mask> mask);
inline void appendValue(Message &message, const QPoint &value, std::optional<Mask> mask)
{
    appendValue(message, QPointF(value), mask);
}
inline void appendValue(Message &message, const QSize &value, std::optional<Mask> mask)
{
    appendValue(message, QSizeF(value), mask);
}
inline void appendValue(Message &message, const QRect &value, std::optional<Mask> mask)
{
    appendValue(message, QRectF(value), mask);
}
void appendUsernameRedacted(Message &message, const QString &text, Mask mask);
void appendUsernameRedacted(Message &message, const QUrl &url, Mask mask);

template<std::integral T>
    requires(!std::same_as<T, bool>)
void appendValue(Message &message, T value, std::optional<Mask> mask)
{
    appendText(message, QString::number(value), mask);
}
template<std::floating_point T>
void appendValue(Message &message, T value, std::optional<Mask> mask)
{
    appendText(message, QString::number(double(value), 'g', std::is_same_v<T, float> ? 7 : 15), mask);
}
template<typename T>
    requires std::is_enum_v<T> && requires(T v)
    {
        rawValue(v);
    }
void appendValue(Message &message, T value, std::optional<Mask> mask)
{
    appendValue(message, rawValue(value), mask);
}
template<LogMessageInterpolable T>
void appendValue(Message &message, const T &value, std::optional<Mask> mask)
{
    for (auto &fragment : value.logMessageFragments(mask)) {
        if (!fragment.value.isEmpty())
            message.append(std::move(fragment));
    }
}
template<typename T>
void appendValue(Message &message, const std::optional<T> &value, std::optional<Mask> mask)
{
    if (value)
        appendValue(message, *value, mask);
}
template<typename Values>
void appendJoined(Message &message, const Values &values, std::optional<Mask> mask)
{
    bool first = true;
    for (const auto &value : values) {
        Message element;
        appendValue(element, value, mask);
        if (element.isEmpty())
            continue;
        if (!first)
            message.append(Message::Fragment{QStringLiteral(", "), std::nullopt});
        message.append(element);
        first = false;
    }
}

template<typename T>
void appendValue(Message &message, const QList<T> &values, std::optional<Mask> mask)
{
    // Built aside: an element that fails fails the whole list.
    Message joined{QList<Message::Fragment>{}};
    appendJoined(joined, values, mask);
    message.append(joined);
}
template<typename T>
void appendValue(Message &message, const QSet<T> &values, std::optional<Mask> mask)
{
    // In the set's iteration order, as a list would be.
    Message joined{QList<Message::Fragment>{}};
    appendJoined(joined, values, mask);
    message.append(joined);
}
inline void appendPiece(Message &message, const char *text)
{
    appendText(message, QString::fromUtf8(text), std::nullopt);
}
inline void appendPiece(Message &message, const QString &text)
{
    appendText(message, text, std::nullopt);
}
inline void appendPiece(Message &message, const Message &other)
{
    message.append(other);
}
template<typename T>
void appendGuarded(const char *reason, Message &message, const T &value, std::optional<Mask> mask)
{
    if constexpr (LogMessageInterpolable<T> || requires { typename T::value_type; }) {
        try {
            appendValue(message, value, mask);
        } catch (const std::exception &error) {
            reportInterpolationFailure(reason, error);
        }
    } else {
        appendValue(message, value, mask);
    }
}
inline constexpr const char kSerializeFailure[] = "Unable to serialize type for interpolated value in log message";
inline constexpr const char kSerializeOptionalFailure[]
        = "Unable to serialize optional type for interpolated value in log message";
inline constexpr const char kSerializeOptionalUsernameFailure[]
        = "Unable to serialize username in optional type for interpolated value in log message";

template<typename T>
void appendPiece(Message &message, const Redacted<T> &piece)
{
    appendGuarded(kSerializeFailure, message, piece.value, piece.mask);
}
template<typename T>
void appendPiece(Message &message, const RedactedUsername<T> &piece)
{
    appendUsernameRedacted(message, piece.value, piece.mask);
}
template<typename T>
void appendPiece(Message &message, const WithDefault<T> &piece)
{
    if (piece.value)
        appendGuarded(kSerializeOptionalFailure, message, *piece.value, piece.mask);
    else
        appendText(message, piece.defaultText, std::nullopt);
}
template<typename T>
void appendPiece(Message &message, const UsernameWithDefault<T> &piece)
{
    if (!piece.value) {
        appendText(message, piece.defaultText, std::nullopt);
        return;
    }
    try {
        appendUsernameRedacted(message, *piece.value, piece.mask);
    } catch (const std::exception &error) {
        reportInterpolationFailure(kSerializeOptionalUsernameFailure, error);
    }
}
template<typename T>
void appendPiece(Message &message, const T &value)
{
    appendGuarded(kSerializeFailure, message, value, std::nullopt);
}
} // namespace detail

// What Log::message returns: the pieces, by reference, until a message is needed. A log call
// checks its sinks first and builds the message only when one of them will see it; anywhere else
// the builder turns into a Message within the same expression. It is used only as that temporary:
// a builder kept in a variable would refer to pieces that are gone, so its members take only
// temporaries (write `const Log::Message m = Log::message(...)` to keep one).
template<typename... Pieces>
class MessageBuilder
{
public:
    explicit MessageBuilder(const Pieces &...pieces)
        : m_pieces(pieces...)
    {
    }
    MessageBuilder(const MessageBuilder &) = delete;
    MessageBuilder &operator=(const MessageBuilder &) = delete;

    Message build() &&
    {
        Message result{QList<Message::Fragment>{}};
        appendTo(result);
        return result;
    }
    operator Message() && { return std::move(*this).build(); }
    QString plainText() && { return std::move(*this).build().plainText(); }
    QString redactedText() && { return std::move(*this).build().redactedText(); }
    bool isEmpty() && { return std::move(*this).build().isEmpty(); }
    QList<Message::Fragment> fragments() && { return std::move(*this).build().fragments(); }

    // Appends the pieces to a message being built (a builder nested in another one's pieces).
    void appendTo(Message &message) const
    {
        message.fragments().reserve(message.fragments().size() + qsizetype(sizeof...(Pieces)));
        std::apply([&message](const auto &...piece) { (detail::appendPiece(message, piece), ...); }, m_pieces);
    }

private:
    std::tuple<const Pieces &...> m_pieces;
};

namespace detail {
template<typename... Pieces>
void appendPiece(Message &message, const MessageBuilder<Pieces...> &builder)
{
    builder.appendTo(message);
}
} // namespace detail

template<typename... Pieces>
MessageBuilder<Pieces...> message(const Pieces &...pieces)
{
    return MessageBuilder<Pieces...>(pieces...);
}

} // namespace murvane::Log
