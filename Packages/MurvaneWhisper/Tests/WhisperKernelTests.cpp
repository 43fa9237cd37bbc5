// The engine's kernels: rounding to half precision, products and attention over keys and values
// kept in halves, and each vector build against the plain one.
#include <MurvaneWhisper/Kernels.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace murvane::whisper;

namespace {

float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

struct RoundingCase
{
    float value;
    uint16_t half;
};

TEST(WhisperKernels, FloatsRoundToTheNearestHalfWithTiesToEven)
{
    const RoundingCase cases[] = {
            {0.0f, 0x0000},
            {-0.0f, 0x8000},
            {1.0f, 0x3c00},
            {-2.5f, 0xc100},
            {65504.0f, 0x7bff}, // the largest half
            {65519.0f, 0x7bff}, // just below the midpoint to infinity
            {65520.0f, 0x7c00}, // the midpoint rounds up to infinity
            {1e9f, 0x7c00},
            {-std::numeric_limits<float>::infinity(), 0xfc00},
            {fromBits(0x3f801000u), 0x3c00}, // 1 + half an ulp: a tie, to the even 1
            {fromBits(0x3f803000u), 0x3c02}, // 1 + 1.5 ulp: a tie, to the even 1 + 2 ulp
            {fromBits(0x3f801001u), 0x3c01}, // just past the tie
            {6.103515625e-05f, 0x0400}, // the smallest normal half
            {5.9604645e-08f, 0x0001}, // the smallest subnormal half
            {2.98023224e-08f, 0x0000}, // half of it: a tie, to the even zero
            {fromBits(0x33000001u), 0x0001}, // just past it
            {3.0517578e-05f, 0x0200}, // a subnormal
    };
    for (const RoundingCase &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(kernels::floatToHalf(c.value), c.half);
        // The vector kernel gives the same as the scalar one.
        uint16_t vectorHalves[17];
        std::vector<float> values(17, c.value);
        kernels::toHalves(values.data(), values.size(), vectorHalves);
        for (uint16_t h : vectorHalves)
            EXPECT_EQ(h, c.half);
    }
    EXPECT_TRUE(std::isnan(kernels::halfToFloat(kernels::floatToHalf(std::numeric_limits<float>::quiet_NaN()))));
}

TEST(WhisperKernels, EveryHalfSurvivesTheRoundTrip)
{
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float f = kernels::halfToFloat(static_cast<uint16_t>(h));
        if (std::isnan(f))
            continue;
        ASSERT_EQ(kernels::floatToHalf(f), h) << std::hex << h;
    }
}

TEST(WhisperKernels, AttentionOverHalvesMatchesAttentionOverTheirFloats)
{
    // Odd position counts leave tails after each vector width.
    constexpr int dims = 64, stride = 1500, d = 4 * dims;
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> q(dims), keys(static_cast<size_t>(dims) * stride), values(static_cast<size_t>(stride) * d);
    for (float &v : q)
        v = normal(random);
    for (float &v : keys)
        v = normal(random);
    for (float &v : values)
        v = normal(random);
    std::vector<uint16_t> keysHalf(keys.size()), valuesHalf(values.size());
    kernels::toHalves(keys.data(), keys.size(), keysHalf.data());
    kernels::toHalves(values.data(), values.size(), valuesHalf.data());
    // The floats the halves stand for: both kernels must then agree to rounding of the sums.
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = kernels::halfToFloat(keysHalf[i]);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = kernels::halfToFloat(valuesHalf[i]);

    for (int count : {1, 15, 17, 63, 65, 1500}) {
        SCOPED_TRACE(count);
        std::vector<float> scores(count), scoresHalf(count);
        kernels::keyScores(q.data(), keys.data(), stride, dims, count, 0.125f, scores.data());
        kernels::keyScores(q.data(), keysHalf.data(), stride, dims, count, 0.125f, scoresHalf.data());
        for (int t = 0; t < count; ++t)
            ASSERT_NEAR(scoresHalf[t], scores[t], 1e-4f * (1.0f + std::abs(scores[t])));
        kernels::softmax(scores.data(), count);
        std::vector<float> out(dims), outHalf(dims);
        kernels::weightedValues(scores.data(), values.data() + dims, d, dims, count, out.data());
        kernels::weightedValues(scores.data(), valuesHalf.data() + dims, d, dims, count, outHalf.data());
        for (int j = 0; j < dims; ++j)
            ASSERT_NEAR(outHalf[j], out[j], 1e-5f * (1.0f + std::abs(out[j])));
    }
}

