// Build flags, computed once, and the remote switches.
#include "MurvaneFeatureFlags/FeatureFlags.h"

#include "MurvaneCore/AppFlavor.h"

#include <mutex>

namespace murvane::FeatureFlags {

namespace featureflags_detail {
struct BuildFlags
{
    bool debug = false;
    bool internal = false;
    bool macAppSource = false;
};
// Guards flags; both the first computation and the test reset take it.
std::mutex flagsMutex;
// Empty means not computed yet.
std::optional<BuildFlags> flags;

// Returns a copy, so a caller holds no reference into flags once the lock is released and a reset
// may clear it.
BuildFlags buildFlags()
{
    std::lock_guard lock(flagsMutex);
    if (!flags) {
        // Flavor and source are read at this moment. A main bundle swapped in later goes unnoticed
        // until the flags are reset.
        flags = BuildFlags{AppFlavor::isCurrent({AppFlavor::debug}), AppFlavor::isCurrent({AppFlavor::internal, AppFlavor::debug}),
                           AppSource::current() == AppSource::macos_app};
    }
    return *flags;
}
} // namespace featureflags_detail

bool isDebugBuild() { return featureflags_detail::buildFlags().debug; }
bool isInternalBuild() { return featureflags_detail::buildFlags().internal; }
bool isMacAppSource() { return featureflags_detail::buildFlags().macAppSource; }

bool isEnabled(ClientSettings::Setting setting)
{
    // Checked first, so an internal build does not read the remote setting at all: a payload of
    // false has no effect there.
    if (isInternalBuild())
        return true;
    return ClientSettings::boolFor(setting).value_or(false);
}

bool isDiarizationEnabled() { return isEnabled(ClientSettings::Setting::app_diarization); }
bool isTeamsEnabled() { return isEnabled(ClientSettings::Setting::app_teams_rollout); }
bool isRecordingMergeEnabled() { return isEnabled(ClientSettings::Setting::app_recording_merge); }

void Testing::resetBuildFlags()
{
    std::lock_guard lock(featureflags_detail::flagsMutex);
    featureflags_detail::flags.reset();
}

} // namespace murvane::FeatureFlags
