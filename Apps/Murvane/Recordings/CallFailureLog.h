// A failed backend call of the recordings, logged as an error of its own that wraps the call's
// error, with the request (address without its query, method, error code) as its breadcrumb.
#pragma once

#include "MurvaneAPI/Network/URLSession.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"

#include <functional>
#include <optional>

namespace murvane::Recordings {

Log::Event::Kind httpKind(const URLRequest &request, const CommonError &error);

void logCallFailure(Log::Level level, const char *message, const CommonError &error,
                    const std::optional<Log::Event::Kind> &kind, Log::Submission submit = false,
                    const std::function<void(Log::Metadata &)> &metadata = {});

} // namespace murvane::Recordings
