/*
 * Turns the raw speaker turns of a diarizer into finished ones. finishTurns copies the spans out,
 * lets widenTurnEdges grow them into the sound around them, puts them back, gives brief turns the
 * speaker of a longer neighbour and finally joins neighbours of one speaker. The order matters:
 * briefness is judged on the widened spans, and joining needs the final edges and speakers. Turns
 * must arrive sorted and without overlap, because limits and gaps are taken from the neighbours in
 * the vector.
 */
#include "MurvaneDiarization/SpeakerTurns.h"

#include <algorithm>

namespace murvane::diarization {

namespace {

constexpr int kTurnLeadFrames = 20; // a turn starts this much before its voice where the recording sounds
constexpr int kTurnTailFrames = 40; // and ends this much after it

} // namespace

void widenTurnEdges(const FrameFeatures &features, std::vector<FrameSpan> &turns)
{
    // Without frames there is no peak: max_element would return the end iterator, which must not
    // be dereferenced.
    if (features.frames == 0)
        return;
    const float peak = *std::max_element(features.energyDb.begin(), features.energyDb.end());
    const float silentBelow = peak - kAbsoluteFloorBelowPeakDb;
    const auto sounding = [&](int frame) {
        return frame >= 0 && frame < features.frames && features.energyDb[std::size_t(frame)] > silentBelow;
    };
    for (std::size_t t = 0; t < turns.size(); ++t) {
        // The turn before is already widened here, so its tail claims a short gap first: with
        // sound throughout, turns 0-100 and 150-300 become 0-140 and 140-300, although the lead
        // alone would reach back to 130.
        const int previousEnd = t == 0 ? 0 : turns[t - 1].end;
        const int earliest = std::max(previousEnd, turns[t].start - kTurnLeadFrames);
        // The edge moves frame by frame and stops at the first silent one, so sound beyond a pause
        // is not taken in.
        while (turns[t].start > earliest && sounding(turns[t].start - 1))
            --turns[t].start;
        const int nextStart = t + 1 < turns.size() ? turns[t + 1].start : features.frames;
        const int latest = std::min(nextStart, turns[t].end + kTurnTailFrames);
        while (turns[t].end < latest && sounding(turns[t].end))
            ++turns[t].end;
    }
}

std::vector<SpeakerTurn> finishTurns(const FrameFeatures &features, std::vector<SpeakerTurn> turns, int gapFrames,
                                     std::vector<std::pair<std::size_t, std::size_t>> *held)
{
    std::vector<FrameSpan> spans;
    spans.reserve(turns.size());
    for (const SpeakerTurn &turn : turns)
        spans.push_back(turn.span);
    widenTurnEdges(features, spans);
    for (std::size_t t = 0; t < turns.size(); ++t)
        turns[t].span = spans[t];

    // Each brief turn takes its speaker from the turns beside it as they were: a run of brief ones
    // goes to the turns around the run, never to one another.
    const auto brief = [&](std::size_t t) { return turns[t].span.end - turns[t].span.start < kShortestTurnFrames; };
    std::vector<int> speakers(turns.size());
    for (std::size_t t = 0; t < turns.size(); ++t) {
        speakers[t] = turns[t].speaker;
        if (!brief(t))
            continue;
        std::size_t before = t, after = t + 1;
        while (before > 0 && brief(before - 1))
            --before;
        while (after < turns.size() && brief(after))
            ++after;
        const bool hasBefore = before > 0, hasAfter = after < turns.size();
        // Every turn is brief, so there is no longer one to take a speaker from and each keeps its
        // own.
        if (!hasBefore && !hasAfter)
            continue;
        const SpeakerTurn *previous = hasBefore ? &turns[before - 1] : nullptr;
        const SpeakerTurn *next = hasAfter ? &turns[after] : nullptr;
        const SpeakerTurn *into = !previous ? next : !next ? previous : nullptr;
        if (!into) {
            // Gaps run from this turn itself, not from the ends of its run: a turn 100-110 between
            // one ending at 95 and one starting at 130 has gaps of 5 and 20 and goes to the
            // previous. With equal gaps and equal lengths the previous wins too.
            const int gapBefore = turns[t].span.start - previous->span.end;
            const int gapAfter = next->span.start - turns[t].span.end;
            const int lengthBefore = previous->span.end - previous->span.start;
            const int lengthAfter = next->span.end - next->span.start;
            into = gapBefore != gapAfter ? (gapBefore < gapAfter ? previous : next)
                                         : (lengthBefore >= lengthAfter ? previous : next);
        }
        speakers[t] = into->speaker;
    }

    std::vector<SpeakerTurn> finished;
    if (held)
        held->clear();
    for (std::size_t t = 0; t < turns.size(); ++t) {
        if (!finished.empty() && finished.back().speaker == speakers[t]
            && turns[t].span.start - finished.back().span.end <= gapFrames) {
            // The gap between the two becomes part of the joined turn. `held` keeps one entry per
            // finished turn, so its last range grows along.
            finished.back().span.end = turns[t].span.end;
            if (held)
                held->back().second = t + 1;
            continue;
        }
        finished.push_back({speakers[t], turns[t].span});
        if (held)
            held->push_back({t, t + 1});
    }
    return finished;
}

} // namespace murvane::diarization
