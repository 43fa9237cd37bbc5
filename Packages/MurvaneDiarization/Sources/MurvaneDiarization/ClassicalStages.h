// The classical diarizer's stages after the front end (ClassicalDiarizer.h), over any embedding of
// the pieces: `diarizeFeatures` runs them over the cepstral one (`CepstralEmbedding`). An embedding
// gives `dims()` and `embed(features, pieces)`: `dims()` floats per piece, unit length, row-major.
// Only the diarizer's sources and the benchmarks' voice experiments (over a learned one) include this.
#pragma once

#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpeakerModels.h"
#include "MurvaneDiarization/SpectralFeatures.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace murvane::diarization::classical {

constexpr double kPieceSeconds = 1.5; // target length of the pieces that get an embedding
constexpr int kChangeCepstra = 12; // the lower cepstra, where voices differ most, judge speaker changes
constexpr int kChangeWindowFrames = 80; // frames on either side of a candidate speaker change
constexpr int kChangeStepFrames = 5; // candidate changes every 50 ms
constexpr int kMinPieceFrames = 40; // no piece between speaker changes is shorter than 0.4 s
constexpr double kThinClusterShare = 0.3; // a speaker with fewer pieces than this share of an even split is doubtful
constexpr double kThinGivenCountShare = 0.5; // the same held to a count the caller gave
constexpr double kFairestSplitShare = 0.4; // two speakers alike in pitch hold at least this much of the speech each
constexpr int kSpectralSample = 240; // pieces that judge the speaker count
constexpr double kClearEigengap = 0.4; // an eigengap this far ahead of the next decides the count
constexpr double kChangeThreshold = 1.5; // likelihood ratio per frame that marks a change
constexpr int kResegmentationRounds = 2;
constexpr int kMostResegmentedSpeakers = 32; // more clusters than this (no maximum given) keep their pieces' turns
constexpr int kMixtureComponents = 8;
constexpr double kSwitchPenalty = 40.0; // natural log: how much evidence a change of speaker needs
constexpr double kGhostSeconds = 10.0; // a speaker with less speech than this and than kGhostShare of it is no voice
constexpr double kGhostShare = 0.03;
constexpr double kLeastPauseSeconds = 0.1; // a change of speaker after less silence than this is inside the speech
// One voice's speakers change inside its speech this often at least, and more often than at a pause.
constexpr int kLeastChangesInsideOneVoice = 5;
constexpr double kWidestPitchSpreadOfOneVoice = 6.0; // semitones: the middle half of one voice's pitch
constexpr int kFewestTurnsOfAnAddedSpeaker = 3; // a speaker the count check adds is heard in this many turns
constexpr double kMostDividedTurnShare = 0.6; // nor does it divide more of one speaker's turns than this
constexpr int kBriefestTurnVoiceFrames = 30; // in the last pass no turn inside a region has less voice than this
constexpr float kQuietEndBelowDb = 15.0f; // a region's ends this far below its loud frames are the room, not a voice
constexpr double kWholeTurnShare = 0.5; // the count check clusters only whole turns where they hold this share
constexpr int kSeededPartitions = 4; // k-means partitions from spread-out seeds tried beside the agglomerative one
constexpr unsigned kPartitionSeed = 7; // the seeds are drawn the same way in every run
constexpr int kLeastChangesOfTwoAlikeVoices = 8; // two voices inside one speaker take turns this often at least
constexpr int kChangesAtPausesPerInsideOfTwoVoices = 6; // and change at a pause this many times as often as inside
constexpr double kLeastShareOfTwoAlikeVoices = 0.3; // the less heard of two such voices holds this share at least
constexpr int kShortestWholeRunFrames = 100; // speech runs this long are judged whole, as one voice or two
constexpr int kFewestWholeRuns = 3; // fewer such runs tell nothing
constexpr double kMostRunSeparationOfOneVoice = 0.23; // silhouette of the runs split in two, one voice's at most

