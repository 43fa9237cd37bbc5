// Note formatting helpers.
#include "Murvane/AppServices/NoteFormatting.h"

#include <cmath>

namespace murvane {

QString minuteSecondText(std::optional<double> seconds)
{
    // A backend number beyond any real recording (or below zero) has no sensible label, and casting
    // it to an integer would be undefined.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e9)
        return {};
    const auto whole = static_cast<long long>(std::trunc(*seconds));
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

} // namespace murvane
