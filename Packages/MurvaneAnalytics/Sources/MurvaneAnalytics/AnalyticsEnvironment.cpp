// The shared analytics environment.
#include "MurvaneAnalytics/AnalyticsEnvironment.h"

#include "MurvanePlatform/Shared/SharedService.h"

namespace murvane {

namespace analyticsenvironment_detail {
SharedService<AnalyticsEnvironment> shared;
// Overrides nothing, so each query gets the base class's default: no microphone name, no
// permission granted, "auto" as the transcription provider, nothing connected and no events.
class NothingKnown final : public AnalyticsEnvironment
{
};
} // namespace analyticsenvironment_detail

const AnalyticsEnvironment &AnalyticsEnvironment::shared()
{
    return analyticsenvironment_detail::shared.get<analyticsenvironment_detail::NothingKnown>();
}

void AnalyticsEnvironment::setShared(AnalyticsEnvironment *environment)
{
    analyticsenvironment_detail::shared.install(environment);
}

} // namespace murvane
