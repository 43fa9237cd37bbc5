// The decoder's kernels in three builds (AVX-512, AVX2 with FMA and F16C, plain C++), one of them
// picked at load time (or a narrower one on request, to compare or to measure). A decoder step reads every weight
// once: these loops are limited by memory, so each matrix row is read exactly once, in the order
// that measured fastest for each build.
#include "Kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
// gcc 12 takes the undefined starting value inside its own AVX-512 reductions and casts for a fault
// (clang has no such warning): not heeded in those headers' lines alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define MURVANE_X86_KERNELS 1
#endif

namespace murvane::whisper::kernels {

float halfToFloat(uint16_t h)
{
    const uint32_t sign = (h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ff;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else { // subnormal: normalise
            exponent = 127 - 15 + 1;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            mantissa &= 0x3ff;
            bits = sign | (exponent << 23) | (mantissa << 13);
        }
    } else if (exponent == 31) {
        // Infinity, or a NaN made quiet, as the processor's own conversion makes it.
        bits = sign | 0x7f800000u | (mantissa ? 0x400000u : 0u) | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t floatToHalf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) // infinity, or NaN kept quiet
        return sign | 0x7c00u | (magnitude > 0x7f800000u ? 0x200u : 0u);
    if (magnitude >= 0x477ff000u) // rounds past the largest half
        return sign | 0x7c00u;
    if (magnitude < 0x38800000u) { // below the smallest normal half: a subnormal or zero
        if (magnitude < 0x33000000u)
            return sign;
        const uint32_t exponent = magnitude >> 23;
        const uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        const uint32_t shift = 126 - exponent; // 14..24
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1), middle = 1u << (shift - 1);
        if (rest > middle || (rest == middle && (half & 1u)))
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (magnitude - 0x38000000u) >> 13;
    const uint32_t rest = magnitude & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half;
    return static_cast<uint16_t>(sign | half);
}

namespace {

// Eight floats at a time, in whatever vector unit the function they are inlined into is built for.
// The helpers must be inlined: called as functions they are built for the default target, which
// passes 32-byte vectors in memory while an AVX build expects them in registers (a crash without
// optimisation, where nothing is inlined by itself).
#define MURVANE_VECTOR_HELPER inline __attribute__((always_inline))
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = int __attribute__((vector_size(32)));

MURVANE_VECTOR_HELPER Floats8 load8(const float *p)
{
    Floats8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

MURVANE_VECTOR_HELPER void store8(float *p, Floats8 v)
{
    std::memcpy(p, &v, sizeof v);
}

// e^x for x <= 0 (the argument of a softmax after its maximum is taken off), within a few units
// in the last place (Cephes' polynomial), eight values at a time.
MURVANE_VECTOR_HELPER Floats8 expNonPositive8(Floats8 x)
{
    const Floats8 lowest = Floats8{} - 87.0f;
    x = x < lowest ? lowest : x;
    const Ints8 n = __builtin_convertvector(x * 1.44269504088896341f - 0.5f, Ints8);
    const Floats8 fn = __builtin_convertvector(n, Floats8);
    const Floats8 r = (x - fn * 0.693359375f) + fn * 2.12194440e-4f;
    Floats8 y = Floats8{} + 1.9875691500e-4f;
    y = y * r + 1.3981999507e-3f;
    y = y * r + 8.3334519073e-3f;
    y = y * r + 4.1665795894e-2f;
    y = y * r + 1.6666665459e-1f;
    y = y * r + 5.0000001201e-1f;
    y = y * r * r + r + 1.0f;
    return y * reinterpret_cast<Floats8>((n + 127) << 23);
}

// GELU, x * (1 + erf(x / sqrt 2)) / 2, eight values at a time: the error function by Abramowitz and
// Stegun's 7.1.26 (within 1.5e-7), with 1 + erf taken as the small term itself below zero, where
// adding to 1 would lose it.
MURVANE_VECTOR_HELPER Floats8 gelu8(Floats8 x)
{
    const Floats8 z = x * 0.70710678118654752f;
    const Floats8 a = z < Floats8{} ? -z : z;
    const Floats8 t = 1.0f / (1.0f + 0.3275911f * a);
    Floats8 p = t * 1.061405429f - 1.453152027f;
    p = p * t + 1.421413741f;
    p = p * t - 0.284496736f;
    p = p * t + 0.254829592f;
    const Floats8 below = p * t * expNonPositive8(-(a * a)); // 1 - erf(|z|)
    return 0.5f * x * (z < Floats8{} ? below : 2.0f - below);
}

MURVANE_VECTOR_HELPER void geluBody(float *x, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        store8(x + i, gelu8(load8(x + i)));
    if (i < n) {
        float rest[8] = {};
        std::memcpy(rest, x + i, (n - i) * sizeof(float));
        store8(rest, gelu8(load8(rest)));
        std::memcpy(x + i, rest, (n - i) * sizeof(float));
    }
}

MURVANE_VECTOR_HELPER void softmaxBody(float *row, int n)
{
    int i = 0;
    Floats8 maxima = Floats8{} - std::numeric_limits<float>::infinity();
    for (; i + 8 <= n; i += 8) {
        const Floats8 v = load8(row + i);
        maxima = v > maxima ? v : maxima;
    }
    float maximum = -std::numeric_limits<float>::infinity();
    for (int l = 0; l < 8; ++l)
        maximum = std::max(maximum, maxima[l]);
    for (; i < n; ++i)
        maximum = std::max(maximum, row[i]);
    Floats8 sums{};
    for (i = 0; i + 8 <= n; i += 8) {
        const Floats8 e = expNonPositive8(load8(row + i) - maximum);
        store8(row + i, e);
        sums += e;
    }
    float sum = 0.0f;
    for (int l = 0; l < 8; ++l)
        sum += sums[l];
    for (; i < n; ++i) {
        row[i] = expNonPositive8(Floats8{} + (row[i] - maximum))[0];
        sum += row[i];
    }
    const float inverse = 1.0f / sum;
    for (i = 0; i + 8 <= n; i += 8)
        store8(row + i, load8(row + i) * inverse);
    for (; i < n; ++i)
        row[i] *= inverse;
}

MURVANE_VECTOR_HELPER double sumOfExponentialsBody(const float *v, int n, float maximum)
{
    int i = 0;
    Floats8 sums{};
    for (; i + 8 <= n; i += 8)
        sums += expNonPositive8(load8(v + i) - maximum);
    double sum = 0.0;
    for (int l = 0; l < 8; ++l)
        sum += sums[l];
    for (; i < n; ++i)
        sum += expNonPositive8(Floats8{} + (v[i] - maximum))[0];
    return sum;
}

// Eight lanes of running maxima: the logits of a step are read once, without a compare that waits
// for the previous one.
MURVANE_VECTOR_HELPER float maximumBody(const float *v, int n)
{
    float best = -std::numeric_limits<float>::infinity();
    int i = 0;
    if (n >= 8) {
        Floats8 lanes = load8(v);
        for (i = 8; i + 8 <= n; i += 8) {
            const Floats8 x = load8(v + i);
            lanes = x > lanes ? x : lanes;
        }
        for (int l = 0; l < 8; ++l)
            best = std::max(best, lanes[l]);
    }
    for (; i < n; ++i)
        best = std::max(best, v[i]);
    return best;
}

// ---- plain C++ ----------------------------------------------------------------------------------
float plainMaximum(const float *v, int n)
{
    return maximumBody(v, n);
}

void plainSoftmax(float *row, int n)
{
    softmaxBody(row, n);
}

double plainSumOfExponentials(const float *v, int n, float maximum)
{
    return sumOfExponentialsBody(v, n, maximum);
}

void plainGelu(float *x, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * 0.70710678118654752f));
}

float plainWeight(const float *w, size_t i)
{
    return w[i];
}
float plainWeight(const uint16_t *w, size_t i)
{
    return halfToFloat(w[i]);
}

template<typename W>
void plainMatVec(const W *w, const float *x, int n, int begin, int end, float *y, bool accumulate)
{
    for (int o = begin; o < end; ++o) {
        const size_t row = static_cast<size_t>(o) * n;
        float sum = 0.0f;
        for (int j = 0; j < n; ++j)
            sum += plainWeight(w, row + j) * x[j];
        y[o] = accumulate ? y[o] + sum : sum;
    }
}

void plainMatMulHalf(const float *x, int ldx, int rows, const uint16_t *w, int n, int begin, int end, float *y, int ldy,
                     bool accumulate)
{
    for (int r = 0; r < rows; ++r)
        plainMatVec(w, x + static_cast<size_t>(r) * ldx, n, begin, end, y + static_cast<size_t>(r) * ldy, accumulate);
}

void plainDotBytes(const int8_t *w, const int16_t *x, int n, int begin, int end, int32_t *y)
{
    for (int o = begin; o < end; ++o) {
        const int8_t *row = w + static_cast<size_t>(o) * n;
        int32_t sum = 0;
        for (int j = 0; j < n; ++j)
            sum += static_cast<int32_t>(row[j]) * x[j];
        y[o] = sum;
    }
}

template<typename W>
void plainKeyScores(const float *q, const W *keys, int stride, int dims, int count, float scale, float *scores)
{
    for (int t = 0; t < count; ++t)
        scores[t] = 0.0f;
    for (int j = 0; j < dims; ++j) {
        const W *row = keys + static_cast<size_t>(j) * stride;
        for (int t = 0; t < count; ++t)
            scores[t] += q[j] * plainWeight(row, t);
    }
    for (int t = 0; t < count; ++t)
        scores[t] *= scale;
}

template<typename W>
void plainWeightedValues(const float *weights, const W *values, int stride, int dims, int count, float *out)
{
    for (int j = 0; j < dims; ++j)
        out[j] = 0.0f;
    for (int t = 0; t < count; ++t) {
        const W *row = values + static_cast<size_t>(t) * stride;
        for (int j = 0; j < dims; ++j)
            out[j] += weights[t] * plainWeight(row, j);
    }
}

void plainToHalves(const float *in, size_t n, uint16_t *out)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = floatToHalf(in[i]);
}

