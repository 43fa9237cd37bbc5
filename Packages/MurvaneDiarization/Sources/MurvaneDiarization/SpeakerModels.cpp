/*
 * Learns a voice model for each speaker and uses the models to decide, frame by frame, who is
 * speaking. A model combines a Gaussian mixture over the cepstra with a single Gaussian over pitch
 * in semitones, both trained in the constructor from the frames given for that speaker.
 * resegmentFrames adds the two log-likelihoods of each frame and finds the best speaker path
 * through each speech region, charging a penalty for every change. Its labels are indices into the
 * speaker vector, so the order of that vector must be kept when reading them.
 */
#include "MurvaneDiarization/SpeakerModels.h"

#include "MurvaneDiarization/ClassicalDiarizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace murvane::diarization {

namespace {

constexpr int kMixtureTrainingFrames = 4000; // frames a mixture is trained on, at most
constexpr int kMixtureIterations = 6;
constexpr double kVarianceFloorShare = 0.02; // of the speaker's own variance
constexpr double kFrameScoreRange = 12.0; // one frame speaks for a speaker by no more than this (natural log)
constexpr int kMinPitchFrames = 20; // voiced frames a speaker's pitch model needs
constexpr double kMinPitchSpread = 1.0; // semitones: a speaker's pitch model is never narrower
constexpr double kPitchOutlierShare = 0.1; // pitch slips (octave errors, the other voice in an overlap)
constexpr double kPitchRange = 12.0 * 2.32; // semitones from the lowest to the highest pitch tracked

// Subtracting the largest value first avoids underflow: two values of -1000 give about -999.31,
// while exp(-1000) alone would be 0.
double logSumExp(const double *values, int n)
{
    double top = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        top = std::max(top, values[i]);
    // Without values, or with all of them minus infinity, the subtraction below would have no
    // finite base and could yield NaN.
    if (!std::isfinite(top))
        return top;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += std::exp(values[i] - top);
    return top + std::log(sum);
}

} // namespace