inline float dot(const float *a, const float *b, int n)
{
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

inline void normalise(float *v, int n)
{
    const float norm = std::sqrt(dot(v, v, n));
    if (norm > 0)
        for (int i = 0; i < n; ++i)
            v[i] /= norm;
}

// Labels 0.. in order of first appearance (frame or piece); -1 stays. Returns how many there are.
inline int compactSpeakerLabels(std::vector<int> &frameLabels)
{
    std::vector<int> names;
    for (int &label : frameLabels) {
        if (label < 0)
            continue;
        if (std::size_t(label) >= names.size())
            names.resize(std::size_t(label) + 1, -1);
        if (names[std::size_t(label)] < 0)
            names[std::size_t(label)] = int(std::count_if(names.begin(), names.end(), [](int n) { return n >= 0; }));
        label = names[std::size_t(label)];
    }
    return int(std::count_if(names.begin(), names.end(), [](int n) { return n >= 0; }));
}

// How closely the pieces sit with their clusters: the sum of each piece's cosine to its centroid.
inline double clusterCohesion(const std::vector<float> &embeddings, int dims, const std::vector<int> &labels,
                              int clusters)
{
    std::vector<float> centroids(std::size_t(clusters) * std::size_t(dims), 0.0f);
    for (std::size_t p = 0; p < labels.size(); ++p)
        for (int k = 0; k < dims; ++k)
            centroids[std::size_t(labels[p]) * std::size_t(dims) + std::size_t(k)]
                    += embeddings[p * std::size_t(dims) + std::size_t(k)];
    for (int c = 0; c < clusters; ++c)
        normalise(centroids.data() + std::size_t(c) * std::size_t(dims), dims);
    double total = 0;
    for (std::size_t p = 0; p < labels.size(); ++p)
        total += dot(embeddings.data() + p * std::size_t(dims),
                     centroids.data() + std::size_t(labels[p]) * std::size_t(dims), dims);
    return total;
}

// A partition into `clusters` seeded as k-means++ does (each seed drawn with a chance that grows
// with its squared distance from the nearest seed so far), then refined.
inline std::vector<int> seededPartition(const std::vector<float> &embeddings, int dims, int clusters,
                                        std::mt19937 &random)
{
    const std::size_t count = embeddings.size() / std::size_t(dims);
    std::vector<std::size_t> seeds{std::uniform_int_distribution<std::size_t>(0, count - 1)(random)};
    std::vector<double> nearest(count, std::numeric_limits<double>::infinity());
    while (int(seeds.size()) < clusters) {
        double total = 0;
        for (std::size_t p = 0; p < count; ++p) {
            // For unit vectors, one minus the cosine is half the squared distance.
            const double d = std::max(0.0f,
                                      1.0f
                                              - dot(embeddings.data() + p * std::size_t(dims),
                                                    embeddings.data() + seeds.back() * std::size_t(dims), dims));
            nearest[p] = std::min(nearest[p], d);
            total += nearest[p];
        }
        if (total <= 0)
            break;
        double pick = std::uniform_real_distribution<double>(0, total)(random);
        std::size_t chosen = count - 1;
        for (std::size_t p = 0; p < count; ++p) {
            pick -= nearest[p];
            if (pick <= 0) {
                chosen = p;
                break;
            }
        }
        seeds.push_back(chosen);
    }
    std::vector<int> labels(count, 0);
    for (std::size_t p = 0; p < count; ++p) {
        float best = -2;
        for (std::size_t s = 0; s < seeds.size(); ++s)
            if (const float similarity = dot(embeddings.data() + p * std::size_t(dims),
                                             embeddings.data() + seeds[s] * std::size_t(dims), dims);
                similarity > best) {
                best = similarity;
                labels[p] = int(s);
            }
    }
    // Every seed keeps at least itself.
    for (std::size_t s = 0; s < seeds.size(); ++s)
        labels[seeds[s]] = int(s);
    refineAssignments(embeddings, dims, labels, 20);
    compactSpeakerLabels(labels);
    return labels;
}

// Each piece's speaker: its cluster when it was clustered, otherwise the nearest centroid.
inline std::vector<int> nearestSpeakers(const std::vector<float> &embeddings, int dims,
                                        const std::vector<std::size_t> &used, const std::vector<int> &usedLabels)
{
    const std::size_t count = embeddings.size() / std::size_t(dims);
    const int clusters = usedLabels.empty() ? 1 : *std::max_element(usedLabels.begin(), usedLabels.end()) + 1;
    std::vector<float> centroids(std::size_t(clusters) * std::size_t(dims), 0.0f);
    for (std::size_t i = 0; i < used.size(); ++i) {
        float *c = centroids.data() + std::size_t(usedLabels[i]) * std::size_t(dims);
        const float *e = embeddings.data() + used[i] * std::size_t(dims);
        for (int k = 0; k < dims; ++k)
            c[k] += e[k];
    }
    for (int c = 0; c < clusters; ++c)
        normalise(centroids.data() + std::size_t(c) * std::size_t(dims), dims);
    std::vector<int> labels(count, -1);
    for (std::size_t i = 0; i < used.size(); ++i)
        labels[used[i]] = usedLabels[i];
    for (std::size_t p = 0; p < count; ++p) {
        if (labels[p] >= 0)
            continue;
        float best = -2;
        for (int c = 0; c < clusters; ++c) {
            const float similarity = dot(embeddings.data() + p * std::size_t(dims),
                                         centroids.data() + std::size_t(c) * std::size_t(dims), dims);
            if (similarity > best) {
                best = similarity;
                labels[p] = c;
            }
        }
    }
    return labels;
}

inline int speakerCount(const std::vector<int> &frameLabels)
{
    std::vector<int> copy = frameLabels;
    return compactSpeakerLabels(copy);
}

// The fewest turns any speaker has: runs of one speaker in the labelled frames, pauses between
// them left aside. A run with less of its speaker's voice than a piece's shortest, or one shorter
// than a piece that runs into another speaker with no pause between (the start or the end of an
// utterance cut off by a change found there), is no turn and does not end the turn around it: the
// frames a resegmentation leaves to another speaker for a moment (0.3-0.4 s at the start of a
// reader's turn, 0.2 s twice inside one) counted as turns of a speaker heard in one more and cut
// one turn into three, and a reader's last two turns of a recorded meeting were kept as a third
// speaker. A brief reply between pauses is a turn. A speaker with a ghost's speech, which the
// reassignment leaves out whatever the count, has every run of its frames counted: the partition
// that drew it apart is kept, and is cleaner where the rest are concerned.
inline int fewestTurnsOfASpeaker(const std::vector<int> &frameLabels)
{
    const std::size_t frames = frameLabels.size();
    struct Heard
    {
        int turns = 0; // whole turns, as above
        int runs = 0; // every run of its frames
        int voiced = 0;
    };
    std::vector<std::optional<Heard>> speakers;
    int speech = 0;
    int previous = -1; // the speaker of the last whole turn
    for (std::size_t start = 0; start < frames;) {
        const int label = frameLabels[start];
        std::size_t end = start + 1, last = start;
        int voiced = 1; // the frames of the speaker's voice, the pauses inside the run left out
        for (; end < frames && (frameLabels[end] == label || frameLabels[end] < 0); ++end)
            if (frameLabels[end] == label) {
                ++voiced;
                last = end;
            }
        if (label >= 0) {
            if (std::size_t(label) >= speakers.size())
                speakers.resize(std::size_t(label) + 1);
            std::optional<Heard> &slot = speakers[std::size_t(label)];
            if (!slot)
                slot.emplace();
            Heard &heard = *slot;
            ++heard.runs;
            heard.voiced += voiced;
            speech += voiced;
            const bool betweenPauses
                    = (start == 0 || frameLabels[start - 1] < 0) && (last + 1 >= frames || frameLabels[last + 1] < 0);
            if (voiced >= kMinPieceFrames && (betweenPauses || voiced >= int(kPieceSeconds * kFrameRate))) {
                if (label != previous)
                    ++heard.turns;
                previous = label;
            }
        }
        start = end;
    }
    const double ghostFrames = std::min(kGhostSeconds * kFrameRate, kGhostShare * double(speech));
    int fewest = std::numeric_limits<int>::max();
    for (const std::optional<Heard> &heard : speakers)
        if (heard)
            fewest = std::min(fewest, double(heard->voiced) < ghostFrames ? heard->runs : heard->turns);
    return speakers.empty() ? 0 : fewest;
}

// One round of resegmentation: a mixture per speaker from the frames where its voice was heard (a
// pause is no one's voice), then the most likely speaker sequence over the speech. A speaker with
// almost no speech is a cluster of odd pieces, not a voice: it gets no mixture, so its frames go to
// the voices, unless fewer than `keepAtLeast` speakers would remain. With `ghostsOnly` and no
// speaker to leave out, nothing is done and the result is empty. With `alike`, the frames it
// leaves out (0) tell no speaker apart.
inline std::vector<int> resegmentSpeakers(const FrameFeatures &features, const std::vector<SpeechRegion> &regions,
                                          const std::vector<int> &frameLabels, const std::vector<char> &heard,
                                          int keepAtLeast, bool ghostsOnly = false,
                                          const std::vector<char> *alike = nullptr)
{
    std::vector<int> labels = frameLabels;
    const int speakers = compactSpeakerLabels(labels);
    std::vector<std::vector<int>> frames(static_cast<std::size_t>(speakers));
    std::size_t speech = 0;
    for (int f = 0; f < int(labels.size()); ++f)
        if (labels[std::size_t(f)] >= 0 && heard[std::size_t(f)]) {
            frames[std::size_t(labels[std::size_t(f)])].push_back(f);
            ++speech;
        }
    std::vector<int> bySpeech(static_cast<std::size_t>(speakers));
    std::iota(bySpeech.begin(), bySpeech.end(), 0);
    std::stable_sort(bySpeech.begin(), bySpeech.end(),
                     [&](int a, int b) { return frames[std::size_t(a)].size() > frames[std::size_t(b)].size(); });
    const double ghostFrames = std::min(kGhostSeconds * kFrameRate, kGhostShare * double(speech));
    std::vector<SpeakerMixture> mixtures;
    for (int rank = 0; rank < speakers; ++rank) {
        const std::vector<int> &own = frames[std::size_t(bySpeech[std::size_t(rank)])];
        if (rank >= keepAtLeast && double(own.size()) < ghostFrames)
            break;
        mixtures.emplace_back(features, own, kMixtureComponents);
    }
    if (ghostsOnly && int(mixtures.size()) == speakers)
        return {};
    std::vector<int> result = resegmentFrames(features, regions, mixtures, kSwitchPenalty, alike);
    if (alike)
        joinBriefTurns(regions, *alike, result);
    compactSpeakerLabels(result);
    return result;
}

// A pause between two speakers is not speech: only a pause inside one speaker's turn is bridged. The
// speaker on either side is the one of most of the voice heard there, so that a change of speaker a
// few frames late still leaves the pause out.
inline void leavePausesBetweenSpeakersOut(const std::vector<SpeechRegion> &regions, const std::vector<char> &heard,
                                          std::vector<int> &frameLabels)
{
    // The speaker of most of the labelled frames in [from, to); -1 when none is labelled.
    std::vector<int> tally;
    const auto mainSpeaker = [&](int from, int to) {
        tally.clear();
        for (int frame = from; frame < to; ++frame)
            if (const int label = frameLabels[std::size_t(frame)]; label >= 0) {
                if (std::size_t(label) >= tally.size())
                    tally.resize(std::size_t(label) + 1, 0);
                ++tally[std::size_t(label)];
            }
        const auto top = std::max_element(tally.begin(), tally.end());
        return top == tally.end() || *top == 0 ? -1 : int(top - tally.begin());
    };
    for (const SpeechRegion &region : regions) {
        // Runs of heard frames: [start, end).
        std::vector<std::pair<int, int>> runs;
        for (int frame = region.startFrame; frame < region.endFrame; ++frame) {
            if (!heard[std::size_t(frame)])
                continue;
            if (!runs.empty() && runs.back().second == frame)
                ++runs.back().second;
            else
                runs.emplace_back(frame, frame + 1);
        }
        std::vector<int> speakers;
        for (const auto &[start, end] : runs)
            speakers.push_back(mainSpeaker(start, end));
        for (std::size_t r = 1; r < runs.size(); ++r)
            if (speakers[r - 1] != speakers[r])
                std::fill(frameLabels.begin() + runs[r - 1].second, frameLabels.begin() + runs[r].first, -1);
    }
}

// Calls `turn(label, start, end)` for every run of one speaker in the first `frames` labels, pauses
// (-1) left aside.
template<typename Turn>
void forEachTurn(const std::vector<int> &frameLabels, int frames, Turn &&turn)
{
    for (int start = 0; start < frames;) {
        const int label = frameLabels[std::size_t(start)];
        int end = start + 1;
        while (end < frames && frameLabels[std::size_t(end)] == label)
            ++end;
        if (label >= 0)
            turn(label, start, end);
        start = end;
    }
}

// Runs of one speaker inside the speech, cut into even pieces of about 1.5 s.
inline std::vector<SpeechPiece> piecesOfTurns(const std::vector<int> &frameLabels)
{
    std::vector<SpeechPiece> pieces;
    const int target = int(kPieceSeconds * kFrameRate);
    forEachTurn(frameLabels, int(frameLabels.size()), [&](int, int start, int end) {
        const int length = end - start;
        const int count = std::max(1, int(std::lround(double(length) / target)));
        for (int i = 0; i < count; ++i)
            pieces.push_back({start + int(std::int64_t(length) * i / count),
                              start + int(std::int64_t(length) * (i + 1) / count), 0, length});
    });
    return pieces;
}

// How clearly each piece sits with its own speaker: its cosine distance to the nearest other
// speaker's centroid against the one to its own, -1..1 (the centroids weigh the pieces by length).
inline std::vector<float> pieceSilhouettes(const std::vector<float> &embeddings, int dims,
                                           const std::vector<SpeechPiece> &pieces, const std::vector<int> &labels,
                                           int clusters)
{
    std::vector<float> centroids(std::size_t(clusters) * std::size_t(dims), 0.0f);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        float *c = centroids.data() + std::size_t(labels[p]) * std::size_t(dims);
        const float *e = embeddings.data() + p * std::size_t(dims);
        const float length = float(pieces[p].endFrame - pieces[p].startFrame);
        for (int k = 0; k < dims; ++k)
            c[k] += e[k] * length;
    }
    for (int c = 0; c < clusters; ++c)
        normalise(centroids.data() + std::size_t(c) * std::size_t(dims), dims);
    std::vector<float> scores(pieces.size(), 0.0f);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const float *e = embeddings.data() + p * std::size_t(dims);
        const float own = 1.0f - dot(e, centroids.data() + std::size_t(labels[p]) * std::size_t(dims), dims);
        float other = std::numeric_limits<float>::infinity();
        for (int c = 0; c < clusters; ++c)
            if (c != labels[p])
                other = std::min(other, 1.0f - dot(e, centroids.data() + std::size_t(c) * std::size_t(dims), dims));
        scores[p] = std::isfinite(other) ? (other - own) / std::max({own, other, 1e-6f}) : 1.0f - own;
    }
    return scores;
}

