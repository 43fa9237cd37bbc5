// Small formatting helpers of the notes: heading fonts and minute:second time stamps.
#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace murvane {

// The font of a note heading of the given level (0 is the largest).
QFont noteHeadingFont(int level);

// "mm:ss" of the whole seconds (truncated); empty for none, infinity, not-a-number, a negative
// time or one beyond 10^9 s.
QString minuteSecondText(std::optional<double> seconds);

} // namespace murvane
