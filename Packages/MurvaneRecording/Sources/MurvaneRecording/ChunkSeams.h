// The cut between two chunks of one channel. A word the cut goes through is half in each file, and
// each half alone is rarely heard as a word: the chunk's audio from the end of the last word it took
// (its last seconds at least) is kept and heard again in front of the next chunk, and of what that
// hears only the words after the ones the chunk before already kept are taken, so a word at the cut
// is heard whole once, none is taken twice, and speech the chunk did not hear before its cut is
// heard with the next one.
#pragma once

#include "MurvaneTranscription/SpokenWords.h"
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
    // The chunk's audio from the end of its last word taken (its last `keptSeconds` at least), mono
    // at `ChunkSeams::sampleRate`.
    std::vector<float> samples;
    // Seconds into `samples` where the last word already taken ends (0 when none ends in it).
    double keptUntil = 0;
    // The words already taken that end in `samples`, in order, as they were heard.
    QStringList takenWords;
    // The last words taken (one more than `SpokenWords::longestResumedRun`, however long ago they ended),
    // with their times on the recording's timeline: the next chunk's first words are compared with
    // them as a window's resume is with the window before.
    QList<WordTimingInfo> lastTaken;
    // The chunk's words that reached its cut, left to the next chunk to hear whole: it keeps them
    // unless it takes them itself.
    QList<TranscriptSegment> leftWords;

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
// What a seam carries at most: a window's worth, however long before the cut the last word ended.
inline constexpr double maxCarriedSeconds = 30;
// A hearing's last decoding window this short, cut off at the chunk's end, hears its words poorly
// ("our largest client moved" lost in the 6 s after a window): they wait to be heard whole with the
// next chunk. A longer one hears them as the whole file does, and they go up with their chunk: of a
// 45 s chunk, whose last window holds some 16 s, no settled word waits for the next one.
inline constexpr double shortWindowSeconds = 15;
// A word that ends this close to the cut may be cut by it: the chunk leaves it to the next one.
inline constexpr double cutWordSeconds = SpokenWords::nearSeconds;
// A word left to the next chunk that lasts less than this at the cut was never heard.
inline constexpr double leftWordSeconds = 0.1;
// Two words of two hearings are one sound when this share of either's time is the other's: a word
// the next chunk heard lies within a word left to it by at least this share of its own time, or the
// words heard over the word left (none stretched over the whole of it) cover this share of it.
inline constexpr double sharedSoundShare = 1.0 / 3;

// Whether `seam` is the end of the chunk right before `chunkIndex`, with audio in it.
bool joins(const std::optional<ChannelSeam> &seam, int chunkIndex);

// The seam's audio followed by the chunk's.
std::vector<float> heardWith(const ChannelSeam &seam, const std::vector<float> &chunk);

// Of segments heard from the seam on (it starts at `seamStart` on the recording's timeline), the
// words after the ones already taken: a word whose middle lies before the mark (`seamStart +
// seam.keptUntil`) was taken with the chunk before, unless the cut goes through it (that chunk
// heard only a piece of it); a word that begins before the mark and is one of the seam's taken
// words is that word heard again; and so are the first words left that say again the last words
// taken (`SpokenWords::resumedRepeat`). A segment keeps its remaining words (its text and times made of
// them); one without word times stays when its middle lies after the mark.
QList<TranscriptSegment> afterSeam(QList<TranscriptSegment> segments, const ChannelSeam &seam, double seamStart);

// The segments of a chunk whose audio ends at `cut` (on the recording's timeline) without the words
// that reach the cut (ending within `cutWordSeconds` of it): heard with the next chunk, whole, they
// are taken there, once. A segment keeps its other words; one without word times stays.
QList<TranscriptSegment> withoutCutWords(QList<TranscriptSegment> segments, double cut);
// Those words alone (the segments that hold them, made of them).
QList<TranscriptSegment> cutWords(QList<TranscriptSegment> segments, double cut);

// Where the last of several decoding windows of a hearing (from `heardStart` to `cut`) began,
// when that is within `shortWindowSeconds` of the cut. The whole file's decoding hears that window
// whole: its words are left to the next chunk, heard from that start, so a cut changes none of
// them. None when the hearing was one window (or no segment tells), or its last window was long
// enough to hear them (its words, but for those that reach the cut, go up with the chunk).
std::optional<double> lastWindowStart(const QList<TranscriptSegment> &segments, double heardStart, double cut);

// `segments` (what the next chunk took), with each of the `left` words (the chunk before's cut
// words, at least `leftWordSeconds` long) it does not take itself (the same word at an overlapping
// time, or its sound heard again, however spelt: see `sharedSoundShare`), in time order: a word
// left to the next chunk is lost neither when that chunk does not hear it nor when it is not heard
// at all, and is not stored twice when the next chunk spells it otherwise.
QList<TranscriptSegment> withLeftWords(QList<TranscriptSegment> segments, const QList<TranscriptSegment> &left);

// The seam a chunk leaves for the next one: `heard` (the audio the chunk was heard with, starting at
// `heardStart` on the recording's timeline) from where the last word taken so far ends, from `kept`
// or else from `previous` (its last `keptSeconds` at least, `maxCarriedSeconds` at most; the last
// `keptSeconds` when no word was taken), where in it that word ends, and the words `left` to the
// next chunk.
// With `from` (a decoding window's start), the seam begins there instead.
ChannelSeam after(int chunkIndex, const std::vector<float> &heard, double heardStart,
                  const QList<TranscriptSegment> &kept, const std::optional<ChannelSeam> &previous = std::nullopt,
                  QList<TranscriptSegment> left = {}, std::optional<double> from = std::nullopt);

// What a chunk's transcript keeps of the segments `heard` gave (from `heardStart` on the
// recording's timeline; after `previous`'s audio when the chunk joins it), and the seam it leaves
// (none when nothing was heard): the words after those `previous` took, with the words the chunk
// before left to it (`handedOn`) that it does not take itself; and, when another chunk `followed`,
// without the words of its last decoding window where that was short (see `lastWindowStart`), or
// else those that reach the cut, which go to the next chunk to be heard whole.
struct TakenWords
{
    QList<TranscriptSegment> segments;
    std::optional<ChannelSeam> seam;
};
TakenWords take(int chunkIndex, QList<TranscriptSegment> segments, const std::vector<float> &heard, double heardStart,
                const std::optional<ChannelSeam> &previous, const QList<TranscriptSegment> &handedOn, bool followed);

} // namespace ChunkSeams

} // namespace murvane
