// Encoder and decoder passes: products over the weights in the engine's own kernels (through
// OpenBLAS on a processor they have no vector build for), the attention's through OpenBLAS, the
// small element-wise work in the engine's workers.
#include "WhisperModel.h"

#include "Kernels.h"
#include "Parallel.h"
#include "WhisperError.h"

#include <QDir>

#include <cblas.h>
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

extern "C" void openblas_set_num_threads(int);

namespace murvane::whisper {

namespace {

constexpr float kNormEpsilon = 1e-5f;
constexpr int kSourcePositions = WhisperModel::kSourcePositions;
// Rows of queries per attention piece: their scores (rows x 1500, 768 KB) stay in the core's
// caches. Each piece's products pack the head's keys and values anew (1500 x 64 each), so fewer,
// larger pieces pack less: 128 rows against 32 took a tenth off tiny's encoder at one thread.
constexpr int kQueryBlock = 128;
// The encoder positions whose feed-forward runs at once.
constexpr int kFeedForwardRows = 512;
// The encoder positions whose cross-attention keys and values a decoder's start makes at once
// (a whole number of key blocks).
constexpr int kCrossBlockRows = 512;
// The encoder's keys are read by the decoder in blocks of this many positions, each block one run
// of memory; room for whole blocks.
constexpr int kKeyBlock = 64;
static_assert(kCrossBlockRows % kKeyBlock == 0, "a block of cross-attention rows starts a key block");
constexpr int keyRoom(int positions)
{
    return (positions + kKeyBlock - 1) / kKeyBlock * kKeyBlock;
}

// Per-thread scratch for the attention pieces.
std::vector<float> &scratch(size_t size)
{
    thread_local std::vector<float> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer;
}

// Working memory that is filled before it is read: not zeroed first, so that its pages are first
// touched by the workers that fill them and not all by the calling thread.
std::unique_ptr<float[]> unfilled(size_t n)
{
    return std::unique_ptr<float[]>(new float[n]);
}

// Zeroes a product's output before the matrix library sums into it (beta 1): the same sums as
// asking it to start from zero (beta 0; it adds each block of products to what the output holds
// either way), without its pass that zeroes the output a float at a time, which took 3 % of a
// window at one thread, most of it over the encoder's attention scores.
void zeroForSum(float *y, size_t n)
{
    std::memset(y, 0, n * sizeof(float));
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
    requireMatrixLibrary();
    openblas_set_num_threads(1);
    setEngineThreads(threads);
}

WhisperModel::Linear WhisperModel::linear(const QString &prefix, int in, int out, bool bias) const
{
    Linear l;
    l.in = in;
    l.out = out;
    l.half = m_weights->halfTensor(prefix + QStringLiteral(".weight"), {out, in});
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
    return {linear(prefix + QStringLiteral(".q_proj"), d, d, true),
            linear(prefix + QStringLiteral(".k_proj"), d, d, false),
            linear(prefix + QStringLiteral(".v_proj"), d, d, true),
            linear(prefix + QStringLiteral(".out_proj"), d, d, true)};
}

std::shared_ptr<const WhisperModel>
WhisperModel::load(const QString &folder, std::optional<ExpectedDimensions> expected, const QString &variantName)
{
    requireMatrixLibrary();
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

    // Every matrix is kept in half precision whatever the checkpoint's type (a float16 file's in
    // place, a float32 file's rounded once here, after which its pages of the file are let go):
    // half the memory, and for the decoder, which reads each of its weights once per token, half
    // the reading. Products widen the halves in registers as they read them; sums are in float
    // either way.
    model->m_conv1 = {nullptr, w.halfTensor(QStringLiteral("model.encoder.conv1.weight"), {d, c.numMelBins, 3}),
                      w.tensor(QStringLiteral("model.encoder.conv1.bias"), {d}), c.numMelBins * 3, d};
    model->m_conv2 = {nullptr, w.halfTensor(QStringLiteral("model.encoder.conv2.weight"), {d, d, 3}),
                      w.tensor(QStringLiteral("model.encoder.conv2.bias"), {d}), d * 3, d};
    model->m_encoderPositions = w.tensor(QStringLiteral("model.encoder.embed_positions.weight"), {kSourcePositions, d});
    model->m_embeddingRows = w.halfRows(QStringLiteral("model.decoder.embed_tokens.weight"), {c.vocabSize, d});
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
    model->buildCoarseText();
    // Reading the tokenizer and rounding the weights leave freed blocks behind: hand them back, so
    // that a loaded model holds no more memory than it uses.
    malloc_trim(0);
    return model;
}

namespace {

// Adds the bias to each row of a block of outputs and applies GELU when asked.
void finishRows(float *block, int blockRows, int columns, int ldy, const float *bias, bool withGelu)
{
    for (int r = 0; r < blockRows; ++r) {
        float *row = block + static_cast<size_t>(r) * ldy;
        if (bias)
            for (int j = 0; j < columns; ++j)
                row[j] += bias[j];
        if (withGelu)
            kernels::gelu(row, static_cast<size_t>(columns));
    }
}

// Whether products over half-precision weights widen them into floats first, for the matrix
// library: only where the processor lacks the vector units that widen them inside the product.
bool widensHalves()
{
    return kernels::kernelBuildInUse() == kernels::KernelBuild::Portable;
}

// A product of at least this many rows run as one piece (one worker: the encoder's at one thread)
// goes through the matrix library over its weight widened first: on a piece this large its packed
// kernel outran ours by 2-3 %, while the pass over the weight costs a fifth of a percent of the
// encoder (1.3 ms of 520 for tiny's). Ours wins on the smaller pieces that several workers take
// (5-10 % at 125-190 rows) and on a prompt's few rows (2-8x).
constexpr int kLibraryRows = 1024;

// y (rows x l.out) = x times the float weight `weight`, added to y when `accumulate`.
void libraryProduct(const float *x, int rows, const float *weight, int in, int out, float *y, bool accumulate)
{
    // Zeroed here, then summed into (see zeroForSum).
    if (!accumulate)
        zeroForSum(y, static_cast<size_t>(rows) * out);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, out, in, 1.0f, x, in, weight, in, 1.0f, y, out);
}

} // namespace

void WhisperModel::apply(const Linear &l, const float *x, int rows, float *y, Epilogue epilogue,
                         float *widened) const
{
    const bool accumulate = epilogue == Epilogue::Accumulate, withGelu = epilogue == Epilogue::Gelu;
    if (rows == 1) {
        applyRow({{&l, x, y, epilogue}});
        return;
    }
    if (l.half && !widensHalves()) {
        // Half-precision weights read as they are, widened in registers inside the product. Many
        // rows (the encoder): pieces of rows against the whole weight; a few (a prompt): pieces of
        // the output columns, each reading its slice of the weight.
        if (rows >= 64)
            parallelFor(
                    rows,
                    [&](int begin, int end) {
                        float *out = y + static_cast<size_t>(begin) * l.out;
                        const float *in = x + static_cast<size_t>(begin) * l.in;
                        if (end - begin == rows && rows >= kLibraryRows && widened) {
                            // The only piece: nothing else writes `widened` meanwhile.
                            kernels::toFloats(l.half, static_cast<size_t>(l.out) * l.in, widened);
                            libraryProduct(in, rows, widened, l.in, l.out, out, accumulate);
                        } else {
                            kernels::matMulHalf(in, l.in, end - begin, l.half, l.in, 0, l.out, out, l.out, accumulate);
                        }
                        finishRows(out, end - begin, l.out, l.out, l.bias, withGelu);
                    },
                    32);
        else
            parallelFor(
                    l.out,
                    [&](int begin, int end) {
                        kernels::matMulHalf(x, l.in, rows, l.half, l.in, begin, end, y, l.out, accumulate);
                        finishRows(y + begin, rows, end - begin, l.out, l.bias ? l.bias + begin : nullptr, withGelu);
                    },
                    64);
        return;
    }
    if (rows >= 64 && (l.weight || widened)) {
        // Many rows (the encoder): pieces of rows against the whole weight. A weight kept in halves
        // is widened into `widened` first, once per product, over the workers: a pass over the
        // weight against a product that reads it once per piece of rows.
        const float *weight = l.weight;
        if (!weight) {
            const size_t count = static_cast<size_t>(l.out) * l.in;
            constexpr size_t kPiece = 1 << 14;
            parallelFor(
                    static_cast<int>((count + kPiece - 1) / kPiece),
                    [&](int begin, int end) {
                        const size_t first = static_cast<size_t>(begin) * kPiece;
                        const size_t last = std::min(count, static_cast<size_t>(end) * kPiece);
                        kernels::toFloats(l.half + first, last - first, widened + first);
                    },
                    4);
            weight = widened;
        }
        parallelFor(
                rows,
                [&](int begin, int end) {
                    float *out = y + static_cast<size_t>(begin) * l.out;
                    libraryProduct(x + static_cast<size_t>(begin) * l.in, end - begin, weight, l.in, l.out, out,
                                   accumulate);
                    finishRows(out, end - begin, l.out, l.out, l.bias, withGelu);
                },
                32);
        return;
    }
    // A few rows (a prompt): pieces of the output columns, each reading its slice of the weight
    // (half-precision weights widened a slice at a time).
    parallelFor(
            l.out,
            [&](int begin, int end) {
                const float *weight = l.weight ? l.weight + static_cast<size_t>(begin) * l.in : nullptr;
                if (!weight) {
                    std::vector<float> &widened = scratch(static_cast<size_t>(end - begin) * l.in);
                    kernels::toFloats(l.half + static_cast<size_t>(begin) * l.in,
                                      static_cast<size_t>(end - begin) * l.in, widened.data());
                    weight = widened.data();
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, end - begin, l.in, 1.0f, x, l.in, weight,
                            l.in, accumulate ? 1.0f : 0.0f, y + begin, l.out);
                finishRows(y + begin, rows, end - begin, l.out, l.bias ? l.bias + begin : nullptr, withGelu);
            },
            64);
}

void WhisperModel::applyRow(std::initializer_list<Product> products) const
{
    // One job over the outputs of all products, in pieces of whole groups of four rows.
    constexpr int kRowsPerUnit = 16;
    int units = 0;
    for (const Product &p : products)
        units += (p.l->out + kRowsPerUnit - 1) / kRowsPerUnit;
    parallelFor(
            units,
            [&](int begin, int end) {
                int first = 0;
                for (const Product &p : products) {
                    const int count = (p.l->out + kRowsPerUnit - 1) / kRowsPerUnit;
                    const int from = std::max(begin, first) - first, to = std::min(end, first + count) - first;
                    first += count;
                    if (from >= to)
                        continue;
                    const int rowBegin = from * kRowsPerUnit, rowEnd = std::min(p.l->out, to * kRowsPerUnit);
                    const bool accumulate = p.epilogue == Epilogue::Accumulate;
                    if (p.l->half)
                        kernels::matVecHalf(p.l->half, p.x, p.l->in, rowBegin, rowEnd, p.y, accumulate);
                    else
                        kernels::matVec(p.l->weight, p.x, p.l->in, rowBegin, rowEnd, p.y, accumulate);
                    finishRows(p.y + rowBegin, 1, rowEnd - rowBegin, 0, p.l->bias ? p.l->bias + rowBegin : nullptr,
                               p.epilogue == Epilogue::Gelu);
                }
            },
            1);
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

size_t WhisperModel::widenedRoom() const
{
    size_t room = static_cast<size_t>(m_conv1.in) * m_conv1.out;
    room = std::max(room, static_cast<size_t>(m_conv2.in) * m_conv2.out);
    for (const Layer &layer : m_encoderLayers)
        for (const Linear *l : {&layer.self.q, &layer.self.k, &layer.self.v, &layer.self.out, &layer.fc1, &layer.fc2})
            room = std::max(room, static_cast<size_t>(l->in) * l->out);
    return room;
}

std::vector<float> WhisperModel::encode(const float *mel, int positions, std::optional<int> layers) const
{
    const int d = m_config.dModel, melBins = m_config.numMelBins, n = std::clamp(positions, 1, kSourcePositions);
    // The window's rows stay 3000 frames apart; the convolutions read the first 2 x n of them.
    constexpr int melStride = 3000;
    const int frames = 2 * n;

    // conv1 (kernel 3, padding 1) as one product over the unfolded input: columns [frames][mel*3].
    std::unique_ptr<float[]> columns = unfilled(static_cast<size_t>(frames) * melBins * 3);
    parallelFor(frames, [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            float *column = columns.get() + static_cast<size_t>(t) * melBins * 3;
            for (int m = 0; m < melBins; ++m)
                for (int k = 0; k < 3; ++k) {
                    const int source = t + k - 1;
                    column[m * 3 + k]
                            = source >= 0 && source < frames ? mel[static_cast<size_t>(m) * melStride + source] : 0.0f;
                }
        }
    });
    // Where a product widens its weight from halves first (see widensHalves and kLibraryRows),
    // into this room just before it runs; its pages are touched only then.
    const std::unique_ptr<float[]> widened = unfilled(widenedRoom());
    std::unique_ptr<float[]> hidden1 = unfilled(static_cast<size_t>(frames) * d);
    apply(m_conv1, columns.get(), frames, hidden1.get(), Epilogue::Gelu, widened.get());

    // conv2 (kernel 3, stride 2, padding 1): columns [n][d*3] in the weight's (in, k) order.
    columns = unfilled(static_cast<size_t>(n) * d * 3);
    parallelFor(n, [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            float *column = columns.get() + static_cast<size_t>(t) * d * 3;
            for (int k = 0; k < 3; ++k) {
                const int source = 2 * t + k - 1;
                const bool inside = source >= 0 && source < frames;
                const float *in = inside ? hidden1.get() + static_cast<size_t>(source) * d : nullptr;
                for (int c = 0; c < d; ++c)
                    column[c * 3 + k] = inside ? in[c] : 0.0f;
            }
        }
    });
    hidden1.reset();
    std::vector<float> x(static_cast<size_t>(n) * d);
    apply(m_conv2, columns.get(), n, x.data(), Epilogue::Gelu, widened.get());
    columns.reset();
    addRows(x.data(), m_encoderPositions, x.size());

