// Shared set-up of the tests that record through the application's controller on the private sound
// server for a user whose audio the backend keeps (so the full audio is uploaded too), with the
// speech analyzer transcribing the chunks.
#pragma once

#include "../Recordings/RecordingsTestSupport.h"

#include "Murvane/RecordingControl/RecordingController.h"

#include "MurvaneRecording/RecordChimePlayer.h"

#include <functional>
#include <memory>
#include <optional>

namespace murvane::test {

// A user whose audio the backend keeps for seven days: its full audio is uploaded.
inline std::optional<Authorized::MurvaneUser> userKeepingAudio()
{
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    user.settings.audioRecordingRetention = Authorized::AudioRetention::sevenDays;
    return user;
}

// The controller of `model` for that user, its sessions set up by `adjustConfig`; `recordChime`
// replaces the application's chime (a silent one keeps the start's sound out of what is measured).
inline std::shared_ptr<Recordings::RecordingController>
keptAudioController(Recordings::Model *model, std::function<void(RecordingSessionConfig &)> adjustConfig,
                    std::shared_ptr<RecordChimePlayer> recordChime = nullptr)
{
    return Recordings::RecordingController::create(
            {.model = model,
             .user = userKeepingAudio,
             .makeTranscriberManager
             = [] { return TranscriberManager::withDefaultProviders(TranscriptionProviderOption::speechAnalyzer); },
             .adjustConfig = std::move(adjustConfig),
             .recordChime = std::move(recordChime)});
}

} // namespace murvane::test
