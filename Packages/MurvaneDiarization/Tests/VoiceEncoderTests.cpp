// The trained voice encoder: its checkpoint reader (the tensors of a state dictionary and nothing
// else), its forward against the numpy reference on a small random checkpoint and on the package's
// own weights, and the stages of the diarizer around it.
#include "MurvaneDiarization/TorchCheckpoint.h"
#include "MurvaneDiarization/VoiceEncoder.h"
#include "MurvaneDiarization/VoiceEncoderDiarizer.h"

#include "ConversationFixture.h"
#include "MurvaneExtensions/DataAdditions.h"
#include "DiarizationErrorRate.h"
#include "KtuberlingVoices.h"
#include "MurvaneDiarization/DiarizationModelManager.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "ReferenceRuns.h"
#include "MurvaneTestSupport/RunTask.h"
#include <MurvaneWhisper/Kernels.h>
#include <MurvaneWhisper/WhisperError.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <span>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murvane::diarization::voice_encoder_tests {

namespace {

bool runReference(const QStringList &arguments, std::string &error)
{
    return test::runReferenceScript(QStringLiteral("ge2e_ref.py"), arguments, error);
}

using test::readFloats;
using test::relativeError;
using test::writeFloats;


// A voiced sound that glides in pitch, with a little noise.
std::vector<float> testClip(double seconds, double pitch = 160, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> samples(std::size_t(seconds * 16000));
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        phase += 2 * M_PI * (pitch + 0.5 * pitch * std::sin(double(i) / 16000)) / 16000;
        samples[i] = float(0.2 * std::sin(phase) + 0.08 * std::sin(3 * phase) + 0.04 * std::sin(5 * phase))
                + noise(random);
    }
    return samples;
}

// The weights of a checkpoint or of a wheel's, as they are, without asking whether they tell
// voices apart (random weights do not).
std::shared_ptr<const VoiceEncoderModel> weightsOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("PK"))
        bytes = Data::zipEntry(file.handle(), path, QStringLiteral("resemblyzer/pretrained.pt"), 64 << 20)
                        .value_or(QByteArray());
    return VoiceEncoderModel::fromStateDict(readTorchStateDict(bytes));
}

// What load() says of a location that is not the encoder: the file's own reason.
QString refusalOf(const QString &location)
{
    try {
        (void)VoiceEncoderModel::load(location);
    } catch (const whisper::ModelDamagedError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(loaded)");
}

// The refusal of weights read whole that cannot be the trained encoder.
QString cannotTellApart(const QString &file)
{
    return QStringLiteral("The voice encoder's file %1 holds weights that cannot tell voices apart").arg(file);
}

// The folder the suite fetched the package into, or nothing (the test then skips).
std::optional<QString> packageFolder()
{
    const QString folder = qEnvironmentVariable("MURVANE_TEST_VOICE_ENCODER");
    if (folder.isEmpty() || QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index-unreachable"))))
        return std::nullopt;
    return folder;
}

// The windows the tests run: a full one, a short one on its own frames, and two that start later.
const std::vector<std::pair<int, int>> kWindows = {{0, 160}, {40, 37}, {120, 160}, {7, 93}};

// The C++ mel and embeddings of `clip` against the reference's, on the checkpoint at `checkpoint`.
void expectForwardMatches(const QString &checkpoint, const std::vector<float> &clip)
{
    QTemporaryDir dir;
    const QString clipPath = dir.filePath(QStringLiteral("clip.f32"));
    writeFloats(clipPath, clip);
    QStringList arguments{QStringLiteral("forward"), checkpoint, clipPath, dir.filePath(QStringLiteral("mel.f32")),
                          dir.filePath(QStringLiteral("embeddings.f32"))};
    for (const auto &[start, frames] : kWindows)
        arguments << QStringLiteral("%1:%2").arg(start).arg(frames);
    std::string error;
    ASSERT_TRUE(runReference(arguments, error)) << error;

    const std::vector<float> mel = voiceEncoderMel(clip.data(), clip.size());
    const std::vector<float> expectedMel = readFloats(dir.filePath(QStringLiteral("mel.f32")));
    ASSERT_EQ(mel.size(), (1 + clip.size() / 160) * 40);
    ASSERT_EQ(mel.size(), expectedMel.size());
    EXPECT_LT(relativeError(mel, expectedMel), 1e-4);

    const auto model = weightsOf(checkpoint);
    std::vector<VoiceEncoderModel::Window> windows;
    for (const auto &[start, frames] : kWindows)
        windows.push_back({mel.data() + std::size_t(start) * 40, frames});
    const std::vector<float> embeddings = model->embedWindows(windows);
    const std::vector<float> expected = readFloats(dir.filePath(QStringLiteral("embeddings.f32")));
    ASSERT_EQ(embeddings.size(), kWindows.size() * 256);
    ASSERT_EQ(expected.size(), embeddings.size());
    for (std::size_t w = 0; w < kWindows.size(); ++w) {
        SCOPED_TRACE(w);
        const std::vector<float> row(embeddings.begin() + std::ptrdiff_t(w * 256),
                                     embeddings.begin() + std::ptrdiff_t((w + 1) * 256));
        const std::vector<float> want(expected.begin() + std::ptrdiff_t(w * 256),
                                      expected.begin() + std::ptrdiff_t((w + 1) * 256));
        EXPECT_LT(relativeError(row, want), 2e-4);
    }
}

// --- pickles written by hand ---

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray text(const QByteArray &value)
{
    return "X" + le32(quint32(value.size())) + value;
}

QByteArray integer(qint64 value)
{
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
        return "J" + le32(quint32(value));
    QByteArray bytes("\x8a\x08", 2); // LONG1 of eight bytes
    for (int i = 0; i < 8; ++i)
        bytes += char((quint64(value) >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray pickle(const QByteArray &body)
{
    return QByteArray("\x80\x02", 2) + body + ".";
}

// The three pickles before the object, as torch writes them.
QByteArray preamble()
{
    return QByteArray("\x80\x02\x8a\x0a\x6c\xfc\x9c\x46\xf9\x20\x6a\xa8\x50\x19\x2e", 15)
            + pickle("M" + QByteArray("\xe9\x03", 2)) + pickle("}" + text("little_endian") + "\x88" + "s");
}

// A float tensor over the storage "k" of `size` elements.
QByteArray tensor(qint64 offset, const QList<qint64> &shape, const QList<qint64> &strides, int size = 4)
{
    QByteArray sizes = "(", steps = "(";
    for (qint64 s : shape)
        sizes += integer(s);
    for (qint64 s : strides)
        steps += integer(s);
    return "ctorch._utils\n_rebuild_tensor_v2\n(" + QByteArray("(") + text("storage") + "ctorch\nFloatStorage\n"
            + text("k") + text("cpu") + integer(size) + "Nt" + "Q" + integer(offset) + sizes + "t" + steps + "t"
            + "\x89" + "ccollections\nOrderedDict\n)R" + "tR";
}

QByteArray storageData(const std::vector<float> &values)
{
    QByteArray bytes = pickle("](" + text("k") + "e");
    qint64 count = qint64(values.size());
    bytes += QByteArray(reinterpret_cast<const char *>(&count), 8);
    bytes += QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)));
    return bytes;
}

// A file whose object is `body`, with the storage "k" of four floats after it.
QByteArray checkpointOf(const QByteArray &body, const std::vector<float> &data = {1.5f, -2.0f, 3.0f, 4.25f})
{
    return preamble() + pickle(body) + storageData(data);
}

QByteArray stateDict(const QByteArray &entries)
{
    return "ccollections\nOrderedDict\n)R(" + entries + "u";
}

} // namespace

TEST(TorchCheckpoint, ReadsTheTensorsOfAStateDictionaryAtTheirShapeAndSteps)
{
    // A plain tensor, one at an offset, and one read through transposed steps.
    const QByteArray file = checkpointOf(stateDict(text("plain") + tensor(0, {4}, {1}) + text("tail")
                                                   + tensor(2, {2}, {1}) + text("transposed")
                                                   + tensor(0, {2, 2}, {1, 2})));
    const std::map<QString, CheckpointTensor> tensors = readTorchStateDict(file);
    ASSERT_EQ(tensors.size(), 3u);
    EXPECT_EQ(tensors.at(QStringLiteral("plain")).values, (std::vector<float>{1.5f, -2.0f, 3.0f, 4.25f}));
    EXPECT_EQ(tensors.at(QStringLiteral("tail")).values, (std::vector<float>{3.0f, 4.25f}));
    EXPECT_EQ(tensors.at(QStringLiteral("transposed")).shape, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(tensors.at(QStringLiteral("transposed")).values, (std::vector<float>{1.5f, 3.0f, -2.0f, 4.25f}));
    // The same dictionary inside a training checkpoint, beside other values.
    const QByteArray training = checkpointOf("}(" + text("step") + integer(7) + text("model_state")
                                             + stateDict(text("plain") + tensor(0, {4}, {1})) + text("lr")
                                             + "G" + QByteArray(8, '\0') + "u");
    EXPECT_EQ(readTorchStateDict(training).at(QStringLiteral("plain")).values.size(), 4u);
}

TEST(TorchCheckpoint, RefusesEveryOtherNameCallOrShape)
{
    const struct
    {
        const char *name;
        QByteArray file;
    } cases[] = {
            {"a call of os.system", checkpointOf("cos\nsystem\n(" + text("echo hi") + "tR")},
            {"eval among the tensors", checkpointOf(stateDict(text("w") + "c__builtin__\neval\n(" + text("1") + "tR"))},
            {"an object built by INST", checkpointOf("(i" + QByteArray("os\nsystem\n"))},
            {"a new-style object", checkpointOf("ccollections\nOrderedDict\n)\x81")},
            {"an ordered dictionary from arguments",
             checkpointOf("ccollections\nOrderedDict\n(" + text("x") + "tR")},
            {"a tensor past its storage", checkpointOf(stateDict(text("w") + tensor(1, {4}, {1})))},
            {"a tensor whose steps reach past its storage", checkpointOf(stateDict(text("w") + tensor(0, {2, 2}, {3, 1})))},
            {"a tensor larger than its storage by steps of zero",
             checkpointOf(stateDict(text("w") + tensor(0, {1000000}, {0})))},
            {"a storage past the end of the file",
             preamble() + pickle(stateDict(text("w") + tensor(0, {4}, {1}))) + pickle("](" + text("k") + "e")
                     + QByteArray("\xff\xff\xff\x00\x00\x00\x00\x00", 8)},
            {"a list that holds itself", checkpointOf("]q\x00h\x00" + QByteArray("a"))},
            {"no state dictionary", checkpointOf(integer(3))},
            {"another magic number", QByteArray(40, 'x')},
            {"torch's zip format", QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0')},
            {"nothing at all", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW((void)readTorchStateDict(c.file), whisper::ModelDamagedError);
    }
    // Cut anywhere, a good file is refused as damaged, never read past its end.
    const QByteArray good = checkpointOf(stateDict(text("w") + tensor(0, {4}, {1})));
    ASSERT_NO_THROW((void)readTorchStateDict(good));
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        EXPECT_THROW((void)readTorchStateDict(good.left(cut)), whisper::ModelDamagedError) << cut;
}

// A run of `count` pickle instructions that leave the stack as they found it: each keeps the list
// on top as it is.
QByteArray idleInstructions(int count)
{
    QByteArray body("]q\x00", 3);
    for (int i = 0; i < count / 2; ++i)
        body += QByteArray("h\x00" "a", 3); // the list appended to itself: no new value
    return body;
}

TEST(TorchCheckpoint, ATensorsReachIsCheckedWithoutOverflow)
{
    // Each reach below wraps past 64 bits when summed unchecked (every product alone within bounds),
    // landing before the storage or a terabyte away from it.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const std::vector<float> storage(32, 1.0f);
    const struct
    {
        const char *name;
        QByteArray tensor;
    } cases[] = {
            {"steps whose sum wraps", tensor(0, {2, 2, 2, 2, 2}, {kMax / 4, kMax / 4, kMax / 4, kMax / 4, kMax / 4}, 32)},
            {"two steps of half the range", tensor(0, {2, 2}, {kMax / 2 + 1, kMax / 2 + 1}, 32)},
            {"a step times a size past the range", tensor(0, {3}, {kMax / 2 + 1}, 32)},
            {"an offset next to the largest", tensor(kMax - 1, {4}, {1}, 32)},
            {"the largest offset", tensor(kMax, {1}, {1}, 32)},
            {"sizes whose product wraps", tensor(0, {1 << 22, 1 << 22, 1 << 22}, {0, 0, 0}, 32)},
            {"a negative offset", tensor(-3, {4}, {1}, 32)},
            {"a negative step", tensor(3, {4}, {-1}, 32)},
            {"a negative size", tensor(0, {-4}, {1}, 32)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)readTorchStateDict(checkpointOf(stateDict(text("w") + c.tensor), storage));
            ADD_FAILURE() << "read";
        } catch (const whisper::ModelDamagedError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("tensor"))) << error.what();
        }
    }
    // The last element of the storage is still within reach.
    const auto tensors = readTorchStateDict(checkpointOf(stateDict(text("w") + tensor(0, {2, 2}, {16, 15}, 32)), storage));
    EXPECT_EQ(tensors.at(QStringLiteral("w")).values.size(), 4u);
}

TEST(TorchCheckpoint, TheWorkAndTheMemoryOfAFileStayWithinAStateDictionarysBounds)
{
    // A tensor under many names (the pickle's memo gives the same one each time) is copied no more
    // often than the storage's values allow, and a few megabytes more.
    const std::vector<float> storage(4096, 0.5f);
    QByteArray shared = text("w0") + tensor(0, {4096}, {1}, 4096) + "q\x01";
    for (int n = 1; n < 600; ++n)
        shared += text("w" + QByteArray::number(n)) + "h\x01";
    QByteArray twice = text("a") + tensor(0, {2}, {1}) + "q\x01" + text("b") + "h\x01";
    QByteArray manyNames;
    for (int n = 0; n < 1025; ++n)
        manyNames += text("w" + QByteArray::number(n)) + tensor(0, {0}, {1});
    QByteArray manyValues = "](";
    for (int n = 0; n < 70000; ++n)
        manyValues += n == 60000 ? "e(N" : "N";
    manyValues += "e";
    const struct
    {
        const char *name;
        QByteArray file;
        const char *reason;
    } cases[] = {
            {"a tensor under 600 names", checkpointOf(stateDict(shared), storage), "more values than its storages"},
            {"1025 names", checkpointOf(stateDict(manyNames)), "names more tensors"},
            {"a name of two kilobytes", checkpointOf(stateDict(text(QByteArray(2048, 'w')) + tensor(0, {4}, {1}))),
             "far longer"},
            {"70,000 values", checkpointOf(manyValues), "more values than a state dictionary's"},
            {"200,000 instructions", checkpointOf(idleInstructions(200000)), "run longer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)readTorchStateDict(c.file);
            ADD_FAILURE() << "read";
        } catch (const whisper::ModelDamagedError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(c.reason))) << error.what();
        }
    }
    // Within the storage's values, a tensor stored under two names is read under both.
    const auto tensors = readTorchStateDict(checkpointOf(stateDict(twice)));
    EXPECT_EQ(tensors.at(QStringLiteral("a")).values, tensors.at(QStringLiteral("b")).values);
}

