// Encoder and decoder passes: matrix products through OpenBLAS, the small element-wise work in
// OpenMP loops.
#include "WhisperModel.h"

#include "Parallel.h"
#include "WhisperError.h"

#include <QDir>

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

extern "C" void openblas_set_num_threads(int);

namespace murvane::whisper {

namespace {

constexpr float kNormEpsilon = 1e-5f;
constexpr int kSourcePositions = 1500;
// Rows of queries per attention piece: their scores (rows x 1500) stay in the core's cache.
constexpr int kQueryBlock = 32;

float geluOf(float x)
{
    return 0.5f * x * (1.0f + std::erf(x * 0.70710678118654752f));
}

void gelu(float *x, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        x[i] = geluOf(x[i]);
}

// Wider vector units where the processor has them, chosen when the program loads.
#if defined(__x86_64__) && !defined(__clang__)
#define MURVANE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define MURVANE_VECTOR_CLONES
#endif

// Eight floats at a time, in whatever vector unit the clone below is built for. The helpers must be
// inlined into each clone: called as functions they are built for the default target, which passes
// 32-byte vectors in memory while an AVX clone expects them in registers (a crash without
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

MURVANE_VECTOR_CLONES void softmaxInPlace(float *row, int n)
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

// One head's attention for one query over `count` keys and values laid out with row stride
// `stride`: the weights land in `weights` (count floats), the result in `out` (headDim floats).
void attendOne(const float *query, const float *keys, const float *values, int stride, int count, int headDim,
               float scale, float *weights, float *out)
{
    cblas_sgemv(CblasRowMajor, CblasNoTrans, count, headDim, scale, keys, stride, query, 1, 0.0f, weights, 1);
    softmaxInPlace(weights, count);
    cblas_sgemv(CblasRowMajor, CblasTrans, count, headDim, 1.0f, values, stride, weights, 1, 0.0f, out, 1);
}

// Per-thread scratch for the attention pieces.
std::vector<float> &scratch(size_t size)
{
    thread_local std::vector<float> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer;
}

void addRows(float *x, const float *y, size_t n)
{
    parallelFor(
            static_cast<int>((n + 4095) / 4096),
            [&](int begin, int end) {
                const size_t last = std::min(n, static_cast<size_t>(end) * 4096);
                for (size_t i = static_cast<size_t>(begin) * 4096; i < last; ++i)
                    x[i] += y[i];
            },
            4);
}

} // namespace

void setEngineThreads(int threads);

void setThreadCount(int threads)
{
    threads = std::max(1, threads);
    // The matrix library runs single-threaded inside the engine's own pieces.
    openblas_set_num_threads(1);
    setEngineThreads(threads);
}

WhisperModel::Linear WhisperModel::linear(const QString &prefix, int in, int out, bool bias) const
{
    Linear l;
    l.in = in;
    l.out = out;
    l.weight = m_weights->tensor(prefix + QStringLiteral(".weight"), {out, in});
    if (bias)
        l.bias = m_weights->tensor(prefix + QStringLiteral(".bias"), {out});
    return l;
}

WhisperModel::Norm WhisperModel::norm(const QString &prefix) const
{
    const int d = m_config.dModel;
    return {m_weights->tensor(prefix + QStringLiteral(".weight"), {d}),
            m_weights->tensor(prefix + QStringLiteral(".bias"), {d})};
}

WhisperModel::Attention WhisperModel::attention(const QString &prefix) const
{
    const int d = m_config.dModel;
    // The key projection has no bias in this architecture.
    return {linear(prefix + QStringLiteral(".q_proj"), d, d), linear(prefix + QStringLiteral(".k_proj"), d, d, false),
            linear(prefix + QStringLiteral(".v_proj"), d, d), linear(prefix + QStringLiteral(".out_proj"), d, d)};
}

std::shared_ptr<const WhisperModel>
WhisperModel::load(const QString &folder, std::optional<ExpectedDimensions> expected, const QString &variantName)
{
    std::shared_ptr<WhisperModel> model(new WhisperModel);
    model->m_config = ModelConfig::load(folder);
    const ModelConfig &c = model->m_config;
    if (expected)
        checkDimensions(c, *expected, variantName);
    model->m_tokenizer = Tokenizer::load(folder);
    if (model->m_tokenizer.size() > c.vocabSize)
        failDamaged(
                QStringLiteral(
                        "The model file tokenizer.json does not match config.json: %1 tokens for a vocabulary of %2")
                        .arg(model->m_tokenizer.size())
                        .arg(c.vocabSize));
    model->m_weights = std::make_unique<SafeTensors>(QDir(folder).filePath(QStringLiteral("model.safetensors")));
    const SafeTensors &w = *model->m_weights;
    const int d = c.dModel;

    model->m_conv1Weight = w.tensor(QStringLiteral("model.encoder.conv1.weight"), {d, c.numMelBins, 3});
    model->m_conv1Bias = w.tensor(QStringLiteral("model.encoder.conv1.bias"), {d});
    model->m_conv2Weight = w.tensor(QStringLiteral("model.encoder.conv2.weight"), {d, d, 3});
    model->m_conv2Bias = w.tensor(QStringLiteral("model.encoder.conv2.bias"), {d});
    model->m_encoderPositions = w.tensor(QStringLiteral("model.encoder.embed_positions.weight"), {kSourcePositions, d});
    model->m_tokenEmbedding = w.tensor(QStringLiteral("model.decoder.embed_tokens.weight"), {c.vocabSize, d});
    model->m_decoderPositions
            = w.tensor(QStringLiteral("model.decoder.embed_positions.weight"), {c.maxTargetPositions, d});
    model->m_encoderNorm = model->norm(QStringLiteral("model.encoder.layer_norm"));
    model->m_decoderNorm = model->norm(QStringLiteral("model.decoder.layer_norm"));
    for (int i = 0; i < c.encoderLayers; ++i) {
        const QString p = QStringLiteral("model.encoder.layers.%1.").arg(i);
        Layer l;
        l.selfNorm = model->norm(p + QStringLiteral("self_attn_layer_norm"));
        l.self = model->attention(p + QStringLiteral("self_attn"));
        l.ffnNorm = model->norm(p + QStringLiteral("final_layer_norm"));
        l.fc1 = model->linear(p + QStringLiteral("fc1"), d, c.encoderFfnDim);
        l.fc2 = model->linear(p + QStringLiteral("fc2"), c.encoderFfnDim, d);
        model->m_encoderLayers.push_back(l);
    }
    for (int i = 0; i < c.decoderLayers; ++i) {
        const QString p = QStringLiteral("model.decoder.layers.%1.").arg(i);
        Layer l;
        l.selfNorm = model->norm(p + QStringLiteral("self_attn_layer_norm"));
        l.self = model->attention(p + QStringLiteral("self_attn"));
        l.crossNorm = model->norm(p + QStringLiteral("encoder_attn_layer_norm"));
        l.cross = model->attention(p + QStringLiteral("encoder_attn"));
        l.ffnNorm = model->norm(p + QStringLiteral("final_layer_norm"));
        l.fc1 = model->linear(p + QStringLiteral("fc1"), d, c.decoderFfnDim);
        l.fc2 = model->linear(p + QStringLiteral("fc2"), c.decoderFfnDim, d);
        model->m_decoderLayers.push_back(l);
    }
    model->m_alignmentHeads = c.alignmentHeads;
    if (model->m_alignmentHeads.empty()) {
        // Without a list, the heads of the upper half of the decoder stand in.
        for (int layer = c.decoderLayers / 2; layer < c.decoderLayers; ++layer)
            for (int head = 0; head < c.decoderHeads; ++head)
                model->m_alignmentHeads.emplace_back(layer, head);
    }
    return model;
}

void WhisperModel::apply(const Linear &l, const float *x, int rows, float *y, Epilogue epilogue) const
{
    const bool accumulate = epilogue == Epilogue::Accumulate;
    const auto finish = [&](float *block, int blockRows, int columns, int ldy, const float *bias) {
        for (int r = 0; r < blockRows; ++r) {
            float *row = block + static_cast<size_t>(r) * ldy;
            if (bias)
                for (int j = 0; j < columns; ++j)
                    row[j] += bias[j];
            if (epilogue == Epilogue::Gelu)
                gelu(row, columns);
        }
    };
    if (rows >= 64) {
        // Many rows (the encoder): pieces of rows against the whole weight.
        parallelFor(
                rows,
                [&](int begin, int end) {
                    float *out = y + static_cast<size_t>(begin) * l.out;
                    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, end - begin, l.out, l.in, 1.0f,
                                x + static_cast<size_t>(begin) * l.in, l.in, l.weight, l.in, accumulate ? 1.0f : 0.0f,
                                out, l.out);
                    finish(out, end - begin, l.out, l.out, l.bias);
                },
                32);
        return;
    }
    // A few rows (the decoder): pieces of the output columns, each reading its slice of the weight.
    parallelFor(
            l.out,
            [&](int begin, int end) {
                const float *weight = l.weight + static_cast<size_t>(begin) * l.in;
                const float *bias = l.bias ? l.bias + begin : nullptr;
                if (rows == 1)
                    cblas_sgemv(CblasRowMajor, CblasNoTrans, end - begin, l.in, 1.0f, weight, l.in, x, 1,
                                accumulate ? 1.0f : 0.0f, y + begin, 1);
                else
                    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, end - begin, l.in, 1.0f, x, l.in,
                                weight, l.in, accumulate ? 1.0f : 0.0f, y + begin, l.out);
                finish(y + begin, rows, end - begin, l.out, bias);
            },
            64);
}

