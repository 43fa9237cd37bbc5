// Completion results: a value or the CommonError that prevented it.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <tl/expected.hpp>

namespace murvane {

template<typename T>
using Result = tl::expected<T, CommonError>;

inline tl::unexpected<CommonError> failure(CommonError error)
{
    return tl::unexpected<CommonError>(std::move(error));
}

} // namespace murvane
