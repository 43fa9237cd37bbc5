#include "MurvaneDiarization/VoiceEncoderDiarizer.h"

#include "MurvaneLog/Log.h"
#include "MurvaneDiarization/SpeakerModels.h"
#include <MurvaneWhisper/Parallel.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace murvane {

namespace diarization {

namespace {

constexpr int kShortestEncodedFrames = 100; // a piece under 1 s is too little voice to cluster on its own
constexpr double kMisplacedShare = 0.25;
constexpr int kFewestPiecesOfASpeaker = 5;
constexpr int kReassignmentComponents = 8;
constexpr double kReassignmentSwitchPenalty = 40.0;

double cosineOf(const float *a, const float *b, int dims)
{
    double dot = 0, na = 0, nb = 0;
    for (int k = 0; k < dims; ++k) {
        dot += double(a[k]) * b[k];
        na += double(a[k]) * a[k];
        nb += double(b[k]) * b[k];
    }
    return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0;
}

// The centroids (sums, compared by direction) of each label's rows.
std::vector<float> centroidsOf(const std::vector<float> &embeddings, int dims, const std::vector<int> &labels,
                               int clusters)
{
    std::vector<float> centroids(std::size_t(clusters) * std::size_t(dims), 0.0f);
    for (std::size_t p = 0; p < labels.size(); ++p)
        if (labels[p] >= 0)
            for (int k = 0; k < dims; ++k)
                centroids[std::size_t(labels[p]) * std::size_t(dims) + std::size_t(k)]
                        += embeddings[p * std::size_t(dims) + std::size_t(k)];
    return centroids;
}

int nearestCentroidOf(const float *row, const std::vector<float> &centroids, int dims, int clusters, int skip = -1,
                    double *similarity = nullptr)
{
    int best = -1;
    double bestSimilarity = -2;
    for (int c = 0; c < clusters; ++c) {
        if (c == skip)
            continue;
        const double s = cosineOf(row, centroids.data() + std::size_t(c) * std::size_t(dims), dims);
        if (s > bestSimilarity) {
            bestSimilarity = s;
            best = c;
        }
    }
    if (similarity)
        *similarity = bestSimilarity;
    return best;
}

// Labels 0.. in order of first appearance; -1 stays. Returns how many there are.
int compactPieceLabels(std::vector<int> &labels)
{
    std::vector<int> map;
    std::vector<int> seen;
    int next = 0;
    for (int &label : labels) {
        if (label < 0)
            continue;
        if (std::size_t(label) >= seen.size())
            seen.resize(std::size_t(label) + 1, -1);
        if (seen[std::size_t(label)] < 0)
            seen[std::size_t(label)] = next++;
        label = seen[std::size_t(label)];
    }
    return next;
}

} // namespace

std::vector<SpeechRegion> speechRuns(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                     std::vector<char> *heard)
{
    return detectSpeech(features, {.windowSeconds = config.segmentationWindowLength,
                                   .stepRatio = config.stepRatio,
                                   .onset = float(config.onsetThreshold),
                                   .offset = float(config.offsetThreshold),
                                   .minSpeechSeconds = config.minSpeechDuration,
                                   .minSilenceSeconds = config.minSilenceDuration},
                        heard);
}

std::vector<SpeechPiece> speakerPieces(const FrameFeatures &features, const std::vector<SpeechRegion> &runs)
{
    return cutPieces(features, runs);
}

std::vector<float> encodePieces(const VoiceEncoderModel &model, const std::vector<float> &samples,
                                const std::vector<SpeechPiece> &pieces, std::vector<int> &windows)
{
    // Each piece's mel, from its own samples set to one level: a louder piece of the same voice
    // would otherwise lie as far from it as another voice.
    std::vector<std::vector<float>> mels(pieces.size());
    whisper::parallelFor(
            int(pieces.size()),
            [&](int begin, int end) {
                for (int p = begin; p < end; ++p) {
                    const SpeechPiece &piece = pieces[std::size_t(p)];
                    const std::size_t first = std::min(samples.size(), std::size_t(piece.startFrame) * kHopSamples);
                    const std::size_t last = std::min(samples.size(), std::size_t(piece.endFrame) * kHopSamples);
                    std::vector<float> own(samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(last));
                    setLevel(own, kPieceLevelDbfs);
                    mels[std::size_t(p)] = voiceEncoderMel(own.data(), own.size());
                }
            },
            4);
    std::vector<VoiceEncoderModel::Window> all;
    std::vector<int> pieceOfWindow;
    windows.assign(pieces.size(), 0);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const int frames = int(mels[p].size() / kVoiceEncoderMelBands);
        for (const auto &[start, length] : VoiceEncoderModel::windowsOf(frames)) {
            all.push_back({mels[p].data() + std::size_t(start) * kVoiceEncoderMelBands, length});
            pieceOfWindow.push_back(int(p));
            ++windows[p];
        }
    }
    const std::vector<float> embedded = model.embedWindows(all);
    std::vector<float> embeddings(pieces.size() * kVoiceEncoderDims, 0.0f);
    for (std::size_t w = 0; w < all.size(); ++w)
        for (int k = 0; k < kVoiceEncoderDims; ++k)
            embeddings[std::size_t(pieceOfWindow[w]) * kVoiceEncoderDims + std::size_t(k)]
                    += embedded[w * kVoiceEncoderDims + std::size_t(k)];
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        float *row = embeddings.data() + p * kVoiceEncoderDims;
        double norm = 0;
        for (int k = 0; k < kVoiceEncoderDims; ++k)
            norm += double(row[k]) * row[k];
        if (norm > 0)
            for (int k = 0; k < kVoiceEncoderDims; ++k)
                row[k] = float(row[k] / std::sqrt(norm));
    }
    return embeddings;
}

