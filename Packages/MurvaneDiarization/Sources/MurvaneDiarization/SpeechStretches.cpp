// The diarizer's speech runs as the stretches Whisper decodes.
#include "MurvaneDiarization/SpeechStretches.h"

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpectralFeatures.h"
#include "MurvaneDiarization/SpeechRuns.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <algorithm>

namespace murvane::diarization {

std::vector<std::pair<std::size_t, std::size_t>> speechStretches(const whisper::SampleSource &source, std::size_t first,
                                                                 std::size_t last, const VADFilter &voice)
{
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    last = std::min(last, source.size());
    if (first >= last)
        return stretches;
    const std::size_t count = last - first;
    // The speech runs read the levels alone, computed half a minute of samples at a time: the
    // stretch's samples are never all held at once.
    FrameFeatureStream stream({}, count, FrameContent::levels);
    constexpr std::size_t kPieceSamples = 30 * 16000;
    for (std::size_t at = first; at < last; at += kPieceSamples) {
        const std::vector<float> piece = source.range(at, std::min(last, at + kPieceSamples));
        stream.append(piece.data(), piece.size());
    }
    const FrameFeatures features = stream.finish();
    for (const SpeechRegion &region : speechRuns(features, OfflineDiarizerConfig{})) {
        const std::size_t from = std::min(count, std::size_t(region.startFrame) * kHopSamples);
        const std::size_t to
                = std::min(count, std::size_t(region.endFrame) * kHopSamples + std::size_t(kWindowSamples));
        if (from >= to)
            continue;
        // The detector weighs a frame against the noise around it: a murmur far below any voice
        // that stands out of digital quiet is no speech.
        const std::vector<float> heard = source.range(first + from, first + to);
        if (voice.containsSpeech(heard))
            stretches.emplace_back(from, to);
    }
    return stretches;
}

std::vector<std::pair<std::size_t, std::size_t>> speechStretches(std::span<const float> samples, const VADFilter &voice)
{
    return speechStretches(whisper::SamplesInMemory(samples), 0, samples.size(), voice);
}

void hearWhisperOnlyWhereSpeechIs()
{
    WhisperProvider::setSpeechFinder([](const whisper::SampleSource &source) {
        const VADFilter voice(WhisperProvider::vadConfig());
        // Ten minutes at a time: an imported hour's features are not held at once, and the noise
        // a block is judged against is its own.
        constexpr std::size_t block = 600 * 16000;
        std::vector<std::pair<std::size_t, std::size_t>> all;
        for (std::size_t first = 0; first < source.size(); first += block)
            for (const auto &[from, to] : speechStretches(source, first, first + block, voice))
                all.emplace_back(first + from, first + to);
        return all;
    });
}

} // namespace murvane::diarization