void plainToFloats(const uint16_t *in, size_t n, float *out)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = halfToFloat(in[i]);
}

#ifdef MURVANE_X86_KERNELS
// ---- AVX-512 ------------------------------------------------------------------------------------
#define MURVANE_AVX512 __attribute__((target("avx512f,avx512vl,fma,f16c")))

MURVANE_AVX512 inline __m512 loadWide16(const float *p)
{
    return _mm512_loadu_ps(p);
}
MURVANE_AVX512 inline __m512 loadWide16(const uint16_t *p)
{
    return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
}
MURVANE_AVX512 inline __m512 loadWideTail16(const float *p, __mmask16 mask)
{
    return _mm512_maskz_loadu_ps(mask, p);
}
MURVANE_AVX512 inline __m512 loadWideTail16(const uint16_t *p, __mmask16 mask)
{
    uint16_t padded[16] = {};
    std::memcpy(padded, p, static_cast<size_t>(__builtin_popcount(mask)) * 2);
    return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(padded)));
}

template<typename W>
MURVANE_AVX512 void avx512MatVec(const W *w, const float *x, int n, int begin, int end, float *y, bool accumulate)
{
    const int whole = n & ~15;
    const __mmask16 tail = static_cast<__mmask16>((1u << (n - whole)) - 1);
    int o = begin;
    for (; o + 4 <= end; o += 4) {
        const W *r0 = w + static_cast<size_t>(o) * n, *r1 = r0 + n, *r2 = r1 + n, *r3 = r2 + n;
        __m512 s0 = _mm512_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        int j = 0;
        for (; j < whole; j += 16) {
            // The next four rows are asked for while these are summed: one core alone does not
            // keep enough reads in flight to fill its memory bandwidth (a third faster on the
            // output projection at one thread).
            if (sizeof(W) == 4 || (j & 31) == 0) {
                // Addresses only (past the last row they name nothing): a prefetch never faults.
                const uintptr_t rowBytes = static_cast<uintptr_t>(n) * sizeof(W);
                const uintptr_t next = reinterpret_cast<uintptr_t>(r3 + j) + rowBytes;
                for (uintptr_t k = 0; k < 4; ++k)
                    _mm_prefetch(reinterpret_cast<const char *>(next + k * rowBytes), _MM_HINT_T0);
            }
            const __m512 v = _mm512_loadu_ps(x + j);
            s0 = _mm512_fmadd_ps(loadWide16(r0 + j), v, s0);
            s1 = _mm512_fmadd_ps(loadWide16(r1 + j), v, s1);
            s2 = _mm512_fmadd_ps(loadWide16(r2 + j), v, s2);
            s3 = _mm512_fmadd_ps(loadWide16(r3 + j), v, s3);
        }
        if (tail) {
            const __m512 v = _mm512_maskz_loadu_ps(tail, x + j);
            s0 = _mm512_fmadd_ps(loadWideTail16(r0 + j, tail), v, s0);
            s1 = _mm512_fmadd_ps(loadWideTail16(r1 + j, tail), v, s1);
            s2 = _mm512_fmadd_ps(loadWideTail16(r2 + j, tail), v, s2);
            s3 = _mm512_fmadd_ps(loadWideTail16(r3 + j, tail), v, s3);
        }
        const float sums[4] = {_mm512_reduce_add_ps(s0), _mm512_reduce_add_ps(s1), _mm512_reduce_add_ps(s2),
                               _mm512_reduce_add_ps(s3)};
        for (int k = 0; k < 4; ++k)
            y[o + k] = accumulate ? y[o + k] + sums[k] : sums[k];
    }
    for (; o < end; ++o) {
        const W *r = w + static_cast<size_t>(o) * n;
        __m512 s = _mm512_setzero_ps();
        int j = 0;
        for (; j < whole; j += 16)
            s = _mm512_fmadd_ps(loadWide16(r + j), _mm512_loadu_ps(x + j), s);
        if (tail)
            s = _mm512_fmadd_ps(loadWideTail16(r + j, tail), _mm512_maskz_loadu_ps(tail, x + j), s);
        const float sum = _mm512_reduce_add_ps(s);
        y[o] = accumulate ? y[o] + sum : sum;
    }
}