std::vector<int> averageLinkage(const std::vector<float> &embeddings, int dims, float threshold,
                                std::optional<int> exactCount, std::optional<int> mostCount, MergeEvidence *evidence)
{
    const int n = dims > 0 ? int(embeddings.size() / std::size_t(dims)) : 0;
    MergeEvidence found;
    found.countGiven = exactCount.has_value();
    std::vector<int> labels(static_cast<std::size_t>(n));
    std::iota(labels.begin(), labels.end(), 0);
    if (n <= 1) {
        if (evidence)
            *evidence = found;
        return std::vector<int>(std::size_t(n), 0);
    }
    // The distance matrix, updated by the Lance-Williams rule for the average: the distance of a
    // merged pair to another cluster is the size-weighted mean of the two distances.
    std::vector<double> distance(std::size_t(n) * std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double d = 1.0 - cosineOf(embeddings.data() + std::size_t(i) * std::size_t(dims),
                                          embeddings.data() + std::size_t(j) * std::size_t(dims), dims);
            distance[std::size_t(i) * std::size_t(n) + std::size_t(j)] = d;
            distance[std::size_t(j) * std::size_t(n) + std::size_t(i)] = d;
        }
    const auto at = [&](int i, int j) -> double & { return distance[std::size_t(i) * std::size_t(n) + std::size_t(j)]; };
    std::vector<int> size(static_cast<std::size_t>(n), 1), parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char> alive(std::size_t(n), 1);
    // Each cluster's nearest other cluster, kept up to date so that a merge costs O(n) mostly.
    std::vector<int> nearest(std::size_t(n), -1);
    std::vector<double> nearestDistance(std::size_t(n), std::numeric_limits<double>::max());
    const auto refresh = [&](int i) {
        nearest[std::size_t(i)] = -1;
        nearestDistance[std::size_t(i)] = std::numeric_limits<double>::max();
        for (int j = 0; j < n; ++j)
            if (j != i && alive[std::size_t(j)] && at(i, j) < nearestDistance[std::size_t(i)]) {
                nearestDistance[std::size_t(i)] = at(i, j);
                nearest[std::size_t(i)] = j;
            }
    };
    for (int i = 0; i < n; ++i)
        refresh(i);
    int clusters = n;
    const int floor = exactCount ? std::max(1, *exactCount) : 1;
    for (;;) {
        int a = -1;
        for (int i = 0; i < n; ++i)
            if (alive[std::size_t(i)] && nearest[std::size_t(i)] >= 0
                && (a < 0 || nearestDistance[std::size_t(i)] < nearestDistance[std::size_t(a)]))
                a = i;
        if (a < 0)
            break;
        const double d = nearestDistance[std::size_t(a)];
        const bool mustMerge = (exactCount && clusters > floor) || (mostCount && clusters > *mostCount);
        const bool mayMerge = !exactCount && d < threshold;
        if (clusters <= floor || (!mustMerge && !mayMerge)) {
            found.nextMerge = d;
            break;
        }
        const int b = nearest[std::size_t(a)];
        found.lastMerge = d;
        // b joins a.
        for (int k = 0; k < n; ++k)
            if (alive[std::size_t(k)] && k != a && k != b) {
                const double merged = (size[std::size_t(a)] * at(a, k) + size[std::size_t(b)] * at(b, k))
                        / double(size[std::size_t(a)] + size[std::size_t(b)]);
                at(a, k) = merged;
                at(k, a) = merged;
            }
        size[std::size_t(a)] += size[std::size_t(b)];
        alive[std::size_t(b)] = 0;
        parent[std::size_t(b)] = a;
        --clusters;
        for (int k = 0; k < n; ++k) {
            if (!alive[std::size_t(k)])
                continue;
            if (k == a || nearest[std::size_t(k)] == a || nearest[std::size_t(k)] == b)
                refresh(k);
            else if (at(k, a) < nearestDistance[std::size_t(k)]) {
                nearestDistance[std::size_t(k)] = at(k, a);
                nearest[std::size_t(k)] = a;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        int root = i;
        while (parent[std::size_t(root)] != root)
            root = parent[std::size_t(root)];
        labels[std::size_t(i)] = root;
    }
    compactPieceLabels(labels);
    if (evidence)
        *evidence = found;
    return labels;
}

void absorbSmallClusters(const std::vector<float> &embeddings, int dims, const std::vector<int> &windows,
                         int fewestWindows, std::vector<int> &labels)
{
    const int clusters = compactPieceLabels(labels);
    std::vector<int> held(std::size_t(clusters), 0);
    for (std::size_t p = 0; p < labels.size(); ++p)
        held[std::size_t(labels[p])] += windows[p];
    std::vector<int> kept;
    for (int c = 0; c < clusters; ++c)
        if (held[std::size_t(c)] >= fewestWindows)
            kept.push_back(c);
    if (kept.empty() || int(kept.size()) == clusters)
        return;
    const std::vector<float> centroids = centroidsOf(embeddings, dims, labels, clusters);
    std::vector<float> keptCentroids;
    for (int c : kept)
        keptCentroids.insert(keptCentroids.end(), centroids.begin() + std::ptrdiff_t(c) * dims,
                             centroids.begin() + std::ptrdiff_t(c + 1) * dims);
    for (std::size_t p = 0; p < labels.size(); ++p) {
        const auto found = std::find(kept.begin(), kept.end(), labels[p]);
        labels[p] = found != kept.end()
                ? int(found - kept.begin())
                : nearestCentroidOf(embeddings.data() + p * std::size_t(dims), keptCentroids, dims, int(kept.size()));
    }
    compactPieceLabels(labels);
}

std::vector<int> pieceFrameLabels(const FrameFeatures &features, const std::vector<SpeechPiece> &pieces,
                                  const std::vector<int> &labels)
{
    std::vector<int> frameLabels(std::size_t(features.frames), -1);
    for (std::size_t p = 0; p < pieces.size(); ++p)
        for (int f = std::max(0, pieces[p].startFrame); f < std::min(features.frames, pieces[p].endFrame); ++f)
            frameLabels[std::size_t(f)] = labels[p];
    return frameLabels;
}

std::vector<int> reassignFrames(const FrameFeatures &features, const std::vector<SpeechRegion> &runs,
                                const std::vector<char> &heard, const std::vector<int> &frameLabels)
{
    int speakers = 0;
    for (int label : frameLabels)
        speakers = std::max(speakers, label + 1);
    if (speakers < 2)
        return frameLabels;
    std::vector<std::vector<int>> frames(static_cast<std::size_t>(speakers));
    for (int f = 0; f < int(frameLabels.size()); ++f)
        if (frameLabels[std::size_t(f)] >= 0 && (heard.empty() || heard[std::size_t(f)]))
            frames[std::size_t(frameLabels[std::size_t(f)])].push_back(f);
    std::vector<SpeakerMixture> mixtures;
    for (const std::vector<int> &own : frames) {
        if (own.empty())
            return frameLabels;
        mixtures.emplace_back(features, own, kReassignmentComponents);
    }
    std::vector<int> reassigned
            = resegmentFrames(features, runs, mixtures, kReassignmentSwitchPenalty, heard.empty() ? nullptr : &heard);
    std::vector<int> held(static_cast<std::size_t>(speakers), 0);
    for (int label : reassigned)
        if (label >= 0)
            ++held[std::size_t(label)];
    if (std::count(held.begin(), held.end(), 0) > 0)
        return frameLabels;
    return reassigned;
}

std::vector<EncoderTurn> assignTurns(const FrameFeatures &features, const std::vector<int> &frameLabels,
                                     double bridgeSeconds)
{
    std::vector<EncoderTurn> turns;
    const int bridge = int(std::lround(bridgeSeconds * kFrameRate));
    for (int f = 0; f < features.frames;) {
        if (frameLabels[std::size_t(f)] < 0) {
            ++f;
            continue;
        }
        const int speaker = frameLabels[std::size_t(f)];
        const int start = f;
        while (f < features.frames && frameLabels[std::size_t(f)] == speaker)
            ++f;
        if (!turns.empty() && turns.back().speaker == speaker && start - turns.back().span.end <= bridge)
            turns.back().span.end = f;
        else
            turns.push_back({speaker, {start, f}});
    }
    std::vector<FrameSpan> spans;
    for (const EncoderTurn &turn : turns)
        spans.push_back(turn.span);
    widenTurnEdges(features, spans);
    for (std::size_t t = 0; t < turns.size(); ++t)
        turns[t].span = spans[t];
    return turns;
}

DoubtEvidence weighDoubt(const std::vector<float> &embeddings, int dims, const std::vector<int> &labels,
                         const MergeEvidence &merges, float threshold)
{
    DoubtEvidence doubt;
    int clusters = 0;
    for (int label : labels)
        clusters = std::max(clusters, label + 1);
    if (!merges.countGiven) {
        if (merges.lastMerge > 0)
            doubt.margin = std::min(doubt.margin, threshold - merges.lastMerge);
        if (merges.nextMerge < 2)
            doubt.margin = std::min(doubt.margin, merges.nextMerge - threshold);
        doubt.nearThreshold = doubt.margin < kVoiceMergeMargin;
    }
    if (clusters < 2)
        return doubt;
    const std::vector<float> centroids = centroidsOf(embeddings, dims, labels, clusters);
    std::vector<int> pieces(std::size_t(clusters), 0), misplaced(std::size_t(clusters), 0);
    for (std::size_t p = 0; p < labels.size(); ++p) {
        const int own = labels[p];
        ++pieces[std::size_t(own)];
        // Its own centroid without it, against the nearest other.
        std::vector<float> without(centroids.begin() + std::ptrdiff_t(own) * dims,
                                   centroids.begin() + std::ptrdiff_t(own + 1) * dims);
        for (int k = 0; k < dims; ++k)
            without[std::size_t(k)] -= embeddings[p * std::size_t(dims) + std::size_t(k)];
        const float *row = embeddings.data() + p * std::size_t(dims);
        double other = 0;
        nearestCentroidOf(row, centroids, dims, clusters, own, &other);
        if (pieces[std::size_t(own)] > 0 && cosineOf(row, without.data(), dims) < other)
            ++misplaced[std::size_t(own)];
    }
    for (int c = 0; c < clusters; ++c) {
        if (pieces[std::size_t(c)] < kFewestPiecesOfASpeaker)
            doubt.thinSpeaker = true;
        if (misplaced[std::size_t(c)] >= kMisplacedShare * pieces[std::size_t(c)])
            doubt.misplacedPieces = true;
    }
    return doubt;
}

EncodedSpeech encodeSpeech(const VoiceEncoderModel &model, const FrameFeatures &features,
                           const std::vector<float> &samples, const OfflineDiarizerConfig &config)
{
    EncodedSpeech speech;
    speech.runs = speechRuns(features, config, &speech.heard);
    if (speech.runs.empty())
        return speech;
    speech.pieces = speakerPieces(features, speech.runs);
    speech.embeddings = encodePieces(model, samples, speech.pieces, speech.windows);
    return speech;
}

std::vector<RawDiarizationSegment> diarizeWithVoiceEncoder(const VoiceEncoderModel &model,
                                                          const FrameFeatures &features,
                                                          const std::vector<float> &samples,
                                                          const OfflineDiarizerConfig &config, DoubtEvidence *doubt)
{
    const SecondPass second{model, samples};
    return diarizeEncodedSpeech(encodeSpeech(model, features, samples, config), features, config, kVoiceMergeDistance,
                                doubt, &second);
}

std::vector<SpeechPiece> piecesOfTurns(const std::vector<int> &frameLabels, const std::vector<SpeechRegion> &runs)
{
    std::vector<SpeechPiece> pieces;
    const int target = int(1.5 * kFrameRate);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (int f = runs[r].startFrame; f < runs[r].endFrame;) {
            const int label = frameLabels[std::size_t(f)];
            const int first = f;
            while (f < runs[r].endFrame && frameLabels[std::size_t(f)] == label)
                ++f;
            if (label < 0)
                continue;
            const int length = f - first;
            const int count = std::max(1, int(std::lround(double(length) / target)));
            for (int i = 0; i < count; ++i)
                pieces.push_back({first + int(std::int64_t(length) * i / count),
                                  first + int(std::int64_t(length) * (i + 1) / count), int(r), length});
        }
    }
    return pieces;
}

// Each piece's speaker (stage 4), and the doubt the clustering leaves.
std::vector<int> clusterPieces(const std::vector<SpeechPiece> &pieces, const std::vector<float> &embeddings,
                               const std::vector<int> &windows, const OfflineDiarizerConfig &config, float threshold,
                               DoubtEvidence &doubt)
{
    // Pieces too short to say whose voice they are wait outside the clustering.
    std::vector<std::size_t> clustered;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (pieces[p].endFrame - pieces[p].startFrame >= kShortestEncodedFrames)
            clustered.push_back(p);
    if (clustered.empty())
        for (std::size_t p = 0; p < pieces.size(); ++p)
            clustered.push_back(p);
    std::vector<float> rows;
    std::vector<int> rowWindows;
    for (std::size_t p : clustered) {
        rows.insert(rows.end(), embeddings.begin() + std::ptrdiff_t(p) * kVoiceEncoderDims,
                    embeddings.begin() + std::ptrdiff_t(p + 1) * kVoiceEncoderDims);
        rowWindows.push_back(windows[p]);
    }
    MergeEvidence merges;
    std::vector<int> rowLabels = averageLinkage(rows, kVoiceEncoderDims, threshold, config.numSpeakers,
                                                config.maxSpeakers, &merges);
    if (!config.numSpeakers)
        absorbSmallClusters(rows, kVoiceEncoderDims, rowWindows, kFewestWindowsOfASpeaker, rowLabels);
    int speakers = 0;
    for (int label : rowLabels)
        speakers = std::max(speakers, label + 1);

    // Every piece's speaker: its cluster's, or the nearest centroid's for the short ones. Short
    // pieces far from every speaker are clustered among themselves: a voice heard only in short
    // replies is a speaker too, once it holds enough windows.
    std::vector<float> centroids = centroidsOf(rows, kVoiceEncoderDims, rowLabels, speakers);
    std::vector<int> labels(pieces.size(), -1);
    for (std::size_t r = 0; r < clustered.size(); ++r)
        labels[clustered[r]] = rowLabels[r];
    if (!config.numSpeakers && (!config.maxSpeakers || speakers < *config.maxSpeakers)) {
        std::vector<std::size_t> strangers;
        std::vector<float> strangerRows;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (labels[p] >= 0)
                continue;
            double similarity = -2;
            nearestCentroidOf(embeddings.data() + p * kVoiceEncoderDims, centroids, kVoiceEncoderDims, speakers, -1,
                              &similarity);
            if (speakers == 0 || 1.0 - similarity > threshold) {
                strangers.push_back(p);
                strangerRows.insert(strangerRows.end(), embeddings.begin() + std::ptrdiff_t(p) * kVoiceEncoderDims,
                                    embeddings.begin() + std::ptrdiff_t(p + 1) * kVoiceEncoderDims);
            }
        }
        if (!strangers.empty()) {
            const std::vector<int> groups = averageLinkage(strangerRows, kVoiceEncoderDims, threshold, std::nullopt,
                                                           std::nullopt);
            int groupCount = 0;
            for (int g : groups)
                groupCount = std::max(groupCount, g + 1);
            for (int g = 0; g < groupCount; ++g) {
                int held = 0;
                for (std::size_t i = 0; i < strangers.size(); ++i)
                    held += groups[i] == g ? windows[strangers[i]] : 0;
                if (held < kFewestWindowsOfASpeaker * 2)
                    continue;
                for (std::size_t i = 0; i < strangers.size(); ++i)
                    if (groups[i] == g)
                        labels[strangers[i]] = speakers;
                ++speakers;
            }
            std::vector<float> allRows;
            std::vector<int> allLabels;
            for (std::size_t p = 0; p < pieces.size(); ++p)
                if (labels[p] >= 0) {
                    allRows.insert(allRows.end(), embeddings.begin() + std::ptrdiff_t(p) * kVoiceEncoderDims,
                                   embeddings.begin() + std::ptrdiff_t(p + 1) * kVoiceEncoderDims);
                    allLabels.push_back(labels[p]);
                }
            centroids = centroidsOf(allRows, kVoiceEncoderDims, allLabels, speakers);
        }
    }
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (labels[p] < 0)
            labels[p] = nearestCentroidOf(embeddings.data() + p * kVoiceEncoderDims, centroids, kVoiceEncoderDims,
                                        speakers);

    doubt = weighDoubt(rows, kVoiceEncoderDims, rowLabels, merges, threshold);
    return labels;
}

