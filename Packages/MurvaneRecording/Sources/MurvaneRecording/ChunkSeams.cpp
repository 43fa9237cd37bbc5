#include "ChunkSeams.h"

#include "MurvaneTranscription/SpokenWords.h"

#include <algorithm>
#include <cmath>

namespace murvane {

double ChannelSeam::seconds() const
{
    return double(samples.size()) / ChunkSeams::sampleRate;
}

namespace ChunkSeams {

namespace {

double segmentEnd(const TranscriptSegment &segment)
{
    return segment.endTime.value_or(segment.timestamp + segment.duration);
}

using SpokenWords::keepOnly;

} // namespace

bool joins(const std::optional<ChannelSeam> &seam, int chunkIndex)
{
    return seam && !seam->samples.empty() && seam->chunkIndex + 1 == chunkIndex;
}

std::vector<float> heardWith(const ChannelSeam &seam, const std::vector<float> &chunk)
{
    std::vector<float> heard;
    heard.reserve(seam.samples.size() + chunk.size());
    heard.insert(heard.end(), seam.samples.begin(), seam.samples.end());
    heard.insert(heard.end(), chunk.begin(), chunk.end());
    return heard;
}

QList<TranscriptSegment> afterSeam(QList<TranscriptSegment> segments, const ChannelSeam &seam, double seamStart)
{
    const double mark = seamStart + seam.keptUntil;
    const double cut = seamStart + seam.seconds();
    QStringList taken;
    for (const QString &word : seam.takenWords)
        taken << SpokenWords::key(word);
    QList<TranscriptSegment> kept;
    for (TranscriptSegment &segment : segments) {
        if (!segment.words || segment.words->isEmpty()) {
            if ((segment.timestamp + segmentEnd(segment)) / 2 >= mark)
                kept.append(std::move(segment));
            continue;
        }
        QList<WordTimingInfo> words;
        for (const WordTimingInfo &word : *segment.words) {
            const bool cutThrough = word.start < cut && word.end > cut;
            if ((word.start + word.end) / 2 < mark && !cutThrough)
                continue;
            if (word.start < mark && taken.contains(SpokenWords::key(word.word)))
                continue;
            words.append(word);
        }
        if (words.isEmpty())
            continue;
        keepOnly(segment, std::move(words));
        kept.append(std::move(segment));
    }
    // The first words heard that the chunk before's last words were heard as.
    QList<WordTimingInfo> resumed;
    for (const TranscriptSegment &segment : kept)
        for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>()))
            if (resumed.size() < SpokenWords::longestResumedRun)
                resumed.append(word);
    const std::optional<SpokenWords::ResumedRepeat> repeat = SpokenWords::resumedRepeat(seam.lastTaken, resumed);
    for (qsizetype drop = repeat ? repeat->count : 0; drop > 0 && !kept.isEmpty();) {
        TranscriptSegment &segment = kept.first();
        if (!segment.words || segment.words->isEmpty())
            break;
        QList<WordTimingInfo> words = *segment.words;
        const qsizetype here = std::min(drop, words.size());
        words.remove(0, here);
        drop -= here;
        if (words.isEmpty()) {
            kept.removeFirst();
            continue;
        }
        keepOnly(segment, std::move(words));
    }
    return kept;
}

namespace {

// The segments' words that end before the cut's reach (`early`) or the others, each segment made of
// its words of that side; a segment without word times goes with the early ones.
QList<TranscriptSegment> sideOfCut(QList<TranscriptSegment> segments, double cut, bool early)
{
    QList<TranscriptSegment> kept;
    for (TranscriptSegment &segment : segments) {
        if (!segment.words || segment.words->isEmpty()) {
            if (early)
                kept.append(std::move(segment));
            continue;
        }
        QList<WordTimingInfo> words;
        for (const WordTimingInfo &word : *segment.words)
            if ((word.end < cut - cutWordSeconds) == early)
                words.append(word);
        if (words.isEmpty())
            continue;
        keepOnly(segment, std::move(words));
        kept.append(std::move(segment));
    }
    return kept;
}

} // namespace

QList<TranscriptSegment> withoutCutWords(QList<TranscriptSegment> segments, double cut)
{
    return sideOfCut(std::move(segments), cut, true);
}

QList<TranscriptSegment> cutWords(QList<TranscriptSegment> segments, double cut)
{
    return sideOfCut(std::move(segments), cut, false);
}

