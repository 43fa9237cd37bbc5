// The diarizer's front end: 16 kHz samples to per-frame cepstra (from log-mel energies) and
// frame energies, 25 ms windows every 10 ms.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace murvane::diarization {

inline constexpr int kFrameRate = 100; // frames per second (10 ms hop at 16 kHz)
inline constexpr int kHopSamples = 160;
inline constexpr int kWindowSamples = 400;
inline constexpr int kCepstra = 19; // c1..c19; c0 (level) is left out so loudness does not decide the speaker

struct FrameFeatures
{
    int frames = 0;
    std::vector<float> cepstra; // row-major [frames][kCepstra]
    std::vector<float> energyDb; // [frames], 10·log10 of the frame's mean power

    const float *frame(int index) const { return cepstra.data() + std::size_t(index) * kCepstra; }
};

// Frames every kHopSamples; the last partial window is zero-padded. `shouldStop` is polled every
// few thousand frames; when it answers true the computation ends early with what it has.
[[nodiscard]] FrameFeatures computeFrameFeatures(const float *samples, std::size_t count,
                                                 const std::function<bool()> &shouldStop = {});

} // namespace murvane::diarization