SpeakerMixture::SpeakerMixture(const FrameFeatures &features, const std::vector<int> &frames, int components)
{
    constexpr int dims = kCepstra;
    // Rounds up, so the sample stays within the limit and spans all the speaker's frames: 4000
    // frames give stride 1, while 9000 give stride 3 and 3000 samples.
    const int stride = std::max(1, int((frames.size() + kMixtureTrainingFrames - 1) / kMixtureTrainingFrames));
    std::vector<const float *> data;
    for (std::size_t i = 0; i < frames.size(); i += std::size_t(stride))
        data.push_back(features.frame(frames[i]));
    const int n = int(data.size());

    std::vector<double> pitches;
    for (std::size_t i = 0; i < frames.size(); i += std::size_t(stride))
        if (const float hz = features.pitchHz[std::size_t(frames[i])]; hz > 0)
            pitches.push_back(12.0 * std::log2(double(hz)));
    // With too few voiced samples the pitch members keep their initial values, and
    // pitchLogLikelihood falls back on its outlier score when the precision is not positive.
    if (int(pitches.size()) >= kMinPitchFrames) {
        // The median and the spread of the middle half: robust to the tracker's octave slips.
        std::sort(pitches.begin(), pitches.end());
        const std::size_t m = pitches.size();
        m_pitchMean = pitches[m / 2];
        // The middle half of a normal distribution spans 1.349 standard deviations, so quartiles
        // 2.698 semitones apart give a spread of 2.
        const double spread = std::max(kMinPitchSpread, (pitches[3 * m / 4] - pitches[m / 4]) / 1.349);
        m_pitchPrecision = 1 / (spread * spread);
        m_pitchLogNorm = -std::log(spread * std::sqrt(2 * std::numbers::pi));
    }

    // Leaves at least 4 * dims samples per component on average. Smaller sets fall back to one
    // component, and fewer than two samples leave the mixture without any.
    components = std::min(components, n / (4 * dims));
    if (n < 2 * dims || components < 1) {
        components = n >= 2 ? 1 : 0;
        if (components == 0)
            return;
    }

    std::vector<double> mean(dims, 0.0), variance(dims, 0.0);
    for (const float *x : data)
        for (int k = 0; k < dims; ++k)
            mean[std::size_t(k)] += x[k];
    for (double &m : mean)
        m /= n;
    for (const float *x : data)
        for (int k = 0; k < dims; ++k)
            variance[std::size_t(k)] += (x[k] - mean[std::size_t(k)]) * (x[k] - mean[std::size_t(k)]);
    for (double &v : variance)
        v = std::max(1e-6, v / n);

    m_components = components;
    m_means.assign(std::size_t(components * dims), 0.0);
    m_precisions.assign(std::size_t(components * dims), 0.0);
    m_logWeights.assign(std::size_t(components), 0.0);
    std::vector<double> weights(std::size_t(components), 1.0 / components);
    std::vector<double> variances(std::size_t(components * dims));
    for (int c = 0; c < components; ++c) {
        // Seeds are the middles of equal consecutive parts of the samples, so training is
        // repeatable: 4000 samples and 4 components use samples 500, 1500, 2500 and 3500.
        const float *seed = data[std::size_t((2 * c + 1) * n / (2 * components))];
        for (int k = 0; k < dims; ++k) {
            m_means[std::size_t(c * dims + k)] = seed[k];
            variances[std::size_t(c * dims + k)] = variance[std::size_t(k)];
        }
    }
    // Turns weights and variances into the precisions and log constants that scoring reads, so it
    // must run after every change to them. The variance floor keeps a component from collapsing
    // onto a few near-identical frames.
    const auto refresh = [&] {
        for (int c = 0; c < components; ++c) {
            double logDet = 0;
            for (int k = 0; k < dims; ++k) {
                const double v = std::max(variances[std::size_t(c * dims + k)], kVarianceFloorShare * variance[std::size_t(k)]);
                m_precisions[std::size_t(c * dims + k)] = 1 / v;
                logDet += std::log(v);
            }
            m_logWeights[std::size_t(c)] = std::log(std::max(weights[std::size_t(c)], 1e-12))
                    - 0.5 * (logDet + dims * std::log(2 * std::numbers::pi));
        }
    };
    refresh();

    std::vector<double> responsibility(static_cast<std::size_t>(components));
    std::vector<double> occupancy(static_cast<std::size_t>(components)), firstMoment(std::size_t(components * dims)),
            secondMoment(std::size_t(components * dims));
    // Expectation-maximisation with a fixed number of rounds: each sample is shared among the
    // components by how well they explain it, then each component is re-estimated from its shares.
    for (int iteration = 0; iteration < kMixtureIterations; ++iteration) {
        std::fill(occupancy.begin(), occupancy.end(), 0.0);
        std::fill(firstMoment.begin(), firstMoment.end(), 0.0);
        std::fill(secondMoment.begin(), secondMoment.end(), 0.0);
        for (const float *x : data) {
            for (int c = 0; c < components; ++c) {
                double distance = 0;
                for (int k = 0; k < dims; ++k) {
                    const double d = x[k] - m_means[std::size_t(c * dims + k)];
                    distance += d * d * m_precisions[std::size_t(c * dims + k)];
                }
                responsibility[std::size_t(c)] = m_logWeights[std::size_t(c)] - 0.5 * distance;
            }
            const double total = logSumExp(responsibility.data(), components);
            for (int c = 0; c < components; ++c) {
                const double r = std::exp(responsibility[std::size_t(c)] - total);
                occupancy[std::size_t(c)] += r;
                for (int k = 0; k < dims; ++k) {
                    firstMoment[std::size_t(c * dims + k)] += r * x[k];
                    secondMoment[std::size_t(c * dims + k)] += r * double(x[k]) * x[k];
                }
            }
        }
        for (int c = 0; c < components; ++c) {
            const double o = occupancy[std::size_t(c)];
            weights[std::size_t(c)] = o / n;
            if (o < 1e-3)
                continue; // an empty component keeps its place and fades by its weight
            for (int k = 0; k < dims; ++k) {
                const double m = firstMoment[std::size_t(c * dims + k)] / o;
                m_means[std::size_t(c * dims + k)] = m;
                // Mean of the squares minus the square of the mean; rounding can push it to zero
                // or just below, which the floor in refresh() catches.
                variances[std::size_t(c * dims + k)] = secondMoment[std::size_t(c * dims + k)] / o - m * m;
            }
        }
        refresh();
    }
}

double SpeakerMixture::logLikelihood(const float *cepstra) const
{
    constexpr int dims = kCepstra;
    // A stack array avoids an allocation for every frame and speaker scored; the component count
    // is clamped to its size.
    double terms[64];
    const int components = std::min(m_components, 64);
    for (int c = 0; c < components; ++c) {
        double distance = 0;
        for (int k = 0; k < dims; ++k) {
            const double d = cepstra[k] - m_means[std::size_t(c * dims + k)];
            distance += d * d * m_precisions[std::size_t(c * dims + k)];
        }
        terms[c] = m_logWeights[std::size_t(c)] - 0.5 * distance;
    }
    return logSumExp(terms, components);
}

