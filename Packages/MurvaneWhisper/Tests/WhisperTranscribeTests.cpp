// Whole transcriptions: windows, progress, cancellation, fallback and the segments' figures.
#include <MurvaneWhisper/LogMel.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include <MurvaneTestSupport/WhisperModelFixture.h>

#include <MurvaneLog/MurvaneError.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;
using namespace murvane::whisper;

namespace {

class Transcription : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        test::writeTinyWhisperModel(s_dir->path(),
                                    {.dModel = 32, .encoderLayers = 1, .decoderLayers = 2, .heads = 2, .ffnDim = 64});
        s_model = WhisperModel::load(s_dir->path());
        s_recognizer = new WhisperRecognizer(s_model);
    }
    static void TearDownTestSuite()
    {
        delete s_recognizer;
        s_model.reset();
        delete s_dir;
    }
    static std::vector<float> tone(double seconds)
    {
        std::vector<float> samples(static_cast<size_t>(seconds * kSampleRate));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / kSampleRate));
        return samples;
    }
    static DecodingOptions quickOptions()
    {
        DecodingOptions options;
        options.language = QStringLiteral("de");
        options.sampleLength = 24;
        options.temperatureFallbackCount = 0;
        options.wordTimestamps = true;
        return options;
    }
    static inline QTemporaryDir *s_dir = nullptr;
    // The recognizer's model, kept here to run a window's steps one by one as the recognizer does.
    static inline std::shared_ptr<const WhisperModel> s_model;
    static inline WhisperRecognizer *s_recognizer = nullptr;
};

TEST_F(Transcription, ReportsEachWindowOnceAndKeepsSegmentsInsideTheAudio)
{
    std::vector<int> windows;
    const auto results = s_recognizer->transcribe(tone(45.0), quickOptions(), [&](const TranscriptionProgress &p) {
        windows.push_back(p.windowId);
        EXPECT_EQ(p.windowCount, 2);
        return true;
    });
    ASSERT_EQ(results.size(), 1u);
    ASSERT_GE(windows.size(), 2u);
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i], static_cast<int>(i));
    EXPECT_EQ(results[0].language, QStringLiteral("de"));
    float previousStart = 0;
    for (const TranscriptionSegment &segment : results[0].segments) {
        EXPECT_GE(segment.start, previousStart);
        EXPECT_LE(segment.start, segment.end);
        EXPECT_LE(segment.end, 45.0f + 1e-3f);
        EXPECT_GE(segment.compressionRatio, 0.0f);
        EXPECT_LE(segment.avgLogprob, 0.0f);
        EXPECT_GE(segment.noSpeechProb, 0.0f);
        EXPECT_LE(segment.noSpeechProb, 1.0f);
        EXPECT_FALSE(segment.text.isEmpty());
        if (segment.words) {
            for (const WordTiming &word : *segment.words) {
                EXPECT_GE(word.start, segment.start);
                EXPECT_LE(word.end, segment.end);
                EXPECT_LE(word.start, word.end);
                EXPECT_GT(word.probability, 0.0f);
            }
        }
        previousStart = segment.start;
    }
}

TEST_F(Transcription, AProgressAnswerOfStopCancels)
{
    EXPECT_THROW(
            s_recognizer->transcribe(tone(5.0), quickOptions(), [](const TranscriptionProgress &) { return false; }),
            CancellationError);
}

