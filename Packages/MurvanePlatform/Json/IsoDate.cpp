// ISO 8601 internet dates in JSON documents.
#include "MurvanePlatform/Json/IsoDate.h"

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

} // namespace murvane
