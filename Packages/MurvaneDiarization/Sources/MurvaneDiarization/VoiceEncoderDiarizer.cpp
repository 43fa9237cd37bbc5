#include "MurvaneDiarization/VoiceEncoderDiarizer.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Memory/FreedMemory.h"
#include "MurvaneTranscription/DecodedSampleFile.h"
#include "MurvaneTranscription/WhisperProvider.h"
#include <MurvaneWhisper/Parallel.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace murvane {

namespace diarization {

namespace {

constexpr double kEmissionScale = 12.0; // nats per unit of cosine, for a full window
constexpr int kMostClusteredWindows = 4000; // beyond it, an even sample is clustered (the distances grow as its square)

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

// The centroids (weighted sums, compared by direction) of each label's rows.
std::vector<float> centroidsOf(const std::vector<float> &embeddings, int dims, const std::vector<int> &labels,
                               int clusters, const std::vector<double> *weights = nullptr)
{
    std::vector<float> centroids(std::size_t(clusters) * std::size_t(dims), 0.0f);
    for (std::size_t p = 0; p < labels.size(); ++p)
        if (labels[p] >= 0)
            for (int k = 0; k < dims; ++k)
                centroids[std::size_t(labels[p]) * std::size_t(dims) + std::size_t(k)]
                        += float((weights ? (*weights)[p] : 1.0) * embeddings[p * std::size_t(dims) + std::size_t(k)]);
    return centroids;
}

int nearestCentroidOf(const float *row, const std::vector<float> &centroids, int dims, int clusters)
{
    int best = -1;
    double bestSimilarity = -2;
    for (int c = 0; c < clusters; ++c) {
        const double s = cosineOf(row, centroids.data() + std::size_t(c) * std::size_t(dims), dims);
        if (s > bestSimilarity) {
            bestSimilarity = s;
            best = c;
        }
    }
    return best;
}

// Labels 0.. in order of first appearance; -1 stays. Returns how many there are; `order` (when
// given) receives the old label of each new one.
int compactPieceLabels(std::vector<int> &labels, std::vector<int> *order = nullptr)
{
    std::vector<int> seen;
    int next = 0;
    if (order)
        order->clear();
    for (int &label : labels) {
        if (label < 0)
            continue;
        if (std::size_t(label) >= seen.size())
            seen.resize(std::size_t(label) + 1, -1);
        if (seen[std::size_t(label)] < 0) {
            seen[std::size_t(label)] = next++;
            if (order)
                order->push_back(label);
        }
        label = seen[std::size_t(label)];
    }
    return next;
}

int countOf(const std::vector<int> &labels)
{
    int count = 0;
    for (int label : labels)
        count = std::max(count, label + 1);
    return count;
}

double logSum(double a, double b)
{
    if (a == -std::numeric_limits<double>::infinity())
        return b;
    if (b == -std::numeric_limits<double>::infinity())
        return a;
    return std::max(a, b) + std::log1p(std::exp(-std::abs(a - b)));
}

// Windows `length` long every `step` over a run, the last one ending at the run's end (a shorter
// run is one window of its own frames).
std::vector<FrameSpan> windowsOfRun(const SpeechPiece &run, int length, int step)
{
    const int frames = run.endFrame - run.startFrame;
    std::vector<FrameSpan> spans;
    for (int start = 0; start + length < frames; start += step)
        spans.push_back({run.startFrame + start, run.startFrame + start + length});
    spans.push_back({run.startFrame + std::max(0, frames - length), run.endFrame});
    return spans;
}

} // namespace

std::vector<SpeechPiece> runPieces(const std::vector<SpeechRegion> &runs)
{
    std::vector<SpeechPiece> pieces;
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (runs[r].endFrame > runs[r].startFrame)
            pieces.push_back({runs[r].startFrame, runs[r].endFrame, int(r), runs[r].endFrame - runs[r].startFrame});
    return pieces;
}

std::vector<SpeechPiece> splitAtPauses(const std::vector<SpeechPiece> &runs, const std::vector<char> &heard,
                                       int pauseFrames)
{
    std::vector<SpeechPiece> pieces;
    for (const SpeechPiece &run : runs) {
        int start = run.startFrame;
        int lastHeard = -1; // the last frame of voice before the pause being crossed
        for (int f = run.startFrame; f < std::min(run.endFrame, int(heard.size())); ++f) {
            if (!heard[std::size_t(f)])
                continue;
            if (lastHeard >= 0 && f - lastHeard - 1 >= pauseFrames) {
                const int cut = (lastHeard + 1 + f) / 2;
                pieces.push_back({start, cut, run.region, cut - start});
                start = cut;
            }
            lastHeard = f;
        }
        pieces.push_back({start, run.endFrame, run.region, run.endFrame - start});
    }
    return pieces;
}

VoiceWindows placeWindows(const std::vector<SpeechPiece> &runs, const std::vector<int> &changes)
{
    VoiceWindows windows;
    for (std::size_t p = 0; p < runs.size(); ++p) {
        const SpeechPiece &run = runs[std::size_t(p)];
        const int frames = run.endFrame - run.startFrame;
        if (frames <= 0)
            continue;
        const std::size_t firstWindow = windows.spans.size();
        for (const FrameSpan &span : windowsOfRun(run, kWindowFrames, kWindowStepFrames)) {
            const auto change = std::upper_bound(changes.begin(), changes.end(), span.start);
            const bool straddles = change != changes.end() && *change < span.end;
            windows.spans.push_back(span);
            windows.run.push_back(int(p));
            windows.clustered.push_back(span.end - span.start >= kShortestClusteredFrames && !straddles);
        }
        // Each window speaks for the frames nearer its centre than any other window's of the run.
        for (std::size_t w = firstWindow; w < windows.spans.size(); ++w) {
            const auto centre = [&](std::size_t i) { return (windows.spans[i].start + windows.spans[i].end) / 2; };
            const int from = w == firstWindow ? run.startFrame : (centre(w - 1) + centre(w) + 1) / 2;
            const int to = w + 1 == windows.spans.size() ? run.endFrame : (centre(w) + centre(w + 1) + 1) / 2;
            windows.owned.push_back({from, std::max(from, to)});
        }
    }
    return windows;
}

void embedWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples,
                  const std::vector<SpeechPiece> &runs, VoiceWindows &windows, std::size_t windowsAtOnce)
{
    const auto samplesOf = [&](const SpeechPiece &run) {
        return std::pair{std::min(samples.size(), std::size_t(run.startFrame) * kHopSamples),
                         std::min(samples.size(), std::size_t(run.endFrame) * kHopSamples)};
    };
    const std::size_t count = windows.size();
    // Each window's first mel frame in its run, and its frames (never past the run's mel).
    std::vector<std::pair<int, int>> melFrames(count);
    for (std::size_t w = 0; w < count; ++w) {
        const SpeechPiece &run = runs[std::size_t(windows.run[w])];
        const auto [first, last] = samplesOf(run);
        const int frames = int(voiceEncoderMelFrames(last - first));
        const int start = std::min(windows.spans[w].start - run.startFrame, std::max(0, frames - 1));
        // A run's one window takes all of its mel frames.
        const bool whole = windows.spans[w].start == run.startFrame && windows.spans[w].end == run.endFrame;
        const int length = whole ? frames - start : std::min(windows.spans[w].end - windows.spans[w].start, frames - start);
        melFrames[w] = {start, std::max(1, length)};
    }
    windows.embeddings.assign(count * kVoiceEncoderDims, 0.0f);
    // The windows go to the encoder in its own order (longest first, in time among equals), a share
    // at a time whose size is a multiple of its batch, so that every batch holds the windows it
    // would hold were all given at once. Each run's mel is made when a window of the share needs
    // it, from its samples read then, and freed after its last window.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return melFrames[a].second > melFrames[b].second; });
    std::vector<std::size_t> lastUse(runs.size(), 0);
    for (std::size_t i = 0; i < count; ++i)
        lastUse[std::size_t(windows.run[order[i]])] = i;
    std::vector<std::vector<float>> mels(runs.size());
    windowsAtOnce = std::max<std::size_t>(32, windowsAtOnce / 32 * 32);
    for (std::size_t begin = 0; begin < count; begin += windowsAtOnce) {
        const std::size_t end = std::min(count, begin + windowsAtOnce);
        std::vector<int> wanted;
        for (std::size_t i = begin; i < end; ++i) {
            const int p = windows.run[order[i]];
            if (mels[std::size_t(p)].empty() && std::find(wanted.begin(), wanted.end(), p) == wanted.end())
                wanted.push_back(p);
        }
        // Each run's mel, from its own samples set to one level: a louder run of the same voice
        // would otherwise lie as far from it as another voice. One after another: the mel spreads
        // its own frames over the workers.
        for (const int p : wanted) {
            const auto [first, last] = samplesOf(runs[std::size_t(p)]);
            std::vector<float> own = samples.range(first, last);
            setLevel(own, kPieceLevelDbfs);
            mels[std::size_t(p)] = voiceEncoderMel(own.data(), own.size());
        }
        std::vector<VoiceEncoderModel::Window> share;
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t w = order[i];
            share.push_back({mels[std::size_t(windows.run[w])].data()
                                     + std::size_t(melFrames[w].first) * kVoiceEncoderMelBands,
                             melFrames[w].second});
        }
        const std::vector<float> embedded = model.embedWindows(share);
        for (std::size_t i = begin; i < end; ++i) {
            std::copy_n(embedded.data() + (i - begin) * kVoiceEncoderDims, kVoiceEncoderDims,
                        windows.embeddings.data() + order[i] * kVoiceEncoderDims);
            std::vector<float> &mel = mels[std::size_t(windows.run[order[i]])];
            if (lastUse[std::size_t(windows.run[order[i]])] < end)
                std::vector<float>().swap(mel);
        }
    }
}

