// The front end every diarizer starts from (SpeechRuns.h): the file decoded into frame features as
// its blocks arrive, and the speech detector over them.
#include "MurvaneDiarization/SpeechRuns.h"

#include "MurvaneDiarization/SpeakerTurns.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioCapture/AudioResampler.h"
#include "MurvanePlatform/AudioCapture/MediaAsset.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace murvane::diarization {

namespace {

constexpr double kNoisePercentile = 0.20; // where the noise spectrum is read in a band's envelope
constexpr float kNoiseRiseDb = 10.0f; // how far a window's noise may rise above the file's
constexpr int kEnvelopeFrames = 6; // the spectral envelope spans this many frames on either side
constexpr float kDivergenceThresholdDb = 3.5f; // spectral divergence halfway between noise and speech
constexpr float kDivergenceSlopeDb = 1.5f; // width of the speech/non-speech transition
constexpr int kHangoverFrames = 15; // speech kept after the divergence falls
constexpr int kBridgeGapFrames = 30; // pauses inside a turn (between words) shorter than this are bridged

} // namespace

float percentile(std::vector<float> &values, double fraction)
{
    if (values.empty())
        return 0;
    const std::size_t at = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
    return values[at];
}

std::vector<SpeechRegion> detectSpeech(const FrameFeatures &features, const SpeechActivityOptions &options,
                                       std::vector<char> *heard)
{
    if (heard)
        heard->assign(std::size_t(features.frames), 0);
    const int frames = features.frames;
    std::vector<SpeechRegion> regions;
    if (frames == 0)
        return regions;

    const float peak = *std::max_element(features.energyDb.begin(), features.energyDb.end());
    const float absoluteFloor = peak - kAbsoluteFloorBelowPeakDb;

    const int window = std::max(1, int(std::lround(options.windowSeconds * kFrameRate)));
    const int step = std::max(1, int(std::lround(options.windowSeconds * options.stepRatio * kFrameRate)));
    std::vector<int> starts;
    for (int start = 0;; start += step) {
        if (start + window >= frames) {
            starts.push_back(std::max(0, frames - window));
            break;
        }
        starts.push_back(start);
    }

    // The spectral envelope: each band's largest level over a few frames on either side.
    std::vector<float> envelope(std::size_t(frames) * kSpeechBands, -200.0f);
    for (int frame = 0; frame < frames; ++frame) {
        const int from = std::max(0, frame - kEnvelopeFrames);
        const int to = std::min(frames - 1, frame + kEnvelopeFrames);
        float *out = envelope.data() + std::size_t(frame) * kSpeechBands;
        for (int other = from; other <= to; ++other)
            for (int band = 0; band < kSpeechBands; ++band)
                out[band] = std::max(out[band], features.bands(other)[band]);
    }
    const auto envelopeAt
            = [&](int frame, int band) { return envelope[std::size_t(frame) * kSpeechBands + std::size_t(band)]; };

    // The noise spectrum, tracked band by band: the quiet end of the envelope in each sliding
    // window, never above the quiet end of the whole file by more than kNoiseRiseDb (a window of
    // unbroken speech has no quiet end of its own). A frame's noise is the mean over the windows
    // that cover it.
    std::vector<float> scratch;
    std::vector<float> fileFloor(kSpeechBands);
    for (int band = 0; band < kSpeechBands; ++band) {
        scratch.resize(std::size_t(frames));
        for (int frame = 0; frame < frames; ++frame)
            scratch[std::size_t(frame)] = envelopeAt(frame, band);
        fileFloor[std::size_t(band)] = percentile(scratch, kNoisePercentile);
    }
    std::vector<float> noise(std::size_t(frames) * kSpeechBands, 0.0f);
    std::vector<unsigned short> votes(std::size_t(frames), 0);
    for (int start : starts) {
        const int end = std::min(frames, start + window);
        for (int band = 0; band < kSpeechBands; ++band) {
            scratch.resize(std::size_t(end - start));
            for (int frame = start; frame < end; ++frame)
                scratch[std::size_t(frame - start)] = envelopeAt(frame, band);
            const float level
                    = std::min(percentile(scratch, kNoisePercentile), fileFloor[std::size_t(band)] + kNoiseRiseDb);
            for (int frame = start; frame < end; ++frame)
                noise[std::size_t(frame) * kSpeechBands + std::size_t(band)] += level;
        }
        for (int frame = start; frame < end; ++frame)
            ++votes[std::size_t(frame)];
    }

    // Long-term spectral divergence: the envelope against the noise, averaged over the bands as a
    // power ratio. Quiet sounds that stand out in a few bands count, and broadband noise does not.
    std::vector<float> probability(std::size_t(frames), 0.0f);
    for (int frame = 0; frame < frames; ++frame) {
        const float share = 1.0f / float(std::max<unsigned short>(1, votes[std::size_t(frame)]));
        double ratio = 0;
        for (int band = 0; band < kSpeechBands; ++band) {
            const float floor = noise[std::size_t(frame) * kSpeechBands + std::size_t(band)] * share;
            ratio += std::pow(10.0, double(std::max(0.0f, envelopeAt(frame, band) - floor)) / 10.0);
        }
        const float divergence = float(10.0 * std::log10(ratio / kSpeechBands));
        if (features.energyDb[std::size_t(frame)] > absoluteFloor)
            probability[std::size_t(frame)]
                    = 1.0f / (1.0f + std::exp(-(divergence - kDivergenceThresholdDb) / kDivergenceSlopeDb));
    }

    // Hysteresis over the probability, with a hangover so that the end of a word is kept.
    std::vector<char> speech(std::size_t(frames), 0);
    bool active = false;
    int hangover = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const float p = probability[std::size_t(frame)];
        const bool raw = active ? p >= options.offset : p > options.onset;
        if (raw)
            hangover = kHangoverFrames;
        if (heard)
            (*heard)[std::size_t(frame)] = raw;
        active = raw || hangover-- > 0;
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

std::vector<SpeechRegion> speechRuns(const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                     std::vector<char> *heard)
{
    return detectSpeech(features,
                        {.windowSeconds = config.segmentationWindowLength,
                         .stepRatio = config.stepRatio,
                         .onset = float(config.onsetThreshold),
                         .offset = float(config.offsetThreshold),
                         .minSpeechSeconds = config.minSpeechDuration,
                         .minSilenceSeconds = config.minSilenceDuration},
                        heard);
}

FrameFeatures readFrameFeatures(const OfflineDiarizerConfig &config, const QString &audioFilePath,
                                const CancellationFlag &cancellation,
                                const std::function<void(std::span<const float>)> &keepSamples, FrameContent content)
{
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
    FrameFeatureStream stream([&] { return cancellation && cancellation->isCancelled(); }, expectedSamples, content);
    std::unique_ptr<AudioResampler> resampler;
    decodeAudioBlocks(
            audioFilePath, {.maxChannels = 1, .endAtTrackDuration = true}, [&](const AudioDecodeBlock &block) {
                checkCancelled();
                if (block.sampleRate == config.sampleRate) {
                    stream.append(block.samples, std::size_t(block.frames));
                    if (keepSamples)
                        keepSamples({block.samples, std::size_t(block.frames)});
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
                if (keepSamples)
                    keepSamples(converted);
            });
    if (resampler) {
        const std::vector<float> rest = resampler->flush();
        stream.append(rest.data(), rest.size());
        if (keepSamples)
            keepSamples(rest);
    }
    checkCancelled();
    return stream.finish();
}

} // namespace murvane::diarization