TEST(VoiceEncoder, ForwardAgreesWithTheReferenceOnARandomCheckpoint)
{
    QTemporaryDir dir;
    const QString checkpoint = dir.filePath(QStringLiteral("pretrained.pt"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("write"), checkpoint, QStringLiteral("3")}, error)) << error;
    expectForwardMatches(checkpoint, testClip(3.05));
    // The folder holding it reads the same file (random weights tell no voices apart).
    EXPECT_EQ(refusalOf(dir.path()), cannotTellApart(checkpoint));
    // A checkpoint of another network is refused by its shapes.
    EXPECT_THROW((void)VoiceEncoderModel::load(dir.filePath(QStringLiteral("none.pt"))), whisper::ModelDamagedError);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_THROW((void)VoiceEncoderModel::load(empty), whisper::ModelDamagedError);
}

// The voice encoder runs its state products on the engine's kernels: each vector build against the
// plain one, on windows of every length from one step to a trained window (so that every block of
// windows and its tails runs, and windows end on and beside the steps a batch runs at a time).
class VoiceEncoderKernels : public ::testing::TestWithParam<whisper::kernels::KernelBuild>
{
protected:
    void SetUp() override
    {
        if (whisper::kernels::useKernels(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor has no " << whisper::kernels::kernelBuildName(GetParam());
    }
    void TearDown() override { whisper::kernels::useKernels(); }
};

TEST_P(VoiceEncoderKernels, EmbeddingsAgreeWithThePlainBuild)
{
    QTemporaryDir dir;
    const QString checkpoint = dir.filePath(QStringLiteral("pretrained.pt"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("write"), checkpoint, QStringLiteral("5")}, error)) << error;
    const auto model = weightsOf(checkpoint);
    const std::vector<float> clip = testClip(4.0);
    const std::vector<float> mel = voiceEncoderMel(clip.data(), clip.size());
    const int frames = int(mel.size() / kVoiceEncoderMelBands);
    std::vector<VoiceEncoderModel::Window> windows;
    for (int length : {1, 2, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 100, 159, 160})
        for (int copy = 0; copy < 3; ++copy) {
            const int start = (length * 13 + copy * 29) % (frames - length);
            windows.push_back({mel.data() + std::size_t(start) * kVoiceEncoderMelBands, length});
        }
    const std::vector<float> vector = model->embedWindows(windows);
    whisper::kernels::useKernels(whisper::kernels::KernelBuild::Portable);
    const std::vector<float> portable = model->embedWindows(windows);
    ASSERT_EQ(vector.size(), windows.size() * kVoiceEncoderDims);
    ASSERT_EQ(portable.size(), vector.size());
    for (std::size_t i = 0; i < vector.size(); ++i) {
        const std::size_t w = i / kVoiceEncoderDims;
        ASSERT_NEAR(vector[i], portable[i], 2e-5f)
                << "window " << w << " (" << windows[w].frames << " frames), value " << i % kVoiceEncoderDims;
    }
    // The vector builds sum each gate in the same order: the same embeddings to the bit.
    if (GetParam() == whisper::kernels::KernelBuild::Avx512
        && whisper::kernels::useKernels(whisper::kernels::KernelBuild::Avx2) == whisper::kernels::KernelBuild::Avx2) {
        EXPECT_TRUE(model->embedWindows(windows) == vector) << "the AVX2 and AVX-512 builds' embeddings differ";
    }
}

INSTANTIATE_TEST_SUITE_P(VoiceEncoder, VoiceEncoderKernels,
                         ::testing::Values(whisper::kernels::KernelBuild::Avx2, whisper::kernels::KernelBuild::Avx512),
                         [](const ::testing::TestParamInfo<whisper::kernels::KernelBuild> &info) {
                             return std::string(whisper::kernels::kernelBuildName(info.param));
                         });

TEST(VoiceEncoder, ALocationThatIsNotTheEncoderIsRefusedWithItsOwnReason)
{
    QTemporaryDir dir;
    std::string error;
    const QString random = dir.filePath(QStringLiteral("random.pt"));
    const QString notNumbers = dir.filePath(QStringLiteral("nan.pt"));
    const QString infinite = dir.filePath(QStringLiteral("inf.pt"));
    ASSERT_TRUE(runReference({QStringLiteral("write"), random, QStringLiteral("2")}, error)) << error;
    ASSERT_TRUE(runReference({QStringLiteral("write"), notNumbers, QStringLiteral("2"), QStringLiteral("nan")}, error)) << error;
    ASSERT_TRUE(runReference({QStringLiteral("write"), infinite, QStringLiteral("2"), QStringLiteral("inf")}, error)) << error;

    // The package as a wheel: the entry resemblyzer/pretrained.pt of a zip archive.
    const auto wheelOf = [&](const QString &name, const QByteArray &entry) {
        const QString folder = dir.filePath(name + QStringLiteral("/resemblyzer"));
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/pretrained.pt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size());
        file.close();
        const QString wheel = dir.filePath(name + QStringLiteral(".whl"));
        QFile out(wheel);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Data::zipping(folder));
        return wheel;
    };
    QFile randomFile(random);
    ASSERT_TRUE(randomFile.open(QIODevice::ReadOnly));
    const QString good = wheelOf(QStringLiteral("good"), randomFile.readAll());
    // Read whole: its weights are judged (random ones tell no voices apart).
    EXPECT_EQ(refusalOf(good), cannotTellApart(good));
    // Its compressed bytes damaged past the entry's header.
    const QString damaged = dir.filePath(QStringLiteral("damaged.whl"));
    ASSERT_TRUE(QFile::copy(good, damaged));
    QFile damage(damaged);
    ASSERT_TRUE(damage.open(QIODevice::ReadWrite));
    QByteArray bytes = damage.readAll();
    for (qsizetype i = 4000; i < 4064; ++i)
        bytes[i] = char(~bytes[i]);
    damage.seek(0);
    damage.write(bytes);
    damage.close();
    // An entry of a few kilobytes that inflates to 25 MiB.
    const QString inflating = wheelOf(QStringLiteral("inflating"), QByteArray(25 << 20, '\0'));
    ASSERT_LT(QFileInfo(inflating).size(), 1 << 20);

    const struct
    {
        const char *name;
        QString location;
        const char *reason;
    } cases[] = {
            {"a missing file", dir.filePath(QStringLiteral("missing.pt")), "does not exist"},
            {"a device", QStringLiteral("/dev/zero"), "is not a regular file"},
            {"weights that are NaN", notNumbers, "holds weights that are not numbers"},
            {"weights that are infinite", infinite, "holds weights that are not numbers"},
            {"an entry that inflates past the model", inflating, "is larger than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(refusalOf(c.location).contains(QLatin1String(c.reason))) << refusalOf(c.location).toStdString();
    }
    // The damaged entry says what is wrong with it, not the archive's "No error".
    const QString told = refusalOf(damaged);
    EXPECT_TRUE(told.startsWith(QStringLiteral("The package %1 cannot be read: ").arg(damaged))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("No error"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("CRC")) || told.contains(QStringLiteral("Zlib"))) << told.toStdString();
}

