// Coding helpers shared by the backend models: string-backed enumerations, ISO 8601 dates and
// dates as seconds since the 2001 reference date.
#pragma once

#include "MurvanePlatform/Json/EnumCoding.h"
#include "MurvanePlatform/Json/IsoDate.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QDateTime>

#include <array>
#include <optional>
#include <utility>

namespace murvane {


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
