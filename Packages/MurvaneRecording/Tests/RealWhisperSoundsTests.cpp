// The real whisper-tiny hearing sounds that are not speech (a tone, the record chime, music) and a
// spoken sentence: the sounds give no words and cost one decoding each, the sentence its words.
#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/SpeechFixtures.h"

#include <MurvanePlatform/AudioCapture/AudioFileReader.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace murvane;
using namespace murvane::test;

namespace {

// Feeds 16 kHz mono audio, generated in the test or by external programs, to a recognizer loaded
// from the downloaded model, and checks both the text and the amount of decoding. Helpers build
// sample vectors, the fixture's `transcribe` counts decoder steps through the `shouldStop`
// callback, and the tests compare the results. The test of sounds transcribes each one twice, with
// and without temperature fallback, so equal step counts show that no window was retried. A test
// is skipped when the program that makes its audio is not installed.
constexpr int kRate = 16000;

std::vector<float> silence(double seconds)
{
    return std::vector<float>(size_t(seconds * kRate), 0.0f);
}

void append(std::vector<float> &to, const std::vector<float> &samples)
{
    to.insert(to.end(), samples.begin(), samples.end());
}

// A short piece: a chord, its bass and a melody note on every half second, a hi-hat on each.
std::vector<float> music(double seconds)
{
    // Equal temperament around A at 440 Hz (note 69): 12 notes up doubles the frequency, and note
    // 60 gives 440 * 2^(-9/12), about 261.6 Hz.
    const auto midi = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    // Adds to what is already in `audio`, so notes at the same place mix. A note that would run
    // past the end is cut off there.
    const auto note = [](std::vector<float> &audio, size_t at, double frequency, double length,
                         std::initializer_list<double> harmonics, double decay, double gain) {
        for (size_t i = 0; i < size_t(length * kRate) && at + i < audio.size(); ++i) {
            const double t = double(i) / kRate;
            double value = 0;
            int k = 1;
            // The first amplitude belongs to the fundamental (k = 1); `k++` moves each later one
            // to the next multiple of the frequency.
            for (double amplitude : harmonics)
                value += amplitude * std::sin(2 * M_PI * frequency * k++ * t);
            // The gain climbs from 0 to full over 5 ms (80 samples), so a note does not start with
            // a click, while the exponential lets it die away.
            audio[at + i] += float(gain * value * std::min(1.0, t / 0.005) * std::exp(-t * decay));
        }
    };
    const int chords[4][3] = {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}};
    const int melody[16] = {72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 74, 76, 72, 69, 67, 65};
    std::vector<float> audio(size_t(seconds * kRate), 0.0f);
    // The fixed seed repeats the same noise on every run, so a failure can be reproduced with the
    // same standard library.
    std::mt19937 random(3);
    std::normal_distribution<double> hiss;
    for (int beat = 0; beat * 0.5 < seconds; ++beat) {
        const size_t at = size_t(beat * 0.5 * kRate);
        // A chord lasts four beats (2 s), so the four chords take 16 beats, as long as the melody,
        // and both start over together every 8 s.
        const int *chord = chords[(beat / 4) % 4];
        for (int n = 0; n < 3; ++n)
            note(audio, at, midi(chord[n]), 0.475, {1, .5, .25, .12}, 2, 0.3);
        note(audio, at, midi(chord[0] - 12), 0.5, {1, .5, .25, .12}, 1.5, 0.5);
        note(audio, at, midi(melody[beat % 16]), 0.45, {1, .3, .1}, 1, 0.6);
        // 800 samples are 50 ms, by which time the noise has decayed to e^-3, about 5%.
        for (size_t i = 0; i < 800 && at + i < audio.size(); ++i)
            audio[at + i] += float(0.15 * hiss(random) * std::exp(-double(i) / kRate * 60));
    }
    float peak = 0;
    for (float sample : audio)
        peak = std::max(peak, std::abs(sample));
    // The summed notes can go beyond 1, so the whole piece is scaled to a peak of 0.5.
    for (float &sample : audio)
        sample *= 0.5f / peak;
    return audio;
}

