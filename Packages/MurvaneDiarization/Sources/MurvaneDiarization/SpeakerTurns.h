// The turns of a diarization, whichever diarizer found them: spans of frames, each one speaker's,
// finished the same way by every diarizer here: their edges into the sound around the voice, a turn
// too short to be a word given to the speaker beside it, and the turns of one speaker that then
// meet joined.
#pragma once

#include "MurvaneDiarization/SpectralFeatures.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace murvane::diarization {

inline constexpr float kAbsoluteFloorBelowPeakDb = 55.0f; // a frame this far below the file's peak is silence
inline constexpr int kShortestTurnFrames = 15; // a turn shorter than this, widened, is no word

struct FrameSpan
{
    int start = 0;
    int end = 0; // exclusive
};

// The turns (in order, never overlapping) widened into the sound around their voice: up to 0.2 s
// before and 0.4 s after, where the recording still sounds (a frame 55 dB below the file's peak is
// silence), never into the turn before or after. A voice's breath, its decay and the room of its
// recording belong to its turn, though too quiet for the speech detector to call them speech.
void widenTurnEdges(const FrameFeatures &features, std::vector<FrameSpan> &turns);

struct SpeakerTurn
{
    int speaker = 0;
    FrameSpan span;
};

// The turns (in order, never overlapping) as a diarizer gives them: widened (widenTurnEdges); a
// turn shorter than a word (`kShortestTurnFrames`, widened) takes the speaker of the nearest turn
// that is not (the one it touches; the longer where both lie as near): nobody takes the floor for
// that little, and such a stretch is the decay of one voice or the room before the next; then
// the turns of one speaker no more than `gapFrames` apart are one. `held`, when given, receives for
// each turn returned the turns given it holds (first, one past the last).
[[nodiscard]] std::vector<SpeakerTurn> finishTurns(const FrameFeatures &features, std::vector<SpeakerTurn> turns,
                                                   int gapFrames,
                                                   std::vector<std::pair<std::size_t, std::size_t>> *held = nullptr);

} // namespace murvane::diarization
