// Where audio holds speech, as the diarizer's speech detector hears it: the stretches of samples
// that Whisper decodes, so that silence and a room's steady noise are never heard as words.
#pragma once

#include "MurvaneTranscription/VADFilter.h"

#include <MurvaneWhisper/SampleSource.h>

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace murvane::diarization {

// The stretches [from, to) of 16 kHz mono samples that hold speech, in order: the speech runs the
// diarizer starts from (its default settings) with voice energy in them, that is one 30 ms frame
// at least that `voice` hears. Silence and steady noise, however loud, give none.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> speechStretches(std::span<const float> samples,
                                                                               const VADFilter &voice);
// The same over the samples [first, last) of `source`, the stretches counted from `first`, read a
// part at a time.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>>
speechStretches(const whisper::SampleSource &source, std::size_t first, std::size_t last, const VADFilter &voice);

// Makes every Whisper transcription of this program decode only where `speechStretches` finds
// speech (WhisperProvider::setSpeechFinder); the program calls it once at its start.
void hearWhisperOnlyWhereSpeechIs();

} // namespace murvane::diarization
