/*
 * Reads a session's stored calendar JSON into typed fields; a missing value and a decoder's
 * standard exception both come back as nullopt.
 */
#include "Murvane/Recordings/CalendarMetadataJSON.h"

#include "MurvaneAPI/Authorized/Authorized.h"

#include <exception>

namespace murvane {

std::optional<Authorized::CalendarMetadata> decodeCalendarMetadata(const std::optional<QByteArray> &json)
{
    if (!json)
        return std::nullopt;
    try {
        return json::decode<Authorized::CalendarMetadata>(*json);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace murvane
