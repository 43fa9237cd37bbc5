// Rules applied while a recording runs: the once-per-recording report of the microphone engine's
// start, and the judgement of chunks that carry no audio.
#pragma once

#include "MurvaneAudioCapture/AudioCapturer.h"
#include "MurvaneAudioCapture/AudioConfiguration.h"

#include <optional>

namespace murvane {

struct MicEngineStartReport
{
    struct Started
    {
        MicEngine micEngine = MicEngine::captureSession;
        AudioOutputRoute outputRoute = AudioOutputRoute::unknown;
    };
    struct Event
    {
        MicEngine micEngine = MicEngine::captureSession;
        AudioOutputRoute outputRoute = AudioOutputRoute::unknown;
        std::optional<QString> recordingId;
        friend bool operator==(const Event &, const Event &) = default;
    };

    std::optional<Started> started;
    bool isSent = false;

    std::optional<Event> recordStart(MicEngine micEngine, AudioOutputRoute outputRoute,
                                     const std::optional<QString> &recordingId);
    std::optional<Event> takeEvent(const std::optional<QString> &recordingId, bool force);
};

namespace RecordedChunkAudit {

inline constexpr double notifyAfterSeconds = 120.0;
inline constexpr double autoStopAfterSeconds = 600.0;

enum class SilentRunAction { report, notify, autoStop };

// Both byte counts 0 or less (an absent file counts -1).
bool carriesNoAudio(qint64 micBytes, qint64 loopbackBytes);
// A final chunk after the first: the capture ended between two cuts.
bool isBenignStopRaceTail(bool isFinal, int index);
SilentRunAction action(int consecutiveSilentChunks, bool didNotify, double silentRunSeconds, double chunkDuration);

} // namespace RecordedChunkAudit

} // namespace murvane
