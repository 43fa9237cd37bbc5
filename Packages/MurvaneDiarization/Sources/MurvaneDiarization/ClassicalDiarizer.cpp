// Our classical diarizer: speech activity from frame energies judged against each sliding window's
// own noise floor, one embedding (cepstral means and spreads) per speech piece, agglomerative
// clustering over centroids with the configuration's threshold and speaker counts, a re-assignment
// pass, and turns built from the labelled pieces.
#include "MurvaneDiarization/ClassicalDiarizer.h"

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpectralFeatures.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioCapture/AudioResampler.h"
#include "MurvanePlatform/AudioCapture/MediaAsset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

namespace murvane {

namespace diarization {

namespace {

constexpr float kEnergySlopeDb = 3.0f; // width of the speech/non-speech transition
constexpr float kMinDynamicRangeDb = 12.0f; // a window flatter than this holds no speech
constexpr float kAbsoluteFloorBelowPeakDb = 55.0f;
constexpr int kBridgeGapFrames = 30; // pauses inside a turn (between words) shorter than this are bridged
constexpr int kMinSpeechFrames = 20; // blips shorter than this are not speech
constexpr double kPieceSeconds = 1.5; // target length of the pieces that get an embedding

float percentile(std::vector<float> &values, double fraction)
{
    if (values.empty())
        return 0;
    const std::size_t at = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
    return values[at];
}

float dot(const float *a, const float *b, int n)
{
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

void normalise(float *v, int n)
{
    const float norm = std::sqrt(dot(v, v, n));
    if (norm > 0)
        for (int i = 0; i < n; ++i)
            v[i] /= norm;
}

} // namespace

std::vector<SpeechRegion> detectSpeech(const std::vector<float> &energyDb, const SpeechActivityOptions &options)
{
    const int frames = int(energyDb.size());
    std::vector<SpeechRegion> regions;
    if (frames == 0)
        return regions;

    const float peak = *std::max_element(energyDb.begin(), energyDb.end());
    const float absoluteFloor = peak - kAbsoluteFloorBelowPeakDb;

    const int window = std::max(1, int(std::lround(options.windowSeconds * kFrameRate)));
    const int step = std::max(1, int(std::lround(options.windowSeconds * options.stepRatio * kFrameRate)));

    // Each window judges its frames against its own floor; a frame's probability is the mean over
    // the windows that cover it.
    std::vector<float> probability(std::size_t(frames), 0.0f);
    std::vector<unsigned short> votes(std::size_t(frames), 0);
    std::vector<float> scratch;
    std::vector<int> starts;
    for (int start = 0;; start += step) {
        if (start + window >= frames) {
            starts.push_back(std::max(0, frames - window));
            break;
        }
        starts.push_back(start);
    }
    for (int start : starts) {
        const int end = std::min(frames, start + window);
        scratch.assign(energyDb.begin() + start, energyDb.begin() + end);
        const float floor = percentile(scratch, 0.10);
        const float loud = percentile(scratch, 0.95);
        const bool hasSpeech = loud - floor >= kMinDynamicRangeDb;
        // Halfway between floor and loud parts in dB, but never closer than 6 dB to the floor.
        const float threshold = std::max(floor + 6.0f, floor + 0.35f * (loud - floor));
        for (int frame = start; frame < end; ++frame) {
            float p = 0;
            if (hasSpeech && energyDb[std::size_t(frame)] > absoluteFloor)
                p = 1.0f / (1.0f + std::exp(-(energyDb[std::size_t(frame)] - threshold) / kEnergySlopeDb));
            probability[std::size_t(frame)] += p;
            ++votes[std::size_t(frame)];
        }
    }

    // Hysteresis over the averaged probability.
    std::vector<char> speech(std::size_t(frames), 0);
    bool active = false;
    for (int frame = 0; frame < frames; ++frame) {
        const float p = probability[std::size_t(frame)] / std::max<unsigned short>(1, votes[std::size_t(frame)]);
        active = active ? p >= options.offset : p > options.onset;
        speech[std::size_t(frame)] = active;
    }

    const int bridge = std::max(kBridgeGapFrames, int(std::lround(options.minSilenceSeconds * kFrameRate)));
    const int shortest = std::max(kMinSpeechFrames, int(std::lround(options.minSpeechSeconds * kFrameRate)));
    for (int frame = 0; frame < frames;) {
        if (!speech[std::size_t(frame)]) {
            ++frame;
            continue;
        }
        int end = frame;
        while (end < frames && speech[std::size_t(end)])
            ++end;
        if (!regions.empty() && frame - regions.back().endFrame < bridge)
            regions.back().endFrame = end;
        else
            regions.push_back({frame, end});
        frame = end;
    }
    std::erase_if(regions, [&](const SpeechRegion &r) { return r.endFrame - r.startFrame < shortest; });
    return regions;
}

std::vector<SpeechPiece> cutPieces(const std::vector<SpeechRegion> &regions)
{
    std::vector<SpeechPiece> pieces;
    const int target = int(kPieceSeconds * kFrameRate);
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const SpeechRegion &region = regions[r];
        const int length = region.endFrame - region.startFrame;
        const int count = std::max(1, int(std::lround(double(length) / target)));
        for (int i = 0; i < count; ++i) {
            const int start = region.startFrame + int(std::int64_t(length) * i / count);
            const int end = region.startFrame + int(std::int64_t(length) * (i + 1) / count);
            pieces.push_back({start, end, int(r)});
        }
    }
    return pieces;
}

std::vector<float> embedPieces(const FrameFeatures &features, const std::vector<SpeechPiece> &pieces)
{
    const int dims = kEmbeddingDims;
    std::vector<float> embeddings(pieces.size() * std::size_t(dims), 0.0f);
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
    }
    // Standardise each dimension over the file (what every speaker shares goes), then unit length.
    const std::size_t count = pieces.size();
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
    return embeddings;
}

std::vector<int> clusterEmbeddings(const std::vector<float> &embeddings, int dims, const ClusteringOptions &options)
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
    if (thresholdCount == count)
        thresholdCount = clusters;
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