std::vector<int> averageLinkage(const std::vector<float> &embeddings, int dims, float threshold,
                                std::optional<int> exactCount, std::optional<int> mostCount)
{
    const int n = dims > 0 ? int(embeddings.size() / std::size_t(dims)) : 0;
    std::vector<int> labels(static_cast<std::size_t>(n));
    std::iota(labels.begin(), labels.end(), 0);
    if (n <= 1)
        return std::vector<int>(std::size_t(n), 0);
    // The distance matrix, updated by the Lance-Williams rule for the average: the distance of a
    // merged pair to another cluster is the size-weighted mean of the two distances.
    std::vector<float> distance(std::size_t(n) * std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const float d = float(1.0 - cosineOf(embeddings.data() + std::size_t(i) * std::size_t(dims),
                                                 embeddings.data() + std::size_t(j) * std::size_t(dims), dims));
            distance[std::size_t(i) * std::size_t(n) + std::size_t(j)] = d;
            distance[std::size_t(j) * std::size_t(n) + std::size_t(i)] = d;
        }
    const auto at = [&](int i, int j) -> float & { return distance[std::size_t(i) * std::size_t(n) + std::size_t(j)]; };
    std::vector<int> size(static_cast<std::size_t>(n), 1), parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char> alive(std::size_t(n), 1);
    // Each cluster's nearest other cluster, kept up to date so that a merge costs O(n) mostly.
    std::vector<int> nearest(std::size_t(n), -1);
    std::vector<float> nearestDistance(std::size_t(n), std::numeric_limits<float>::max());
    const auto refresh = [&](int i) {
        nearest[std::size_t(i)] = -1;
        nearestDistance[std::size_t(i)] = std::numeric_limits<float>::max();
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
        if (clusters <= floor || (!mustMerge && !mayMerge))
            break;
        const int b = nearest[std::size_t(a)];
        // b joins a.
        for (int k = 0; k < n; ++k)
            if (alive[std::size_t(k)] && k != a && k != b) {
                const float merged = float((size[std::size_t(a)] * double(at(a, k)) + size[std::size_t(b)] * double(at(b, k)))
                                           / double(size[std::size_t(a)] + size[std::size_t(b)]));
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
    return labels;
}

void keepEvidentClusters(const std::vector<float> &embeddings, int dims, const std::vector<int> &ownedFrames,
                         const std::vector<FrameSpan> &spans, ClusterEvidence evidence, std::vector<int> &labels)
{
    const int clusters = compactPieceLabels(labels);
    std::vector<long> held(std::size_t(clusters), 0);
    // The places each cluster is heard in: its rows in time, a place ending where the next row
    // starts after the last one ended.
    std::vector<int> places(std::size_t(clusters), 0), lastEnd(std::size_t(clusters), -1);
    for (std::size_t p = 0; p < labels.size(); ++p) {
        const std::size_t c = std::size_t(labels[p]);
        held[c] += ownedFrames[p];
        if (spans[p].start >= lastEnd[c])
            ++places[c];
        lastEnd[c] = std::max(lastEnd[c], spans[p].end);
    }
    std::vector<int> kept;
    for (int c = 0; c < clusters; ++c)
        if (held[std::size_t(c)] >= evidence.sizableFrames
            || (held[std::size_t(c)] >= evidence.evidentFrames && places[std::size_t(c)] >= kLeastEvidencePlaces))
            kept.push_back(c);
    if (kept.empty() && clusters > 0)
        kept.push_back(int(std::max_element(held.begin(), held.end()) - held.begin()));
    if (int(kept.size()) == clusters)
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

namespace {

// A window weighs by its length: a short one says less about whose voice it is.
std::vector<double> lengthWeights(const VoiceWindows &windows)
{
    std::vector<double> weight(windows.size());
    for (std::size_t t = 0; t < windows.size(); ++t)
        weight[t] = std::min(1.0, double(windows.spans[t].end - windows.spans[t].start) / kWindowFrames);
    return weight;
}

} // namespace

Reassignment reassignWindows(const VoiceWindows &windows, const std::vector<int> &initial, int leastFrames,
                             bool keepEvery)
{
    const std::size_t count = windows.size();
    const int speakers = countOf(initial);
    const std::vector<double> weight = lengthWeights(windows);
    std::vector<double> prior(std::size_t(speakers), 0);
    for (std::size_t t = 0; t < count; ++t)
        if (initial[t] >= 0)
            prior[std::size_t(initial[t])] += windows.owned[t].end - windows.owned[t].start;
    // Before window t: inside a run and across a short pause the speaker mostly stays; after a
    // longer pause (or from one utterance to the next, `freeAcrossPieces`) every speaker is as
    // likely to follow.
    std::vector<double> stays(count, -1.0);
    for (std::size_t t = 1; t < count; ++t)
        if (windows.run[t] == windows.run[t - 1]
            || (!windows.freeAcrossPieces
                && windows.spans[t].start - windows.spans[t - 1].end <= kLongestHeldPauseFrames))
            stays[t] = kStayProbability;
    return reassignFromCentroids(windows,
                                 centroidsOf(windows.embeddings, kVoiceEncoderDims, initial, speakers, &weight),
                                 std::move(prior), initial, stays, leastFrames, keepEvery);
}

namespace {

// The posteriors ([windows][states]) of an HMM over the windows in time by forward-backward, from
// each window's log emission per state, the states' log priors at the start and (where given) at
// the end. Before window t the speaker stays with `stays[t]` plus its share of a change; where it
// is -1 (free), every speaker is as likely to follow (weighed by their shares, a voice heard only
// in short answers is voted down by the long turns around it).
std::vector<double> forwardBackward(const std::vector<double> &emission, const std::vector<double> &logPrior,
                                    const std::vector<double> &stays, std::size_t count,
                                    const std::vector<double> *logEnd = nullptr)
{
    const std::size_t states = logPrior.size();
    const double minusInfinity = -std::numeric_limits<double>::infinity();
    const double even = 1.0 / double(states);
    const auto transition = [&](std::size_t t, std::size_t i, std::size_t j) {
        const double stay = stays[t];
        if (stay < 0)
            return std::log(even);
        return i == j ? std::log(stay + (1 - stay) * even) : std::log((1 - stay) * even);
    };
    std::vector<double> forward(count * states), backward(count * states, 0.0);
    for (std::size_t s = 0; s < states; ++s) {
        forward[s] = logPrior[s] + emission[s];
        if (logEnd)
            backward[(count - 1) * states + s] = (*logEnd)[s];
    }
    for (std::size_t t = 1; t < count; ++t)
        for (std::size_t j = 0; j < states; ++j) {
            double sum = minusInfinity;
            for (std::size_t i = 0; i < states; ++i)
                sum = logSum(sum, forward[(t - 1) * states + i] + transition(t, i, j));
            forward[t * states + j] = sum + emission[t * states + j];
        }
    for (std::size_t t = count - 1; t > 0; --t)
        for (std::size_t i = 0; i < states; ++i) {
            double sum = minusInfinity;
            for (std::size_t j = 0; j < states; ++j)
                sum = logSum(sum, transition(t, i, j) + emission[t * states + j] + backward[t * states + j]);
            backward[(t - 1) * states + i] = sum;
        }
    std::vector<double> posterior(count * states, 0.0);
    for (std::size_t t = 0; t < count; ++t) {
        double norm = minusInfinity;
        for (std::size_t s = 0; s < states; ++s)
            norm = logSum(norm, forward[t * states + s] + backward[t * states + s]);
        for (std::size_t s = 0; s < states; ++s)
            posterior[t * states + s] = std::exp(forward[t * states + s] + backward[t * states + s] - norm);
    }
    return posterior;
}

// Each state's centroid ([states][256], not normalised): the windows' embeddings weighed by their
// posteriors ([windows][states]) and `weight`, a window's part under `least` left out.
std::vector<float> posteriorCentroids(const VoiceWindows &windows, const std::vector<double> &posterior,
                                      const std::vector<double> &weight, std::size_t states, double least = 1e-9)
{
    const std::size_t dims = kVoiceEncoderDims;
    std::vector<float> centroids(states * dims, 0.0f);
    for (std::size_t t = 0; t < windows.size(); ++t)
        for (std::size_t s = 0; s < states; ++s) {
            const double w = posterior[t * states + s] * weight[t];
            if (w < least)
                continue;
            for (std::size_t k = 0; k < dims; ++k)
                centroids[s * dims + k] += float(w * windows.embeddings[t * dims + k]);
        }
    return centroids;
}

// The speakers' states of the reassignment: each one's centroid, share of the speech and speaker in
// the clustering's labels.
struct SpeakerStates
{
    std::vector<float> centroids; // [states][256]
    std::vector<double> prior;
    std::vector<int> ids;
    [[nodiscard]] std::size_t size() const { return prior.size(); }
    // Only the states `keep`, each with its mass as its share.
    void keepOnly(const std::vector<std::size_t> &keep, const std::vector<double> &mass)
    {
        const int dims = kVoiceEncoderDims;
        std::vector<float> keptCentroids;
        std::vector<double> keptPrior;
        std::vector<int> keptIds;
        for (std::size_t s : keep) {
            keptCentroids.insert(keptCentroids.end(), centroids.begin() + std::ptrdiff_t(s) * dims,
                                 centroids.begin() + std::ptrdiff_t(s + 1) * dims);
            keptPrior.push_back(mass[s]);
            keptIds.push_back(ids[s]);
        }
        centroids = std::move(keptCentroids);
        prior = std::move(keptPrior);
        ids = std::move(keptIds);
    }
    void remove(std::size_t s)
    {
        const int dims = kVoiceEncoderDims;
        centroids.erase(centroids.begin() + std::ptrdiff_t(s) * dims, centroids.begin() + std::ptrdiff_t(s + 1) * dims);
        prior.erase(prior.begin() + std::ptrdiff_t(s));
        ids.erase(ids.begin() + std::ptrdiff_t(s));
    }
};

// The states' log priors from their shares.
std::vector<double> logShares(const std::vector<double> &prior)
{
    const double total = std::accumulate(prior.begin(), prior.end(), 0.0);
    std::vector<double> logPrior(prior.size());
    for (std::size_t s = 0; s < prior.size(); ++s)
        logPrior[s] = std::log(std::max(1e-6, prior[s] / std::max(1.0, total)));
    return logPrior;
}

// Each window's log emission per state ([windows][states]): its cosine to the state's centroid,
// scaled by kEmissionScale and the window's weight.
std::vector<double> windowEmissions(const VoiceWindows &windows, const std::vector<double> &weight,
                                    const std::vector<float> &centroids, std::size_t states)
{
    const int dims = kVoiceEncoderDims;
    const std::size_t count = windows.size();
    std::vector<double> emission(count * states);
    for (std::size_t t = 0; t < count; ++t)
        for (std::size_t s = 0; s < states; ++s)
            emission[t * states + s] = kEmissionScale * weight[t]
                    * cosineOf(windows.embeddings.data() + t * std::size_t(dims),
                               centroids.data() + s * std::size_t(dims), dims);
    return emission;
}

// Each state's frames: the windows' owned frames weighed by their posteriors.
std::vector<double> stateMass(const std::vector<double> &posterior, const std::vector<double> &owned,
                              std::size_t states)
{
    std::vector<double> mass(states, 0.0);
    for (std::size_t t = 0; t < owned.size(); ++t)
        for (std::size_t s = 0; s < states; ++s)
            mass[s] += posterior[t * states + s] * owned[t];
    return mass;
}

// The states that hold enough of the speech to be speakers (every one with `keepEvery`; the
// largest where none does).
std::vector<std::size_t> sizableStates(const std::vector<double> &mass, int leastFrames, bool keepEvery)
{
    std::vector<std::size_t> keep;
    for (std::size_t s = 0; s < mass.size(); ++s)
        if (keepEvery || mass[s] >= leastFrames)
            keep.push_back(s);
    if (keep.empty())
        keep.push_back(std::size_t(std::max_element(mass.begin(), mass.end()) - mass.begin()));
    return keep;
}

// Each window's likeliest state.
std::vector<int> likeliestStates(const std::vector<double> &posterior, std::size_t count, std::size_t states)
{
    std::vector<int> likeliest(count);
    for (std::size_t t = 0; t < count; ++t)
        likeliest[t] = int(std::max_element(posterior.begin() + std::ptrdiff_t(t * states),
                                            posterior.begin() + std::ptrdiff_t((t + 1) * states))
                           - (posterior.begin() + std::ptrdiff_t(t * states)));
    return likeliest;
}

// Of two states whose windows, each given its likeliest state, lie within kSameVoiceDistance (one
// voice the reassignment split between two states), the smaller; `states` where none do.
std::size_t splitVoiceState(const VoiceWindows &windows, const std::vector<double> &posterior,
                            const std::vector<double> &mass, std::size_t states)
{
    const int dims = kVoiceEncoderDims;
    const std::vector<int> likeliest = likeliestStates(posterior, windows.size(), states);
    const std::vector<float> hard = centroidsOf(windows.embeddings, dims, likeliest, int(states));
    for (std::size_t a = 0; a < states; ++a)
        for (std::size_t b = a + 1; b < states; ++b)
            if (std::find(likeliest.begin(), likeliest.end(), int(a)) != likeliest.end()
                && std::find(likeliest.begin(), likeliest.end(), int(b)) != likeliest.end()
                && 1.0 - cosineOf(hard.data() + a * std::size_t(dims), hard.data() + b * std::size_t(dims), dims)
                        < kSameVoiceDistance)
                return mass[a] < mass[b] ? a : b;
    return states;
}

// Of each speaker's clustered frames, the share whose window came from another cluster (`ids`: each
// state's cluster in `initial`, `order`: each speaker's state).
std::vector<double> movedShares(const std::vector<int> &labels, const std::vector<int> &initial,
                                const std::vector<int> &ids, const std::vector<int> &order,
                                const std::vector<double> &owned, int found)
{
    std::vector<double> moved(std::size_t(found), 0), held(std::size_t(found), 0);
    for (std::size_t t = 0; t < labels.size(); ++t) {
        if (initial[t] < 0)
            continue;
        const std::size_t s = std::size_t(labels[t]);
        held[s] += owned[t];
        if (ids[std::size_t(order[s])] != initial[t])
            moved[s] += owned[t];
    }
    std::vector<double> share(std::size_t(found), 0);
    for (int s = 0; s < found; ++s)
        share[std::size_t(s)] = held[std::size_t(s)] > 0 ? moved[std::size_t(s)] / held[std::size_t(s)] : 0;
    return share;
}

} // namespace

Reassignment reassignFromCentroids(const VoiceWindows &windows, std::vector<float> centroids, std::vector<double> prior,
                                   const std::vector<int> &initial, const std::vector<double> &stays, int leastFrames,
                                   bool keepEvery, std::vector<float> *finalCentroids)
{
    const std::size_t count = windows.size();
    Reassignment result;
    if (count == 0 || prior.empty()) {
        result.labels.assign(count, 0);
        result.movedShare.assign(count ? 1 : 0, 0.0);
        result.posteriors.assign(count, 1.0);
        if (finalCentroids)
            finalCentroids->clear();
        return result;
    }
    const std::vector<double> weight = lengthWeights(windows);
    std::vector<double> owned(count);
    for (std::size_t t = 0; t < count; ++t)
        owned[t] = windows.owned[t].end - windows.owned[t].start;
    std::vector<int> ids(prior.size()); // each state's speaker in `initial`
    std::iota(ids.begin(), ids.end(), 0);
    SpeakerStates speakers{std::move(centroids), std::move(prior), std::move(ids)};
    std::vector<double> posterior;
    for (int round = 0; round < kReassignmentRounds; ++round) {
        const std::size_t states = speakers.size();
        posterior = forwardBackward(windowEmissions(windows, weight, speakers.centroids, states),
                                    logShares(speakers.prior), stays, count);
        const std::vector<double> mass = stateMass(posterior, owned, states);
        const bool last = round + 1 == kReassignmentRounds;
        // Speakers left with too little of the speech are no speakers; the round is taken again
        // without them.
        if (const std::vector<std::size_t> keep = sizableStates(mass, leastFrames, keepEvery); keep.size() < states) {
            result.dropped += int(states - keep.size());
            speakers.keepOnly(keep, mass);
            if (last)
                --round; // the posteriors must come from the speakers that remain
            continue;
        }
        if (last && !keepEvery && states > 1) {
            // Two speakers whose windows lie this near are one voice the reassignment split between
            // two states: the smaller goes, and the round is taken again (a long meeting otherwise
            // grows a ghost of one voice's windows).
            if (const std::size_t gone = splitVoiceState(windows, posterior, mass, states); gone < states) {
                speakers.remove(gone);
                ++result.dropped;
                --round;
                continue;
            }
        }
        if (last)
            break;
        // Centroids and shares from the posteriors.
        speakers.centroids = posteriorCentroids(windows, posterior, weight, states);
        speakers.prior = mass;
    }
    const std::size_t states = speakers.size();
    result.labels = likeliestStates(posterior, count, states);
    std::vector<int> order;
    const int found = compactPieceLabels(result.labels, &order);
    // The posteriors of the speakers some window ends with, in the labels' order.
    result.posteriors.assign(count * std::size_t(found), 0.0);
    for (std::size_t t = 0; t < count; ++t)
        for (int s = 0; s < found; ++s)
            result.posteriors[t * std::size_t(found) + std::size_t(s)] = posterior[t * states + std::size_t(order[std::size_t(s)])];
    result.movedShare = movedShares(result.labels, initial, speakers.ids, order, owned, found);
    if (finalCentroids)
        *finalCentroids = posteriorCentroids(windows, result.posteriors, weight, std::size_t(found));
    return result;
}

std::vector<int> frameSpeakers(const FrameFeatures &features, const VoiceWindows &windows,
                               const Reassignment &reassigned)
{
    const std::size_t speakers = std::size_t(reassigned.speakers());
    std::vector<int> frameLabels(std::size_t(features.frames), -1);
    if (speakers == 0)
        return frameLabels;
    // The windows come in time order and are at most a window long: the ones covering a frame are a
    // few neighbours.
    std::vector<double> summed(speakers);
    std::size_t first = 0;
    for (int f = 0; f < features.frames; ++f) {
        while (first < windows.size() && windows.spans[first].end <= f)
            ++first;
        std::fill(summed.begin(), summed.end(), 0.0);
        bool covered = false;
        for (std::size_t w = first; w < windows.size() && windows.spans[w].start <= f; ++w) {
            if (windows.spans[w].end <= f)
                continue;
            covered = true;
            for (std::size_t s = 0; s < speakers; ++s)
                summed[s] += reassigned.posteriors[w * speakers + s];
        }
        if (covered)
            frameLabels[std::size_t(f)] = int(std::max_element(summed.begin(), summed.end()) - summed.begin());
    }
    return frameLabels;
}

DoubtEvidence weighDoubt(const VoiceWindows &windows, const Reassignment &reassigned, bool countGiven)
{
    DoubtEvidence doubt;
    doubt.countGiven = countGiven;
    doubt.speakers = countOf(reassigned.labels);
    for (double share : reassigned.movedShare)
        doubt.movedShare = std::max(doubt.movedShare, share);
    const std::size_t speakers = std::size_t(reassigned.speakers());
    double speech = 0, unsure = 0;
    for (std::size_t w = 0; w < windows.size() && speakers > 0; ++w) {
        const double owned = windows.owned[w].end - windows.owned[w].start;
        speech += owned;
        const auto row = reassigned.posteriors.begin() + std::ptrdiff_t(w * speakers);
        if (*std::max_element(row, row + std::ptrdiff_t(speakers)) < kSurePosterior)
            unsure += owned;
    }
    doubt.unsureShare = speech > 0 ? unsure / speech : 0;
    const std::vector<float> centroids = centroidsOf(windows.embeddings, kVoiceEncoderDims, reassigned.labels, doubt.speakers);
    for (int a = 0; a < doubt.speakers; ++a)
        for (int b = a + 1; b < doubt.speakers; ++b)
            doubt.closestSpeakers = std::min(doubt.closestSpeakers,
                                             1.0 - cosineOf(centroids.data() + std::size_t(a) * kVoiceEncoderDims,
                                                            centroids.data() + std::size_t(b) * kVoiceEncoderDims,
                                                            kVoiceEncoderDims));
    return doubt;
}

void weighRefinedDoubt(const VoiceWindows &windows, const Reassignment &reassigned, const RefinedFrames &refined,
                       DoubtEvidence &doubt)
{
    doubt.refinedShare = refined.changedShare;
    doubt.added = refined.added;
    std::vector<long> frames, unsure;
    for (std::size_t f = 0; f < refined.labels.size(); ++f) {
        const int label = refined.labels[f];
        if (label < 0)
            continue;
        if (std::size_t(label) >= frames.size()) {
            frames.resize(std::size_t(label) + 1, 0);
            unsure.resize(std::size_t(label) + 1, 0);
        }
        ++frames[std::size_t(label)];
        unsure[std::size_t(label)] += refined.sureness[f] < kSurePosterior;
    }
    const long speechFrames = std::accumulate(frames.begin(), frames.end(), 0L);
    const long unsureFrames = std::accumulate(unsure.begin(), unsure.end(), 0L);
    doubt.unsureFrames = speechFrames > 0 ? double(unsureFrames) / double(speechFrames) : 0;
    doubt.unsureSpeaker = 0;
    for (std::size_t s = 0; s < frames.size(); ++s)
        if (frames[s] > 0)
            doubt.unsureSpeaker = std::max(doubt.unsureSpeaker, double(unsure[s]) / double(frames[s]));
    // Each first-pass speaker's clustered windows around their centroid, weighed by the frames
    // they own.
    const int speakers = reassigned.speakers();
    const std::vector<float> centroids = centroidsOf(windows.embeddings, kVoiceEncoderDims, reassigned.labels, speakers);
    std::vector<double> distance(std::size_t(speakers), 0), weight(std::size_t(speakers), 0);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const int s = reassigned.labels[w];
        if (s < 0 || !windows.clustered[w])
            continue;
        const double owned = windows.owned[w].end - windows.owned[w].start;
        distance[std::size_t(s)] += owned
                * (1.0 - cosineOf(windows.embeddings.data() + w * kVoiceEncoderDims,
                                  centroids.data() + std::size_t(s) * kVoiceEncoderDims, kVoiceEncoderDims));
        weight[std::size_t(s)] += owned;
    }
    doubt.spread = 0;
    for (int s = 0; s < speakers; ++s)
        if (weight[std::size_t(s)] > 0)
            doubt.spread = std::max(doubt.spread, distance[std::size_t(s)] / weight[std::size_t(s)]);
    // Each speaker's clustered windows split in two: two voices taking turns, joined as one speaker,
    // split by voice, and the halves change from one utterance to the next.
    doubt.takingTurns = 0;
    doubt.perSpeaker.assign(std::size_t(speakers), {});
    for (int s = 0; s < speakers; ++s) {
        SpeakerDoubt &one = doubt.perSpeaker[std::size_t(s)];
        if (std::size_t(s) < frames.size() && speechFrames > 0) {
            one.share = double(frames[std::size_t(s)]) / double(speechFrames);
            one.unsure = frames[std::size_t(s)] > 0 ? double(unsure[std::size_t(s)]) / double(frames[std::size_t(s)]) : 0;
        }
        one.spread = weight[std::size_t(s)] > 0 ? distance[std::size_t(s)] / weight[std::size_t(s)] : 0;
        std::vector<std::size_t> own;
        for (std::size_t w = 0; w < windows.size(); ++w)
            if (reassigned.labels[w] == s && windows.clustered[w])
                own.push_back(w);
        one.windows = int(own.size());
        if (own.size() < 4)
            continue;
        const std::size_t stride = (own.size() + kMostClusteredWindows / 2 - 1) / (kMostClusteredWindows / 2);
        std::vector<std::size_t> rows;
        std::vector<float> embeddings;
        for (std::size_t i = 0; i < own.size(); i += stride) {
            rows.push_back(own[i]);
            embeddings.insert(embeddings.end(), windows.embeddings.begin() + std::ptrdiff_t(own[i]) * kVoiceEncoderDims,
                              windows.embeddings.begin() + std::ptrdiff_t(own[i] + 1) * kVoiceEncoderDims);
        }
        const std::vector<int> halves = averageLinkage(embeddings, kVoiceEncoderDims, 0.0f, 2, std::nullopt);
        const std::vector<float> halfCentroids = centroidsOf(embeddings, kVoiceEncoderDims, halves, 2);
        one.halvesApart = 1.0 - cosineOf(halfCentroids.data(), halfCentroids.data() + kVoiceEncoderDims, kVoiceEncoderDims);
        const long second = std::count(halves.begin(), halves.end(), 1);
        one.smallerHalf = double(std::min<long>(second, long(halves.size()) - second)) / double(halves.size());
        int changed = 0;
        for (std::size_t i = 1; i < rows.size(); ++i)
            if (windows.run[rows[i]] != windows.run[rows[i - 1]]) {
                ++one.utteranceChanges;
                changed += halves[i] != halves[i - 1];
            }
        one.halfChanges = one.utteranceChanges > 0 ? double(changed) / one.utteranceChanges : 0;
        if (one.utteranceChanges >= kLeastUtteranceChanges)
            doubt.takingTurns = std::max(doubt.takingTurns, one.halfChanges);
    }
}

std::vector<FrameSpan> refinementRegions(const std::vector<SpeechPiece> &runs, const std::vector<int> &frameLabels,
                                         const std::vector<int> &changes, int reachFrames, int shortRunFrames)
{
    std::vector<int> at = changes;
    // A short run: a reply alone between pauses, its edges the changes.
    for (const SpeechPiece &run : runs)
        if (run.endFrame - run.startFrame < shortRunFrames) {
            at.push_back(run.startFrame);
            at.push_back(run.endFrame);
        }
    int last = -1; // the last labelled frame
    for (int f = 0; f < int(frameLabels.size()); ++f) {
        const int label = frameLabels[std::size_t(f)];
        if (label < 0)
            continue;
        if (last >= 0 && frameLabels[std::size_t(last)] != label && f - last <= kLongestHeldPauseFrames)
            at.push_back((last + 1 + f) / 2);
        last = f;
    }
    std::sort(at.begin(), at.end());
    std::vector<FrameSpan> reach;
    for (const int c : at) {
        if (!reach.empty() && c - reachFrames <= reach.back().end)
            reach.back().end = std::max(reach.back().end, c + reachFrames);
        else
            reach.push_back({c - reachFrames, c + reachFrames});
    }
    // Inside the runs: a stretch across a short pause keeps both sides in one region.
    std::vector<FrameSpan> regions;
    for (const FrameSpan &r : reach) {
        int from = std::numeric_limits<int>::max(), to = std::numeric_limits<int>::min();
        for (const SpeechPiece &run : runs)
            if (run.startFrame < r.end && run.endFrame > r.start) {
                from = std::min(from, std::max(r.start, run.startFrame));
                to = std::max(to, std::min(r.end, run.endFrame));
            }
        if (from < to) {
            if (!regions.empty() && from <= regions.back().end)
                regions.back().end = std::max(regions.back().end, to);
            else
                regions.push_back({from, to});
        }
    }
    return regions;
}

VoiceWindows placeShortWindows(const std::vector<SpeechPiece> &runs, const std::vector<FrameSpan> &regions,
                               int windowFrames, int stepFrames, bool everywhere)
{
    VoiceWindows windows;
    std::size_t region = 0;
    for (std::size_t p = 0; p < runs.size(); ++p) {
        const SpeechPiece &run = runs[p];
        if (run.endFrame <= run.startFrame)
            continue;
        for (const FrameSpan &span : windowsOfRun(run, windowFrames, stepFrames)) {
            const int centre = (span.start + span.end) / 2;
            while (region < regions.size() && regions[region].end <= centre)
                ++region;
            if (!everywhere && (region == regions.size() || regions[region].start > centre))
                continue;
            windows.spans.push_back(span);
            windows.run.push_back(int(p));
            windows.owned.push_back(span);
            windows.clustered.push_back(0);
        }
    }
    return windows;
}

namespace {

// The speaker of the labelled frames nearest `from` going by `step` (up to 1 s away), or -1.
int speakerBeside(const std::vector<int> &labels, int from, int step)
{
    for (int f = from, n = 0; f >= 0 && f < int(labels.size()) && n <= kLongestHeldPauseFrames; f += step, ++n)
        if (labels[std::size_t(f)] >= 0)
            return labels[std::size_t(f)];
    return -1;
}

} // namespace

namespace {

// Each frame's sureness: the summed posterior of its speaker over the windows covering it, as a
// share of theirs; 0 where it has none.
std::vector<float> frameSureness(const VoiceWindows &windows, const Reassignment &reassigned,
                                 const std::vector<int> &frameLabels)
{
    std::vector<float> sureness(frameLabels.size(), 0.0f);
    const std::size_t speakers = std::size_t(reassigned.speakers());
    std::size_t first = 0;
    for (int f = 0; f < int(frameLabels.size()) && speakers > 0; ++f) {
        if (frameLabels[std::size_t(f)] < 0)
            continue;
        while (first < windows.size() && windows.spans[first].end <= f)
            ++first;
        double own = 0, all = 0;
        for (std::size_t w = first; w < windows.size() && windows.spans[w].start <= f; ++w)
            if (windows.spans[w].end > f) {
                own += reassigned.posteriors[w * speakers + std::size_t(frameLabels[std::size_t(f)])];
                all += 1;
            }
        sureness[std::size_t(f)] = all > 0 ? float(own / all) : 0.0f;
    }
    return sureness;
}

// The cosine of short window `t` to speaker `s`'s centroid.
double cosineToSpeaker(const VoiceWindows &fine, std::size_t t, const std::vector<float> &centroids, std::size_t s)
{
    const int dims = kVoiceEncoderDims;
    return cosineOf(fine.embeddings.data() + t * std::size_t(dims), centroids.data() + s * std::size_t(dims), dims);
}

// The short windows farther than the new speaker's distance from every speaker (every one with
// `clusterAll`); a long recording's an even sample of them (the distances grow as its square).
std::vector<std::size_t> farShortWindows(const VoiceWindows &fine, const std::vector<float> &centroids,
                                         const FrameRefinement &refinement)
{
    const std::size_t speakers = centroids.size() / kVoiceEncoderDims;
    std::vector<std::size_t> candidates;
    for (std::size_t t = 0; t < fine.size(); ++t) {
        double best = -2;
        for (std::size_t s = 0; s < speakers; ++s)
            best = std::max(best, cosineToSpeaker(fine, t, centroids, s));
        if (refinement.clusterAll || 1.0 - best > refinement.newSpeakerDistance)
            candidates.push_back(t);
    }
    if (candidates.size() > std::size_t(kMostClusteredWindows) / 2) {
        const std::size_t stride = (candidates.size() + kMostClusteredWindows / 2 - 1) / (kMostClusteredWindows / 2);
        std::vector<std::size_t> sample;
        for (std::size_t i = 0; i < candidates.size(); i += stride)
            sample.push_back(candidates[i]);
        candidates = std::move(sample);
    }
    return candidates;
}

// What a cluster of short windows says of a voice: the frames its windows cover, the places apart
// it is heard in and its summed embedding.
struct HeardVoice
{
    int frames = 0;
    int places = 0;
    std::vector<float> centroid;
};

HeardVoice heardVoice(const VoiceWindows &fine, const std::vector<std::size_t> &candidates,
                      const std::vector<float> &rows, const std::vector<int> &labels, int cluster)
{
    const int dims = kVoiceEncoderDims;
    HeardVoice voice;
    voice.centroid.assign(std::size_t(dims), 0.0f);
    int lastEnd = -1, covered = -1;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (labels[i] != cluster)
            continue;
        const FrameSpan &span = fine.spans[candidates[i]];
        voice.frames += span.end - std::max(span.start, covered);
        covered = std::max(covered, span.end);
        if (span.start >= lastEnd + kWindowStepFrames)
            ++voice.places;
        lastEnd = std::max(lastEnd, span.end);
        for (int k = 0; k < dims; ++k)
            voice.centroid[std::size_t(k)] += rows[i * std::size_t(dims) + std::size_t(k)];
    }
    return voice;
}

// Short windows alike among themselves, heard in places apart and far from every speaker: a voice
// no long window held alone. Each such voice's centroid joins `centroids` (up to `mostSpeakers`
// where given); returns how many joined.
int addShortWindowSpeakers(const VoiceWindows &fine, const FrameRefinement &refinement, int mostSpeakers,
                           std::vector<float> &centroids)
{
    const int dims = kVoiceEncoderDims;
    const std::vector<std::size_t> candidates = farShortWindows(fine, centroids, refinement);
    if (candidates.size() < 2)
        return 0;
    std::vector<float> rows;
    for (std::size_t t : candidates)
        rows.insert(rows.end(), fine.embeddings.begin() + std::ptrdiff_t(t) * dims,
                    fine.embeddings.begin() + std::ptrdiff_t(t + 1) * dims);
    const std::vector<int> labels
            = averageLinkage(rows, dims, refinement.newSpeakerDistance, std::nullopt, std::nullopt);
    const int clusters = countOf(labels);
    int added = 0;
    for (int c = 0; c < clusters; ++c) {
        const HeardVoice voice = heardVoice(fine, candidates, rows, labels, c);
        if (voice.frames < refinement.newSpeakerFrames || voice.places < refinement.newSpeakerPlaces)
            continue;
        const std::size_t speakers = centroids.size() / std::size_t(dims);
        bool apart = true;
        for (std::size_t s = 0; s < speakers && apart; ++s)
            apart = 1.0 - cosineOf(voice.centroid.data(), centroids.data() + s * std::size_t(dims), dims)
                    > refinement.newSpeakerApart;
        if (!apart || (mostSpeakers > 0 && int(speakers) >= mostSpeakers))
            continue;
        centroids.insert(centroids.end(), voice.centroid.begin(), voice.centroid.end());
        ++added;
    }
    return added;
}

// One region's short windows (`fine`'s [first, first + n)) by an HMM of their own, its ends held by
// the speakers beside it: each speech frame of the region covered by them takes the speaker with
// the highest summed posterior of them. Returns how many frames changed speaker.
long refineRegion(const VoiceWindows &fine, std::size_t first, std::size_t n, const FrameSpan &region,
                  const std::vector<int> &frameLabels, const std::vector<float> &centroids,
                  const FrameRefinement &refinement, RefinedFrames &refined)
{
    const std::size_t speakers = centroids.size() / kVoiceEncoderDims;
    const double even = 1.0 / double(speakers);
    const auto held = [&](int speaker, std::size_t s) {
        if (speaker < 0 || speakers == 1)
            return std::log(even);
        return s == std::size_t(speaker) ? std::log(refinement.anchorProbability)
                                         : std::log((1 - refinement.anchorProbability) / double(speakers - 1));
    };
    const int before = speakerBeside(frameLabels, region.start - 1, -1);
    const int after = speakerBeside(frameLabels, region.end, 1);
    std::vector<double> emission(n * speakers), start(speakers), end(speakers);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t s = 0; s < speakers; ++s)
            emission[i * speakers + s] = refinement.emissionScale * cosineToSpeaker(fine, first + i, centroids, s);
    for (std::size_t s = 0; s < speakers; ++s) {
        start[s] = held(before, s);
        end[s] = held(after, s);
    }
    const std::vector<double> posterior
            = forwardBackward(emission, start, std::vector<double>(n, refinement.stayProbability), n, &end);
    long changed = 0;
    std::vector<double> covering(speakers);
    std::size_t from = 0;
    for (int f = region.start; f < region.end; ++f) {
        if (frameLabels[std::size_t(f)] < 0)
            continue;
        while (from < n && fine.spans[first + from].end <= f)
            ++from;
        std::fill(covering.begin(), covering.end(), 0.0);
        double all = 0;
        for (std::size_t i = from; i < n && fine.spans[first + i].start <= f; ++i)
            if (fine.spans[first + i].end > f) {
                for (std::size_t s = 0; s < speakers; ++s)
                    covering[s] += posterior[i * speakers + s];
                all += 1;
            }
        if (all == 0)
            continue;
        const std::size_t best = std::size_t(std::max_element(covering.begin(), covering.end()) - covering.begin());
        if (int(best) != frameLabels[std::size_t(f)] && refined.sureness[std::size_t(f)] >= refinement.keptSureness)
            continue;
        changed += int(best) != frameLabels[std::size_t(f)];
        refined.labels[std::size_t(f)] = int(best);
        refined.sureness[std::size_t(f)] = float(covering[best] / all);
    }
    return changed;
}

// Every region by refineRegion, over the short windows whose centres lie in it. Returns how many
// frames changed speaker.
long refineRegions(const VoiceWindows &fine, const std::vector<FrameSpan> &regions, const std::vector<int> &frameLabels,
                   const std::vector<float> &centroids, const FrameRefinement &refinement, RefinedFrames &refined)
{
    const std::size_t count = fine.size();
    long changed = 0;
    std::size_t t0 = 0;
    for (const FrameSpan &region : regions) {
        while (t0 < count && (fine.spans[t0].start + fine.spans[t0].end) / 2 < region.start)
            ++t0;
        std::size_t t1 = t0;
        while (t1 < count && (fine.spans[t1].start + fine.spans[t1].end) / 2 < region.end)
            ++t1;
        if (t1 > t0)
            changed += refineRegion(fine, t0, t1 - t0, region, frameLabels, centroids, refinement, refined);
        t0 = t1;
    }
    return changed;
}

// A speaker found in the short windows (from `firstSpeakers` on) is kept where the refinement gave
// it the evidence a speaker needs (its frames in places apart); otherwise its frames go back to the
// first pass. Returns how many frames went back.
long dropUnevidencedSpeakers(const std::vector<int> &frameLabels, std::size_t firstSpeakers, std::size_t speakers,
                             const FrameRefinement &refinement, long speechFrames, RefinedFrames &refined)
{
    long restored = 0;
    for (std::size_t s = firstSpeakers; s < speakers; ++s) {
        int frames = 0, places = 0, lastEnd = -1;
        for (int f = 0; f < int(refined.labels.size()); ++f)
            if (refined.labels[std::size_t(f)] == int(s)) {
                ++frames;
                if (f >= lastEnd + kWindowStepFrames)
                    ++places;
                lastEnd = f + 1;
            }
        if (frames >= std::max(double(refinement.newSpeakerFrames), refinement.newSpeakerShare * double(speechFrames))
            && places >= refinement.newSpeakerPlaces)
            continue;
        --refined.added;
        for (std::size_t f = 0; f < refined.labels.size(); ++f)
            if (refined.labels[f] == int(s)) {
                refined.labels[f] = frameLabels[f];
                ++restored;
            }
    }
    return restored;
}

} // namespace