TEST(WhisperKernels, ProductsOverHalvesMatchProductsOverTheirFloats)
{
    // Row lengths around each vector width leave every kind of tail; odd row ranges start and
    // end inside a group of rows.
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (int n : {1, 15, 16, 17, 63, 64, 65, 200, 384}) {
        SCOPED_TRACE(n);
        constexpr int rows = 11, begin = 1, end = 10;
        std::vector<float> w(static_cast<size_t>(rows) * n), x(n);
        for (float &v : w)
            v = normal(random);
        for (float &v : x)
            v = normal(random);
        std::vector<uint16_t> half(w.size());
        kernels::toHalves(w.data(), w.size(), half.data());
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = kernels::halfToFloat(half[i]);
        for (bool accumulate : {false, true}) {
            std::vector<float> y(rows, 2.0f), yHalf(rows, 2.0f);
            kernels::matVec(w.data(), x.data(), n, begin, end, y.data(), accumulate);
            kernels::matVecHalf(half.data(), x.data(), n, begin, end, yHalf.data(), accumulate);
            EXPECT_EQ(yHalf.front(), 2.0f);
            EXPECT_EQ(yHalf.back(), 2.0f);
            for (int o = begin; o < end; ++o) {
                float expected = accumulate ? 2.0f : 0.0f;
                for (int j = 0; j < n; ++j)
                    expected += w[static_cast<size_t>(o) * n + j] * x[j];
                EXPECT_NEAR(yHalf[o], expected, 1e-4f * (std::sqrt(static_cast<float>(n)) + std::abs(expected)));
                EXPECT_NEAR(y[o], expected, 1e-4f * (std::sqrt(static_cast<float>(n)) + std::abs(expected)));
            }
        }
    }
}

TEST(WhisperKernels, ProductsOfManyRowsOverHalvesMatchTheWidenedProduct)
{
    // The encoder's products: rows of input against a weight kept in halves, each output the sum
    // over its widened row. Row counts around the three rows read together, output ranges that
    // start and end inside a group of four, row lengths around the vector width; the input and
    // output rows are longer than what is read and written, as a piece of a wider matrix is.
    struct Shape
    {
        int rows, n, outputs, begin, end;
    };
    const Shape shapes[]
            = {{1, 1, 5, 0, 5},     {2, 7, 9, 1, 8},      {3, 8, 8, 0, 8},      {4, 9, 13, 3, 12},    {5, 17, 6, 2, 3},
               {7, 240, 21, 1, 20}, {70, 384, 40, 0, 40}, {11, 385, 17, 4, 17}, {64, 1536, 12, 0, 12}};
    std::mt19937 random(41);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.rows << " rows of " << shape.n << ", outputs " << shape.begin << " to "
                                        << shape.end << " of " << shape.outputs);
        const int ldx = shape.n + 3, ldy = shape.outputs + 2;
        std::vector<float> w(static_cast<size_t>(shape.outputs) * shape.n), x(static_cast<size_t>(shape.rows) * ldx);
        for (std::vector<float> *filled : {&w, &x})
            for (float &v : *filled)
                v = normal(random);
        std::vector<uint16_t> half(w.size());
        kernels::toHalves(w.data(), w.size(), half.data());
        kernels::toFloats(half.data(), half.size(), w.data());
        for (bool accumulate : {false, true}) {
            std::vector<float> y(static_cast<size_t>(shape.rows) * ldy, 2.0f);
            kernels::matMulHalf(x.data(), ldx, shape.rows, half.data(), shape.n, shape.begin, shape.end, y.data(), ldy,
                                accumulate);
            for (int r = 0; r < shape.rows; ++r)
                for (int o = 0; o < ldy; ++o) {
                    const float got = y[static_cast<size_t>(r) * ldy + o];
                    if (o < shape.begin || o >= shape.end) {
                        ASSERT_EQ(got, 2.0f) << "output " << o << " of row " << r << " lies outside the range";
                        continue;
                    }
                    double expected = accumulate ? 2.0 : 0.0;
                    for (int j = 0; j < shape.n; ++j)
                        expected += static_cast<double>(w[static_cast<size_t>(o) * shape.n + j])
                                * x[static_cast<size_t>(r) * ldx + j];
                    ASSERT_NEAR(got, expected, 1e-4 * (std::sqrt(static_cast<double>(shape.n)) + std::abs(expected)))
                            << "output " << o << " of row " << r << " (accumulate " << accumulate << ")";
                }
        }
    }
}

} // namespace

