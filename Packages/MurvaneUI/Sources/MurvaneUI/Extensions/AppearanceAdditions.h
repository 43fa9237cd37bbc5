// Additions to appearances: whether one is dark.
#pragma once

#include "MurvaneUI/Theme.h"

#include <optional>

namespace murvane::NSAppearance {

// True only for the dark appearance: the light one, and none (an appearance that is neither), are not.
inline bool isDark(std::optional<Theme::Appearance> appearance)
{
    return appearance == Theme::Appearance::dark;
}

} // namespace murvane::NSAppearance