RefinedFrames refineNearChanges(const EncodedSpeech &speech, const Reassignment &reassigned,
                                const std::vector<int> &frameLabels, const ShortWindowSource &shortWindows,
                                const FrameRefinement &refinement, bool countGiven, int mostSpeakers)
{
    const VoiceWindows &windows = speech.windows;
    RefinedFrames refined;
    refined.labels = frameLabels;
    const std::size_t firstSpeakers = std::size_t(reassigned.speakers());
    refined.sureness = frameSureness(windows, reassigned, frameLabels);
    if (!refinement.enabled || !shortWindows || firstSpeakers == 0)
        return refined;
    const std::vector<FrameSpan> regions
            = refinementRegions(speech.runs.empty() ? speech.pieces : runPieces(speech.runs), frameLabels,
                                speech.changes, refinement.reachFrames, refinement.shortRunFrames);
    if (regions.empty())
        return refined;
    const VoiceWindows fine = shortWindows(regions);
    if (fine.size() == 0)
        return refined;
    // The speakers' centroids, from the first pass's posteriors over its windows.
    std::vector<float> centroids
            = posteriorCentroids(windows, reassigned.posteriors, lengthWeights(windows), firstSpeakers, 1e-6);
    if (!countGiven && refinement.newSpeakerPlaces > 0)
        refined.added += addShortWindowSpeakers(fine, refinement, mostSpeakers, centroids);
    const std::size_t speakers = centroids.size() / kVoiceEncoderDims;
    long speechFrames = 0;
    for (const int label : frameLabels)
        speechFrames += label >= 0;
    long changed = refineRegions(fine, regions, frameLabels, centroids, refinement, refined);
    changed -= dropUnevidencedSpeakers(frameLabels, firstSpeakers, speakers, refinement, speechFrames, refined);
    refined.changedShare = speechFrames > 0 ? double(changed) / double(speechFrames) : 0;
    return refined;
}

