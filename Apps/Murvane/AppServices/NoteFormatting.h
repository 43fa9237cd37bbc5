// Small formatting helpers of the notes: minute:second time stamps.
#pragma once

#include <QString>

#include <optional>

namespace murvane {

// "mm:ss" of the whole seconds (truncated); empty for none, infinity, not-a-number, a negative
// time or one beyond 10^9 s.
QString minuteSecondText(std::optional<double> seconds);

} // namespace murvane