// How well the speakers' turns separate: their pieces' silhouettes, weighed by length.
inline double turnSeparation(const FrameFeatures &features, const std::vector<int> &frameLabels)
{
    const std::vector<SpeechPiece> pieces = piecesOfTurns(frameLabels);
    if (pieces.empty())
        return -1;
    std::vector<int> labels(pieces.size(), 0);
    for (std::size_t p = 0; p < pieces.size(); ++p)
        labels[p] = frameLabels[std::size_t(pieces[p].startFrame)];
    const int clusters = *std::max_element(labels.begin(), labels.end()) + 1;
    const std::vector<float> scores
            = pieceSilhouettes(embedPieces(features, pieces), kEmbeddingDims, pieces, labels, clusters);
    double weighted = 0, total = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const double length = pieces[p].endFrame - pieces[p].startFrame;
        weighted += scores[p] * length;
        total += length;
    }
    return weighted / total;
}

// How surely each speaker's pitch tells it from every other speaker's, 0..1: 0 where the middles
// of two speakers' pitch (semitones, over the voiced frames where their voice was heard) lie within
// their spreads, as one voice's do from sentence to sentence; 1 where they lie twice as far apart.
// A speaker with too few voiced frames is not told apart by pitch.
inline std::vector<double> pitchSeparation(const FrameFeatures &features, const std::vector<int> &frameLabels,
                                           const std::vector<char> &heard, int speakers)
{
    constexpr std::size_t kFewestVoicedFrames = 100;
    constexpr double kNarrowestHalfSpread = 0.5; // semitones
    std::vector<std::vector<float>> semitones(static_cast<std::size_t>(speakers));
    for (int f = 0; f < int(frameLabels.size()) && f < features.frames; ++f)
        if (const int label = frameLabels[std::size_t(f)];
            label >= 0 && label < speakers && heard[std::size_t(f)] && features.pitchHz[std::size_t(f)] > 0)
            semitones[std::size_t(label)].push_back(12.0f * std::log2(features.pitchHz[std::size_t(f)]));
    std::vector<double> middle(std::size_t(speakers), 0.0), halfSpread(std::size_t(speakers), 0.0);
    std::vector<char> known(std::size_t(speakers), 0);
    for (int c = 0; c < speakers; ++c) {
        std::vector<float> &values = semitones[std::size_t(c)];
        if (values.size() < kFewestVoicedFrames)
            continue;
        known[std::size_t(c)] = 1;
        middle[std::size_t(c)] = percentile(values, 0.5);
        halfSpread[std::size_t(c)]
                = std::max(kNarrowestHalfSpread, 0.5 * double(percentile(values, 0.75) - percentile(values, 0.25)));
    }
    std::vector<double> separation(std::size_t(speakers), 0.0);
    for (int c = 0; c < speakers; ++c) {
        if (!known[std::size_t(c)])
            continue;
        double least = 1.0;
        for (int d = 0; d < speakers && least > 0; ++d) {
            if (d == c)
                continue;
            if (!known[std::size_t(d)]) {
                least = 0;
                break;
            }
            const double apart = std::fabs(middle[std::size_t(c)] - middle[std::size_t(d)])
                    / (halfSpread[std::size_t(c)] + halfSpread[std::size_t(d)]);
            least = std::min(least, std::clamp(apart - 1.0, 0.0, 1.0));
        }
        separation[std::size_t(c)] = speakers > 1 ? least : 0.0;
    }
    return separation;
}