FrameRefinement quickTurnRefinement(FrameRefinement refinement)
{
    refinement.reachFrames = kQuickTurnReachFrames;
    refinement.keptSureness = kQuickTurnKeptSureness;
    refinement.newSpeakerPlaces = 0;
    return refinement;
}

std::vector<SpeakerTurn> assignTurns(const FrameFeatures &features, const std::vector<int> &frameLabels,
                                     double bridgeSeconds)
{
    std::vector<SpeakerTurn> turns;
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
    return finishTurns(features, std::move(turns), bridge);
}

EncodedSpeech windowsOf(const FrameFeatures &features, const OfflineDiarizerConfig &config)
{
    EncodedSpeech speech;
    speech.runs = speechRuns(features, config, &speech.heard);
    speech.wholeRuns = runPieces(speech.runs);
    // The windows slide over each utterance: a window inside one is one voice.
    speech.pieces = splitAtPauses(speech.wholeRuns, speech.heard, kTurnPauseFrames);
    speech.windows = placeWindows(speech.pieces);
    // In turns of a word or two most pauses are changes of speaker: the speaker before a pause says
    // nothing of the one after it.
    speech.windows.freeAcrossPieces = true;
    // And over each whole run, for people who speak for several seconds at a time.
    speech.runWindows = placeWindows(speech.wholeRuns);
    return speech;
}

void encodePlacedWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples, EncodedSpeech &speech)
{
    if (speech.windows.size() == 0)
        return;
    embedWindows(model, samples, speech.pieces, speech.windows);
    // The encoder's batches were freed on the workers, in pages malloc keeps for later: they go
    // back to the system before the clustering takes its distances.
    FreedMemory::releaseNow();
}

bool runWindowsEmbedded(const EncodedSpeech &speech)
{
    return speech.runWindows.size() > 0
            && speech.runWindows.embeddings.size() == speech.runWindows.size() * kVoiceEncoderDims;
}

void encodeRunWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples, EncodedSpeech &speech)
{
    // A run that is one utterance has the same windows in both placements, over the same samples
    // set to the same level: theirs are copied. The windows of the runs cut into utterances are
    // embedded over their whole run.
    VoiceWindows &over = speech.runWindows;
    over.embeddings.assign(over.size() * kVoiceEncoderDims, 0.0f);
    std::vector<std::size_t> firstOfPiece(speech.pieces.size(), speech.windows.size()),
            windowsOfPiece(speech.pieces.size(), 0);
    for (std::size_t w = 0; w < speech.windows.size(); ++w) {
        const std::size_t p = std::size_t(speech.windows.run[w]);
        firstOfPiece[p] = std::min(firstOfPiece[p], w);
        ++windowsOfPiece[p];
    }
    VoiceWindows fresh;
    std::vector<std::size_t> freshAt;
    speech.sharedRunWindows = 0;
    std::size_t piece = 0;
    for (std::size_t w = 0; w < over.size();) {
        const SpeechPiece &run = speech.wholeRuns[std::size_t(over.run[w])];
        std::size_t end = w;
        while (end < over.size() && over.run[end] == over.run[w])
            ++end;
        while (piece < speech.pieces.size() && speech.pieces[piece].endFrame <= run.startFrame)
            ++piece;
        const bool whole = piece < speech.pieces.size() && speech.pieces[piece].startFrame == run.startFrame
                && speech.pieces[piece].endFrame == run.endFrame && windowsOfPiece[piece] == end - w;
        for (std::size_t v = w; v < end; ++v) {
            if (whole) {
                std::copy_n(speech.windows.embeddings.begin()
                                    + std::ptrdiff_t((firstOfPiece[piece] + v - w) * kVoiceEncoderDims),
                            kVoiceEncoderDims, over.embeddings.begin() + std::ptrdiff_t(v * kVoiceEncoderDims));
                ++speech.sharedRunWindows;
                continue;
            }
            fresh.spans.push_back(over.spans[v]);
            fresh.run.push_back(over.run[v]);
            fresh.owned.push_back(over.owned[v]);
            fresh.clustered.push_back(over.clustered[v]);
            freshAt.push_back(v);
        }
        w = end;
    }
    if (fresh.size() > 0) {
        embedWindows(model, samples, speech.wholeRuns, fresh);
        for (std::size_t i = 0; i < fresh.size(); ++i)
            std::copy_n(fresh.embeddings.begin() + std::ptrdiff_t(i * kVoiceEncoderDims), kVoiceEncoderDims,
                        over.embeddings.begin() + std::ptrdiff_t(freshAt[i] * kVoiceEncoderDims));
    }
    FreedMemory::releaseNow();
}

