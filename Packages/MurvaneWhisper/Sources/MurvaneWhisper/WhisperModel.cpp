// Encoder and decoder passes: matrix products through OpenBLAS, the small element-wise work in
// OpenMP loops.
#include "WhisperModel.h"

#include "Parallel.h"
#include "WhisperError.h"

#include <QDir>

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" void openblas_set_num_threads(int);

namespace murvane::whisper {

namespace {

constexpr float kNormEpsilon = 1e-5f;
constexpr int kSourcePositions = 1500;

void gelu(float *x, size_t n)
{
    constexpr int block = 4096;
    parallelFor(
            static_cast<int>((n + block - 1) / block),
            [x, n](int begin, int end) {
                const size_t last = std::min(n, static_cast<size_t>(end) * block);
                for (size_t i = static_cast<size_t>(begin) * block; i < last; ++i)
                    x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * 0.70710678118654752f));
            },
            4);
}

void softmaxInPlace(float *row, int n)
{
    float maximum = row[0];
    for (int i = 1; i < n; ++i)
        maximum = std::max(maximum, row[i]);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        row[i] = std::exp(row[i] - maximum);
        sum += row[i];
    }
    const float inverse = 1.0f / sum;
    for (int i = 0; i < n; ++i)
        row[i] *= inverse;
}

} // namespace

void setEngineThreads(int threads);

