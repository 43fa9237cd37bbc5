// The engine against the numpy reference on a tiny random-weights model, and its failure modes.
#include <MurvaneWhisper/Kernels.h>
#include <MurvaneWhisper/LogMel.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/WhisperModelFixture.h>

#include <MurvaneLog/MurvaneError.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

using namespace murvane;
using namespace murvane::whisper;

namespace {

// Speech-like test audio: a gliding harmonic tone with pauses and a little noise.
std::vector<float> testAudio(double seconds, unsigned seed = 7)
{
    const int count = static_cast<int>(seconds * kSampleRate);
    std::vector<float> samples(count);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double pitch = 140.0 + 60.0 * std::sin(2 * M_PI * 0.7 * t);
        phase += 2 * M_PI * pitch / kSampleRate;
        const double envelope = std::fmod(t, 2.0) < 1.4 ? 1.0 : 0.05;
        samples[i] = static_cast<float>(envelope * 0.2
                                        * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)))
                + noise(random);
    }
    return samples;
}

std::vector<float> readFloats(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.constData(), out.size() * 4);
    return out;
}

// Largest difference relative to the largest reference magnitude.
double relativeError(const std::vector<float> &actual, const std::vector<float> &expected)
{
    double worst = 0.0, scale = 0.0;
    for (size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<double>(actual[i]) - expected[i]));
        scale = std::max(scale, std::abs(static_cast<double>(expected[i])));
    }
    return worst / std::max(scale, 1e-12);
}

// Long enough for several timestamped runs; the reference decodes without a cache, in O(n^2).
constexpr int kSampleLength = 96;

struct ReferenceCase
{
    const char *name;
    bool float16;
    double seconds;
    bool portable = false; // the plain C++ kernels, as a processor without AVX2 and F16C runs them
};

// Runs the plain kernels while it lives.
struct PortableKernelsScope
{
    explicit PortableKernelsScope(bool portable)
    {
        kernels::useKernels(portable ? kernels::KernelBuild::Portable : kernels::KernelBuild::Avx512);
    }
    ~PortableKernelsScope() { kernels::useKernels(); }
};

class EngineAgainstReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(EngineAgainstReference, LogMelEncoderLogitsAndGreedyTokensAgree)
{
    const ReferenceCase param = GetParam();
    const PortableKernelsScope kernelBuild(param.portable);
    QTemporaryDir dir;
    const QString modelDir = dir.filePath(QStringLiteral("model"));
    test::writeTinyWhisperModel(modelDir, {.float16 = param.float16, .seed = 3});
    const std::vector<float> audio = testAudio(param.seconds);
    QFile samplesFile(dir.filePath(QStringLiteral("samples.f32")));
    ASSERT_TRUE(samplesFile.open(QIODevice::WriteOnly));
    samplesFile.write(reinterpret_cast<const char *>(audio.data()), static_cast<qint64>(audio.size() * 4));
    samplesFile.close();

    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENBLAS_NUM_THREADS"), QStringLiteral("1"));
    python.setProcessEnvironment(environment);
    const QString script
            = QDir(qEnvironmentVariable("MURVANE_TEST_DATA")).filePath(QStringLiteral("reference/whisper_ref.py"));
    python.start(QStringLiteral("/usr/bin/python3"),
                 {script, modelDir, samplesFile.fileName(), dir.filePath(QStringLiteral("ref")), QStringLiteral("en"),
                  QString::number(kSampleLength)});
    ASSERT_TRUE(test::waitForFinished(python, 300000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    const auto model = WhisperModel::load(modelDir);
    WhisperRecognizer recognizer(model);
    const LogMel mel = LogMel::compute(audio.data(), static_cast<int>(audio.size()), model->config().numMelBins);
    const std::vector<float> window = mel.window(0);
    const std::vector<float> referenceMel = readFloats(dir.filePath(QStringLiteral("ref/mel.f32")));
    ASSERT_EQ(window.size(), referenceMel.size());
    EXPECT_LT(relativeError(window, referenceMel), 1e-4);

    // The encoder runs on the reference's own mel so that each stage is judged on its own.
    const std::vector<float> states = model->encode(referenceMel.data());
    const std::vector<float> referenceStates = readFloats(dir.filePath(QStringLiteral("ref/encoder.f32")));
    ASSERT_EQ(states.size(), referenceStates.size());
    EXPECT_LT(relativeError(states, referenceStates), 1e-4);
    // One layer only (what speaker embeddings read): its hidden states, before the final norm.
    const std::vector<float> firstLayer = model->encode(referenceMel.data(), WhisperModel::kSourcePositions, 1);
    const std::vector<float> referenceFirstLayer = readFloats(dir.filePath(QStringLiteral("ref/encoder-layer1.f32")));
    ASSERT_EQ(firstLayer.size(), referenceFirstLayer.size());
    EXPECT_LT(relativeError(firstLayer, referenceFirstLayer), 1e-4);

    DecodingOptions options;
    options.sampleLength = kSampleLength;
    options.language = QStringLiteral("en");
    const std::vector<int> prompt
            = recognizer.prompt(options, model->config().languageToId.value(QStringLiteral("en")));
    WhisperModel::DecoderState state = model->startDecoder(referenceStates);
    const std::vector<float> logits = model->decode(state, prompt);
    const std::vector<float> referenceLogits = readFloats(dir.filePath(QStringLiteral("ref/logits.f32")));
    ASSERT_EQ(logits.size(), referenceLogits.size());
    EXPECT_LT(relativeError(logits, referenceLogits), 1e-4);

    // Audio that ends early in its window: the encoder over the positions it reaches, and the
    // decoder attending to those only.
    constexpr int shortPositions = 64;
    const std::vector<float> shortStates = model->encode(referenceMel.data(), shortPositions);
    const std::vector<float> referenceShortStates = readFloats(dir.filePath(QStringLiteral("ref/encoder_short.f32")));
    ASSERT_EQ(shortStates.size(), referenceShortStates.size());
    EXPECT_LT(relativeError(shortStates, referenceShortStates), 1e-4);
    WhisperModel::DecoderState shortState = model->startDecoder(referenceShortStates);
    EXPECT_EQ(shortState.sourcePositions, shortPositions);
    std::vector<float> shortAlignment;
    const std::vector<float> shortLogits = model->decode(shortState, prompt, &shortAlignment);
    EXPECT_LT(relativeError(shortLogits, readFloats(dir.filePath(QStringLiteral("ref/logits_short.f32")))), 1e-4);
    // The alignment keeps its 1500 columns, zero past the positions attended to.
    ASSERT_EQ(shortAlignment.size(), prompt.size() * model->alignmentHeads().size() * 1500);
    for (size_t row = 0; row < shortAlignment.size() / 1500; ++row)
        EXPECT_TRUE(std::all_of(shortAlignment.begin() + row * 1500 + shortPositions,
                                shortAlignment.begin() + (row + 1) * 1500, [](float w) { return w == 0.0f; }));

    WhisperModel::DecoderState referenceDecoder = model->startDecoder(referenceStates);
    const WindowDecoding decoding = recognizer.decodeWindow(referenceDecoder, prompt, options, 0.0f, 1);
    QFile tokensFile(dir.filePath(QStringLiteral("ref/tokens.json")));
    ASSERT_TRUE(tokensFile.open(QIODevice::ReadOnly));
    std::vector<int> referenceTokens;
    for (const QJsonValue &v :
         QJsonDocument::fromJson(tokensFile.readAll()).object().value(QStringLiteral("tokens")).toArray())
        referenceTokens.push_back(v.toInt());
    EXPECT_FALSE(referenceTokens.empty());
    EXPECT_EQ(decoding.tokens, referenceTokens);
}

INSTANTIATE_TEST_SUITE_P(Models, EngineAgainstReference,
                         ::testing::Values(ReferenceCase{"float32", false, 12.0}, ReferenceCase{"float16", true, 4.5},
                                           ReferenceCase{"float16PlainKernels", true, 4.5, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A float32 checkpoint of `shape` in `dir`; returns its folder.
QString writeModel(const QTemporaryDir &dir, const test::TinyWhisperModel &shape)
{
    const QString modelDir = dir.filePath(QStringLiteral("model"));
    test::writeTinyWhisperModel(modelDir, shape);
    return modelDir;
}

// Bytes of `path` this process holds in memory through its mappings of the file.
qint64 residentBytesOfMappedFile(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray wanted = QFileInfo(path).canonicalFilePath().toUtf8();
    qint64 bytes = 0;
    bool inside = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-')) // a mapping's header: range perms offset dev inode [path]
            inside = fields.size() >= 6 && line.endsWith(wanted);
        else if (inside && line.startsWith("Rss:"))
            bytes += fields.value(1).toLongLong() * 1024;
    }
    return bytes;
}

} // namespace

// The hub's checkpoints are float32: a loaded model keeps every matrix in halves, so once it has
// encoded and decoded, the process holds next to none of the downloaded file's pages (reading the
// encoder's matrices from the file kept twice their halves' size resident).
// One worker takes a window's products whole (through the matrix library over the weight widened
// first), several take pieces of them (the halves widened inside the product): the same states and
// the same decoder start either way, but for the order of the sums.
TEST(HalfPrecisionWeights, OneWorkerAndSeveralEncodeTheSameStates)
{
    QTemporaryDir dir;
    const auto model = WhisperModel::load(writeModel(dir, {.dModel = 64, .encoderLayers = 2}));
    const std::vector<float> audio = testAudio(3.0);
    const std::vector<float> mel = LogMel::compute(audio.data(), static_cast<int>(audio.size()), 80).window(0);
    const auto run = [&](int threads) {
        setThreadCount(threads);
        std::vector<float> states = model->encode(mel.data());
        WhisperModel::DecoderState state = model->startDecoder(states);
        std::vector<float> logits = model->decode(state, {model->config().decoderStartTokenId, 5, 9});
        return std::pair{std::move(states), std::move(logits)};
    };
    const auto [oneStates, oneLogits] = run(1);
    const auto [severalStates, severalLogits] = run(4);
    setThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    ASSERT_EQ(oneStates.size(), severalStates.size());
    EXPECT_LT(relativeError(severalStates, oneStates), 1e-5) << "encoder states at 4 workers against 1";
    EXPECT_LT(relativeError(severalLogits, oneLogits), 1e-5) << "a prompt's logits at 4 workers against 1";
}

TEST(HalfPrecisionWeights, AFloat32CheckpointLeavesTheFilesMatricesOutOfMemoryAfterARun)
{
    QTemporaryDir dir;
    const QString modelDir
            = writeModel(dir, {.dModel = 256, .encoderLayers = 4, .decoderLayers = 1, .ffnDim = 1024});
    const QString file = QDir(modelDir).filePath(QStringLiteral("model.safetensors"));

    const auto model = WhisperModel::load(modelDir);
    const std::vector<float> window = LogMel::compute(testAudio(3.0).data(), 3 * kSampleRate, 80).window(0);
    const std::vector<float> states = model->encode(window.data());
    WhisperModel::DecoderState state = model->startDecoder(states);
    model->decode(state, {model->config().decoderStartTokenId});

    // The encoder's matrices alone: four layers of q, k, v, out (d x d) and fc1, fc2 (d x ffn).
    const qint64 encoderMatrixBytes = 4LL * (4 * 256 * 256 + 2 * 256 * 1024) * 4;
    const qint64 resident = residentBytesOfMappedFile(file);
    ASSERT_GE(resident, 0);
    // What may stay: the positions, biases and norms read in place, and their neighbouring pages.
    EXPECT_LT(resident, encoderMatrixBytes / 2) << "of a file of " << QFileInfo(file).size() << " bytes";
    EXPECT_GT(model->weights().convertedBytes(), encoderMatrixBytes / 2);
}

namespace {

long statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

// Rounding a float32 tensor must not hold all of its floats beside its halves: the token
// embedding alone is 80 MB of floats for tiny, more than the rest of the model together.
TEST(HalfPrecisionWeights, LoadingNeverHoldsAWholeTensorsFloatsBesideItsHalves)
{
    QTemporaryDir dir;
    const QString modelDir = writeModel(dir, {.dModel = 256, .vocabSize = 40000}); // a 41 MB embedding
    const qint64 embeddingFloatBytes = 40000LL * 256 * 4;

    const SafeTensors weights(QDir(modelDir).filePath(QStringLiteral("model.safetensors")));
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        GTEST_SKIP() << "this kernel does not let the peak resident size be reset";
    clear.close();
    const long before = statusKilobytes("VmRSS:");
    ASSERT_NE(weights.halfTensor(QStringLiteral("model.decoder.embed_tokens.weight"), {40000, 256}), nullptr);
    const long peak = statusKilobytes("VmHWM:"), after = statusKilobytes("VmRSS:");
    ASSERT_GT(before, 0);
    // What stays is the halves; the way there may add a few stretches of floats.
    EXPECT_LT((peak - after) * 1024LL, embeddingFloatBytes / 4)
            << "peak " << peak << " kB, kept " << after << " kB, from " << before << " kB";
}

namespace {

double logSumExp(const std::vector<float> &logits)
{
    const float largest = *std::max_element(logits.begin(), logits.end());
    double sum = 0.0;
    for (float v : logits)
        sum += std::exp(static_cast<double>(v) - largest);
    return largest + std::log(sum);
}

} // namespace

// A greedy step reads a coarse copy of the text tokens' rows of the output projection and makes
// exact every logit a pick can land on: the largest text token the caller may pick (its suppressed
// tokens aside), the suppressed ones themselves, and every token after the text. The rest stay
// below the largest, and the log-sum-exp over all of them stays where the exact one is.
TEST(PickOnlyDecoding, EveryLogitAPickOrTheTimestampRuleReadsIsExact)
{
    QTemporaryDir dir;
    const auto model = WhisperModel::load(writeModel(dir, {.dModel = 64, .vocabSize = 4000}));
    const ModelConfig &c = model->config();
    const int text = c.eosTokenId, vocab = c.vocabSize;
    ASSERT_GT(text, 2000);
    const std::vector<float> audio = testAudio(3.0);
    const std::vector<float> states
            = model->encode(LogMel::compute(audio.data(), static_cast<int>(audio.size()), 80).window(0).data());
    WhisperModel::DecoderState exact = model->startDecoder(states), coarse = model->startDecoder(states);
    coarse.pickOnly = true;
    int token = c.decoderStartTokenId, coarseRows = 0;
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        const std::vector<float> full = model->decode(exact, {token});
        // The caller suppresses the three largest text tokens of this step.
        std::vector<int> order(text);
        std::iota(order.begin(), order.end(), 0);
        std::partial_sort(order.begin(), order.begin() + 4, order.end(),
                          [&](int a, int b) { return full[a] > full[b]; });
        coarse.neverPicked = {order[0], order[1], order[2]};
        const std::vector<float> &picked = model->decode(coarse, {token});
        for (int id : {order[0], order[1], order[2], order[3]})
            EXPECT_EQ(picked[id], full[id]) << "text token " << id;
        for (int id = text; id < vocab; ++id)
            ASSERT_EQ(picked[id], full[id]) << "token " << id;
        for (int id = 0; id < text; ++id)
            if (picked[id] != full[id]) {
                ++coarseRows;
                ASSERT_LT(picked[id], full[order[3]]) << "text token " << id;
            }
        EXPECT_NEAR(logSumExp(std::vector<float>(picked.begin(), picked.end())), logSumExp(full), 1e-3);
        token = order[step % 4];
    }
    // Most rows were read coarse.
    EXPECT_GT(coarseRows, 12 * text / 2);
}

// A window's state holds a self-attention cache for the tokens it may be fed, not for the model's
// every position: the same logits to the bit as a state with room for all of them, a prompt fed at
// once and then one token a step, and a clear error past its room (nothing written beyond it).
TEST(DecoderState, ACacheSizedForTheWindowDecodesAsAFullOneAndRefusesMore)
{
    QTemporaryDir dir;
    const auto model = WhisperModel::load(writeModel(dir, {.dModel = 64}));
    const ModelConfig &c = model->config();
    ASSERT_GT(c.maxTargetPositions, 16);
    const std::vector<float> audio = testAudio(3.0);
    const std::vector<float> states
            = model->encode(LogMel::compute(audio.data(), static_cast<int>(audio.size()), 80).window(0).data());
    const std::vector<int> prompt{c.decoderStartTokenId, 5, 9};
    constexpr int kRoom = 8;
    for (const bool pickOnly : {false, true}) {
        SCOPED_TRACE(pickOnly ? "pick-only steps" : "exact steps");
        WhisperModel::DecoderState full = model->startDecoder(states), sized = model->startDecoder(states, kRoom);
        ASSERT_EQ(full.capacity, c.maxTargetPositions);
        ASSERT_EQ(sized.capacity, kRoom);
        full.pickOnly = sized.pickOnly = pickOnly;
        std::vector<int> fed = prompt;
        while (full.length < kRoom) {
            SCOPED_TRACE(full.length);
            const std::vector<float> expected = model->decode(full, fed);
            const std::vector<float> &got = model->decode(sized, fed);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t id = 0; id < got.size(); ++id)
                ASSERT_EQ(got[id], expected[id]) << "token " << id;
            fed = {static_cast<int>(std::max_element(got.begin(), got.end()) - got.begin()) % c.eosTokenId};
        }
        EXPECT_THROW(model->decode(sized, fed), CommonError);
        EXPECT_EQ(sized.length, kRoom);
        EXPECT_NO_THROW(model->decode(full, fed));
    }
    // The default and anything beyond the model's positions hold them all.
    EXPECT_EQ(model->startDecoder(states, c.maxTargetPositions + 50).capacity, c.maxTargetPositions);
}
