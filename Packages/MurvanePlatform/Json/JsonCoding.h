// Hand-written JSON coding: a decoder that tracks its coding path and throws the four decoding-error
// kinds, and small helpers for encoding. Every model type writes
//     static T decode(const json::Decoder &decoder);   and   QJsonValue encode() const;
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <concepts>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace murvane::json {

class DecodingError : public std::exception
{
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, QStringList codingPath, QString debugDescription);

    Kind kind() const { return m_kind; }
    const QStringList &codingPath() const { return m_codingPath; }
    const QString &debugDescription() const { return m_debugDescription; }
    // "keyNotFound at data.items.Index 2.id: No value associated with key "id"."
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_debugDescription;
    QByteArray m_what;
};

QString kindName(DecodingError::Kind kind);

// A value that JSON cannot hold (a number that is not finite): the one kind of encoding failure.
class EncodingError : public std::exception
{
public:
    EncodingError(QString valueDescription, QStringList codingPath, QString debugDescription);

    // How the refused value prints ("inf", "nan").
    const QString &valueDescription() const { return m_valueDescription; }
    const QStringList &codingPath() const { return m_codingPath; }
    const QString &debugDescription() const { return m_debugDescription; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_valueDescription;
    QStringList m_codingPath;
    QString m_debugDescription;
    QByteArray m_what;
};

class Decoder;

namespace detail {
template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template<typename T>
struct IsList : std::false_type {};
template<typename T>
struct IsList<QList<T>> : std::true_type {};
template<typename T>
struct IsTextMap : std::false_type {};
template<typename T>
struct IsTextMap<std::map<QString, T>> : std::true_type {};
} // namespace detail

template<typename T>
concept SelfDecodable = requires(const Decoder &decoder) {
    { T::decode(decoder) } -> std::convertible_to<T>;
};

// A JSON value together with where it sits in the document. The coding path is kept as a chain of
// shared steps and only spelled out as text when asked for (an error): decoding ten thousand list
// entries builds no path strings.
class Decoder
{
public:
    Decoder() = default;
    explicit Decoder(QJsonValue value, QStringList codingPath = {});

    // Parses a document (an object or an array); malformed or truncated JSON throws dataCorrupted.
    static Decoder parse(const QByteArray &data);
    // Parses exactly one JSON value of any kind, a lone number, text, Boolean or null included;
    // anything else throws dataCorrupted.
    static Decoder parseValue(const QByteArray &data);

    const QJsonValue &value() const { return m_value; }
    QStringList codingPath() const;
    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }
    bool contains(const QString &key) const;

    // The nested value of a key (undefined when missing), with the key added to the path.
    Decoder nested(const QString &key) const;
    // Elements of an array, each with "Index N" added to the path; throws typeMismatch for non-arrays.
    QList<Decoder> elements() const;
    // The decoder of one element of this array when the element was read apart from the array (a long
    // list parsed entry by entry): `value` with "Index N" added to this path. Not for use by several
    // threads on one decoder at once: the first call makes the step its elements share.
    Decoder element(QJsonValue value, qsizetype index) const;
    // Keys of an object; throws typeMismatch for non-objects.
    QStringList keys() const;

    // This value as T; null throws valueNotFound, a wrong type typeMismatch. Besides the scalars and
    // self-decodable types, T may be QList<U> (every element must decode), std::map<QString, U>
    // (every member must decode) and std::optional<U> (null gives nothing).
    template<typename T>
    T decode() const;

