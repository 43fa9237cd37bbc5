#include "MurvaneDiarization/VoiceEncoder.h"
#include "MurvaneDiarization/VoiceEncoderProbe.h"

#include "MurvaneExtensions/DataAdditions.h"
#include "MurvaneLog/Log.h"
#include <MurvaneWhisper/Kernels.h>
#include <MurvaneWhisper/Parallel.h>
#include <MurvaneWhisper/WhisperError.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <cblas.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murvane::diarization {

namespace {

constexpr int kEncoderRate = 16000;
constexpr int kEncoderFftLength = 400; // 25 ms
constexpr int kEncoderBins = kEncoderFftLength / 2 + 1;
constexpr int kEncoderHidden = 256;
constexpr int kEncoderGates = 4 * kEncoderHidden; // input, forget, cell, output (torch's order)
// The package's pretrained.pt is 17,090,379 bytes (the network's weights and the optimizer's state
// beside them); a file or a package entry past this is no checkpoint of the network.
constexpr qint64 kMostCheckpointBytes = 24 << 20;
// The package's wheel is 15,747,704 bytes and lists ten files in about 1 KB of directory.
constexpr qint64 kMostWheelBytes = 32 << 20;
constexpr quint64 kMostWheelEntries = 1000;
constexpr quint64 kMostWheelDirectoryBytes = 1 << 20;
// How much nearer one made voice saying two things must lie to itself than to any other made voice
// (cosines): the package's encoder puts a voice at least 0.888 to itself and at most 0.808 to
// another; its own weights shuffled within each tensor, or multiplied by 1000, put voices nearer
// others than themselves (0.46 against 0.61), and so do random weights (0.98 against 0.9998).
constexpr double kLeastVoiceMargin = 0.04;
// How alike two real people (a man and a woman, VoiceEncoderProbe.h) may lie at most: the package's
// encoder puts them 0.72 alike; its projection transposed (a square matrix, so its shape passes)
// still tells the made voices apart (0.917 against 0.825) but puts the two people 0.89 alike, and a
// man and a woman in a meeting become one speaker.
constexpr double kMostPeopleAlike = 0.8;
const QString kEntry = QStringLiteral("resemblyzer/pretrained.pt");
const QString kFileName = QStringLiteral("pretrained.pt");

double slaneyMelOfHz(double hz)
{
    // Slaney's scale: linear below 1 kHz, logarithmic above.
    constexpr double linearStep = 200.0 / 3;
    constexpr double breakMel = 1000.0 / linearStep;
    const double logStep = std::log(6.4) / 27.0;
    return hz < 1000 ? hz / linearStep : breakMel + std::log(hz / 1000.0) / logStep;
}

double slaneyHzOfMel(double mel)
{
    constexpr double linearStep = 200.0 / 3;
    constexpr double breakMel = 1000.0 / linearStep;
    const double logStep = std::log(6.4) / 27.0;
    return mel < breakMel ? mel * linearStep : 1000.0 * std::exp(logStep * (mel - breakMel));
}

struct MelTables
{
    std::vector<float> cosines, sines; // [400][201], the Hann window folded in
    std::vector<float> bands; // [201][40]

