// The wav2vec 2.0 voice encoder against the numpy reference on a small checkpoint with random
// weights, its windows over a long recording, and the checkpoints it refuses.
#include "VoiceExperiments/Wav2Vec2Voice.h"

#include "MurvaneTestSupport/HangGuard.h"
#include "ReferenceRuns.h"
#include <MurvaneWhisper/WhisperError.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace murvane;
using namespace murvane::diarization;

namespace {

// The script has two commands here: `make` writes a checkpoint folder, and `states` runs a
// checkpoint on a clip to a given depth and writes the resulting floats to a file. On failure the
// reason is in `error`.
bool runReference(const QStringList &arguments, std::string &error)
{
    return test::runReferenceScript(QStringLiteral("wav2vec2_ref.py"), arguments, error);
}

using test::readFloats;
using test::relativeError;
using test::writeFloats;


// A voiced sound that glides in pitch, with a little noise: every stage sees varied input.
std::vector<float> testClip(double seconds)
{
    // The same seed each time, so a clip of a given length is the same in every test of a run.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> samples(std::size_t(seconds * 16000));
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The phase is summed step by step because the pitch changes; the sine of pitch times time
        // would glide wrongly. The pitch starts at 160 Hz and reaches 240 Hz after about 1.6 s (a
        // quarter of a sine's period of 2π seconds).
        phase += 2 * M_PI * (160 + 80 * std::sin(double(i) / 16000)) / 16000;
        // The third harmonic adds a second frequency. The two sines together stay within 0.4,
        // which leaves room for the noise below full scale.
        samples[i] = float(0.3 * std::sin(phase) + 0.1 * std::sin(3 * phase)) + noise(random);
    }
    return samples;
}

} // namespace

TEST(Wav2Vec2Voice, StatesAgreeWithTheReferenceAtEveryDepth)
{
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("model"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("make"), model, QStringLiteral("3")}, error)) << error;
    const std::vector<float> clip = testClip(2.3);
    const QString clipPath = dir.filePath(QStringLiteral("clip.f32"));
    writeFloats(clipPath, clip);
    // Depth 0 compares what comes out before any transformer layer, so a failure at 2 alone points
    // to the layers and not to the stages before them.
    for (int layers : {0, 2}) {
        SCOPED_TRACE(layers);
        // One file for each depth, so the states of one can't be compared with those of the other.
        const QString out = dir.filePath(QStringLiteral("states-%1.f32").arg(layers));
        ASSERT_TRUE(runReference({QStringLiteral("states"), model, clipPath, QString::number(layers), out}, error))
                << error;
        const std::vector<float> expected = readFloats(out);
        const VoiceStates states = Wav2Vec2VoiceModel::load(model, layers)->encodeWindow(clip.data(), clip.size());
        ASSERT_EQ(states.dims, 32);
        // floor((samples - 400) / 320) + 1 rows.
        ASSERT_EQ(states.count(), (clip.size() - 400) / 320 + 1);
        // Both sides must have the same number of values before they are compared one by one. For
        // this clip of 36800 samples that is (36800 - 400) / 320 + 1 = 114 rows of 32.
        ASSERT_EQ(states.rows.size(), expected.size());
        EXPECT_LT(relativeError(states.rows, expected), 1e-4);
    }
}

TEST(Wav2Vec2Voice, ARecordingIsEncodedInWindowsAtFiftyRowsASecond)
{
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("model"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("make"), model, QStringLiteral("4")}, error)) << error;
    // One loaded model serves both recordings and the cancelled run, so encoding must leave
    // nothing behind that changes the next result.
    const auto encoder = Wav2Vec2VoiceModel::load(model, 1);
    // 45.5 s: two windows of 20 s and a rest of 5.5 s; 20.5 s: one window, its rest too short for
    // one of its own.
    for (double seconds : {45.5, 20.5}) {
        SCOPED_TRACE(seconds);
        const std::vector<float> recording = testClip(seconds);
        const VoiceStates states = encoder->encode(recording);
        // A whole recording gives exactly one row for every 320 samples: 2275 for 45.5 s and 1025
        // for 20.5 s. A single window gives fewer, 999 for 20 s and 1024 for 20.5 s, since its
        // last row needs 400 samples.
        EXPECT_EQ(states.count(), recording.size() / 320);
        // The limit of 21 s only tells the two lengths of this test apart: the longer starts with
        // a window of 20 s, the shorter is one window as a whole.
        const std::size_t firstWindow = seconds > 21 ? 20 * 16000 : recording.size();
        const VoiceStates first = encoder->encodeWindow(recording.data(), firstWindow);
        // Counted in floats, not rows, and limited to the rows that both results have.
        const std::size_t compared = std::min(first.count(), states.count()) * std::size_t(states.dims);
        // Bit for bit, without a tolerance: the first window of a recording must be encoded just
        // as it is alone.
        EXPECT_TRUE(std::equal(first.rows.begin(), first.rows.begin() + std::ptrdiff_t(compared), states.rows.begin()));
    }
    // The callback sets this and returns true, which asks to cancel. The flag shows that the
    // encoder did call it.
    bool asked = false;
    EXPECT_THROW((void)encoder->encode(testClip(3), [&] { return asked = true; }), CancellationError);
    EXPECT_TRUE(asked);
}