QList<TranscriptSegment> withLeftWords(QList<TranscriptSegment> segments, const QList<TranscriptSegment> &left)
{
    // The same word heard again: the same word as said, or, over the same time, one the start of
    // the other ("I" heard whole where the cut left "I'm"; not a number's digits, "4" of "40"). A
    // word that starts after the one left ends is another unless it is that word: "week. | We".
    const auto same = [](const QString &a, const QString &b, bool overlapping) {
        if (a.isEmpty() || b.isEmpty())
            return false;
        if (a == b)
            return true;
        if (!overlapping || SpokenWords::isNumber(a) || SpokenWords::isNumber(b))
            return false;
        return a.startsWith(b) || b.startsWith(a);
    };
    // Taken: the same word heard about then (over it, or starting right after it, within a word's
    // length: "morning. | Good morning."), or the same stretch of sound heard again, however it is
    // spelt this time (a number's digits heard otherwise): a third of a word heard lies within it,
    // or the words heard over it cover a third of it. A word stretched over the whole of it from
    // before or after ("I" of "I can draft" timed from the seam's start over the word left) has a
    // small part of its own time there only, and counts for nothing.
    // The same word is looked for after the words heard over part of the one left, too: where the
    // next chunk hears another word ("Good" of "Good morning." over "morning."), the sound it heard
    // again comes after it.
    const auto takes = [&](const WordTimingInfo &word) {
        const QString key = SpokenWords::key(word.word);
        WordTimingInfo reach{.word = word.word, .start = word.end, .end = word.end}; // from its end
        for (const TranscriptSegment &segment : segments)
            for (const WordTimingInfo &heard : segment.words.value_or(QList<WordTimingInfo>()))
                if (heard.start < word.end && heard.end > word.start
                    && (heard.start > word.start || heard.end < word.end))
                    reach.end = std::max(reach.end, heard.end);
        double covered = 0;
        for (const TranscriptSegment &segment : segments)
            for (const WordTimingInfo &heard : segment.words.value_or(QList<WordTimingInfo>())) {
                const double overlap = std::min(heard.end, word.end) - std::max(heard.start, word.start);
                if (same(SpokenWords::key(heard.word), key, overlap > 0)
                    && (SpokenWords::heardAgainAfter(word, heard) || SpokenWords::heardAgainAfter(reach, heard)))
                    return true;
                if (SpokenWords::oneNumberRead(word, heard))
                    return true;
                if (overlap <= 0)
                    continue;
                if (overlap >= (heard.end - heard.start) * sharedSoundShare)
                    return true;
                if (heard.start > word.start || heard.end < word.end)
                    covered += overlap;
            }
        return covered >= (word.end - word.start) * sharedSoundShare;
    };
    for (const TranscriptSegment &from : left) {
        std::optional<qsizetype> own; // the segment of this one's words placed on their own
        for (const WordTimingInfo &word : from.words.value_or(QList<WordTimingInfo>())) {
            // A word the alignment gives next to no time at the cut is the model's guess past the
            // audio it heard ("thank you for your support" at the chunk's last frame), not speech.
            if (word.end - word.start < leftWordSeconds || takes(word))
                continue;
            if (own) {
                QList<WordTimingInfo> words = *segments[*own].words;
                words.append(word);
                keepOnly(segments[*own], std::move(words));
                continue;
            }
            // Before the first word heard that ends after it: inside the segment that holds it,
            // or as a segment of its own before the first that begins after it.
            qsizetype at = segments.size();
            for (qsizetype s = 0; s < segments.size() && at == segments.size(); ++s) {
                const TranscriptSegment &segment = segments[s];
                if (!segment.words || segment.words->isEmpty()) {
                    if (segment.timestamp >= word.end)
                        at = s;
                    continue;
                }
                for (qsizetype w = 0; w < segment.words->size(); ++w) {
                    if ((*segment.words)[w].end <= word.end)
                        continue;
                    if (segment.timestamp < word.end) {
                        QList<WordTimingInfo> words = *segment.words;
                        words.insert(w, word);
                        keepOnly(segments[s], std::move(words));
                        at = -1;
                    } else {
                        at = s;
                    }
                    break;
                }
            }
            if (at < 0)
                continue;
            TranscriptSegment alone = from;
            keepOnly(alone, {word});
            segments.insert(at, std::move(alone));
            own = at;
        }
    }
    return segments;
}

