// The voice-activity decision: frame RMS against a fixed floor, with an early exit.
#include "MurvaneTranscription/VADFilter.h"

#include <algorithm>
#include <cmath>

namespace murvane {

bool VADFilter::containsSpeech(std::span<const float> samples) const
{
    for (std::size_t first = 0; first < samples.size(); first += frameLength) {
        const std::size_t count = std::min(frameLength, samples.size() - first);
        const float *frame = samples.data() + first;
        // Summed in double so that a level exactly at the floor stays at the floor (a float sum of
        // 480 equal squares drifts above it); the level itself is compared as a float.
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += double(frame[i]) * double(frame[i]);
        const float level = float(std::sqrt(sum / double(count)));
        if (level > config.minRMS) // false for NaN
            return true;
    }
    return false;
}

} // namespace murvane
