// ISO 8601 internet dates in JSON documents.
#include "MurvanePlatform/Json/IsoDate.h"


namespace murvane {

namespace {

// The value of `count` ASCII digits at `at`, or -1 when any of them is not one.
int isoDateDigits(const QString &text, qsizetype at, int count)
{
    // Builds the number from the left: "45" gives 4, then 4 * 10 + 5 = 45. The caller must make
    // sure that `at + count` stays within the text, as there is no bounds check here.
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        // Only ASCII digits pass; digits of other scripts, signs and spaces are refused.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    // "yyyy-MM-ddTHH:mm:ss" then "Z" or "+HH:mm" / "-HH:mm"; read by position (list answers hold
    // thousands of these).
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    const auto at = [&text](qsizetype i) { return text.at(i).unicode(); };
    // The size check above makes these positions valid. Lowercase "t", a space separator and
    // fractional seconds are all refused.
    if (at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':')
        return std::nullopt;
    const int year = isoDateDigits(text, 0, 4);
    const int month = isoDateDigits(text, 5, 2);
    const int day = isoDateDigits(text, 8, 2);
    const int hour = isoDateDigits(text, 11, 2);
    const int minute = isoDateDigits(text, 14, 2);
    const int second = isoDateDigits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // The digits may still form no real date or time: February 30, hour 24 and second 60 are
    // caught by the validity check below.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (at(19) != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = at(19);
        const int hours = isoDateDigits(text, 20, 2);
        const int minutes = isoDateDigits(text, 23, 2);
        // The offset is exactly "+HH:mm" or "-HH:mm", up to 23:59. A failed digit read shows as -1
        // and is refused here as well.
        if ((sign != u'+' && sign != u'-') || at(22) != u':' || hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return std::nullopt;
        // "+02:30" gives 2 * 3600 + 30 * 60 = 9000 seconds, "-02:30" gives -9000.
        offsetSeconds = (hours * 3600 + minutes * 60) * (sign == u'-' ? -1 : 1);
    }
    // The text holds local time, so the offset is subtracted to reach UTC:
    // "2024-05-01T01:00:00+02:00" becomes 23:00:00 on April 30. The original offset is not kept.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString formatIsoDate(const QDateTime &date)
{
    // Converting first is what makes the appended "Z" true. Milliseconds are dropped, so a date
    // with a fraction does not come back equal from parseIsoDate().
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

IsoDate IsoDate::decode(const json::Decoder &decoder)
{
    const QString text = decoder.decode<QString>();
    const auto date = parseIsoDate(text);
    // The throw also keeps the empty optional from being dereferenced below.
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