// A FIFO in the encoder's place: refused at once, whether chosen itself or found in the folder
// chosen; the open of it by name never returned (nobody writes to it).
TEST(VoiceEncoder, AFifoInTheEncodersPlaceIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pretrained.pt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << std::strerror(errno);
    std::atomic<bool> done{false};
    QString told;
    std::thread reader([&] {
        told = refusalOf(fifo);
        done = true;
    });
    const bool answered = test::waitUntil([&] { return done.load(); });
    if (!answered) {
        // Lets the reader that hung go, so that the test ends.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    reader.join();
    EXPECT_TRUE(answered) << "the read of a FIFO waited for a writer";
    EXPECT_TRUE(told.contains(QStringLiteral("is not a regular file"))) << told.toStdString();
}

// Weights of the network's shapes that are no trained encoder: every voice is one to them.
TEST(VoiceEncoder, WeightsThatCannotTellVoicesApartAreRefused)
{
    QTemporaryDir dir;
    std::string error;
    for (const char *fill : {"0", "3e38", "1e-40", "sines"}) {
        SCOPED_TRACE(fill);
        const QString checkpoint = dir.filePath(QStringLiteral("%1.pt").arg(QLatin1String(fill)));
        ASSERT_TRUE(runReference({QStringLiteral("write"), checkpoint, QStringLiteral("2"), QLatin1String(fill)}, error))
                << error;
        const QString told = refusalOf(checkpoint);
        EXPECT_TRUE(told.contains(QStringLiteral("cannot tell voices apart"))) << told.toStdString();
        // Loaded again (every run loads the weights anew), they are refused again.
        EXPECT_TRUE(refusalOf(checkpoint).contains(QStringLiteral("cannot tell voices apart")));
    }
}

// The package's own weights tell the voices the program makes apart, and one voice saying two
// things stays nearer itself than to the other.
TEST(VoiceEncoder, ThePackagesWeightsTellTheMadeVoicesApart)
{
    const QString folder = qEnvironmentVariable("MURVANE_TEST_VOICE_ENCODER");
    if (folder.isEmpty() || QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index-unreachable"))))
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    const auto model = VoiceEncoderModel::load(folder);
    const VoiceEncoderJudgement judgement = judgeVoiceEncoder(*model);
    EXPECT_GT(judgement.sameVoice, judgement.otherVoice + 0.06) << judgement.sameVoice << " " << judgement.otherVoice;
}

// The wheel the suite fetched (empty when its folder holds none).
QString packageWheel()
{
    const QDir folder(packageFolder().value_or(QString()));
    const QStringList wheels = folder.entryList({QStringLiteral("Resemblyzer-*.whl")}, QDir::Files);
    return wheels.isEmpty() ? QString() : folder.filePath(wheels.first());
}

// The package's own weights in the wrong places (each tensor's values shuffled) or at the wrong
// size (each multiplied by 1000): the network's shapes and finite numbers, but a voice lies no
// nearer itself than another voice; refused, where the package itself is taken.
TEST(VoiceEncoder, ThePackagesWeightsShuffledOrScaledAreRefused)
{
    if (!packageFolder())
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    const QString wheel = packageWheel();
    ASSERT_FALSE(wheel.isEmpty()) << "no wheel in " << packageFolder()->toStdString();
    EXPECT_EQ(refusalOf(wheel), QStringLiteral("(loaded)"));
    QTemporaryDir dir;
    for (const char *how : {"permuted", "scaled"}) {
        SCOPED_TRACE(how);
        const QString altered = dir.filePath(QStringLiteral("%1.pt").arg(QLatin1String(how)));
        std::string error;
        ASSERT_TRUE(runReference({QStringLiteral("altered"), wheel, altered, QLatin1String(how)}, error)) << error;
        const VoiceEncoderJudgement judgement = judgeVoiceEncoder(*weightsOf(altered));
        EXPECT_LT(judgement.sameVoice, judgement.otherVoice) << judgement.sameVoice << " " << judgement.otherVoice;
        EXPECT_EQ(refusalOf(altered), cannotTellApart(altered));
    }
}

// The package's weights with the projection transposed (linear.weight is square, so every shape
// is right, and made voices are still told apart): two people recorded lie together, so the file is
// refused by name; the package itself keeps them apart. ktuberling-data's readers, another set of
// recorded people, say the same: each reader's nearest other reader lies nearer under the
// transposed weights.
TEST(VoiceEncoder, ThePackagesProjectionTransposedIsRefused)
{
    if (!packageFolder())
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    const QString wheel = packageWheel();
    ASSERT_FALSE(wheel.isEmpty()) << "no wheel in " << packageFolder()->toStdString();
    QTemporaryDir dir;
    const QString transposed = dir.filePath(QStringLiteral("transposed.pt"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("altered"), wheel, transposed, QStringLiteral("transposed")}, error)) << error;
    const auto package = weightsOf(wheel), altered = weightsOf(transposed);
    const VoiceEncoderJudgement good = judgeVoiceEncoder(*package), bad = judgeVoiceEncoder(*altered);
    EXPECT_GT(bad.sameVoice, bad.otherVoice + 0.04) << "the made voices alone would let it pass";
    EXPECT_LT(good.otherPerson, 0.8);
    EXPECT_GT(bad.otherPerson, 0.8);
    EXPECT_EQ(refusalOf(transposed), cannotTellApart(transposed));
    EXPECT_EQ(refusalOf(wheel), QStringLiteral("(loaded)"));

    const QString readers[] = {QStringLiteral("en-1"), QStringLiteral("fr-1"), QStringLiteral("uk-2"),
                               QStringLiteral("de-1"), QStringLiteral("da-3"), QStringLiteral("lt-1")};
    const auto words = test::ktuberlingVoices(std::set<QString>(std::begin(readers), std::end(readers)));
    if (words.size() != std::size(readers))
        return; // ktuberling-data is not installed: the refusal above stands on its own
    const auto voiceOf = [](const VoiceEncoderModel &model, const std::vector<std::vector<float>> &clips) {
        std::vector<float> mean(kVoiceEncoderDims, 0.0f);
        for (std::size_t c = 0; c < std::min<std::size_t>(8, clips.size()); ++c) {
            const std::vector<float> mel = voiceEncoderMel(clips[c].data(), clips[c].size());
            std::vector<VoiceEncoderModel::Window> windows;
            for (const auto &[start, frames] : VoiceEncoderModel::windowsOf(int(mel.size() / kVoiceEncoderMelBands)))
                windows.push_back({mel.data() + std::size_t(start) * kVoiceEncoderMelBands, frames});
            const std::vector<float> embeddings = model.embedWindows(windows);
            for (std::size_t i = 0; i < embeddings.size(); ++i)
                mean[i % kVoiceEncoderDims] += embeddings[i];
        }
        double norm = 0;
        for (const float v : mean)
            norm += double(v) * v;
        for (float &v : mean)
            v = float(v / std::sqrt(norm));
        return mean;
    };
    std::vector<std::vector<float>> byPackage, byTransposed;
    for (const auto &[name, clips] : words) {
        byPackage.push_back(voiceOf(*package, clips));
        byTransposed.push_back(voiceOf(*altered, clips));
    }
    const auto cosine = [](const std::vector<float> &a, const std::vector<float> &b) {
        return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
    };
    for (std::size_t r = 0; r < byPackage.size(); ++r) {
        double nearestByPackage = -1, nearestByTransposed = -1;
        for (std::size_t o = 0; o < byPackage.size(); ++o)
            if (o != r) {
                nearestByPackage = std::max(nearestByPackage, cosine(byPackage[r], byPackage[o]));
                nearestByTransposed = std::max(nearestByTransposed, cosine(byTransposed[r], byTransposed[o]));
            }
        EXPECT_GT(nearestByTransposed, nearestByPackage) << "reader " << readers[r].toStdString();
    }
}

// The bytes of a checkpoint of random weights written in `folder` (empty when it cannot be written).
QByteArray randomCheckpoint(const QString &folder)
{
    const QString random = QDir(folder).filePath(QStringLiteral("random.pt"));
    std::string error;
    EXPECT_TRUE(runReference({QStringLiteral("write"), random, QStringLiteral("2")}, error)) << error;
    QFile file(random);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A wheel written by hand: the checkpoint stored as resemblyzer/pretrained.pt, then `empty`
// entries more, each in the directory only (all of them naming one empty local entry), with the
// zip64 records once there are more than a plain directory can count.
QByteArray wheelWithEntries(const QByteArray &checkpoint, int empty)
{
    quint32 table[256];
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : checkpoint)
        crc = table[(crc ^ uchar(byte)) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    const auto le = [](quint64 value, int width) -> QByteArray {
        QByteArray bytes(width, '\0');
        for (int i = 0; i < width; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    const auto local = [&](const QByteArray &name, quint32 sum, quint32 size) -> QByteArray {
        return le(0x04034b50, 4) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(sum, 4) + le(size, 4) + le(size, 4)
                + le(quint64(name.size()), 2) + le(0, 2) + name;
    };
    const auto central = [&](const QByteArray &name, quint32 sum, quint32 size, quint32 offset) -> QByteArray {
        return le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(sum, 4) + le(size, 4)
                + le(size, 4) + le(quint64(name.size()), 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4)
                + le(offset, 4) + name;
    };
    const QByteArray entry("resemblyzer/pretrained.pt");
    QByteArray wheel = local(entry, crc, quint32(checkpoint.size())) + checkpoint;
    const quint32 emptyAt = quint32(wheel.size());
    wheel += local("e", 0, 0);
    const quint64 directoryAt = quint64(wheel.size());
    wheel += central(entry, crc, quint32(checkpoint.size()), 0);
    wheel.reserve(wheel.size() + qsizetype(empty) * 54 + 200);
    for (int i = 0; i < empty; ++i)
        wheel += central(QByteArray::number(i).rightJustified(8, '0'), 0, 0, emptyAt);
    const quint64 directoryBytes = quint64(wheel.size()) - directoryAt;
    const quint64 entries = quint64(empty) + 1;
    if (entries > 0xFFFF) {
        const quint64 recordAt = quint64(wheel.size());
        wheel += QByteArray(le(0x06064b50, 4)) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(entries, 8) + le(entries, 8)
                + le(directoryBytes, 8) + le(directoryAt, 8);
        wheel += le(0x07064b50, 4) + le(0, 4) + le(recordAt, 8) + le(1, 4);
    }
    const quint64 counted = std::min<quint64>(entries, 0xFFFF);
    wheel += le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(counted, 2) + le(counted, 2) + le(directoryBytes, 4)
            + le(directoryAt, 4) + le(0, 2);
    return wheel;
}

// A wheel whose directory is far past the package's is refused before it is parsed: by its size
// (a million entries), or by the entries its end records state; the package's own shape loads.
TEST(VoiceEncoder, AWheelOfManyEntriesIsRefusedBeforeItsDirectoryIsRead)
{
    QTemporaryDir dir;
    const QByteArray checkpoint = randomCheckpoint(dir.path());
    ASSERT_FALSE(checkpoint.isEmpty());
    const struct
    {
        const char *name;
        int empty;
        const char *reason;
    } cases[] = {
            {"ten entries", 9, nullptr},
            {"a million entries", 1000000, "far larger than the voice encoder's package"},
            {"200,000 entries (zip64)", 200000, "entries"},
            {"60,000 entries", 60000, "entries"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString wheel = dir.filePath(QStringLiteral("Resemblyzer-%1.whl").arg(c.empty));
        QFile file(wheel);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(wheelWithEntries(checkpoint, c.empty)) > 0);
        file.close();
        const QString told = refusalOf(wheel);
        if (!c.reason)
            EXPECT_EQ(told, cannotTellApart(wheel));
        else
            EXPECT_TRUE(told.contains(QLatin1String(c.reason))) << told.toStdString();
        QFile::remove(wheel);
    }
}

// A wheel with a second directory before the one its end record names (60,000 entries, its own
// record of resemblyzer/pretrained.pt naming other bytes): the package is read by the directory
// the bound was checked on, and the other one is never parsed.
TEST(VoiceEncoder, AWheelIsReadByTheDirectoryItsBoundChecked)
{
    QTemporaryDir dir;
    const QByteArray checkpoint = randomCheckpoint(dir.path());
    ASSERT_FALSE(checkpoint.isEmpty());
    // The wheel of ten entries, and that of 60,000 whose directory is moved in before the first's.
    const QByteArray real = wheelWithEntries(checkpoint, 9), other = wheelWithEntries("junk", 60000);
    const auto le = [](const QByteArray &bytes, qsizetype at, int width) {
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | uchar(bytes[at + i]);
        return value;
    };
    const qsizetype realEnd = real.size() - 22, otherEnd = other.size() - 22;
    const qsizetype realDirectory = qsizetype(le(real, realEnd + 16, 4)),
                    otherDirectory = qsizetype(le(other, otherEnd + 16, 4));
    // The real wheel's entries, then the other's entries and directory shifted past them, then the
    // real directory and its end record pointing at where it now lies.
    QByteArray wheel = real.left(realDirectory);
    const qsizetype shift = wheel.size();
    wheel += other.left(otherDirectory);
    QByteArray otherRecords = other.mid(otherDirectory);
    for (qsizetype at = 0; at + 46 <= otherRecords.size() && le(otherRecords, at, 4) == 0x02014b50;) {
        const quint64 offset = le(otherRecords, at + 42, 4) + quint64(shift);
        for (int i = 0; i < 4; ++i)
            otherRecords[at + 42 + i] = char((offset >> (8 * i)) & 0xFF);
        at += 46 + qsizetype(le(otherRecords, at + 28, 2));
    }
    const quint64 otherAt = quint64(shift + otherDirectory);
    for (int i = 0; i < 4; ++i)
        otherRecords[otherRecords.size() - 22 + 16 + i] = char((otherAt >> (8 * i)) & 0xFF);
    wheel += otherRecords;
    const quint64 realAt = quint64(wheel.size());
    QByteArray realRecords = real.mid(realDirectory);
    for (int i = 0; i < 4; ++i)
        realRecords[realRecords.size() - 22 + 16 + i] = char((realAt >> (8 * i)) & 0xFF);
    wheel += realRecords;
    const QString path = dir.filePath(QStringLiteral("Resemblyzer-two.whl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(wheel) == wheel.size());
    file.close();
    // Read whole by the directory it ends with: its weights judged (random ones tell no voices apart).
    EXPECT_EQ(refusalOf(path), cannotTellApart(path));
}

// A wheel that lists resemblyzer/pretrained.pt twice is read by its last copy, as pip unpacks it
// (Python's zipfile keeps the last of a name): junk bytes then a checkpoint of random weights is
// judged by those weights, the other way round refused by the junk.
TEST(VoiceEncoder, AWheelListingTheCheckpointTwiceIsReadByItsLastCopy)
{
    QTemporaryDir dir;
    const QString random = dir.filePath(QStringLiteral("random.pt"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("write"), random, QStringLiteral("2")}, error)) << error;
    const QString junk = dir.filePath(QStringLiteral("junk.pt"));
    QFile junkFile(junk);
    ASSERT_TRUE(junkFile.open(QIODevice::WriteOnly) && junkFile.write("not a checkpoint at all") > 0);
    junkFile.close();
    for (const bool junkFirst : {true, false}) {
        SCOPED_TRACE(junkFirst ? "junk, then the weights" : "the weights, then junk");
        const QString wheel = dir.filePath(QStringLiteral("Resemblyzer-%1.whl").arg(junkFirst ? 1 : 2));
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as w:\n"
                                     "    for f in sys.argv[2:]: w.write(f, 'resemblyzer/pretrained.pt')\n"),
                      wheel, junkFirst ? junk : random, junkFirst ? random : junk});
        ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
        const QString told = refusalOf(wheel);
        if (junkFirst)
            EXPECT_EQ(told, cannotTellApart(wheel));
        else
            EXPECT_TRUE(told.startsWith(QStringLiteral("The voice encoder's file %1 cannot be used: ").arg(wheel)))
                    << told.toStdString();
    }
}

// A refused checkpoint is named; in a folder of two candidates, a broken pretrained.pt beside the
// package, the package is taken; where both are refused, the reason names each and its fault.
TEST(VoiceEncoder, ARefusalNamesItsFileAndAUsableOneBesideIsTaken)
{
    QTemporaryDir dir;
    const QString truncated = dir.filePath(QStringLiteral("cut/pretrained.pt"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("cut"))));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("write"), truncated, QStringLiteral("2")}, error)) << error;
    ASSERT_TRUE(QFile::resize(truncated, 4000));
    const QString told = refusalOf(truncated);
    EXPECT_TRUE(told.startsWith(QStringLiteral("The voice encoder's file %1 cannot be used: ").arg(truncated)))
            << told.toStdString();
    // Beside a wheel of random weights: both refused, each by its own reason.
    const QString randomWheel = dir.filePath(QStringLiteral("cut/Resemblyzer-0.1.4-py3-none-any.whl"));
    QFile wheelFile(randomWheel);
    ASSERT_TRUE(wheelFile.open(QIODevice::WriteOnly));
    wheelFile.write(wheelWithEntries(randomCheckpoint(dir.path()), 9));
    wheelFile.close();
    EXPECT_EQ(refusalOf(dir.filePath(QStringLiteral("cut"))),
              told
                      + QStringLiteral("; beside it, %1 was refused too: %2")
                                .arg(randomWheel, cannotTellApart(randomWheel)));
    // Beside the package: the package is the encoder.
    const std::optional<QString> folder = packageFolder();
    if (!folder)
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    const QStringList wheels = QDir(*folder).entryList({QStringLiteral("Resemblyzer-*.whl")}, QDir::Files);
    ASSERT_FALSE(wheels.isEmpty());
    ASSERT_TRUE(QFile::remove(randomWheel));
    ASSERT_TRUE(QFile::copy(QDir(*folder).filePath(wheels.first()), randomWheel));
    EXPECT_EQ(refusalOf(dir.filePath(QStringLiteral("cut"))), QStringLiteral("(loaded)"));
}