std::vector<RawDiarizationSegment> diarizeEncodedSpeech(const EncodedSpeech &speech, const FrameFeatures &features,
                                                       const OfflineDiarizerConfig &config, float threshold,
                                                       DoubtEvidence *doubtOut, const SecondPass *secondPass)
{
    std::vector<RawDiarizationSegment> result;
    if (speech.pieces.empty())
        return result;
    DoubtEvidence doubt;
    std::vector<int> labels = clusterPieces(speech.pieces, speech.embeddings, speech.windows, config, threshold, doubt);
    std::vector<int> frameLabels = reassignFrames(features, speech.runs, speech.heard,
                                                  pieceFrameLabels(features, speech.pieces, labels));
    if (secondPass) {
        // The turns found, cut into pieces that no longer run across a change, embedded and
        // clustered again.
        const std::vector<SpeechPiece> pieces = piecesOfTurns(frameLabels, speech.runs);
        if (!pieces.empty()) {
            std::vector<int> windows;
            const std::vector<float> embeddings = encodePieces(secondPass->model, secondPass->samples, pieces, windows);
            labels = clusterPieces(pieces, embeddings, windows, config, threshold, doubt);
            frameLabels = reassignFrames(features, speech.runs, speech.heard, pieceFrameLabels(features, pieces, labels));
        }
    }
    if (doubtOut)
        *doubtOut = doubt;
    const float score = doubt.inDoubt() ? 0.2f : 1.0f;
    std::vector<EncoderTurn> turns = assignTurns(features, frameLabels, config.postProcessingMinGap);
    // Labels in order of first appearance.
    std::vector<int> order;
    for (const EncoderTurn &turn : turns)
        if (std::find(order.begin(), order.end(), turn.speaker) == order.end())
            order.push_back(turn.speaker);
    for (const EncoderTurn &turn : turns) {
        const int index = int(std::find(order.begin(), order.end(), turn.speaker) - order.begin());
        result.push_back({QStringLiteral("S%1").arg(index + 1), float(turn.span.start) / kFrameRate,
                          float(turn.span.end) / kFrameRate, score});
    }
    return result;
}

} // namespace diarization

