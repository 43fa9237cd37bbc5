// Our classical diarizer, stage by stage (ClassicalDiarizer.h): speech found by the long-term
// spectral divergence of band energies from a tracked noise spectrum (SpeechRuns.h); speech regions
// cut where the voice changes (a likelihood ratio over sliding windows of cepstra) into pieces; one
// embedding (cepstral means and spreads, and the pitch) per piece; the speaker count with the best
// silhouette, checked against the eigengap of the pieces' affinity matrix, agglomerative
// clustering over centroids and a re-assignment pass, the count checked again on the turns found
// and the speech split afresh at the count found (the better separated split stands); a
// frame-by-frame resegmentation with a Gaussian mixture per speaker after every clustering, and
// the speakers it leaves checked once more; and turns, widened into the room around their voice,
// with a score that falls when the result is doubtful.
#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/ClassicalStages.h"

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpeakerModels.h"
#include "MurvaneDiarization/SpectralFeatures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>

namespace murvane {

namespace diarization {

using namespace classical;

std::vector<char> withoutQuietRegionEnds(const FrameFeatures &features, const std::vector<SpeechRegion> &regions,
                                         const std::vector<char> &heard)
{
    std::vector<char> voice = heard;
    std::vector<float> levels;
    for (const SpeechRegion &region : regions) {
        levels.assign(features.energyDb.begin() + region.startFrame, features.energyDb.begin() + region.endFrame);
        const float quietBelow = percentile(levels, 0.9) - kQuietEndBelowDb;
        const auto quiet = [&](int frame) {
            return !heard[std::size_t(frame)] || features.energyDb[std::size_t(frame)] < quietBelow;
        };
        for (int frame = region.startFrame; frame < region.endFrame && quiet(frame); ++frame)
            voice[std::size_t(frame)] = 0;
        for (int frame = region.endFrame - 1; frame >= region.startFrame && quiet(frame); --frame)
            voice[std::size_t(frame)] = 0;
    }
    return voice;
}

void joinBriefTurns(const std::vector<SpeechRegion> &regions, const std::vector<char> &voice,
                    std::vector<int> &frameLabels)
{
    struct Run
    {
        int start, end, label, voiced;
    };
    std::vector<Run> runs;
    for (const SpeechRegion &region : regions) {
        for (;;) {
            runs.clear();
            for (int frame = region.startFrame; frame < region.endFrame; ++frame) {
                const int label = frameLabels[std::size_t(frame)];
                if (runs.empty() || runs.back().label != label)
                    runs.push_back({frame, frame, label, 0});
                runs.back().end = frame + 1;
                runs.back().voiced += voice[std::size_t(frame)] ? 1 : 0;
            }
            // The briefest turn first: once it has joined a neighbour, that neighbour may be long
            // enough to keep the next brief one.
            const auto brief = std::min_element(runs.begin(), runs.end(),
                                                [](const Run &a, const Run &b) { return a.voiced < b.voiced; });
            if (runs.size() < 2 || brief->voiced >= kBriefestTurnVoiceFrames)
                break;
            const Run *before = brief == runs.begin() ? nullptr : &*(brief - 1);
            const Run *after = brief + 1 == runs.end() ? nullptr : &*(brief + 1);
            const Run &into = !before ? *after : !after ? *before : before->voiced >= after->voiced ? *before : *after;
            std::fill(frameLabels.begin() + brief->start, frameLabels.begin() + brief->end, into.label);
        }
    }
}

std::vector<int> findSpeakerChanges(const FrameFeatures &features, const SpeechRegion &region)
{
    std::vector<int> changes;
    const int window = kChangeWindowFrames;
    const int length = region.endFrame - region.startFrame;
    if (length < 2 * kMinPieceFrames)
        return changes;

    // Running sums of the cepstra and their squares over the region.
    const std::size_t dims = kChangeCepstra;
    std::vector<double> sums((std::size_t(length) + 1) * dims, 0.0), squares((std::size_t(length) + 1) * dims, 0.0);
    for (int i = 0; i < length; ++i) {
        const float *c = features.frame(std::min(features.frames - 1, region.startFrame + i));
        for (std::size_t k = 0; k < dims; ++k) {
            sums[(std::size_t(i) + 1) * dims + k] = sums[std::size_t(i) * dims + k] + c[k];
            squares[(std::size_t(i) + 1) * dims + k] = squares[std::size_t(i) * dims + k] + double(c[k]) * c[k];
        }
    }
    const auto logVariance = [&](int from, int to, std::size_t k) {
        const double n = to - from;
        const double mean = (sums[std::size_t(to) * dims + k] - sums[std::size_t(from) * dims + k]) / n;
        const double variance
                = (squares[std::size_t(to) * dims + k] - squares[std::size_t(from) * dims + k]) / n - mean * mean;
        return std::log(std::max(variance, 1e-4));
    };

    // Generalised likelihood ratio (per frame) of one diagonal Gaussian over both sides of a
    // candidate point against one Gaussian per side; the sides shrink near the region's ends.
    const int candidates = (length - 2 * kMinPieceFrames) / kChangeStepFrames + 1;
    std::vector<double> ratio(std::size_t(std::max(0, candidates)), 0.0);
    for (int c = 0; c < candidates; ++c) {
        const int at = kMinPieceFrames + c * kChangeStepFrames;
        const int from = std::max(0, at - window);
        const int to = std::min(length, at + window);
        const double left = at - from;
        const double right = to - at;
        double value = 0;
        for (std::size_t k = 0; k < dims; ++k)
            value += (left + right) * logVariance(from, to, k) - left * logVariance(from, at, k)
                    - right * logVariance(at, to, k);
        ratio[std::size_t(c)] = 0.5 * value / (left + right);
    }

    // Local maxima above the threshold, at least a shortest piece apart, strongest first.
    std::vector<int> order;
    for (int c = 0; c < candidates; ++c)
        if (ratio[std::size_t(c)] > kChangeThreshold)
            order.push_back(c);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ratio[std::size_t(a)] > ratio[std::size_t(b)]; });
    for (int c : order) {
        const int at = region.startFrame + kMinPieceFrames + c * kChangeStepFrames;
        const bool apart = std::all_of(changes.begin(), changes.end(),
                                       [&](int other) { return std::abs(other - at) >= kMinPieceFrames; });
        if (apart)
            changes.push_back(at);
    }
    std::sort(changes.begin(), changes.end());
    return changes;
}

