// Short-time power spectra through libavutil's real FFT, projected on the mel filters with sgemm.
#include "LogMel.h"

#include "Parallel.h"
#include "WhisperError.h"

#include "MurvaneLibraries/Libraries.h"

#include <cblas.h>
extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>

namespace murvane::whisper {

namespace {

double hzToMel(double hz)
{
    constexpr double fSp = 200.0 / 3.0, minLogHz = 1000.0, minLogMel = minLogHz / fSp;
    static const double logStep = std::log(6.4) / 27.0;
    return hz >= minLogHz ? minLogMel + std::log(hz / minLogHz) / logStep : hz / fSp;
}

double melToHz(double mel)
{
    constexpr double fSp = 200.0 / 3.0, minLogHz = 1000.0, minLogMel = minLogHz / fSp;
    static const double logStep = std::log(6.4) / 27.0;
    return mel >= minLogMel ? minLogHz * std::exp(logStep * (mel - minLogMel)) : fSp * mel;
}

} // namespace

std::vector<float> melFilters(int melBins)
{
    constexpr int bins = kFftSize / 2 + 1;
    std::vector<double> fftFreqs(bins);
    for (int i = 0; i < bins; ++i)
        fftFreqs[i] = i * (kSampleRate / 2.0) / (bins - 1);
    const double melMax = hzToMel(kSampleRate / 2.0);
    std::vector<double> melFreqs(melBins + 2);
    for (int i = 0; i < melBins + 2; ++i)
        melFreqs[i] = melToHz(melMax * i / (melBins + 1));

    std::vector<float> filters(static_cast<size_t>(melBins) * bins);
    for (int m = 0; m < melBins; ++m) {
        const double lowerWidth = melFreqs[m + 1] - melFreqs[m];
        const double upperWidth = melFreqs[m + 2] - melFreqs[m + 1];
        const double norm = 2.0 / (melFreqs[m + 2] - melFreqs[m]);
        for (int k = 0; k < bins; ++k) {
            const double lower = (fftFreqs[k] - melFreqs[m]) / lowerWidth;
            const double upper = (melFreqs[m + 2] - fftFreqs[k]) / upperWidth;
            filters[static_cast<size_t>(m) * bins + k]
                    = static_cast<float>(std::max(0.0, std::min(lower, upper)) * norm);
        }
    }
    return filters;
}

namespace {

constexpr int kBins = kFftSize / 2 + 1;
constexpr int kPad = kFftSize / 2;
constexpr int kTransformSize = 1024; // at least 2 * kFftSize - 1
constexpr int kBlockFrames = 256;
constexpr int kPassFrames = 12 * kBlockFrames;

// The DFT's constants, shared by every pass: the Hann window, the chirp and its kernel's spectrum.
// libavutil has no fast transform of length 400 (5 x 5 x 16): the 400-point DFT is computed as a
// chirp convolution (Bluestein) through its power-of-two FFT, exact up to rounding.
struct Transform
{
    std::vector<float> window;
    std::vector<AVComplexFloat> chirp, kernel;
};

const Transform &transform()
{
    static const Transform made = [] {
        Transform t;
        t.window.resize(kFftSize);
        for (int i = 0; i < kFftSize; ++i)
            t.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFftSize));
        AVTXContext *forward = nullptr;
        av_tx_fn forwardFn = nullptr;
        const float scale = 1.0f;
        if (av_tx_init(&forward, &forwardFn, AV_TX_FLOAT_FFT, 0, kTransformSize, &scale, AV_TX_UNALIGNED) < 0)
            return t; // an empty kernel: the caller fails
        t.chirp.resize(kFftSize);
        for (int i = 0; i < kFftSize; ++i) {
            // exp(-i pi i^2 / N), with i^2 reduced modulo 2N so that the angle stays exact.
            const double angle
                    = M_PI * static_cast<double>((static_cast<long>(i) * i) % (2 * kFftSize)) / kFftSize;
            t.chirp[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle))};
        }
        std::vector<AVComplexFloat> kernelTime(kTransformSize, AVComplexFloat{0, 0});
        for (int i = 0; i < kFftSize; ++i) {
            kernelTime[i] = {t.chirp[i].re, -t.chirp[i].im};
            if (i > 0)
                kernelTime[kTransformSize - i] = kernelTime[i];
        }
        t.kernel.assign(kTransformSize, AVComplexFloat{0, 0});
        forwardFn(forward, t.kernel.data(), kernelTime.data(), sizeof(AVComplexFloat));
        av_tx_uninit(&forward);
        return t;
    }();
    return made;
}

void requireFrontEnd()
{
    requireMatrixLibrary();
    if (const std::string &missing = libraries::ffmpeg().open(); !missing.empty())
        fail(QStringLiteral("The audio front end has no FFT: %1").arg(QString::fromStdString(missing)));
    if (transform().kernel.empty())
        fail(QStringLiteral("The audio front end could not set up its FFT"));
}

