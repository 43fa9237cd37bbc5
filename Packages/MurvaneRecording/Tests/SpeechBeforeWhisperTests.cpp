// Speech found before Whisper hears a chunk: silence and a room's steady noise are never decoded
// and store nothing, and speech after a long silence keeps its words and their times.
#include "RecordingTestSupport.h"

#include "MurvaneDiarization/SpeechStretches.h"
#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <MurvanePlatform/AudioCapture/AudioFileReader.h>

#include <QScopeGuard>
#include <QTemporaryDir>

#include <random>

namespace murvane::test {
namespace {

constexpr size_t rate = 16000;

// Steady noise as a room or an idle sound card gives it, at an RMS level.
std::vector<float> noise(double seconds, float level, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, level);
    std::vector<float> samples(size_t(seconds * rate));
    for (float &sample : samples)
        sample = gauss(random);
    return samples;
}

// espeak-ng's speech of a text at 16 kHz, from its first sound to its last.
std::vector<float> speech(const QString &text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spoken.wav"));
    if (!synthesize(text, path))
        return {};
    std::vector<float> samples = readMonoAudioFile(path, rate).samples;
    const auto loud = [](float s) { return std::fabs(s) > 1e-3f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>{};
}

// `inside` mixed into `background` from `at` seconds on.
std::vector<float> mixedIn(std::vector<float> background, const std::vector<float> &inside, double at)
{
    const size_t from = size_t(at * rate);
    background.resize(std::max(background.size(), from + inside.size()), 0.0f);
    for (size_t i = 0; i < inside.size(); ++i)
        background[from + i] += inside[i];
    return background;
}

using Stretches = std::vector<std::pair<size_t, size_t>>;

} // namespace

TEST(SpeechBeforeWhisper, theStretchesDecodedAreTheSpeechWithItsMarginsAndSkipAWindowOfSilence)
{
    const auto at = [](double seconds) { return size_t(seconds * rate); };
    struct Case
    {
        const char *what;
        Stretches speech;
        double seconds;
        Stretches expected;
    };
    const std::vector<Case> cases{
            {"no speech: nothing is decoded", {}, 45, {}},
            {"speech within the first window: heard from the start", {{at(12), at(20)}}, 45, {{0, at(21)}}},
            {"speech after a window of silence: from a second before it", {{at(40), at(44)}}, 45, {{at(39), at(45)}}},
            {"turns less than a window apart: one stretch", {{at(2), at(5)}, {at(30), at(33)}}, 60, {{0, at(34)}}},
            {"a window of silence between two turns is skipped",
             {{at(2), at(5)}, {at(40), at(43)}},
             60,
             {{0, at(6)}, {at(39), at(44)}}},
            {"speech up to the end: to the end", {{at(3), at(9.8)}}, 10, {{0, at(10)}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WhisperProvider::decodedStretches(c.speech, at(c.seconds)), c.expected) << c.what;
}

TEST(SpeechBeforeWhisper, silenceAndSteadyNoiseHoldNoSpeechAndSpeechIsFoundWhereItIs)
{
    const VADFilter voice(WhisperProvider::vadConfig());
    struct Case
    {
        const char *what;
        std::vector<float> samples;
    };
    // Each above the voice filter's floor but the silence: it alone let all of them through.
    const std::vector<Case> silent{
            {"digital silence", std::vector<float>(9 * rate, 0.0f)},
            {"a noise floor", noise(43.5, 0.008f)},
            {"loud steady noise", noise(20, 0.05f)},
    };
    for (const Case &c : silent)
        EXPECT_TRUE(diarization::speechStretches(c.samples, voice).empty()) << c.what;

    const std::vector<float> said = speech(QStringLiteral("Good morning everyone, let us review the budget."));
    ASSERT_FALSE(said.empty()) << "espeak-ng did not speak";
    const std::vector<float> audio = mixedIn(noise(40 + double(said.size()) / rate + 2, 0.004f), said, 38);
    const Stretches found = diarization::speechStretches(audio, voice);
    ASSERT_FALSE(found.empty());
    EXPECT_NEAR(double(found.front().first) / rate, 38, 0.3) << "where the voice begins";
    EXPECT_NEAR(double(found.back().second) / rate, 38 + double(said.size()) / rate, 0.5) << "where it ends";

    // The same stretch of a longer recording, read a part at a time from its source (as the program
    // reads an import's samples): the same stretches, counted from the stretch's start, whatever
    // lies around it.
    std::vector<float> around = noise(5, 0.05f, 9);
    around.insert(around.end(), audio.begin(), audio.end());
    const std::vector<float> after = noise(3, 0.05f, 11);
    around.insert(around.end(), after.begin(), after.end());
    const whisper::SamplesInMemory source(around);
    EXPECT_EQ(diarization::speechStretches(source, 5 * rate, 5 * rate + audio.size(), voice), found);
}

class RealWhisperSpeechBeforeWhisper : public SessionTest
{
protected:
    void SetUp() override
    {
        MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY();
        diarization::hearWhisperOnlyWhereSpeechIs();
        tiny = std::make_unique<DownloadedWhisperTiny>();
        ASSERT_TRUE(tiny->load());
        provider = std::make_shared<WhisperProvider>(tiny->manager());
        manager = TranscriberManager::create(TranscriptionProviderOption::whisper);
        manager->registerProvider(provider, TranscriptionTier::system);
        auto started = manager->start(QStringLiteral("en"));
        ASSERT_EQ(runTask(std::move(started)).kind, TranscriberManager::StartResult::Kind::started);
    }
    void TearDown() override { WhisperProvider::setSpeechFinder({}); }

    // The samples as the capturer leaves a chunk's file: AAC at 44.1 kHz.
    std::optional<RecordedChunk::File> chunkFile(const QString &name, const std::vector<float> &samples)
    {
        const QString wave = folder.filePath(name + QStringLiteral(".wav"));
        const QString m4a = folder.filePath(name + QStringLiteral(".m4a"));
        if (!writeWave16(wave, samples)
            || !ffmpeg({QStringLiteral("-i"), wave, QStringLiteral("-ar"), QStringLiteral("44100"),
                        QStringLiteral("-c:a"), QStringLiteral("aac"), m4a}))
            return std::nullopt;
        return RecordedChunk::File{QUrl::fromLocalFile(m4a), {}};
    }

    QTemporaryDir folder;
    std::unique_ptr<DownloadedWhisperTiny> tiny;
    std::shared_ptr<WhisperProvider> provider;
    std::shared_ptr<TranscriberManager> manager;
};

// A chunk of 9 s of silence on one side and the room's noise on the other, before a meeting:
// neither side reaches the recognizer, and the chunk holds no words.
TEST_F(RealWhisperSpeechBeforeWhisper, aSilentChunkAndANoiseFloorChunkAreNotDecodedAndStoreNothing)
{
    LogCapture log;
    RecordedChunk chunk;
    chunk.index = 0;
    chunk.duration = 9;
    chunk.microphone = chunkFile(QStringLiteral("mic_0"), noise(9, 0.008f));
    chunk.loopback = chunkFile(QStringLiteral("system_0"), std::vector<float>(9 * rate, 0.0f));
    ASSERT_TRUE(chunk.microphone && chunk.loopback);
    auto task = ChunkTranscripts::transcribeChunk(manager, chunk, QStringLiteral("en"),
                                                  std::make_shared<TranscriptionCancellation>());
    const ChunkTranscript transcript = runTask(std::move(task), std::chrono::minutes(2));
    EXPECT_TRUE(transcript.segments.isEmpty()) << transcript.segments.first().text.toStdString();
    EXPECT_TRUE(transcript.complete);
    const QStringList lines = log.texts();
    EXPECT_TRUE(lines.filter(QStringLiteral("no speech heard, nothing decoded (microphone")).size() == 1
                || lines.filter(QStringLiteral("VAD rejected chunk as silence (microphone")).size() == 1)
            << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("WhisperProvider: transcribed")).size(), 0) << "nothing was decoded";

    // The recognizer is never asked: no window's progress is reported.
    for (const std::vector<float> &samples : {noise(43.5, 0.008f), noise(20, 0.05f)}) {
        int reported = 0;
        auto heard = provider->transcribeAudioSamples(samples, QStringLiteral("noise"), AudioChannel::system, 0,
                                                      [&](double) { ++reported; });
        EXPECT_TRUE(runTask(std::move(heard), std::chrono::minutes(2)).isEmpty());
        EXPECT_EQ(reported, 0);
    }
}

// Forty seconds of the room before anyone speaks: the words are heard where they were said, on the
// recording's timeline.
TEST_F(RealWhisperSpeechBeforeWhisper, speechAfterSilenceKeepsItsWordsAndTheirTimes)
{
    const QString text = QStringLiteral("Good morning everyone, let us review the budget for the new project.");
    const std::vector<float> said = speech(text);
    ASSERT_FALSE(said.empty()) << "espeak-ng did not speak";
    const double saidAt = 40;
    const std::vector<float> audio = mixedIn(noise(saidAt + double(said.size()) / rate + 1, 0.004f), said, saidAt);
    RecordedChunk chunk;
    chunk.index = 3;
    chunk.chunkStartOffset = 100;
    chunk.duration = double(audio.size()) / rate;
    chunk.isFinal = true;
    chunk.microphone = chunkFile(QStringLiteral("mic_3"), audio);
    ASSERT_TRUE(chunk.microphone);
    auto task = ChunkTranscripts::transcribeChunk(manager, chunk, QStringLiteral("en"),
                                                  std::make_shared<TranscriptionCancellation>());
    const ChunkTranscript transcript = runTask(std::move(task), std::chrono::minutes(2));
    ASSERT_FALSE(transcript.segments.isEmpty());
    QStringList heard;
    for (const TranscriptSegment &segment : transcript.segments)
        heard << segment.text;
    EXPECT_LE(wordErrors(words(text), words(heard.join(u' '))), 3) << heard.join(u' ').toStdString();
    const TranscriptSegment &first = transcript.segments.first();
    ASSERT_TRUE(first.words && !first.words->isEmpty());
    EXPECT_NEAR(first.words->first().start, 100 + saidAt, 0.6) << first.words->first().word.toStdString();
    EXPECT_LE(transcript.segments.last().endTime.value_or(0), 100 + chunk.duration + 0.01);
}

// A chunk whose time ran out stops the recognizer between two of its decoder's steps, inside the
// window: the chunks after it are not heard beside a decoding nobody waits for.
TEST_F(RealWhisperSpeechBeforeWhisper, aHearingNobodyWaitsForStopsInsideItsWindow)
{
    const std::vector<float> said = speech(QStringLiteral("Good morning everyone, let us review the budget."));
    ASSERT_FALSE(said.empty()) << "espeak-ng did not speak";
    whisper::DecodingOptions options = provider->decodingOptions();
    int asked = 0;
    // Asked before the window, then at every step: the third time is well inside it.
    options.shouldStop = [&asked] { return ++asked >= 3; };
    EXPECT_THROW(static_cast<void>(tiny->manager().currentRecognizer()->transcribe(said, options)), CancellationError);
    EXPECT_EQ(asked, 3);
}

} // namespace murvane::test