std::optional<double> lastWindowStart(const QList<TranscriptSegment> &segments, double heardStart, double cut)
{
    std::optional<double> last;
    for (const TranscriptSegment &segment : segments)
        if (segment.windowStart && (!last || *segment.windowStart > *last))
            last = segment.windowStart;
    // A window that starts at the hearing's start is its only one.
    if (!last || *last <= heardStart + 0.05 || *last >= cut || cut - *last > shortWindowSeconds)
        return std::nullopt;
    return last;
}

ChannelSeam after(int chunkIndex, const std::vector<float> &heard, double heardStart,
                  const QList<TranscriptSegment> &kept, const std::optional<ChannelSeam> &previous,
                  QList<TranscriptSegment> left, std::optional<double> from)
{
    ChannelSeam seam;
    seam.chunkIndex = chunkIndex;
    seam.leftWords = std::move(left);
    const double cut = heardStart + double(heard.size()) / sampleRate;

    // Where the words taken so far end, and those that end in the seam: this chunk's, or those the
    // chunk before took from the audio this one was heard with.
    double mark = -INFINITY;
    QList<std::pair<double, QString>> ends;
    // A seam in which no word taken ends marks nothing: a channel that has taken no word for a
    // while (silence, a tone) carries its last seconds, not a window's worth of what it heard.
    if (previous && previous->keptUntil > 0) {
        mark = heardStart + previous->keptUntil;
        for (const QString &word : previous->takenWords)
            ends.append({mark, word});
    }
    for (const TranscriptSegment &segment : kept) {
        if (segment.words && !segment.words->isEmpty()) {
            for (const WordTimingInfo &word : *segment.words) {
                mark = std::max(mark, word.end);
                ends.append({word.end, word.word});
            }
        } else {
            mark = std::max(mark, segmentEnd(segment));
        }
    }
    // From the end of the last word taken: what the chunk did not hear before its cut is heard again.
    double carried = keptSeconds;
    if (from)
        carried = std::clamp(cut - *from, 0.0, maxCarriedSeconds);
    else if (std::isfinite(mark))
        carried = std::clamp(cut - mark, keptSeconds, maxCarriedSeconds);
    const size_t count = std::min(heard.size(), size_t(std::lround(carried * sampleRate)));
    seam.samples.assign(heard.end() - std::ptrdiff_t(count), heard.end());
    const double seamStart = heardStart + double(heard.size() - count) / sampleRate;
    if (previous)
        seam.lastTaken = previous->lastTaken;
    for (const TranscriptSegment &segment : kept)
        seam.lastTaken.append(segment.words.value_or(QList<WordTimingInfo>()));
    seam.lastTaken
            = seam.lastTaken.mid(std::max<qsizetype>(0, seam.lastTaken.size() - SpokenWords::longestResumedRun - 1));
    if (std::isfinite(mark) && mark > seamStart) {
        seam.keptUntil = std::min(mark - seamStart, seam.seconds());
        for (const auto &[end, word] : ends)
            if (end > seamStart)
                seam.takenWords << word;
    }
    return seam;
}

TakenWords take(int chunkIndex, QList<TranscriptSegment> segments, const std::vector<float> &heard, double heardStart,
                const std::optional<ChannelSeam> &previous, const QList<TranscriptSegment> &handedOn, bool followed)
{
    if (previous)
        segments = afterSeam(std::move(segments), *previous, heardStart);
    segments = withLeftWords(std::move(segments), handedOn);
    TakenWords taken;
    // Only a chunk that was heard leaves a seam, and words to the next one: there is none to take
    // them from a file that could not be read.
    if (heard.empty()) {
        taken.segments = std::move(segments);
        return taken;
    }
    QList<TranscriptSegment> left;
    std::optional<double> lastWindow;
    if (followed) {
        const double cut = heardStart + double(heard.size()) / sampleRate;
        lastWindow = lastWindowStart(segments, heardStart, cut);
        const double reach = lastWindow ? *lastWindow + cutWordSeconds : cut;
        left = cutWords(segments, reach);
        segments = withoutCutWords(std::move(segments), reach);
    }
    taken.seam = after(chunkIndex, heard, heardStart, segments, previous, std::move(left), lastWindow);
    taken.segments = std::move(segments);
    return taken;
}

} // namespace ChunkSeams

} // namespace murvane