// The frames stored after the audio: one 30 s window of silence (the last centred frame dropped,
// as the model was trained).
int storedFramesFor(int count)
{
    return (std::max(count, 0) + kWindowSamples) / kHopLength;
}

// log10 of the mel energies of frames [first, first + frameCount) of the audio followed by 30 s of
// silence, reflected at both ends by half a window (centred frames), row-major
// [melBins][frameCount]. The samples under the frames are read from the source once: the same
// numbers whichever frames a call covers.
std::vector<float> logMelFrames(const SampleSource &source, int first, int frameCount,
                                const std::vector<float> &filters, int melBins)
{
    const Transform &t = transform();
    const int alignedFirst = first - first % kBlockFrames;
    const int alignedCount = (first + frameCount - alignedFirst + kBlockFrames - 1) / kBlockFrames * kBlockFrames;
    // The samples the frames span: from half a window before the first frame's centre to half a
    // window after the last one's (the mirrored start lies within them: it is read by the frames
    // of the first block only).
    const int lowest = std::max(0, alignedFirst * kHopLength - kPad);
    const std::vector<float> samples = source.range(
            static_cast<size_t>(lowest),
            static_cast<size_t>(std::max(lowest, (alignedFirst + alignedCount - 1) * kHopLength + kPad)));
    const int available = lowest + static_cast<int>(samples.size());
    // Index j of the padded signal: the audio from kPad on, its first samples mirrored before it,
    // silence after it (the mirror of the end falls inside the silence).
    const auto sampleAt = [&samples, lowest, available](int j) {
        const int k = j < kPad ? kPad - j : j - kPad;
        return k < available ? samples[static_cast<size_t>(k - lowest)] : 0.0f;
    };
    // Whether a frame's samples (from half a window before its centre) all lie past the audio.
    const auto silentFrom = [available](int frame) { return frame * kHopLength - kPad >= available; };
    // The frames in pieces over the engine's workers (a minute of audio is 6000 frames), each
    // piece with transforms and buffers of its own: a transform context is not shared between
    // threads. Every frame's arithmetic is the same whichever thread does it.
    std::vector<float> power(static_cast<size_t>(alignedCount) * kBins);
    std::atomic<bool> failed{false};
    const float scale = 1.0f;
    parallelFor(
            alignedCount,
            [&](int begin, int end) {
                AVTXContext *pieceForward = nullptr, *pieceInverse = nullptr;
                av_tx_fn pieceForwardFn = nullptr, pieceInverseFn = nullptr;
                if (av_tx_init(&pieceForward, &pieceForwardFn, AV_TX_FLOAT_FFT, 0, kTransformSize, &scale,
                               AV_TX_UNALIGNED)
                            < 0
                    || av_tx_init(&pieceInverse, &pieceInverseFn, AV_TX_FLOAT_FFT, 1, kTransformSize, &scale,
                                  AV_TX_UNALIGNED)
                            < 0) {
                    av_tx_uninit(&pieceForward);
                    failed = true;
                    return;
                }
                std::vector<AVComplexFloat> a(kTransformSize), spectrum(kTransformSize), product(kTransformSize),
                        result(kTransformSize);
                for (int f = begin; f < end; ++f) {
                    const int offset = (alignedFirst + f) * kHopLength;
                    // A frame wholly in the silence after the audio has no power: its row stays zero
                    // (what its transform would give, to the bit), and half the frames of a file
                    // shorter than a window are such.
                    if (silentFrom(alignedFirst + f))
                        continue;
                    for (int i = 0; i < kFftSize; ++i) {
                        const float v = sampleAt(offset + i) * t.window[i];
                        a[i] = {v * t.chirp[i].re, v * t.chirp[i].im};
                    }
                    std::fill(a.begin() + kFftSize, a.end(), AVComplexFloat{0, 0});
                    pieceForwardFn(pieceForward, spectrum.data(), a.data(), sizeof(AVComplexFloat));
                    for (int i = 0; i < kTransformSize; ++i)
                        product[i] = {spectrum[i].re * t.kernel[i].re - spectrum[i].im * t.kernel[i].im,
                                      spectrum[i].re * t.kernel[i].im + spectrum[i].im * t.kernel[i].re};
                    pieceInverseFn(pieceInverse, result.data(), product.data(), sizeof(AVComplexFloat));
                    float *row = power.data() + static_cast<size_t>(f) * kBins;
                    for (int k = 0; k < kBins; ++k) {
                        const float re = (result[k].re * t.chirp[k].re - result[k].im * t.chirp[k].im)
                                / kTransformSize;
                        const float im = (result[k].re * t.chirp[k].im + result[k].im * t.chirp[k].re)
                                / kTransformSize;
                        row[k] = re * re + im * im;
                    }
                }
                av_tx_uninit(&pieceForward);
                av_tx_uninit(&pieceInverse);
            },
            64);
    if (failed)
        fail(QStringLiteral("The audio front end could not set up its FFT"));

    // mel[m][t] = sum_k filters[m][k] * power[t][k], in products of kBlockFrames frames that start
    // at multiples of kBlockFrames of the whole audio: the matrix library rounds a frame's sums by
    // where the frame falls among a product's columns, so a window gets the numbers the whole
    // audio's frames have.
    std::vector<float> mel(static_cast<size_t>(melBins) * frameCount);
    std::vector<float> block(static_cast<size_t>(melBins) * kBlockFrames);
    for (int from = alignedFirst; from < alignedFirst + alignedCount; from += kBlockFrames) {
        if (silentFrom(from))
            std::fill(block.begin(), block.end(), 0.0f); // the product of zero rows
        else
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, melBins, kBlockFrames, kBins, 1.0f, filters.data(),
                        kBins, power.data() + static_cast<size_t>(from - alignedFirst) * kBins, kBins, 0.0f,
                        block.data(), kBlockFrames);
        const int lo = std::max(from, first), hi = std::min(from + kBlockFrames, first + frameCount);
        for (int m = 0; m < melBins && lo < hi; ++m)
            std::copy(block.begin() + static_cast<size_t>(m) * kBlockFrames + (lo - from),
                      block.begin() + static_cast<size_t>(m) * kBlockFrames + (hi - from),
                      mel.begin() + static_cast<size_t>(m) * frameCount + (lo - first));
    }
    for (float &v : mel)
        v = std::log10(std::max(v, 1e-10f));
    return mel;
}

