// Small pieces the library models share: a failure wrapped under the operation's own text.
#pragma once

#include "MurvaneLog/LogDomain.h"
#include "MurvaneLog/MurvaneError.h"

#include <optional>

namespace murvane::Library {

// The operation's failure with the request's error underneath.
CommonError wrappedError(const char *reason, const CommonError &underlying,
                         std::optional<Log::Domain> domain = std::nullopt);

} // namespace murvane::Library