    const int highest = std::clamp(std::min(thresholdCount, ceilingCount), lowest, count);
    if (highest == lowest) {
        std::vector<int> labels = partition(lowest);
        refineAssignments(embeddings, dims, labels, 10);
        return labels;
    }

    // Between the counts the constraints allow, the one whose partition separates best: the
    // highest mean silhouette (on an even sample of at most 2000 pieces); fewer speakers on a tie.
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

    std::vector<int> bestLabels;
    double bestScore = -2;
    for (int k = lowest; k <= highest; ++k) {
        std::vector<int> labels = partition(k);
        refineAssignments(embeddings, dims, labels, 10);
        const int groups = *std::max_element(labels.begin(), labels.end()) + 1;
        double score = 0;
        if (groups > 1) {
            std::vector<double> sum(static_cast<std::size_t>(groups));
            std::vector<int> size(static_cast<std::size_t>(groups));
            for (std::size_t i = 0; i < n; ++i) {
                std::fill(sum.begin(), sum.end(), 0.0);
                std::fill(size.begin(), size.end(), 0);
                for (std::size_t j = 0; j < n; ++j) {
                    if (j == i)
                        continue;
                    const int g = labels[std::size_t(sample[j])];
                    sum[std::size_t(g)] += distance[i * n + j];
                    ++size[std::size_t(g)];
                }
                const int own = labels[std::size_t(sample[i])];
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
            score /= double(n);
        }
        if (score > bestScore + 1e-9) {
            bestScore = score;
            bestLabels = std::move(labels);
        }
    }
    return bestLabels;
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
    const auto checkCancelled = [&] {
        if (cancellation && cancellation->isCancelled())
            throw CancellationError();
    };
    if (config.sampleRate != 16000)
        throw CommonError(Log::message("Unsupported analysis sample rate ", config.sampleRate),
                          {.domain = Log::Domain::recording});

    // The file is decoded block by block and its frames computed as the blocks arrive; only the
    // frame features stay, never the whole file's samples.
    std::size_t expectedSamples = 0;
    try {
        const MediaAssetInfo info = loadMediaAsset(audioFilePath);
        if (std::isfinite(info.duration) && info.duration > 0 && info.duration <= 86400.0)
            expectedSamples = std::size_t(info.duration * config.sampleRate);
    } catch (const AudioFileError &) {
        // Only a size hint (reserved, not touched); the decoding below reports what is wrong.
    }
    FrameFeatureStream stream([&] { return cancellation && cancellation->isCancelled(); }, expectedSamples);
    std::unique_ptr<AudioResampler> resampler;
    decodeAudioBlocks(
            audioFilePath, {.maxChannels = 1, .endAtTrackDuration = true}, [&](const AudioDecodeBlock &block) {
                checkCancelled();
                if (block.sampleRate == config.sampleRate) {
                    stream.append(block.samples, std::size_t(block.frames));
                    return;
                }
                if (!resampler)
                    resampler = AudioResampler::create(block.sampleRate, config.sampleRate);
                if (!resampler)
                    throw AudioFileError(AudioFileError::Kind::cannotDecode,
                                         "The audio of " + audioFilePath.toStdString() + " cannot be converted from "
                                                 + std::to_string(block.sampleRate) + " Hz");
                const std::vector<float> converted = resampler->convert(block.samples, int(block.frames));
                stream.append(converted.data(), converted.size());
            });
    if (resampler) {
        const std::vector<float> rest = resampler->flush();
        stream.append(rest.data(), rest.size());
    }
    checkCancelled();
    const FrameFeatures features = stream.finish();
    checkCancelled();
    return diarizeFeatures(features, config);
}

namespace diarization {

std::vector<RawDiarizationSegment> diarizeFeatures(const FrameFeatures &features, const OfflineDiarizerConfig &config)
{
    std::vector<RawDiarizationSegment> result;
    const std::vector<SpeechRegion> regions = detectSpeech(features.energyDb,
                                                           {.windowSeconds = config.segmentationWindowLength,
                                                            .stepRatio = config.stepRatio,
                                                            .onset = float(config.onsetThreshold),
                                                            .offset = float(config.offsetThreshold),
                                                            .minSpeechSeconds = config.minSpeechDuration,
                                                            .minSilenceSeconds = config.minSilenceDuration});
    if (regions.empty())
        return result;

    const std::vector<SpeechPiece> pieces = cutPieces(regions);
    const std::vector<float> embeddings = embedPieces(features, pieces);
    const int dims = kEmbeddingDims;

    // Pieces too short for a trustworthy embedding are left out of the clustering and take the
    // nearest speaker afterwards.
    const int shortest = int(std::lround(config.minSegmentDurationForEmbedding * kFrameRate));
    std::vector<std::size_t> used;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (pieces[p].endFrame - pieces[p].startFrame >= shortest)
            used.push_back(p);
    if (used.empty()) {
        used.resize(pieces.size());
        std::iota(used.begin(), used.end(), 0);
    }
    std::vector<float> usedEmbeddings;
    usedEmbeddings.reserve(used.size() * std::size_t(dims));
    for (std::size_t p : used)
        usedEmbeddings.insert(usedEmbeddings.end(), embeddings.begin() + std::ptrdiff_t(p * std::size_t(dims)),
                              embeddings.begin() + std::ptrdiff_t((p + 1) * std::size_t(dims)));

    ClusteringOptions clustering{.threshold = float(config.clusteringThreshold),
                                 .minSpeakers = config.minSpeakers,
                                 .maxSpeakers = config.maxSpeakers,
                                 .exactSpeakers = config.numSpeakers};
    const std::vector<int> usedLabels = clusterEmbeddings(usedEmbeddings, dims, clustering);

    const int clusters = *std::max_element(usedLabels.begin(), usedLabels.end()) + 1;
    std::vector<float> centroids(std::size_t(clusters) * std::size_t(dims), 0.0f);
    for (std::size_t i = 0; i < used.size(); ++i) {
        float *c = centroids.data() + std::size_t(usedLabels[i]) * std::size_t(dims);
        const float *e = usedEmbeddings.data() + i * std::size_t(dims);
        for (int k = 0; k < dims; ++k)
            c[k] += e[k];
    }
    for (int c = 0; c < clusters; ++c)
        normalise(centroids.data() + std::size_t(c) * std::size_t(dims), dims);

    // Every piece's speaker (nearest centroid for the left-out ones) and how clearly it belongs
    // there: its silhouette against the nearest other speaker, or its similarity when alone.
    std::vector<int> labels(pieces.size(), -1);
    for (std::size_t i = 0; i < used.size(); ++i)
        labels[used[i]] = usedLabels[i];
    std::vector<float> quality(pieces.size(), 0.0f);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const float *e = embeddings.data() + p * std::size_t(dims);
        std::vector<float> distances(static_cast<std::size_t>(clusters));
        for (int c = 0; c < clusters; ++c)
            distances[std::size_t(c)] = 1.0f - dot(e, centroids.data() + std::size_t(c) * std::size_t(dims), dims);
        if (labels[p] < 0)
            labels[p] = int(std::min_element(distances.begin(), distances.end()) - distances.begin());
        const float own = distances[std::size_t(labels[p])];
        float other = std::numeric_limits<float>::infinity();
        for (int c = 0; c < clusters; ++c)
            if (c != labels[p])
                other = std::min(other, distances[std::size_t(c)]);
        float score;
        if (!std::isfinite(other))
            score = 1.0f - own;
        else
            score = (other - own) / std::max({own, other, 1e-6f});
        quality[p] = std::clamp(score, 0.0f, 1.0f);
    }