    MelTables()
        : cosines(std::size_t(kEncoderFftLength) * kEncoderBins)
        , sines(std::size_t(kEncoderFftLength) * kEncoderBins)
        , bands(std::size_t(kEncoderBins) * kVoiceEncoderMelBands, 0.0f)
    {
        for (int n = 0; n < kEncoderFftLength; ++n) {
            const double window = 0.5 - 0.5 * std::cos(2 * M_PI * n / kEncoderFftLength);
            for (int k = 0; k < kEncoderBins; ++k) {
                const double angle = 2 * M_PI * double((std::int64_t(n) * k) % kEncoderFftLength) / kEncoderFftLength;
                cosines[std::size_t(n) * kEncoderBins + std::size_t(k)] = float(window * std::cos(angle));
                sines[std::size_t(n) * kEncoderBins + std::size_t(k)] = float(-window * std::sin(angle));
            }
        }
        std::vector<double> edges(kVoiceEncoderMelBands + 2);
        const double top = slaneyMelOfHz(kEncoderRate / 2.0);
        for (std::size_t i = 0; i < edges.size(); ++i)
            edges[i] = slaneyHzOfMel(top * double(i) / double(edges.size() - 1));
        for (int m = 0; m < kVoiceEncoderMelBands; ++m) {
            const double low = edges[std::size_t(m)], centre = edges[std::size_t(m) + 1],
                         high = edges[std::size_t(m) + 2];
            const double area = 2.0 / (high - low);
            for (int k = 0; k < kEncoderBins; ++k) {
                const double hz = double(k) * kEncoderRate / kEncoderFftLength;
                const double rising = (hz - low) / (centre - low), falling = (high - hz) / (high - centre);
                bands[std::size_t(k) * kVoiceEncoderMelBands + std::size_t(m)]
                        = float(std::max(0.0, std::min(rising, falling)) * area);
            }
        }
    }
};

const MelTables &melTables()
{
    static const MelTables tables;
    return tables;
}

// tanh as a rational function of x (within 4e-7 of it; clamped where it is ±1 in floats): plain
// arithmetic, so that the loops over a step's gates compile to vector instructions, where calls of
// std::tanh and std::exp cost most of the forward.
inline float rationalTanh(float x)
{
    x = std::min(7.90531110763549805f, std::max(-7.90531110763549805f, x));
    const float x2 = x * x;
    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return p * x / q;
}

// One LSTM step of one window: `gates` (the products, without the bias) become the new cell and
// state. In plain C++ for any processor (the compiler keeps the clamps' comparisons scalar), and
// below in AVX2 and AVX-512, eight and sixteen gates at a time (the step is a quarter of the
// encoder's time): numpy's own tanh and exp run AVX2 or wider.
void lstmStepPortable(float *gates, const float *bias, float *cell, float *state)
{
    for (int k = 0; k < kEncoderGates; ++k)
        gates[k] += bias[k];
    // The input, forget and output gates: the logistic function, 0.5 + 0.5 tanh(x / 2).
    for (int k = 0; k < 2 * kEncoderHidden; ++k)
        gates[k] = 0.5f + 0.5f * rationalTanh(0.5f * gates[k]);
    for (int k = 3 * kEncoderHidden; k < kEncoderGates; ++k)
        gates[k] = 0.5f + 0.5f * rationalTanh(0.5f * gates[k]);
    for (int k = 2 * kEncoderHidden; k < 3 * kEncoderHidden; ++k)
        gates[k] = rationalTanh(gates[k]);
    for (int k = 0; k < kEncoderHidden; ++k) {
        cell[k] = gates[kEncoderHidden + k] * cell[k] + gates[k] * gates[2 * kEncoderHidden + k];
        state[k] = gates[3 * kEncoderHidden + k] * rationalTanh(cell[k]);
    }
}

#if defined(__x86_64__)
// The step over vectors of `width` floats (`pre`: the intrinsics' prefix, _mm256 or _mm512), with
// the operations of `rationalTanh` lane by lane in the same order whatever the width, so that the
// AVX2 and AVX-512 builds give the same states to the bit.
#define MURVANE_LSTM_VECTOR_STEP(name, isa, V, width, pre) \
    __attribute__((target(isa), always_inline)) inline V name##Tanh(V x) \
    { \
        x = pre##_min_ps(pre##_set1_ps(7.90531110763549805f), pre##_max_ps(pre##_set1_ps(-7.90531110763549805f), x)); \
        const V x2 = pre##_mul_ps(x, x); \
        V p = pre##_set1_ps(-2.76076847742355e-16f); \
        p = pre##_fmadd_ps(p, x2, pre##_set1_ps(2.00018790482477e-13f)); \
        p = pre##_fmadd_ps(p, x2, pre##_set1_ps(-8.60467152213735e-11f)); \
        p = pre##_fmadd_ps(p, x2, pre##_set1_ps(5.12229709037114e-08f)); \
        p = pre##_fmadd_ps(p, x2, pre##_set1_ps(1.48572235717979e-05f)); \
        p = pre##_fmadd_ps(p, x2, pre##_set1_ps(6.37261928875436e-04f)); \
        p = pre##_fmadd_ps(p, x2, pre##_set1_ps(4.89352455891786e-03f)); \
        V q = pre##_set1_ps(1.19825839466702e-06f); \
        q = pre##_fmadd_ps(q, x2, pre##_set1_ps(1.18534705686654e-04f)); \
        q = pre##_fmadd_ps(q, x2, pre##_set1_ps(2.26843463243900e-03f)); \
        q = pre##_fmadd_ps(q, x2, pre##_set1_ps(4.89352518554385e-03f)); \
        return pre##_div_ps(pre##_mul_ps(p, x), q); \
    } \
    /* The logistic function, 0.5 + 0.5 tanh(x / 2). */ \
    __attribute__((target(isa), always_inline)) inline V name##Logistic(V x) \
    { \
        const V half = pre##_set1_ps(0.5f); \
        return pre##_fmadd_ps(half, name##Tanh(pre##_mul_ps(half, x)), half); \
    } \
    __attribute__((target(isa))) void name(float *gates, const float *bias, float *cell, float *state) \
    { \
        for (int k = 0; k < kEncoderHidden; k += width) { \
            const V input = name##Logistic(pre##_add_ps(pre##_loadu_ps(gates + k), pre##_loadu_ps(bias + k))); \
            const V forget = name##Logistic(pre##_add_ps(pre##_loadu_ps(gates + kEncoderHidden + k), \
                                                         pre##_loadu_ps(bias + kEncoderHidden + k))); \
            const V candidate = name##Tanh(pre##_add_ps(pre##_loadu_ps(gates + 2 * kEncoderHidden + k), \
                                                        pre##_loadu_ps(bias + 2 * kEncoderHidden + k))); \
            const V output = name##Logistic(pre##_add_ps(pre##_loadu_ps(gates + 3 * kEncoderHidden + k), \
                                                         pre##_loadu_ps(bias + 3 * kEncoderHidden + k))); \
            const V c = pre##_fmadd_ps(forget, pre##_loadu_ps(cell + k), pre##_mul_ps(input, candidate)); \
            pre##_storeu_ps(cell + k, c); \
            pre##_storeu_ps(state + k, pre##_mul_ps(output, name##Tanh(c))); \
        } \
    }

MURVANE_LSTM_VECTOR_STEP(lstmStepAvx2, "avx2,fma", __m256, 8, _mm256)
// gcc 12 takes the undefined starting value inside its own AVX-512 minimum and maximum for a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
MURVANE_LSTM_VECTOR_STEP(lstmStepAvx512, "avx512f,fma", __m512, 16, _mm512)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef MURVANE_LSTM_VECTOR_STEP
#endif

// On the build the engine's kernels run (the widest the processor has, or one asked for).
void lstmStep(float *gates, const float *bias, float *cell, float *state)
{
#if defined(__x86_64__)
    switch (whisper::kernels::kernelBuildInUse()) {
    case whisper::kernels::KernelBuild::Avx512: return lstmStepAvx512(gates, bias, cell, state);
    case whisper::kernels::KernelBuild::Avx2: return lstmStepAvx2(gates, bias, cell, state);
    case whisper::kernels::KernelBuild::Portable: break;
    }
#endif
    lstmStepPortable(gates, bias, cell, state);
}

// The state weights, [1024][256], in panels of 16 gates: panel p holds [256][16], the weights of
// gates 16p..16p+15 for each state value in turn, so that a step's product reads one panel
// straight through while it stays in the first-level cache for every window of the batch. The
// input weights, [1024][in], the same way ([in][16] a panel).
constexpr int kPanelGates = 16;
constexpr int kPanelRows = 6; // the windows one pass over a panel takes (12 of the 16 vector registers)

std::vector<float> panelsOf(const std::vector<float> &weights, int depth = kEncoderHidden)
{
    std::vector<float> panels(weights.size());
    for (int p = 0; p < kEncoderGates / kPanelGates; ++p)
        for (int k = 0; k < depth; ++k)
            for (int c = 0; c < kPanelGates; ++c)
                panels[(std::size_t(p) * std::size_t(depth) + std::size_t(k)) * kPanelGates + std::size_t(c)]
                        = weights[std::size_t(p * kPanelGates + c) * std::size_t(depth) + std::size_t(k)];
    return panels;
}

// gates[w] += states[w] x weights, for `rows` windows: the step's product of the last states and the
// state weights (in panels). A library's general product packs the 1 MB of weights again at every
// step of every batch; here they were packed once, and a block of six windows by sixteen gates is
// summed in registers over the 256 state values. With `depth` other than 256, the product of rows
// of that many values and weights of that depth in panels (the input's share of the gates: the
// library's product packed the weights at every stretch of every batch too, a quarter of its time).
void addStateProductPortable(const float *states, int rows, const float *panels, float *gates, int depth)
{
    for (int p = 0; p < kEncoderGates / kPanelGates; ++p) {
        const float *panel = panels + std::size_t(p) * std::size_t(depth) * kPanelGates;
        for (int w = 0; w < rows; ++w) {
            float sum[kPanelGates] = {};
            const float *h = states + std::size_t(w) * std::size_t(depth);
            for (int k = 0; k < depth; ++k) {
                const float *b = panel + std::size_t(k) * kPanelGates;
                for (int c = 0; c < kPanelGates; ++c)
                    sum[c] += h[k] * b[c];
            }
            float *g = gates + std::size_t(w) * kEncoderGates + std::size_t(p) * kPanelGates;
            for (int c = 0; c < kPanelGates; ++c)
                g[c] += sum[c];
        }
    }
}

#if defined(__x86_64__)
// One block of R windows by the panel's 16 gates, its 2R sums in registers.
template<int R>
__attribute__((target("avx2,fma"), always_inline)) inline void
addStateBlockAvx2(const float *states, const float *panel, float *gates, int depth)
{
    // Unrolled whatever the optimisation level: the sums must stay in registers.
    __m256 low[R], high[R];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        low[r] = high[r] = _mm256_setzero_ps();
    for (int k = 0; k < depth; ++k) {
        const __m256 b0 = _mm256_loadu_ps(panel + std::size_t(k) * kPanelGates);
        const __m256 b1 = _mm256_loadu_ps(panel + std::size_t(k) * kPanelGates + 8);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const __m256 a = _mm256_broadcast_ss(states + std::size_t(r) * std::size_t(depth) + std::size_t(k));
            low[r] = _mm256_fmadd_ps(a, b0, low[r]);
            high[r] = _mm256_fmadd_ps(a, b1, high[r]);
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
        float *g = gates + std::size_t(r) * kEncoderGates;
        _mm256_storeu_ps(g, _mm256_add_ps(_mm256_loadu_ps(g), low[r]));
        _mm256_storeu_ps(g + 8, _mm256_add_ps(_mm256_loadu_ps(g + 8), high[r]));
    }
}

__attribute__((target("avx2,fma"))) void addStateProductAvx2(const float *states, int rows, const float *panels,
                                                             float *gates, int depth)
{
    const std::size_t stride = std::size_t(depth);
    for (int p = 0; p < kEncoderGates / kPanelGates; ++p) {
        const float *panel = panels + std::size_t(p) * stride * kPanelGates;
        float *g = gates + std::size_t(p) * kPanelGates;
        int w = 0;
        for (; w + kPanelRows <= rows; w += kPanelRows)
            addStateBlockAvx2<kPanelRows>(states + std::size_t(w) * stride, panel, g + std::size_t(w) * kEncoderGates,
                                          depth);
        for (; w + 2 <= rows; w += 2)
            addStateBlockAvx2<2>(states + std::size_t(w) * stride, panel, g + std::size_t(w) * kEncoderGates, depth);
        for (; w < rows; ++w)
            addStateBlockAvx2<1>(states + std::size_t(w) * stride, panel, g + std::size_t(w) * kEncoderGates, depth);
    }
}

// One block of R windows by two panels (32 gates), its 2R sums in registers (of 32): each state
// value broadcast once for both panels. Each gate is summed over the state values in the same
// order as in the AVX2 build, so both give the same sums.
template<int R>
__attribute__((target("avx512f,fma"), always_inline)) inline void
addStateBlockAvx512(const float *states, const float *panel, float *gates, int depth)
{
    const std::size_t kNextPanel = std::size_t(depth) * kPanelGates;
    __m512 low[R], high[R];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r)
        low[r] = high[r] = _mm512_setzero_ps();
    for (int k = 0; k < depth; ++k) {
        const __m512 b0 = _mm512_loadu_ps(panel + std::size_t(k) * kPanelGates);
        const __m512 b1 = _mm512_loadu_ps(panel + kNextPanel + std::size_t(k) * kPanelGates);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) {
            const __m512 a = _mm512_set1_ps(states[std::size_t(r) * std::size_t(depth) + std::size_t(k)]);
            low[r] = _mm512_fmadd_ps(a, b0, low[r]);
            high[r] = _mm512_fmadd_ps(a, b1, high[r]);
        }
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        float *g = gates + std::size_t(r) * kEncoderGates;
        _mm512_storeu_ps(g, _mm512_add_ps(_mm512_loadu_ps(g), low[r]));
        _mm512_storeu_ps(g + kPanelGates, _mm512_add_ps(_mm512_loadu_ps(g + kPanelGates), high[r]));
    }
}