std::vector<SpeechPiece> cutPieces(const FrameFeatures &features, const std::vector<SpeechRegion> &regions)
{
    std::vector<SpeechPiece> pieces;
    const int target = int(kPieceSeconds * kFrameRate);
    for (std::size_t r = 0; r < regions.size(); ++r) {
        std::vector<int> bounds = findSpeakerChanges(features, regions[r]);
        bounds.insert(bounds.begin(), regions[r].startFrame);
        bounds.push_back(regions[r].endFrame);
        // Each stretch between speaker changes is one voice; long ones are cut into even pieces.
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            const int first = bounds[b];
            const int length = bounds[b + 1] - first;
            const int count = std::max(1, int(std::lround(double(length) / target)));
            for (int i = 0; i < count; ++i) {
                const int start = first + int(std::int64_t(length) * i / count);
                const int end = first + int(std::int64_t(length) * (i + 1) / count);
                pieces.push_back({start, end, int(r), length});
            }
        }
    }
    return pieces;
}

std::vector<float> embedPieces(const FrameFeatures &features, const std::vector<SpeechPiece> &pieces)
{
    const int dims = kEmbeddingDims;
    constexpr int kPitchDim = 2 * kCepstra;
    std::vector<float> embeddings(pieces.size() * std::size_t(dims), 0.0f);
    std::vector<float> pitches;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        float *out = embeddings.data() + p * std::size_t(dims);
        const int start = pieces[p].startFrame;
        const int end = std::min(pieces[p].endFrame, features.frames);
        const int n = std::max(1, end - start);
        for (int frame = start; frame < end; ++frame) {
            const float *c = features.frame(frame);
            for (int k = 0; k < kCepstra; ++k) {
                out[k] += c[k];
                out[kCepstra + k] += c[k] * c[k];
            }
        }
        for (int k = 0; k < kCepstra; ++k) {
            const float mean = out[k] / float(n);
            out[k] = mean;
            out[kCepstra + k] = std::sqrt(std::max(0.0f, out[kCepstra + k] / float(n) - mean * mean));
        }
        // The voice's pitch (in semitones): what is said moves it far less than it moves the cepstra.
        pitches.clear();
        for (int frame = start; frame < end; ++frame)
            if (features.pitchHz[std::size_t(frame)] > 0)
                pitches.push_back(features.pitchHz[std::size_t(frame)]);
        out[kPitchDim] = pitches.empty() ? std::numeric_limits<float>::quiet_NaN()
                                         : 12.0f * std::log2(percentile(pitches, 0.5));
    }
    // A piece without voiced frames takes the mean pitch of the others (nothing after standardising).
    double pitchSum = 0;
    int pitched = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (const float v = embeddings[p * std::size_t(dims) + kPitchDim]; !std::isnan(v)) {
            pitchSum += v;
            ++pitched;
        }
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (float &v = embeddings[p * std::size_t(dims) + kPitchDim]; std::isnan(v))
            v = pitched ? float(pitchSum / pitched) : 0.0f;
    // Standardise each dimension over the file (what every speaker shares goes), then unit length.
    standardiseRows(embeddings, dims);
    return embeddings;
}