// Log-mel values clamped at 8 under the audio's loudest and scaled as the encoder learned them.
void normalise(std::vector<float> &values, float maximum)
{
    for (float &v : values)
        v = (std::max(v, maximum - 8.0f) + 4.0f) / 4.0f;
}

} // namespace

LogMel LogMel::compute(const float *samples, int count, int melBins)
{
    requireFrontEnd();
    LogMel mel;
    mel.melBins = melBins;
    mel.frames = std::max(count, 0) / kHopLength;
    mel.storedFrames = storedFramesFor(count);
    mel.data = logMelFrames(SamplesInMemory(std::span<const float>(samples, static_cast<size_t>(std::max(count, 0)))),
                            0, mel.storedFrames, melFilters(melBins), melBins);
    float maximum = -1e30f;
    for (const float v : mel.data)
        maximum = std::max(maximum, v);
    normalise(mel.data, maximum);
    return mel;
}

LogMelWindows::LogMelWindows(const SampleSource &samples, int melBins)
    : m_samples(samples)
    , m_count(static_cast<int>(samples.size()))
    , m_melBins(melBins)
    , m_storedFrames(storedFramesFor(m_count))
    , m_filters(melFilters(melBins))
{
    requireFrontEnd();
    // A first pass for the loudest value, some windows' frames at a time: the clamp under it is the
    // whole audio's, so a window's numbers do not depend on which window asked for them.
    // The first window's frames are kept from it: the first window asked for (and a file shorter
    // than a window's only one) is not computed twice.
    static_assert(kPassFrames >= kWindowFrames);
    for (int first = 0; first < m_storedFrames; first += kPassFrames) {
        const int n = std::min(kPassFrames, m_storedFrames - first);
        std::vector<float> values = logMelFrames(m_samples, first, n, m_filters, m_melBins);
        for (const float v : values)
            m_maximum = std::max(m_maximum, v);
        if (first == 0) {
            m_firstFrames = n;
            m_first = std::move(values);
        }
    }
}

int LogMelWindows::frames() const
{
    return m_count / kHopLength;
}

std::vector<float> LogMelWindows::window(int start) const
{
    std::vector<float> out(static_cast<size_t>(m_melBins) * kWindowFrames, 0.0f);
    const int available = std::clamp(m_storedFrames - start, 0, kWindowFrames);
    if (available == 0)
        return out;
    std::vector<float> values;
    if (start == 0) {
        values.resize(static_cast<size_t>(m_melBins) * available);
        for (int m = 0; m < m_melBins; ++m)
            std::copy_n(m_first.begin() + static_cast<size_t>(m) * m_firstFrames, available,
                        values.begin() + static_cast<size_t>(m) * available);
    } else {
        values = logMelFrames(m_samples, start, available, m_filters, m_melBins);
    }
    normalise(values, m_maximum);
    for (int m = 0; m < m_melBins; ++m)
        std::copy_n(values.begin() + static_cast<size_t>(m) * available, available,
                    out.begin() + static_cast<size_t>(m) * kWindowFrames);
    return out;
}

std::vector<float> LogMel::window(int start) const
{
    std::vector<float> out(static_cast<size_t>(melBins) * kWindowFrames, 0.0f);
    const int available = std::clamp(storedFrames - start, 0, kWindowFrames);
    for (int m = 0; m < melBins && available > 0; ++m)
        std::copy_n(data.begin() + static_cast<size_t>(m) * storedFrames + start, available,
                    out.begin() + static_cast<size_t>(m) * kWindowFrames);
    return out;
}

} // namespace murvane::whisper