TEST(VoiceEncoder, PiecesLongerThanAWindowAreCoveredByWindowsOfTheirOwnFrames)
{
    using Windows = std::vector<std::pair<int, int>>;
    EXPECT_EQ(VoiceEncoderModel::windowsOf(45), (Windows{{0, 45}}));
    EXPECT_EQ(VoiceEncoderModel::windowsOf(160), (Windows{{0, 160}}));
    EXPECT_EQ(VoiceEncoderModel::windowsOf(161), (Windows{{0, 160}, {1, 160}}));
    EXPECT_EQ(VoiceEncoderModel::windowsOf(400), (Windows{{0, 160}, {77, 160}, {154, 160}, {231, 160}, {240, 160}}));
    EXPECT_EQ(VoiceEncoderModel::windowsOf(400, 40),
              (Windows{{0, 160}, {40, 160}, {80, 160}, {120, 160}, {160, 160}, {200, 160}, {240, 160}}));
}

TEST(VoiceEncoder, ALevelIsSetByTheRootMeanSquareAndSilenceStays)
{
    std::vector<float> loud = testClip(0.5);
    setLevel(loud, -25);
    double squares = 0;
    for (float s : loud)
        squares += double(s) * s;
    EXPECT_NEAR(20 * std::log10(std::sqrt(squares / double(loud.size()))), -25.0, 1e-3);
    std::vector<float> silence(800, 0.0f);
    setLevel(silence, -25);
    EXPECT_EQ(silence, std::vector<float>(800, 0.0f));
}

// The package's own weights (the wheel the suite fetched from the package index).
TEST(VoiceEncoder, ThePackagesWeightsAgreeWithTheReference)
{
    const QString folder = qEnvironmentVariable("MURVANE_TEST_VOICE_ENCODER");
    if (folder.isEmpty())
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index-unreachable"))))
        GTEST_SKIP() << "the package index could not be reached";
    const QStringList wheels = QDir(folder).entryList({QStringLiteral("Resemblyzer-*.whl")}, QDir::Files);
    ASSERT_FALSE(wheels.isEmpty()) << "no wheel in " << folder.toStdString();
    const QString wheel = QDir(folder).filePath(wheels.first());
    expectForwardMatches(wheel, testClip(3.05, 120));
    const auto model = VoiceEncoderModel::load(folder);
    EXPECT_EQ(model->weightCount(), 1420544u); // 1.42 M weights less the similarity scalars, each layer's two biases summed
}

// The package's encoder in the manager, as the program runs it: a male and a female voice taking
// turns are two speakers, also over a long meeting (no speaker made of the fragments the change
// detector cuts inside long turns) and where one only answers briefly; a memo of one voice is one;
// none of these right results is flagged.
TEST(VoiceEncoder, TheManagerFindsEachVoiceAndNoGhostUnflagged)
{
    const QString folder = qEnvironmentVariable("MURVANE_TEST_VOICE_ENCODER");
    if (folder.isEmpty() || QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index-unreachable"))))
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    QTemporaryDir dir;
    const QStringList pair{QStringLiteral("en-us"), QStringLiteral("en+f3")};
    QStringList longMeeting, answered;
    for (int round = 0; round < 3; ++round)
        longMeeting += test::kMeetingSentences;
    for (int i = 0; i < 8; ++i)
        answered << test::kMeetingSentences[i] << test::kShortLines[std::size_t(2 * i + 1)];
    const struct
    {
        const char *name;
        QStringList voices;
        QStringList lines;
        int speakers;
    } cases[] = {
            {"two voices taking turns", pair, test::kMeetingSentences, 2},
            {"a long meeting of two voices", pair, longMeeting, 2},
            {"a voice that only answers briefly", pair, answered, 2},
            {"a memo of one voice", {QStringLiteral("en-us")}, test::kMemoSentences, 1},
    };
    DiarizationModelManager manager(std::make_shared<VoiceEncoderDiarizerToolkit>([folder] { return std::optional(folder); }));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString here = dir.filePath(QString::fromLatin1(c.name));
        QDir().mkpath(here);
        const std::optional<test::Conversation> made = test::speakLines(c.voices, c.lines, here, 3);
        if (!made)
            GTEST_SKIP() << "espeak-ng is not installed";
        const DiarizationOutput found = test::runTask(manager.diarize(made->path, std::nullopt, DiarizationTuning::production()),
                                                      std::chrono::minutes(10));
        EXPECT_EQ(found.speakerIds().size(), c.speakers);
        EXPECT_LT(test::scoreDiarization(made->reference, found.segments).errorRate(), 0.05);
        ASSERT_TRUE(found.qualitySignal.has_value());
        EXPECT_FALSE(found.qualitySignal->lowConfidence) << "a right result flagged";
    }
}

namespace {

// Recorded people the packages carry: a reader of an audiobook (pocketsphinx-testdata's LibriVox
// clips), a man reading commands and numbers (its own clips) and the voice of alsa-utils' channel
// names; each a list of clips, 16 kHz, trimmed. Nothing where a package is missing.
std::optional<std::vector<std::vector<float>>> recordedVoice(const QStringList &paths)
{
    std::vector<std::vector<float>> clips;
    for (const QString &path : paths) {
        std::optional<std::vector<float>> clip = test::readClip(path);
        if (!clip || clip->empty())
            return std::nullopt;
        clips.push_back(std::move(*clip));
    }
    return clips;
}

const QString kPocketsphinxData = QStringLiteral("/usr/share/pocketsphinx/test/data/");

QStringList readerClips()
{
    QStringList paths;
    for (const char *clip : {"0870", "0880", "0890", "0920", "0930"})
        paths << kPocketsphinxData + QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-") + QLatin1String(clip)
                        + QStringLiteral(".wav");
    return paths;
}

QStringList cardClips()
{
    QStringList paths;
    for (int i = 1; i <= 5; ++i)
        paths << kPocketsphinxData + QStringLiteral("cards/%1.wav").arg(i, 3, 10, QLatin1Char('0'));
    return paths;
}

QStringList commandClips()
{
    return {kPocketsphinxData + QStringLiteral("goforward.raw"), kPocketsphinxData + QStringLiteral("numbers.raw"),
            kPocketsphinxData + QStringLiteral("something.raw")};
}

QStringList channelClips()
{
    QStringList paths;
    for (const char *name : {"Front_Center", "Front_Left", "Front_Right", "Rear_Center", "Rear_Left", "Rear_Right",
                             "Side_Left", "Side_Right"})
        paths << QStringLiteral("/usr/share/sounds/alsa/") + QLatin1String(name) + QStringLiteral(".wav");
    return paths;
}

// The clips one after another, cut into turns of `seconds` (0: each clip a turn).
std::vector<std::vector<float>> turnsOf(const std::vector<std::vector<float>> &clips, double seconds)
{
    if (seconds <= 0)
        return clips;
    std::vector<float> all;
    for (const std::vector<float> &clip : clips)
        all.insert(all.end(), clip.begin(), clip.end());
    std::vector<std::vector<float>> turns;
    const std::size_t length = std::size_t(seconds * 16000);
    for (std::size_t at = 0; at + length / 2 < all.size(); at += length)
        turns.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(std::min(all.size(), at + length)));
    return turns;
}

} // namespace