// Half-precision rows one at a time, four sums over each row: the processor's own prefetcher
// follows one stream of half-width rows better than four streams with prefetches asked for by
// hand (a fifth less time per decoder step at one thread; float rows are the other way round).
// The stream's lines 2 KiB ahead are asked for as well, as in the AVX2 build: one core alone keeps
// too few reads in flight otherwise (a tenth less time on the output projection at one thread,
// which then reads as fast as a plain pass over the same bytes).
MURVANE_AVX512 void avx512MatVecHalf(const uint16_t *w, const float *x, int n, int begin, int end, float *y,
                                     bool accumulate)
{
    constexpr int kAhead = 2048;
    const int whole = n & ~63;
    for (int o = begin; o < end; ++o) {
        const uint16_t *r = w + static_cast<size_t>(o) * n;
        __m512 s0 = _mm512_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        int j = 0;
        for (; j < whole; j += 64) {
            // Addresses only (past the last row they name nothing): a prefetch never faults.
            _mm_prefetch(reinterpret_cast<const char *>(r + j) + kAhead, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(r + j) + kAhead + 64, _MM_HINT_T0);
            s0 = _mm512_fmadd_ps(loadWide16(r + j), _mm512_loadu_ps(x + j), s0);
            s1 = _mm512_fmadd_ps(loadWide16(r + j + 16), _mm512_loadu_ps(x + j + 16), s1);
            s2 = _mm512_fmadd_ps(loadWide16(r + j + 32), _mm512_loadu_ps(x + j + 32), s2);
            s3 = _mm512_fmadd_ps(loadWide16(r + j + 48), _mm512_loadu_ps(x + j + 48), s3);
        }
        for (; j < n; j += 16) {
            const __mmask16 mask = n - j >= 16 ? 0xffff : static_cast<__mmask16>((1u << (n - j)) - 1);
            s0 = _mm512_fmadd_ps(loadWideTail16(r + j, mask), _mm512_maskz_loadu_ps(mask, x + j), s0);
        }
        const float sum = _mm512_reduce_add_ps(_mm512_add_ps(_mm512_add_ps(s0, s1), _mm512_add_ps(s2, s3)));
        y[o] = accumulate ? y[o] + sum : sum;
    }
}

// How far ahead the attention's reads are asked for.
constexpr size_t kAttentionAhead = 2048;