void standardiseRows(std::vector<float> &embeddings, int dims)
{
    const std::size_t count = embeddings.size() / std::size_t(dims);
    if (count > 1) {
        for (int k = 0; k < dims; ++k) {
            double sum = 0, squares = 0;
            for (std::size_t p = 0; p < count; ++p) {
                const double v = embeddings[p * std::size_t(dims) + std::size_t(k)];
                sum += v;
                squares += v * v;
            }
            const double mean = sum / double(count);
            const double spread = std::sqrt(std::max(1e-12, squares / double(count) - mean * mean));
            for (std::size_t p = 0; p < count; ++p) {
                float &v = embeddings[p * std::size_t(dims) + std::size_t(k)];
                v = float((v - mean) / spread);
            }
        }
    }
    for (std::size_t p = 0; p < count; ++p)
        normalise(embeddings.data() + p * std::size_t(dims), dims);
}

double meanSilhouette(const std::vector<float> &distance, const std::vector<int> &labels)
{
    const std::size_t n = labels.size();
    const int groups = n ? *std::max_element(labels.begin(), labels.end()) + 1 : 0;
    if (groups < 2)
        return 0.0;
    double score = 0;
    std::vector<double> sum(static_cast<std::size_t>(groups));
    std::vector<int> size(static_cast<std::size_t>(groups));
    for (std::size_t i = 0; i < n; ++i) {
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(size.begin(), size.end(), 0);
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const int g = labels[j];
            sum[std::size_t(g)] += distance[i * n + j];
            ++size[std::size_t(g)];
        }
        const int own = labels[i];
        if (size[std::size_t(own)] == 0)
            continue; // alone in its cluster: silhouette 0
        const double a = sum[std::size_t(own)] / size[std::size_t(own)];
        double b = std::numeric_limits<double>::infinity();
        for (int g = 0; g < groups; ++g)
            if (g != own && size[std::size_t(g)] > 0)
                b = std::min(b, sum[std::size_t(g)] / size[std::size_t(g)]);
        if (std::isfinite(b))
            score += (b - a) / std::max({a, b, 1e-9});
    }
    return score / double(n);
}

