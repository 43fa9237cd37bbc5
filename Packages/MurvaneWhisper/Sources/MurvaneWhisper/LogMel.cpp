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

LogMel LogMel::compute(const float *samples, int count, int melBins)
{
    requireMatrixLibrary();
    if (const std::string &missing = libraries::ffmpeg().open(); !missing.empty())
        fail(QStringLiteral("The audio front end has no FFT: %1").arg(QString::fromStdString(missing)));
    constexpr int bins = kFftSize / 2 + 1;
    constexpr int pad = kFftSize / 2;
    // Audio, then 30 s of silence, reflected at both ends by half a window (centred frames).
    const int total = std::max(count, 0) + kWindowSamples;
    std::vector<float> padded(static_cast<size_t>(total) + 2 * pad, 0.0f);
    std::copy(samples, samples + std::max(count, 0), padded.begin() + pad);
    for (int i = 1; i <= pad; ++i) {
        padded[pad - i] = padded[pad + i];
        padded[pad + total - 1 + i] = padded[pad + total - 1 - i];
    }
    // The last centred frame is dropped, as the model was trained.
    const int frameCount = total / kHopLength;

    std::vector<float> window(kFftSize);
    for (int i = 0; i < kFftSize; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFftSize));

    // libavutil has no fast transform of length 400 (5 x 5 x 16): the 400-point DFT is computed as a
    // chirp convolution (Bluestein) through its power-of-two FFT, exact up to rounding.
    constexpr int size = 1024; // at least 2 * kFftSize - 1
    AVTXContext *forward = nullptr;
    av_tx_fn forwardFn = nullptr;
    const float scale = 1.0f;
    if (av_tx_init(&forward, &forwardFn, AV_TX_FLOAT_FFT, 0, size, &scale, AV_TX_UNALIGNED) < 0)
        fail(QStringLiteral("The audio front end could not set up its FFT"));
    std::vector<AVComplexFloat> chirp(kFftSize), kernel(size, AVComplexFloat{0, 0});
    for (int i = 0; i < kFftSize; ++i) {
        // exp(-i pi i^2 / N), with i^2 reduced modulo 2N so that the angle stays exact.
        const double angle = M_PI * static_cast<double>((static_cast<long>(i) * i) % (2 * kFftSize)) / kFftSize;
        chirp[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle))};
    }
    std::vector<AVComplexFloat> kernelTime(size, AVComplexFloat{0, 0});
    for (int i = 0; i < kFftSize; ++i) {
        kernelTime[i] = {chirp[i].re, -chirp[i].im};
        if (i > 0)
            kernelTime[size - i] = kernelTime[i];
    }
    forwardFn(forward, kernel.data(), kernelTime.data(), sizeof(AVComplexFloat));

    av_tx_uninit(&forward);
    // The frames in pieces over the engine's workers (a minute of audio is 6000 frames), each
    // piece with transforms and buffers of its own: a transform context is not shared between
    // threads. Every frame's arithmetic is the same whichever thread does it.
    std::vector<float> power(static_cast<size_t>(frameCount) * bins);
    std::atomic<bool> failed{false};
    parallelFor(
            frameCount,
            [&](int begin, int end) {
                AVTXContext *pieceForward = nullptr, *pieceInverse = nullptr;
                av_tx_fn pieceForwardFn = nullptr, pieceInverseFn = nullptr;
                if (av_tx_init(&pieceForward, &pieceForwardFn, AV_TX_FLOAT_FFT, 0, size, &scale, AV_TX_UNALIGNED) < 0
                    || av_tx_init(&pieceInverse, &pieceInverseFn, AV_TX_FLOAT_FFT, 1, size, &scale, AV_TX_UNALIGNED)
                            < 0) {
                    av_tx_uninit(&pieceForward);
                    failed = true;
                    return;
                }
                std::vector<AVComplexFloat> a(size), spectrum(size), product(size), result(size);
                for (int t = begin; t < end; ++t) {
                    const float *frame = padded.data() + static_cast<size_t>(t) * kHopLength;
                    for (int i = 0; i < kFftSize; ++i) {
                        const float v = frame[i] * window[i];
                        a[i] = {v * chirp[i].re, v * chirp[i].im};
                    }
                    std::fill(a.begin() + kFftSize, a.end(), AVComplexFloat{0, 0});
                    pieceForwardFn(pieceForward, spectrum.data(), a.data(), sizeof(AVComplexFloat));
                    for (int i = 0; i < size; ++i)
                        product[i] = {spectrum[i].re * kernel[i].re - spectrum[i].im * kernel[i].im,
                                      spectrum[i].re * kernel[i].im + spectrum[i].im * kernel[i].re};
                    pieceInverseFn(pieceInverse, result.data(), product.data(), sizeof(AVComplexFloat));
                    float *row = power.data() + static_cast<size_t>(t) * bins;
                    for (int k = 0; k < bins; ++k) {
                        const float re = (result[k].re * chirp[k].re - result[k].im * chirp[k].im) / size;
                        const float im = (result[k].re * chirp[k].im + result[k].im * chirp[k].re) / size;
                        row[k] = re * re + im * im;
                    }
                }
                av_tx_uninit(&pieceForward);
                av_tx_uninit(&pieceInverse);
            },
            64);
    if (failed)
        fail(QStringLiteral("The audio front end could not set up its FFT"));

    LogMel mel;
    mel.melBins = melBins;
    mel.frames = std::max(count, 0) / kHopLength;
    mel.storedFrames = frameCount;
    mel.data.resize(static_cast<size_t>(melBins) * frameCount);
    const std::vector<float> filters = melFilters(melBins);
    // mel[m][t] = sum_k filters[m][k] * power[t][k]
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, melBins, frameCount, bins, 1.0f, filters.data(), bins,
                power.data(), bins, 0.0f, mel.data.data(), frameCount);
    float maximum = -1e30f;
    for (float &v : mel.data) {
        v = std::log10(std::max(v, 1e-10f));
        maximum = std::max(maximum, v);
    }
    for (float &v : mel.data)
        v = (std::max(v, maximum - 8.0f) + 4.0f) / 4.0f;
    return mel;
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
