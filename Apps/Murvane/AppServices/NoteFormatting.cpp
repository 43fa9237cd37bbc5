// Note formatting helpers.
#include "Murvane/AppServices/NoteFormatting.h"

#include "MurvaneUI/FontStore.h"

#include <cmath>

namespace murvane {

QFont noteHeadingFont(int level)
{
    switch (level) {
    case 0:
        return appFont(16, QFont::DemiBold);
    case 1:
        return appFont(14, QFont::DemiBold);
    case 2:
        return appFont(13, QFont::DemiBold);
    default:
        return appFont(13, QFont::Medium);
    }
}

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
