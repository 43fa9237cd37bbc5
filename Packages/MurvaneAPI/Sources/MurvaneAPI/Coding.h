// Coding helpers shared by the backend models: string-backed enumerations, ISO 8601 dates and
// dates as seconds since the 2001 reference date.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QDateTime>

#include <array>
#include <optional>
#include <utility>

namespace murvane {

// Each string-backed enumeration specialises this with a constexpr table of (case, raw value)
// pairs in declaration order, and optionally a case that unknown strings decode to.
template<typename E>
struct EnumTable;

template<typename E>
QString rawValue(E value)
{
    for (const auto &[entry, raw] : EnumTable<E>::entries) {
        if (entry == value)
            return QString::fromUtf8(raw);
    }
    return {};
}

template<typename E>
std::optional<E> fromRaw(const QString &raw)
{
    for (const auto &[entry, text] : EnumTable<E>::entries) {
        if (raw == QLatin1String(text))
            return entry;
    }
    return std::nullopt;
}

template<typename E>
QList<E> allCases()
{
    QList<E> result;
    for (const auto &entry : EnumTable<E>::entries)
        result.append(entry.first);
    return result;
}

template<typename E>
concept HasDecodingFallback = requires
{
    EnumTable<E>::fallback;
};

// Decodes one JSON string as an enumeration: exact raw values; an unknown string gives the
// table's fallback case when it has one, else dataCorrupted. A non-string is a type mismatch.
template<typename E>
E decodeEnum(const json::Decoder &decoder)
{
    const QString text = decoder.decode<QString>();
    if (auto value = fromRaw<E>(text))
        return *value;
    if constexpr (HasDecodingFallback<E>)
        return EnumTable<E>::fallback;
    else
        decoder.throwDataCorrupted(
                QStringLiteral("Cannot initialize enumeration from invalid String value %1").arg(text));
}

// Wrapper that lets the JSON decoder's required/optional/lenient helpers read enumerations.
template<typename E>
struct EnumCoding
{
    E value;
    static EnumCoding decode(const json::Decoder &decoder) { return {decodeEnum<E>(decoder)}; }
};

template<typename E>
E requiredEnum(const json::Decoder &decoder, const QString &key)
{
    return decoder.required<EnumCoding<E>>(key).value;
}
template<typename E>
std::optional<E> optionalEnum(const json::Decoder &decoder, const QString &key)
{
    if (auto coded = decoder.optional<EnumCoding<E>>(key))
        return coded->value;
    return std::nullopt;
}
template<typename E>
std::optional<E> lenientEnum(const json::Decoder &decoder, const QString &key)
{
    if (auto coded = decoder.lenient<EnumCoding<E>>(key))
        return coded->value;
    return std::nullopt;
}

template<typename E>
std::optional<QString> rawValue(const std::optional<E> &value)
{
    if (value)
        return rawValue(*value);
    return std::nullopt;
}

// ISO 8601 internet date-time with whole seconds and a zone designator ("2025-03-05T14:00:00Z",
// "2025-03-05T16:00:00+02:00"). Fractional seconds, numbers and other forms do not decode.
std::optional<QDateTime> parseIsoDate(const QString &text);
QString formatIsoDate(const QDateTime &date);

struct IsoDate
{
    QDateTime value;
    static IsoDate decode(const json::Decoder &decoder);
};

QDateTime requiredDate(const json::Decoder &decoder, const QString &key);
std::optional<QDateTime> optionalDate(const json::Decoder &decoder, const QString &key);

// How dates are written: ISO 8601 text (the shared coders), or seconds since 2001-01-01T00:00:00Z
// as a number (a coder with default settings).
enum class DateEncoding { iso8601, referenceDateSeconds };
QJsonValue encodeDate(const QDateTime &date, DateEncoding encoding = DateEncoding::iso8601);

// Map from text to text (a JSON object whose values are all strings).
QMap<QString, QString> decodeStringMap(const json::Decoder &decoder);
QJsonObject encodeStringMap(const QMap<QString, QString> &map);

} // namespace murvane

// Declares the raw values of an enumeration at namespace murvane scope:
//     MURVANE_ENUM_TABLE(Authorized::Occupation, {Authorized::Occupation::product, "product"}, ...)
#define MURVANE_ENUM_TABLE(Type, ...) \
    template<> \
    struct EnumTable<Type> \
    { \
        static constexpr std::pair<Type, const char *> entries[] = {__VA_ARGS__}; \
    };
// The same, for enumerations whose decoding maps unknown strings to one case.
#define MURVANE_ENUM_TABLE_WITH_FALLBACK(Type, Fallback, ...) \
    template<> \
    struct EnumTable<Type> \
    { \
        static constexpr std::pair<Type, const char *> entries[] = {__VA_ARGS__}; \
        static constexpr Type fallback = Fallback; \
    };

namespace murvane {

// Fails with a type mismatch unless the value is a JSON object.
void requireObject(const json::Decoder &decoder);

// A list under a key: absent or null gives nothing; a non-list or a bad element fails.
template<typename T>
std::optional<QList<T>> optionalList(const json::Decoder &decoder, const QString &key)
{
    requireObject(decoder);
    const json::Decoder child = decoder.nested(key);
    if (child.isNull())
        return std::nullopt;
    return child.decodeArray<T>();
}
std::optional<QStringList> optionalStringList(const json::Decoder &decoder, const QString &key);

// A list under a key that must be present and not null.
template<typename T>
QList<T> requiredList(const json::Decoder &decoder, const QString &key)
{
    decoder.required<QJsonValue>(key);
    return decoder.nested(key).decodeArray<T>();
}

// Optional members written only when present.
template<typename E>
    requires std::is_enum_v<E>
void putRaw(QJsonObject &object, const QString &key, const std::optional<E> &value)
{
    json::put(object, key, rawValue(value));
}
void putDate(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date,
             DateEncoding encoding = DateEncoding::iso8601);

} // namespace murvane