std::vector<int> clusterEmbeddings(const std::vector<float> &embeddings, int dims, const ClusteringOptions &options,
                                   SpeakerCountChoice *countChoice)
{
    const int count = int(embeddings.size() / std::size_t(dims));
    if (count <= 1)
        return std::vector<int>(std::size_t(count), 0);

    // Centroid linkage on cosine: each cluster is the sum of its members; its direction is compared.
    std::vector<float> sums = embeddings;
    std::vector<float> directions = embeddings;
    std::vector<char> alive(std::size_t(count), 1);
    std::vector<int> nearest(std::size_t(count), -1);
    std::vector<float> nearestSimilarity(std::size_t(count), -2.0f);

    const auto direction = [&](int c) { return directions.data() + std::size_t(c) * std::size_t(dims); };
    const auto findNearest = [&](int c) {
        int best = -1;
        float bestSimilarity = -2.0f;
        for (int other = 0; other < count; ++other) {
            if (other == c || !alive[std::size_t(other)])
                continue;
            const float similarity = dot(direction(c), direction(other), dims);
            if (similarity > bestSimilarity) {
                bestSimilarity = similarity;
                best = other;
            }
        }
        nearest[std::size_t(c)] = best;
        nearestSimilarity[std::size_t(c)] = bestSimilarity;
    };
    for (int c = 0; c < count; ++c)
        findNearest(c);

    const int floorCount = std::min(count,
                                    options.exactSpeakers ? std::max(1, *options.exactSpeakers)
                                                          : std::max(1, options.minSpeakers.value_or(1)));
    const int ceilingCount = options.exactSpeakers
            ? floorCount
            : std::max(floorCount, std::min(count, options.maxSpeakers.value_or(count)));

    // Merge all the way down to the smallest allowed count, keeping the history. Merges closer than
    // the threshold always happen; the count where they stop is the largest one considered.
    std::vector<std::pair<int, int>> merges;
    int thresholdCount = count;
    int clusters = count;
    while (clusters > floorCount) {
        int a = -1;
        for (int c = 0; c < count; ++c) {
            if (alive[std::size_t(c)]
                && (a < 0 || nearestSimilarity[std::size_t(c)] > nearestSimilarity[std::size_t(a)]))
                a = c;
        }
        const int b = nearest[std::size_t(a)];
        if (b < 0)
            break;
        const float distance = 1.0f - nearestSimilarity[std::size_t(a)];
        if (distance > options.threshold && thresholdCount == count)
            thresholdCount = clusters;
        float *sumA = sums.data() + std::size_t(a) * std::size_t(dims);
        const float *sumB = sums.data() + std::size_t(b) * std::size_t(dims);
        for (int k = 0; k < dims; ++k)
            sumA[k] += sumB[k];
        std::copy(sumA, sumA + dims, direction(a));
        normalise(direction(a), dims);
        alive[std::size_t(b)] = 0;
        merges.emplace_back(a, b);
        --clusters;
        for (int c = 0; c < count; ++c) {
            if (!alive[std::size_t(c)])
                continue;
            if (c == a || nearest[std::size_t(c)] == a || nearest[std::size_t(c)] == b) {
                findNearest(c);
            } else {
                const float similarity = dot(direction(c), direction(a), dims);
                if (similarity > nearestSimilarity[std::size_t(c)]) {
                    nearest[std::size_t(c)] = a;
                    nearestSimilarity[std::size_t(c)] = similarity;
                }
            }
        }
    }
    // Every merge down to the smallest allowed count was closer than the threshold, and so is the
    // next one: the pieces would join further, the count is the range's floor, not one found.
    bool forcedByFloor = false;
    if (thresholdCount == count) {
        thresholdCount = clusters;
        float closest = -2.0f;
        for (int c = 0; c < count; ++c)
            if (alive[std::size_t(c)] && nearest[std::size_t(c)] >= 0)
                closest = std::max(closest, nearestSimilarity[std::size_t(c)]);
        forcedByFloor = !options.exactSpeakers && clusters > 1 && 1.0f - closest <= options.threshold;
    }
    const int lowest = clusters;

    // The partition after the merges that leave `k` clusters, labelled by first piece.
    const auto partition = [&](int k) {
        std::vector<int> parent(static_cast<std::size_t>(count));
        std::iota(parent.begin(), parent.end(), 0);
        for (int m = 0; m < count - k && m < int(merges.size()); ++m)
            parent[std::size_t(merges[std::size_t(m)].second)] = merges[std::size_t(m)].first;
        std::vector<int> labels(std::size_t(count), 0);
        std::vector<int> roots;
        for (int c = 0; c < count; ++c) {
            int r = c;
            while (parent[std::size_t(r)] != r)
                r = parent[std::size_t(r)];
            auto it = std::find(roots.begin(), roots.end(), r);
            if (it == roots.end()) {
                roots.push_back(r);
                labels[std::size_t(c)] = int(roots.size()) - 1;
            } else {
                labels[std::size_t(c)] = int(it - roots.begin());
            }
        }
        return labels;
    };

    // Partitions are judged by their mean silhouette on an even sample of at most 2000 pieces.
    const int stride = std::max(1, (count + 1999) / 2000);
    std::vector<int> sample;
    for (int c = 0; c < count; c += stride)
        sample.push_back(c);
    const std::size_t n = sample.size();
    std::vector<float> distance(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j)
            distance[i * n + j] = distance[j * n + i] = 1.0f
                    - dot(embeddings.data() + std::size_t(sample[i]) * std::size_t(dims),
                          embeddings.data() + std::size_t(sample[j]) * std::size_t(dims), dims);

    // The mean silhouette of a partition over the sample.
    const auto silhouette = [&](const std::vector<int> &labels) {
        std::vector<int> sampled(n);
        for (std::size_t i = 0; i < n; ++i)
            sampled[i] = labels[std::size_t(sample[i])];
        return meanSilhouette(distance, sampled);
    };

    // The partition into `k` clusters: the merges' own, refined, unless a k-means partition from
    // spread-out seeds has its pieces closer to their centroids and separates better (a higher
    // silhouette). Centroid linkage can leave a few odd pieces as a cluster of their own while two
    // alike voices stay joined.
    std::mt19937 random(kPartitionSeed);
    const auto closestPartition = [&](int k) {
        std::vector<int> labels = partition(k);
        refineAssignments(embeddings, dims, labels, 10);
        if (k < 2)
            return labels;
        double closest = clusterCohesion(embeddings, dims, labels, k);
        for (int attempt = 0; attempt < kSeededPartitions; ++attempt) {
            std::vector<int> seeded = seededPartition(embeddings, dims, k, random);
            if (*std::max_element(seeded.begin(), seeded.end()) + 1 != k)
                continue;
            const double cohesion = clusterCohesion(embeddings, dims, seeded, k);
            if (cohesion > closest + 1e-6 && silhouette(seeded) > silhouette(labels) + 1e-9) {
                closest = cohesion;
                labels = std::move(seeded);
            }
        }
        return labels;
    };

    const int highest = std::clamp(std::min(thresholdCount, ceilingCount), lowest, count);
    if (highest == lowest) {
        std::vector<int> labels = closestPartition(lowest);
        if (countChoice)
            *countChoice = {lowest, forcedByFloor ? 0.0 : 1.0};
        return labels;
    }

    // Between the counts the constraints allow, the one whose partition separates best: the
    // highest mean silhouette; fewer speakers on a tie.
    std::vector<int> bestLabels;
    std::vector<std::vector<int>> partitions;
    double bestScore = -2;
    for (int k = lowest; k <= highest; ++k) {
        std::vector<int> labels = closestPartition(k);
        const double score = silhouette(labels);
        if (score > bestScore + 1e-9) {
            bestScore = score;
            bestLabels = labels;
        }
        partitions.push_back(std::move(labels));
    }
    // The eigengap of the affinity spectrum looks at the count independently. Where it clearly
    // prefers another count (two alike voices that the silhouette would join), its count is taken;
    // where it points elsewhere, or barely prefers the count, the count is in doubt.
    SpeakerCountChoice spectral = chooseSpeakerCount(embeddings, dims, lowest, highest);
    int chosen = bestLabels.empty() ? lowest : *std::max_element(bestLabels.begin(), bestLabels.end()) + 1;
    if (spectral.speakers != chosen && spectral.margin >= kClearEigengap
        && spectral.speakers >= lowest && spectral.speakers <= highest) {
        bestLabels = partitions[std::size_t(spectral.speakers - lowest)];
        chosen = *std::max_element(bestLabels.begin(), bestLabels.end()) + 1;
    }
    if (countChoice) {
        *countChoice = spectral;
        if (spectral.speakers != chosen || (chosen == lowest && forcedByFloor))
            countChoice->margin = 0;
        countChoice->speakers = chosen;
        countChoice->mostAllowed = chosen == highest && highest == ceilingCount;
        countChoice->weighed = true;
    }
    return bestLabels;
}

