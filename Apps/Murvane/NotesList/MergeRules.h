// Which selections can be merged into one recording and what the merge dialog warns about: the
// number of sources, their transcripts, the total length, long gaps and mixed languages.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace murvane::Recordings {
class Preview;
}

namespace murvane::NotesList {

struct MergeSource
{
    QDateTime date;
    double duration = 0;
    bool transcriptCompleted = false;
    std::optional<QString> lang;
};

MergeSource mergeSource(const Recordings::Preview &preview);

inline constexpr int kMaxMergeSources = 10;
inline constexpr double kMaxMergeSeconds = 10800;
inline constexpr double kLargeGapSeconds = 3600;

// 2 to 10 sources, every transcript completed, at most three hours together.
bool mergeEligible(const QList<MergeSource> &sources);
// The merge button's tooltip key.
QString mergeHintKey(const QList<MergeSource> &sources);
double totalDuration(const QList<MergeSource> &sources);
// Seconds from the end of one source to the start of the next; negative when they overlap.
double rawGap(const MergeSource &earlier, const MergeSource &later);
// A gap of an hour or more between two neighbours (overlaps never count).
bool hasLargeGap(const QList<MergeSource> &sources);
// Two or more different languages among the sources that have one.
bool hasLanguageMismatch(const QList<MergeSource> &sources);

} // namespace murvane::NotesList