// Changes of speaker inside the speech regions: `inside` where the voice before the change was
// heard less than a pause ago, `atPauses` after a pause or across regions.
struct SpeakerChanges
{
    int inside = 0;
    int atPauses = 0;
};

inline SpeakerChanges countSpeakerChanges(const std::vector<SpeechRegion> &regions, const std::vector<int> &frameLabels)
{
    SpeakerChanges changes;
    const int pause = int(kLeastPauseSeconds * kFrameRate);
    int last = -1, lastFrame = -1;
    for (const SpeechRegion &region : regions)
        for (int f = region.startFrame; f < region.endFrame && f < int(frameLabels.size()); ++f) {
            const int label = frameLabels[std::size_t(f)];
            if (label < 0)
                continue;
            if (last >= 0 && label != last) {
                if (f - lastFrame <= pause && lastFrame >= region.startFrame)
                    ++changes.inside;
                else
                    ++changes.atPauses;
            }
            last = label;
            lastFrame = f;
        }
    return changes;
}

// The middle half of the pitch over all the voice heard (semitones, voiced frames): one voice's
// pitch moves within a few semitones, a low and a high voice together span many more.
inline double pitchMiddleHalfSpread(const FrameFeatures &features, const std::vector<int> &frameLabels,
                                    const std::vector<char> &heard)
{
    std::vector<float> semitones;
    for (int f = 0; f < int(frameLabels.size()) && f < features.frames; ++f)
        if (frameLabels[std::size_t(f)] >= 0 && heard[std::size_t(f)] && features.pitchHz[std::size_t(f)] > 0)
            semitones.push_back(12.0f * std::log2(features.pitchHz[std::size_t(f)]));
    if (semitones.empty())
        return 0;
    return double(percentile(semitones, 0.75) - percentile(semitones, 0.25));
}

// The pieces' cepstral means and spreads and their pitch.
struct CepstralEmbedding
{
    [[nodiscard]] int dims() const { return kEmbeddingDims; }
    [[nodiscard]] std::vector<float> embed(const FrameFeatures &features, const std::vector<SpeechPiece> &pieces) const
    {
        return embedPieces(features, pieces);
    }
};

// What the classical stages after the speech runs read: the recording's features and
// configuration, the runs and the frames where a voice was heard in them, and how a piece is
// embedded.
template<typename Embedding>
struct ClassicalSpeech
{
    const FrameFeatures &features;
    const OfflineDiarizerConfig &config;
    const Embedding &embedding;
    std::vector<SpeechRegion> regions;
    std::vector<char> heard;
    std::vector<char> voice; // the frames heard, less the quiet ends of each region

    [[nodiscard]] int dims() const { return embedding.dims(); }

    [[nodiscard]] std::vector<float> embed(const std::vector<SpeechPiece> &pieces) const
    {
        return embedding.embed(features, pieces);
    }

    // The clustering the configuration asks for: its threshold and its counts.
    [[nodiscard]] ClusteringOptions clustering() const
    {
        return {.threshold = float(config.clusteringThreshold),
                .minSpeakers = config.minSpeakers,
                .maxSpeakers = config.maxSpeakers,
                .exactSpeakers = config.numSpeakers};
    }

    // The fewest speakers the result keeps, whatever their speech.
    [[nodiscard]] int keepAtLeast() const
    {
        return std::max(1, config.numSpeakers.value_or(config.minSpeakers.value_or(1)));
    }
};

// Stage 1, speech runs: the runs both diarizers start from, or with `onlyFrames` the runs of those
// frames alone (one speaker's voice, looked at apart from the others), none shorter than a blip.
template<typename Embedding>
ClassicalSpeech<Embedding> classicalSpeechRuns(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                               const Embedding &embedding, const std::vector<char> *onlyFrames)
{
    ClassicalSpeech<Embedding> speech{.features = features, .config = config, .embedding = embedding};
    speech.regions = speechRuns(features, config, &speech.heard);
    if (onlyFrames) {
        std::vector<SpeechRegion> kept;
        for (const SpeechRegion &region : speech.regions)
            for (int f = region.startFrame; f < region.endFrame;) {
                while (f < region.endFrame && !(*onlyFrames)[std::size_t(f)])
                    ++f;
                const int start = f;
                while (f < region.endFrame && (*onlyFrames)[std::size_t(f)])
                    ++f;
                if (f - start >= kMinSpeechFrames)
                    kept.push_back({start, f});
            }
        speech.regions = std::move(kept);
        for (std::size_t f = 0; f < speech.heard.size(); ++f)
            speech.heard[f] = char(speech.heard[f] && (*onlyFrames)[f]);
    }
    speech.voice = withoutQuietRegionEnds(features, speech.regions, speech.heard);
    return speech;
}