// Recorded people in meetings that the change detector's stretches cut wrongly: a person who only
// answers briefly between another's long turns (their windows held less than the 3 s a cluster
// once needed, and unflagged), a memo of one reader (one speaker, however its sentences differ),
// turns of about a second with pauses of 0.3 s (the stretches made a third speaker of them;
// windows of 1.2 s still blur such turns, and the result must say it is in doubt), and two readers
// taking turns (the first words of a turn on the reader before, near the change). The flag is up
// exactly where 3 % of the speech or more is on the wrong speaker.
TEST(VoiceEncoder, RecordedPeopleInShortTurnsAndBriefAnswersAreEachASpeaker)
{
    const QString folder = qEnvironmentVariable("MURVANE_TEST_VOICE_ENCODER");
    if (folder.isEmpty() || QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index-unreachable"))))
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    const auto reader = recordedVoice(readerClips());
    const auto commands = recordedVoice(commandClips());
    const auto channels = recordedVoice(channelClips());
    const auto cards = recordedVoice(cardClips());
    if (!reader || !commands || !channels || !cards)
        GTEST_SKIP() << "pocketsphinx-testdata and alsa-utils are needed";
    const std::vector<std::vector<float>> voices[] = {*reader, *commands, *channels, *cards};
    const struct
    {
        const char *name;
        double turnSeconds[4]; // each voice's turns (0: its clips whole)
        std::vector<int> order; // whose turn comes next, round and round; a voice with no turns left is passed
        int speakers;
        double mostError;
    } cases[] = {
            {"a person who only answers briefly", {0, 0, 0, 0}, {0, 2, 2}, 2, 0.03},
            {"a memo of one reader", {0, 0, 0, 0}, {0}, 1, 0.03},
            // Turns of a word or two: a window of 1.2 s across a pause holds two people, so the
            // windows slide over each utterance between pauses on its own.
            {"two people in turns of about a second", {1.0, 1.0, 0, 0}, {0, 1}, 2, 0.03},
            {"three people in turns of about a second", {1.0, 1.0, 0, 1.0}, {0, 1, 3}, 3, 0.03},
            // Two readers taking turns: windows of 1.2 s across each change put the first words
            // of a turn on the reader before; the short windows near the change move them.
            {"two readers", {0, 0, 0, 0}, {3, 0}, 2, 0.03},
    };
    QTemporaryDir dir;
    DiarizationModelManager manager(std::make_shared<VoiceEncoderDiarizerToolkit>([folder] { return std::optional(folder); }));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> left[4];
        for (int v = 0; v < 4; ++v)
            left[v] = turnsOf(voices[v], c.turnSeconds[v]);
        std::size_t next[4] = {0, 0, 0, 0};
        QList<test::ConversationTurn> turns;
        // The first voice's turns set the length of the meeting: the others speak between them.
        while (next[0] < left[0].size()) {
            for (const int v : c.order)
                if (next[std::size_t(v)] < left[v].size())
                    turns.append({QString::number(v), left[v][next[std::size_t(v)]++]});
        }
        const test::Conversation made
                = test::joinTurns(turns, dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav")), 0.3);
        const DiarizationOutput found = test::runTask(manager.diarize(made.path, std::nullopt, DiarizationTuning::production()),
                                                      std::chrono::minutes(10));
        const double errorRate = test::scoreDiarization(made.reference, found.segments).errorRate();
        EXPECT_EQ(found.speakerIds().size(), c.speakers);
        EXPECT_LT(errorRate, c.mostError);
        ASSERT_TRUE(found.qualitySignal.has_value());
        EXPECT_EQ(found.qualitySignal->lowConfidence, errorRate >= 0.03)
                << "the flag is up exactly where the speakers are wrong (error rate " << errorRate << ")";
    }
}

namespace {

// `count` words of one reader, from `words` round and round from `next`, 0.15 s apart: one turn.
std::vector<float> turnOfWords(const std::vector<std::vector<float>> &words, std::size_t &next, int count)
{
    std::vector<float> turn;
    for (int w = 0; w < count; ++w) {
        if (w > 0)
            turn.resize(turn.size() + 2400, 0.0f);
        const std::vector<float> &word = words[next++ % words.size()];
        turn.insert(turn.end(), word.begin(), word.end());
    }
    return turn;
}

} // namespace

// Recorded readers of ktuberling-data's words, in shapes the flag once read wrongly: three people
// taking turns of one word each (windows longer than a turn blur them into one speaker, every
// posterior sure), two people taking turns of one word (joined as one speaker whose windows lie as
// close as one voice's, every posterior sure; its windows split in two take turns), a memo of one reader's words (a second speaker carved out of it in the short
// windows), and a person who answers in single words between another's five (told apart right,
// though the HMM moves much of the answerer's windows). The flag is up exactly where the result is
// wrong.
TEST(VoiceEncoder, ReadWordsBlurredIntoOneAreFlaggedAndABriefAnswererIsNot)
{
    const QString folder = qEnvironmentVariable("MURVANE_TEST_VOICE_ENCODER");
    if (folder.isEmpty() || QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index-unreachable"))))
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    const QString readers[] = {QStringLiteral("fr-1"), QStringLiteral("da-3"), QStringLiteral("uk-2"),
                               QStringLiteral("de-1"), QStringLiteral("fi-1"), QStringLiteral("lt-1"),
                               QStringLiteral("en-1")};
    const std::map<QString, std::vector<std::vector<float>>> words
            = test::ktuberlingVoices(std::set<QString>(std::begin(readers), std::end(readers)));
    if (words.size() != std::size(readers))
        GTEST_SKIP() << "ktuberling-data is needed";
    struct Turn
    {
        int reader;
        int words;
    };
    std::vector<Turn> threeInWords, twoInWords, answers, memo;
    for (int i = 0; i < 24; ++i)
        twoInWords.push_back({i % 2 ? 3 : 6, 1});
    for (const int who : test::wanderingOrder(30, 3, 11))
        threeInWords.push_back({who, 1});
    for (int i = 0; i < 10; ++i) {
        answers.push_back({3, 5});
        answers.push_back({4, 1});
    }
    for (int i = 0; i < 8; ++i)
        memo.push_back({5, 4});
    const struct
    {
        const char *name;
        const std::vector<Turn> &turns;
        int speakers;
        double pause;
    } cases[] = {
            {"three people in turns of a word", threeInWords, 3, 0.3},
            {"two people in turns of a word", twoInWords, 2, 0.3},
            {"a person who answers in single words", answers, 2, 0.3},
            {"a memo of one reader's words", memo, 1, 0.6},
    };
    QTemporaryDir dir;
    DiarizationModelManager manager(std::make_shared<VoiceEncoderDiarizerToolkit>([folder] { return std::optional(folder); }));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t next[std::size(readers)] = {};
        QList<test::ConversationTurn> turns;
        for (const Turn &turn : c.turns)
            turns.append({readers[turn.reader],
                          turnOfWords(words.at(readers[turn.reader]), next[std::size_t(turn.reader)], turn.words)});
        const test::Conversation made
                = test::joinTurns(turns, dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav")), c.pause);
        const DiarizationOutput found = test::runTask(manager.diarize(made.path, std::nullopt, DiarizationTuning::production()),
                                                      std::chrono::minutes(10));
        const auto score = test::scoreDiarization(made.reference, found.segments);
        const double errorRate = score.errorRate();
        const double onTheWrongSpeaker = score.referenceSpeech > 0 ? score.confusion / score.referenceSpeech : 0;
        // Wrong as a person reads it: the count, 3 % of the speech on the wrong speaker, or a DER of 5 %
        // (speech edges a word's breath apart are no doubt about who spoke).
        const bool wrong = int(found.speakerIds().size()) != c.speakers || onTheWrongSpeaker >= 0.03 || errorRate >= 0.05;
        ASSERT_TRUE(found.qualitySignal.has_value());
        EXPECT_EQ(found.qualitySignal->lowConfidence, wrong)
                << found.speakerIds().size() << " speakers for " << c.speakers << ", error rate " << errorRate
                << ", on the wrong speaker " << onTheWrongSpeaker << ": the flag is up exactly where the result is wrong";
    }
}

TEST(VoiceEncoderClustering, AverageLinkageStopsAtTheThresholdOrTheCountGiven)
{
    // Three directions, pieces scattered a little around each.
    std::mt19937 random(3);
    std::normal_distribution<float> jitter(0.0f, 0.05f);
    const int dims = 8;
    std::vector<float> rows;
    std::vector<int> truth;
    for (int p = 0; p < 30; ++p) {
        const int voice = p % 3;
        for (int k = 0; k < dims; ++k)
            rows.push_back((k == voice ? 1.0f : 0.0f) + jitter(random));
        truth.push_back(voice);
    }
    EXPECT_EQ(averageLinkage(rows, dims, 0.3f, std::nullopt, std::nullopt), truth);

    const struct
    {
        std::optional<int> exact, most;
        int count;
    } cases[] = {{2, std::nullopt, 2}, {5, std::nullopt, 5}, {std::nullopt, 2, 2}, {1, std::nullopt, 1}};
    for (const auto &c : cases) {
        const std::vector<int> labels = averageLinkage(rows, dims, 0.3f, c.exact, c.most);
        EXPECT_EQ(*std::max_element(labels.begin(), labels.end()) + 1, c.count);
    }
}

TEST(VoiceEncoderClustering, AClusterIsASpeakerByItsEvidence)
{
    // Two voices of two windows each, and a fifth window nearer the second voice than the first,
    // alone or with a sixth like it.
    const int dims = 3;
    const std::vector<float> rows = {1, 0, 0, 0.9f, 0.1f, 0, 0, 1, 0, 0.1f, 0.9f, 0, 0, 0.2f, 1, 0, 0.25f, 1};
    const ClusterEvidence evidence{.sizableFrames = 300, .evidentFrames = 100};
    const struct
    {
        const char *name;
        std::vector<int> owned, places, expected; // places: rows of one place overlap in time
    } cases[] = {
            // The third cluster heard 2 s in one place only: a stray stretch, given to the nearest speaker.
            {"one run", {500, 500, 400, 400, 100, 100}, {0, 1, 2, 3, 4, 4}, {0, 0, 1, 1, 1, 1}},
            // The same 2 s heard in two places: a person who answers briefly, kept.
            {"two runs", {500, 500, 400, 400, 100, 100}, {0, 1, 2, 3, 4, 5}, {0, 0, 1, 1, 2, 2}},
            // Heard in two places but under a second in all: no speaker.
            {"under a second", {500, 500, 400, 400, 40, 40}, {0, 1, 2, 3, 4, 5}, {0, 0, 1, 1, 1, 1}},
            // Sizable in one place.
            {"sizable", {500, 500, 400, 400, 200, 200}, {0, 1, 2, 3, 4, 4}, {0, 0, 1, 1, 2, 2}},
            // No cluster with the evidence: the largest stays the one speaker.
            {"none", {40, 40, 30, 30, 10, 10}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> labels = {0, 0, 1, 1, 2, 2};
        std::vector<FrameSpan> spans;
        for (std::size_t r = 0; r < labels.size(); ++r)
            spans.push_back({c.places[r] * 1000 + int(r) * 10, c.places[r] * 1000 + int(r) * 10 + 120});
        keepEvidentClusters(rows, dims, c.owned, spans, evidence, labels);
        EXPECT_EQ(labels, c.expected);
    }
}

namespace {

// Windows of 1.6 s every 0.8 s over runs of the given lengths (frames) one after another, each
// window's embedding the direction of `voices[run]` with a little noise, or `override` where it
// names one for the window.
VoiceWindows syntheticWindows(const std::vector<int> &lengths, const std::vector<int> &voices,
                              const std::map<std::size_t, std::vector<float>> &override = {})
{
    std::mt19937 random(11);
    std::normal_distribution<float> jitter(0.0f, 0.03f);
    VoiceWindows windows;
    int at = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const std::size_t first = windows.size();
        for (int start = 0;; start += 80) {
            const int end = std::min(lengths[s], start + 160);
            windows.spans.push_back({at + start, at + end});
            windows.run.push_back(int(s));
            windows.clustered.push_back(1);
            if (end == lengths[s])
                break;
        }
        for (std::size_t w = first; w < windows.size(); ++w) {
            const int from = w == first ? at : windows.spans[w].start + 40;
            const int to = w + 1 == windows.size() ? at + lengths[s] : windows.spans[w].start + 120;
            windows.owned.push_back({from, to});
            const auto found = override.find(w);
            for (int k = 0; k < kVoiceEncoderDims; ++k)
                windows.embeddings.push_back(found != override.end() ? found->second[std::size_t(k)]
                                                                     : (k == voices[s] ? 1.0f : 0.0f) + jitter(random));
        }
        at += lengths[s];
    }
    return windows;
}

std::vector<float> direction(std::initializer_list<std::pair<int, float>> parts)
{
    std::vector<float> row(kVoiceEncoderDims, 0.0f);
    for (const auto &[k, value] : parts)
        row[std::size_t(k)] = value;
    return row;
}

} // namespace

TEST(VoiceEncoderClustering, TheReassignmentGivesStrayWindowsToTheSpeakerAroundThem)
{
    // Voice 0 for 20 s, voice 1 for 12 s, voice 0 for 16 s. Inside the first run one window
    // came out nearer a third direction; the clustering made it a speaker of its own.
    const VoiceWindows windows = syntheticWindows({2000, 1200, 1600}, {0, 1, 0}, {{5, direction({{0, 0.5f}, {2, 0.8f}})}});
    std::vector<int> initial(windows.size());
    for (std::size_t w = 0; w < windows.size(); ++w)
        initial[w] = windows.run[w] == 1 ? 1 : 0;
    initial[5] = 2;
    const Reassignment reassigned = reassignWindows(windows, initial, 300, false);
    std::vector<int> expected(windows.size());
    for (std::size_t w = 0; w < windows.size(); ++w)
        expected[w] = windows.run[w] == 1 ? 1 : 0;
    EXPECT_EQ(reassigned.labels, expected);
    EXPECT_EQ(reassigned.dropped, 1); // the ghost held 0.8 s, under the 3 s a speaker needs
    ASSERT_EQ(reassigned.movedShare.size(), 2u);
    EXPECT_LT(*std::max_element(reassigned.movedShare.begin(), reassigned.movedShare.end()), 0.05);

    // Told three speakers, none is dropped.
    EXPECT_EQ(reassignWindows(windows, initial, 300, true).dropped, 0);

    // Windows the clustering left out (-1) take the speaker of their voice, and a window clustered
    // with the wrong voice moves back: the mover is counted.
    std::vector<int> partial = expected;
    partial[3] = -1;
    partial[windows.size() - 2] = 1;
    const Reassignment mended = reassignWindows(windows, partial, 300, false);
    EXPECT_EQ(mended.labels, expected);
    EXPECT_GT(mended.movedShare[0], 0.0);
}

TEST(VoiceEncoderClustering, OneVoiceSplitBetweenTwoSpeakersIsJoined)
{
    // One voice for 20 s and again for 16 s a little apart (cosine distance 0.03, as one voice
    // through two microphones), the clustering having made two speakers of it: the reassignment
    // keeps one, unless told the count.
    std::map<std::size_t, std::vector<float>> later;
    for (std::size_t w = 24; w < 43; ++w)
        later[w] = direction({{0, 1.0f}, {1, 0.25f}});
    const VoiceWindows windows = syntheticWindows({2000, 1600}, {0, 0}, later);
    ASSERT_EQ(windows.run[23], 0);
    ASSERT_EQ(windows.run[24], 1);
    ASSERT_EQ(windows.size(), 43u);
    std::vector<int> initial(windows.size());
    for (std::size_t w = 0; w < windows.size(); ++w)
        initial[w] = windows.run[w];
    const Reassignment joined = reassignWindows(windows, initial, 100, false);
    EXPECT_EQ(joined.speakers(), 1);
    EXPECT_EQ(joined.dropped, 1);
    EXPECT_EQ(reassignWindows(windows, initial, 100, true).speakers(), 2) << "a count given is kept";
}

TEST(VoiceEncoderClustering, EveryFrameTakesTheSpeakerWithTheHighestSummedPosteriorOfItsWindows)
{
    // Windows of 1.6 s every 0.8 s over a run of 4 s and one of 3 s; the run's windows sure of
    // their speaker except the second, which leans to the second speaker.
    const VoiceWindows windows = syntheticWindows({400, 300}, {0, 1});
    ASSERT_EQ(windows.size(), 7u); // starts 0, 80, 160, 240 | 400, 480, 560
    Reassignment reassigned;
    reassigned.movedShare.assign(2, 0.0);
    const double posteriors[][2] = {{1, 0}, {0.4, 0.6}, {0.9, 0.1}, {1, 0}, {0, 1}, {0, 1}, {0, 1}};
    for (const auto &row : posteriors)
        reassigned.posteriors.insert(reassigned.posteriors.end(), {row[0], row[1]});
    FrameFeatures features;
    features.frames = 800;
    const std::vector<int> frames = frameSpeakers(features, windows, reassigned);
    // Frames 80-159 are covered by the first two windows (1.4 against 0.6), 160-239 by the second and
    // the third (1.3 against 0.7): every one of them the first speaker's, though the second window leans
    // to the second.
    EXPECT_EQ(std::count(frames.begin(), frames.begin() + 400, 0), 400);
    EXPECT_EQ(std::count(frames.begin() + 400, frames.begin() + 700, 1), 300);
    EXPECT_EQ(std::count(frames.begin() + 700, frames.end(), -1), 100) << "frames no window covers have no speaker";
    // Where a window alone is unsure, its neighbours decide; where they lean its way, the frames follow.
    reassigned.posteriors[0] = 0.3, reassigned.posteriors[1] = 0.7;
    const std::vector<int> leaning = frameSpeakers(features, windows, reassigned);
    EXPECT_EQ(std::count(leaning.begin(), leaning.begin() + 80, 1), 80) << "frames only the first window covers";
    EXPECT_EQ(std::count(leaning.begin() + 80, leaning.begin() + 160, 1), 80) << "0.7 against 1.3 for the second speaker";
}

namespace {

// Each window's embedding from the voices of its frames (one direction per voice, a little noise):
// a window across a change lies between the two voices, as the encoder's do.
void embedByVoices(VoiceWindows &windows, const std::vector<int> &voiceOfFrame, std::mt19937 &random)
{
    std::normal_distribution<float> jitter(0.0f, 0.02f);
    windows.embeddings.clear();
    for (const FrameSpan &span : windows.spans) {
        std::vector<float> row(kVoiceEncoderDims, 0.0f);
        for (int f = span.start; f < span.end; ++f)
            if (voiceOfFrame[std::size_t(f)] >= 0)
                row[std::size_t(voiceOfFrame[std::size_t(f)])] += 1.0f / float(span.end - span.start);
        for (float &x : row)
            x += jitter(random);
        windows.embeddings.insert(windows.embeddings.end(), row.begin(), row.end());
    }
}

} // namespace

TEST(VoiceEncoderDiarizer, TheFramesNearAChangeAreDecidedAgainFromShortWindows)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<FrameSpan, int>> said; // runs of speech and whose voice (0, 1, 2)
        int firstPassEnd; // the first pass gave voice 0 the frames up to here, voice 1 the rest
        std::vector<int> expected; // the voice found for each run's middle frame
        int added;
    } cases[] = {
            // Turns of a second inside one run: the first pass (windows of 1.2 s) put the change
            // 0.6 s late.
            {"a change inside a run", {{{0, 500}, 0}, {{500, 1000}, 1}}, 560, {0, 1}, 0},
            // A voice heard only in two replies of 0.6 s, which no long window held alone.
            {"replies heard twice",
             {{{0, 1000}, 0}, {{1040, 1100}, 2}, {{1140, 2000}, 0}, {{2040, 2100}, 2}, {{2140, 3000}, 0}},
             3000,
             {0, 1, 0, 1, 0},
             1},
            // Heard once: no evidence of a person.
            {"a reply heard once", {{{0, 1000}, 0}, {{1040, 1100}, 2}, {{1140, 2000}, 0}}, 2000, {0, 0, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        const int frames = c.said.back().first.end;
        std::vector<int> voiceOfFrame(std::size_t(frames), -1), firstPass(std::size_t(frames), -1);
        EncodedSpeech speech;
        // Touching turns are one run; a pause parts runs.
        for (const auto &[span, voice] : c.said) {
            for (int f = span.start; f < span.end; ++f) {
                voiceOfFrame[std::size_t(f)] = voice;
                firstPass[std::size_t(f)] = f < c.firstPassEnd ? 0 : 1;
            }
            if (!speech.pieces.empty() && speech.pieces.back().endFrame == span.start)
                speech.pieces.back().endFrame = span.end;
            else
                speech.pieces.push_back({span.start, span.end, int(speech.pieces.size()), 0});
        }
        speech.windows = placeWindows(speech.pieces);
        embedByVoices(speech.windows, voiceOfFrame, random);
        const int firstSpeakers = c.firstPassEnd < frames ? 2 : 1;
        Reassignment reassigned;
        reassigned.movedShare.assign(std::size_t(firstSpeakers), 0.0);
        for (const FrameSpan &span : speech.windows.spans) {
            const int speaker = firstPass[std::size_t((span.start + span.end) / 2)];
            reassigned.labels.push_back(speaker);
            for (int s = 0; s < firstSpeakers; ++s)
                reassigned.posteriors.push_back(s == speaker ? 1.0 : 0.0);
        }
        const FrameRefinement refinement;
        int asked = 0;
        const ShortWindowSource shortWindows = [&](const std::vector<FrameSpan> &regions) {
            ++asked;
            VoiceWindows fine = placeShortWindows(speech.pieces, regions, refinement.windowFrames, refinement.stepFrames);
            embedByVoices(fine, voiceOfFrame, random);
            return fine;
        };
        const RefinedFrames refined = refineNearChanges(speech, reassigned, firstPass, shortWindows, refinement, false);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(refined.added, c.added);
        std::vector<int> found;
        for (const auto &[span, voice] : c.said)
            found.push_back(refined.labels[std::size_t((span.start + span.end) / 2)]);
        EXPECT_EQ(found, c.expected);
        if (c.firstPassEnd < frames) {
            // The change where the voices change, within a short window's step.
            const auto firstOfSecond = std::find(refined.labels.begin(), refined.labels.end(), 1) - refined.labels.begin();
            EXPECT_NEAR(double(firstOfSecond), 500.0, double(refinement.stepFrames));
        }
        // Told the count, no speaker is added.
        EXPECT_EQ(refineNearChanges(speech, reassigned, firstPass, shortWindows, refinement, true).added, 0);
        // Keeping the frames the first pass is sure of: those keep their speaker, the others may
        // change.
        const std::vector<float> firstSureness
                = refineNearChanges(speech, reassigned, firstPass, {}, refinement, false).sureness;
        FrameRefinement keeping = refinement;
        keeping.keptSureness = 0.8f;
        const RefinedFrames kept = refineNearChanges(speech, reassigned, firstPass, shortWindows, keeping, false);
        int keptSure = 0;
        for (int f = 0; f < frames; ++f)
            if (firstSureness[std::size_t(f)] >= keeping.keptSureness) {
                ASSERT_EQ(kept.labels[std::size_t(f)], firstPass[std::size_t(f)]) << "frame " << f;
                keptSure += refined.labels[std::size_t(f)] != firstPass[std::size_t(f)];
            }
        if (c.firstPassEnd < frames) {
            EXPECT_GT(keptSure, 0) << "sure frames the whole refinement moves";
        }
    }
}

TEST(VoiceEncoderDiarizer, WindowsSlideOverEachRunAndThoseAcrossAChangeAreNotClustered)
{
    // A run of 3.5 s, one of 0.6 s, one of 1.9 s; the change detector heard a change at 2 s.
    const std::vector<SpeechPiece> runs = {{0, 350, 0, 350}, {400, 460, 1, 60}, {500, 690, 2, 190}};
    const VoiceWindows windows = placeWindows(runs, {200});
    std::vector<int> owned(690, 0);
    std::vector<int> covered(690, 0);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        SCOPED_TRACE(w);
        const SpeechPiece &run = runs[std::size_t(windows.run[w])];
        EXPECT_GE(windows.spans[w].start, run.startFrame);
        EXPECT_LE(windows.spans[w].end, run.endFrame);
        EXPECT_LE(windows.spans[w].end - windows.spans[w].start, kWindowFrames);
        if (w > 0 && windows.run[w] == windows.run[w - 1]) {
            EXPECT_LE(windows.spans[w].start - windows.spans[w - 1].start, kWindowStepFrames);
        }
        const bool acrossTheChange = windows.spans[w].start < 200 && windows.spans[w].end > 200;
        const bool long_ = windows.spans[w].end - windows.spans[w].start >= kShortestClusteredFrames;
        EXPECT_EQ(bool(windows.clustered[w]), long_ && !acrossTheChange);
        for (int f = windows.owned[w].start; f < windows.owned[w].end; ++f)
            ++owned[std::size_t(f)];
        for (int f = windows.spans[w].start; f < windows.spans[w].end; ++f)
            ++covered[std::size_t(f)];
    }
    for (const SpeechPiece &run : runs)
        for (int f = run.startFrame; f < run.endFrame; ++f) {
            EXPECT_EQ(owned[std::size_t(f)], 1) << "frame " << f << " owned by exactly one window";
            EXPECT_GE(covered[std::size_t(f)], 1) << "frame " << f << " covered";
        }
    EXPECT_EQ(std::count(windows.run.begin(), windows.run.end(), 1), 1) << "the short run is one window";
    EXPECT_EQ(std::count(windows.clustered.begin(), windows.clustered.end(), 0), 2 + 1)
            << "the two windows across the change and the short run's";
}

namespace {

// The weights of a random checkpoint the reference writes in `dir` (seed 3), or nothing (said).
std::shared_ptr<const VoiceEncoderModel> randomWeightsIn(const QTemporaryDir &dir)
{
    const QString checkpoint = dir.filePath(QStringLiteral("pretrained.pt"));
    std::string error;
    if (!runReference({QStringLiteral("write"), checkpoint, QStringLiteral("3")}, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return weightsOf(checkpoint);
}

} // namespace

TEST(VoiceEncoderDiarizer, WindowsEncodedAShareAtATimeEmbedAsAllAtOnce)
{
    QTemporaryDir dir;
    const auto model = randomWeightsIn(dir);
    ASSERT_TRUE(model);
    // A run of 12 s, then 220 short ones of differing lengths, louder and softer: windows for several
    // shares, the short ones reordered by length across the recording.
    std::vector<SpeechPiece> stretches = {{0, 1200, 0, 1200}};
    int frame = 1200;
    for (int p = 0; p < 220; ++p) {
        const int length = 8 + (p * 7) % 17;
        stretches.push_back({frame, frame + length, 0, length});
        frame += length;
    }
    std::vector<float> samples = testClip(double(frame) / 100 + 0.1);
    for (std::size_t s = 0; s < samples.size(); ++s)
        samples[s] *= s / 16000 % 3 == 0 ? 0.2f : 1.0f;
    VoiceWindows windows = placeWindows(stretches);
    embedWindows(*model, whisper::SamplesInMemory(samples), stretches, windows, 64);
    ASSERT_GT(windows.size(), 3 * 64u);

    std::vector<std::vector<float>> mels;
    std::vector<VoiceEncoderModel::Window> all;
    for (const SpeechPiece &stretch : stretches) {
        std::vector<float> own(samples.begin() + std::ptrdiff_t(stretch.startFrame) * 160,
                               samples.begin() + std::ptrdiff_t(stretch.endFrame) * 160);
        setLevel(own, kPieceLevelDbfs);
        mels.push_back(voiceEncoderMel(own.data(), own.size()));
    }
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const SpeechPiece &stretch = stretches[std::size_t(windows.run[w])];
        all.push_back({mels[std::size_t(windows.run[w])].data()
                               + std::size_t(windows.spans[w].start - stretch.startFrame) * kVoiceEncoderMelBands,
                       std::min(kWindowFrames, int(mels[std::size_t(windows.run[w])].size() / kVoiceEncoderMelBands))});
    }
    EXPECT_TRUE(windows.embeddings == model->embedWindows(all)) << "an embedding differs from the one of all at once";
}

// --- the windows over whole runs, chosen by how the people take turns ---

TEST(VoiceEncoderPlacement, TheTurnTakingRateCountsChangesBetweenUtterancesOfOneRun)
{
    // A run of four utterances of 1.2 s (one window each), then a run of one: 6 s of speech.
    const std::vector<SpeechPiece> utterances
            = {{0, 120, 0, 120}, {120, 240, 0, 120}, {240, 360, 0, 120}, {360, 480, 0, 120}, {600, 720, 1, 120}};
    const VoiceWindows windows = placeWindows(utterances);
    ASSERT_EQ(windows.size(), 5u);
    const struct
    {
        std::vector<int> labels;
        double rate;
        WindowPlacement placement;
    } cases[] = {
            // Three changes inside the run in 0.1 min; the change between the runs, 1.2 s apart, is not
            // counted.
            {{0, 1, 0, 1, 0}, 30.0, WindowPlacement::utterances},
            {{0, 0, 1, 1, 0}, 10.0, WindowPlacement::wholeRuns},
            {{0, 0, 0, 0, 1}, 0.0, WindowPlacement::wholeRuns},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(turnTakingRate(windows, utterances, c.labels), c.rate, 1e-9);
        EXPECT_EQ(placementFor(turnTakingRate(windows, utterances, c.labels)), c.placement);
    }
    EXPECT_EQ(placementFor(kQuickTurnTaking), WindowPlacement::utterances) << "25 a minute is people in quick turns";
    EXPECT_EQ(turnTakingRate(VoiceWindows{}, {}, {}), 0.0);
}

// People in turns of about a second: one run of utterances of 1.2 s from voices 0 and 1 in turn,
// and among them a turn of 3.6 s that changes voice inside it (no pause to cut it), 0.2 s off a
// long window's step. The utterances decide, and their windows put the change 0.2 s off; near it
// the short windows put it within half their step.
TEST(VoiceEncoderPlacement, InQuickTurnsTheFramesNearAChangeInsideAnUtteranceAreDecidedByShortWindows)
{
    std::mt19937 random(11);
    EncodedSpeech speech;
    std::vector<int> voiceOfFrame;
    int mixedStart = 0;
    const int mixedLength = 360, changeAt = 140; // frames into the mixed utterance
    for (int u = 0; u < 12; ++u) {
        const int start = int(voiceOfFrame.size());
        const int length = u == 6 ? mixedLength : 120;
        for (int f = 0; f < length; ++f)
            voiceOfFrame.push_back(u == 6 ? (f < changeAt ? 0 : 1) : u % 2);
        if (u == 6)
            mixedStart = start;
        speech.pieces.push_back({start, start + length, 0, length});
    }
    const int frames = int(voiceOfFrame.size());
    speech.runs = {{0, frames}};
    speech.wholeRuns = runPieces(speech.runs);
    speech.windows = placeWindows(speech.pieces);
    speech.windows.freeAcrossPieces = true;
    embedByVoices(speech.windows, voiceOfFrame, random);
    FrameFeatures features;
    features.frames = frames;
    features.energyDb.assign(std::size_t(frames), -20.0f);
    int asked = 0;
    const FrameRefinement refinement;
    const ShortWindowSource shortWindows = [&](const std::vector<FrameSpan> &regions) {
        ++asked;
        VoiceWindows fine = placeShortWindows(speech.pieces, regions, refinement.windowFrames, refinement.stepFrames);
        embedByVoices(fine, voiceOfFrame, random);
        return fine;
    };
    const RunWindowSource overRuns = [&]() -> const VoiceWindows & {
        ADD_FAILURE() << "in quick turns the windows over whole runs are not asked for";
        return speech.runWindows;
    };
    DoubtEvidence doubt;
    const std::vector<RawDiarizationSegment> segments = diarizeEncodedSpeech(
            speech, features, OfflineDiarizerConfig{}, kVoiceMergeDistance, &doubt, shortWindows, refinement, overRuns);
    EXPECT_EQ(doubt.placement, WindowPlacement::utterances) << "rate " << doubt.turnTakingRate;
    EXPECT_EQ(asked, 1) << "the short windows are asked for once, near the changes";
    EXPECT_EQ(doubt.speakers, 2) << "no speaker added from the short windows";
    const auto speakerAt = [&](int frame) {
        const double at = (double(frame) + 0.5) / kFrameRate;
        for (const RawDiarizationSegment &segment : segments)
            if (segment.startTime <= at && at < segment.endTime)
                return segment.speakerLabel;
        return QString();
    };
    const QString first = speakerAt(mixedStart), second = speakerAt(mixedStart + mixedLength - 1);
    ASSERT_NE(first, second);
    int wrong = 0;
    for (int f = mixedStart; f < mixedStart + mixedLength; ++f)
        wrong += speakerAt(f) != (f - mixedStart < changeAt ? first : second);
    EXPECT_LE(wrong, refinement.stepFrames / 2)
            << "frames of the mixed utterance on the other voice (the utterances' windows alone: 20)";
}

TEST(VoiceEncoderPlacement, OverWholeRunsAChangeIsCheapAtAnUtteranceEdgeDearInsideAndFreeAfterAPause)
{
    // A run of two utterances (the edge at 2 s), one 0.5 s after it, one 1.5 s after that.
    const std::vector<SpeechPiece> runs = {{0, 400, 0, 400}, {450, 650, 1, 200}, {800, 1000, 2, 200}};
    const std::vector<SpeechPiece> utterances
            = {{0, 200, 0, 200}, {200, 400, 0, 200}, {450, 650, 1, 200}, {800, 1000, 2, 200}};
    const VoiceWindows windows = placeWindows(runs);
    // Run 0: windows from 0, 40, ..., 240 and 280 (centres 60 ... 300, 340); the edge lies between
    // the centres 180 and 220.
    ASSERT_EQ(std::count(windows.run.begin(), windows.run.end(), 0), 8);
    const std::vector<double> stays = runWindowStays(windows, utterances);
    ASSERT_EQ(stays.size(), windows.size());
    std::vector<double> expected
            = {-1, kInsideStay, kInsideStay, kInsideStay, kEdgeStay, kInsideStay, kInsideStay, kInsideStay};
    // Runs 1 and 2: three windows each (from 0, 40 and 80 of their 2 s).
    expected.insert(expected.end(), {kPauseStay, kInsideStay, kInsideStay}); // 0.5 s after run 0
    expected.insert(expected.end(), {-1, kInsideStay, kInsideStay}); // 1.5 s after run 1: free
    EXPECT_EQ(stays, expected);
}

namespace {

// One run of two utterances, voice 0 and then voice 1, the edge at 2 s; the windows of both
// placements embedded by the voices of their frames (the utterances' fourth window, the first of
// voice 1's, as `fourth` where given).
struct TwoUtterances
{
    std::vector<SpeechPiece> runs = {{0, 400, 0, 400}};
    std::vector<SpeechPiece> utterances = {{0, 200, 0, 200}, {200, 400, 0, 200}};
    VoiceWindows over, own;
    std::vector<float> centroids;
    explicit TwoUtterances(const std::vector<float> &fourth = {})
    {
        std::mt19937 random(3);
        std::vector<int> voiceOfFrame(400, 0);
        std::fill(voiceOfFrame.begin() + 200, voiceOfFrame.end(), 1);
        over = placeWindows(runs);
        own = placeWindows(utterances);
        embedByVoices(over, voiceOfFrame, random);
        embedByVoices(own, voiceOfFrame, random);
        if (!fourth.empty())
            std::copy(fourth.begin(), fourth.end(), own.embeddings.begin() + 3 * kVoiceEncoderDims);
        centroids.assign(2 * kVoiceEncoderDims, 0.0f);
        centroids[0] = 1.0f;
        centroids[kVoiceEncoderDims + 1] = 1.0f;
    }
};

} // namespace

// Over whole runs, an utterance edge inside a run keeps the speaker more than a pause between runs:
// an utterance of a second that ends a run, its voice leaning a little to the person heard before
// the pause, stays with the run's speaker (at the pause's stay it went to the person before).
TEST(VoiceEncoderPlacement, AnUtteranceEndingARunKeepsTheRunsSpeakerWhereItsVoiceLeansALittleAway)
{
    // A for 10 s, B for 10 s, A for 10 s, each 2 s after the last; 0.5 s later a run of B for
    // 1.5 s, its last utterance (1 s) leaning to A by `lean`.
    const std::vector<SpeechPiece> runs
            = {{0, 1000, 0, 1000}, {1200, 2200, 1, 1000}, {2400, 3400, 2, 1000}, {3450, 3700, 3, 250}};
    const std::vector<SpeechPiece> utterances = {{0, 1000, 0, 1000},
                                                 {1200, 2200, 1, 1000},
                                                 {2400, 3400, 2, 1000},
                                                 {3450, 3600, 3, 150},
                                                 {3600, 3700, 3, 100}};
    const auto lastLabel = [&](float lean, bool pauseStayAtEdges) {
        VoiceWindows windows = placeWindows(runs);
        for (const FrameSpan &span : windows.spans) {
            std::vector<float> row(kVoiceEncoderDims, 0.0f);
            for (int f = span.start; f < span.end; ++f) {
                const bool a = f < 1000 || (f >= 2400 && f < 3400), b = !a && f < 3600;
                row[0] += (a ? 1.0f : b ? 0.0f : 0.5f + lean) / float(span.end - span.start);
                row[1] += (a ? 0.0f : b ? 1.0f : 0.5f - lean) / float(span.end - span.start);
            }
            row[2] = 0.3f; // what every voice shares
            windows.embeddings.insert(windows.embeddings.end(), row.begin(), row.end());
        }
        std::vector<int> initial(windows.size(), -1); // the last run's windows left to the reassignment
        std::vector<float> centroids(2 * std::size_t(kVoiceEncoderDims), 0.0f);
        std::vector<double> prior(2, 0.0);
        for (std::size_t w = 0; w < windows.size(); ++w) {
            if (windows.run[w] == 3)
                continue;
            initial[w] = windows.run[w] == 1 ? 1 : 0;
            for (int k = 0; k < kVoiceEncoderDims; ++k)
                centroids[std::size_t(initial[w]) * kVoiceEncoderDims + std::size_t(k)]
                        += windows.embeddings[w * kVoiceEncoderDims + std::size_t(k)];
            prior[std::size_t(initial[w])] += windows.owned[w].end - windows.owned[w].start;
        }
        std::vector<double> stays = runWindowStays(windows, utterances);
        if (pauseStayAtEdges)
            std::replace(stays.begin(), stays.end(), kEdgeStay, kPauseStay);
        const Reassignment reassigned = reassignFromCentroids(windows, centroids, prior, initial, stays, 300, true);
        const int b = reassigned.labels[std::size_t(std::find(windows.run.begin(), windows.run.end(), 1)
                                                    - windows.run.begin())];
        return std::pair{reassigned.labels.back(), b};
    };
    const auto [leaning, b] = lastLabel(0.15f, false);
    EXPECT_EQ(leaning, b) << "an utterance leaning a little away keeps the run's speaker";
    EXPECT_NE(lastLabel(0.15f, true).first, lastLabel(0.15f, true).second)
            << "at the pause's stay the same utterance went to the person before";
    EXPECT_NE(lastLabel(0.3f, false).first, b) << "an utterance of the other voice still changes speaker at the edge";
}

TEST(VoiceEncoderPlacement, AFrameOfAWindowAcrossAnUtteranceEdgeTakesItsUtteranceWindowsSpeaker)
{
    // The utterances' windows: 0-120, 40-160, 80-200 | 200-320 (owning 200-280), 240-360, 280-400.
    // The run windows from 120 and 160 span the edge and own the frames 160-240.
    const struct
    {
        const char *name;
        int change; // where the HMM's frames changed from speaker 0 to 1
        std::vector<float> fourth;
        int firstOfSecond; // the first frame of speaker 1 after
        int lastOfFirst; // the last frame of speaker 0 after
    } cases[] = {
            // The change 0.3 s late: the utterance window 200-320 overlaps speaker 1 most, so the
            // edge windows' frames from 200 are speaker 1's; 160-200 stay with voice 0's window.
            {"late", 230, {}, 200, 199},
            // The change 0.8 s late: the window 200-320 overlaps speaker 0 most (80 frames to 40),
            // but its embedding lies nearer speaker 1 by far more than 0.05: it is speaker 1's.
            // The frames 240-279 are owned by a window that spans no edge, and stay.
            {"far late, nearer the other", 280, {}, 200, 279},
            // The same, its embedding only 0.03 nearer speaker 1: it keeps the speaker it overlaps.
            {"far late, barely nearer", 280, direction({{0, 1.0f}, {1, 1.05f}}), 280, 279},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TwoUtterances speech(c.fourth);
        std::vector<int> labels(400, 0);
        std::fill(labels.begin() + c.change, labels.end(), 1);
        followUtteranceWindows(speech.over, speech.own, speech.utterances, speech.centroids, labels);
        EXPECT_EQ(std::find(labels.begin() + 160, labels.end(), 1) - labels.begin(), c.firstOfSecond);
        EXPECT_EQ(std::find(labels.rbegin(), labels.rend(), 0).base() - labels.begin() - 1, c.lastOfFirst);
    }
    // Frames no speaker holds (a pause) stay without one.
    const TwoUtterances speech;
    std::vector<int> labels(400, 0);
    std::fill(labels.begin() + 200, labels.end(), 1);
    std::fill(labels.begin() + 190, labels.begin() + 210, -1);
    followUtteranceWindows(speech.over, speech.own, speech.utterances, speech.centroids, labels);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), -1), 20);
}