template<typename W>
MURVANE_AVX512 void avx512KeyScores(const float *q, const W *keys, int stride, int dims, int count, float scale,
                                    float *scores)
{
    // Positions in blocks of 64: four accumulators stay in registers over all dimensions.
    int t = 0;
    for (; t + 64 <= count; t += 64) {
        __m512 s0 = _mm512_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int j = 0; j < dims; ++j) {
            const W *row = keys + static_cast<size_t>(j) * stride + t;
            // The next lines of a head's keys, which one core alone would not ask for in time
            // (the encoder's are one run of memory; past the end, addresses only).
            for (size_t line = 0; line < 64 * sizeof(W); line += 64)
                _mm_prefetch(reinterpret_cast<const char *>(row) + kAttentionAhead + line, _MM_HINT_T0);
            const __m512 qj = _mm512_set1_ps(q[j]);
            s0 = _mm512_fmadd_ps(qj, loadWide16(row), s0);
            s1 = _mm512_fmadd_ps(qj, loadWide16(row + 16), s1);
            s2 = _mm512_fmadd_ps(qj, loadWide16(row + 32), s2);
            s3 = _mm512_fmadd_ps(qj, loadWide16(row + 48), s3);
        }
        const __m512 k = _mm512_set1_ps(scale);
        _mm512_storeu_ps(scores + t, _mm512_mul_ps(s0, k));
        _mm512_storeu_ps(scores + t + 16, _mm512_mul_ps(s1, k));
        _mm512_storeu_ps(scores + t + 32, _mm512_mul_ps(s2, k));
        _mm512_storeu_ps(scores + t + 48, _mm512_mul_ps(s3, k));
    }
    for (; t < count; t += 16) {
        const __mmask16 mask = count - t >= 16 ? 0xffff : static_cast<__mmask16>((1u << (count - t)) - 1);
        __m512 s = _mm512_setzero_ps();
        for (int j = 0; j < dims; ++j)
            s = _mm512_fmadd_ps(_mm512_set1_ps(q[j]), loadWideTail16(keys + static_cast<size_t>(j) * stride + t, mask),
                                s);
        _mm512_mask_storeu_ps(scores + t, mask, _mm512_mul_ps(s, _mm512_set1_ps(scale)));
    }
}

template<typename W>
MURVANE_AVX512 void avx512WeightedValues(const float *weights, const W *values, int stride, int dims, int count,
                                         float *out)
{
    if (dims != 64) {
        plainWeightedValues(weights, values, stride, dims, count, out);
        return;
    }
    __m512 s0 = _mm512_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    for (int t = 0; t < count; ++t) {
        const W *row = values + static_cast<size_t>(t) * stride;
        for (size_t line = 0; line < 64 * sizeof(W); line += 64)
            _mm_prefetch(reinterpret_cast<const char *>(row) + kAttentionAhead + line, _MM_HINT_T0);
        const __m512 wt = _mm512_set1_ps(weights[t]);
        s0 = _mm512_fmadd_ps(wt, loadWide16(row), s0);
        s1 = _mm512_fmadd_ps(wt, loadWide16(row + 16), s1);
        s2 = _mm512_fmadd_ps(wt, loadWide16(row + 32), s2);
        s3 = _mm512_fmadd_ps(wt, loadWide16(row + 48), s3);
    }
    _mm512_storeu_ps(out, s0);
    _mm512_storeu_ps(out + 16, s1);
    _mm512_storeu_ps(out + 32, s2);
    _mm512_storeu_ps(out + 48, s3);
}

MURVANE_AVX512 void avx512Gelu(float *x, size_t n)
{
    geluBody(x, n);
}

MURVANE_AVX512 void avx512Softmax(float *row, int n)
{
    softmaxBody(row, n);
}

MURVANE_AVX512 double avx512SumOfExponentials(const float *v, int n, float maximum)
{
    return sumOfExponentialsBody(v, n, maximum);
}

MURVANE_AVX512 float avx512Maximum(const float *v, int n)
{
    return maximumBody(v, n);
}

MURVANE_AVX512 void avx512ToHalves(const float *in, size_t n, uint16_t *out)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                            _mm512_cvtps_ph(_mm512_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    plainToHalves(in + i, n - i, out + i);
}

MURVANE_AVX512 void avx512ToFloats(const uint16_t *in, size_t n, float *out)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(out + i, loadWide16(in + i));
    plainToFloats(in + i, n - i, out + i);
}

// ---- AVX2 ---------------------------------------------------------------------------------------
#define MURVANE_AVX2 __attribute__((target("avx2,fma,f16c")))