void keepFrameLevelsOnly(FrameFeatures &features)
{
    std::vector<float>().swap(features.cepstra);
    std::vector<float>().swap(features.bandDb);
    std::vector<float>().swap(features.pitchHz);
}

std::vector<RawDiarizationSegment> diarizeWithVoiceEncoder(const VoiceEncoderModel &model, FrameFeatures features,
                                                           const whisper::SampleSource &samples,
                                                           const OfflineDiarizerConfig &config, DoubtEvidence *doubt)
{
    EncodedSpeech speech = windowsOf(features, config);
    // Three quarters of the features (42 MB an hour) are read by nothing past the windows' placing:
    // they go before the encoder takes its batches, so that a long recording peaks where a short
    // one does.
    keepFrameLevelsOnly(features);
    FreedMemory::releaseNow();
    encodePlacedWindows(model, samples, speech);
    const FrameRefinement refinement;
    // The windows over whole runs are embedded only where the people's turns ask for them.
    const RunWindowSource overRuns = [&]() -> const VoiceWindows & {
        encodeRunWindows(model, samples, speech);
        return speech.runWindows;
    };
    return diarizeEncodedSpeech(speech, features, config, kVoiceMergeDistance, doubt,
                                encodedShortWindows(model, samples, speech, refinement), refinement, overRuns);
}

ShortWindowSource encodedShortWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples,
                                      const EncodedSpeech &speech, const FrameRefinement &refinement)
{
    return [&model, &samples, &speech, refinement](const std::vector<FrameSpan> &regions) {
        VoiceWindows fine = placeShortWindows(speech.pieces, regions, refinement.windowFrames, refinement.stepFrames);
        if (fine.size() > 0)
            embedWindows(model, samples, speech.pieces, fine);
        return fine;
    };
}

namespace {

// Each clustered window's speaker (stage 4), -1 for the windows left to the reassignment.
std::vector<int> clusterWindows(const VoiceWindows &windows, const OfflineDiarizerConfig &config, float threshold,
                                ClusterEvidence evidence)
{
    std::vector<std::size_t> clustered;
    for (std::size_t w = 0; w < windows.size(); ++w)
        if (windows.clustered[w])
            clustered.push_back(w);
    if (clustered.empty())
        for (std::size_t w = 0; w < windows.size(); ++w)
            clustered.push_back(w);
    // A long recording clusters an even sample; the rest take their speaker from the reassignment.
    const std::size_t stride = (clustered.size() + kMostClusteredWindows - 1) / kMostClusteredWindows;
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < clustered.size(); i += stride)
        rows.push_back(clustered[i]);
    std::vector<float> embeddings;
    std::vector<int> owned;
    std::vector<FrameSpan> spans;
    for (std::size_t w : rows) {
        embeddings.insert(embeddings.end(), windows.embeddings.begin() + std::ptrdiff_t(w) * kVoiceEncoderDims,
                          windows.embeddings.begin() + std::ptrdiff_t(w + 1) * kVoiceEncoderDims);
        owned.push_back(int(stride) * (windows.owned[w].end - windows.owned[w].start));
        spans.push_back(windows.spans[w]);
    }
    std::vector<int> rowLabels = averageLinkage(embeddings, kVoiceEncoderDims, threshold, config.numSpeakers,
                                                config.maxSpeakers);
    if (!config.numSpeakers)
        keepEvidentClusters(embeddings, kVoiceEncoderDims, owned, spans, evidence, rowLabels);
    std::vector<int> labels(windows.size(), -1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        labels[rows[r]] = rowLabels[r];
    return labels;
}

} // namespace

