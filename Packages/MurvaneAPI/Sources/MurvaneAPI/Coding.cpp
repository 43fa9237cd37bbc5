// Coding helpers shared by the backend models.
#include "MurvaneAPI/Coding.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace murvane {

// One and a half seconds after the reference is 1500 ms and is written as 1.5; dates before 2001
// give negative numbers. Dividing as double keeps the milliseconds.
QJsonValue encodeDate(const QDateTime &date, DateEncoding encoding)
{
    if (encoding == DateEncoding::referenceDateSeconds) {
        static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return double(reference.msecsTo(date)) / 1000.0;
    }
    return formatIsoDate(date);
}

// Each value must decode as text, so one bad entry fails the map and no partial map is returned.
QMap<QString, QString> decodeStringMap(const json::Decoder &decoder)
{
    QMap<QString, QString> map;
    for (const QString &key : decoder.keys())
        map.insert(key, decoder.nested(key).decode<QString>());
    return map;
}

QJsonObject encodeStringMap(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace murvane

namespace murvane {
// Tests the value itself, so null fails just as an array or a number does. optionalStringMap
// leaves null out before it decodes, and optionalList applies this check to the parent.
void requireObject(const json::Decoder &decoder)
{
    if (!decoder.value().isObject())
        decoder.throwTypeMismatch(QStringLiteral("Dictionary"));
}

std::optional<QStringList> optionalStringList(const json::Decoder &decoder, const QString &key)
{
    return optionalList<QString>(decoder, key);
}

void putDate(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date, DateEncoding encoding)
{
    if (date)
        object.insert(key, encodeDate(*date, encoding));
}
} // namespace murvane
