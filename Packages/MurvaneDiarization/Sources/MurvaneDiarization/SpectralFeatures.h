// The diarizer's front end: 16 kHz samples to per-frame cepstra (from log-mel energies), frame
// energies, coarse band energies and the pitch of voiced frames, 25 ms windows every 10 ms.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace murvane::diarization {

inline constexpr int kFrameRate = 100; // frames per second (10 ms hop at 16 kHz)
inline constexpr int kHopSamples = 160;
inline constexpr int kWindowSamples = 400;
inline constexpr int kCepstra = 19; // c1..c19; c0 (level) is left out so loudness does not decide the speaker
inline constexpr int kSpeechBands = 8; // coarse band energies the speech detector compares with the noise spectrum

struct FrameFeatures
{
    int frames = 0;
    std::vector<float> cepstra; // row-major [frames][kCepstra]
    std::vector<float> energyDb; // [frames], 10·log10 of the frame's mean power
    std::vector<float> bandDb; // row-major [frames][kSpeechBands], 10·log10 of each band's energy
    std::vector<float> pitchHz; // [frames], the voice's fundamental frequency; 0 where the frame is not voiced

    const float *frame(int index) const { return cepstra.data() + std::size_t(index) * kCepstra; }
    const float *bands(int index) const { return bandDb.data() + std::size_t(index) * kSpeechBands; }
};

inline constexpr float kLowestPitchHz = 80.0f;
inline constexpr float kHighestPitchHz = 400.0f;

// What a frame's features hold: everything, or the levels alone (the frame energy and the band
// energies, all the speech detector reads), the cepstra and the pitch left empty.
enum class FrameContent { everything, levels };

// Frames every kHopSamples, computed as the 16 kHz samples arrive: only the samples that frames
// still to come need are kept. A frame's window that runs past the end of the input is zero-padded,
// so the result does not depend on how the input was split. `shouldStop` is polled every few
// thousand frames; when it answers true no further frames are computed.
class FrameFeatureStream
{
public:
    explicit FrameFeatureStream(std::function<bool()> shouldStop = {}, std::size_t expectedSamples = 0,
                                FrameContent content = FrameContent::everything);

    void append(const float *samples, std::size_t count);
    // The frames of everything appended; the stream is empty afterwards.
    [[nodiscard]] FrameFeatures finish();

private:
    // Computes frames [m_features.frames, last) from the held samples.
    void computeUpTo(int last);

    std::function<bool()> m_shouldStop;
    FrameContent m_content = FrameContent::everything;
    FrameFeatures m_features;
    std::vector<float> m_held; // samples from absolute index m_heldStart on
    std::size_t m_heldStart = 0;
    std::size_t m_total = 0;
    bool m_stopped = false;
};

} // namespace murvane::diarization
