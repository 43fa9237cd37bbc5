// The analytics limiter of meeting detection.
#include "MurvaneMeetingKit/Detection/DetectionEvents.h"

namespace murvane {

bool DetectionAnalyticsThrottle::shouldReport(const QString &key, const QDateTime &now)
{
    const auto last = lastReported.constFind(key);
    // With an interval of 600, a report 599.9 seconds after the accepted one is refused and 600.0
    // passes; refusals leave the stored time unchanged.
    if (last != lastReported.constEnd() && double(last->msecsTo(now)) / 1000.0 < interval)
        return false;
    lastReported.insert(key, now);
    return true;
}

} // namespace murvane