MURVANE_AVX2 inline __m256 loadWide8(const float *p)
{
    return _mm256_loadu_ps(p);
}
MURVANE_AVX2 inline __m256 loadWide8(const uint16_t *p)
{
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}
MURVANE_AVX2 inline float sumWide8(__m256 v)
{
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// Four sums over a row, with the row's last elements: what every row of a product adds up to.
template<typename W>
MURVANE_AVX2 inline float avx2RowSum(const W *r, const float *x, int j, int n, __m256 s0, __m256 s1, __m256 s2,
                                     __m256 s3)
{
    for (; j + 8 <= n; j += 8)
        s0 = _mm256_fmadd_ps(loadWide8(r + j), _mm256_loadu_ps(x + j), s0);
    float sum = sumWide8(_mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
    for (; j < n; ++j)
        sum += plainWeight(r, j) * x[j];
    return sum;
}

// Each row is read front to back with four sums over it (four independent chains of
// multiply-adds), and two rows at once, one from each half of the range: two streams of reads
// far apart, each with its lines asked for 4 KiB ahead. One core alone does not keep enough reads
// in flight to fill its memory bandwidth from one stream (a fifth less time with two on the output
// projection at one thread; four rows side by side, four streams a row apart, were slower than
// one). Every row's sums are the same as one row at a time would make them.
template<typename W>
MURVANE_AVX2 void avx2MatVec(const W *w, const float *x, int n, int begin, int end, float *y, bool accumulate)
{
    constexpr int kAhead = 4096, kLine = 64 / sizeof(W);
    const int quads = n & ~31;
    const int pairs = (end - begin) / 2, second = begin + pairs;
    const auto store = [&](int o, float sum) { y[o] = accumulate ? y[o] + sum : sum; };
    for (int i = 0; i < pairs; ++i) {
        const W *a = w + static_cast<size_t>(begin + i) * n, *b = w + static_cast<size_t>(second + i) * n;
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (int j = 0; j < quads; j += 32) {
            // Addresses only (past the last row they name nothing): a prefetch never faults.
            for (int line = 0; line < 32; line += kLine) {
                _mm_prefetch(reinterpret_cast<const char *>(a + j + line) + kAhead, _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char *>(b + j + line) + kAhead, _MM_HINT_T0);
            }
            const __m256 x0 = _mm256_loadu_ps(x + j), x1 = _mm256_loadu_ps(x + j + 8),
                         x2 = _mm256_loadu_ps(x + j + 16), x3 = _mm256_loadu_ps(x + j + 24);
            a0 = _mm256_fmadd_ps(loadWide8(a + j), x0, a0);
            b0 = _mm256_fmadd_ps(loadWide8(b + j), x0, b0);
            a1 = _mm256_fmadd_ps(loadWide8(a + j + 8), x1, a1);
            b1 = _mm256_fmadd_ps(loadWide8(b + j + 8), x1, b1);
            a2 = _mm256_fmadd_ps(loadWide8(a + j + 16), x2, a2);
            b2 = _mm256_fmadd_ps(loadWide8(b + j + 16), x2, b2);
            a3 = _mm256_fmadd_ps(loadWide8(a + j + 24), x3, a3);
            b3 = _mm256_fmadd_ps(loadWide8(b + j + 24), x3, b3);
        }
        store(begin + i, avx2RowSum(a, x, quads, n, a0, a1, a2, a3));
        store(second + i, avx2RowSum(b, x, quads, n, b0, b1, b2, b3));
    }
    if ((end - begin) % 2 == 1) {
        const W *r = w + static_cast<size_t>(end - 1) * n;
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int j = 0; j < quads; j += 32) {
            for (int line = 0; line < 32; line += kLine)
                _mm_prefetch(reinterpret_cast<const char *>(r + j + line) + kAhead, _MM_HINT_T0);
            s0 = _mm256_fmadd_ps(loadWide8(r + j), _mm256_loadu_ps(x + j), s0);
            s1 = _mm256_fmadd_ps(loadWide8(r + j + 8), _mm256_loadu_ps(x + j + 8), s1);
            s2 = _mm256_fmadd_ps(loadWide8(r + j + 16), _mm256_loadu_ps(x + j + 16), s2);
            s3 = _mm256_fmadd_ps(loadWide8(r + j + 24), _mm256_loadu_ps(x + j + 24), s3);
        }
        store(end - 1, avx2RowSum(r, x, quads, n, s0, s1, s2, s3));
    }
}

// Byte rows against 16-bit integers, 32 at a time: the bytes widened to 16 bits, pairs of products
// added into 32 bits. Two rows at once from the two halves of the range, each asked for 4 KiB
// ahead, as the float rows.
MURVANE_AVX2 inline int32_t sumWide8(__m256i v)
{
    const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i t = _mm_add_epi32(s, _mm_unpackhi_epi64(s, s));
    return _mm_cvtsi128_si32(_mm_add_epi32(t, _mm_shuffle_epi32(t, 1)));
}

MURVANE_AVX2 inline __m256i dotBytes16(const int8_t *r, const int16_t *x, __m256i sums)
{
    const __m256i row = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r)));
    return _mm256_add_epi32(sums, _mm256_madd_epi16(row, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x))));
}

MURVANE_AVX2 void avx2DotBytes(const int8_t *w, const int16_t *x, int n, int begin, int end, int32_t *y)
{
    constexpr int kAhead = 4096;
    const int blocks = n & ~31;
    const auto tail = [&](const int8_t *r, int32_t sum) {
        for (int j = blocks; j < n; ++j)
            sum += static_cast<int32_t>(r[j]) * x[j];
        return sum;
    };
    const int pairs = (end - begin) / 2, second = begin + pairs;
    for (int i = 0; i < pairs; ++i) {
        const int8_t *a = w + static_cast<size_t>(begin + i) * n, *b = w + static_cast<size_t>(second + i) * n;
        __m256i a0 = _mm256_setzero_si256(), a1 = a0, b0 = a0, b1 = a0;
        for (int j = 0; j < blocks; j += 32) {
            _mm_prefetch(reinterpret_cast<const char *>(a + j) + kAhead, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(b + j) + kAhead, _MM_HINT_T0);
            a0 = dotBytes16(a + j, x + j, a0);
            b0 = dotBytes16(b + j, x + j, b0);
            a1 = dotBytes16(a + j + 16, x + j + 16, a1);
            b1 = dotBytes16(b + j + 16, x + j + 16, b1);
        }
        y[begin + i] = tail(a, sumWide8(_mm256_add_epi32(a0, a1)));
        y[second + i] = tail(b, sumWide8(_mm256_add_epi32(b0, b1)));
    }
    if ((end - begin) % 2 == 1) {
        const int8_t *r = w + static_cast<size_t>(end - 1) * n;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0;
        for (int j = 0; j < blocks; j += 32) {
            _mm_prefetch(reinterpret_cast<const char *>(r + j) + kAhead, _MM_HINT_T0);
            s0 = dotBytes16(r + j, x + j, s0);
            s1 = dotBytes16(r + j + 16, x + j + 16, s1);
        }
        y[end - 1] = tail(r, sumWide8(_mm256_add_epi32(s0, s1)));
    }
}

// A head's 64 dimensions in eight registers, one position at a time.
template<typename W>
MURVANE_AVX2 void avx2WeightedValues(const float *weights, const W *values, int stride, int dims, int count,
                                     float *out)
{
    if (dims != 64) {
        plainWeightedValues(weights, values, stride, dims, count, out);
        return;
    }
    __m256 s[8];
    for (__m256 &v : s)
        v = _mm256_setzero_ps();
    for (int t = 0; t < count; ++t) {
        const W *row = values + static_cast<size_t>(t) * stride;
        const __m256 wt = _mm256_set1_ps(weights[t]);
        for (int k = 0; k < 8; ++k)
            s[k] = _mm256_fmadd_ps(wt, loadWide8(row + 8 * k), s[k]);
    }
    for (int k = 0; k < 8; ++k)
        _mm256_storeu_ps(out + 8 * k, s[k]);
}