// The plain C++ kernels (a processor without AVX2 or F16C) against the ones chosen for this one.
class PortableKernels : public ::testing::Test
{
protected:
    void TearDown() override { kernels::useKernels(); }
};

TEST_F(PortableKernels, WidenEveryHalfToTheSameFloatAsTheVectorUnit)
{
    std::vector<uint16_t> halves(0x10000);
    for (uint32_t h = 0; h < 0x10000; ++h)
        halves[h] = static_cast<uint16_t>(h);
    std::vector<float> vector(halves.size()), portable(halves.size());
    kernels::toFloats(halves.data(), halves.size(), vector.data());
    kernels::useKernels(kernels::KernelBuild::Portable);
    kernels::toFloats(halves.data(), halves.size(), portable.data());
    for (uint32_t h = 0; h < 0x10000; ++h) {
        uint32_t a, b;
        std::memcpy(&a, &vector[h], 4);
        std::memcpy(&b, &portable[h], 4);
        ASSERT_EQ(a, b) << std::hex << h; // bit for bit, NaN payloads included
    }
}

TEST_F(PortableKernels, ProductsAndAttentionOverHalvesAgreeWithTheVectorUnit)
{
    // The decoder's shapes: rows of a model width, a head of 64 over the encoder's 1500 positions.
    constexpr int n = 384, rows = 23, dims = 64, positions = 1500, d = 6 * dims;
    std::mt19937 random(17);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> w(static_cast<size_t>(rows) * n), x(n), q(dims), weights(positions);
    std::vector<float> keys(static_cast<size_t>(dims) * positions), values(static_cast<size_t>(positions) * d);
    for (std::vector<float> *filled : {&w, &x, &q, &keys, &values})
        for (float &v : *filled)
            v = normal(random);
    for (float &v : weights)
        v = std::abs(normal(random)) / positions;
    std::vector<uint16_t> wHalf(w.size()), keysHalf(keys.size()), valuesHalf(values.size());
    kernels::toHalves(w.data(), w.size(), wHalf.data());
    kernels::toHalves(keys.data(), keys.size(), keysHalf.data());
    kernels::toHalves(values.data(), values.size(), valuesHalf.data());

    struct Outputs
    {
        std::vector<float> product, scores, attended;
    };
    const auto run = [&] {
        Outputs out{std::vector<float>(rows), std::vector<float>(positions), std::vector<float>(dims)};
        kernels::matVecHalf(wHalf.data(), x.data(), n, 0, rows, out.product.data(), false);
        kernels::keyScores(q.data(), keysHalf.data(), positions, dims, positions, 0.125f, out.scores.data());
        kernels::weightedValues(weights.data(), valuesHalf.data() + dims, d, dims, positions, out.attended.data());
        return out;
    };
    const Outputs vector = run();
    kernels::useKernels(kernels::KernelBuild::Portable);
    const Outputs portable = run();
    // Only the order of the sums differs.
    const auto expectClose = [](const std::vector<float> &a, const std::vector<float> &b, float tolerance) {
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], tolerance * (1.0f + std::abs(b[i]))) << i;
    };
    expectClose(portable.product, vector.product, 1e-4f * std::sqrt(float(n)));
    expectClose(portable.scores, vector.scores, 1e-4f);
    expectClose(portable.attended, vector.attended, 1e-5f);
}

