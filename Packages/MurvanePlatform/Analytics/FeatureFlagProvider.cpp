// The shared feature-flag provider.
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"

#include "MurvanePlatform/Shared/SharedService.h"

namespace murvane {

namespace featureflags_detail {
SharedService<FeatureFlagProvider> shared;
} // namespace featureflags_detail

FeatureFlagProvider &FeatureFlagProvider::shared()
{
    return featureflags_detail::shared.get<NullFeatureFlagProvider>();
}

void FeatureFlagProvider::setShared(FeatureFlagProvider *provider)
{
    featureflags_detail::shared.install(provider);
}

} // namespace murvane
