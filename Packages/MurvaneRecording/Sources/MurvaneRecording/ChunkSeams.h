// The cut between two chunks of one channel. A word the cut goes through is half in each file, and
// each half alone is rarely heard as a word: the last seconds of a chunk's audio are kept and heard
// again in front of the next chunk, and of what that hears only the words after the ones the chunk
// before already kept are taken, so a word at the cut is heard whole once and none is taken twice.
#pragma once

#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace murvane {

struct ChannelSeam
{
    // The chunk whose audio ends here: only the chunk right after it is heard with it.
    int chunkIndex = -1;
    // The chunk's last seconds, mono at `ChunkSeams::sampleRate`.
    std::vector<float> samples;
    // Seconds into `samples` where the last word already taken ends (0 when none ends in it).
    double keptUntil = 0;
    // The words already taken that end in `samples`, in order, as they were heard.
    QStringList takenWords;

    double seconds() const;
};

// A chunk's two seams, or the next chunk's to be heard with.
struct ChannelSeams
{
    std::optional<ChannelSeam> microphone;
    std::optional<ChannelSeam> system;

    std::optional<ChannelSeam> &of(AudioChannel channel)
    {
        return channel == AudioChannel::microphone ? microphone : system;
    }
};

namespace ChunkSeams {

inline constexpr double sampleRate = 16000;
// A word or two: long enough to hold a word the cut goes through, short enough to cost little.
inline constexpr double keptSeconds = 1.5;

// Whether `seam` is the end of the chunk right before `chunkIndex`, with audio in it.
bool joins(const std::optional<ChannelSeam> &seam, int chunkIndex);

// The seam's audio followed by the chunk's.
std::vector<float> heardWith(const ChannelSeam &seam, const std::vector<float> &chunk);

// Of segments heard from the seam on (it starts at `seamStart` on the recording's timeline), the
// words after the ones already taken: a word whose middle lies before the mark (`seamStart +
// seam.keptUntil`) was taken with the chunk before, unless the cut goes through it (that chunk
// heard only a piece of it); and a word that begins before the mark and is one of the seam's taken
// words is that word heard again. A segment keeps its remaining words (its text and times made of
// them); one without word times stays when its middle lies after the mark.
QList<TranscriptSegment> afterSeam(QList<TranscriptSegment> segments, const ChannelSeam &seam, double seamStart);

// The seam a chunk leaves for the next one: the last `keptSeconds` of `heard` (the audio the chunk
// was heard with, starting at `heardStart` on the recording's timeline), and where in it the last
// word taken so far ends, from `kept` or else from `previous`.
ChannelSeam after(int chunkIndex, const std::vector<float> &heard, double heardStart,
                  const QList<TranscriptSegment> &kept, const std::optional<ChannelSeam> &previous = std::nullopt);

} // namespace ChunkSeams

} // namespace murvane