TEST(VoiceEncoderPlacement, ASpeakerUnderTwoAndAHalfSecondsIsDroppedAndItsFramesGoToTheNearest)
{
    // Voice 0 for 20 s, voice 1 for 12 s; a third speaker held 2 s inside the first run, a fourth
    // 0.5 s inside the second.
    const VoiceWindows windows = syntheticWindows({2000, 1200}, {0, 1});
    std::vector<float> centroids(4 * kVoiceEncoderDims, 0.0f);
    for (int s = 0; s < 4; ++s)
        centroids[std::size_t(s) * kVoiceEncoderDims + std::size_t(s)] = 1.0f;
    std::vector<int> labels(3200, 0);
    std::fill(labels.begin() + 2000, labels.end(), 1);
    std::fill(labels.begin() + 500, labels.begin() + 700, 2);
    std::fill(labels.begin() + 2500, labels.begin() + 2550, 3);
    labels[3199] = -1;
    std::vector<int> expected(3200, 0);
    std::fill(expected.begin() + 2000, expected.end(), 1);
    expected[3199] = -1;
    EXPECT_EQ(dropBriefSpeakers(windows, centroids, int(kLeastRunSpeakerSeconds * 100), labels), 2);
    EXPECT_EQ(labels, expected);
    // The last speaker stays, however brief.
    std::vector<int> alone(3200, -1);
    std::fill(alone.begin(), alone.begin() + 100, 0);
    EXPECT_EQ(dropBriefSpeakers(windows, centroids, 250, alone), 0);
    EXPECT_EQ(std::count(alone.begin(), alone.end(), 0), 100);
}