    const int heads = m_config.encoderHeads, headDim = d / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headDim));
    const int blocks = (n + kQueryBlock - 1) / kQueryBlock;
    const std::unique_ptr<float[]> normed = unfilled(x.size()), k = unfilled(x.size()), v = unfilled(x.size());
    // The feed-forward's hidden rows (four times as wide as the states) a block of positions at a
    // time: a window's whole would be the largest buffer of the pass. The same room takes a block
    // of queries before they replace the normed input.
    const int ffnRows = std::min(n, kFeedForwardRows);
    const std::unique_ptr<float[]> ffn
            = unfilled(static_cast<size_t>(ffnRows) * std::max(m_config.encoderFfnDim, d));
    const size_t running = std::min(m_encoderLayers.size(), static_cast<size_t>(std::max(0, layers.value_or(INT_MAX))));
    for (const Layer &layer : std::span(m_encoderLayers).first(running)) {
        layerNorm(layer.selfNorm, x.data(), n, normed.get());
        apply(layer.self.k, normed.get(), n, k.get(), Epilogue::None, widened.get());
        apply(layer.self.v, normed.get(), n, v.get(), Epilogue::None, widened.get());
        // The queries in place of the normed rows they are made of, a block at a time (a row's
        // query reads that row alone).
        float *const q = normed.get();
        for (int first = 0; first < n; first += ffnRows) {
            const int rows = std::min(ffnRows, n - first);
            apply(layer.self.q, q + static_cast<size_t>(first) * d, rows, ffn.get(), Epilogue::None, widened.get());
            std::copy_n(ffn.get(), static_cast<size_t>(rows) * d, q + static_cast<size_t>(first) * d);
        }
        // One piece per (head, block of queries): its scores, their softmax and the weighted
        // values, while the scores are still in the cache. The result replaces the piece's own
        // queries, which no other piece reads.
        parallelFor(
                heads * blocks,
                [&](int begin, int end) {
                    std::vector<float> &scores = scratch(static_cast<size_t>(kQueryBlock) * n);
                    for (int piece = begin; piece < end; ++piece) {
                        const int h = piece / blocks, first = piece % blocks * kQueryBlock;
                        const int rows = std::min(kQueryBlock, n - first);
                        zeroForSum(scores.data(), static_cast<size_t>(rows) * n);
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, n, headDim, scale,
                                    q + static_cast<size_t>(first) * d + h * headDim, d, k.get() + h * headDim,
                                    d, 1.0f, scores.data(), n);
                        for (int r = 0; r < rows; ++r)
                            kernels::softmax(scores.data() + static_cast<size_t>(r) * n, n);
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, headDim, n, 1.0f, scores.data(),
                                    n, v.get() + h * headDim, d, 0.0f, q + static_cast<size_t>(first) * d + h * headDim,
                                    d);
                    }
                },
                1);
        apply(layer.self.out, normed.get(), n, x.data(), Epilogue::Accumulate, widened.get());

        layerNorm(layer.ffnNorm, x.data(), n, normed.get());
        for (int first = 0; first < n; first += ffnRows) {
            const int rows = std::min(ffnRows, n - first);
            apply(layer.fc1, normed.get() + static_cast<size_t>(first) * d, rows, ffn.get(), Epilogue::Gelu,
                  widened.get());
            apply(layer.fc2, ffn.get(), rows, x.data() + static_cast<size_t>(first) * d, Epilogue::Accumulate,
                  widened.get());
        }
    }
    if (running == m_encoderLayers.size())
        layerNorm(m_encoderNorm, x.data(), n, x.data());
    return x;
}