TEST_F(Transcription, WhenEveryTemperatureFallsBackTheBestAttemptIsKept)
{
    DecodingOptions options = quickOptions();
    options.wordTimestamps = false;
    options.noSpeechThreshold.reset();
    options.temperatureFallbackCount = 5;
    options.logProbThreshold = 1.0f; // no decoding can reach it: every attempt falls back
    const std::vector<float> audio = tone(3.0);
    auto results = s_recognizer->transcribe(audio, options);
    ASSERT_FALSE(results[0].segments.empty());
    // Each attempt again, as the window ran them (the audio's first window, encoded whole); the one
    // kept has the best average log-probability of those that do not loop.
    const LogMel mel = LogMel::compute(audio.data(), static_cast<int>(audio.size()), 80);
    const std::vector<float> states = s_model->encode(mel.window(0).data());
    const auto prompt = s_recognizer->prompt(options, s_model->config().languageToId.value("de"));
    float bestTemperature = -1, bestLogprob = -1e9f;
    bool bestLoops = true;
    for (int attempt = 0; attempt <= 5; ++attempt) {
        WhisperModel::DecoderState state = s_model->startDecoder(states);
        const WindowDecoding d
                = s_recognizer->decodeWindow(state, prompt, options, 0.2f * attempt, 1234u + 7919u * attempt);
        const bool loops = d.compressionRatio > 2.4f;
        if (bestTemperature < 0 || (loops != bestLoops ? !loops : d.avgLogprob > bestLogprob)) {
            bestTemperature = d.temperature;
            bestLogprob = d.avgLogprob;
            bestLoops = loops;
        }
    }
    ASSERT_LT(bestTemperature, 0.99f) << "in this fixture the warmest attempt is not the best";
    EXPECT_NEAR(results[0].segments[0].temperature, bestTemperature, 1e-5f);

    options.logProbThreshold.reset();
    options.compressionRatioThreshold.reset();
    options.firstTokenLogProbThreshold.reset();
    results = s_recognizer->transcribe(audio, options);
    ASSERT_FALSE(results[0].segments.empty());
    EXPECT_EQ(results[0].segments[0].temperature, 0.0f);
}

// A window's attempts share one decoder state: each decodes as it would on a state of its own,
// after a longer attempt as after a shorter one.
TEST_F(Transcription, AttemptsOnOneDecoderStateDecodeAsOnFreshOnes)
{
    DecodingOptions options = quickOptions();
    options.wordTimestamps = true;
    const std::vector<float> audio = tone(3.0);
    const LogMel mel = LogMel::compute(audio.data(), static_cast<int>(audio.size()), 80);
    const std::vector<float> states = s_model->encode(mel.window(0).data());
    const auto prompt = s_recognizer->prompt(options, s_model->config().languageToId.value("de"));
    WhisperModel::DecoderState shared = s_model->startDecoder(states);
    for (const float temperature : {0.0f, 1.0f, 0.0f, 0.4f}) {
        SCOPED_TRACE(temperature);
        WhisperModel::DecoderState started = s_model->startDecoder(states);
        const WindowDecoding fresh = s_recognizer->decodeWindow(started, prompt, options, temperature, 99u);
        const WindowDecoding reused = s_recognizer->decodeWindow(shared, prompt, options, temperature, 99u);
        ASSERT_FALSE(fresh.tokens.empty());
        EXPECT_EQ(reused.tokens, fresh.tokens);
        EXPECT_EQ(reused.tokenLogprobs, fresh.tokenLogprobs);
        EXPECT_EQ(reused.noSpeechProb, fresh.noSpeechProb);
        EXPECT_EQ(reused.alignment, fresh.alignment);
    }
}

TEST_F(Transcription, AWindowJudgedSilentGivesNoSegments)
{
    DecodingOptions options = quickOptions();
    options.noSpeechThreshold = -1.0f; // every window counts as no speech...
    options.logProbThreshold = 1.0f; // ...with a low score
    EXPECT_TRUE(s_recognizer->transcribe(tone(3.0), options)[0].segments.empty());
}

TEST_F(Transcription, TimestampsComeInOrderedPairs)
{
    const auto results = s_recognizer->transcribe(tone(8.0), quickOptions());
    const int begin = *s_model->tokenizer().id(QStringLiteral("<|0.00|>"));
    for (const TranscriptionSegment &segment : results[0].segments) {
        int last = -1;
        for (int token : segment.tokens) {
            if (token >= begin) {
                EXPECT_GE(token, last);
                last = token;
            }
        }
        EXPECT_TRUE(segment.text.startsWith(QLatin1String("<|"))) << segment.text.toStdString();
    }
}

