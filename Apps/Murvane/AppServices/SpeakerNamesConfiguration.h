// Whether speaker names can be read from meeting applications here: the remote configuration and
// the readers it gives, asked by the recording's start and by the permission rows alike.
#pragma once

#include "MurvaneCore/SpeakerNamesConfigModel.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimelineRecorder.h"

#include <optional>
#include <utility>

namespace murvane {

// The configuration and its readers, or nothing when names cannot be read here at all (no remote
// configuration, a sandbox, no reader for any application).
std::optional<std::pair<SpeakerNamesConfigModel, SpeakerTimelineRecorder::AppReaders>> speakerNamesConfiguration();

} // namespace murvane
