// Speech-like test audio for the benchmarks whose figures depend on the audio's length alone.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace bench {

// `count` samples at 16 kHz of a voiced sound whose pitch and loudness move like a speaker's.
inline std::vector<float> speechLikeAudio(std::size_t count)
{
    std::vector<float> audio(count);
    double phase = 0;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        phase += 2 * M_PI * (140 + 40 * std::sin(2 * M_PI * 0.7 * t)) / 16000.0;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3.1 * t);
        audio[i] = static_cast<float>(0.2 * envelope * (std::sin(phase) + 0.5 * std::sin(2 * phase)));
    }
    return audio;
}

} // namespace bench