// Noise that is quiet at first and loudest near its end, so that the clamp under the loudest value
// reaches windows that hold none of it.
std::vector<float> risingNoise(int count)
{
    std::vector<float> samples(static_cast<size_t>(count));
    unsigned state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const float unit = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        const float level = i > count - 3000 ? 0.9f : 0.002f + 0.05f * static_cast<float>(i) / count;
        samples[i] = level * unit;
    }
    return samples;
}

TEST(LogMel, WindowsAskedForOneByOneEqualTheWholeAudiosFrames)
{
    struct Case
    {
        const char *name;
        int samples;
    };
    const Case cases[] = {
            {"nothing", 0},
            {"under a hop", 100},
            {"under a window, not a multiple of the hop", 5 * kSampleRate + 37},
            {"exactly one window", kWindowSamples},
            {"one window and one sample", kWindowSamples + 1},
            {"many windows, not a multiple of the hop", 3 * kWindowSamples + 12345},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> audio = risingNoise(c.samples);
        const LogMel whole = LogMel::compute(audio.data(), c.samples, 80);
        const SamplesInMemory source(audio);
        const LogMelWindows windows(source, 80);
        ASSERT_EQ(windows.frames(), whole.frames);
        // Where the decoder may seek: the start, a frame in, windows' ends, the last frame, past it.
        for (const int start : {0, 1, 1234, kWindowFrames, whole.frames - 1, whole.frames, whole.storedFrames - 7,
                                whole.storedFrames + 5}) {
            if (start < 0)
                continue;
            SCOPED_TRACE(start);
            const std::vector<float> expected = whole.window(start), got = windows.window(start);
            ASSERT_EQ(got.size(), expected.size());
            size_t differing = 0;
            for (size_t i = 0; i < got.size(); ++i)
                differing += got[i] != expected[i];
            EXPECT_EQ(differing, 0u);
        }
    }
}

// The silence after the audio is not transformed frame by frame: its frames must have the very
// numbers that the same silence given as samples gets from the transform, the frames that reach
// over the audio's end too.
TEST(LogMel, TheSilenceAfterTheAudioHasTheNumbersOfSilentSamples)
{
    for (const int samples : {5 * kSampleRate + 37, kWindowSamples + 1, kWindowSamples + 20 * kSampleRate + 95}) {
        SCOPED_TRACE(samples);
        const std::vector<float> audio = risingNoise(samples);
        std::vector<float> padded = audio;
        padded.resize(audio.size() + kWindowSamples, 0.0f);
        const LogMel implicit = LogMel::compute(audio.data(), samples, 80);
        const LogMel given = LogMel::compute(padded.data(), static_cast<int>(padded.size()), 80);
        const int lastWindow = implicit.frames - implicit.frames % kWindowFrames;
        for (const int start : {0, lastWindow, implicit.frames - 3, implicit.storedFrames - kWindowFrames}) {
            SCOPED_TRACE(start);
            const std::vector<float> expected = given.window(start), got = implicit.window(start);
            size_t differing = 0;
            for (size_t i = 0; i < got.size(); ++i)
                differing += got[i] != expected[i];
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST(LogMel, EmptyAudioGivesNoFramesAndALeadingWindowOfSilence)
{
    const LogMel mel = LogMel::compute(nullptr, 0, 80);
    EXPECT_EQ(mel.frames, 0);
    EXPECT_EQ(mel.window(0).size(), 80u * kWindowFrames);
}

} // namespace

namespace {

// Stretches of a 220 Hz voice and of silence, one after the other, in seconds.
std::vector<float> voiceAndSilence(std::initializer_list<std::pair<bool, double>> stretches)
{
    std::vector<float> samples;
    for (const auto &[voice, seconds] : stretches) {
        const size_t from = samples.size();
        samples.resize(from + static_cast<size_t>(seconds * kSampleRate), 0.0f);
        if (voice)
            for (size_t i = from; i < samples.size(); ++i)
                samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / kSampleRate));
    }
    return samples;
}

} // namespace

