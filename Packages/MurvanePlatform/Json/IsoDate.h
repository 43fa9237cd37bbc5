// ISO 8601 internet dates in JSON documents.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QDateTime>

#include <optional>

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

} // namespace murvane
