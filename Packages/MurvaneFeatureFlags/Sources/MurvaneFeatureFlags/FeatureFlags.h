// Build flags and the remote on/off switches.
#pragma once

#include "MurvaneFeatureFlags/ClientSettings.h"

namespace murvane::FeatureFlags {

// Computed on first use, then constant for the run.
bool isDebugBuild();
// Debug builds count as internal.
bool isInternalBuild();
bool isMacAppSource();

// True on internal builds; otherwise the remote value, false when absent.
bool isEnabled(ClientSettings::Setting setting);
bool isDiarizationEnabled();
bool isTeamsEnabled();
bool isRecordingMergeEnabled();

namespace Testing {
// Computes the build flags again on their next use.
void resetBuildFlags();
} // namespace Testing

} // namespace murvane::FeatureFlags