MURVANE_AVX2 void avx2ToFloats(const uint16_t *in, size_t n, float *out)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, loadWide8(in + i));
    for (; i < n; ++i)
        out[i] = halfToFloat(in[i]);
}

// The sums of four vectors of eight, as four floats: each ((v0 + v1) + (v2 + v3)) + ((v4 + v5) + (v6 + v7)),
// whichever lane it is in (a missing vector is a zero one).
MURVANE_AVX2 inline __m128 avx2Sums4(__m256 a, __m256 b, __m256 c, __m256 d)
{
    const __m256 s = _mm256_hadd_ps(_mm256_hadd_ps(a, b), _mm256_hadd_ps(c, d));
    return _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
}

// One input row's C sums of a tile stored (the columns past the last whole vector added to them
// one at a time), or added to what `out` holds.
template<int C>
MURVANE_AVX2 inline void storeHalfSums(__m128 four, const float *row, const uint16_t *w, int n, int whole, float *out,
                                       bool accumulate)
{
    if (C == 4 && whole == n) {
        // Rows of whole vectors (every shape of the real models): the four outputs at once.
        _mm_storeu_ps(out, accumulate ? _mm_add_ps(_mm_loadu_ps(out), four) : four);
        return;
    }
    alignas(16) float sums[4];
    _mm_store_ps(sums, four);
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) {
        float sum = sums[c];
        for (int j = whole; j < n; ++j)
            sum = std::fma(row[j], halfToFloat(w[static_cast<size_t>(c) * n + j]), sum);
        out[c] = accumulate ? out[c] + sum : sum;
    }
}

// R rows of the input against C rows of the weight, a vector of columns at a time: R + C loads (the
// halves widened in registers) for R x C multiply-adds into as many sums. Every output is summed in
// the same order whatever tile it falls in: a row's results do not depend on how the rows and
// outputs were split between workers. Eight columns at a time here, sixteen in the AVX-512 build.
struct Avx2HalfTiles
{
    // Three input rows against four weight rows: twelve sums, three inputs and a weight in the 16
    // registers.
    static constexpr int kRows = 3;

    template<int R, int C>
    MURVANE_AVX2 static void tile(const float *x, int ldx, const uint16_t *w, int n, float *y, int ldy, bool accumulate)
    {
        __m256 s[R][C];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c)
                s[r][c] = _mm256_setzero_ps();
        const int whole = n & ~7;
        for (int j = 0; j < whole; j += 8) {
            __m256 xs[R];
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r)
                xs[r] = _mm256_loadu_ps(x + static_cast<size_t>(r) * ldx + j);
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                const __m256 wc = loadWide8(w + static_cast<size_t>(c) * n + j);
#pragma GCC unroll 8
                for (int r = 0; r < R; ++r)
                    s[r][c] = _mm256_fmadd_ps(xs[r], wc, s[r][c]);
            }
        }
        const __m256 zero = _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            storeHalfSums<C>(avx2Sums4(s[r][0], C > 1 ? s[r][std::min(1, C - 1)] : zero,
                                       C > 2 ? s[r][std::min(2, C - 1)] : zero, C > 3 ? s[r][std::min(3, C - 1)] : zero),
                             x + static_cast<size_t>(r) * ldx, w, n, whole, y + static_cast<size_t>(r) * ldy, accumulate);
    }
};

// The sums of four vectors of sixteen, as four floats: each vector's two halves added, then as in
// the AVX2 build.
MURVANE_AVX512 inline __m256 foldHalves(__m512 v)
{
    return _mm256_add_ps(_mm512_castps512_ps256(v), _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
}

struct Avx512HalfTiles
{
    // Six input rows against four weight rows: 24 sums, six inputs and a weight in the 32 registers.
    static constexpr int kRows = 6;

    template<int R, int C>
    MURVANE_AVX512 static void tile(const float *x, int ldx, const uint16_t *w, int n, float *y, int ldy, bool accumulate)
    {
        __m512 s[R][C];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c)
                s[r][c] = _mm512_setzero_ps();
        const int whole = n & ~15;
        for (int j = 0; j < whole; j += 16) {
            __m512 xs[R];
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r)
                xs[r] = _mm512_loadu_ps(x + static_cast<size_t>(r) * ldx + j);
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                const __m512 wc = loadWide16(w + static_cast<size_t>(c) * n + j);
#pragma GCC unroll 8
                for (int r = 0; r < R; ++r)
                    s[r][c] = _mm512_fmadd_ps(xs[r], wc, s[r][c]);
            }
        }
        const __m256 zero = _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            storeHalfSums<C>(avx2Sums4(foldHalves(s[r][0]), C > 1 ? foldHalves(s[r][std::min(1, C - 1)]) : zero,
                                       C > 2 ? foldHalves(s[r][std::min(2, C - 1)]) : zero,
                                       C > 3 ? foldHalves(s[r][std::min(3, C - 1)]) : zero),
                             x + static_cast<size_t>(r) * ldx, w, n, whole, y + static_cast<size_t>(r) * ldy, accumulate);
    }
};

// R input rows against the weight's rows [begin, end), four at a time, then one.
template<typename Tiles, int R>
MURVANE_VECTOR_HELPER void halfRows(const float *x, int ldx, const uint16_t *w, int n, int begin, int end, float *y,
                                    int ldy, bool accumulate)
{
    int o = begin;
    for (; o + 4 <= end; o += 4)
        Tiles::template tile<R, 4>(x, ldx, w + static_cast<size_t>(o) * n, n, y + o, ldy, accumulate);
    for (; o < end; ++o)
        Tiles::template tile<R, 1>(x, ldx, w + static_cast<size_t>(o) * n, n, y + o, ldy, accumulate);
}