TEST(VoiceEncoderPlacement, TheRunsResultStandsWhereItKeepsTheCountOrJoinsSpeakersThatSeldomHandOver)
{
    const struct
    {
        int runs, utterances;
        double joined;
        bool stands;
    } cases[] = {
            {2, 2, 1.0, true},   {3, 3, 1.0, true},  {1, 1, 1.0, true},
            {1, 2, 1.0, false}, // one where the utterances found two: every change is between the joined
            {2, 3, 0.71, false}, // three people joined as two: the joined hand over to each other
            {2, 3, 0.15, true}, // one voice the utterances cut in two: its halves take turns with the other
            {3, 4, 0.31, true},  {3, 2, 0.0, false}, // a voice the runs cut again
            {0, 2, 0.0, false}, // no result
    };
    for (const auto &c : cases)
        EXPECT_EQ(runsStand(c.runs, c.utterances, c.joined), c.stands)
                << c.runs << " speakers over the runs, " << c.utterances << " over the utterances, joined changes "
                << c.joined;
}

// The utterances' speakers per frame against the runs': which changes are between two speakers the
// runs join.
TEST(VoiceEncoderPlacement, TheJoinedChangesAreThoseBetweenTwoUtteranceSpeakersTheRunsJoin)
{
    // Turns of 10 frames, a pause after each: A B A C A B A C, the runs joining B and C.
    const auto framesOf = [](const std::vector<int> &turns, bool pauses) {
        std::vector<int> frames;
        for (int speaker : turns) {
            frames.insert(frames.end(), 10, speaker);
            if (pauses)
                frames.insert(frames.end(), 5, -1);
        }
        return frames;
    };
    const std::vector<int> halves = framesOf({0, 1, 0, 2, 0, 1, 0, 2}, true);
    const std::vector<int> joined = framesOf({0, 1, 0, 1, 0, 1, 0, 1}, true);
    EXPECT_DOUBLE_EQ(joinedChangeShare(halves, joined), 0.0) << "B and C never hand over to each other";
    // Three people who hand over in turn: A B C A B C, B and C joined.
    const std::vector<int> people = framesOf({0, 1, 2, 0, 1, 2}, false);
    const std::vector<int> two = framesOf({0, 1, 1, 0, 1, 1}, false);
    EXPECT_DOUBLE_EQ(joinedChangeShare(people, two), 2.0 / 5.0) << "B to C twice of five changes touching them";
    // Nothing joined: 1.
    EXPECT_DOUBLE_EQ(joinedChangeShare(halves, halves), 1.0);
}

