// The decoder's small products, written for the widest vector unit the processor has (chosen once
// when the program loads): matrix-vector products over float or half-precision weights, and a
// head's attention over keys stored by dimension.
#pragma once

#include <cstddef>
#include <cstdint>

namespace murvane::whisper::kernels {

// y[o] = dot(w[o][0..n), x) for o in [begin, end), added to y[o] when `accumulate`. `w` is
// row-major with rows of n floats.
void matVec(const float *w, const float *x, int n, int begin, int end, float *y, bool accumulate);
// The same over IEEE half-precision weights, widened as they are read; sums stay in float.
void matVecHalf(const uint16_t *w, const float *x, int n, int begin, int end, float *y, bool accumulate);
// y[r * ldy + o] = dot(w[o][0..n), x[r * ldx ..]) for r in [0, rows) and o in [begin, end), added to
// y when `accumulate`: a product of many rows over half-precision weights, widened in registers as
// they are read (no pass over the weight first). Each output is summed in the same order whatever
// rows and outputs it is computed with.
void matMulHalf(const float *x, int ldx, int rows, const uint16_t *w, int n, int begin, int end, float *y, int ldy,
                bool accumulate);
// y[o] = dot(w[o][0..n), x) for o in [begin, end), exactly, over rows of signed bytes and a row of
// 16-bit integers (a coarse copy of a matrix and of its input, each scaled apart by the caller).
// The sums must fit 32 bits: n * 127 * max |x| below 2^31.
void dotBytes(const int8_t *w, const int16_t *x, int n, int begin, int end, int32_t *y);
// scores[t] = scale * sum_j q[j] * keys[j * stride + t] for t in [0, count): keys stored one
// dimension per row, so the positions of a row are contiguous.
void keyScores(const float *q, const float *keys, int stride, int dims, int count, float scale, float *scores);
// out[j] = sum_t weights[t] * values[t * stride + j] for j in [0, dims).
void weightedValues(const float *weights, const float *values, int stride, int dims, int count, float *out);
// The same two over keys and values kept in half precision.
void keyScores(const float *q, const uint16_t *keys, int stride, int dims, int count, float scale, float *scores);
void weightedValues(const float *weights, const uint16_t *values, int stride, int dims, int count, float *out);
// Rounds n floats to half precision, to nearest even.
void toHalves(const float *in, size_t n, uint16_t *out);
// Widens n halves to floats (exactly: every half is a float).
void toFloats(const uint16_t *in, size_t n, float *out);
// The builds of the kernels, narrowest first: plain C++ (what a processor without AVX2, FMA or F16C
// runs), AVX2 with FMA and F16C, AVX-512.
enum class KernelBuild { Portable, Avx2, Avx512 };
// Every kernel here runs the widest build this processor has that is no wider than `widest` (by
// default the widest it has, as chosen when the program loaded). Returns the build now in use. For
// comparing the builds, and for measuring the AVX2 build on a processor that has AVX-512.
KernelBuild useKernels(KernelBuild widest = KernelBuild::Avx512);
// The build every kernel runs now.
KernelBuild kernelBuildInUse();
// "portable", "avx2" or "avx512".
const char *kernelBuildName(KernelBuild build);

float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);
// GELU (with the exact error function, not its tanh form) of n values in place.
void gelu(float *x, size_t n);
// Softmax of a row in place.
void softmax(float *row, int n);
// The sum of e^(v[i] - maximum) over n values no greater than `maximum` (-infinity counts as 0).
double sumOfExponentials(const float *v, int n, float maximum);
// The largest of n values (-infinity for none).
float maximum(const float *v, int n);

} // namespace murvane::whisper::kernels
