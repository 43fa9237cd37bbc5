// Gives the words of an import's transcript the speakers the diarization found, and cuts a transcript
// segment where its speaker changes.
#pragma once

#include "MurvaneRecording/ImportTypes.h"

namespace murvane::ImportTranscriptMerger {

// Segments without both times or with empty text are left out. Each word takes the speaker of the
// turn at its midpoint: with the engine's word times where it gives them, else with the speech
// that the diarization heard in the segment's span shared out over its words by their length. A
// word in a pause between turns takes the speaker of the turn it overlaps most, else of the words
// around it; at a sentence's start, the speaker of the first word of its sentence that a turn holds
// (the row is cut where the diarization's speaker changes, not inside a sentence begun in a
// pause). A segment whose words have one speaker keeps its text, times and word timings; one
// whose speaker changes is cut there into segments of its own, each with its part of the text and
// of the word timings. A segment that no turn touches gets no speaker.
[[nodiscard]] QList<ImportedSegment> merge(const QList<TranscriptSegment> &transcript,
                                           const DiarizationOutput &diarization);

// An engine that punctuates cuts its segments by length as well as at sentence ends (Whisper every
// 3 to 5 s, in the middle of a sentence as often as not): a segment that ends inside a sentence is
// joined with the one after it, when that one follows within `joinPauseSeconds` and the two last no
// longer than `joinSpanSeconds`. A transcript without a single sentence end (an engine that does not
// punctuate) and segments without both times are left as they are. Word timings are kept when both
// segments have them.
inline constexpr double joinPauseSeconds = 1.0;
inline constexpr double joinSpanSeconds = 30.0;
[[nodiscard]] QList<TranscriptSegment> joinedSentences(const QList<TranscriptSegment> &transcript);

// The transcript without speakers (no diarization): segments missing a time are left out.
[[nodiscard]] QList<ImportedSegment> withoutSpeakers(const QList<TranscriptSegment> &transcript);

} // namespace murvane::ImportTranscriptMerger
