// Whether a block of 16 kHz mono samples holds any voice energy at all.
#pragma once

#include <cstddef>
#include <span>

namespace murvane {

class VADFilter
{
public:
    struct Config
    {
        // Only minRMS takes part in the decision; the others are carried for tuning.
        float minRMS = 0.005f;
        float adaptiveMultiplier = 3.0f;
        int onsetFrames = 3;
        int hangoverFrames = 5;
        float backgroundSmoothing = 0.05f;
    };

    // 30 ms at 16 kHz.
    static constexpr std::size_t frameLength = 480;

    VADFilter() = default;
    explicit VADFilter(Config config) : config(config) {}

    // True as soon as one frame's RMS level is strictly above minRMS. A frame whose level is not a
    // number does not count.
    [[nodiscard]] bool containsSpeech(std::span<const float> samples) const;

    Config config{};
};

} // namespace murvane
