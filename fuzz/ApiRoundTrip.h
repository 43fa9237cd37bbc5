// Backend models through the success envelope: whatever decodes is written, read and written again,
// and must come back as it was written.
#pragma once

#include "FuzzSupport.h"

#include "MurvaneAPI/APIDecoder.h"

#include <optional>

namespace murvane::fuzz {

inline QJsonValue encodedModel(const auto &value)
{
    if constexpr (requires { value.encode(); })
        return value.encode();
    else {
        QJsonArray array;
        for (const auto &element : value)
            array.append(element.encode());
        return array;
    }
}

// The model T decoded from the body; a decoded model written back and read again is written the same.
template<typename T>
std::optional<T> roundTripModel(const QByteArray &body)
{
    auto decoded = decodeApiResult<T>(body);
    if (!decoded)
        return std::nullopt;
    const QJsonValue first = encodedModel(*decoded);
    const QByteArray envelope
            = QJsonDocument(QJsonObject{{QStringLiteral("data"), first}}).toJson(QJsonDocument::Compact);
    const auto again = decodeApiResult<T>(envelope);
    check(again.has_value(), "a written model reads back", QString::fromUtf8(envelope));
    check(encodedModel(*again) == first, "a model reads back as written", QString::fromUtf8(envelope));
    return std::move(*decoded);
}

} // namespace murvane::fuzz
