/*
 * Runs the front part of a wav2vec 2.0 network on the CPU and turns 16 kHz samples into one row of
 * hidden states per 20 ms. load checks the configuration first, then copies the weights out of the
 * checkpoint, rearranging the convolution kernels so that inference comes down to plain matrix
 * products. encode cuts a recording into windows and hands each to encodeWindow, which takes it
 * through convolutions, projection, positional convolution and transformer layers. Inference only
 * reads the weights, so a loaded model does not change between windows. The two halves depend on
 * each other: encodeWindow relies on the layouts load produces, and encode on the step of 320
 * samples that load enforces.
 */
#include "VoiceExperiments/Wav2Vec2Voice.h"

#include "MurvaneLog/MurvaneError.h"
#include <MurvaneWhisper/Checkpoint.h>
#include <MurvaneWhisper/Kernels.h>
#include <MurvaneWhisper/Parallel.h>
#include <MurvaneWhisper/WhisperError.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cblas.h>

#include <algorithm>
#include <cmath>

namespace murvane::diarization {

namespace {

// The rate is assumed, not checked: nothing here resamples, so samples at another rate would give
// rows that no longer stand for 20 ms.
constexpr int kWav2Vec2Rate = 16000;
// 320000 samples, a multiple of the 320-sample step. A full window therefore covers exactly 1000
// steps and the next one starts on the 20 ms grid; a length that is not a multiple would shift the
// rows against time from window to window.
constexpr std::size_t kWav2Vec2Window = 20 * kWav2Vec2Rate;
// One second. Since a shorter rest is merged into the window before it, a window can grow to just
// under 21 s.
constexpr std::size_t kWav2Vec2ShortestRest = kWav2Vec2Rate;

// A missing key, or one that is not an array, gives an empty list, which the shape check in load
// rejects.
std::vector<int> configList(const QJsonObject &config, const char *key)
{
    std::vector<int> values;
    for (const QJsonValue &value : config.value(QLatin1String(key)).toArray())
        values.push_back(value.toInt());
    return values;
}

// Copies the tensor, since the mapping it points into ends when load returns. The element count is
// the product of the shape, so the shape passed must be the tensor's real one: {768, 512} copies
// 393216 floats.
std::vector<float> weightCopy(const whisper::SafeTensors &tensors, const QString &name,
                              const std::vector<int64_t> &shape)
{
    const float *data = tensors.tensor(name, shape);
    std::size_t count = 1;
    for (int64_t d : shape)
        count *= std::size_t(d);
    return std::vector<float>(data, data + count);
}

// y[rows][out] = x[rows][in] * w[out][in]^T (+ bias), in pieces of rows on the engine's workers.
void project(const float *x, int rows, int in, const std::vector<float> &w, const std::vector<float> &bias, int out,
             float *y)
{
    // Each worker multiplies its own range of rows and writes only those rows of y, so no locking
    // is needed. The product overwrites y, which must not overlap x.
    whisper::parallelFor(
            rows,
            [&](int begin, int end) {
                float *o = y + std::size_t(begin) * std::size_t(out);
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, end - begin, out, in, 1.0f,
                            x + std::size_t(begin) * std::size_t(in), in, w.data(), in, 0.0f, o, out);
                // An empty bias means none; otherwise it needs one value per output column.
                if (!bias.empty())
                    for (int r = 0; r < end - begin; ++r)
                        for (int c = 0; c < out; ++c)
                            o[std::size_t(r) * std::size_t(out) + std::size_t(c)] += bias[std::size_t(c)];
            },
            32);
}

// Layer norm in place: each row is brought to zero mean and unit variance by itself, then scaled
// and shifted per dimension by the learned weight and bias. Rows do not influence each other,
// which is why they can be split among workers.
void normaliseRows(float *x, int rows, int dims, const std::vector<float> &weight, const std::vector<float> &bias,
                   float eps)
{
    whisper::parallelFor(
            rows,
            [&](int begin, int end) {
                for (int r = begin; r < end; ++r) {
                    float *row = x + std::size_t(r) * std::size_t(dims);
                    // Summed in double so that rounding does not build up over a wide row.
                    double sum = 0, squares = 0;
                    for (int k = 0; k < dims; ++k)
                        sum += row[k];
                    const double mean = sum / dims;
                    for (int k = 0; k < dims; ++k)
                        squares += (row[k] - mean) * (row[k] - mean);
                    // eps sits inside the root, so a row of equal values divides by a small number
                    // rather than zero and comes out as just the bias.
                    const double scale = 1.0 / std::sqrt(squares / dims + eps);
                    for (int k = 0; k < dims; ++k)
                        row[k] = float((row[k] - mean) * scale) * weight[std::size_t(k)] + bias[std::size_t(k)];
                }
            },
            16);
}

void geluInPlace(std::vector<float> &x)
{
    // The work is split into blocks of 4096 values, rounded up, and the last block is cut at the
    // end of the vector. 10000 values make 14095 / 4096 = 3 blocks, the third running from 8192 to
    // 10000; an empty vector makes none.
    whisper::parallelFor(
            int((x.size() + 4095) / 4096),
            [&](int begin, int end) {
                const std::size_t first = std::size_t(begin) * 4096;
                const std::size_t last = std::min(x.size(), std::size_t(end) * 4096);
                whisper::kernels::gelu(x.data() + first, last - first);
            },
            1);
}

} // namespace