// The last `rows` (fewer than R) input rows.
template<typename Tiles, int R>
MURVANE_VECTOR_HELPER void halfRowsLeft(int rows, const float *x, int ldx, const uint16_t *w, int n, int begin, int end,
                                        float *y, int ldy, bool accumulate)
{
    if constexpr (R > 1) {
        if (rows == R - 1)
            halfRows<Tiles, R - 1>(x, ldx, w, n, begin, end, y, ldy, accumulate);
        else
            halfRowsLeft<Tiles, R - 1>(rows, x, ldx, w, n, begin, end, y, ldy, accumulate);
    }
}

// The weight in blocks of rows small enough to stay in the core's second-level cache while every
// few rows of the input pass over them (those stay in the first-level one).
template<typename Tiles>
MURVANE_VECTOR_HELPER void matMulHalfBody(const float *x, int ldx, int rows, const uint16_t *w, int n, int begin, int end,
                                          float *y, int ldy, bool accumulate)
{
    constexpr int kBlockBytes = 192 << 10, R = Tiles::kRows;
    const int block = std::max(4, kBlockBytes / (2 * std::max(n, 1)) & ~3);
    for (int first = begin; first < end; first += block) {
        const int last = std::min(end, first + block);
        int r = 0;
        for (; r + R <= rows; r += R)
            halfRows<Tiles, R>(x + static_cast<size_t>(r) * ldx, ldx, w, n, first, last, y + static_cast<size_t>(r) * ldy,
                               ldy, accumulate);
        halfRowsLeft<Tiles, R>(rows - r, x + static_cast<size_t>(r) * ldx, ldx, w, n, first, last,
                               y + static_cast<size_t>(r) * ldy, ldy, accumulate);
    }
}

MURVANE_AVX2 void avx2MatMulHalf(const float *x, int ldx, int rows, const uint16_t *w, int n, int begin, int end,
                                 float *y, int ldy, bool accumulate)
{
    matMulHalfBody<Avx2HalfTiles>(x, ldx, rows, w, n, begin, end, y, ldy, accumulate);
}

MURVANE_AVX512 void avx512MatMulHalf(const float *x, int ldx, int rows, const uint16_t *w, int n, int begin, int end,
                                     float *y, int ldy, bool accumulate)
{
    matMulHalfBody<Avx512HalfTiles>(x, ldx, rows, w, n, begin, end, y, ldy, accumulate);
}

template<typename W>
MURVANE_AVX2 void avx2KeyScores(const float *q, const W *keys, int stride, int dims, int count, float scale,
                                float *scores)
{
    int t = 0;
    for (; t + 32 <= count; t += 32) {
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int j = 0; j < dims; ++j) {
            const W *row = keys + static_cast<size_t>(j) * stride + t;
            const __m256 qj = _mm256_set1_ps(q[j]);
            s0 = _mm256_fmadd_ps(qj, loadWide8(row), s0);
            s1 = _mm256_fmadd_ps(qj, loadWide8(row + 8), s1);
            s2 = _mm256_fmadd_ps(qj, loadWide8(row + 16), s2);
            s3 = _mm256_fmadd_ps(qj, loadWide8(row + 24), s3);
        }
        const __m256 k = _mm256_set1_ps(scale);
        _mm256_storeu_ps(scores + t, _mm256_mul_ps(s0, k));
        _mm256_storeu_ps(scores + t + 8, _mm256_mul_ps(s1, k));
        _mm256_storeu_ps(scores + t + 16, _mm256_mul_ps(s2, k));
        _mm256_storeu_ps(scores + t + 24, _mm256_mul_ps(s3, k));
    }
    // The rest eight positions at a time (the encoder's last block of keys, a short self-attention),
    // then one at a time.
    for (; t + 8 <= count; t += 8) {
        __m256 s = _mm256_setzero_ps();
        for (int j = 0; j < dims; ++j)
            s = _mm256_fmadd_ps(_mm256_set1_ps(q[j]), loadWide8(keys + static_cast<size_t>(j) * stride + t), s);
        _mm256_storeu_ps(scores + t, _mm256_mul_ps(s, _mm256_set1_ps(scale)));
    }
    if (t < count)
        plainKeyScores(q, keys + t, stride, dims, count - t, scale, scores + t);
}

MURVANE_AVX2 void avx2Gelu(float *x, size_t n)
{
    geluBody(x, n);
}

MURVANE_AVX2 void avx2Softmax(float *row, int n)
{
    softmaxBody(row, n);
}

MURVANE_AVX2 double avx2SumOfExponentials(const float *v, int n, float maximum)
{
    return sumOfExponentialsBody(v, n, maximum);
}

MURVANE_AVX2 float avx2Maximum(const float *v, int n)
{
    return maximumBody(v, n);
}

MURVANE_AVX2 void avx2ToHalves(const float *in, size_t n, uint16_t *out)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    plainToHalves(in + i, n - i, out + i);
}
#endif

struct KernelTable
{
    void (*matVec)(const float *, const float *, int, int, int, float *, bool);
    void (*matVecHalf)(const uint16_t *, const float *, int, int, int, float *, bool);
    void (*matMulHalf)(const float *, int, int, const uint16_t *, int, int, int, float *, int, bool);
    void (*dotBytes)(const int8_t *, const int16_t *, int, int, int, int32_t *);
    void (*keyScores)(const float *, const float *, int, int, int, float, float *);
    void (*weightedValues)(const float *, const float *, int, int, int, float *);
    void (*keyScoresHalf)(const float *, const uint16_t *, int, int, int, float, float *);
    void (*weightedValuesHalf)(const float *, const uint16_t *, int, int, int, float *);
    void (*toHalves)(const float *, size_t, uint16_t *);
    void (*toFloats)(const uint16_t *, size_t, float *);
    void (*softmax)(float *, int);
    double (*sumOfExponentials)(const float *, int, float);
    float (*maximum)(const float *, int);
    void (*gelu)(float *, size_t);
    KernelBuild build;
};