// The stages over whole runs together: a run of two utterances (voice 0, then voice 1 from 4 s), a
// run of voice 0 1 s after it and one of voice 1 2 s after that, the windows embedded by the voices
// of their frames (a window across the change lies between the two).
TEST(VoiceEncoderPlacement, OverWholeRunsTheChangeFallsAtTheUtteranceEdgeAndTheRunsOfOneVoiceAreOne)
{
    std::mt19937 random(9);
    EncodedSpeech speech;
    speech.runs = {{0, 800}, {900, 1300}, {1500, 1900}};
    speech.wholeRuns = runPieces(speech.runs);
    speech.pieces = {{0, 400, 0, 400}, {400, 800, 0, 400}, {900, 1300, 1, 400}, {1500, 1900, 2, 400}};
    std::vector<int> voiceOfFrame(1900, -1);
    std::fill(voiceOfFrame.begin(), voiceOfFrame.begin() + 400, 0);
    std::fill(voiceOfFrame.begin() + 400, voiceOfFrame.begin() + 800, 1);
    std::fill(voiceOfFrame.begin() + 900, voiceOfFrame.begin() + 1300, 0);
    std::fill(voiceOfFrame.begin() + 1500, voiceOfFrame.end(), 1);
    speech.windows = placeWindows(speech.pieces);
    speech.windows.freeAcrossPieces = true;
    speech.runWindows = placeWindows(speech.wholeRuns);
    embedByVoices(speech.windows, voiceOfFrame, random);
    embedByVoices(speech.runWindows, voiceOfFrame, random);
    FrameFeatures features;
    features.frames = 1900;
    const RunResult over
            = diarizeOverRuns(speech, speech.runWindows, features, OfflineDiarizerConfig{}, kVoiceMergeDistance);
    EXPECT_EQ(over.speakers, 2);
    EXPECT_EQ(over.dropped, 0);
    const std::vector<int> &labels = over.frameLabels;
    ASSERT_EQ(labels.size(), 1900u);
    const int first = labels[0], second = labels[400];
    EXPECT_NE(first, second);
    for (int f = 0; f < 1900; ++f) {
        const int expected = voiceOfFrame[std::size_t(f)] < 0 ? -1 : voiceOfFrame[std::size_t(f)] == 0 ? first : second;
        ASSERT_EQ(labels[std::size_t(f)], expected) << "frame " << f << " (the change is at the utterance edge, 400)";
    }
    // The final centroids lie as far apart as the two voices.
    ASSERT_EQ(over.centroids.size(), 2 * std::size_t(kVoiceEncoderDims));
    const auto length = [&](int s) {
        return std::sqrt(std::inner_product(over.centroids.begin() + s * kVoiceEncoderDims,
                                            over.centroids.begin() + (s + 1) * kVoiceEncoderDims,
                                            over.centroids.begin() + s * kVoiceEncoderDims, 0.0));
    };
    const double cosine = std::inner_product(over.centroids.begin(), over.centroids.begin() + kVoiceEncoderDims,
                                             over.centroids.begin() + kVoiceEncoderDims, 0.0)
            / (length(0) * length(1));
    EXPECT_LT(cosine, 0.2);
    // Told one speaker, all of it is one.
    OfflineDiarizerConfig one;
    one.numSpeakers = 1;
    const RunResult told = diarizeOverRuns(speech, speech.runWindows, features, one, kVoiceMergeDistance);
    EXPECT_EQ(told.speakers, 1);
}

TEST(VoiceEncoderPlacement, TheNearestTwoSpeakersAreWeighedButRaiseNothing)
{
    DoubtEvidence doubt;
    doubt.closestSpeakers = 0.12;
    EXPECT_TRUE(doubt.raisedByNearSpeakers());
    EXPECT_FALSE(doubt.inDoubt()) << "two alike readers told apart right lie this near";
    doubt.spread = kSpreadSpeaker;
    EXPECT_TRUE(doubt.inDoubt());
    doubt.countGiven = true;
    EXPECT_FALSE(doubt.inDoubt()) << "a count given is never in doubt";
}

// Each part of the evidence alone, and what raises nothing.
TEST(VoiceEncoderPlacement, TheFlagRisesOnTheEvidenceOfAWrongResult)
{
    const struct
    {
        const char *name;
        int speakers;
        double spread, takingTurns, unsureSpeaker, unsureFrames;
        int runSpeakers, utteranceSpeakers;
        double nearestHandover;
        bool raised;
    } cases[] = {
            {"nothing", 2, 0, 0, 0, 0, 0, 0, 1, false},
            {"a speaker's windows spread", 2, kSpreadSpeaker, 0, 0, 0, 0, 0, 1, true},
            {"one speaker whose halves take turns", 1, 0, 0.9, 0, 0, 0, 0, 1, true},
            {"halves of one of two speakers taking turns", 2, 0, 0.9, 0, 0, 0, 0, 1, false},
            {"half of one speaker's frames unsure", 2, 0, 0, 0.7, 0.3, 0, 0, 1, false},
            {"two people under noise, 45 % of the frames unsure", 2, 0, 0, 0.6, 0.45, 0, 0, 1, true},
            {"two people told apart right, 44 % of the frames unsure", 2, 0, 0, 0.67, 0.437, 0, 0, 1, false},
            {"one speaker over the runs, two over the utterances", 2, 0, 0, 0, 0, 1, 2, 1, false},
            {"the runs' two refused for the utterances' three", 3, 0, 0, 0, 0, 2, 3, 1, false},
            {"of three, the nearest two seldom hand over, a speaker unsure", 3, 0, 0, 0.3, 0, 0, 0, 0.1, true},
            {"of three, the nearest two seldom hand over, a speaker somewhat unsure", 3, 0, 0, 0.16, 0, 0, 0, 0.08,
             true},
            {"of four, the nearest two never hand over, every speaker sure", 4, 0, 0, 0.11, 0, 0, 0, 0, false},
            {"of two, they seldom hand over", 2, 0, 0, 0.3, 0, 0, 0, 0.1, false},
    };
    for (const auto &c : cases) {
        DoubtEvidence doubt;
        doubt.speakers = c.speakers;
        doubt.spread = c.spread;
        doubt.takingTurns = c.takingTurns;
        doubt.unsureSpeaker = c.unsureSpeaker;
        doubt.unsureFrames = c.unsureFrames;
        doubt.runSpeakers = c.runSpeakers;
        doubt.utteranceSpeakers = c.utteranceSpeakers;
        doubt.nearestHandover = c.nearestHandover;
        EXPECT_EQ(doubt.inDoubt(), c.raised) << c.name;
    }
}

// Of the changes touching two speakers, the share between them.
TEST(VoiceEncoderPlacement, TheHandoverShareCountsTheChangesBetweenTwoSpeakers)
{
    // A B A C A B A C B: B and C hand over once (C to B) of the eight changes touching them.
    std::vector<int> frames;
    for (int speaker : {0, 1, 0, 2, 0, 1, 0, 2, 1}) {
        frames.insert(frames.end(), 10, speaker);
        frames.insert(frames.end(), 3, -1);
    }
    EXPECT_DOUBLE_EQ(handoverShare(frames, 1, 2), 1.0 / 8.0);
    EXPECT_DOUBLE_EQ(handoverShare(frames, 0, 1), 4.0 / 8.0);
    EXPECT_DOUBLE_EQ(handoverShare(std::vector<int>(30, 0), 1, 2), 1.0) << "no change touching them";
}

TEST(VoiceEncoderPlacement, ARunOfOneUtteranceIsEmbeddedOnceForBothPlacements)
{
    QTemporaryDir dir;
    const auto model = randomWeightsIn(dir);
    ASSERT_TRUE(model);
    std::vector<float> samples = testClip(8.2);
    for (std::size_t s = 0; s < samples.size(); ++s)
        samples[s] *= s / 16000 % 2 == 0 ? 0.3f : 1.0f;
    // A run that is one utterance, and a run of two (each at its own level before its mel).
    EncodedSpeech speech;
    speech.wholeRuns = {{0, 300, 0, 300}, {350, 800, 1, 450}};
    speech.pieces = {{0, 300, 0, 300}, {350, 550, 1, 200}, {550, 800, 1, 250}};
    speech.windows = placeWindows(speech.pieces);
    speech.runWindows = placeWindows(speech.wholeRuns);
    encodePlacedWindows(*model, whisper::SamplesInMemory(samples), speech);
    EXPECT_FALSE(runWindowsEmbedded(speech)) << "the windows over whole runs wait until they are asked for";
    encodeRunWindows(*model, whisper::SamplesInMemory(samples), speech);
    ASSERT_TRUE(runWindowsEmbedded(speech));
    const long inFirstRun = std::count(speech.runWindows.run.begin(), speech.runWindows.run.end(), 0);
    EXPECT_EQ(speech.sharedRunWindows, std::size_t(inFirstRun));
    for (long w = 0; w < inFirstRun; ++w)
        for (int k = 0; k < kVoiceEncoderDims; ++k)
            ASSERT_EQ(speech.runWindows.embeddings[std::size_t(w) * kVoiceEncoderDims + std::size_t(k)],
                      speech.windows.embeddings[std::size_t(w) * kVoiceEncoderDims + std::size_t(k)])
                    << "window " << w << " of the run that is one utterance";
    // The other run's windows are its own, over the whole run.
    VoiceWindows alone = placeWindows(speech.wholeRuns);
    embedWindows(*model, whisper::SamplesInMemory(samples), speech.wholeRuns, alone);
    for (std::size_t w = std::size_t(inFirstRun); w < alone.size(); ++w)
        for (int k = 0; k < kVoiceEncoderDims; ++k)
            ASSERT_NEAR(speech.runWindows.embeddings[w * kVoiceEncoderDims + std::size_t(k)],
                        alone.embeddings[w * kVoiceEncoderDims + std::size_t(k)], 1e-5f)
                    << "window " << w;
}

// The file's features as the toolkit reads them, with its samples.
struct FeatureReader : ClassicalDiarizerToolkit
{
    using ClassicalDiarizerToolkit::readFrameFeatures;
};

// A run frees the features down to their levels once the windows are placed: its turns must be the
// ones of the stages given every feature.
TEST(VoiceEncoderDiarizer, ARunFreeingTheFeaturesFindsTheTurnsOfAllTheFeatures)
{
    QTemporaryDir dir;
    const std::optional<test::Conversation> conversation
            = test::voiceConversation({QStringLiteral("en-us"), QStringLiteral("en+f3")}, dir.path());
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not installed";
    // The package's weights where the suite fetched them: only a trained encoder is taken.
    const std::optional<QString> package = packageFolder();
    if (!package)
        GTEST_SKIP() << "needs the voice encoder's package (the entry MurvaneDiarization.VoiceEncoderDownload)";
    const QString checkpoint = *package;
    const auto model = VoiceEncoderModel::load(checkpoint);
    OfflineDiarizerConfig config;
    config.minSpeakers = 2;
    config.maxSpeakers = 10;
    std::vector<float> samples;
    const FrameFeatures features
            = FeatureReader::readFrameFeatures(config, conversation->path, {}, [&](std::span<const float> block) {
                  samples.insert(samples.end(), block.begin(), block.end());
              });
    const std::vector<RawDiarizationSegment> expected
            = diarizeWithVoiceEncoder(*model, features, whisper::SamplesInMemory(samples), config);
    ASSERT_FALSE(expected.empty());
    VoiceEncoderDiarizerToolkit toolkit([checkpoint] { return std::optional(checkpoint); });
    EXPECT_EQ(toolkit.run(config, {}, conversation->path, {}), expected);
}

TEST(VoiceEncoderDiarizer, WithoutAModelTheClassicalDiarizerRunsUnchanged)
{
    QTemporaryDir dir;
    const std::optional<test::Conversation> conversation
            = test::voiceConversation({QStringLiteral("en-us"), QStringLiteral("en+f3")}, dir.path());
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not installed";
    ClassicalDiarizerToolkit classical;
    VoiceEncoderDiarizerToolkit none([] { return std::nullopt; });
    const QString broken = dir.filePath(QStringLiteral("broken.pt"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a checkpoint");
    file.close();
    VoiceEncoderDiarizerToolkit unloadable([broken] { return std::optional<QString>(broken); });
    // Weights of the network's shapes that are not numbers are no encoder either.
    const QString notNumbers = dir.filePath(QStringLiteral("nan.pt"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("write"), notNumbers, QStringLiteral("1"), QStringLiteral("nan")}, error)) << error;
    VoiceEncoderDiarizerToolkit notANumber([notNumbers] { return std::optional<QString>(notNumbers); });
    const OfflineDiarizerConfig config;
    const std::vector<RawDiarizationSegment> expected = classical.run(config, {}, conversation->path, {});
    EXPECT_EQ(none.run(config, {}, conversation->path, {}), expected);
    EXPECT_EQ(unloadable.run(config, {}, conversation->path, {}), expected);
    EXPECT_EQ(notANumber.run(config, {}, conversation->path, {}), expected);
    EXPECT_FALSE(speakerRecognitionInUse(notNumbers).voiceEncoder);
    EXPECT_FALSE(speakerRecognitionInUse(std::nullopt).voiceEncoder);
    const SpeakerRecognitionInUse refused = speakerRecognitionInUse(broken);
    EXPECT_FALSE(refused.voiceEncoder);
    EXPECT_TRUE(refused.description.contains(QStringLiteral("cannot be used"))) << refused.description.toStdString();
}

} // namespace murvane::diarization::voice_encoder_tests