Wav2Vec2VoiceModel::~Wav2Vec2VoiceModel() = default;

// Validates everything the later arithmetic divides by or indexes with before it opens the
// weights, then copies only the first `layers` transformer layers. The result is shared as const,
// so its holders can run it but not alter it.
std::shared_ptr<const Wav2Vec2VoiceModel> Wav2Vec2VoiceModel::load(const QString &folder, int layers)
{
    const QDir dir(folder);
    QFile configFile(dir.filePath(QStringLiteral("config.json")));
    if (!configFile.open(QIODevice::ReadOnly))
        whisper::failDamaged(QStringLiteral("The model file config.json is missing or cannot be read"));
    QJsonParseError parseError;
    const QJsonObject json = QJsonDocument::fromJson(configFile.readAll(), &parseError).object();
    // A failed parse leaves an empty object, so nothing has been read from it by the time the
    // error is reported.
    if (parseError.error != QJsonParseError::NoError)
        whisper::failDamaged(
                QStringLiteral("The model file config.json is malformed: %1").arg(parseError.errorString()));

    // The constructor is private, which std::make_shared could not call; a member function can.
    std::shared_ptr<Wav2Vec2VoiceModel> model(new Wav2Vec2VoiceModel);
    Config &c = model->m_config;
    c.convDims = configList(json, "conv_dim");
    c.convKernels = configList(json, "conv_kernel");
    c.convStrides = configList(json, "conv_stride");
    // A missing or non-numeric size reads as 0, which the shape check below turns into an error.
    // Only layer_norm_eps has a default to run with.
    c.hidden = json.value(QLatin1String("hidden_size")).toInt();
    c.heads = json.value(QLatin1String("num_attention_heads")).toInt();
    c.ffn = json.value(QLatin1String("intermediate_size")).toInt();
    c.posKernel = json.value(QLatin1String("num_conv_pos_embeddings")).toInt();
    c.posGroups = json.value(QLatin1String("num_conv_pos_embedding_groups")).toInt();
    c.layerNormEps = float(json.value(QLatin1String("layer_norm_eps")).toDouble(1e-5));
    // Used only as the upper bound for `layers`; the configuration keeps the number of layers that
    // are run.
    const int available = json.value(QLatin1String("num_hidden_layers")).toInt();
    c.layers = layers;
    // The product of the strides is the number of samples between two output rows. The usual
    // strides 5, 2, 2, 2, 2, 2, 2 give 320, which is 20 ms at 16 kHz.
    int stride = 1;
    for (int s : c.convStrides)
        stride *= s;
    // The divisibility tests let the heads and the positional groups split the hidden columns
    // evenly, and the equal list lengths let one index serve all three lists. The stride has to be
    // 320 because encode places rows by that step.
    const bool shaped = !c.convDims.empty() && c.convDims.size() == c.convKernels.size()
            && c.convDims.size() == c.convStrides.size() && c.hidden > 0 && c.heads > 0 && c.hidden % c.heads == 0
            && c.ffn > 0 && c.posKernel > 0 && c.posGroups > 0 && c.hidden % c.posGroups == 0 && stride == 320
            && layers >= 0 && layers <= available;
    if (!shaped)
        whisper::failDamaged(QStringLiteral("The model file config.json does not describe a wav2vec 2.0 encoder "
                                            "with 20 ms steps and %1 layers")
                                     .arg(layers));
    // encodeWindow implements this one arrangement of norms, and the loading below reads no
    // convolution biases, so another layout has to be refused here. A missing feat_extract_norm is
    // refused as well, while the two flags count as false when absent.
    const bool baseLayout = json.value(QLatin1String("feat_extract_norm")).toString() == QLatin1String("group")
            && !json.value(QLatin1String("do_stable_layer_norm")).toBool()
            && !json.value(QLatin1String("conv_bias")).toBool();
    if (!baseLayout)
        whisper::failDamaged(QStringLiteral("The model in config.json is not of the base wav2vec 2.0 layout (group "
                                            "norm, layer norm after each block, no convolution bias)"));

    const whisper::SafeTensors tensors(dir.filePath(QStringLiteral("model.safetensors")));
    // Checkpoints saved with a task head keep the encoder's tensors under "wav2vec2.", bare
    // encoders do not. One tensor's name decides for all of them.
    const QString prefix = tensors.contains(QStringLiteral("wav2vec2.feature_projection.projection.weight"))
            ? QStringLiteral("wav2vec2.")
            : QString();
    // A QString, not the lazy sum of two references: a name made from a temporary outlives it.
    const auto name = [&](const QString &rest) -> QString { return prefix + rest; };
    // The first convolution reads the waveform itself, a single channel; after that each layer's
    // output channels are the next layer's input.
    int in = 1;
    for (std::size_t i = 0; i < c.convDims.size(); ++i) {
        const int out = c.convDims[i], k = c.convKernels[i];
        const std::vector<float> w = weightCopy(
                tensors, name(QStringLiteral("feature_extractor.conv_layers.%1.conv.weight").arg(i)), {out, in, k});
        // [out][in][kernel] to [out][kernel][in]: a window of time-major rows is one contiguous row.
        std::vector<float> rearranged(w.size());
        // With in = 512 and k = 3, the weight for output 0, channel 2, kernel position 1 moves
        // from index 2 * 3 + 1 = 7 to 1 * 512 + 2 = 514.
        for (int o = 0; o < out; ++o)
            for (int ch = 0; ch < in; ++ch)
                for (int j = 0; j < k; ++j)
                    rearranged[(std::size_t(o) * std::size_t(k) + std::size_t(j)) * std::size_t(in) + std::size_t(ch)]
                            = w[(std::size_t(o) * std::size_t(in) + std::size_t(ch)) * std::size_t(k) + std::size_t(j)];
        // Stored in layer order, because encodeWindow pairs m_conv[i] with the kernel and stride
        // of the same index.
        model->m_conv.push_back(std::move(rearranged));
        in = out;
    }
    const int features = c.convDims.back();
    model->m_groupNorm = weightCopy(tensors, name(QStringLiteral("feature_extractor.conv_layers.0.layer_norm.weight")),
                                    {c.convDims[0]});
    model->m_groupNormBias = weightCopy(
            tensors, name(QStringLiteral("feature_extractor.conv_layers.0.layer_norm.bias")), {c.convDims[0]});
    model->m_projectionNorm
            = weightCopy(tensors, name(QStringLiteral("feature_projection.layer_norm.weight")), {features});
    model->m_projectionNormBias
            = weightCopy(tensors, name(QStringLiteral("feature_projection.layer_norm.bias")), {features});
    model->m_projection
            = weightCopy(tensors, name(QStringLiteral("feature_projection.projection.weight")), {c.hidden, features});
    model->m_projectionBias
            = weightCopy(tensors, name(QStringLiteral("feature_projection.projection.bias")), {c.hidden});

    // The positional convolution's weight norm (over everything but the kernel position) applied,
    // laid out [kernel][out][in of the group].
    const int group = c.hidden / c.posGroups;
    // One magnitude per kernel position, while weight_v holds the directions. Multiplying them out
    // once here spares each window the work.
    const std::vector<float> g
            = weightCopy(tensors, name(QStringLiteral("encoder.pos_conv_embed.conv.weight_g")), {1, 1, c.posKernel});
    const std::vector<float> v = weightCopy(tensors, name(QStringLiteral("encoder.pos_conv_embed.conv.weight_v")),
                                            {c.hidden, group, c.posKernel});
    model->m_position.assign(std::size_t(c.posKernel) * std::size_t(c.hidden) * std::size_t(group), 0.0f);
    for (int j = 0; j < c.posKernel; ++j) {
        // The norm of the slice at kernel position j, taken over all outputs and all inputs of the
        // group.
        double squares = 0;
        for (int o = 0; o < c.hidden; ++o)
            for (int ch = 0; ch < group; ++ch) {
                const double value
                        = v[(std::size_t(o) * std::size_t(group) + std::size_t(ch)) * std::size_t(c.posKernel)
                            + std::size_t(j)];
                squares += value * value;
            }
        // If g is 2 and the slice's norm is 4, its entries are halved. The lower bound keeps an
        // all-zero slice at zero instead of dividing by zero.
        const double scale = g[std::size_t(j)] / std::max(1e-12, std::sqrt(squares));
        // With the kernel position outermost, the rows of one group at one position lie together
        // as a [group][group] matrix that the matrix product can read in place.
        for (int o = 0; o < c.hidden; ++o)
            for (int ch = 0; ch < group; ++ch)
                model->m_position[(std::size_t(j) * std::size_t(c.hidden) + std::size_t(o)) * std::size_t(group)
                                  + std::size_t(ch)]
                        = float(v[(std::size_t(o) * std::size_t(group) + std::size_t(ch)) * std::size_t(c.posKernel)
                                  + std::size_t(j)]
                                * scale);
    }
    model->m_positionBias = weightCopy(tensors, name(QStringLiteral("encoder.pos_conv_embed.conv.bias")), {c.hidden});
    model->m_encoderNorm = weightCopy(tensors, name(QStringLiteral("encoder.layer_norm.weight")), {c.hidden});
    model->m_encoderNormBias = weightCopy(tensors, name(QStringLiteral("encoder.layer_norm.bias")), {c.hidden});
    // With `layers` 0 the loop does not run, and the model ends after the encoder's layer norm.
    for (int l = 0; l < layers; ++l) {
        const auto part = [&](const char *rest) {
            return name(QStringLiteral("encoder.layers.%1.%2").arg(l).arg(QLatin1String(rest)));
        };
        Layer layer;
        // The attention matrices are stored whole rather than per head; encodeWindow picks out a
        // head by its column offset.
        layer.q = weightCopy(tensors, part("attention.q_proj.weight"), {c.hidden, c.hidden});
        layer.k = weightCopy(tensors, part("attention.k_proj.weight"), {c.hidden, c.hidden});
        layer.v = weightCopy(tensors, part("attention.v_proj.weight"), {c.hidden, c.hidden});
        layer.out = weightCopy(tensors, part("attention.out_proj.weight"), {c.hidden, c.hidden});
        layer.qBias = weightCopy(tensors, part("attention.q_proj.bias"), {c.hidden});
        layer.kBias = weightCopy(tensors, part("attention.k_proj.bias"), {c.hidden});
        layer.vBias = weightCopy(tensors, part("attention.v_proj.bias"), {c.hidden});
        layer.outBias = weightCopy(tensors, part("attention.out_proj.bias"), {c.hidden});
        layer.up = weightCopy(tensors, part("feed_forward.intermediate_dense.weight"), {c.ffn, c.hidden});
        layer.upBias = weightCopy(tensors, part("feed_forward.intermediate_dense.bias"), {c.ffn});
        layer.down = weightCopy(tensors, part("feed_forward.output_dense.weight"), {c.hidden, c.ffn});
        layer.downBias = weightCopy(tensors, part("feed_forward.output_dense.bias"), {c.hidden});
        // The checkpoint's layer_norm follows the attention and final_layer_norm follows the
        // feed-forward; exchanging them would still load, as their shapes are equal, but give
        // wrong states.
        layer.norm = weightCopy(tensors, part("layer_norm.weight"), {c.hidden});
        layer.normBias = weightCopy(tensors, part("layer_norm.bias"), {c.hidden});
        layer.finalNorm = weightCopy(tensors, part("final_layer_norm.weight"), {c.hidden});
        layer.finalNormBias = weightCopy(tensors, part("final_layer_norm.bias"), {c.hidden});
        model->m_layers.push_back(std::move(layer));
    }
    // The mapped file goes here: the model keeps only the weights it runs.
    whisper::requireMatrixLibrary();
    return model;
}