namespace {

// Stores rows [count][d] of keys by head and dimension, [heads][headDim][stride], from position `at`.
void storeKeysByDimension(const float *keys, int count, int d, int headDim, float *byDimension, int stride, int at)
{
    for (int t = 0; t < count; ++t)
        for (int c = 0; c < d; ++c)
            byDimension[(static_cast<size_t>(c / headDim) * headDim + c % headDim) * stride + at + t]
                    = keys[static_cast<size_t>(t) * d + c];
}

// Stores the encoder's keys [positions][d] by head in blocks of kKeyBlock positions, each block by
// dimension: [heads][keyRoom(positions) / kKeyBlock][headDim][kKeyBlock], padding zero.
void storeCrossKeys(const float *keys, int positions, int d, int headDim, float *blocked)
{
    const int room = keyRoom(positions);
    std::fill_n(blocked, static_cast<size_t>(room) * d, 0.0f);
    for (int t = 0; t < positions; ++t)
        for (int c = 0; c < d; ++c)
            blocked[(static_cast<size_t>(c / headDim) * room + t / kKeyBlock * kKeyBlock) * headDim
                    + c % headDim * kKeyBlock + t % kKeyBlock]
                    = keys[static_cast<size_t>(t) * d + c];
}

// Stores the encoder's values [positions][d] by head: [heads][positions][headDim].
void storeCrossValues(const float *values, int positions, int d, int headDim, float *byHead)
{
    for (int t = 0; t < positions; ++t)
        for (int c = 0; c < d; ++c)
            byHead[(static_cast<size_t>(c / headDim) * positions + t) * headDim + c % headDim]
                    = values[static_cast<size_t>(t) * d + c];
}

// Both of the above at once, rounded to halves as they are stored, one head per piece over the
// engine's workers (done serially, storing and rounding took half of a window's start at four
// threads). The same layouts and the same rounding as storing floats and rounding those. `keys`
// and `values` hold the rows of positions [from, from + count) of the window's `positions`; `from`
// is a whole number of key blocks.
void storeCrossHalves(const float *keys, const float *values, int from, int count, int positions, int d, int headDim,
                      uint16_t *keysBlocked, uint16_t *valuesByHead)
{
    const int room = keyRoom(positions), until = from + count, blocksUntil = until == positions ? room : until;
    parallelFor(
            d / headDim,
            [&](int begin, int end) {
                std::vector<float> block(static_cast<size_t>(kKeyBlock) * headDim);
                for (int h = begin; h < end; ++h) {
                    const float *headKeys = keys + static_cast<size_t>(h) * headDim;
                    for (int first = from; first < blocksUntil; first += kKeyBlock) {
                        for (int c = 0; c < headDim; ++c)
                            for (int t = 0; t < kKeyBlock; ++t)
                                block[static_cast<size_t>(c) * kKeyBlock + t] = first + t < until
                                        ? headKeys[static_cast<size_t>(first + t - from) * d + c]
                                        : 0.0f;
                        kernels::toHalves(block.data(), block.size(),
                                          keysBlocked + (static_cast<size_t>(h) * room + first) * headDim);
                    }
                    uint16_t *headValues = valuesByHead + static_cast<size_t>(h) * positions * headDim;
                    for (int t = from; t < until; ++t)
                        kernels::toHalves(values + static_cast<size_t>(t - from) * d + static_cast<size_t>(h) * headDim,
                                          headDim, headValues + static_cast<size_t>(t) * headDim);
                }
            },
            1);
}

} // namespace