__attribute__((target("avx512f,fma"))) void addStateProductAvx512(const float *states, int rows, const float *panels,
                                                                  float *gates, int depth)
{
    constexpr int kRows = 12; // 24 sums, two panel vectors and a broadcast state value in the 32 registers
    const std::size_t stride = std::size_t(depth);
    for (int p = 0; p < kEncoderGates / kPanelGates; p += 2) {
        const float *panel = panels + std::size_t(p) * stride * kPanelGates;
        float *g = gates + std::size_t(p) * kPanelGates;
        const auto at = [&](int w) { return std::size_t(w); };
        int w = 0;
        for (; w + kRows <= rows; w += kRows)
            addStateBlockAvx512<kRows>(states + at(w) * stride, panel, g + at(w) * kEncoderGates, depth);
        for (; w + 4 <= rows; w += 4)
            addStateBlockAvx512<4>(states + at(w) * stride, panel, g + at(w) * kEncoderGates, depth);
        for (; w < rows; ++w)
            addStateBlockAvx512<1>(states + at(w) * stride, panel, g + at(w) * kEncoderGates, depth);
    }
}
#endif

// The build the engine's kernels run (the widest the processor has, or a narrower one asked for
// to compare them): AVX-512, AVX2 with FMA, or plain C++.
void addStateProduct(const float *states, int rows, const float *panels, float *gates, int depth = kEncoderHidden)
{
#if defined(__x86_64__)
    switch (whisper::kernels::kernelBuildInUse()) {
    case whisper::kernels::KernelBuild::Avx512: return addStateProductAvx512(states, rows, panels, gates, depth);
    case whisper::kernels::KernelBuild::Avx2: return addStateProductAvx2(states, rows, panels, gates, depth);
    case whisper::kernels::KernelBuild::Portable: break;
    }
#endif
    addStateProductPortable(states, rows, panels, gates, depth);
}