// Each vector build against the plain one on sizes that are no multiple of any vector width, so
// that every loop's tail runs: rows, positions, softmax rows and GELU runs of odd lengths.
class VectorKernelTails : public ::testing::TestWithParam<kernels::KernelBuild>
{
protected:
    void SetUp() override
    {
        if (kernels::useKernels(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor has no " << kernels::kernelBuildName(GetParam());
    }
    void TearDown() override { kernels::useKernels(); }

    // `run` under the build of the test, then under the plain one.
    template<typename Run>
    auto bothBuilds(const Run &run)
    {
        kernels::useKernels(GetParam());
        auto vector = run();
        kernels::useKernels(kernels::KernelBuild::Portable);
        auto portable = run();
        kernels::useKernels(GetParam());
        return std::make_pair(std::move(vector), std::move(portable));
    }
};

void expectAllNear(const std::vector<float> &vector, const std::vector<float> &portable, float tolerance)
{
    ASSERT_EQ(vector.size(), portable.size());
    for (size_t i = 0; i < vector.size(); ++i)
        ASSERT_NEAR(vector[i], portable[i], tolerance * (1.0f + std::abs(portable[i]))) << i;
}

namespace {

// A weight of rows x n normal values with its halves, and an input row.
struct RandomProduct
{
    std::vector<float> w, x;
    std::vector<uint16_t> half;
};

RandomProduct randomProduct(std::mt19937 &random, int rows, int n)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    RandomProduct product{std::vector<float>(static_cast<size_t>(rows) * n), std::vector<float>(n), {}};
    for (std::vector<float> *filled : {&product.w, &product.x})
        for (float &v : *filled)
            v = normal(random);
    product.half.resize(product.w.size());
    kernels::toHalves(product.w.data(), product.w.size(), product.half.data());
    return product;
}

} // namespace

TEST_P(VectorKernelTails, ProductsAgreeWithThePlainBuildOnOddSizes)
{
    std::mt19937 random(23);
    for (int n : {1, 7, 9, 31, 33, 47, 63, 65, 129, 385}) {
        SCOPED_TRACE(n);
        constexpr int rows = 13, begin = 3, end = 12; // a range that starts and ends inside a group of four
        const RandomProduct product = randomProduct(random, rows, n);
        const std::vector<float> &w = product.w, &x = product.x;
        const std::vector<uint16_t> &half = product.half;
        for (bool accumulate : {false, true}) {
            const auto [vector, portable] = bothBuilds([&] {
                std::vector<float> y(2 * rows, 2.0f);
                kernels::matVec(w.data(), x.data(), n, begin, end, y.data(), accumulate);
                kernels::matVecHalf(half.data(), x.data(), n, begin, end, y.data() + rows, accumulate);
                return y;
            });
            // Rows outside the range are left alone.
            for (int o : {0, 1, 2, rows - 1, rows, rows + 2, 2 * rows - 1})
                EXPECT_EQ(vector[o], 2.0f) << o;
            expectAllNear(vector, portable, 1e-5f * std::sqrt(static_cast<float>(n)));
        }
        // Bytes against 16-bit steps add up exactly, at the extremes of both too.
        std::vector<int8_t> bytes(static_cast<size_t>(rows) * n);
        std::vector<int16_t> steps(n);
        std::uniform_int_distribution<int> byte(-127, 127), step(-8191, 8191);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<int8_t>(i % 5 == 0 ? (i % 2 ? 127 : -127) : byte(random));
        for (int j = 0; j < n; ++j)
            steps[j] = static_cast<int16_t>(j % 3 == 0 ? 8191 : step(random));
        const auto [vector, portable] = bothBuilds([&] {
            std::vector<int32_t> y(rows, 2);
            kernels::dotBytes(bytes.data(), steps.data(), n, begin, end, y.data());
            return y;
        });
        for (int o = 0; o < rows; ++o) {
            int64_t sum = 0;
            for (int j = 0; j < n; ++j)
                sum += static_cast<int64_t>(bytes[static_cast<size_t>(o) * n + j]) * steps[j];
            const int64_t expected = o >= begin && o < end ? sum : 2;
            EXPECT_EQ(vector[o], expected) << o;
            EXPECT_EQ(portable[o], expected) << o;
        }
    }
}

TEST_P(VectorKernelTails, EveryRowOfAProductSumsAsThatRowAlone)
{
    // A worker's piece of rows is read several rows at a time; each row still gets the very sums
    // it gets alone, bit for bit, whatever the piece's length and wherever it starts (the decoder's
    // pieces are of any length, and its words must not depend on how many workers it has).
    std::mt19937 random(31);
    constexpr int rows = 23;
    for (int n : {7, 33, 384, 385}) {
        const RandomProduct product = randomProduct(random, rows, n);
        const std::vector<float> &w = product.w, &x = product.x;
        const std::vector<uint16_t> &half = product.half;
        std::vector<float> alone(2 * rows, 0.5f);
        for (int o = 0; o < rows; ++o) {
            kernels::matVec(w.data(), x.data(), n, o, o + 1, alone.data(), true);
            kernels::matVecHalf(half.data(), x.data(), n, o, o + 1, alone.data() + rows, true);
        }
        for (const auto &[begin, end] : {std::pair{0, rows}, std::pair{0, 2}, std::pair{1, 3}, std::pair{1, 4},
                                         std::pair{4, 20}, std::pair{5, 22}, std::pair{2, 23}}) {
            SCOPED_TRACE(testing::Message() << n << " columns, rows " << begin << " to " << end);
            std::vector<float> together(2 * rows, 0.5f);
            kernels::matVec(w.data(), x.data(), n, begin, end, together.data(), true);
            kernels::matVecHalf(half.data(), x.data(), n, begin, end, together.data() + rows, true);
            for (int o = 0; o < rows; ++o) {
                const bool inside = o >= begin && o < end;
                EXPECT_EQ(together[o], inside ? alone[o] : 0.5f) << o;
                EXPECT_EQ(together[rows + o], inside ? alone[rows + o] : 0.5f) << o;
            }
        }
    }
}

TEST_P(VectorKernelTails, ProductsOfManyRowsAgreeWithThePlainBuildAndWithTheirOwnPieces)
{
    // The encoder's workers each take a piece of the rows, a prompt's a piece of the outputs: every
    // output gets the very sums it gets in the whole product, bit for bit, whatever the piece (the
    // encoder's states must not depend on how many workers it has), and the plain build's within
    // the order of the sums.
    std::mt19937 random(43);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    constexpr int rows = 17, outputs = 23;
    for (int n : {7, 33, 384, 385}) {
        SCOPED_TRACE(testing::Message() << n << " columns");
        std::vector<float> w(static_cast<size_t>(outputs) * n), x(static_cast<size_t>(rows) * n);
        for (std::vector<float> *filled : {&w, &x})
            for (float &v : *filled)
                v = normal(random);
        std::vector<uint16_t> half(w.size());
        kernels::toHalves(w.data(), w.size(), half.data());
        const auto [whole, portable] = bothBuilds([&] {
            std::vector<float> y(static_cast<size_t>(rows) * outputs, 0.5f);
            kernels::matMulHalf(x.data(), n, rows, half.data(), n, 0, outputs, y.data(), outputs, true);
            return y;
        });
        expectAllNear(whole, portable, 1e-5f * std::sqrt(static_cast<float>(n)));
        for (const auto &[rowBegin, rowEnd, begin, end] :
             {std::array{0, 1, 0, 23}, std::array{1, 3, 0, 23}, std::array{2, 17, 0, 23}, std::array{5, 9, 1, 4},
              std::array{0, 17, 3, 22}, std::array{16, 17, 22, 23}}) {
            SCOPED_TRACE(testing::Message()
                         << "rows " << rowBegin << " to " << rowEnd << ", outputs " << begin << " to " << end);
            std::vector<float> piece(whole.size(), 0.5f);
            kernels::matMulHalf(x.data() + static_cast<size_t>(rowBegin) * n, n, rowEnd - rowBegin, half.data(), n,
                                begin, end, piece.data() + static_cast<size_t>(rowBegin) * outputs, outputs, true);
            for (int r = 0; r < rows; ++r)
                for (int o = 0; o < outputs; ++o) {
                    const bool inside = r >= rowBegin && r < rowEnd && o >= begin && o < end;
                    const size_t i = static_cast<size_t>(r) * outputs + o;
                    ASSERT_EQ(piece[i], inside ? whole[i] : 0.5f) << "row " << r << ", output " << o;
                }
        }
    }
}

TEST_P(VectorKernelTails, AttentionAgreesWithThePlainBuildOnOddPositionCounts)
{
    std::mt19937 random(29);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    constexpr int dims = 64, stride = 1501, d = 2 * dims;
    std::vector<float> q(dims), keys(static_cast<size_t>(dims) * stride), values(static_cast<size_t>(stride) * d);
    for (std::vector<float> *filled : {&q, &keys, &values})
        for (float &v : *filled)
            v = normal(random);
    std::vector<uint16_t> keysHalf(keys.size()), valuesHalf(values.size());
    kernels::toHalves(keys.data(), keys.size(), keysHalf.data());
    kernels::toHalves(values.data(), values.size(), valuesHalf.data());
    for (int count : {1, 7, 31, 33, 63, 65, 97, 1499}) {
        SCOPED_TRACE(count);
        const auto [vector, portable] = bothBuilds([&] {
            std::vector<float> scores(2 * static_cast<size_t>(count)), out(4 * dims);
            kernels::keyScores(q.data(), keys.data(), stride, dims, count, 0.125f, scores.data());
            kernels::keyScores(q.data(), keysHalf.data(), stride, dims, count, 0.125f, scores.data() + count);
            kernels::softmax(scores.data(), count);
            kernels::softmax(scores.data() + count, count);
            kernels::weightedValues(scores.data(), values.data() + dims, d, dims, count, out.data());
            kernels::weightedValues(scores.data() + count, valuesHalf.data() + dims, d, dims, count, out.data() + dims);
            // A head narrower than the vector unit's fast path.
            kernels::weightedValues(scores.data(), values.data(), d, 24, count, out.data() + 2 * dims);
            scores.insert(scores.end(), out.begin(), out.end());
            return scores;
        });
        expectAllNear(vector, portable, 1e-5f);
    }
}

TEST_P(VectorKernelTails, ElementWiseKernelsAgreeWithThePlainBuildOnOddLengths)
{
    std::mt19937 random(31);
    std::normal_distribution<float> normal(0.0f, 3.0f);
    for (int n : {1, 5, 9, 15, 17, 1023}) {
        SCOPED_TRACE(n);
        std::vector<float> x(n);
        for (float &v : x)
            v = normal(random);
        x[0] = -9.0f; // far enough below zero that 1 + erf is a small number of its own
        const auto [vector, portable] = bothBuilds([&] {
            std::vector<float> gelu = x, softmax = x, out;
            kernels::gelu(gelu.data(), gelu.size());
            kernels::softmax(softmax.data(), n);
            std::vector<uint16_t> halves(n);
            kernels::toHalves(x.data(), x.size(), halves.data());
            std::vector<float> widened(n);
            kernels::toFloats(halves.data(), halves.size(), widened.data());
            const float maximum = *std::max_element(x.begin(), x.end());
            out = gelu;
            out.insert(out.end(), softmax.begin(), softmax.end());
            out.insert(out.end(), widened.begin(), widened.end());
            out.push_back(static_cast<float>(kernels::sumOfExponentials(x.data(), n, maximum)));
            return out;
        });
        // GELU: the vector builds' error function is a polynomial within 1.5e-7 of the true one,
        // which x / 2 scales, and a few units in the last place of rounding.
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(vector[i], portable[i], 2e-7f * (1.0f + std::abs(x[i]))) << i;
        expectAllNear({vector.begin() + n, vector.end()}, {portable.begin() + n, portable.end()}, 1e-6f);
        // Rounding to halves and back is exact in every build.
        for (int i = 2 * n; i < 3 * n; ++i)
            ASSERT_EQ(vector[i], portable[i]) << i;
    }
}

// The decoder takes each step's token where the largest logit is: the largest must be exact,
// wherever it lies (a vector's first lane, the tail after the last whole vector) and among
// suppressed (-infinity) logits, in every build.
TEST_P(VectorKernelTails, TheLargestValueIsExactInEveryBuild)
{
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 4.0f);
    for (int n : {0, 1, 7, 8, 9, 17, 1023, 51865}) {
        for (int at : {0, n / 2, n - 1}) {
            if (n == 0 && at != 0)
                continue;
            SCOPED_TRACE(testing::Message() << n << " values, the largest at " << at);
            std::vector<float> x(static_cast<size_t>(n));
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = i % 3 == 0 ? -std::numeric_limits<float>::infinity() : normal(random);
            if (n > 0)
                x[at] = 40.0f + static_cast<float>(at);
            const float expected
                    = n > 0 ? *std::max_element(x.begin(), x.end()) : -std::numeric_limits<float>::infinity();
            const auto [vector, portable]
                    = bothBuilds([&] { return std::vector<float>{kernels::maximum(x.data(), n)}; });
            EXPECT_EQ(vector[0], expected);
            EXPECT_EQ(portable[0], expected);
        }
    }
    // Every logit suppressed: -infinity, as the decoder's rules expect.
    const std::vector<float> suppressed(100, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(kernels::maximum(suppressed.data(), 100), -std::numeric_limits<float>::infinity());
}

INSTANTIATE_TEST_SUITE_P(WhisperKernels, VectorKernelTails,
                         ::testing::Values(kernels::KernelBuild::Avx2, kernels::KernelBuild::Avx512),
                         [](const ::testing::TestParamInfo<kernels::KernelBuild> &info) {
                             return std::string(kernels::kernelBuildName(info.param));
                         });