WhisperModel::DecoderState WhisperModel::startDecoder(const std::vector<float> &encoderStates, int cachePositions) const
{
    const int d = m_config.dModel, headDim = d / m_config.decoderHeads;
    const int positions = static_cast<int>(encoderStates.size() / d);
    if (positions < 1 || positions > kSourcePositions || encoderStates.size() != static_cast<size_t>(positions) * d)
        fail(QStringLiteral("The encoder's states do not fit the decoder: %1 values").arg(encoderStates.size()));
    DecoderState state;
    state.sourcePositions = positions;
    state.capacity = cachePositions > 0 ? std::min(cachePositions, m_config.maxTargetPositions) : m_config.maxTargetPositions;
    const int room = keyRoom(positions);
    // Weights in halves: the keys and values are made a block of positions at a time, each block
    // rounded into the state before the next (the floats of a whole window would be the largest
    // buffer of the start).
    const bool halves = !m_decoderLayers.empty() && m_decoderLayers.front().fc1.half;
    const int blockRows = halves ? std::min(positions, kCrossBlockRows) : positions;
    std::vector<float> keys(static_cast<size_t>(blockRows) * d), values(keys.size());
    const std::unique_ptr<float[]> widened = unfilled(static_cast<size_t>(d) * d);
    for (const Layer &layer : m_decoderLayers) {
        if (layer.fc1.half) {
            std::vector<uint16_t> keysHalf(static_cast<size_t>(room) * d), valuesHalf(static_cast<size_t>(positions) * d);
            for (int from = 0; from < positions; from += blockRows) {
                const int rows = std::min(blockRows, positions - from);
                const float *source = encoderStates.data() + static_cast<size_t>(from) * d;
                apply(layer.cross.k, source, rows, keys.data(), Epilogue::None, widened.get());
                apply(layer.cross.v, source, rows, values.data(), Epilogue::None, widened.get());
                storeCrossHalves(keys.data(), values.data(), from, rows, positions, d, headDim, keysHalf.data(),
                                 valuesHalf.data());
            }
            state.crossKeysHalf.push_back(std::move(keysHalf));
            state.crossValuesHalf.push_back(std::move(valuesHalf));
        } else {
            apply(layer.cross.k, encoderStates.data(), positions, keys.data(), Epilogue::None, widened.get());
            apply(layer.cross.v, encoderStates.data(), positions, values.data(), Epilogue::None, widened.get());
            std::vector<float> keysBlocked(static_cast<size_t>(room) * d), valuesByHead(values.size());
            storeCrossKeys(keys.data(), positions, d, headDim, keysBlocked.data());
            storeCrossValues(values.data(), positions, d, headDim, valuesByHead.data());
            state.crossKeys.push_back(std::move(keysBlocked));
            state.crossValues.push_back(std::move(valuesByHead));
        }
        state.selfKeys.emplace_back(static_cast<size_t>(state.capacity) * d);
        state.selfValues.emplace_back(static_cast<size_t>(state.capacity) * d);
    }
    return state;
}