void setThreadCount(int threads)
{
    threads = std::max(1, threads);
    openblas_set_num_threads(threads);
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
        fail(QStringLiteral(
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

void WhisperModel::apply(const Linear &l, const float *x, int rows, float *y) const
{
    if (rows == 1) {
        if (l.bias)
            std::memcpy(y, l.bias, sizeof(float) * l.out);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, l.out, l.in, 1.0f, l.weight, l.in, x, 1, l.bias ? 1.0f : 0.0f, y, 1);
        return;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, l.out, l.in, 1.0f, x, l.in, l.weight, l.in, 0.0f, y,
                l.out);
    if (l.bias) {
        parallelFor(
                rows,
                [&](int begin, int end) {
                    for (int r = begin; r < end; ++r) {
                        float *row = y + static_cast<size_t>(r) * l.out;
                        for (int j = 0; j < l.out; ++j)
                            row[j] += l.bias[j];
                    }
                },
                64);
    }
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
                    double mean = 0.0;
                    for (int j = 0; j < d; ++j)
                        mean += in[j];
                    mean /= d;
                    double variance = 0.0;
                    for (int j = 0; j < d; ++j)
                        variance += (in[j] - mean) * (in[j] - mean);
                    variance /= d;
                    const float inverse = static_cast<float>(1.0 / std::sqrt(variance + kNormEpsilon));
                    const float m = static_cast<float>(mean);
                    for (int j = 0; j < d; ++j)
                        out[j] = (in[j] - m) * inverse * n.weight[j] + n.bias[j];
                }
            },
            64);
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
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, frames, d, melBins * 3, 1.0f, columns.data(), melBins * 3,
                m_conv1Weight, melBins * 3, 0.0f, hidden1.data(), d);
    parallelFor(frames, [&](int begin, int end) {
        for (int t = begin; t < end; ++t)
            for (int j = 0; j < d; ++j)
                hidden1[static_cast<size_t>(t) * d + j] += m_conv1Bias[j];
    });
    gelu(hidden1.data(), hidden1.size());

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
    std::vector<float> x(static_cast<size_t>(n) * d);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, d, d * 3, 1.0f, columns.data(), d * 3, m_conv2Weight, d * 3,
                0.0f, x.data(), d);
    hidden1 = {};
    columns = {};
    parallelFor(n, [&](int begin, int end) {
        for (int t = begin; t < end; ++t)
            for (int j = 0; j < d; ++j)
                x[static_cast<size_t>(t) * d + j] += m_conv2Bias[j];
    });
    gelu(x.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += m_encoderPositions[i];

    const int heads = m_config.encoderHeads, headDim = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headDim));
    std::vector<float> normed(x.size()), q(x.size()), k(x.size()), v(x.size()), attended(x.size());
    std::vector<float> scores(static_cast<size_t>(n) * n);
    std::vector<float> ffn(static_cast<size_t>(n) * m_config.encoderFfnDim);
    for (const Layer &layer : m_encoderLayers) {
        layerNorm(layer.selfNorm, x.data(), n, normed.data());
        apply(layer.self.q, normed.data(), n, q.data());
        apply(layer.self.k, normed.data(), n, k.data());
        apply(layer.self.v, normed.data(), n, v.data());
        for (int h = 0; h < heads; ++h) {
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, headDim, scale, q.data() + h * headDim, d,
                        k.data() + h * headDim, d, 0.0f, scores.data(), n);
            parallelFor(n, [&](int begin, int end) {
                for (int r = begin; r < end; ++r)
                    softmaxInPlace(scores.data() + static_cast<size_t>(r) * n, n);
            });
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, headDim, n, 1.0f, scores.data(), n,
                        v.data() + h * headDim, d, 0.0f, attended.data() + h * headDim, d);
        }
        apply(layer.self.out, attended.data(), n, normed.data());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += normed[i];

        layerNorm(layer.ffnNorm, x.data(), n, normed.data());
        apply(layer.fc1, normed.data(), n, ffn.data());
        gelu(ffn.data(), ffn.size());
        apply(layer.fc2, ffn.data(), n, normed.data());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += normed[i];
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

    std::vector<float> normed(x.size()), q(x.size()), attended(x.size()), projected(x.size());
    std::vector<float> ffn(static_cast<size_t>(m) * m_config.decoderFfnDim);
    std::vector<float> scores(std::max(kSourcePositions, m_config.maxTargetPositions));
    size_t alignmentStart = alignment ? alignment->size() : 0;
    if (alignment)
        alignment->resize(alignmentStart + static_cast<size_t>(m) * m_alignmentHeads.size() * kSourcePositions);

    for (int layerIndex = 0; layerIndex < static_cast<int>(m_decoderLayers.size()); ++layerIndex) {
        const Layer &layer = m_decoderLayers[layerIndex];
        float *cacheK = state.selfKeys[layerIndex].data();
        float *cacheV = state.selfValues[layerIndex].data();

        // Causal self-attention over the cache.
        layerNorm(layer.selfNorm, x.data(), m, normed.data());
        apply(layer.self.q, normed.data(), m, q.data());
        apply(layer.self.k, normed.data(), m, cacheK + static_cast<size_t>(state.length) * d);
        apply(layer.self.v, normed.data(), m, cacheV + static_cast<size_t>(state.length) * d);
        for (int i = 0; i < m; ++i) {
            const int visible = state.length + i + 1;
            for (int h = 0; h < heads; ++h) {
                const float *query = q.data() + static_cast<size_t>(i) * d + h * headDim;
                for (int p = 0; p < visible; ++p) {
                    const float *key = cacheK + static_cast<size_t>(p) * d + h * headDim;
                    float s = 0.0f;
                    for (int j = 0; j < headDim; ++j)
                        s += query[j] * key[j];
                    scores[p] = s * scale;
                }
                softmaxInPlace(scores.data(), visible);
                float *out = attended.data() + static_cast<size_t>(i) * d + h * headDim;
                std::fill(out, out + headDim, 0.0f);
                for (int p = 0; p < visible; ++p) {
                    const float *value = cacheV + static_cast<size_t>(p) * d + h * headDim;
                    for (int j = 0; j < headDim; ++j)
                        out[j] += scores[p] * value[j];
                }
            }
        }
        apply(layer.self.out, attended.data(), m, projected.data());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += projected[i];

        // Attention over the encoder's states.
        layerNorm(layer.crossNorm, x.data(), m, normed.data());
        apply(layer.cross.q, normed.data(), m, q.data());
        const float *crossK = state.crossKeys[layerIndex].data();
        const float *crossV = state.crossValues[layerIndex].data();
        for (int i = 0; i < m; ++i) {
            for (int h = 0; h < heads; ++h) {
                cblas_sgemv(CblasRowMajor, CblasNoTrans, kSourcePositions, headDim, scale, crossK + h * headDim, d,
                            q.data() + static_cast<size_t>(i) * d + h * headDim, 1, 0.0f, scores.data(), 1);
                softmaxInPlace(scores.data(), kSourcePositions);
                if (alignment) {
                    for (size_t a = 0; a < m_alignmentHeads.size(); ++a) {
                        if (m_alignmentHeads[a] == std::make_pair(layerIndex, h))
                            std::copy_n(scores.data(), kSourcePositions,
                                        alignment->data() + alignmentStart
                                                + (static_cast<size_t>(i) * m_alignmentHeads.size() + a)
                                                        * kSourcePositions);
                    }
                }
                cblas_sgemv(CblasRowMajor, CblasTrans, kSourcePositions, headDim, 1.0f, crossV + h * headDim, d,
                            scores.data(), 1, 0.0f, attended.data() + static_cast<size_t>(i) * d + h * headDim, 1);
            }
        }
        apply(layer.cross.out, attended.data(), m, projected.data());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += projected[i];

        layerNorm(layer.ffnNorm, x.data(), m, normed.data());
        apply(layer.fc1, normed.data(), m, ffn.data());
        gelu(ffn.data(), ffn.size());
        apply(layer.fc2, ffn.data(), m, projected.data());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += projected[i];
    }
    state.length += m;

    // The output projection shares the token embedding.
    std::vector<float> last(d);
    layerNorm(m_decoderNorm, x.data() + static_cast<size_t>(m - 1) * d, 1, last.data());
    std::vector<float> logits(m_config.vocabSize);
    cblas_sgemv(CblasRowMajor, CblasNoTrans, m_config.vocabSize, d, 1.0f, m_tokenEmbedding, d, last.data(), 1, 0.0f,
                logits.data(), 1);
    return logits;
}

} // namespace murvane::whisper
