// Gives every transcript segment of an import the speaker whose diarization turn overlaps it most.
#pragma once

#include "MurvaneRecording/ImportTypes.h"

namespace murvane::ImportTranscriptMerger {

// Segments without both times or with empty text are left out; overlap is measured per turn, the
// first of equal overlaps wins, and a segment that no turn overlaps gets no speaker.
[[nodiscard]] QList<ImportedSegment> merge(const QList<TranscriptSegment> &transcript,
                                           const DiarizationOutput &diarization);

// The transcript without speakers (no diarization): segments missing a time are left out.
[[nodiscard]] QList<ImportedSegment> withoutSpeakers(const QList<TranscriptSegment> &transcript);

} // namespace murvane::ImportTranscriptMerger