const std::vector<float> &WhisperModel::decode(DecoderState &state, const std::vector<int> &tokens,
                                        std::vector<float> *alignment) const
{
    const int d = m_config.dModel, heads = m_config.decoderHeads, headDim = d / heads;
    const int m = static_cast<int>(tokens.size()), maxTarget = m_config.maxTargetPositions;
    // The self-attention cache's room: its keys' rows are this many positions long.
    const int capacity = state.capacity > 0 ? state.capacity : maxTarget;
    if (m == 0 || state.length + m > capacity || static_cast<int>(state.selfKeys.size()) != m_config.decoderLayers
        || state.selfKeys.front().size() != static_cast<size_t>(capacity) * d)
        fail(QStringLiteral("The decoder was asked for more than %1 positions").arg(capacity));
    const float scale = 1.0f / std::sqrt(static_cast<float>(headDim));
    const int sources = state.sourcePositions, room = keyRoom(sources);

    const size_t rows = static_cast<size_t>(m) * d;
    for (std::vector<float> *buffer : {&state.x, &state.normed, &state.q, &state.k, &state.attended})
        buffer->resize(rows);
    state.ffn.resize(static_cast<size_t>(m) * m_config.decoderFfnDim);
    float *x = state.x.data(), *normed = state.normed.data(), *q = state.q.data(), *k = state.k.data();
    float *attended = state.attended.data(), *ffn = state.ffn.data();
    for (int i = 0; i < m; ++i) {
        const int token = tokens[i];
        if (token < 0 || token >= m_config.vocabSize)
            fail(QStringLiteral("Token %1 lies outside the vocabulary").arg(token));
        const float *position = m_decoderPositions + static_cast<size_t>(state.length + i) * d;
        const uint16_t *embedding = textRow(state, token);
        for (int j = 0; j < d; ++j)
            x[static_cast<size_t>(i) * d + j] = kernels::halfToFloat(embedding[j]) + position[j];
    }

    const size_t alignmentStart = alignment ? alignment->size() : 0;
    if (alignment)
        alignment->resize(alignmentStart + static_cast<size_t>(m) * m_alignmentHeads.size() * kSourcePositions, 0.0f);
    const size_t scoreRoom = std::max(kSourcePositions, maxTarget);
    // One piece per (token, head): attention over the first `visible(token)` positions. The self
    // keys are stored by dimension (row stride `capacity`) and its values by position; the
    // encoder's as the state describes. `layerIndex` >= 0 (the cross-attention) hands each head's
    // weights to the alignment when asked for.
    const auto attendHeads = [&](const auto *keys, const auto *values, int finalVisible, bool causal, int layerIndex) {
        parallelFor(
                m * heads,
                [&](int begin, int end) {
                    std::vector<float> &scores = scratch(scoreRoom);
                    for (int piece = begin; piece < end; ++piece) {
                        const int i = piece / heads, h = piece % heads;
                        const int visible = causal ? finalVisible - (m - 1 - i) : finalVisible;
                        const size_t offset = static_cast<size_t>(i) * d + h * headDim;
                        if (layerIndex < 0) {
                            kernels::keyScores(q + offset, keys + static_cast<size_t>(h) * headDim * capacity,
                                               capacity, headDim, visible, scale, scores.data());
                            kernels::softmax(scores.data(), visible);
                            kernels::weightedValues(scores.data(), values + h * headDim, d, headDim, visible,
                                                    attended + offset);
                        } else {
                            const auto *headKeys = keys + static_cast<size_t>(h) * room * headDim;
                            for (int first = 0; first < visible; first += kKeyBlock)
                                kernels::keyScores(q + offset, headKeys + static_cast<size_t>(first) * headDim,
                                                   kKeyBlock, headDim, std::min(kKeyBlock, visible - first), scale,
                                                   scores.data() + first);
                            kernels::softmax(scores.data(), visible);
                            kernels::weightedValues(scores.data(),
                                                    values + static_cast<size_t>(h) * sources * headDim,
                                                    headDim, headDim, visible, attended + offset);
                        }
                        if (!alignment || layerIndex < 0)
                            continue;
                        for (size_t a = 0; a < m_alignmentHeads.size(); ++a)
                            if (m_alignmentHeads[a] == std::make_pair(layerIndex, h))
                                std::copy_n(scores.data(), sources,
                                            alignment->data() + alignmentStart
                                                    + (static_cast<size_t>(i) * m_alignmentHeads.size() + a)
                                                            * kSourcePositions);
                    }
                },
                1);
    };

    for (int layerIndex = 0; layerIndex < static_cast<int>(m_decoderLayers.size()); ++layerIndex) {
        const Layer &layer = m_decoderLayers[layerIndex];
        float *cacheK = state.selfKeys[layerIndex].data();
        float *cacheV = state.selfValues[layerIndex].data();
        float *newValues = cacheV + static_cast<size_t>(state.length) * d;

        // Causal self-attention over the cache.
        layerNorm(layer.selfNorm, x, m, normed);
        if (m == 1) {
            applyRow({{&layer.self.q, normed, q}, {&layer.self.k, normed, k}, {&layer.self.v, normed, newValues}});
        } else {
            apply(layer.self.q, normed, m, q);
            apply(layer.self.k, normed, m, k);
            apply(layer.self.v, normed, m, newValues);
        }
        storeKeysByDimension(k, m, d, headDim, cacheK, capacity, state.length);
        attendHeads(cacheK, cacheV, state.length + m, true, -1);
        apply(layer.self.out, attended, m, x, Epilogue::Accumulate);

        // Attention over the encoder's states.
        layerNorm(layer.crossNorm, x, m, normed);
        apply(layer.cross.q, normed, m, q);
        if (state.crossKeysHalf.empty())
            attendHeads(state.crossKeys[layerIndex].data(), state.crossValues[layerIndex].data(), sources,
                        false, layerIndex);
        else
            attendHeads(state.crossKeysHalf[layerIndex].data(), state.crossValuesHalf[layerIndex].data(),
                        sources, false, layerIndex);
        apply(layer.cross.out, attended, m, x, Epilogue::Accumulate);

        layerNorm(layer.ffnNorm, x, m, normed);
        apply(layer.fc1, normed, m, ffn, Epilogue::Gelu);
        apply(layer.fc2, ffn, m, x, Epilogue::Accumulate);
    }
    state.length += m;

    // The output projection shares the token embedding.
    float *last = normed;
    layerNorm(m_decoderNorm, x + static_cast<size_t>(m - 1) * d, 1, last);
    state.logits.resize(m_config.vocabSize);
    if (state.pickOnly && m_coarseRows > 0) {
        pickableLogits(state, last);
        return state.logits;
    }
    exactLogits(state, last);
    return state.logits;
}

