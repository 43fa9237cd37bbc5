// The front end every diarizer here starts from: a file read into frame features, and the speech
// runs heard in them (where a voice is heard, by the long-term spectral divergence of band energies
// from a tracked noise spectrum). The classical diarizer (ClassicalDiarizer.h) and the voice
// encoder's (VoiceEncoderDiarizer.h) both take their runs from here.
#pragma once

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpectralFeatures.h"

#include <functional>
#include <span>
#include <vector>

namespace murvane::diarization {

inline constexpr int kMinSpeechFrames = 20; // blips shorter than this are not speech

struct SpeechRegion
{
    int startFrame = 0;
    int endFrame = 0; // exclusive
};

// A stretch of a speech region: a piece cut from it, an utterance of it, or the whole run.
struct SpeechPiece
{
    int startFrame = 0;
    int endFrame = 0;
    int region = 0;
    int stretchFrames = 0; // length of the stretch of one voice (or the turn) the piece was cut from
};

struct SpeechActivityOptions
{
    double windowSeconds = 10.0;
    double stepRatio = 0.2;
    float onset = 0.5f;
    float offset = 0.5f;
    double minSpeechSeconds = 0;
    double minSilenceSeconds = 0;
};

// Speech regions from band energies: the long-term spectral divergence of every frame from a noise
// spectrum tracked over sliding windows, with hysteresis, a hangover and short pauses bridged.
// `heard`, when given, receives for every frame whether the voice itself was heard there (1),
// before the hangover and the bridging of short pauses (0).
[[nodiscard]] std::vector<SpeechRegion>
detectSpeech(const FrameFeatures &features, const SpeechActivityOptions &options, std::vector<char> *heard = nullptr);

// The speech runs of a recording, the first stage of every diarizer here: the speech regions under
// the configuration's detector settings; `heard` (when given) receives for every frame whether the
// voice itself was heard there.
[[nodiscard]] std::vector<SpeechRegion> speechRuns(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                                   std::vector<char> *heard = nullptr);

// The value at `fraction` (0..1) of `values` in order (reordered in place); 0 for none.
[[nodiscard]] float percentile(std::vector<float> &values, double fraction);

// The file decoded block by block at the configuration's rate into frame features (`content`: all
// of them, or the levels alone where nothing past the speech runs reads the rest); with
// `keepSamples`, the decoded 16 kHz samples are handed to it too, block by block. Only the frame
// features stay, never the whole file's samples. Throws on a file that cannot be read, and
// CancellationError when `cancellation` is set.
[[nodiscard]] FrameFeatures readFrameFeatures(const OfflineDiarizerConfig &config, const QString &audioFilePath,
                                              const CancellationFlag &cancellation,
                                              const std::function<void(std::span<const float>)> &keepSamples = {},
                                              FrameContent content = FrameContent::everything);

} // namespace murvane::diarization