void WhisperModel::layerNorm(const Norm &n, const float *x, int rows, float *y) const
{
    const int d = m_config.dModel;
    parallelFor(
            rows,
            [&](int begin, int end) {
                for (int r = begin; r < end; ++r) {
                    const float *in = x + static_cast<size_t>(r) * d;
                    float *out = y + static_cast<size_t>(r) * d;
                    float sum = 0.0f;
                    for (int j = 0; j < d; ++j)
                        sum += in[j];
                    const float mean = sum / static_cast<float>(d);
                    float squares = 0.0f;
                    for (int j = 0; j < d; ++j)
                        squares += (in[j] - mean) * (in[j] - mean);
                    const float inverse = 1.0f / std::sqrt(squares / static_cast<float>(d) + kNormEpsilon);
                    for (int j = 0; j < d; ++j)
                        out[j] = (in[j] - mean) * inverse * n.weight[j] + n.bias[j];
                }
            },
            16);
}

std::vector<float> WhisperModel::encode(const float *mel) const
{
    const int d = m_config.dModel, melBins = m_config.numMelBins, n = kSourcePositions;
    constexpr int frames = 3000;

    // conv1 (kernel 3, padding 1) as one product over the unfolded input: columns [frames][mel*3].
    std::vector<float> columns(static_cast<size_t>(frames) * melBins * 3);
    parallelFor(frames, [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            float *column = columns.data() + static_cast<size_t>(t) * melBins * 3;
            for (int m = 0; m < melBins; ++m)
                for (int k = 0; k < 3; ++k) {
                    const int source = t + k - 1;
                    column[m * 3 + k]
                            = source >= 0 && source < frames ? mel[static_cast<size_t>(m) * frames + source] : 0.0f;
                }
        }
    });
    std::vector<float> hidden1(static_cast<size_t>(frames) * d);
    apply({m_conv1Weight, m_conv1Bias, melBins * 3, d}, columns.data(), frames, hidden1.data(), Epilogue::Gelu);

    // conv2 (kernel 3, stride 2, padding 1): columns [n][d*3] in the weight's (in, k) order.
    columns.assign(static_cast<size_t>(n) * d * 3, 0.0f);
    parallelFor(n, [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            float *column = columns.data() + static_cast<size_t>(t) * d * 3;
            for (int k = 0; k < 3; ++k) {
                const int source = 2 * t + k - 1;
                if (source < 0 || source >= frames)
                    continue;
                const float *in = hidden1.data() + static_cast<size_t>(source) * d;
                for (int c = 0; c < d; ++c)
                    column[c * 3 + k] = in[c];
            }
        }
    });
    hidden1 = {};
    std::vector<float> x(static_cast<size_t>(n) * d);
    apply({m_conv2Weight, m_conv2Bias, d * 3, d}, columns.data(), n, x.data(), Epilogue::Gelu);
    columns = {};
    addRows(x.data(), m_encoderPositions, x.size());

    const int heads = m_config.encoderHeads, headDim = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headDim));
    const int blocks = (n + kQueryBlock - 1) / kQueryBlock;
    std::vector<float> normed(x.size()), q(x.size()), k(x.size()), v(x.size());
    std::vector<float> ffn(static_cast<size_t>(n) * m_config.encoderFfnDim);
    for (const Layer &layer : m_encoderLayers) {
        layerNorm(layer.selfNorm, x.data(), n, normed.data());
        apply(layer.self.q, normed.data(), n, q.data());
        apply(layer.self.k, normed.data(), n, k.data());
        apply(layer.self.v, normed.data(), n, v.data());
        // One piece per (head, block of queries): its scores, their softmax and the weighted
        // values, while the scores are still in the cache. The result replaces the normed input.
        parallelFor(
                heads * blocks,
                [&](int begin, int end) {
                    std::vector<float> &scores = scratch(static_cast<size_t>(kQueryBlock) * n);
                    for (int piece = begin; piece < end; ++piece) {
                        const int h = piece / blocks, first = piece % blocks * kQueryBlock;
                        const int rows = std::min(kQueryBlock, n - first);
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, n, headDim, scale,
                                    q.data() + static_cast<size_t>(first) * d + h * headDim, d, k.data() + h * headDim,
                                    d, 0.0f, scores.data(), n);
                        for (int r = 0; r < rows; ++r)
                            softmaxInPlace(scores.data() + static_cast<size_t>(r) * n, n);
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, headDim, n, 1.0f, scores.data(),
                                    n, v.data() + h * headDim, d, 0.0f,
                                    normed.data() + static_cast<size_t>(first) * d + h * headDim, d);
                    }
                },
                1);
        apply(layer.self.out, normed.data(), n, x.data(), Epilogue::Accumulate);

        layerNorm(layer.ffnNorm, x.data(), n, normed.data());
        apply(layer.fc1, normed.data(), n, ffn.data(), Epilogue::Gelu);
        apply(layer.fc2, ffn.data(), n, x.data(), Epilogue::Accumulate);
    }
    layerNorm(m_encoderNorm, x.data(), n, x.data());
    return x;
}