// GoogleTest builds a new fixture for each test, so each one loads the model again and has its own
// temporary folder.
class RealWhisperSounds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
        m_recognizer = std::make_shared<whisper::WhisperRecognizer>(DownloadedWhisperTiny().loadModel());
    }

    // As a recording's transcription decodes (English, word times, the standard thresholds).
    static whisper::DecodingOptions options()
    {
        whisper::DecodingOptions options;
        options.language = QStringLiteral("en");
        options.detectLanguage = false;
        // The speech test collects its words from `segment.words`, which these timestamps fill.
        options.wordTimestamps = true;
        return options;
    }

    // The decoder steps a transcription took (asked before every window and step).
    std::vector<whisper::TranscriptionResult> transcribe(const std::vector<float> &samples,
                                                         whisper::DecodingOptions options, int &steps) const
    {
        steps = 0;
        // `options` is a copy, so the counter stays out of the caller's options. Returning false
        // lets the decoding run to its end.
        options.shouldStop = [&steps] {
            ++steps;
            return false;
        };
        return m_recognizer->transcribe(samples, options);
    }

    // A file made with sox's synthesiser, at 16 kHz; empty when sox did not make it.
    std::vector<float> sox(const QStringList &effects)
    {
        // Each call overwrites the same file, which is fine because the samples are read into
        // memory before returning.
        const QString path = m_dir.filePath(QStringLiteral("sox.wav"));
        QProcess process;
        process.start(QStringLiteral("sox"),
                      QStringList{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                  QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                  path}
                              + effects);
        // Also covers a sox that fails to start or runs longer than 60 s; the test then stops at
        // its check for empty samples.
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return {};
        return readMonoAudioFile(path, kRate).samples;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<whisper::WhisperRecognizer> m_recognizer;
};

} // namespace

// A tone, the record chime and music are no speech: no segment, and no warmer attempt at any of
// their windows (each warmer attempt at a tone only described it otherwise: "[BEEPING]", "(beep)").
TEST_F(RealWhisperSounds, SoundsThatAreNotSpeechGiveNoWordsAndOneDecodingEach)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "needs sox";
    const QString chimePath = m_dir.filePath(QStringLiteral("record_sound.wav"));
    ASSERT_TRUE(RecordChimePlayer::writeChimeFile(chimePath));
    std::vector<float> chime = silence(1);
    append(chime, readMonoAudioFile(chimePath, kRate).samples);
    append(chime, silence(2));
    // The tone comes to 5 + 0.6 + 10 = 15.6 s; all three sounds are shorter than Whisper's 30 s
    // window.
    const struct
    {
        const char *sound;
        std::vector<float> samples;
    } sounds[] = {
            {"a 0.6 s tone of 1 kHz after 5 s of silence",
             sox({"synth", "0.6", "sine", "1000", "vol", "0.7", "pad", "5", "10"})},
            {"the record chime", chime},
            {"20 s of music", music(20)},
    };
    for (const auto &[sound, samples] : sounds) {
        SCOPED_TRACE(sound);
        ASSERT_FALSE(samples.empty());
        int steps = 0, greedySteps = 0;
        const std::vector<whisper::TranscriptionResult> results = transcribe(samples, options(), steps);
        // A non-fatal failure for each segment, so everything heard is reported and the remaining
        // sounds still run.
        for (const whisper::TranscriptionSegment &segment : results[0].segments)
            ADD_FAILURE() << "heard \"" << segment.text.toStdString() << "\" at " << segment.start << "-" << segment.end
                          << " s (temperature " << segment.temperature << ")";
        whisper::DecodingOptions greedy = options();
        // With no fallback allowed, this run gives the cost of a single attempt; any retry in the
        // first run would make `steps` larger.
        greedy.temperatureFallbackCount = 0;
        transcribe(samples, greedy, greedySteps);
        EXPECT_EQ(steps, greedySteps) << "a window was decoded again at a warmer temperature";
    }
}

TEST_F(RealWhisperSounds, SpeechStillGivesItsWords)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs espeak-ng";
    const QString sentence
            = QStringLiteral("Good morning everyone. Let us review the budget for the new project today.");
    const QString path = m_dir.filePath(QStringLiteral("sentence.wav"));
    ASSERT_TRUE(synthesize(sentence, path));
    std::vector<float> audio = silence(1);
    append(audio, readMonoAudioFile(path, kRate).samples);
    append(audio, silence(1));
    int steps = 0;
    const std::vector<whisper::TranscriptionResult> results = transcribe(audio, options(), steps);
    QStringList heard;
    for (const whisper::TranscriptionSegment &segment : results[0].segments)
        for (const whisper::WordTiming &word : segment.words.value_or(std::vector<whisper::WordTiming>()))
            heard << word.word;
    // Whisper's words carry their own leading spaces, so they are joined without a separator. Two
    // errors are allowed in the 13 words, as a tiny model may mishear a synthetic voice.
    EXPECT_LE(wordErrors(words(sentence), words(heard.join(QString()))), 2) << heard.join(QString()).toStdString();
}