const uint16_t *WhisperModel::textRow(DecoderState &state, int token) const
{
    const int d = m_config.dModel;
    if (m_tokenEmbeddingHalf)
        return m_tokenEmbeddingHalf + static_cast<size_t>(token) * d;
    if (token >= m_coarseRows)
        return m_otherRowsHalf.data() + static_cast<size_t>(token - m_coarseRows) * d;
    if (!state.allTextRows.empty())
        return state.allTextRows.data() + static_cast<size_t>(token) * d;
    if (state.rowSlot.empty())
        state.rowSlot.assign(m_coarseRows, -1);
    int &slot = state.rowSlot[token];
    if (slot < 0) {
        slot = static_cast<int>(state.readRows.size() / d);
        state.readRows.resize(state.readRows.size() + d);
        m_embeddingRows.read(token, 1, state.readRows.data() + static_cast<size_t>(slot) * d);
    }
    return state.readRows.data() + static_cast<size_t>(slot) * d;
}

void WhisperModel::exactLogits(DecoderState &state, const float *last) const
{
    const int d = m_config.dModel, vocab = m_config.vocabSize;
    float *logits = state.logits.data();
    if (m_tokenEmbeddingHalf) {
        const Linear output{m_tokenEmbedding, m_tokenEmbeddingHalf, nullptr, d, vocab};
        applyRow({{&output, last, logits}});
        return;
    }
    // The text tokens' rows from the file: a window's first step (the no-speech probability) reads
    // them a stretch at a time on each worker, and only a second such step (an attempt at a
    // temperature, every step of which reads every logit) keeps them for the window.
    const int text = m_coarseRows;
    if (++state.exactSteps >= 2 && state.allTextRows.empty()) {
        state.allTextRows.resize(static_cast<size_t>(text) * d);
        parallelFor(
                text,
                [&](int begin, int end) {
                    m_embeddingRows.read(begin, end - begin, state.allTextRows.data() + static_cast<size_t>(begin) * d);
                },
                256);
    }
    constexpr int kRowsPerUnit = 64;
    const int textUnits = (text + kRowsPerUnit - 1) / kRowsPerUnit;
    parallelFor(
            textUnits,
            [&](int begin, int end) {
                const int from = begin * kRowsPerUnit, to = std::min(text, end * kRowsPerUnit);
                if (!state.allTextRows.empty()) {
                    kernels::matVecHalf(state.allTextRows.data(), last, d, from, to, logits, false);
                    return;
                }
                std::vector<uint16_t> rows(static_cast<size_t>(kRowsPerUnit) * d);
                for (int first = from; first < to; first += kRowsPerUnit) {
                    const int count = std::min(kRowsPerUnit, to - first);
                    m_embeddingRows.read(first, count, rows.data());
                    kernels::matVecHalf(rows.data(), last, d, 0, count, logits + first, false);
                }
            },
            1);
    kernels::matVecHalf(m_otherRowsHalf.data(), last, d, 0, vocab - text, logits + text, false);
}

