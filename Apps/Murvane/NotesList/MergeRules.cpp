/*
 * Reduces each preview to the few values that merging depends on and answers from those alone:
 * whether a merge is allowed, which hint fits and which warnings apply. The gap test compares
 * neighbours, so it needs the list oldest first.
 */
#include "Murvane/NotesList/MergeRules.h"

#include "Murvane/Recordings/RecordingPreview.h"

#include <QSet>

namespace murvane::NotesList {

MergeSource mergeSource(const Recordings::Preview &preview)
{
    return {preview.date(), preview.duration(),
            preview.progress().transcript.status == Authorized::MurvaneRecording::StageStatus::completed, preview.lang()};
}

double totalDuration(const QList<MergeSource> &sources)
{
    double total = 0;
    for (const MergeSource &source : sources)
        total += source.duration;
    return total;
}

bool mergeEligible(const QList<MergeSource> &sources)
{
    if (sources.size() < 2 || sources.size() > kMaxMergeSources)
        return false;
    for (const MergeSource &source : sources) {
        if (!source.transcriptCompleted)
            return false;
    }
    return totalDuration(sources) <= kMaxMergeSeconds;
}

QString mergeHintKey(const QList<MergeSource> &sources)
{
    // The count is tested before the length, so a selection over both limits gets the count hint.
    // The plain merge key is no proof of eligibility: a single recording or an unfinished
    // transcript ends there too.
    if (sources.size() > kMaxMergeSources)
        return QStringLiteral("recording.merge.max_sources_hint");
    if (totalDuration(sources) > kMaxMergeSeconds)
        return QStringLiteral("recording.merge.max_duration_hint");
    return QStringLiteral("recording.bulk.merge");
}

double rawGap(const MergeSource &earlier, const MergeSource &later)
{
    // From the end of the earlier to the start of the later. Starts at 10:00 and 10:15 with 600 s
    // recorded give 900 - 600 = 300; a second start at 10:05 gives -300, an overlap.
    return double(earlier.date.msecsTo(later.date)) / 1000.0 - earlier.duration;
}

bool hasLargeGap(const QList<MergeSource> &sources)
{
    for (qsizetype i = 1; i < sources.size(); ++i) {
        const double gap = rawGap(sources.at(i - 1), sources.at(i));
        if (gap >= 0 && gap >= kLargeGapSeconds)
            return true;
    }
    return false;
}

bool hasLanguageMismatch(const QList<MergeSource> &sources)
{
    QSet<QString> languages;
    for (const MergeSource &source : sources) {
        // A recording without a language is not counted, so it cannot cause a mismatch.
        if (source.lang)
            languages.insert(*source.lang);
    }
    return languages.size() >= 2;
}

} // namespace murvane::NotesList