// Works on local buffers and leaves the model untouched. The samples are standardised and the
// first convolution normalised over the whole stretch, so the same speech gives somewhat different
// rows in a different window. A stretch too short for the convolutions gives a result with its
// dims set and no rows.
VoiceStates Wav2Vec2VoiceModel::encodeWindow(const float *samples, std::size_t count) const
{
    const Config &c = m_config;
    VoiceStates states;
    states.dims = c.hidden;
    // Zero mean and unit variance over the window, as the model was trained.
    double sum = 0, squares = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += samples[i];
    const double mean = count ? sum / double(count) : 0;
    for (std::size_t i = 0; i < count; ++i)
        squares += (samples[i] - mean) * (samples[i] - mean);
    // The small constant keeps a silent or constant window finite: its samples all become 0.
    const double scale = 1.0 / std::sqrt((count ? squares / double(count) : 0) + 1e-7);
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = float((samples[i] - mean) * scale);

    // The convolutions, time-major: each output row reads `kernel` consecutive input rows.
    int channels = 1;
    // x is always rows * channels values, one row per time step; these two variables are updated
    // along with it after each convolution.
    std::size_t rows = count;
    for (std::size_t i = 0; i < m_conv.size(); ++i) {
        const int out = c.convDims[i], k = c.convKernels[i], s = c.convStrides[i];
        // This also protects the unsigned subtraction below, which would wrap around for fewer
        // rows than the kernel is wide.
        if (rows < std::size_t(k))
            return states;
        // Only kernels that fit entirely are counted. With the usual kernels 10, 3, 3, 3, 3, 2, 2,
        // one second shrinks from 16000 to 3199, 1599, 799, 399, 199, 99 and finally 49 rows, one
        // less than its 50 steps.
        const std::size_t produced = (rows - std::size_t(k)) / std::size_t(s) + 1;
        std::vector<float> y(produced * std::size_t(out));
        const std::size_t width = std::size_t(k) * std::size_t(channels);
        const float *input = x.data();
        const std::vector<float> &w = m_conv[i];
        whisper::parallelFor(
                int(produced),
                [&](int begin, int end) {
                    // The rows' windows side by side (they overlap where the kernel is wider than the stride).
                    std::vector<float> columns(std::size_t(end - begin) * width);
                    // Copying each kernel's stretch of input into a row of its own turns the
                    // convolution into one matrix product. The last stretch ends at (produced - 1)
                    // * s + k, which is never past the input's rows.
                    for (int r = begin; r < end; ++r)
                        std::copy_n(input + std::size_t(r) * std::size_t(s) * std::size_t(channels), width,
                                    columns.data() + std::size_t(r - begin) * width);
                    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, end - begin, out, int(width), 1.0f,
                                columns.data(), int(width), w.data(), int(width), 0.0f,
                                y.data() + std::size_t(begin) * std::size_t(out), out);
                },
                64);
        // Only the first convolution has this norm, and it comes before the GELU. It needs a
        // channel's values over all rows, so the work is divided by channel, each worker writing
        // only its own columns.
        if (i == 0) {
            // Group norm with a group per channel: each channel standardised over the window.
            whisper::parallelFor(
                    out,
                    [&](int begin, int end) {
                        for (int ch = begin; ch < end; ++ch) {
                            double total = 0, total2 = 0;
                            for (std::size_t r = 0; r < produced; ++r)
                                total += y[r * std::size_t(out) + std::size_t(ch)];
                            const double m = total / double(produced);
                            for (std::size_t r = 0; r < produced; ++r) {
                                const double d = y[r * std::size_t(out) + std::size_t(ch)] - m;
                                total2 += d * d;
                            }
                            // This 1e-5 belongs to the group norm and is separate from the
                            // configured layerNormEps.
                            const double inverse = 1.0 / std::sqrt(total2 / double(produced) + 1e-5);
                            for (std::size_t r = 0; r < produced; ++r) {
                                float &value = y[r * std::size_t(out) + std::size_t(ch)];
                                value = float((value - m) * inverse) * m_groupNorm[std::size_t(ch)]
                                        + m_groupNormBias[std::size_t(ch)];
                            }
                        }
                    },
                    8);
        }
        geluInPlace(y);
        x = std::move(y);
        channels = out;
        rows = produced;
    }
    // At least 1 here, since a convolution that could produce no row has already returned.
    const int T = int(rows);
    const int H = c.hidden;

    // The projection.
    normaliseRows(x.data(), T, channels, m_projectionNorm, m_projectionNormBias, c.layerNormEps);
    std::vector<float> h(std::size_t(T) * std::size_t(H));
    project(x.data(), T, channels, m_projection, m_projectionBias, H, h.data());
    x = {};

    // The positional convolution (grouped, padded by half the kernel, its last row dropped), GELU,
    // added, then the encoder's layer norm.
    {
        // With a kernel of 128, pad is 64 and row t reads frames t - 64 to t + 63. The padded
        // input would allow T + 1 rows; computing only T is what drops the last.
        const int group = H / c.posGroups, pad = c.posKernel / 2;
        std::vector<float> padded(std::size_t(T + 2 * pad) * std::size_t(H), 0.0f);
        std::copy(h.begin(), h.end(), padded.begin() + std::ptrdiff_t(std::size_t(pad) * std::size_t(H)));
        std::vector<float> position(std::size_t(T) * std::size_t(H), 0.0f);
        // For each kernel position j, the input shifted by j rows is multiplied by that position's
        // matrix and added to the result, so `position` must start at zero. The row stride H lets
        // a group work on its columns in place: with 768 columns in 16 groups, group 2 covers
        // columns 96 to 143. Groups write separate columns and can run side by side.
        whisper::parallelFor(
                c.posGroups,
                [&](int begin, int end) {
                    for (int gIndex = begin; gIndex < end; ++gIndex)
                        for (int j = 0; j < c.posKernel; ++j)
                            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, group, group, 1.0f,
                                        padded.data() + std::size_t(j) * std::size_t(H) + std::size_t(gIndex * group),
                                        H,
                                        m_position.data()
                                                + (std::size_t(j) * std::size_t(H) + std::size_t(gIndex * group))
                                                        * std::size_t(group),
                                        group, 1.0f, position.data() + std::size_t(gIndex * group), H);
                },
                1);
        // Added after all kernel positions are summed; inside that loop it would be counted once
        // per position.
        for (int t = 0; t < T; ++t)
            for (int k = 0; k < H; ++k)
                position[std::size_t(t) * std::size_t(H) + std::size_t(k)] += m_positionBias[std::size_t(k)];
        geluInPlace(position);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] += position[i];
        normaliseRows(h.data(), T, H, m_encoderNorm, m_encoderNormBias, c.layerNormEps);
    }

    // The transformer layers, each with its layer norms after the attention and the feed-forward.
    const int headDim = H / c.heads;
    // Applied as the factor of the matrix product, before the softmax; heads of 64 dimensions give
    // 1 / 8.
    const float attentionScale = 1.0f / std::sqrt(float(headDim));
    // Shared by all layers: every product into them overwrites what the layer before left.
    std::vector<float> q(h.size()), k(h.size()), v(h.size()), context(h.size()), projected(h.size());
    std::vector<float> up(std::size_t(T) * std::size_t(c.ffn));
    for (const Layer &layer : m_layers) {
        project(h.data(), T, H, layer.q, layer.qBias, H, q.data());
        project(h.data(), T, H, layer.k, layer.kBias, H, k.data());
        project(h.data(), T, H, layer.v, layer.vBias, H, v.data());
        // Each head reads and writes only its own headDim columns of the full-width matrices, so
        // the heads run in parallel without sharing output. The scores are T by T, about 4 MB for
        // the 999 rows of a 20 s window, and grow with the square of the window's length.
        whisper::parallelFor(
                c.heads,
                [&](int begin, int end) {
                    std::vector<float> scores(std::size_t(T) * std::size_t(T));
                    for (int head = begin; head < end; ++head) {
                        const std::size_t offset = std::size_t(head) * std::size_t(headDim);
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, T, T, headDim, attentionScale,
                                    q.data() + offset, H, k.data() + offset, H, 0.0f, scores.data(), T);
                        // Row t becomes the weights, summing to 1, with which step t mixes the
                        // values of all steps. No mask is needed, as the window holds no padding.
                        for (int t = 0; t < T; ++t)
                            whisper::kernels::softmax(scores.data() + std::size_t(t) * std::size_t(T), T);
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, T, headDim, T, 1.0f, scores.data(), T,
                                    v.data() + offset, H, 0.0f, context.data() + offset, H);
                    }
                },
                1);
        project(context.data(), T, H, layer.out, layer.outBias, H, projected.data());
        // The attention's output is added to its input before the norm, the order the base layout
        // was trained with; the feed-forward below does the same.
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] += projected[i];
        normaliseRows(h.data(), T, H, layer.norm, layer.normBias, c.layerNormEps);
        // The feed-forward widens each row to ffn values, applies the GELU and projects back to H,
        // without mixing time steps.
        project(h.data(), T, H, layer.up, layer.upBias, c.ffn, up.data());
        geluInPlace(up);
        project(up.data(), T, c.ffn, layer.down, layer.downBias, H, projected.data());
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] += projected[i];
        normaliseRows(h.data(), T, H, layer.finalNorm, layer.finalNormBias, c.layerNormEps);
    }
    states.rows = std::move(h);
    return states;
}