void WhisperModel::buildCoarseText()
{
    // The text tokens' rows (those before the end of text), each rounded to whole steps of its own
    // largest magnitude / 127. (In four bits, steps of a row's largest / 7, the bound let through
    // nearly every row.)
    const int d = m_config.dModel, vocab = m_config.vocabSize, rows = std::min(m_config.eosTokenId, vocab);
    // A row's integer sum reaches d * 127 * 8191, which 32 bits hold up to 2,064 dimensions (the
    // largest Whisper has 1,280); a wider model's steps read every logit exactly, over the whole
    // projection held in halves.
    if (rows <= 0 || d > 2048) {
        m_tokenEmbeddingHalf = m_weights->halfTensor(QStringLiteral("model.decoder.embed_tokens.weight"), {vocab, d});
        return;
    }
    // The text tokens' rows are held in their coarse copy alone: a step reads the few it needs
    // exactly from the file (a second copy of the largest matrix, 53 MB for base, is not kept).
    m_otherRowsHalf.resize(static_cast<size_t>(vocab - rows) * d);
    m_embeddingRows.read(rows, vocab - rows, m_otherRowsHalf.data());
    m_coarseText.resize(static_cast<size_t>(rows) * d);
    m_coarseScales.resize(rows);
    m_coarseMass.resize(rows);
    constexpr int kRowsRead = 64;
    parallelFor(
            (rows + kRowsRead - 1) / kRowsRead,
            [&](int beginRead, int endRead) {
                std::vector<float> row(d);
                std::vector<uint16_t> halves(static_cast<size_t>(kRowsRead) * d);
                const int begin = beginRead * kRowsRead, end = std::min(rows, endRead * kRowsRead);
                for (int r = begin; r < end; ++r) {
                    if ((r - begin) % kRowsRead == 0)
                        m_embeddingRows.read(r, std::min(kRowsRead, end - r), halves.data());
                    kernels::toFloats(halves.data() + static_cast<size_t>((r - begin) % kRowsRead) * d, d, row.data());
                    float largest = 0.0f;
                    for (float v : row)
                        largest = std::max(largest, std::abs(v));
                    const float step = largest / 127.0f, inverse = step > 0.0f ? 1.0f / step : 0.0f;
                    int8_t *out = m_coarseText.data() + static_cast<size_t>(r) * d;
                    int mass = 0;
                    // To nearest, halves away from zero: a loop the compiler widens (lrint was a
                    // tenth of a tiny load at one thread). |scaled| < 127.5 still.
                    for (int j = 0; j < d; ++j) {
                        const float scaled = row[j] * inverse;
                        const int q = static_cast<int>(scaled + std::copysign(0.5f, scaled));
                        out[j] = static_cast<int8_t>(q);
                        mass += q < 0 ? -q : q;
                    }
                    m_coarseScales[r] = step;
                    m_coarseMass[r] = step * static_cast<float>(mass);
                }
            },
            4);
    m_coarseLargest = 127.0f * *std::max_element(m_coarseScales.begin(), m_coarseScales.end());
    m_coarseRows = rows;
}