    // Labels named by first appearance; neighbouring pieces of one speaker become one turn.
    std::vector<int> names(std::size_t(clusters), -1);
    int nextName = 0;
    const int gapFrames = int(std::lround(config.postProcessingMinGap * kFrameRate));
    struct Turn
    {
        int label;
        int start, end;
        double qualitySum, length;
    };
    std::vector<Turn> turns;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const int label = labels[p];
        if (names[std::size_t(label)] < 0)
            names[std::size_t(label)] = nextName++;
        const SpeechPiece &piece = pieces[p];
        const double length = piece.endFrame - piece.startFrame;
        if (!turns.empty() && turns.back().label == label && piece.startFrame - turns.back().end <= gapFrames) {
            turns.back().end = piece.endFrame;
            turns.back().qualitySum += quality[p] * length;
            turns.back().length += length;
        } else {
            turns.push_back({label, piece.startFrame, piece.endFrame, quality[p] * length, length});
        }
    }
    result.reserve(turns.size());
    for (const Turn &turn : turns) {
        result.push_back({QStringLiteral("S%1").arg(names[std::size_t(turn.label)] + 1), float(turn.start) / kFrameRate,
                          float(turn.end) / kFrameRate, float(turn.length > 0 ? turn.qualitySum / turn.length : 0)});
    }
    return result;
}

} // namespace diarization

} // namespace murvane