// Windows are encoded independently, with no overlap or shared context, and their rows are
// appended in order. An empty recording gives no rows.
VoiceStates Wav2Vec2VoiceModel::encode(const std::vector<float> &samples, const std::function<bool()> &cancelled) const
{
    VoiceStates states;
    states.dims = m_config.hidden;
    // 16000 / 50 = 320 samples, the same as the stride product load insists on.
    const std::size_t step = kWav2Vec2Rate / kVoiceStatesPerSecond;
    // Full windows are multiples of the step, so the rows of all windows add up to this number,
    // unless the recording is too short for a single row.
    const std::size_t wanted = samples.size() / step;
    states.rows.reserve(wanted * std::size_t(states.dims));
    for (std::size_t start = 0; start < samples.size();) {
        if (cancelled && cancelled())
            throw CancellationError();
        std::size_t end = std::min(samples.size(), start + kWav2Vec2Window);
        // 20.5 s leaves a rest of half a second and becomes one window; 21 s leaves exactly one
        // second and becomes two. A later window thus has at least a second to work with.
        if (samples.size() - end < kWav2Vec2ShortestRest)
            end = samples.size();
        const VoiceStates window = encodeWindow(samples.data() + start, end - start);
        const std::size_t rows = (end - start) / step;
        // A 20 s window has 1000 steps but, with the usual kernels, 999 rows, so step 999 repeats
        // row 998. Without the fill every later window would sit 20 ms too early. The test for
        // rows keeps count() - 1 from wrapping around when the window gave none.
        for (std::size_t r = 0; r < rows && window.count() > 0; ++r) {
            const std::size_t from = std::min(r, window.count() - 1) * std::size_t(states.dims);
            states.rows.insert(states.rows.end(), window.rows.begin() + std::ptrdiff_t(from),
                               window.rows.begin() + std::ptrdiff_t(from + std::size_t(states.dims)));
        }
        start = end;
    }
    return states;
}

} // namespace murvane::diarization