namespace {

// The frames where one utterance of a run ends and the next begins, ascending.
std::vector<int> utteranceEdges(const std::vector<SpeechPiece> &utterances)
{
    std::vector<int> edges;
    for (std::size_t p = 1; p < utterances.size(); ++p)
        if (utterances[p].region == utterances[p - 1].region)
            edges.push_back(utterances[p].startFrame);
    return edges;
}

bool spansAnEdge(const std::vector<int> &edges, const FrameSpan &span)
{
    const auto edge = std::upper_bound(edges.begin(), edges.end(), span.start);
    return edge != edges.end() && *edge < span.end;
}

// The window whose owned frames hold `frame` (the windows in time order), or -1.
int owningWindow(const VoiceWindows &windows, int frame)
{
    const auto after = std::upper_bound(windows.owned.begin(), windows.owned.end(), frame,
                                        [](int f, const FrameSpan &span) { return f < span.start; });
    if (after == windows.owned.begin())
        return -1;
    const auto w = std::size_t(after - windows.owned.begin()) - 1;
    return frame < windows.owned[w].end ? int(w) : -1;
}

int labelCount(const std::vector<int> &labels)
{
    std::vector<int> seen;
    for (int label : labels)
        if (label >= 0 && std::find(seen.begin(), seen.end(), label) == seen.end())
            seen.push_back(label);
    return int(seen.size());
}

// The centroid of each speaker over the windows, each weighed by the frames of that speaker it owns.
std::vector<float> frameCentroids(const VoiceWindows &windows, const std::vector<int> &frameLabels, int speakers)
{
    std::vector<float> centroids(std::size_t(speakers) * kVoiceEncoderDims, 0.0f);
    std::vector<int> held(static_cast<std::size_t>(speakers));
    for (std::size_t w = 0; w < windows.size(); ++w) {
        std::fill(held.begin(), held.end(), 0);
        for (int f = windows.owned[w].start; f < std::min(windows.owned[w].end, int(frameLabels.size())); ++f)
            if (frameLabels[std::size_t(f)] >= 0 && frameLabels[std::size_t(f)] < speakers)
                ++held[std::size_t(frameLabels[std::size_t(f)])];
        for (int s = 0; s < speakers; ++s)
            if (held[std::size_t(s)] > 0)
                for (int k = 0; k < kVoiceEncoderDims; ++k)
                    centroids[std::size_t(s) * kVoiceEncoderDims + std::size_t(k)]
                            += float(held[std::size_t(s)]) * windows.embeddings[w * kVoiceEncoderDims + std::size_t(k)];
    }
    return centroids;
}

// The cosine distance of the two nearest speakers that hold frames (2 with fewer than two).
double nearestSpeakers(const std::vector<float> &centroids, const std::vector<int> &frameLabels)
{
    const int speakers = int(centroids.size() / kVoiceEncoderDims);
    std::vector<char> heard(std::size_t(speakers), 0);
    for (int label : frameLabels)
        if (label >= 0 && label < speakers)
            heard[std::size_t(label)] = 1;
    double nearest = 2;
    for (int a = 0; a < speakers; ++a)
        for (int b = a + 1; b < speakers; ++b)
            if (heard[std::size_t(a)] && heard[std::size_t(b)])
                nearest = std::min(nearest,
                                   1.0
                                           - cosineOf(centroids.data() + std::size_t(a) * kVoiceEncoderDims,
                                                      centroids.data() + std::size_t(b) * kVoiceEncoderDims,
                                                      kVoiceEncoderDims));
    return nearest;
}

ClusterEvidence evidenceOver(const VoiceWindows &windows)
{
    long speechFrames = 0;
    for (const FrameSpan &span : windows.owned)
        speechFrames += span.end - span.start;
    return {.sizableFrames
            = int(std::max(kLeastSpeakerShare * double(speechFrames), kLeastSpeakerSeconds * kFrameRate)),
            .evidentFrames = int(kLeastEvidenceSeconds * kFrameRate)};
}

} // namespace

double joinedChangeShare(const std::vector<int> &utteranceLabels, const std::vector<int> &runLabels)
{
    int speakers = 0, runSpeakers = 0;
    for (int label : utteranceLabels)
        speakers = std::max(speakers, label + 1);
    for (int label : runLabels)
        runSpeakers = std::max(runSpeakers, label + 1);
    if (speakers == 0 || runSpeakers == 0)
        return 1.0;
    // Each utterance speaker's speaker over the runs: the one holding most of its frames.
    std::vector<long> overlap(std::size_t(speakers) * std::size_t(runSpeakers), 0);
    for (std::size_t f = 0; f < std::min(utteranceLabels.size(), runLabels.size()); ++f)
        if (utteranceLabels[f] >= 0 && runLabels[f] >= 0)
            ++overlap[std::size_t(utteranceLabels[f]) * std::size_t(runSpeakers) + std::size_t(runLabels[f])];
    std::vector<int> joinedInto(std::size_t(speakers), -1), members(std::size_t(runSpeakers), 0);
    for (int u = 0; u < speakers; ++u) {
        const auto row = overlap.begin() + std::ptrdiff_t(u) * runSpeakers;
        const auto most = std::max_element(row, row + runSpeakers);
        if (*most == 0)
            continue;
        joinedInto[std::size_t(u)] = int(most - row);
        ++members[std::size_t(joinedInto[std::size_t(u)])];
    }
    const auto joinedWithAnother = [&](int u) {
        return joinedInto[std::size_t(u)] >= 0 && members[std::size_t(joinedInto[std::size_t(u)])] > 1;
    };
    int between = 0, touching = 0, last = -1;
    for (int label : utteranceLabels) {
        if (label < 0 || label == last)
            continue;
        if (last >= 0 && (joinedWithAnother(last) || joinedWithAnother(label)))
            ++(joinedInto[std::size_t(last)] == joinedInto[std::size_t(label)] ? between : touching);
        last = label;
    }
    return between + touching > 0 ? double(between) / double(between + touching) : 1.0;
}

double handoverShare(const std::vector<int> &frameLabels, int a, int b)
{
    int between = 0, touching = 0, last = -1;
    for (int label : frameLabels) {
        if (label < 0 || label == last)
            continue;
        if (last >= 0) {
            const bool from = last == a || last == b, to = label == a || label == b;
            if (from && to)
                ++between;
            else if (from || to)
                ++touching;
        }
        last = label;
    }
    return between + touching > 0 ? double(between) / double(between + touching) : 1.0;
}

bool runsStand(int runSpeakers, int utteranceSpeakers, double joinedChanges)
{
    return runSpeakers > 0
            && (runSpeakers == utteranceSpeakers
                || (runSpeakers < utteranceSpeakers && joinedChanges < kJoinedChangesOfOneVoice));
}

double turnTakingRate(const VoiceWindows &windows, const std::vector<SpeechPiece> &utterances,
                      const std::vector<int> &labels)
{
    long speech = 0;
    int changes = 0;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        speech += windows.owned[w].end - windows.owned[w].start;
        if (w > 0 && windows.run[w] != windows.run[w - 1]
            && (utterances[std::size_t(windows.run[w])].region == utterances[std::size_t(windows.run[w - 1])].region
                || windows.spans[w].start - windows.spans[w - 1].end <= kLongestHeldPauseFrames)
            && labels[w] != labels[w - 1])
            ++changes;
    }
    return speech > 0 ? double(changes) / (double(speech) / (60.0 * kFrameRate)) : 0;
}

WindowPlacement placementFor(double rate)
{
    return rate >= kQuickTurnTaking ? WindowPlacement::utterances : WindowPlacement::wholeRuns;
}

std::vector<double> runWindowStays(const VoiceWindows &runWindows, const std::vector<SpeechPiece> &utterances)
{
    const std::vector<int> edges = utteranceEdges(utterances);
    std::vector<double> stays(runWindows.size(), -1.0);
    const auto centre = [&](std::size_t t) { return (runWindows.spans[t].start + runWindows.spans[t].end) / 2; };
    for (std::size_t t = 1; t < runWindows.size(); ++t) {
        if (runWindows.run[t] != runWindows.run[t - 1]) {
            if (runWindows.spans[t].start - runWindows.spans[t - 1].end <= kLongestHeldPauseFrames)
                stays[t] = kPauseStay;
            continue;
        }
        const auto edge = std::upper_bound(edges.begin(), edges.end(), centre(t - 1));
        stays[t] = edge != edges.end() && *edge <= centre(t) ? kEdgeStay : kInsideStay;
    }
    return stays;
}

void followUtteranceWindows(const VoiceWindows &runWindows, const VoiceWindows &utteranceWindows,
                            const std::vector<SpeechPiece> &utterances, const std::vector<float> &centroids,
                            std::vector<int> &frameLabels)
{
    const std::vector<int> edges = utteranceEdges(utterances);
    const int speakers = int(centroids.size() / kVoiceEncoderDims);
    if (edges.empty() || speakers == 0)
        return;
    const std::vector<int> before = frameLabels;
    std::vector<int> speakerOf(utteranceWindows.size(), -2); // -2: not yet weighed
    const auto speakerOfWindow = [&](std::size_t u) {
        if (speakerOf[u] != -2)
            return speakerOf[u];
        std::vector<int> overlap(std::size_t(speakers), 0);
        for (int f = utteranceWindows.spans[u].start; f < std::min(utteranceWindows.spans[u].end, int(before.size()));
             ++f)
            if (before[std::size_t(f)] >= 0 && before[std::size_t(f)] < speakers)
                ++overlap[std::size_t(before[std::size_t(f)])];
        int speaker = int(std::max_element(overlap.begin(), overlap.end()) - overlap.begin());
        if (overlap[std::size_t(speaker)] == 0)
            return speakerOf[u] = -1;
        const float *row = utteranceWindows.embeddings.data() + u * kVoiceEncoderDims;
        const auto distance = [&](int s) {
            return 1.0 - cosineOf(row, centroids.data() + std::size_t(s) * kVoiceEncoderDims, kVoiceEncoderDims);
        };
        const int nearest = nearestCentroidOf(row, centroids, kVoiceEncoderDims, speakers);
        if (nearest != speaker && distance(nearest) < distance(speaker) - kNearerCentroid)
            speaker = nearest;
        return speakerOf[u] = speaker;
    };
    for (std::size_t w = 0; w < runWindows.size(); ++w) {
        if (!spansAnEdge(edges, runWindows.spans[w]))
            continue;
        for (int f = runWindows.owned[w].start; f < std::min(runWindows.owned[w].end, int(frameLabels.size())); ++f) {
            if (before[std::size_t(f)] < 0)
                continue;
            const int u = owningWindow(utteranceWindows, f);
            if (u < 0)
                continue;
            const int speaker = speakerOfWindow(std::size_t(u));
            if (speaker >= 0)
                frameLabels[std::size_t(f)] = speaker;
        }
    }
}

int dropBriefSpeakers(const VoiceWindows &windows, const std::vector<float> &centroids, int leastFrames,
                      std::vector<int> &frameLabels)
{
    const int speakers = int(centroids.size() / kVoiceEncoderDims);
    int dropped = 0;
    std::vector<char> gone(std::size_t(speakers), 0);
    for (;;) {
        std::vector<long> frames(std::size_t(speakers), 0);
        for (int label : frameLabels)
            if (label >= 0 && label < speakers)
                ++frames[std::size_t(label)];
        int heard = 0, briefest = -1;
        for (int s = 0; s < speakers; ++s) {
            if (frames[std::size_t(s)] == 0)
                continue;
            ++heard;
            if (frames[std::size_t(s)] < leastFrames
                && (briefest < 0 || frames[std::size_t(s)] < frames[std::size_t(briefest)]))
                briefest = s;
        }
        if (heard <= 1 || briefest < 0)
            return dropped;
        gone[std::size_t(briefest)] = 1;
        ++dropped;
        // The speakers that remain: heard, and not dropped.
        std::vector<float> remaining;
        std::vector<int> ids;
        for (int s = 0; s < speakers; ++s)
            if (!gone[std::size_t(s)] && frames[std::size_t(s)] > 0) {
                remaining.insert(remaining.end(), centroids.begin() + std::ptrdiff_t(s) * kVoiceEncoderDims,
                                 centroids.begin() + std::ptrdiff_t(s + 1) * kVoiceEncoderDims);
                ids.push_back(s);
            }
        for (int f = 0; f < int(frameLabels.size()); ++f) {
            if (frameLabels[std::size_t(f)] != briefest)
                continue;
            const int w = owningWindow(windows, f);
            frameLabels[std::size_t(f)] = w < 0
                    ? ids.front()
                    : ids[std::size_t(nearestCentroidOf(windows.embeddings.data() + std::size_t(w) * kVoiceEncoderDims,
                                                        remaining, kVoiceEncoderDims, int(ids.size())))];
        }
    }
}