// Stages 3 and 4 over one set of pieces, the reassignment's first pass after them: the pieces
// embedded and clustered, then the speech taken frame by frame by the speakers' mixtures, the
// pauses between two speakers left out. Each frame's speaker, -1 in a pause. With `wholeTurns`,
// the pieces are cut from turns found earlier; with `alike`, the frames it leaves out tell no
// speaker apart when the speech is taken.
template<typename Embedding>
std::vector<int> assignSpeakers(const ClassicalSpeech<Embedding> &speech, const std::vector<SpeechPiece> &pieces,
                                const ClusteringOptions &clustering, SpeakerCountChoice &countChoice, bool wholeTurns,
                                const std::vector<char> *alike = nullptr)
{
    const FrameFeatures &features = speech.features;
    const int dims = speech.dims();
    std::vector<int> frameLabels(std::size_t(features.frames), -1);
    if (pieces.empty())
        return frameLabels;
    const std::vector<float> embeddings = speech.embed(pieces);

    // Pieces too short for a trustworthy embedding are left out of the clustering and take the
    // nearest speaker afterwards.
    const int shortest = int(std::lround(speech.config.minSegmentDurationForEmbedding * kFrameRate));
    std::vector<std::size_t> used;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (pieces[p].endFrame - pieces[p].startFrame >= shortest)
            used.push_back(p);
    if (used.empty()) {
        used.resize(pieces.size());
        std::iota(used.begin(), used.end(), 0);
    }
    // A turn shorter than a piece is mostly the start or the end of an utterance cut off by a
    // speaker change found there: such pieces sound alike by where they sit in an utterance,
    // whoever speaks, and pulled the clustering apart by place (one reader split into clip
    // starts and clip ends). Where the turns of at least a piece's length hold most of the
    // speech, only they are clustered; the short ones take the nearest speaker afterwards.
    // Where they do not (replies of a word or two), a long turn is more likely two voices
    // whose change was missed, and every piece counts.
    if (wholeTurns) {
        std::vector<std::size_t> whole;
        double wholeFrames = 0, usedFrames = 0;
        for (std::size_t p : used) {
            const int length = pieces[p].endFrame - pieces[p].startFrame;
            usedFrames += length;
            if (pieces[p].stretchFrames >= int(kPieceSeconds * kFrameRate)) {
                whole.push_back(p);
                wholeFrames += length;
            }
        }
        if (whole.size() >= 2 && wholeFrames >= kWholeTurnShare * usedFrames)
            used = std::move(whole);
    }
    std::vector<float> usedEmbeddings;
    usedEmbeddings.reserve(used.size() * std::size_t(dims));
    for (std::size_t p : used)
        usedEmbeddings.insert(usedEmbeddings.end(), embeddings.begin() + std::ptrdiff_t(p * std::size_t(dims)),
                              embeddings.begin() + std::ptrdiff_t((p + 1) * std::size_t(dims)));
    const std::vector<int> usedLabels = clusterEmbeddings(usedEmbeddings, dims, clustering, &countChoice);
    const std::vector<int> labels = nearestSpeakers(embeddings, dims, used, usedLabels);

    for (std::size_t p = 0; p < pieces.size(); ++p)
        std::fill(frameLabels.begin() + pieces[p].startFrame, frameLabels.begin() + pieces[p].endFrame, labels[p]);
    const int found = speakerCount(frameLabels);
    for (int round = 0; round < kResegmentationRounds && found <= kMostResegmentedSpeakers; ++round) {
        std::vector<int> resegmented
                = resegmentSpeakers(features, speech.regions, frameLabels, speech.heard, found, false, alike);
        if (speakerCount(resegmented) < found)
            break;
        frameLabels = std::move(resegmented);
    }

    leavePausesBetweenSpeakersOut(speech.regions, speech.heard, frameLabels);
    return frameLabels;
}

// Stage 4, the count found (no count given) checked on cleaner pieces: the turns found are one
// voice each, without the pauses between speakers. Where they are told apart by fewer speakers,
// fewer it is. The check weighs its counts as the first look does, a clear eigengap included: by
// the silhouette alone it would join two alike voices that the first look kept apart. Where the
// eigengap did not clearly settle the first count, the check also looks one speaker above it:
// pieces cut across overlaps and utterance ends blur two alike voices (two male voices beside a
// female one) in the first look, and its silhouette joined them where the turns tell them apart
// clearly.
template<typename Embedding>
void checkSpeakerCount(const ClassicalSpeech<Embedding> &speech, std::vector<int> &frameLabels,
                       SpeakerCountChoice &countChoice)
{
    const OfflineDiarizerConfig &config = speech.config;
    ClusteringOptions clustering = speech.clustering();
    const int found = speakerCount(frameLabels);
    const int most = found + (countChoice.margin < kClearEigengap ? 1 : 0);
    clustering.maxSpeakers = std::min(most, config.maxSpeakers.value_or(most));
    SpeakerCountChoice checkedChoice;
    std::vector<int> checked = assignSpeakers(speech, piecesOfTurns(frameLabels), clustering, checkedChoice, true);
    const int checkedCount = speakerCount(checked);
    if (checkedCount > found) {
        // The cleaner look told apart two voices that the first one joined: its count and its
        // weighing of the counts stand, where every speaker is heard in a few turns and the
        // turns of the first look mostly stay whole. A speaker of one or two turns is more
        // likely a recording that differs than a voice; speakers that share most of one
        // speaker's turns are one voice cut in two (under noise and reverb, a voice's loud and
        // quiet stretches).
        if (fewestTurnsOfASpeaker(checked) >= kFewestTurnsOfAnAddedSpeaker
            && dividedTurnShare(frameLabels, checked) <= kMostDividedTurnShare) {
            frameLabels = std::move(checked);
            countChoice = checkedChoice;
            // A speaker added at the most the check could look at, its silhouette still rising,
            // is no count found, as in the first look: the count stays in doubt. A person who only
            // answers briefly between another's long turns was heard as a third speaker this way
            // (cut from the talker's voice, 18-20 % of the speech), at a margin of 0.77-0.80 that
            // made the whole split look sure.
            if (countChoice.mostAllowed)
                countChoice.margin = 0;
        }
    } else if (checkedCount < found) {
        // The two looks disagreed on the count: it stays in doubt. The turns of the smaller
        // count are cleaner again, and are checked once more, never above it.
        frameLabels = std::move(checked);
        countChoice = checkedChoice;
        countChoice.margin = 0;
        const int fallen = speakerCount(frameLabels);
        clustering.maxSpeakers = std::min(fallen, config.maxSpeakers.value_or(fallen));
        SpeakerCountChoice againChoice;
        std::vector<int> again = assignSpeakers(speech, piecesOfTurns(frameLabels), clustering, againChoice, true);
        if (speakerCount(again) < fallen) {
            frameLabels = std::move(again);
            countChoice = againChoice;
            countChoice.margin = 0;
        }
    } else if (checkedChoice.weighed && !checkedChoice.mostAllowed) {
        // Both looks agree; the cleaner one may see the count more clearly. A check that had
        // only the first count to choose could not disagree, and says nothing; nor does one
        // whose silhouette still rose at the first count, the most it could look at.
        countChoice.margin = std::max(countChoice.margin, checkedChoice.margin);
    }
}

// The turns found clustered again at the count of `clustering` (an exact one), as the check does.
template<typename Embedding>
void clusterTurnsAgain(const ClassicalSpeech<Embedding> &speech, const ClusteringOptions &clustering,
                       std::vector<int> &labels)
{
    const int given = speakerCount(labels);
    SpeakerCountChoice checkedChoice;
    std::vector<int> checked = assignSpeakers(speech, piecesOfTurns(labels), clustering, checkedChoice, true);
    if (speakerCount(checked) == given)
        labels = std::move(checked);
}