    // Key must be present and not null.
    template<typename T>
    T required(const QString &key) const
    {
        requireObject();
        const Decoder child = nested(key);
        if (child.m_value.isUndefined())
            throw DecodingError(DecodingError::Kind::keyNotFound, codingPath(),
                                QStringLiteral("No value associated with key \"%1\".").arg(key));
        return child.template decode<T>();
    }
    // Missing or null gives nothing; a present value of the wrong type still throws.
    template<typename T>
    std::optional<T> optional(const QString &key) const
    {
        requireObject();
        const Decoder child = nested(key);
        if (child.isNull())
            return std::nullopt;
        return child.template decode<T>();
    }
    // Missing, null or undecodable gives nothing; never throws.
    template<typename T>
    std::optional<T> lenient(const QString &key) const
    {
        try {
            if (!m_value.isObject())
                return std::nullopt;
            return optional<T>(key);
        } catch (const DecodingError &) {
            return std::nullopt;
        }
    }
    // Missing, null or undecodable gives the fallback.
    template<typename T>
    T lenient(const QString &key, T fallback) const
    {
        auto value = lenient<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    // Every element decoded; one bad element fails the whole list.
    template<typename T>
    QList<T> decodeArray() const
    {
        const QList<Decoder> items = elements();
        QList<T> result;
        result.reserve(items.size());
        for (const Decoder &element : items)
            result.append(element.template decode<T>());
        return result;
    }
    // Every member of an object decoded; one bad member fails the whole map.
    template<typename T>
    std::map<QString, T> decodeMap() const
    {
        std::map<QString, T> result;
        for (const QString &key : keys())
            result.emplace(key, nested(key).template decode<T>());
        return result;
    }

    [[noreturn]] void throwTypeMismatch(const QString &expected) const;
    [[noreturn]] void throwDataCorrupted(const QString &description) const;

private:
    void requireObject() const;
    void requireValue(const QString &expected) const;

    // One step of a coding path: a key, or an array index when index >= 0.
    struct PathStep
    {
        std::shared_ptr<const PathStep> parent;
        QString key;
        qsizetype index = -1;
    };
    // The step that names this value, made once and shared by all of its children.
    std::shared_ptr<const PathStep> pathStep() const;
    Decoder(QJsonValue value, std::shared_ptr<const PathStep> parent, QString key, qsizetype index);

    QJsonValue m_value = QJsonValue(QJsonValue::Undefined);
    // Where this value sits: its parent's step plus its own key or index. A value at the root has no
    // parent and no step of its own.
    std::shared_ptr<const PathStep> m_parent;
    QString m_key;
    qsizetype m_index = -1;
    bool m_hasStep = false;
    mutable std::shared_ptr<const PathStep> m_step;

    friend bool decodeBool(const Decoder &);
    friend qint64 decodeInteger(const Decoder &);
    friend double decodeDouble(const Decoder &);
    friend QString decodeString(const Decoder &);
};

bool decodeBool(const Decoder &decoder);
qint64 decodeInteger(const Decoder &decoder);
double decodeDouble(const Decoder &decoder);
QString decodeString(const Decoder &decoder);

template<typename T>
T Decoder::decode() const
{
    if constexpr (std::is_same_v<T, bool>) {
        return decodeBool(*this);
    } else if constexpr (std::is_same_v<T, QString>) {
        return decodeString(*this);
    } else if constexpr (std::is_integral_v<T>) {
        const qint64 value = decodeInteger(*this);
        if (value < qint64(std::numeric_limits<T>::min()) || (value > 0 && quint64(value) > quint64(std::numeric_limits<T>::max())))
            throwDataCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit.").arg(value));
        return T(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return T(decodeDouble(*this));
    } else if constexpr (std::is_same_v<T, QUrl>) {
        const QString text = decodeString(*this);
        const QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid())
            throwDataCorrupted(QStringLiteral("Invalid URL string."));
        // Read as it is written back: QUrl keeps a "#" inside the fragment as it came and writes
        // it "%23", and the URL read from that would not equal this one.
        const QUrl written(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        return written.isValid() ? written : url;
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        requireValue(QStringLiteral("value"));
        return m_value;
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        requireObject();
        return m_value.toObject();
    } else if constexpr (std::is_same_v<T, Decoder>) {
        return *this;
    } else if constexpr (detail::IsOptional<T>::value) {
        if (isNull())
            return T();
        return T(decode<typename T::value_type>());
    } else if constexpr (detail::IsList<T>::value) {
        return decodeArray<typename T::value_type>();
    } else if constexpr (detail::IsTextMap<T>::value) {
        return decodeMap<typename T::mapped_type>();
    } else if constexpr (SelfDecodable<T>) {
        requireValue(QStringLiteral("value"));
        return T::decode(*this);
    } else {
        static_assert(SelfDecodable<T>, "give the type a static decode(const json::Decoder &)");
    }
}

// Decodes a whole document as T; malformed JSON and decoding failures throw DecodingError.
template<typename T>
T decode(const QByteArray &data)
{
    return Decoder::parse(data).template decode<T>();
}

// ---- Encoding --------------------------------------------------------------------------------------

template<typename T>
concept SelfEncodable = requires(const T &value) {
    { value.encode() } -> std::convertible_to<QJsonValue>;
};

template<typename T>
QJsonValue encodeValue(const T &value)
{
    if constexpr (std::is_same_v<T, QUrl>)
        return value.toString(QUrl::FullyEncoded);
    else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, quint64>)
        return QJsonValue(double(value));
    else if constexpr (SelfEncodable<T>)
        return value.encode();
    else
        return QJsonValue(value);
}

template<typename T>
QJsonValue encodeValue(const QList<T> &values)
{
    QJsonArray array;
    for (const T &value : values)
        array.append(encodeValue(value));
    return array;
}

// Writes the key only when the value is present (optional members are left out).
template<typename T>
void put(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, encodeValue(*value));
}
template<typename T>
void put(QJsonObject &object, const QString &key, const T &value)
{
    object.insert(key, encodeValue(value));
}

// Throws EncodingError, naming where it sits, for a number in `value` that JSON cannot hold.
void requireEncodable(const QJsonValue &value);

QByteArray toBytes(const QJsonValue &value, QJsonDocument::JsonFormat format = QJsonDocument::Compact);

} // namespace murvane::json