#ifdef MURVANE_X86_KERNELS
// clang 14 cannot ask for F16C by name; every processor with AVX2 and FMA has it.
bool cpuHasF16c()
{
#if defined(__clang__)
    return __builtin_cpu_supports("avx2");
#else
    return __builtin_cpu_supports("f16c");
#endif
}
#endif

const KernelTable kPortable{plainMatVec<float>,
                            plainMatVec<uint16_t>,
                            plainMatMulHalf,
                            plainDotBytes,
                            plainKeyScores<float>,
                            plainWeightedValues<float>,
                            plainKeyScores<uint16_t>,
                            plainWeightedValues<uint16_t>,
                            plainToHalves,
                            plainToFloats,
                            plainSoftmax,
                            plainSumOfExponentials,
                            plainMaximum,
                            plainGelu,
                            KernelBuild::Portable};

#ifdef MURVANE_X86_KERNELS
const KernelTable kAvx2{avx2MatVec<float>,
                        avx2MatVec<uint16_t>,
                        avx2MatMulHalf,
                        avx2DotBytes,
                        avx2KeyScores<float>,
                        avx2WeightedValues<float>,
                        avx2KeyScores<uint16_t>,
                        avx2WeightedValues<uint16_t>,
                        avx2ToHalves,
                        avx2ToFloats,
                        avx2Softmax,
                        avx2SumOfExponentials,
                        avx2Maximum,
                        avx2Gelu,
                        KernelBuild::Avx2};

const KernelTable kAvx512{avx512MatVec<float>,
                          avx512MatVecHalf,
                          avx512MatMulHalf,
                          avx2DotBytes, // bound by its reads, which AVX2 keeps up with
                          avx512KeyScores<float>,
                          avx512WeightedValues<float>,
                          avx512KeyScores<uint16_t>,
                          avx512WeightedValues<uint16_t>,
                          avx512ToHalves,
                          avx512ToFloats,
                          avx512Softmax,
                          avx512SumOfExponentials,
                          avx512Maximum,
                          avx512Gelu,
                          KernelBuild::Avx512};
#endif

// The widest build this processor runs.
KernelBuild widestBuild()
{
#ifdef MURVANE_X86_KERNELS
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma") || !cpuHasF16c())
        return KernelBuild::Portable;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return KernelBuild::Avx512;
    return KernelBuild::Avx2;
#else
    return KernelBuild::Portable;
#endif
}

const KernelTable *tableFor(KernelBuild build)
{
    static const KernelBuild widest = widestBuild();
    build = std::min(build, widest);
#ifdef MURVANE_X86_KERNELS
    if (build == KernelBuild::Avx512)
        return &kAvx512;
    if (build == KernelBuild::Avx2)
        return &kAvx2;
#endif
    return &kPortable;
}

std::atomic<const KernelTable *> g_kernels{nullptr};

const KernelTable &kernelsTable()
{
    const KernelTable *table = g_kernels.load(std::memory_order_relaxed);
    if (!table) {
        table = tableFor(KernelBuild::Avx512);
        const KernelTable *unset = nullptr;
        if (!g_kernels.compare_exchange_strong(unset, table, std::memory_order_relaxed))
            table = unset;
    }
    return *table;
}

} // namespace

void softmax(float *row, int n)
{
    kernelsTable().softmax(row, n);
}

double sumOfExponentials(const float *v, int n, float maximum)
{
    return kernelsTable().sumOfExponentials(v, n, maximum);
}

float maximum(const float *v, int n)
{
    return kernelsTable().maximum(v, n);
}

void gelu(float *x, size_t n)
{
    kernelsTable().gelu(x, n);
}

void matVec(const float *w, const float *x, int n, int begin, int end, float *y, bool accumulate)
{
    kernelsTable().matVec(w, x, n, begin, end, y, accumulate);
}

void matVecHalf(const uint16_t *w, const float *x, int n, int begin, int end, float *y, bool accumulate)
{
    kernelsTable().matVecHalf(w, x, n, begin, end, y, accumulate);
}

void matMulHalf(const float *x, int ldx, int rows, const uint16_t *w, int n, int begin, int end, float *y, int ldy,
                bool accumulate)
{
    kernelsTable().matMulHalf(x, ldx, rows, w, n, begin, end, y, ldy, accumulate);
}

void dotBytes(const int8_t *w, const int16_t *x, int n, int begin, int end, int32_t *y)
{
    kernelsTable().dotBytes(w, x, n, begin, end, y);
}

void keyScores(const float *q, const float *keys, int stride, int dims, int count, float scale, float *scores)
{
    kernelsTable().keyScores(q, keys, stride, dims, count, scale, scores);
}

void weightedValues(const float *weights, const float *values, int stride, int dims, int count, float *out)
{
    kernelsTable().weightedValues(weights, values, stride, dims, count, out);
}

void keyScores(const float *q, const uint16_t *keys, int stride, int dims, int count, float scale, float *scores)
{
    kernelsTable().keyScoresHalf(q, keys, stride, dims, count, scale, scores);
}

void weightedValues(const float *weights, const uint16_t *values, int stride, int dims, int count, float *out)
{
    kernelsTable().weightedValuesHalf(weights, values, stride, dims, count, out);
}

void toHalves(const float *in, size_t n, uint16_t *out)
{
    kernelsTable().toHalves(in, n, out);
}

void toFloats(const uint16_t *in, size_t n, float *out)
{
    kernelsTable().toFloats(in, n, out);
}

KernelBuild useKernels(KernelBuild widest)
{
    const KernelTable *table = tableFor(widest);
    g_kernels.store(table, std::memory_order_relaxed);
    return table->build;
}

KernelBuild kernelBuildInUse()
{
    return kernelsTable().build;
}

const char *kernelBuildName(KernelBuild build)
{
    switch (build) {
    case KernelBuild::Avx512: return "avx512";
    case KernelBuild::Avx2: return "avx2";
    case KernelBuild::Portable: break;
    }
    return "portable";
}

} // namespace murvane::whisper::kernels