SpeakerCountChoice chooseSpeakerCount(const std::vector<float> &embeddings, int dims, int lowest, int highest)
{
    const int count = int(embeddings.size() / std::size_t(dims));
    SpeakerCountChoice choice{std::clamp(lowest, 1, std::max(1, count)), 1.0};
    if (count < 3 || highest <= lowest)
        return choice;

    // An even sample of the pieces; each keeps its nearest neighbours' cosine affinities (a
    // pruned, symmetric affinity matrix), normalised by the degrees as spectral clustering does.
    const int stride = std::max(1, (count + kSpectralSample - 1) / kSpectralSample);
    std::vector<int> sample;
    for (int c = 0; c < count; c += stride)
        sample.push_back(c);
    const int n = int(sample.size());
    std::vector<double> similarity(std::size_t(n) * std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            similarity[std::size_t(i) * std::size_t(n) + std::size_t(j)] = std::max(
                    0.0f, dot(embeddings.data() + std::size_t(sample[std::size_t(i)]) * std::size_t(dims),
                              embeddings.data() + std::size_t(sample[std::size_t(j)]) * std::size_t(dims), dims));
    const int neighbours = std::clamp(n / 4, 3, n - 1);
    std::vector<double> affinity(similarity.size(), 0.0);
    std::vector<double> row(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::copy_n(similarity.begin() + std::ptrdiff_t(i) * n, n, row.begin());
        std::nth_element(row.begin(), row.begin() + (n - 1 - neighbours), row.end());
        const double keep = row[std::size_t(n - 1 - neighbours)];
        for (int j = 0; j < n; ++j) {
            const double v = similarity[std::size_t(i) * std::size_t(n) + std::size_t(j)];
            if (v >= keep && v > 0) {
                affinity[std::size_t(i) * std::size_t(n) + std::size_t(j)] += 0.5 * v;
                affinity[std::size_t(j) * std::size_t(n) + std::size_t(i)] += 0.5 * v;
            }
        }
    }
    std::vector<double> degree(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            degree[std::size_t(i)] += affinity[std::size_t(i) * std::size_t(n) + std::size_t(j)];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            affinity[std::size_t(i) * std::size_t(n) + std::size_t(j)]
                    /= std::sqrt(std::max(1e-12, degree[std::size_t(i)] * degree[std::size_t(j)]));

    std::vector<double> eigenvalues = symmetricEigenvalues(std::move(affinity), n);
    std::sort(eigenvalues.begin(), eigenvalues.end(), std::greater<>());

    // The count after which the eigenvalues drop the most; how much that drop stands out from the
    // next best says how sure the choice is.
    const int top = std::min(highest, n - 1);
    double bestGap = -1, secondGap = 0;
    for (int k = std::max(1, lowest); k <= top; ++k) {
        const double gap = eigenvalues[std::size_t(k - 1)] - eigenvalues[std::size_t(k)];
        if (gap > bestGap) {
            secondGap = std::max(secondGap, bestGap);
            bestGap = gap;
            choice.speakers = k;
        } else {
            secondGap = std::max(secondGap, gap);
        }
    }
    choice.margin = bestGap > 0 ? std::clamp((bestGap - secondGap) / bestGap, 0.0, 1.0) : 0.0;
    return choice;
}

std::vector<double> symmetricEigenvalues(std::vector<double> matrix, int n)
{
    // Cyclic Jacobi rotations until the off-diagonal part vanishes.
    const auto at = [&](int i, int j) -> double & { return matrix[std::size_t(i) * std::size_t(n) + std::size_t(j)]; };
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                off += at(i, j) * at(i, j);
        if (off < 1e-18)
            break;
        for (int p = 0; p < n; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double apq = at(p, q);
                if (std::fabs(apq) < 1e-15)
                    continue;
                const double theta = (at(q, q) - at(p, p)) / (2 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1);
                const double sn = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = at(k, p);
                    const double akq = at(k, q);
                    at(k, p) = c * akp - sn * akq;
                    at(k, q) = sn * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = at(p, k);
                    const double aqk = at(q, k);
                    at(p, k) = c * apk - sn * aqk;
                    at(q, k) = sn * apk + c * aqk;
                }
            }
        }
    }
    std::vector<double> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        values[std::size_t(i)] = at(i, i);
    return values;
}

