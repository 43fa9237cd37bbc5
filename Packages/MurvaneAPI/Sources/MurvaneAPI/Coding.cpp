// Coding helpers shared by the backend models.
#include "MurvaneAPI/Coding.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace murvane {

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(7);
    if (zone != QLatin1String("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

QString formatIsoDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

IsoDate IsoDate::decode(const json::Decoder &decoder)
{
    const QString text = decoder.decode<QString>();
    const auto date = parseIsoDate(text);
    if (!date)
        decoder.throwDataCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
    return {*date};
}

QDateTime requiredDate(const json::Decoder &decoder, const QString &key)
{
    return decoder.required<IsoDate>(key).value;
}

std::optional<QDateTime> optionalDate(const json::Decoder &decoder, const QString &key)
{
    if (auto date = decoder.optional<IsoDate>(key))
        return date->value;
    return std::nullopt;
}

QJsonValue encodeDate(const QDateTime &date, DateEncoding encoding)
{
    if (encoding == DateEncoding::referenceDateSeconds) {
        static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return double(reference.msecsTo(date)) / 1000.0;
    }
    return formatIsoDate(date);
}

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
