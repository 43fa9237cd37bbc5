// The diarization error rate scorer of the tests.
#include "DiarizationErrorRate.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace murvane::test {

namespace {

// Compares two lists of speaker turns by painting each onto a grid of 10 ms frames with one row
// per speaker. The scorer masks the frames around reference boundaries, pairs the speakers of both
// lists by their overlap on the remaining frames, and then sums missed, false and confused time
// frame by frame. Labels only group turns within one list, so the two lists may name speakers
// differently. The lookup of a voice by time works on the turn times directly, without the grid.
constexpr double kStep = 0.01;

// Rounds instead of truncating: 0.29 / 0.01 comes out just below 29 in floating point and would
// otherwise land in frame 28.
int derFrame(double seconds)
{
    return int(std::lround(seconds / kStep));
}

struct Grid
{
    QStringList speakers;
    std::vector<std::vector<char>> active; // [speaker][frame]
};

// A speaker's row is created at the first turn that names it, so speakers[i] always belongs to
// active[i]. Frames are set to 1, not added up, so a speaker whose own turns overlap still counts
// once.
Grid derGrid(const QList<DiarizationSegment> &segments, int frames)
{
    Grid grid;
    for (const DiarizationSegment &segment : segments) {
        qsizetype index = grid.speakers.indexOf(segment.speakerId);
        if (index < 0) {
            grid.speakers.append(segment.speakerId);
            grid.active.emplace_back(std::size_t(frames), 0);
            index = grid.speakers.size() - 1;
        }
        // The end frame is exclusive: a turn from 0 to 10 s fills frames 0 to 999, and a turn
        // starting at 10 s begins at frame 1000.
        const int start = std::clamp(derFrame(segment.startTime), 0, frames);
        const int end = std::clamp(derFrame(segment.endTime), 0, frames);
        std::fill(grid.active[std::size_t(index)].begin() + start, grid.active[std::size_t(index)].begin() + end, 1);
    }
    return grid;
}

} // namespace

DiarizationScore scoreDiarization(const QList<DiarizationSegment> &reference,
                                  const QList<DiarizationSegment> &hypothesis, double collar)
{
    double last = 0;
    for (const DiarizationSegment &segment : reference)
        last = std::max(last, segment.endTime);
    for (const DiarizationSegment &segment : hypothesis)
        last = std::max(last, segment.endTime);
    // The extra frame keeps the grid non-empty when both lists are empty.
    const int frames = derFrame(last) + 1;

    const Grid ref = derGrid(reference, frames);
    const Grid hyp = derGrid(hypothesis, frames);

    std::vector<char> scored(std::size_t(frames), 1);
    const int collarFrames = derFrame(collar);
    for (const DiarizationSegment &segment : reference) {
        for (double boundary : {segment.startTime, segment.endTime}) {
            const int at = derFrame(boundary);
            // With a collar of 0.25 s, a boundary at 10 s masks frames 975 to 1024. A collar of 0
            // masks nothing.
            for (int f = std::max(0, at - collarFrames); f < std::min(frames, at + collarFrames); ++f)
                scored[std::size_t(f)] = 0;
        }
    }

    // Overlap of every reference speaker with every hypothesis speaker, on scored frames.
    const std::size_t refCount = ref.speakers.size();
    const std::size_t hypCount = hyp.speakers.size();
    std::vector<std::vector<double>> overlap(refCount, std::vector<double>(hypCount, 0));
    for (std::size_t r = 0; r < refCount; ++r)
        for (std::size_t h = 0; h < hypCount; ++h)
            for (int f = 0; f < frames; ++f)
                if (scored[std::size_t(f)] && ref.active[r][std::size_t(f)] && hyp.active[h][std::size_t(f)])
                    overlap[r][h] += kStep;

    // The one-to-one mapping with the largest total overlap (exhaustive: test files have few speakers).
    std::vector<int> mapping(refCount, -1), best(refCount, -1);
    std::vector<char> taken(hypCount, 0);
    // Starts below zero so that a mapping with no overlap at all is still accepted as the first
    // best.
    double bestTotal = -1;
    std::function<void(std::size_t, double)> search = [&](std::size_t r, double total) {
        if (r == refCount) {
            if (total > bestTotal) {
                bestTotal = total;
                best = mapping;
            }
            return;
        }
        // Leaving this speaker unmatched is tried too, which is needed when the reference has more
        // speakers than the hypothesis.
        mapping[r] = -1;
        search(r + 1, total);
        for (std::size_t h = 0; h < hypCount; ++h) {
            if (taken[h])
                continue;
            taken[h] = 1;
            mapping[r] = int(h);
            search(r + 1, total + overlap[r][h]);
            // Released again so that the next branches of the search can use this hypothesis
            // speaker.
            taken[h] = 0;
        }
        mapping[r] = -1;
    };
    search(0, 0);

    DiarizationScore score;
    for (int f = 0; f < frames; ++f) {
        if (!scored[std::size_t(f)])
            continue;
        // Two reference speakers against one correctly mapped hypothesis speaker give one step of
        // missed time, no confusion, and two steps of reference speech.
        int refActive = 0, hypActive = 0, correct = 0;
        for (std::size_t r = 0; r < refCount; ++r) {
            if (!ref.active[r][std::size_t(f)])
                continue;
            ++refActive;
            if (best[r] >= 0 && hyp.active[std::size_t(best[r])][std::size_t(f)])
                ++correct;
        }
        for (std::size_t h = 0; h < hypCount; ++h)
            hypActive += hyp.active[h][std::size_t(f)];
        score.referenceSpeech += refActive * kStep;
        score.missed += std::max(0, refActive - hypActive) * kStep;
        score.falseAlarm += std::max(0, hypActive - refActive) * kStep;
        score.confusion += (std::min(refActive, hypActive) - correct) * kStep;
    }
    return score;
}

QString voiceAt(double time, const QList<DiarizationSegment> &reference)
{
    QString nearest;
    double distance = 1e9;
    for (const DiarizationSegment &turn : reference) {
        // The end is exclusive, so a time on the edge shared by two adjoining turns belongs to the
        // one that starts there.
        if (turn.startTime <= time && time < turn.endTime)
            return turn.speakerId;
        const double d = std::min(std::abs(time - turn.startTime), std::abs(time - turn.endTime));
        // On equal distances the turn earlier in the list wins. With turns 0 to 2 and 3 to 5, the
        // time 2.4 is 0.4 from the first and 0.6 from the second.
        if (d < distance) {
            distance = d;
            nearest = turn.speakerId;
        }
    }
    return nearest;
}

} // namespace murvane::test