std::vector<float> tensorOf(const std::map<QString, CheckpointTensor> &tensors, const QString &name,
                            const std::vector<int64_t> &shape)
{
    const auto found = tensors.find(name);
    if (found == tensors.end())
        whisper::failDamaged(QStringLiteral("The voice encoder's checkpoint has no tensor %1").arg(name));
    if (found->second.shape != shape)
        whisper::failDamaged(QStringLiteral("The voice encoder's tensor %1 is not of the GE2E network's shape").arg(name));
    // A weight that is not a number (NaN or infinite) makes every embedding one: no voice could be told apart.
    const std::vector<float> &values = found->second.values;
    if (!std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); }))
        whisper::failDamaged(QStringLiteral("The voice encoder's tensor %1 holds weights that are not numbers").arg(name));
    return values;
}

// The chosen file, opened once: without waiting (a FIFO or a device put in its place cannot hold
// the open or a read), judged by what was opened and read through that descriptor only, so that a
// file replaced after it was looked at is never read in its place.
class ChosenFile
{
public:
    explicit ChosenFile(const QString &path)
        : m_path(path)
        , m_descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_descriptor < 0) {
            if (errno == ENOENT)
                whisper::failDamaged(QStringLiteral("The voice encoder's file %1 does not exist").arg(path));
            whisper::failDamaged(QStringLiteral("The voice encoder's file %1 cannot be read: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        struct stat info = {};
        if (::fstat(m_descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(m_descriptor);
            // A device or a pipe (/dev/zero, a FIFO) would be read without end, or wait for a writer.
            whisper::failDamaged(QStringLiteral("The voice encoder's file %1 is not a regular file").arg(path));
        }
        m_size = qint64(info.st_size);
    }
    ~ChosenFile() { ::close(m_descriptor); }
    ChosenFile(const ChosenFile &) = delete;
    ChosenFile &operator=(const ChosenFile &) = delete;

    qint64 size() const { return m_size; }

    // Up to `count` bytes from `offset`: fewer only where the file ends.
    QByteArray read(qint64 offset, qint64 count) const
    {
        QByteArray bytes(qsizetype(count), Qt::Uninitialized);
        qint64 done = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_descriptor, bytes.data() + done, std::size_t(count - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                whisper::failDamaged(QStringLiteral("The voice encoder's file %1 cannot be read: %2")
                                             .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
            if (got == 0)
                break;
            done += got;
        }
        bytes.truncate(qsizetype(done));
        return bytes;
    }

private:
    QString m_path;
    int m_descriptor = -1;
    qint64 m_size = 0;
};

QByteArray readCheckpointFile(const ChosenFile &file, const QString &path)
{
    // One byte past the bound tells a file that is too large, even one that grew since it was looked at.
    QByteArray bytes = file.size() > kMostCheckpointBytes ? QByteArray() : file.read(0, kMostCheckpointBytes + 1);
    if (file.size() > kMostCheckpointBytes || bytes.size() > kMostCheckpointBytes)
        whisper::failDamaged(QStringLiteral("The voice encoder's file %1 is far larger than the model").arg(path));
    return bytes;
}

quint64 littleEndian(const QByteArray &bytes, qsizetype at, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | uchar(bytes[at + i]);
    return value;
}

QByteArray littleEndianBytes(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// The package's directory as its end record states it, read before any of it is parsed: a wheel
// far larger than the model, or one whose directory holds far more entries or bytes than the
// package's ten files, is refused before a byte of its directory is read. Of that directory only
// the entry of the checkpoint is taken: the archive returned holds that entry alone (its header,
// its data and its directory record), so that what is read of the package is what was bounded
// here, whatever other directories the file holds.
QByteArray checkpointArchive(const ChosenFile &file, const QString &path)
{
    const auto refuse = [&](const QString &why) {
        whisper::failDamaged(QStringLiteral("The package %1 cannot be read: %2").arg(path, why));
    };
    if (file.size() > kMostWheelBytes)
        refuse(QStringLiteral("it is far larger than the voice encoder's package"));
    // The end record (22 bytes and a comment of at most 65,535) closes the file.
    constexpr qint64 kEndRecord = 22, kMostComment = 65535;
    const qint64 tailStart = std::max<qint64>(0, file.size() - kEndRecord - kMostComment);
    const QByteArray tail = file.read(tailStart, file.size() - tailStart);
    qsizetype end = -1;
    for (qsizetype at = tail.size() - kEndRecord; at >= 0; --at)
        if (littleEndian(tail, at, 4) == 0x06054b50 && at + kEndRecord + qsizetype(littleEndian(tail, at + 20, 2)) == tail.size()) {
            end = at;
            break;
        }
    if (end < 0)
        refuse(QStringLiteral("it has no zip directory"));
    quint64 entries = std::max(littleEndian(tail, end + 8, 2), littleEndian(tail, end + 10, 2));
    quint64 directoryBytes = littleEndian(tail, end + 12, 4);
    quint64 directoryAt = littleEndian(tail, end + 16, 4);
    // A zip64 archive states its counts again in a record of its own, which its locator (just
    // before the end record) points at.
    if (end >= 20 && littleEndian(tail, end - 20, 4) == 0x07064b50) {
        const quint64 at = littleEndian(tail, end - 20 + 8, 8);
        const QByteArray record = at < quint64(file.size()) ? file.read(qint64(at), 56) : QByteArray();
        if (record.size() < 56 || littleEndian(record, 0, 4) != 0x06064b50)
            refuse(QStringLiteral("its zip64 directory record is missing"));
        entries = std::max({entries, littleEndian(record, 24, 8), littleEndian(record, 32, 8)});
        directoryBytes = std::max(directoryBytes, littleEndian(record, 40, 8));
        directoryAt = littleEndian(record, 48, 8);
    }
    if (entries > kMostWheelEntries || directoryBytes > kMostWheelDirectoryBytes)
        refuse(QStringLiteral("its directory holds %1 entries in %2 bytes, far more than the voice encoder's package")
                       .arg(entries)
                       .arg(directoryBytes));
    if (directoryAt + directoryBytes > quint64(file.size()))
        refuse(QStringLiteral("its directory lies past its end"));
    const QByteArray directory = file.read(qint64(directoryAt), qint64(directoryBytes));
    // The directory's record of the checkpoint: 46 bytes, then its name, extra field and comment.
    // Of a name listed twice the last record counts, as pip (Python's zipfile) unpacks the wheel.
    constexpr qsizetype kRecord = 46, kLocalHeader = 30;
    const QByteArray wanted = kEntry.toUtf8();
    qsizetype record = -1, recordLength = 0;
    for (qsizetype at = 0; at + kRecord <= directory.size() && littleEndian(directory, at, 4) == 0x02014b50;) {
        const qsizetype name = qsizetype(littleEndian(directory, at + 28, 2));
        const qsizetype length = kRecord + name + qsizetype(littleEndian(directory, at + 30, 2))
                + qsizetype(littleEndian(directory, at + 32, 2));
        if (at + length > directory.size())
            break;
        if (directory.mid(at + kRecord, name) == wanted) {
            record = at;
            recordLength = length;
        }
        at += length;
    }
    if (record < 0)
        whisper::failDamaged(QStringLiteral("The package %1 holds no %2").arg(path, kEntry));
    const quint64 compressed = littleEndian(directory, record + 20, 4),
                  offset = littleEndian(directory, record + 42, 4);
    // Sizes and places past 4 GiB (zip64's) are no entry of a package of 32 MiB.
    if (compressed == 0xffffffffu || offset == 0xffffffffu || littleEndian(directory, record + 24, 4) == 0xffffffffu)
        refuse(QStringLiteral("its entry %1 is far larger than the voice encoder's checkpoint").arg(kEntry));
    const QByteArray header = file.read(qint64(offset), kLocalHeader);
    if (header.size() < kLocalHeader || littleEndian(header, 0, 4) != 0x04034b50)
        refuse(QStringLiteral("its entry %1 is not where its directory says").arg(kEntry));
    const quint64 headerLength = kLocalHeader + littleEndian(header, 26, 2) + littleEndian(header, 28, 2);
    if (offset + headerLength + compressed > quint64(file.size()))
        refuse(QStringLiteral("its entry %1 goes on past its end").arg(kEntry));
    QByteArray archive = file.read(qint64(offset), qint64(headerLength + compressed));
    const quint64 archiveDirectoryAt = quint64(archive.size());
    QByteArray entry = directory.mid(record, recordLength);
    entry.replace(42, 4, littleEndianBytes(0, 4));
    archive += entry;
    archive += littleEndianBytes(0x06054b50, 4) + littleEndianBytes(0, 4) + littleEndianBytes(1, 2)
            + littleEndianBytes(1, 2) + littleEndianBytes(quint64(entry.size()), 4)
            + littleEndianBytes(archiveDirectoryAt, 4) + littleEndianBytes(0, 2);
    return archive;
}

QByteArray readWheelEntry(const ChosenFile &file, const QString &path)
{
    const QByteArray archive = checkpointArchive(file, path);
    // The archive of the checkpoint's entry, handed to libzip in memory.
    const int memory = ::memfd_create("voice-encoder-entry", MFD_CLOEXEC);
    if (memory < 0)
        whisper::failDamaged(QStringLiteral("The package %1 cannot be read: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const auto closing = qScopeGuard([memory] { ::close(memory); });
    for (qsizetype done = 0; done < archive.size();) {
        const ssize_t wrote = ::write(memory, archive.constData() + done, std::size_t(archive.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            whisper::failDamaged(QStringLiteral("The package %1 cannot be read: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        done += wrote;
    }
    ::lseek(memory, 0, SEEK_SET);
    std::optional<QByteArray> bytes;
    try {
        bytes = Data::zipEntry(memory, path, kEntry, kMostCheckpointBytes);
    } catch (const std::exception &error) {
        whisper::failDamaged(QStringLiteral("The package %1 cannot be read: %2").arg(path, QString::fromUtf8(error.what())));
    }
    if (!bytes)
        whisper::failDamaged(QStringLiteral("The package %1 holds no %2").arg(path, kEntry));
    return *bytes;
}

// A voice the program makes itself: voiced sound at `pitch` Hz (a little vibrato) through the
// formants of five vowels in turn, scaled by `tract` (a shorter vocal tract: higher formants),
// the vowels' order chosen by `utterance`. Two seconds at 16 kHz.
std::vector<float> madeVoice(double pitch, double tract, int utterance)
{
    static constexpr double kVowels[5][3] = {
            {730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};
    constexpr int kRate = kEncoderRate, kSamples = 2 * kEncoderRate, kPerVowel = kSamples / 5;
    std::vector<float> samples(kSamples, 0.0f);
    std::vector<double> phases(64, 0.0);
    for (int i = 0; i < kSamples; ++i) {
        const double *formants = kVowels[(i / kPerVowel * (utterance + 2) + utterance) % 5];
        const double f0 = pitch * (1.0 + 0.03 * std::sin(2 * M_PI * 5.0 * i / kRate));
        double value = 0;
        for (int k = 1; k < int(phases.size()) && k * f0 < 7600; ++k) {
            phases[std::size_t(k)] += 2 * M_PI * k * f0 / kRate;
            const double hz = k * pitch;
            double gain = 0;
            for (int f = 0; f < 3; ++f) {
                const double centre = formants[f] * tract, width = 60 + 0.08 * centre;
                gain += 1.0 / (1.0 + ((hz - centre) / width) * ((hz - centre) / width));
            }
            value += gain / k * std::sin(phases[std::size_t(k)]);
        }
        samples[std::size_t(i)] = float(value);
    }
    setLevel(samples, -25);
    return samples;
}

// The unit-length mean of `count` embeddings.
std::vector<float> meanVoice(const std::vector<float> &embeddings, std::size_t count)
{
    std::vector<float> mean(kVoiceEncoderDims, 0.0f);
    for (std::size_t w = 0; w < count; ++w)
        for (int k = 0; k < kVoiceEncoderDims; ++k)
            mean[std::size_t(k)] += embeddings[w * kVoiceEncoderDims + std::size_t(k)];
    double norm = 0;
    for (float v : mean)
        norm += double(v) * v;
    for (float &v : mean)
        v = norm > 0 && std::isfinite(norm) ? float(v / std::sqrt(norm)) : 0.0f;
    return mean;
}

// The unit-length mean of a made voice's embeddings over its windows.
std::vector<float> voiceOf(const VoiceEncoderModel &model, const std::vector<float> &samples)
{
    const std::vector<float> mel = voiceEncoderMel(samples.data(), samples.size());
    const int frames = int(mel.size() / kVoiceEncoderMelBands);
    std::vector<VoiceEncoderModel::Window> windows;
    for (const auto &[start, length] : VoiceEncoderModel::windowsOf(frames))
        windows.push_back({mel.data() + std::size_t(start) * kVoiceEncoderMelBands, length});
    return meanVoice(model.embedWindows(windows), windows.size());
}

double cosineOf(const std::vector<float> &a, const std::vector<float> &b)
{
    double dot = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        dot += double(a[k]) * b[k];
    return dot;
}

} // namespace

VoiceEncoderJudgement judgeVoiceEncoder(const VoiceEncoderModel &model)
{
    // A low, a higher and a child's voice (pitch and vocal tract), each saying two things.
    static constexpr struct
    {
        double pitch, tract;
    } kVoices[] = {{110, 1.0}, {220, 1.18}, {300, 1.3}};
    constexpr int kVoiceCount = int(std::size(kVoices));
    std::vector<float> heard[kVoiceCount][2];
    for (int v = 0; v < kVoiceCount; ++v)
        for (int u = 0; u < 2; ++u)
            heard[v][u] = voiceOf(model, madeVoice(kVoices[v].pitch, kVoices[v].tract, u));
    VoiceEncoderJudgement judgement;
    judgement.sameVoice = 1;
    judgement.otherVoice = -1;
    for (int v = 0; v < kVoiceCount; ++v) {
        judgement.sameVoice = std::min(judgement.sameVoice, cosineOf(heard[v][0], heard[v][1]));
        for (int w = v + 1; w < kVoiceCount; ++w)
            for (int u = 0; u < 2; ++u)
                for (int x = 0; x < 2; ++x)
                    judgement.otherVoice = std::max(judgement.otherVoice, cosineOf(heard[v][u], heard[w][x]));
    }
    // Made voices differ in pitch and formants alone, which weights that are not the encoder's still
    // tell apart (its projection transposed does): two people recorded must lie as far apart as a
    // meeting's speakers need to.
    std::vector<float> people[voice_probe::kPeople];
    for (int p = 0; p < voice_probe::kPeople; ++p) {
        std::vector<std::vector<float>> mels;
        std::vector<VoiceEncoderModel::Window> windows;
        for (int w = 0; w < voice_probe::kWindowsEach; ++w) {
            const int frames = voice_probe::kFrames[p][w];
            std::vector<float> &mel = mels.emplace_back(std::size_t(frames) * kVoiceEncoderMelBands);
            for (std::size_t i = 0; i < mel.size(); ++i)
                mel[i] = float(std::exp(voice_probe::kLogLow + voice_probe::kMel[p][w][i] * voice_probe::kLogStep));
        }
        for (int w = 0; w < voice_probe::kWindowsEach; ++w)
            windows.push_back({mels[std::size_t(w)].data(), voice_probe::kFrames[p][w]});
        people[p] = meanVoice(model.embedWindows(windows), windows.size());
    }
    judgement.otherPerson = cosineOf(people[0], people[1]);
    return judgement;
}

std::vector<float> voiceEncoderMel(const float *samples, std::size_t count)
{
    whisper::requireMatrixLibrary();
    const MelTables &tables = melTables();
    const std::size_t frames = voiceEncoderMelFrames(count);
    std::vector<float> mel(frames * kVoiceEncoderMelBands);
    constexpr std::size_t kBlock = 256;
    whisper::parallelFor(
            int((frames + kBlock - 1) / kBlock),
            [&](int begin, int end) {
                std::vector<float> framed(kBlock * kEncoderFftLength), re(kBlock * kEncoderBins), im(kBlock * kEncoderBins);
                for (int block = begin; block < end; ++block) {
                    const std::size_t first = std::size_t(block) * kBlock;
                    const int rows = int(std::min(kBlock, frames - first));
                    for (int r = 0; r < rows; ++r) {
                        const std::int64_t start = std::int64_t(first + std::size_t(r)) * kVoiceEncoderHop - kEncoderFftLength / 2;
                        float *row = framed.data() + std::size_t(r) * kEncoderFftLength;
                        for (int n = 0; n < kEncoderFftLength; ++n) {
                            const std::int64_t at = start + n;
                            row[n] = at >= 0 && at < std::int64_t(count) ? samples[at] : 0.0f;
                        }
                    }
                    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, kEncoderBins, kEncoderFftLength, 1.0f,
                                framed.data(), kEncoderFftLength, tables.cosines.data(), kEncoderBins, 0.0f, re.data(), kEncoderBins);
                    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, kEncoderBins, kEncoderFftLength, 1.0f,
                                framed.data(), kEncoderFftLength, tables.sines.data(), kEncoderBins, 0.0f, im.data(), kEncoderBins);
                    for (std::size_t i = 0; i < std::size_t(rows) * kEncoderBins; ++i)
                        re[i] = re[i] * re[i] + im[i] * im[i];
                    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, kVoiceEncoderMelBands, kEncoderBins, 1.0f,
                                re.data(), kEncoderBins, tables.bands.data(), kVoiceEncoderMelBands, 0.0f,
                                mel.data() + first * kVoiceEncoderMelBands, kVoiceEncoderMelBands);
                }
            },
            1);
    return mel;
}

void setLevel(std::vector<float> &samples, double dbfs)
{
    double squares = 0;
    for (float s : samples)
        squares += double(s) * s;
    const double rms = samples.empty() ? 0 : std::sqrt(squares / double(samples.size()));
    if (rms < 1e-6) // -120 dBFS: nothing to set
        return;
    const float gain = float(std::pow(10.0, dbfs / 20.0) / rms);
    for (float &s : samples)
        s *= gain;
}

std::shared_ptr<const VoiceEncoderModel> VoiceEncoderModel::load(const QString &location)
{
    // A folder's candidates in order: the checkpoint, as the package unpacked holds it, and the
    // newest wheel; the first that loads is the encoder.
    QStringList files{location};
    if (QFileInfo(location).isDir()) {
        const QDir dir(location);
        files.clear();
        for (const QString &candidate : {kFileName, kEntry})
            if (QFileInfo(dir.filePath(candidate)).isFile()) {
                files << dir.filePath(candidate);
                break;
            }
        const QStringList wheels = dir.entryList(
                {QStringLiteral("Resemblyzer-*.whl"), QStringLiteral("resemblyzer-*.whl")}, QDir::Files, QDir::Name);
        if (!wheels.isEmpty())
            files << dir.filePath(wheels.last());
        if (files.isEmpty())
            whisper::failDamaged(QStringLiteral("The folder %1 holds neither pretrained.pt nor the Resemblyzer package")
                                         .arg(location));
    }
    QStringList refusals;
    for (const QString &file : std::as_const(files)) {
        try {
            std::shared_ptr<const VoiceEncoderModel> model = loadFile(file);
            if (!refusals.isEmpty())
                Log::warning(Log::message(refusals.join(QStringLiteral("; ")), "; the voice encoder is read from ",
                                          file, ", which lies beside it"),
                             {.domain = Log::Domain::recording});
            return model;
        } catch (const whisper::ModelDamagedError &error) {
            refusals << QString::fromUtf8(error.what());
        }
    }
    if (refusals.size() == 1)
        whisper::failDamaged(refusals.first());
    // Each refused file by its own reason: the first, and those that lay beside it.
    QString reason = refusals.first();
    for (qsizetype i = 1; i < refusals.size(); ++i)
        reason += QStringLiteral("; beside it, %1 was refused too: %2").arg(files[i], refusals[i]);
    whisper::failDamaged(reason);
}

std::shared_ptr<const VoiceEncoderModel> VoiceEncoderModel::loadFile(const QString &file)
{
    const ChosenFile chosen(file);
    const bool isZip = chosen.read(0, 4) == QByteArray("PK\x03\x04", 4);
    const QByteArray bytes = isZip ? readWheelEntry(chosen, file) : readCheckpointFile(chosen, file);
    std::shared_ptr<const VoiceEncoderModel> model;
    try {
        model = fromStateDict(readTorchStateDict(bytes));
    } catch (const whisper::ModelDamagedError &error) {
        // The checkpoint's reasons say what is wrong inside it; the file is named here.
        whisper::failDamaged(QStringLiteral("The voice encoder's file %1 cannot be used: %2")
                                     .arg(file, QString::fromUtf8(error.what())));
    }
    // Weights of the right shapes are not yet an encoder: one that puts one voice saying two things
    // no nearer itself than to another voice would make every meeting one speaker. The weights are
    // loaded again for every run; the same bytes judged sound once (a fifth of a second of made
    // voices) are not judged again. Weights refused are judged, and refused, every time.
    static std::mutex judgedMutex;
    static QSet<QByteArray> judgedSound;
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    {
        const std::lock_guard lock(judgedMutex);
        if (judgedSound.contains(digest))
            return model;
    }
    const VoiceEncoderJudgement judgement = judgeVoiceEncoder(*model);
    if (judgement.sameVoice <= 0 || judgement.sameVoice - judgement.otherVoice < kLeastVoiceMargin
        || !(judgement.otherPerson <= kMostPeopleAlike))
        whisper::failDamaged(QStringLiteral("The voice encoder's file %1 holds weights that cannot tell voices apart").arg(file));
    const std::lock_guard lock(judgedMutex);
    judgedSound.insert(digest);
    return model;
}

std::shared_ptr<const VoiceEncoderModel> VoiceEncoderModel::fromStateDict(const std::map<QString, CheckpointTensor> &tensors)
{
    std::shared_ptr<VoiceEncoderModel> model(new VoiceEncoderModel);
    for (int l = 0; l < 3; ++l) {
        Layer &layer = model->m_layers[l];
        layer.in = l == 0 ? kVoiceEncoderMelBands : kEncoderHidden;
        const QString suffix = QStringLiteral("_l%1").arg(l);
        layer.inputWeights = panelsOf(
                tensorOf(tensors, QStringLiteral("lstm.weight_ih") + suffix, {kEncoderGates, layer.in}), layer.in);
        layer.stateWeights = panelsOf(tensorOf(tensors, QStringLiteral("lstm.weight_hh") + suffix, {kEncoderGates, kEncoderHidden}));
        layer.bias = tensorOf(tensors, QStringLiteral("lstm.bias_ih") + suffix, {kEncoderGates});
        const std::vector<float> stateBias = tensorOf(tensors, QStringLiteral("lstm.bias_hh") + suffix, {kEncoderGates});
        for (int g = 0; g < kEncoderGates; ++g)
            layer.bias[std::size_t(g)] += stateBias[std::size_t(g)];
    }
    model->m_linear = tensorOf(tensors, QStringLiteral("linear.weight"), {kVoiceEncoderDims, kEncoderHidden});
    model->m_linearBias = tensorOf(tensors, QStringLiteral("linear.bias"), {kVoiceEncoderDims});
    return model;
}

std::size_t VoiceEncoderModel::weightCount() const
{
    std::size_t count = m_linear.size() + m_linearBias.size();
    for (const Layer &layer : m_layers)
        count += layer.inputWeights.size() + layer.stateWeights.size() + layer.bias.size();
    return count;
}

std::vector<std::pair<int, int>> VoiceEncoderModel::windowsOf(int frames, int step)
{
    if (frames <= kVoiceEncoderWindowFrames)
        return {{0, frames}};
    std::vector<std::pair<int, int>> windows;
    int start = 0;
    for (; start + kVoiceEncoderWindowFrames < frames; start += std::max(1, step))
        windows.emplace_back(start, kVoiceEncoderWindowFrames);
    windows.emplace_back(frames - kVoiceEncoderWindowFrames, kVoiceEncoderWindowFrames);
    return windows;
}

// The steps of a batch run through all three layers at a time: a batch's working state is these
// steps' gates and states (about 1.8 MiB for 32 windows), not its whole windows' (26 MiB), so that
// the workers together hold a few tens of MiB whatever their count. The steps' sums are the same
// whatever the stretch's length (a test embeds the same windows in other batches and stretches).
constexpr int kStretchSteps = 8;

void VoiceEncoderModel::embedBatch(const Window *windows, int count, float *out) const
{
    // The windows come longest first, so the ones still running at a step are always the first few.
    int longest = 0;
    for (int w = 0; w < count; ++w)
        longest = std::max(longest, windows[w].frames);
    std::vector<int> active(std::size_t(longest) + 1, 0); // windows with more than t frames
    for (int t = 0; t < longest; ++t)
        for (int w = 0; w < count && windows[w].frames > t; ++w)
            active[std::size_t(t)] = w + 1;
    // Rows in time order: step t's rows follow step t-1's, one per window still running.
    std::vector<std::size_t> rowOf(std::size_t(longest) + 1, 0);
    for (int t = 0; t < longest; ++t)
        rowOf[std::size_t(t) + 1] = rowOf[std::size_t(t)] + std::size_t(active[std::size_t(t)]);

    const std::size_t most = std::size_t(kStretchSteps) * std::size_t(count);
    std::vector<float> input(most * kVoiceEncoderMelBands), gates(most * kEncoderGates);
    // Each layer's states over the stretch (the next layer's input), its cells, and its states at
    // the step before the stretch.
    std::vector<float> states[3], cells[3], before[3];
    for (int l = 0; l < 3; ++l) {
        states[l].resize(most * kEncoderHidden);
        cells[l].assign(std::size_t(count) * kEncoderHidden, 0.0f);
        before[l].resize(std::size_t(count) * kEncoderHidden);
    }
    std::vector<float> last(std::size_t(count) * kEncoderHidden);
    for (int from = 0; from < longest; from += kStretchSteps) {
        const int to = std::min(longest, from + kStretchSteps);
        const std::size_t first = rowOf[std::size_t(from)], rows = rowOf[std::size_t(to)] - first;
        for (int t = from; t < to; ++t)
            for (int w = 0; w < active[std::size_t(t)]; ++w)
                std::copy_n(windows[w].mel + std::size_t(t) * kVoiceEncoderMelBands, kVoiceEncoderMelBands,
                            input.data() + (rowOf[std::size_t(t)] - first + std::size_t(w)) * kVoiceEncoderMelBands);
        for (int l = 0; l < 3; ++l) {
            const Layer &layer = m_layers[l];
            const float *x = l == 0 ? input.data() : states[l - 1].data();
            // The input's share of the stretch's gates at once (over the weights packed once), then
            // its steps one after another.
            std::fill_n(gates.data(), rows * kEncoderGates, 0.0f);
            addStateProduct(x, int(rows), layer.inputWeights.data(), gates.data(), layer.in);
            for (int t = from; t < to; ++t) {
                const int n = active[std::size_t(t)];
                const std::size_t row = rowOf[std::size_t(t)] - first;
                float *g = gates.data() + row * kEncoderGates;
                if (t > from)
                    addStateProduct(states[l].data() + (rowOf[std::size_t(t) - 1] - first) * kEncoderHidden, n,
                                    layer.stateWeights.data(), g);
                else if (t > 0)
                    addStateProduct(before[l].data(), n, layer.stateWeights.data(), g);
                float *h = states[l].data() + row * kEncoderHidden;
                for (int w = 0; w < n; ++w) {
                    float *hw = h + std::size_t(w) * kEncoderHidden;
                    lstmStep(g + std::size_t(w) * kEncoderGates, layer.bias.data(),
                             cells[l].data() + std::size_t(w) * kEncoderHidden, hw);
                    if (l == 2 && windows[w].frames == t + 1)
                        std::copy_n(hw, kEncoderHidden, last.data() + std::size_t(w) * kEncoderHidden);
                }
            }
            std::copy_n(states[l].data() + (rowOf[std::size_t(to) - 1] - first) * kEncoderHidden,
                        std::size_t(active[std::size_t(to) - 1]) * kEncoderHidden, before[l].data());
        }
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, count, kVoiceEncoderDims, kEncoderHidden, 1.0f, last.data(), kEncoderHidden,
                m_linear.data(), kEncoderHidden, 0.0f, out, kVoiceEncoderDims);
    for (int w = 0; w < count; ++w) {
        float *e = out + std::size_t(w) * kVoiceEncoderDims;
        double norm = 0;
        for (int k = 0; k < kVoiceEncoderDims; ++k) {
            e[k] = std::max(0.0f, e[k] + m_linearBias[std::size_t(k)]);
            norm += double(e[k]) * e[k];
        }
        const float scale = norm > 0 ? float(1.0 / std::sqrt(norm)) : 0.0f;
        for (int k = 0; k < kVoiceEncoderDims; ++k)
            e[k] *= scale;
    }
}

std::vector<float> VoiceEncoderModel::embedWindows(const std::vector<Window> &windows) const
{
    whisper::requireMatrixLibrary();
    std::vector<float> embeddings(windows.size() * kVoiceEncoderDims);
    std::vector<int> order(windows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return windows[std::size_t(a)].frames > windows[std::size_t(b)].frames; });
    std::vector<Window> sorted;
    for (int w : order)
        sorted.push_back(windows[std::size_t(w)]);
    for (const Window &window : sorted)
        if (window.frames <= 0 || !window.mel)
            whisper::fail(QStringLiteral("The voice encoder was given a window without frames"));
    // Batches of windows of like length, one per worker at a time.
    constexpr int kBatch = 32;
    std::vector<float> sortedEmbeddings(embeddings.size());
    whisper::parallelFor(
            int((sorted.size() + kBatch - 1) / kBatch),
            [&](int begin, int end) {
                for (int b = begin; b < end; ++b) {
                    const int first = b * kBatch;
                    const int count = std::min(kBatch, int(sorted.size()) - first);
                    embedBatch(sorted.data() + first, count,
                               sortedEmbeddings.data() + std::size_t(first) * kVoiceEncoderDims);
                }
            },
            1);
    for (std::size_t s = 0; s < order.size(); ++s)
        std::copy_n(sortedEmbeddings.data() + s * kVoiceEncoderDims, kVoiceEncoderDims,
                    embeddings.data() + std::size_t(order[s]) * kVoiceEncoderDims);
    return embeddings;
}

} // namespace murvane::diarization