// A sentence's last word the alignment stretched to its closing timestamp, cut to 1 s from its
// start at 0.1 s (so at 1.1 s): where it ends, and whether its voice is judged to go on past the cut.
TEST(LongWordEnd, AVoiceAfterAPauseIsALaterWordsNotTheWordsOwn)
{
    struct Case
    {
        const char *name;
        std::vector<float> samples;
        float end;
        bool voiceGoesOn;
    };
    const std::vector<Case> cases = {
            // A short answer, a 0.5 s pause, and the other voice's "Good point." over the cut: the
            // word ended where the pause began (it was judged to go on, and the next window began
            // inside "Good").
            {"a turn after a pause", voiceAndSilence({{false, 0.1}, {true, 0.3}, {false, 0.5}, {true, 1.2}}), 0.4f,
             false},
            // One voice on through the cut and long after: its end is not known.
            {"a word that goes on", voiceAndSilence({{false, 0.1}, {true, 2.0}}), 1.1f, true},
            // A comma's pause inside the word's voice is not a turn's.
            {"a comma's pause", voiceAndSilence({{false, 0.1}, {true, 0.4}, {false, 0.2}, {true, 1.5}}), 1.1f, true},
            // The voice stops soon after the cut: the word ends there.
            {"a voice that stops after the cut", voiceAndSilence({{false, 0.1}, {true, 1.2}, {false, 1.0}}), 1.3f,
             false},
            // The pause before the word's voice is not one after it.
            {"a word started early", voiceAndSilence({{false, 0.6}, {true, 1.5}}), 1.1f, true},
    };
    DecodingOptions options;
    options.hearsVoice = [](std::span<const float> samples) {
        double sum = 0;
        for (float s : samples)
            sum += double(s) * s;
        return !samples.empty() && std::sqrt(sum / double(samples.size())) > 0.01;
    };
    for (const Case &c : cases) {
        const SamplesInMemory samples(c.samples);
        const LongWordEnd end = longWordEnd(samples, 0.1f, 1.0f, 3.0f, options);
        EXPECT_NEAR(end.end, c.end, 0.035) << c.name;
        EXPECT_EQ(end.voiceGoesOn, c.voiceGoesOn) << c.name;
    }
    // Without a voice filter the cut holds and nothing is judged to go on.
    const std::vector<float> turn = voiceAndSilence({{false, 0.1}, {true, 0.3}, {false, 0.5}, {true, 1.2}});
    const LongWordEnd unfiltered = longWordEnd(SamplesInMemory(turn), 0.1f, 1.0f, 3.0f, DecodingOptions());
    EXPECT_FLOAT_EQ(unfiltered.end, 1.1f);
    EXPECT_FALSE(unfiltered.voiceGoesOn);
}

// Words the alignment put all at their segment's ends were invented; words with times of their
// own were heard, however short the segment.
TEST(WordTimesCollapsed, OnlyWhenEveryWordOfThreeOrMoreSitsAtAnEnd)
{
    const auto words = [](std::initializer_list<std::pair<float, float>> times) {
        std::vector<WordTiming> timed;
        for (const auto &[start, end] : times)
            timed.push_back({QStringLiteral(" word"), start, end, 0.5f});
        return timed;
    };
    const struct
    {
        const char *what;
        std::vector<WordTiming> words;
        bool collapsed;
    } cases[] = {
            {"every word at the start or the end", words({{61, 61}, {61, 61}, {61, 66}, {66, 66}, {66, 66}}), true},
            {"within a timestamp step of the ends", words({{61.01f, 61.01f}, {61, 65.99f}, {66, 66}}), true},
            {"one word with a time of its own", words({{61, 61}, {61, 62.4f}, {62.4f, 66}}), false},
            {"words timed along the segment", words({{61, 61.5f}, {61.5f, 62}, {62, 66}}), false},
            {"two words", words({{61, 61}, {61, 66}}), false},
            {"one word over the whole segment", words({{61, 66}}), false},
    };
    for (const auto &[what, timed, collapsed] : cases)
        EXPECT_EQ(wordTimesCollapsed(timed, 61, 66), collapsed) << what;
}
