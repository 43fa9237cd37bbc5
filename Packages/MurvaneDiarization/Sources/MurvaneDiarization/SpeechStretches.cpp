// The diarizer's speech runs as the stretches Whisper decodes.
#include "MurvaneDiarization/SpeechStretches.h"

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpectralFeatures.h"
#include "MurvaneDiarization/SpeechRuns.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <algorithm>

namespace murvane::diarization {

std::vector<std::pair<std::size_t, std::size_t>> speechStretches(std::span<const float> samples, const VADFilter &voice)
{
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    if (samples.empty())
        return stretches;
    FrameFeatureStream stream({}, samples.size());
    stream.append(samples.data(), samples.size());
    const FrameFeatures features = stream.finish();
    for (const SpeechRegion &region : speechRuns(features, OfflineDiarizerConfig{})) {
        const std::size_t from = std::min(samples.size(), std::size_t(region.startFrame) * kHopSamples);
        const std::size_t to
                = std::min(samples.size(), std::size_t(region.endFrame) * kHopSamples + std::size_t(kWindowSamples));
        // The detector weighs a frame against the noise around it: a murmur far below any voice
        // that stands out of digital quiet is no speech.
        if (from < to && voice.containsSpeech(samples.subspan(from, to - from)))
            stretches.emplace_back(from, to);
    }
    return stretches;
}

void hearWhisperOnlyWhereSpeechIs()
{
    WhisperProvider::setSpeechFinder([](const whisper::SampleSource &source) {
        const VADFilter voice(WhisperProvider::vadConfig());
        // Ten minutes at a time: an imported hour's features are not held at once, and the noise
        // a block is judged against is its own.
        constexpr std::size_t block = 600 * 16000;
        std::vector<std::pair<std::size_t, std::size_t>> all;
        for (std::size_t first = 0; first < source.size(); first += block) {
            const std::vector<float> samples = source.range(first, first + block);
            for (const auto &[from, to] : speechStretches(samples, voice))
                all.emplace_back(first + from, first + to);
        }
        return all;
    });
}

} // namespace murvane::diarization