WhisperModel::DecoderState WhisperModel::startDecoder(const std::vector<float> &encoderStates) const
{
    const int d = m_config.dModel;
    DecoderState state;
    for (const Layer &layer : m_decoderLayers) {
        std::vector<float> keys(static_cast<size_t>(kSourcePositions) * d), values(keys.size());
        apply(layer.cross.k, encoderStates.data(), kSourcePositions, keys.data());
        apply(layer.cross.v, encoderStates.data(), kSourcePositions, values.data());
        state.crossKeys.push_back(std::move(keys));
        state.crossValues.push_back(std::move(values));
        state.selfKeys.emplace_back(static_cast<size_t>(m_config.maxTargetPositions) * d);
        state.selfValues.emplace_back(static_cast<size_t>(m_config.maxTargetPositions) * d);
    }
    return state;
}

std::vector<float> WhisperModel::decode(DecoderState &state, const std::vector<int> &tokens,
                                        std::vector<float> *alignment) const
{
    const int d = m_config.dModel, heads = m_config.decoderHeads, headDim = d / heads;
    const int m = static_cast<int>(tokens.size());
    if (m == 0 || state.length + m > m_config.maxTargetPositions)
        fail(QStringLiteral("The decoder was asked for more than %1 positions").arg(m_config.maxTargetPositions));
    const float scale = 1.0f / std::sqrt(static_cast<float>(headDim));

    std::vector<float> x(static_cast<size_t>(m) * d);
    for (int i = 0; i < m; ++i) {
        const int token = tokens[i];
        if (token < 0 || token >= m_config.vocabSize)
            fail(QStringLiteral("Token %1 lies outside the vocabulary").arg(token));
        const float *embedding = m_tokenEmbedding + static_cast<size_t>(token) * d;
        const float *position = m_decoderPositions + static_cast<size_t>(state.length + i) * d;
        for (int j = 0; j < d; ++j)
            x[static_cast<size_t>(i) * d + j] = embedding[j] + position[j];
    }

    std::vector<float> normed(x.size()), q(x.size()), attended(x.size());
    std::vector<float> ffn(static_cast<size_t>(m) * m_config.decoderFfnDim);
    const size_t alignmentStart = alignment ? alignment->size() : 0;
    if (alignment)
        alignment->resize(alignmentStart + static_cast<size_t>(m) * m_alignmentHeads.size() * kSourcePositions);
    const size_t scoreRoom = std::max(kSourcePositions, m_config.maxTargetPositions);
    // One piece per (token, head): attention over `visible(token)` keys and values; `weightsSeen`
    // (when given and alignment is asked for) sees each head's weights.
    using WeightsSeen = std::function<void(int token, int head, const float *weights)>;
    const auto attendHeads = [&](const float *keys, const float *values, const std::function<int(int)> &visible,
                                 const WeightsSeen &weightsSeen) {
        parallelFor(
                m * heads,
                [&](int begin, int end) {
                    std::vector<float> &scores = scratch(scoreRoom);
                    for (int piece = begin; piece < end; ++piece) {
                        const int i = piece / heads, h = piece % heads;
                        const size_t offset = static_cast<size_t>(i) * d + h * headDim;
                        attendOne(q.data() + offset, keys + h * headDim, values + h * headDim, d, visible(i), headDim,
                                  scale, scores.data(), attended.data() + offset);
                        if (alignment && weightsSeen)
                            weightsSeen(i, h, scores.data());
                    }
                },
                1);
    };

    for (int layerIndex = 0; layerIndex < static_cast<int>(m_decoderLayers.size()); ++layerIndex) {
        const Layer &layer = m_decoderLayers[layerIndex];
        float *cacheK = state.selfKeys[layerIndex].data();
        float *cacheV = state.selfValues[layerIndex].data();

        // Causal self-attention over the cache: one piece per (token, head).
        layerNorm(layer.selfNorm, x.data(), m, normed.data());
        apply(layer.self.q, normed.data(), m, q.data());
        apply(layer.self.k, normed.data(), m, cacheK + static_cast<size_t>(state.length) * d);
        apply(layer.self.v, normed.data(), m, cacheV + static_cast<size_t>(state.length) * d);
        attendHeads(cacheK, cacheV, [&](int i) { return state.length + i + 1; }, nullptr);
        apply(layer.self.out, attended.data(), m, x.data(), Epilogue::Accumulate);

        // Attention over the encoder's states.
        layerNorm(layer.crossNorm, x.data(), m, normed.data());
        apply(layer.cross.q, normed.data(), m, q.data());
        const float *crossK = state.crossKeys[layerIndex].data();
        const float *crossV = state.crossValues[layerIndex].data();
        attendHeads(crossK, crossV, [](int) { return kSourcePositions; },
                    [&](int i, int h, const float *weights) {
                        for (size_t a = 0; a < m_alignmentHeads.size(); ++a) {
                            if (m_alignmentHeads[a] == std::make_pair(layerIndex, h))
                                std::copy_n(weights, kSourcePositions,
                                            alignment->data() + alignmentStart
                                                    + (static_cast<size_t>(i) * m_alignmentHeads.size() + a)
                                                            * kSourcePositions);
                        }
                    });
        apply(layer.cross.out, attended.data(), m, x.data(), Epilogue::Accumulate);

        layerNorm(layer.ffnNorm, x.data(), m, normed.data());
        apply(layer.fc1, normed.data(), m, ffn.data(), Epilogue::Gelu);
        apply(layer.fc2, ffn.data(), m, x.data(), Epilogue::Accumulate);
    }
    state.length += m;

    // The output projection shares the token embedding.
    std::vector<float> last(d);
    layerNorm(m_decoderNorm, x.data() + static_cast<size_t>(m - 1) * d, 1, last.data());
    std::vector<float> logits(m_config.vocabSize);
    apply({m_tokenEmbedding, nullptr, d, m_config.vocabSize}, last.data(), 1, logits.data());
    return logits;
}

} // namespace murvane::whisper