TEST(Wav2Vec2Voice, ACheckpointOfAnotherLayoutOrWithoutItsFilesIsRefused)
{
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("model"));
    std::string error;
    ASSERT_TRUE(runReference({QStringLiteral("make"), model, QStringLiteral("5")}, error)) << error;
    // More layers than it has.
    EXPECT_THROW((void)Wav2Vec2VoiceModel::load(model, 3), whisper::ModelDamagedError);
    // The stable layer-norm layout (the large checkpoints) is not this encoder.
    QFile config(QDir(model).filePath(QStringLiteral("config.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    QByteArray text = config.readAll();
    config.close();
    // The replacement works on a copy because QByteArray::replace changes its object, and `text`
    // is needed again to restore the file.
    const QByteArray stable
            = QByteArray(text).replace("\"do_stable_layer_norm\": false", "\"do_stable_layer_norm\": true");
    // If the script wrote the key with other spacing, nothing would be replaced and the refusal
    // below would not be tested.
    ASSERT_NE(stable, text);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(stable);
    config.close();
    EXPECT_THROW((void)Wav2Vec2VoiceModel::load(model, 1), whisper::ModelDamagedError);
    // No weights.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The original configuration goes back first, so the missing weights are the only reason left
    // to refuse the folder.
    config.write(text);
    config.close();
    ASSERT_TRUE(QFile::remove(QDir(model).filePath(QStringLiteral("model.safetensors"))));
    EXPECT_THROW((void)Wav2Vec2VoiceModel::load(model, 1), whisper::ModelDamagedError);
    // A folder that doesn't exist is reported with the same error as a damaged one.
    EXPECT_THROW((void)Wav2Vec2VoiceModel::load(dir.filePath(QStringLiteral("none")), 1), whisper::ModelDamagedError);
}

// The hub's checkpoint itself (facebook/wav2vec2-base-960h, its folder in MURVANE_WAV2VEC2_FOLDER),
// two layers deep, on a clip of 3 s.
TEST(Wav2Vec2Voice, TheHubsCheckpointAgreesWithTheReference)
{
    // An unset variable and an empty one both skip the test.
    const QString model = qEnvironmentVariable("MURVANE_WAV2VEC2_FOLDER");
    if (model.isEmpty())
        GTEST_SKIP() << "MURVANE_WAV2VEC2_FOLDER names no wav2vec 2.0 checkpoint";
    QTemporaryDir dir;
    const std::vector<float> clip = testClip(3);
    const QString clipPath = dir.filePath(QStringLiteral("clip.f32"));
    writeFloats(clipPath, clip);
    const QString out = dir.filePath(QStringLiteral("states.f32"));
    std::string error;
    // The depth given to the script must equal the one given to load below.
    ASSERT_TRUE(runReference({QStringLiteral("states"), model, clipPath, QStringLiteral("2"), out}, error)) << error;
    const std::vector<float> expected = readFloats(out);
    const VoiceStates states = Wav2Vec2VoiceModel::load(model, 2)->encodeWindow(clip.data(), clip.size());
    // The width of the base model's states, where the small checkpoint has 32.
    ASSERT_EQ(states.dims, 768);
    ASSERT_EQ(states.rows.size(), expected.size());
    EXPECT_LT(relativeError(states.rows, expected), 1e-4);
}