// The count settled, the turns are clustered once more at that count, and the pauses inside a
// turn are left to the turn around them: scored by the speakers' mixtures (never trained on a
// pause), the pauses between words of one voice under noise and reverb fitted the other
// voice's better and took a quiet sound on either side with them. So are the quiet ends of a
// region (a breath, a decay, the room of a recording before and after the voice): scored by
// the mixtures, they went to whichever speaker's recordings sounded more like that room.
template<typename Embedding>
void settleSpeakers(const ClassicalSpeech<Embedding> &speech, const ClusteringOptions &clustering,
                    std::vector<int> &labels)
{
    const int settled = speakerCount(labels);
    ClusteringOptions atCount = clustering;
    atCount.exactSpeakers = settled;
    SpeakerCountChoice againChoice;
    std::vector<int> again = assignSpeakers(speech, piecesOfTurns(labels), atCount, againChoice, true, &speech.voice);
    if (speakerCount(again) == settled)
        labels = std::move(again);
}

// Stage 4, the clustering settled: the turns of the count found (or given) settled, and with the
// count found rather than given, the speech also split at that count from the start, as with the
// count given; of the two, the one whose turns separate better stands. The partition reached
// through another count keeps what that count's clusters drew apart: one clip of a real reader,
// repeated, kept as a speaker while the two voices were joined.
template<typename Embedding>
void settleClustering(const ClassicalSpeech<Embedding> &speech, const std::vector<SpeechPiece> &pieces,
                      std::vector<int> &frameLabels)
{
    const ClusteringOptions clustering = speech.clustering();
    settleSpeakers(speech, clustering, frameLabels);
    if (speech.config.numSpeakers)
        return;
    const int settled = speakerCount(frameLabels);
    ClusteringOptions atCount = clustering;
    atCount.exactSpeakers = settled;
    SpeakerCountChoice freshChoice;
    std::vector<int> fresh = assignSpeakers(speech, pieces, atCount, freshChoice, false);
    if (speakerCount(fresh) == settled) {
        clusterTurnsAgain(speech, atCount, fresh);
        settleSpeakers(speech, atCount, fresh);
    }
    if (speakerCount(fresh) == settled
        && turnSeparation(speech.features, fresh) > turnSeparation(speech.features, frameLabels))
        frameLabels = std::move(fresh);
}

// Stage 5, reassignment: speakers with almost no speech are left out, their speech going to the
// voices.
template<typename Embedding>
void leaveGhostSpeakersOut(const ClassicalSpeech<Embedding> &speech, std::vector<int> &frameLabels)
{
    for (int round = 0; round < kResegmentationRounds && speakerCount(frameLabels) <= kMostResegmentedSpeakers;
         ++round) {
        std::vector<int> resegmented = resegmentSpeakers(speech.features, speech.regions, frameLabels, speech.heard,
                                                         speech.keepAtLeast(), true);
        if (resegmented.empty())
            break;
        frameLabels = std::move(resegmented);
        leavePausesBetweenSpeakersOut(speech.regions, speech.heard, frameLabels);
    }
}