RunResult diarizeOverRuns(const EncodedSpeech &speech, const VoiceWindows &over, const FrameFeatures &features,
                          const OfflineDiarizerConfig &config, float threshold)
{
    RunResult result;
    const VoiceWindows &own = speech.windows;
    if (over.size() == 0)
        return result;
    const bool countGiven = config.numSpeakers.has_value();
    const ClusterEvidence evidence = evidenceOver(over);
    // The linkage's rows in time order: every window over the runs, and the own windows of the
    // utterances shorter than a window in runs of more than one utterance (an utterance that is a
    // run has its window among the runs').
    std::vector<int> utterancesOfRun(speech.runs.size() + 1, 0);
    for (const SpeechPiece &piece : speech.pieces)
        if (piece.region >= 0 && std::size_t(piece.region) < utterancesOfRun.size())
            ++utterancesOfRun[std::size_t(piece.region)];
    std::vector<std::size_t> shortOwn;
    for (std::size_t u = 0; u < own.size(); ++u) {
        const SpeechPiece &piece = speech.pieces[std::size_t(own.run[u])];
        const int length = piece.endFrame - piece.startFrame;
        if (length < kWindowFrames && length >= kShortestClusteredFrames && piece.region >= 0
            && std::size_t(piece.region) < utterancesOfRun.size() && utterancesOfRun[std::size_t(piece.region)] > 1)
            shortOwn.push_back(u);
    }
    VoiceWindows linked;
    std::vector<long> source; // a run window's index, or -1 - an own window's
    {
        std::size_t a = 0, b = 0;
        const auto take = [&](const VoiceWindows &from, std::size_t w, long tag, bool clustered) {
            linked.spans.push_back(from.spans[w]);
            linked.run.push_back(from.run[w]);
            linked.owned.push_back(from.owned[w]);
            linked.clustered.push_back(clustered);
            linked.embeddings.insert(linked.embeddings.end(),
                                     from.embeddings.begin() + std::ptrdiff_t(w * kVoiceEncoderDims),
                                     from.embeddings.begin() + std::ptrdiff_t((w + 1) * kVoiceEncoderDims));
            source.push_back(tag);
        };
        while (a < over.size() || b < shortOwn.size()) {
            if (b == shortOwn.size() || (a < over.size() && over.spans[a].start <= own.spans[shortOwn[b]].start)) {
                take(over, a, long(a), over.clustered[a]);
                ++a;
            } else {
                take(own, shortOwn[b], -1 - long(shortOwn[b]), true);
                ++b;
            }
        }
    }
    const std::vector<int> labels = clusterWindows(linked, config, threshold, evidence);
    const int clusters = countOf(labels);
    std::vector<int> initial(over.size(), -1);
    std::vector<double> prior(std::size_t(clusters), 0);
    for (std::size_t r = 0; r < linked.size(); ++r) {
        if (source[r] >= 0)
            initial[std::size_t(source[r])] = labels[r];
        if (labels[r] >= 0)
            prior[std::size_t(labels[r])] += linked.owned[r].end - linked.owned[r].start;
    }
    const std::vector<double> weight = lengthWeights(linked);
    result.reassigned = reassignFromCentroids(
            over, centroidsOf(linked.embeddings, kVoiceEncoderDims, labels, clusters, &weight), std::move(prior),
            initial, runWindowStays(over, speech.pieces), evidence.evidentFrames, countGiven, &result.centroids);
    result.frameLabels = frameSpeakers(features, over, result.reassigned);
    followUtteranceWindows(over, own, speech.pieces, result.centroids, result.frameLabels);
    if (!countGiven)
        result.dropped = dropBriefSpeakers(over, result.centroids, int(kLeastRunSpeakerSeconds * kFrameRate),
                                           result.frameLabels);
    result.centroids = frameCentroids(over, result.frameLabels, result.reassigned.speakers());
    result.speakers = labelCount(result.frameLabels);
    return result;
}

std::vector<RawDiarizationSegment> diarizeEncodedSpeech(const EncodedSpeech &speech, const FrameFeatures &features,
                                                        const OfflineDiarizerConfig &config, float threshold,
                                                        DoubtEvidence *doubtOut, const ShortWindowSource &shortWindows,
                                                        const FrameRefinement &refinement,
                                                        const RunWindowSource &overRuns)
{
    std::vector<RawDiarizationSegment> result;
    const VoiceWindows &windows = speech.windows;
    if (windows.size() == 0)
        return result;
    const bool countGiven = config.numSpeakers.has_value();
    // Stages 5 to 7 over the utterances' windows.
    const ClusterEvidence evidence = evidenceOver(windows);
    const std::vector<int> initial = clusterWindows(windows, config, threshold, evidence);
    const Reassignment reassigned = reassignWindows(windows, initial, evidence.evidentFrames, countGiven);
    DoubtEvidence doubt = weighDoubt(windows, reassigned, countGiven);
    doubt.turnTakingRate = turnTakingRate(windows, speech.pieces, reassigned.labels);
    const bool quickTurns = placementFor(doubt.turnTakingRate) == WindowPlacement::utterances;
    // Where the windows keep to the utterances, every one of 0.7 s or more clustered and the
    // speaker free at each pause, the short windows of the same utterances blur them again and
    // find ghosts (a third speaker of one voice): there the frames stand as the first pass left
    // them, save where the utterances decide (quickTurnRefinement).
    const bool refineHere = !windows.freeAcrossPieces || quickTurns;
    RefinedFrames refined = refineNearChanges(speech, reassigned, frameSpeakers(features, windows, reassigned),
                                              refineHere ? shortWindows : ShortWindowSource{},
                                              windows.freeAcrossPieces ? quickTurnRefinement(refinement) : refinement,
                                              countGiven, config.maxSpeakers.value_or(0));
    weighRefinedDoubt(windows, reassigned, refined, doubt);
    // Stage 8: where people speak for several seconds at a time, the windows over whole runs.
    const VoiceWindows *runWindows = nullptr;
    if (!quickTurns)
        runWindows = runWindowsEmbedded(speech) ? &speech.runWindows : overRuns ? &overRuns() : nullptr;
    if (runWindows) {
        RunResult over = diarizeOverRuns(speech, *runWindows, features, config, threshold);
        // Their frames stand at the utterances' count (runsStand). The utterances' evidence of
        // doubt stands too (a speaker of theirs whose halves take turns is two people the runs'
        // windows join as well); the nearest two speakers are the final ones.
        doubt.runSpeakers = over.speakers;
        doubt.utteranceSpeakers = labelCount(refined.labels);
        doubt.joinedChanges = joinedChangeShare(refined.labels, over.frameLabels);
        if (runsStand(over.speakers, doubt.utteranceSpeakers, doubt.joinedChanges)) {
            doubt.speakers = over.speakers;
            doubt.closestSpeakers = nearestSpeakers(over.centroids, over.frameLabels);
            doubt.placement = WindowPlacement::wholeRuns;
            refined.labels = std::move(over.frameLabels);
        }
    }
    // The two nearest speakers of the result, and how often they hand over to each other.
    {
        const int speakers
                = refined.labels.empty() ? 0 : *std::max_element(refined.labels.begin(), refined.labels.end()) + 1;
        const std::vector<float> centroids
                = frameCentroids(doubt.placement == WindowPlacement::wholeRuns && runWindows ? *runWindows : windows,
                                 refined.labels, speakers);
        std::vector<char> heard(std::size_t(std::max(0, speakers)), 0);
        for (int label : refined.labels)
            if (label >= 0)
                heard[std::size_t(label)] = 1;
        double nearest = 2;
        for (int a = 0; a < speakers; ++a)
            for (int b = a + 1; b < speakers; ++b) {
                if (!heard[std::size_t(a)] || !heard[std::size_t(b)])
                    continue;
                const double apart = 1.0
                        - cosineOf(centroids.data() + std::size_t(a) * kVoiceEncoderDims,
                                   centroids.data() + std::size_t(b) * kVoiceEncoderDims, kVoiceEncoderDims);
                if (apart < nearest) {
                    nearest = apart;
                    doubt.nearestHandover = handoverShare(refined.labels, a, b);
                }
            }
    }
    if (doubtOut)
        *doubtOut = doubt;
    const float score = doubt.inDoubt() ? 0.2f : 1.0f;
    const std::vector<SpeakerTurn> turns = assignTurns(features, refined.labels, config.postProcessingMinGap);
    // Labels in order of first appearance.
    std::vector<int> order;
    for (const SpeakerTurn &turn : turns)
        if (std::find(order.begin(), order.end(), turn.speaker) == order.end())
            order.push_back(turn.speaker);
    for (const SpeakerTurn &turn : turns) {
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
        return m_classical.run(config, models, audioFilePath, cancellation);
    // The decoded samples go to a file of their own as the features are computed; the encoder
    // reads each run back when it encodes it. Nothing past the speech runs reads more of the
    // features than their levels.
    diarization::FrameFeatures features;
    const std::shared_ptr<const DecodedSampleFile> samples
            = DecodedSampleFile::write(WhisperProvider::sampleFolder(), [&](const DecodedSampleFile::SampleSink &keep) {
                  features = diarization::readFrameFeatures(config, audioFilePath, cancellation, keep,
                                                            diarization::FrameContent::levels);
              });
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
        // The classical diarizer reads every feature of the file.
        return m_classical.run(config, models, audioFilePath, cancellation);
    }
    return diarization::diarizeWithVoiceEncoder(*model, std::move(features), *samples, config);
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