void WhisperModel::pickableLogits(DecoderState &state, const float *last) const
{
    const int d = m_config.dModel, vocab = m_config.vocabSize, text = m_coarseRows;
    float *logits = state.logits.data();
    // The input in integers too, in steps of its own largest magnitude / 8191.
    float largest = 0.0f, size = 0.0f;
    for (int j = 0; j < d; ++j) {
        largest = std::max(largest, std::abs(last[j]));
        size += std::abs(last[j]);
    }
    const float step = largest / 8191.0f;
    state.inputSteps.resize(d);
    for (int j = 0; j < d; ++j)
        state.inputSteps[j] = step > 0.0f ? static_cast<int16_t>(std::lrint(last[j] / step)) : 0;
    // w.x less its coarse value is (w - w~).x + w~.(x - x~), each element of a difference within
    // half a step: a row is off by at most its step / 2 * |x|_1 + the input's step / 2 * |w~|_1
    // (each half a little more for the rounding of the coarse value's own products). The exact
    // value of any row is off by its float sum's rounding, at most 2n * 2^-24 * max |w| * |x|_1:
    // every bound takes that too, so a row left coarse stays below the exact value of the best.
    const float rowSpread = 0.5005f * size, massSpread = 0.5005f * step;
    const float sumSlack = 2.0f * static_cast<float>(d) * 0x1p-24f * m_coarseLargest * size;
    state.logitLower.resize(text);
    state.logitSums.resize(text);
    float *lower = state.logitLower.data();
    int32_t *sums = state.logitSums.data();
    constexpr int kRowsPerUnit = 64;
    const int textUnits = (text + kRowsPerUnit - 1) / kRowsPerUnit;
    const int tailUnits = (vocab - text + kRowsPerUnit - 1) / kRowsPerUnit;
    parallelFor(
            textUnits + tailUnits,
            [&](int begin, int end) {
                const int from = begin * kRowsPerUnit, to = std::min(text, std::min(end, textUnits) * kRowsPerUnit);
                if (from < to) {
                    kernels::dotBytes(m_coarseText.data(), state.inputSteps.data(), d, from, to, sums);
                    for (int o = from; o < to; ++o) {
                        logits[o] = m_coarseScales[o] * step * static_cast<float>(sums[o]);
                        lower[o] = logits[o]
                                - (m_coarseScales[o] * rowSpread + m_coarseMass[o] * massSpread + sumSlack);
                    }
                }
                const int tailFrom = text + (std::max(begin, textUnits) - textUnits) * kRowsPerUnit;
                const int tailTo = std::min(vocab, text + (end - textUnits) * kRowsPerUnit);
                if (tailFrom < tailTo)
                    kernels::matVecHalf(textRow(state, tailFrom), last, d, 0, tailTo - tailFrom,
                                        logits + tailFrom, false);
            },
            1);
    // The best text token that may be picked is at least the largest lower bound among them; every
    // row whose upper bound reaches it gets its exact value. The rows that are never picked bound
    // nothing, and get their exact value too.
    constexpr float kNone = -std::numeric_limits<float>::infinity();
    for (int id : state.neverPicked)
        if (id >= 0 && id < text)
            lower[id] = kNone;
    const float floor = kernels::maximum(lower, text);
    state.exactRows.clear();
    for (int o = 0; o < text; ++o)
        if (2.0f * logits[o] - lower[o] >= floor || lower[o] == kNone)
            state.exactRows.push_back(o);
    for (int o : state.exactRows)
        kernels::matVecHalf(textRow(state, o), last, d, 0, 1, logits + o, false);
}

} // namespace murvane::whisper
