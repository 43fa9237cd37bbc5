// Cepstra from log-mel energies: Hamming window, 512-point real FFT (libavutil), 40 mel bands
// between 60 Hz and 7600 Hz, DCT-II. Frames are computed in parallel blocks.
#include "MurvaneDiarization/SpectralFeatures.h"

#include "MurvaneLibraries/Libraries.h"
#include "MurvaneLog/MurvaneError.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

namespace murvane::diarization {

namespace {

constexpr int kFftLength = 512;
constexpr int kBins = kFftLength / 2 + 1;
constexpr int kMelBands = 40;
constexpr int kMelPerSpeechBand = kMelBands / kSpeechBands;
// With a remainder, band / kMelPerSpeechBand in compute would run past bandSum: 7 speech bands
// would give 40 / 7 = 5 and 39 / 5 = 7, one past the end.
static_assert(kMelBands % kSpeechBands == 0);

double hzToMel(double hz)
{
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

double melToHz(double mel)
{
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// The constant tables of the front end, built once and only read afterwards, so the workers share
// them without a lock.
struct FrontEndTables
{
    std::vector<float> window; // Hamming, kWindowSamples
    std::vector<float> mel; // [kMelBands][kBins]
    std::vector<int> melFirst, melLast; // non-zero bin range of each band
    std::vector<float> dct; // [kCepstra][kMelBands], c1..c19

    FrontEndTables()
    {
        window.resize(kWindowSamples);
        for (int i = 0; i < kWindowSamples; ++i)
            window[i] = float(0.54 - 0.46 * std::cos(2 * M_PI * i / (kWindowSamples - 1)));

        mel.assign(std::size_t(kMelBands) * kBins, 0.0f);
        // Starts as an empty range (first above last), which each bin with weight then widens; the
        // sum in compute visits only this range.
        melFirst.assign(kMelBands, kBins);
        melLast.assign(kMelBands, 0);
        const double low = hzToMel(60.0);
        const double high = hzToMel(7600.0);
        std::vector<double> edges(kMelBands + 2);
        // Evenly spaced in mel, two more than there are bands: band b rises from edges[b] to
        // edges[b + 1] and falls to edges[b + 2], so neighbouring bands overlap. Band 0 spans
        // about 60 to 154 Hz with its top near 106 Hz, which covers bins 2 to 4 (62.5, 93.75 and
        // 125 Hz).
        for (int i = 0; i < kMelBands + 2; ++i)
            edges[i] = melToHz(low + (high - low) * i / (kMelBands + 1));
        for (int band = 0; band < kMelBands; ++band) {
            for (int bin = 0; bin < kBins; ++bin) {
                const double hz = bin * 16000.0 / kFftLength;
                double weight = 0;
                if (hz > edges[band] && hz <= edges[band + 1])
                    weight = (hz - edges[band]) / (edges[band + 1] - edges[band]);
                else if (hz > edges[band + 1] && hz < edges[band + 2])
                    weight = (edges[band + 2] - hz) / (edges[band + 2] - edges[band + 1]);
                if (weight > 0) {
                    mel[std::size_t(band) * kBins + bin] = float(weight);
                    melFirst[band] = std::min(melFirst[band], bin);
                    melLast[band] = std::max(melLast[band], bin);
                }
            }
        }

        dct.resize(std::size_t(kCepstra) * kMelBands);
        // c + 1 skips the constant row. Each remaining row sums to zero over the bands, so a
        // change of gain, which adds the same amount to every log energy, cancels out (but for the
        // small floor inside the logarithm).
        for (int c = 0; c < kCepstra; ++c)
            for (int m = 0; m < kMelBands; ++m)
                dct[std::size_t(c) * kMelBands + m]
                        = float(std::sqrt(2.0 / kMelBands) * std::cos(M_PI * (c + 1) * (m + 0.5) / kMelBands));
    }
};

const FrontEndTables &frontEndTables()
{
    // Initialisation of a local static is thread-safe; the stream's constructor already triggers
    // it, before any worker runs.
    static const FrontEndTables tables;
    return tables;
}

// One worker's transform and buffers.
class FrameWorker
{
public:
    // Opens the FFmpeg libraries first, as the av_ calls below depend on them; a non-empty answer
    // says what is missing and ends in an exception, which computeUpTo carries to its caller.
    FrameWorker()
    {
        if (const std::string &missing = libraries::ffmpeg().open(); !missing.empty())
            throw CommonError(Log::message("Cannot set up the spectral transform: ", QString::fromStdString(missing)),
                              {.domain = Log::Domain::recording});
        float scale = 1.0f;
        if (av_tx_init(&m_context, &m_transform, AV_TX_FLOAT_RDFT, 0, kFftLength, &scale, 0) < 0)
            throw CommonError("Cannot set up the spectral transform", {.domain = Log::Domain::recording});
        // av_malloc gives the alignment the transform may assume, as it is created without the
        // unaligned flag. The output needs kFftLength + 2 floats for 257 complex bins.
        m_input = static_cast<float *>(av_malloc(sizeof(float) * (kFftLength + 2)));
        m_output = static_cast<float *>(av_malloc(sizeof(float) * (kFftLength + 2)));
    }
    ~FrameWorker()
    {
        av_tx_uninit(&m_context);
        av_free(m_input);
        av_free(m_output);
    }
    FrameWorker(const FrameWorker &) = delete;
    FrameWorker &operator=(const FrameWorker &) = delete;

    // `samples` holds the input from absolute index `offset` on, `count` samples; the end of the
    // input is at `count` when the stream is finishing (zero-padding beyond it). Without `cepstra`
    // and `pitchHz` (null), the levels alone.
    void compute(const float *samples, std::size_t count, std::size_t offset, int frame, float *cepstra,
                 float *energyDb, float *bandDb, float *pitchHz)
    {
        const FrontEndTables &tables = frontEndTables();
        // The window's position within `samples`. computeUpTo keeps one sample before the next
        // frame, so after 8192 frames the offset is 1310719 and frame 8192 (sample 1310720) starts
        // at 1, its predecessor at 0.
        const std::size_t start = std::size_t(frame) * kHopSamples - offset;
        double power = 0;
        float previous = start > 0 && start - 1 < count ? samples[start - 1] : 0.0f;
        for (int i = 0; i < kWindowSamples; ++i) {
            const std::size_t at = start + std::size_t(i);
            const float sample = at < count ? samples[at] : 0.0f;
            // The level is taken from the plain samples, before pre-emphasis and window change
            // them.
            power += double(sample) * sample;
            // Pre-emphasis flattens the spectral tilt so the upper formants count.
            m_input[i] = (sample - 0.97f * previous) * tables.window[i];
            previous = sample;
        }
        std::fill(m_input + kWindowSamples, m_input + kFftLength + 2, 0.0f);
        if (pitchHz)
            *pitchHz = pitch(samples, count, start);
        *energyDb = float(10.0 * std::log10(power / kWindowSamples + 1e-12));

        m_transform(m_context, m_output, m_input, sizeof(float));
        float spectrum[kBins];
        for (int bin = 0; bin < kBins; ++bin) {
            const float re = m_output[2 * bin];
            const float im = m_output[2 * bin + 1];
            spectrum[bin] = re * re + im * im;
        }
        float logMel[kMelBands];
        float bandSum[kSpeechBands] = {};
        for (int band = 0; band < kMelBands; ++band) {
            const float *weights = tables.mel.data() + std::size_t(band) * kBins;
            float sum = 0;
            for (int bin = tables.melFirst[band]; bin <= tables.melLast[band]; ++bin)
                sum += weights[bin] * spectrum[bin];
            if (cepstra)
                logMel[band] = std::log(sum + 1e-8f);
            // Five mel bands feed each speech band: 0-4 go to 0, 35-39 to 7. These sums are needed
            // even when the cepstra are not.
            bandSum[band / kMelPerSpeechBand] += sum;
        }
        for (int band = 0; band < kSpeechBands; ++band)
            bandDb[band] = 10.0f * std::log10(bandSum[band] + 1e-8f);
        for (int c = 0; cepstra && c < kCepstra; ++c) {
            const float *row = tables.dct.data() + std::size_t(c) * kMelBands;
            float sum = 0;
            for (int band = 0; band < kMelBands; ++band)
                sum += row[band] * logMel[band];
            cepstra[c] = sum;
        }
    }

private:
    // The strongest normalised autocorrelation peak of the window, at half the sample rate (pairs
    // averaged), between the lags of the highest and the lowest pitch; 0 when no lag repeats the
    // window well enough to call it voiced.
    static float pitch(const float *samples, std::size_t count, std::size_t start)
    {
        constexpr int kHalf = kWindowSamples / 2;
        // In samples at 8 kHz: 400 Hz is lag 20 and 80 Hz is lag 100.
        constexpr int kShortestLag = int(8000 / kHighestPitchHz);
        constexpr int kLongestLag = int(8000 / kLowestPitchHz);
        constexpr float kVoicedCorrelation = 0.6f;
        constexpr float kNearlyAsWell = 0.85f;
        float x[kHalf];
        double mean = 0;
        for (int i = 0; i < kHalf; ++i) {
            const std::size_t at = start + std::size_t(2 * i);
            x[i] = 0.5f * ((at < count ? samples[at] : 0.0f) + (at + 1 < count ? samples[at + 1] : 0.0f));
            mean += x[i];
        }
        // A constant offset would correlate with itself at every lag and pass for a repetition, so
        // it is removed first.
        mean /= kHalf;
        for (float &v : x)
            v -= float(mean);
        // The cap leaves at least 20 pairs to compare even at the extra lag past the end; with 200
        // samples the longest lag stays 100.
        constexpr int kLastLag = std::min(kLongestLag, kHalf - 21);
        // One lag on either side of the range, so that only a true peak counts: a window whose
        // correlation still falls at the shortest lag (a low, muffled sound) repeats at no period
        // in the range.
        float r[kLastLag + 2] = {};
        for (int lag = kShortestLag - 1; lag <= kLastLag + 1; ++lag) {
            float cross = 0, head = 0, tail = 0;
            for (int i = 0; i + lag < kHalf; ++i) {
                cross += x[i] * x[i + lag];
                head += x[i] * x[i];
                tail += x[i + lag] * x[i + lag];
            }
            // Dividing by the energy of both overlapping parts keeps long lags, which compare
            // fewer samples, on the same scale as short ones. A part without energy gives 0.
            r[lag] = head > 0 && tail > 0 ? cross / std::sqrt(head * tail) : 0.0f;
        }
        // Strict on one side only, so a flat top of two equal lags counts once, at the shorter.
        const auto isPeak = [&](int lag) { return r[lag] >= r[lag + 1] && r[lag] > r[lag - 1]; };
        float best = 0;
        for (int lag = kShortestLag; lag <= kLastLag; ++lag)
            if (isPeak(lag))
                best = std::max(best, r[lag]);
        if (best < kVoicedCorrelation)
            return 0.0f;
        // A periodic window repeats at every multiple of its period, and a multiple can fit the
        // whole-sample lags better: the shortest lag that repeats it nearly as well is the period.
        for (int lag = kShortestLag; lag <= kLastLag; ++lag) {
            // For a 200 Hz voice with 0.90 at lag 40 and 0.95 at lag 80, the bar is about 0.81, so
            // lag 40 wins and gives 200 Hz, not 100. The lag that set `best` passes this test too,
            // so a voiced window always finds one.
            if (isPeak(lag) && r[lag] >= kNearlyAsWell * best)
                return 8000.0f / float(lag);
        }
        return 0.0f;
    }

    AVTXContext *m_context = nullptr;
    av_tx_fn m_transform = nullptr;

    float *m_input = nullptr;
    float *m_output = nullptr;
};

} // namespace

FrameFeatureStream::FrameFeatureStream(std::function<bool()> shouldStop, std::size_t expectedSamples,
                                       FrameContent content)
    : m_shouldStop(std::move(shouldStop))
    , m_content(content)
{
    const std::size_t frames = (expectedSamples + kHopSamples - 1) / kHopSamples;
    const bool everything = content == FrameContent::everything;
    m_features.cepstra.reserve(everything ? frames * kCepstra : 0);
    m_features.energyDb.reserve(frames);
    m_features.bandDb.reserve(frames * kSpeechBands);
    m_features.pitchHz.reserve(everything ? frames : 0);
    frontEndTables();
}

void FrameFeatureStream::append(const float *samples, std::size_t count)
{
    if (count == 0 || m_stopped)
        return;
    m_held.insert(m_held.end(), samples, samples + count);
    m_total += count;
    // Frames whose whole window has arrived, in batches large enough to share among the workers.
    constexpr int kBatchFrames = 8192;
    // 400 samples complete one frame, 560 two. The guard keeps the unsigned subtraction from
    // wrapping around.
    const std::size_t complete = m_total < kWindowSamples ? 0 : (m_total - kWindowSamples) / kHopSamples + 1;
    if (complete >= std::size_t(m_features.frames) + kBatchFrames)
        computeUpTo(int(complete));
}

FrameFeatures FrameFeatureStream::finish()
{
    // Rounds up, so every hop that begins inside the input gets a frame: 400 samples give three,
    // at 0, 160 and 320, the last two zero-padded.
    if (!m_stopped && m_total > 0)
        computeUpTo(int((m_total + kHopSamples - 1) / kHopSamples));
    // Back to the state of a new stream, a stop included, so that append works again from sample
    // 0.
    m_held = {};
    m_heldStart = m_total = 0;
    m_stopped = false;
    return std::exchange(m_features, {});
}

void FrameFeatureStream::computeUpTo(int last)
{
    const int first = m_features.frames;
    if (last <= first)
        return;
    const bool everything = m_content == FrameContent::everything;
    if (everything) {
        m_features.cepstra.resize(std::size_t(last) * kCepstra, 0.0f);
        m_features.pitchHz.resize(std::size_t(last), 0.0f);
    }
    // The fills equal what compute gives for pure zeros, 10·log10 of 1e-12 and of 1e-8. Frames
    // that a stop leaves uncomputed keep them. All resizing happens before the threads start,
    // because they write through pointers into these vectors.
    m_features.energyDb.resize(std::size_t(last), -120.0f);
    m_features.bandDb.resize(std::size_t(last) * kSpeechBands, -80.0f);
    m_features.frames = last;

    // A few workers: the machine is shared with the recording and the other programs.
    const int workers = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    constexpr int kBlock = 2048;
    // Each fetch_add hands a block to exactly one worker, so no two write the same frame and the
    // results need no lock.
    std::atomic<int> nextBlock{first};
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const float *held = m_held.data();
    const std::size_t heldCount = m_held.size();
    const std::size_t offset = m_heldStart;
    const auto work = [&] {
        try {
            FrameWorker worker;
            for (;;) {
                const int from = nextBlock.fetch_add(kBlock);
                if (from >= last || stopped.load())
                    return;
                // Called from several threads at once, so the callback must allow that.
                if (m_shouldStop && m_shouldStop()) {
                    stopped.store(true);
                    return;
                }
                const int to = std::min(from + kBlock, last);
                for (int frame = from; frame < to; ++frame)
                    worker.compute(held, heldCount, offset, frame,
                                   everything ? m_features.cepstra.data() + std::size_t(frame) * kCepstra : nullptr,
                                   &m_features.energyDb[std::size_t(frame)],
                                   m_features.bandDb.data() + std::size_t(frame) * kSpeechBands,
                                   everything ? &m_features.pitchHz[std::size_t(frame)] : nullptr);
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is stored, the
            // other workers are told to stop, and it is rethrown on the calling thread after the
            // joins.
            std::lock_guard lock(failureLock);
            failure = std::current_exception();
            stopped.store(true);
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too.
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    // Comes before the test of `stopped`, which a failure sets as well.
    if (failure)
        std::rethrow_exception(failure);
    if (stopped.load()) {
        m_stopped = true;
        m_held = {};
        return;
    }

    // Keep what the next frame needs: its window and the sample before it (pre-emphasis).
    const std::size_t keepFrom = std::size_t(last) * kHopSamples - 1;
    if (keepFrom > m_heldStart) {
        // A finishing call can reach past the input: 400 samples make three frames, keepFrom is
        // 479 and only the 400 held can be dropped.
        const std::size_t drop = std::min(keepFrom - m_heldStart, m_held.size());
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(drop));
        m_heldStart += drop;
    }
}

} // namespace murvane::diarization
