// Coding helpers shared by the backend models: ISO 8601 dates, dates as seconds since the 2001
// reference date, string maps and lists (string-backed enumerations come from the JSON layer).
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QDateTime>

#include <array>
#include <optional>
#include <utility>

namespace murvane {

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
void putDate(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date,
             DateEncoding encoding = DateEncoding::iso8601);

} // namespace murvane
