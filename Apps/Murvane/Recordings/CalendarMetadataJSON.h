// The calendar metadata a recording session carries as JSON, read back into its fields.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include <QByteArray>

#include <optional>

namespace murvane {

// Nothing when there is no metadata or it does not decode: a session's stored metadata may come
// from an older build, and recording goes on without it.
std::optional<Authorized::CalendarMetadata> decodeCalendarMetadata(const std::optional<QByteArray> &json);

} // namespace murvane