void refineAssignments(const std::vector<float> &embeddings, int dims, std::vector<int> &labels, int iterations)
{
    const std::size_t count = labels.size();
    if (count == 0)
        return;
    const int clusters = *std::max_element(labels.begin(), labels.end()) + 1;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        std::vector<float> centroids(std::size_t(clusters) * std::size_t(dims), 0.0f);
        std::vector<int> sizes(std::size_t(clusters), 0);
        for (std::size_t p = 0; p < count; ++p) {
            float *c = centroids.data() + std::size_t(labels[p]) * std::size_t(dims);
            const float *e = embeddings.data() + p * std::size_t(dims);
            for (int k = 0; k < dims; ++k)
                c[k] += e[k];
            ++sizes[std::size_t(labels[p])];
        }
        for (int c = 0; c < clusters; ++c)
            normalise(centroids.data() + std::size_t(c) * std::size_t(dims), dims);
        bool changed = false;
        for (std::size_t p = 0; p < count; ++p) {
            const float *e = embeddings.data() + p * std::size_t(dims);
            int best = labels[p];
            float bestSimilarity = dot(e, centroids.data() + std::size_t(best) * std::size_t(dims), dims);
            for (int c = 0; c < clusters; ++c) {
                const float similarity = dot(e, centroids.data() + std::size_t(c) * std::size_t(dims), dims);
                if (similarity > bestSimilarity) {
                    best = c;
                    bestSimilarity = similarity;
                }
            }
            // Never empty a cluster: the speaker count was decided by the clustering.
            if (best != labels[p] && sizes[std::size_t(labels[p])] > 1) {
                --sizes[std::size_t(labels[p])];
                ++sizes[std::size_t(best)];
                labels[p] = best;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
}

} // namespace diarization

using namespace diarization;

std::vector<RawDiarizationSegment> ClassicalDiarizerToolkit::run(const OfflineDiarizerConfig &config,
                                                                 const OfflineDiarizerModels &models,
                                                                 const QString &audioFilePath,
                                                                 const CancellationFlag &cancellation)
{
    Q_UNUSED(models) // nothing trained to load
    const FrameFeatures features = readFrameFeatures(config, audioFilePath, cancellation);
    if (cancellation && cancellation->isCancelled())
        throw CancellationError();
    return diarizeFeatures(features, config);
}

diarization::FrameFeatures
ClassicalDiarizerToolkit::readFrameFeatures(const OfflineDiarizerConfig &config, const QString &audioFilePath,
                                            const CancellationFlag &cancellation,
                                            const std::function<void(std::span<const float>)> &keepSamples)
{
    return diarization::readFrameFeatures(config, audioFilePath, cancellation, keepSamples);
}

namespace diarization {

double dividedTurnShare(const std::vector<int> &before, const std::vector<int> &after)
{
    std::vector<double> divided, total;
    std::vector<int> counts;
    forEachTurn(before, int(std::min(before.size(), after.size())), [&](int label, int start, int end) {
        counts.clear();
        int labelled = 0;
        for (int f = start; f < end; ++f)
            if (const int now = after[std::size_t(f)]; now >= 0) {
                if (std::size_t(now) >= counts.size())
                    counts.resize(std::size_t(now) + 1, 0);
                ++counts[std::size_t(now)];
                ++labelled;
            }
        std::sort(counts.begin(), counts.end(), std::greater<>());
        if (std::size_t(label) >= total.size()) {
            total.resize(std::size_t(label) + 1, 0.0);
            divided.resize(std::size_t(label) + 1, 0.0);
        }
        total[std::size_t(label)] += end - start;
        if (counts.size() >= 2 && labelled > 0 && 4 * counts[1] >= labelled)
            divided[std::size_t(label)] += end - start;
    });
    double largest = 0;
    for (std::size_t c = 0; c < total.size(); ++c)
        if (total[c] > 0)
            largest = std::max(largest, divided[c] / total[c]);
    return largest;
}

std::vector<RawDiarizationSegment> diarizeFeatures(const FrameFeatures &features, const OfflineDiarizerConfig &config)
{
    return diarizeSpeech(features, config, CepstralEmbedding{}, nullptr);
}

} // namespace diarization

} // namespace murvane