double SpeakerMixture::pitchLogLikelihood(float pitchHz) const
{
    // An unvoiced frame scores 0 for each speaker, so pitch then favours no one.
    if (pitchHz <= 0)
        return 0;
    // The outlier share is spread evenly over the tracked range: 0.1 / 27.84 is about 0.0036, a
    // log score near -5.6. That is the lowest score a voiced frame can get, so an octave slip
    // costs a speaker only a limited amount.
    const double outlier = kPitchOutlierShare / kPitchRange;
    if (m_pitchPrecision <= 0)
        return std::log(outlier);
    const double d = 12.0 * std::log2(double(pitchHz)) - m_pitchMean;
    return std::log((1 - kPitchOutlierShare) * std::exp(m_pitchLogNorm - 0.5 * d * d * m_pitchPrecision) + outlier);
}

// Viterbi search, run separately for each region. Frames outside the regions keep label -1, as do
// all frames when there are no speakers or more than the 16-bit back-pointers can hold.
std::vector<int> resegmentFrames(const FrameFeatures &features, const std::vector<SpeechRegion> &regions,
                                 const std::vector<SpeakerMixture> &speakers, double switchPenalty,
                                 const std::vector<char> *heard)
{
    std::vector<int> labels(std::size_t(features.frames), -1);
    const int k = int(speakers.size());
    if (k == 0 || k > std::numeric_limits<std::uint16_t>::max())
        return labels;
    std::vector<double> score(static_cast<std::size_t>(k)), next(static_cast<std::size_t>(k)), likelihood(static_cast<std::size_t>(k));
    std::vector<std::uint16_t> from;
    for (const SpeechRegion &region : regions) {
        const int start = std::max(0, region.startFrame);
        const int end = std::min(features.frames, region.endFrame);
        if (end <= start)
            continue;
        const int length = end - start;
        from.assign(std::size_t(length) * std::size_t(k), 0);
        for (int t = 0; t < length; ++t) {
            double top = -std::numeric_limits<double>::infinity();
            // A pause is no one's voice: it scores alike for every speaker and stays with the turn around it.
            const bool pause = heard && std::size_t(start + t) < heard->size() && !(*heard)[std::size_t(start + t)];
            for (int s = 0; s < k; ++s) {
                likelihood[std::size_t(s)] = speakers[std::size_t(s)].empty() ? -std::numeric_limits<double>::infinity()
                        : pause ? 0.0
                                : speakers[std::size_t(s)].logLikelihood(features.frame(start + t))
                                + speakers[std::size_t(s)].pitchLogLikelihood(features.pitchHz[std::size_t(start + t)]);
                top = std::max(top, likelihood[std::size_t(s)]);
            }
            // Limits what one frame can decide: scores of -40 and -90 become -40 and -52. With a
            // switch penalty of 30, a change thus needs the evidence of at least three frames.
            for (double &l : likelihood)
                l = std::max(l, top - kFrameScoreRange);
            if (t == 0) {
                score = likelihood;
                continue;
            }
            const int best = int(std::max_element(score.begin(), score.end()) - score.begin());
            for (int s = 0; s < k; ++s) {
                const double stay = score[std::size_t(s)];
                // The penalty is the same for every change, so the best previous speaker is the
                // only candidate worth testing. With scores of -100 for A and -130 for B and a
                // penalty of 20, B's path comes from A at -120. Ties stay with the current
                // speaker.
                const double change = score[std::size_t(best)] - switchPenalty;
                const bool changes = best != s && change > stay;
                next[std::size_t(s)] = (changes ? change : stay) + likelihood[std::size_t(s)];
                from[std::size_t(t) * std::size_t(k) + std::size_t(s)] = std::uint16_t(changes ? best : s);
            }
            score.swap(next);
        }
        int state = int(std::max_element(score.begin(), score.end()) - score.begin());
        // Walks back from the best final speaker. The entry at t names the speaker at t - 1, so
        // the label is written before stepping, and the first frame has no predecessor to read.
        for (int t = length - 1; t >= 0; --t) {
            labels[std::size_t(start + t)] = state;
            if (t > 0)
                state = from[std::size_t(t) * std::size_t(k) + std::size_t(state)];
        }
    }
    return labels;
}

} // namespace murvane::diarization
