// Longest-overlap speaker assignment of imported transcript segments.
#include "MurvaneRecording/ImportTranscriptMerger.h"

namespace murvane::ImportTranscriptMerger {

namespace {

ImportedSegment importedSegment(const TranscriptSegment &segment, std::optional<QString> speaker)
{
    return ImportedSegment{.text = segment.text,
                           .startTime = *segment.startTime,
                           .endTime = *segment.endTime,
                           .speakerId = std::move(speaker),
                           .language = segment.language,
                           .words = segment.words};
}

} // namespace

QList<ImportedSegment> merge(const QList<TranscriptSegment> &transcript, const DiarizationOutput &diarization)
{
    QList<ImportedSegment> merged;
    for (const TranscriptSegment &segment : transcript) {
        if (!segment.startTime || !segment.endTime || segment.text.isEmpty())
            continue;
        const double start = *segment.startTime;
        const double end = *segment.endTime;
        double bestOverlap = 0;
        std::optional<QString> speaker;
        for (const DiarizationSegment &turn : diarization.segments) {
            const double overlapStart = start <= turn.startTime ? turn.startTime : start;
            const double overlapEnd = turn.endTime < end ? turn.endTime : end;
            const double overlap = overlapEnd - overlapStart;
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                speaker = turn.speakerId;
            }
        }
        merged.append(importedSegment(segment, std::move(speaker)));
    }
    return merged;
}

QList<ImportedSegment> withoutSpeakers(const QList<TranscriptSegment> &transcript)
{
    QList<ImportedSegment> segments;
    for (const TranscriptSegment &segment : transcript)
        if (segment.startTime && segment.endTime)
            segments.append(importedSegment(segment, std::nullopt));
    return segments;
}

} // namespace murvane::ImportTranscriptMerger