VoiceEncoderDiarizerToolkit::VoiceEncoderDiarizerToolkit(std::function<std::optional<QString>()> modelLocation)
    : m_modelLocation(std::move(modelLocation))
{
}

std::vector<RawDiarizationSegment> VoiceEncoderDiarizerToolkit::run(const OfflineDiarizerConfig &config,
                                                                    const OfflineDiarizerModels &models,
                                                                    const QString &audioFilePath,
                                                                    const CancellationFlag &cancellation)
{
    const std::optional<QString> location = m_modelLocation ? m_modelLocation() : std::nullopt;
    if (!location)
        return ClassicalDiarizerToolkit::run(config, models, audioFilePath, cancellation);
    std::vector<float> samples;
    const diarization::FrameFeatures features = readFrameFeatures(config, audioFilePath, cancellation, &samples);
    if (cancellation && cancellation->isCancelled())
        throw CancellationError();
    std::shared_ptr<const diarization::VoiceEncoderModel> model;
    try {
        // Loaded for this run only: its memory goes back when the run ends.
        model = diarization::VoiceEncoderModel::load(*location);
    } catch (const std::exception &error) {
        Log::warning(Log::message("The voice encoder could not be loaded; the speakers are told apart without it: ",
                                  QString::fromUtf8(error.what())),
                     {.domain = Log::Domain::recording});
        samples = {};
        return diarization::diarizeFeatures(features, config);
    }
    return diarization::diarizeWithVoiceEncoder(*model, features, samples, config);
}

SpeakerRecognitionInUse speakerRecognitionInUse(const std::optional<QString> &location)
{
    if (!location || location->trimmed().isEmpty())
        return {false, QStringLiteral("Speakers are told apart by the classical method: no voice encoder is "
                                      "chosen.")};
    try {
        const std::shared_ptr<const diarization::VoiceEncoderModel> model
                = diarization::VoiceEncoderModel::load(*location);
        return {true, QStringLiteral("Speakers are told apart by the trained voice encoder in %1.")
                              .arg(QFileInfo(*location).fileName())};
    } catch (const std::exception &error) {
        return {false, QStringLiteral("Speakers are told apart by the classical method: the voice encoder "
                                      "cannot be used (%1).")
                               .arg(QString::fromUtf8(error.what()))};
    }
}

} // namespace murvane
