// Clock texts of durations.
#include "MurvaneExtensions/Durations.h"

#include <cmath>
#include <limits>

namespace murvane::TimeInterval {

QString clockString(double duration, bool showsHundredths)
{
    if (!std::isfinite(duration))
        return QStringLiteral("00:00");
    // Magnitudes that do not fit whole milliseconds are clamped; no recording is that long.
    constexpr double limit = double(std::numeric_limits<qint64>::max() / 1000 - 1);
    duration = std::clamp(duration, -limit, limit);
    const qint64 s = qint64(duration);
    const qint64 hours = s / 3600;
    const qint64 minutes = s / 60 - hours * 60;
    const qint64 seconds = s - (s / 60) * 60;
    const qint64 hundredths = (qint64(duration * 1000) % 1000) / 10;
    if (s < 3600) {
        return showsHundredths ? QString::asprintf("%02lld:%02lld:%02lld", minutes, seconds, hundredths)
                               : QString::asprintf("%02lld:%02lld", minutes, seconds);
    }
    return showsHundredths ? QString::asprintf("%02lld:%02lld:%02lld:%02lld", hours, minutes, seconds, hundredths)
                           : QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, seconds);
}

} // namespace murvane::TimeInterval