// How far the whole speech runs of a second or more stand apart when split in two: the mean
// silhouette of their embeddings clustered as two speakers, or nothing where too few runs are
// long enough to tell. A run carries a whole sentence, or a whole turn where two voices take
// turns, so what it says evens out and its voice is left.
template<typename Embedding>
std::optional<double> wholeRunSeparation(const ClassicalSpeech<Embedding> &speech)
{
    std::vector<SpeechPiece> runs;
    for (const SpeechRegion &region : speech.regions)
        if (region.endFrame - region.startFrame >= kShortestWholeRunFrames)
            runs.push_back({region.startFrame, region.endFrame, 0, region.endFrame - region.startFrame});
    const int n = int(runs.size());
    if (n < kFewestWholeRuns)
        return std::nullopt;
    const std::vector<float> embeddings = embedPieces(speech.features, runs);
    ClusteringOptions two;
    two.exactSpeakers = 2;
    const std::vector<int> labels = clusterEmbeddings(embeddings, kEmbeddingDims, two);
    std::vector<float> distance(std::size_t(n) * std::size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            distance[std::size_t(i) * std::size_t(n) + std::size_t(j)] = 1.0f
                    - dot(embeddings.data() + std::size_t(i) * kEmbeddingDims,
                          embeddings.data() + std::size_t(j) * kEmbeddingDims, kEmbeddingDims);
    return meanSilhouette(distance, labels);
}

// Stage 5, reassignment: one voice cut by what it says is one speaker, in doubt. Two voices take
// turns, mostly after a pause, while the speakers of one voice split by its sounds change inside
// the speech, again and again, with no pitch to tell them apart (a memo of six sentences changed
// speaker 47 times inside them and 4 times at a pause, a memo of short sentences 5 times inside
// and 4 at a pause; two voices of a meeting at most 5 times inside their speech, against 8 to 26
// times at a pause).
template<typename Embedding>
void joinOneVoiceCutBySounds(const ClassicalSpeech<Embedding> &speech, std::vector<int> &frameLabels,
                             SpeakerCountChoice &countChoice)
{
    if (speech.config.numSpeakers || speakerCount(frameLabels) < 2)
        return;
    const SpeakerChanges changes = countSpeakerChanges(speech.regions, frameLabels);
    const std::vector<double> told
            = pitchSeparation(speech.features, frameLabels, speech.heard, speakerCount(frameLabels));
    if (changes.inside >= kLeastChangesInsideOneVoice && changes.inside > changes.atPauses
        && pitchMiddleHalfSpread(speech.features, frameLabels, speech.heard) < kWidestPitchSpreadOfOneVoice
        && std::none_of(told.begin(), told.end(), [](double separation) { return separation > 0; })) {
        for (int &label : frameLabels)
            if (label >= 0)
                label = 0;
        // The cue tells a split that cut inside the speech, not one voice for sure: two alike
        // voices whose split failed that way (three speakers in an AAC copy) were joined too.
        countChoice.margin = 0;
    }
}

template<typename Embedding>
std::vector<RawDiarizationSegment> diarizeSpeech(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                                 const Embedding &embedding, const std::vector<char> *onlyFrames);

// Stage 5, reassignment: two alike voices beside an unlike one told apart. The file's spread is
// mostly the unlike voice's, and the pieces of the alike two, standardised over it, sat together
// as one speaker (two male voices beside a female one in short turns). Where the pitch tells every
// speaker from the others (none is one voice cut in two: short replies found as three speakers
// were cut into four), a speaker that holds more than an even share of the speech, as two voices'
// speech does, is looked at alone, its pieces standardised over themselves. Where it comes back as
// two speakers that take turns, changing at a pause and almost never inside the speech (the male
// pair: 13 times at a pause, never inside), it was two voices. One voice looked at alone and cut
// in two changed inside its speech too (2 of 5 up to 2 of 11 times at a pause, each voice of two
// in short turns, its AAC copies included). The turns hold where the share does not: in an AAC
// copy at 44.1 kHz 128 kb/s (the import's own export) the male pair split 32/68 %, with 12
// changes at a pause and one inside, and the look at one voice alone never took turns so,
// whatever its share.
template<typename Embedding>
void splitAlikeVoices(const ClassicalSpeech<Embedding> &speech, std::vector<int> &frameLabels)
{
    const FrameFeatures &features = speech.features;
    const int found = speakerCount(frameLabels);
    const std::vector<double> told = pitchSeparation(features, frameLabels, speech.heard, found);
    if (speech.config.numSpeakers || found < 2
        || !std::all_of(told.begin(), told.end(), [](double separation) { return separation > 0; }))
        return;
    std::vector<double> heardOf(std::size_t(found), 0.0);
    for (const int label : frameLabels)
        if (label >= 0)
            ++heardOf[std::size_t(label)];
    const double evenShare = std::accumulate(heardOf.begin(), heardOf.end(), 0.0) / found;
    int next = found;
    for (int c = 0; c < found; ++c) {
        if (heardOf[std::size_t(c)] <= evenShare)
            continue;
        std::vector<char> own(frameLabels.size(), 0);
        for (std::size_t f = 0; f < frameLabels.size(); ++f)
            own[f] = char(frameLabels[f] == c);
        const std::vector<RawDiarizationSegment> alone = diarizeSpeech(features, speech.config, speech.embedding, &own);
        // The speaker's speech as the look alone labels it: 0 and 1, -1 elsewhere.
        std::vector<int> split(frameLabels.size(), -1);
        QStringList names;
        for (const RawDiarizationSegment &turn : alone) {
            if (!names.contains(turn.speakerLabel))
                names.append(turn.speakerLabel);
            const int from = std::max(0, int(std::lround(turn.startTime * kFrameRate)));
            const int to = std::min(int(frameLabels.size()), int(std::lround(turn.endTime * kFrameRate)));
            for (int f = from; f < to; ++f)
                if (own[std::size_t(f)])
                    split[std::size_t(f)] = int(names.indexOf(turn.speakerLabel));
        }
        if (names.size() != 2)
            continue;
        const auto second = double(std::count(split.begin(), split.end(), 1));
        const auto first = double(std::count(split.begin(), split.end(), 0));
        const SpeakerChanges changes = countSpeakerChanges(speech.regions, split);
        if (std::min(first, second) < kLeastShareOfTwoAlikeVoices * (first + second)
            || changes.atPauses < kLeastChangesOfTwoAlikeVoices
            || changes.inside * kChangesAtPausesPerInsideOfTwoVoices > changes.atPauses)
            continue;
        for (std::size_t f = 0; f < frameLabels.size(); ++f)
            if (split[f] == 1)
                frameLabels[f] = next;
        ++next;
    }
    if (next > found) {
        // The turns are clustered once more at the new count, unless the look alone's own
        // split separates them better: over the file's spread the two male voices of an AAC
        // copy, split 32/68 % alone, were clustered back into a rougher split (DER 7.9 %
        // against 1.4 % for the look's own).
        compactSpeakerLabels(frameLabels);
        std::vector<int> settled = frameLabels;
        settleSpeakers(speech, speech.clustering(), settled);
        if (turnSeparation(features, settled) >= turnSeparation(features, frameLabels))
            frameLabels = std::move(settled);
    }
}

// The turns as pieces of at most about 1.5 s, each with its speaker and its score.
struct ScoredPieces
{
    std::vector<SpeechPiece> pieces;
    std::vector<int> labels; // each piece's speaker, 0..
    std::vector<float> quality; // 0..1
    int speakers = 0;
};

// Stage 6, flag: each piece of the turns scored by how clearly its embedding sits with its own
// speaker, lowered throughout by the doubt over the count and over the speakers with little speech.
template<typename Embedding>
ScoredPieces scoreTurnPieces(const ClassicalSpeech<Embedding> &speech, const std::vector<int> &frameLabels,
                             const SpeakerCountChoice &countChoice)
{
    const FrameFeatures &features = speech.features;
    const OfflineDiarizerConfig &config = speech.config;
    ScoredPieces scored;
    scored.pieces = piecesOfTurns(frameLabels);
    const std::vector<SpeechPiece> &turnPieces = scored.pieces;
    const std::vector<float> turnEmbeddings = speech.embed(turnPieces);
    std::vector<int> &labels = scored.labels;
    labels.assign(turnPieces.size(), 0);
    for (std::size_t p = 0; p < turnPieces.size(); ++p)
        labels[p] = frameLabels[std::size_t(turnPieces[p].startFrame)];
    const int clusters = turnPieces.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
    scored.speakers = clusters;
    if (clusters == 0)
        return scored;
    std::vector<double> spoken(std::size_t(clusters), 0.0);
    for (std::size_t p = 0; p < turnPieces.size(); ++p)
        spoken[std::size_t(labels[p])] += turnPieces[p].endFrame - turnPieces[p].startFrame;
    std::vector<float> &quality = scored.quality;
    quality = pieceSilhouettes(turnEmbeddings, speech.dims(), turnPieces, labels, clusters);
    for (float &score : quality)
        score = std::clamp(score, 0.0f, 1.0f);
    // One speaker: no turn can belong to another, so each is as sure as the count (a memo told one
    // speaker came back as one, but its turns scored 0.11-0.15 by their spread around the one
    // centroid, and the result was flagged as a mix-up of speakers it did not have).
    if (clusters == 1)
        std::fill(quality.begin(), quality.end(), 1.0f);

    // Doubt lowers every score: a count that was forced or barely preferred, unless the speaker's
    // pitch tells it from every other speaker, and speakers with little speech (a voice split in
    // two leaves a thin speaker behind).
    const double totalSpeech = std::accumulate(spoken.begin(), spoken.end(), 0.0);
    const double fairShare = totalSpeech / clusters;
    const std::vector<double> toldByPitch = pitchSeparation(features, frameLabels, speech.heard, clusters);
    // The cepstra carry the recording as well as the voice; the pitch hardly carries the
    // recording. Where the pitch tells no speaker from the others, the speakers may be
    // recordings rather than voices (one reader's clips found as three or four speakers with a
    // clear eigengap), so such a count lends no trust, with one exception: two speakers found
    // on their own. One voice split in two never had an eigengap that preferred two (margin 0
    // for the lone reader, its short clips and the audiobook reader in every order measured),
    // while two voices of like pitch do (0.48-0.50 for espeak-ng's "en-us" with "en+m7" and
    // "en+f3" with "en+f5", both split without an error, whose quality fell to 0.13-0.14 and
    // flagged a clean meeting). A count the caller gave has its margin by decree, not by the
    // eigengap, and still lends nothing without the pitch.
    // Two voices of like pitch take turns, and the espeak-ng pairs held 48-52 % of the speech each;
    // one voice split by what it says was cut lopsided (memos of one voice: 64/36 and 80/20 %, at
    // eigengap margins of 0.50-0.53, as high as those pairs'). Only a split with the smaller
    // speaker at kFairestSplitShare or more lends its margin without the pitch.
    const bool toldApartByPitch
            = clusters < 2 || std::any_of(toldByPitch.begin(), toldByPitch.end(), [](double told) { return told > 0; });
    const bool evenSplit = clusters == 2 && std::min(spoken[0], spoken[1]) >= kFairestSplitShare * totalSpeech;
    const bool countTellsVoices = toldApartByPitch || (!config.numSpeakers && evenSplit);
    double countTrust = countTellsVoices ? std::min(1.0, 2.0 * countChoice.margin) : 0.0;
    // One speaker found on its own, a voice joined after its split cut inside the speech
    // included, is sure where its whole runs show one voice: split in two, the sentences of a memo
    // sat together (silhouette 0.14-0.20 in every encoding measured), while the turns of the male
    // pairs joined the same way stood apart (0.26-0.40).
    if (clusters == 1 && !config.numSpeakers) {
        const std::optional<double> runsApart = wholeRunSeparation(speech);
        if (runsApart && *runsApart < kMostRunSeparationOfOneVoice)
            countTrust = 1.0;
    }
    // Held to a given count, a split that leaves a speaker with under half an even share has more
    // likely carved a few odd pieces off one voice than found the other (told two speakers, the
    // real reader and another speaker were split 84-91 % to 9-16 % where the split missed, 51-61
    // to 39-49 % where it held): every speaker's turns are then in doubt, not only the thin one's.
    double leastSupport = 1.0;
    if (config.numSpeakers) {
        for (int c = 0; c < clusters; ++c)
            leastSupport = std::min(leastSupport, spoken[std::size_t(c)] / (kThinGivenCountShare * fairShare));
    }
    std::vector<double> trust(std::size_t(clusters), 0.0);
    for (int c = 0; c < clusters; ++c) {
        const double support = config.numSpeakers
                ? leastSupport
                : std::min(1.0, spoken[std::size_t(c)] / (kThinClusterShare * fairShare));
        trust[std::size_t(c)] = (0.2 + 0.8 * std::max(countTrust, toldByPitch[std::size_t(c)])) * (0.5 + 0.5 * support);
    }
    for (std::size_t p = 0; p < turnPieces.size(); ++p)
        quality[p] *= float(trust[std::size_t(labels[p])]);
    return scored;
}

// The scored pieces as the result's turns: neighbouring pieces of one speaker are one turn, the
// turns finished (finishTurns: the room and the decay around each voice, a turn too brief for a
// word given to its neighbour, two turns of one speaker that then meet one). Speakers named by
// first appearance; each turn scored by its pieces, weighed by length.
inline std::vector<RawDiarizationSegment> turnsOfPieces(const FrameFeatures &features,
                                                        const OfflineDiarizerConfig &config, const ScoredPieces &scored)
{
    std::vector<RawDiarizationSegment> result;
    const std::vector<SpeechPiece> &turnPieces = scored.pieces;
    const std::vector<int> &labels = scored.labels;
    const std::vector<float> &quality = scored.quality;
    if (scored.speakers == 0)
        return result;
    const int gapFrames = int(std::lround(config.postProcessingMinGap * kFrameRate));
    struct Turn
    {
        int label;
        int start, end;
        double qualitySum, length;
    };
    std::vector<Turn> turns;
    for (std::size_t p = 0; p < turnPieces.size(); ++p) {
        const int label = labels[p];
        const SpeechPiece &piece = turnPieces[p];
        const double length = piece.endFrame - piece.startFrame;
        if (!turns.empty() && turns.back().label == label && piece.startFrame - turns.back().end <= gapFrames) {
            turns.back().end = piece.endFrame;
            turns.back().qualitySum += quality[p] * length;
            turns.back().length += length;
        } else {
            turns.push_back({label, piece.startFrame, piece.endFrame, quality[p] * length, length});
        }
    }
    std::vector<SpeakerTurn> spans;
    spans.reserve(turns.size());
    for (const Turn &turn : turns)
        spans.push_back({turn.label, {turn.start, turn.end}});
    std::vector<std::pair<std::size_t, std::size_t>> held;
    const std::vector<SpeakerTurn> finished = finishTurns(features, std::move(spans), gapFrames, &held);
    std::vector<Turn> widened;
    widened.reserve(finished.size());
    for (std::size_t t = 0; t < finished.size(); ++t) {
        Turn turn{finished[t].speaker, finished[t].span.start, finished[t].span.end, 0, 0};
        for (std::size_t k = held[t].first; k < held[t].second; ++k) {
            turn.qualitySum += turns[k].qualitySum;
            turn.length += turns[k].length;
        }
        widened.push_back(turn);
    }
    turns = std::move(widened);
    // Speakers named by their first turn (a speaker heard only in turns too brief for a word is none).
    std::vector<int> names(std::size_t(scored.speakers), -1);
    int nextName = 0;
    for (const Turn &turn : turns)
        if (names[std::size_t(turn.label)] < 0)
            names[std::size_t(turn.label)] = nextName++;
    result.reserve(turns.size());
    for (const Turn &turn : turns) {
        result.push_back({QStringLiteral("S%1").arg(names[std::size_t(turn.label)] + 1), float(turn.start) / kFrameRate,
                          float(turn.end) / kFrameRate, float(turn.length > 0 ? turn.qualitySum / turn.length : 0)});
    }
    return result;
}

// The classical pipeline over the speech, or with `onlyFrames` over the speech in those frames
// alone (one speaker's voice, looked at apart from the others).
template<typename Embedding>
std::vector<RawDiarizationSegment> diarizeSpeech(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                                 const Embedding &embedding, const std::vector<char> *onlyFrames)
{
    const ClassicalSpeech<Embedding> speech = classicalSpeechRuns(features, config, embedding, onlyFrames);
    if (speech.regions.empty())
        return {};
    // Stage 2, pieces: the runs cut where the voice changes, the stretches between into pieces.
    const std::vector<SpeechPiece> pieces = cutPieces(features, speech.regions);
    // Stages 3 and 4, embedding and clustering: a first look, its count checked (or, given, held),
    // then settled.
    SpeakerCountChoice countChoice;
    std::vector<int> frameLabels = assignSpeakers(speech, pieces, speech.clustering(), countChoice, false);
    // The most speakers the range allows, with the silhouette still rising, is no count found.
    if (countChoice.mostAllowed)
        countChoice.margin = 0;
    if (config.numSpeakers)
        clusterTurnsAgain(speech, speech.clustering(), frameLabels);
    else
        checkSpeakerCount(speech, frameLabels, countChoice);
    settleClustering(speech, pieces, frameLabels);
    // Stage 5, reassignment.
    leaveGhostSpeakersOut(speech, frameLabels);
    joinOneVoiceCutBySounds(speech, frameLabels, countChoice);
    if (!onlyFrames)
        splitAlikeVoices(speech, frameLabels);
    // Stage 6, flag: the turns scored.
    return turnsOfPieces(features, config, scoreTurnPieces(speech, frameLabels, countChoice));
}

} // namespace murvane::diarization::classical
