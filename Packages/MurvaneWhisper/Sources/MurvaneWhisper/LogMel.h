// The log-mel front end: 16 kHz mono samples to the normalised log-mel frames the encoder reads.
#pragma once

#include "SampleSource.h"

#include <vector>

namespace murvane::whisper {

inline constexpr int kSampleRate = 16000;
inline constexpr int kFftSize = 400; // 25 ms windows
inline constexpr int kHopLength = 160; // 10 ms hop
inline constexpr int kWindowFrames = 3000; // one 30 s window of mel frames
inline constexpr int kWindowSamples = kWindowFrames * kHopLength;

// The Slaney-style triangular mel filters over the kFftSize / 2 + 1 frequency bins, row-major
// [melBins][kFftSize / 2 + 1].
std::vector<float> melFilters(int melBins);

struct LogMel
{
    int melBins = 0;
    int frames = 0; // frames that carry audio (samples / hop)
    std::vector<float> data; // row-major [melBins][storedFrames]
    int storedFrames = 0; // frames plus one 30 s window of trailing silence

    // The normalised log-mel of the samples followed by 30 s of silence, so that every window
    // slice has kWindowFrames frames.
    static LogMel compute(const float *samples, int count, int melBins);
    // The window of kWindowFrames frames from `start`, row-major [melBins][kWindowFrames], zero
    // where it runs past the stored frames.
    std::vector<float> window(int start) const;
};

// The same normalised log-mel as LogMel::compute gives, computed a window at a time as the
// decoder asks for it: an hour of audio keeps no samples and only its first window's frames, and
// the loudest value, found by a first pass over the audio. Each later window reads the stretch of
// samples under it from the source (which must outlive it).
class LogMelWindows
{
public:
    LogMelWindows(const SampleSource &samples, int melBins);
    int frames() const; // frames that carry audio (samples / hop)
    // As LogMel::compute(samples, count, melBins).window(start), value for value.
    std::vector<float> window(int start) const;

private:
    const SampleSource &m_samples;
    int m_count;
    int m_melBins;
    int m_storedFrames;
    std::vector<float> m_filters;
    float m_maximum = -1e30f;
    std::vector<float> m_first; // the first pass's first frames, row-major [melBins][m_firstFrames]
    int m_firstFrames = 0;
};

} // namespace murvane::whisper
