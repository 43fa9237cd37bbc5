// The Whisper provider over a manager with an installed tiny model: start, warm-up, files.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTestSupport/WhisperModelFixture.h"
#include "MurvaneTranscription/WhisperModelManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <MurvanePlatform/NotificationCenter/NotificationCenter.h>
#include <MurvanePlatform/Preferences/PreferencesStore.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;
using namespace murvane::test;
using Variant = WhisperModelManager::ModelVariant;

namespace {

// ASSERT_TRUE returns only from the function it stands in, so a failed write is reported here but
// the calling test carries on with a missing or partial file.
void writeWav(const QString &path, const std::vector<float> &samples)
{
    ASSERT_TRUE(writeWave16(path, samples));
}

// Gives a 180 Hz tone at 16000 samples per second. The bracketed factor moves between 0.2 and 1.0,
// about three times a second, so the default amplitude of 0.3 peaks near 0.3 and falls to about
// 0.06 without going silent for long.
std::vector<float> voice(double seconds, float amplitude = 0.3f)
{
    // The cast cuts off a fraction of a sample; 45 seconds give 720000 samples.
    std::vector<float> samples(static_cast<size_t>(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude
                * static_cast<float>(std::sin(2 * M_PI * 180.0 * i / 16000) * (0.6 + 0.4 * std::sin(i / 900.0)));
    return samples;
}

// Fixture for the provider tests. Each test gets its own folder, preferences and notification
// center, with a manager and a provider on top. Tests that need a recognizer in memory call
// startLoaded() first; the others work on a provider that has not been started.
class WhisperProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preferences and the center are handed over as pointers to fixture members, so they
        // have to outlive the manager.
        WhisperModelManager::Options options{
                .modelsDirectory = m_dir.filePath(QStringLiteral("WhisperModels")),
                .hubCacheDirectory = m_dir.filePath(QStringLiteral("WhisperHubCache")),
                .preferences = &m_preferences,
                .notificationCenter = &m_center,
                .expectedDimensions = [](Variant) {
                    // The same sizes answer for every variant and must agree with the model
                    // written below; changing one set without the other leaves the manager
                    // expecting a model that is not there.
                    return whisper::ExpectedDimensions{
                            .dModel = 32, .encoderLayers = 1, .decoderLayers = 2, .heads = 2, .numMelBins = 80};
                }};
        // Only the base folder is filled, so any other variant counts as not downloaded. It is
        // written before the manager exists, so the manager finds it from the start.
        if (m_installed)
            writeTinyWhisperModel(options.modelsDirectory + QStringLiteral("/openai_whisper-base"),
                                  {.dModel = 32, .encoderLayers = 1, .decoderLayers = 2, .heads = 2, .ffnDim = 64});
        m_manager = std::make_unique<WhisperModelManager>(options);
        m_provider = std::make_shared<WhisperProvider>(*m_manager);
    }

    // Starts the provider the way the transcriber manager does: warming up, then the notification.
    void startLoaded(std::optional<QString> language = std::nullopt)
    {
        int announced = 0;
        auto observation = m_center.addObserver(WhisperModelManager::prewarmCompletedNotification, nullptr, nullptr,
                                                [&](const Notification &) { ++announced; });
        // With nothing in memory yet, the first start fails, but it also sets off the load that
        // the next line waits for.
        EXPECT_THROW(runTask(m_provider->start(language)), TranscriberError);
        ASSERT_TRUE(test::waitUntil([&] { return m_manager->currentRecognizer() != nullptr; }, 10000));
        // Exactly one announcement must have arrived by the time the recognizer is visible; a late
        // or repeated one fails here.
        ASSERT_EQ(announced, 1);
        // The second start finds the recognizer loaded and returns normally, leaving this language
        // as the hint for the test.
        runTask(m_provider->start(language));
        ASSERT_NE(m_provider->loadedRecognizer(), nullptr);
    }

    // Read once in SetUp(), which runs before the test body, so a change made inside a test comes
    // too late.
    bool m_installed = true;
    QTemporaryDir m_dir;
    MemoryPreferencesStore m_preferences;
    NotificationCenter m_center;
    // Members are destroyed in reverse order: the fixture lets go of the provider first, then of
    // the manager the provider refers to, and only then of the center and preferences the manager
    // points to. Keep this order when adding members.
    std::unique_ptr<WhisperModelManager> m_manager;
    std::shared_ptr<WhisperProvider> m_provider;
};

// Both names are worked out from the manager's current selection at each call, so one provider
// changes its name without a restart. Medium is not on disk here, which shows that naming does not
// depend on an installed model.
TEST_F(WhisperProviderTest, NamesFollowTheSelectedVariant)
{
    EXPECT_EQ(m_provider->displayName(), QStringLiteral("Whisper \u00b7 Base"));
    EXPECT_EQ(m_provider->engineIdentifier(), QStringLiteral("whisper_base"));
    m_manager->setSelectedVariant(Variant::medium);
    EXPECT_EQ(m_provider->displayName(), QStringLiteral("Whisper \u00b7 Medium"));
    EXPECT_EQ(m_provider->engineIdentifier(), QStringLiteral("whisper_medium"));
    EXPECT_FALSE(m_provider->requiresExplicitLanguage());
    EXPECT_TRUE(m_provider->supportsLanguage(QStringLiteral("de-DE")));
}

TEST_F(WhisperProviderTest, WithoutTheSelectedModelItIsUnavailableAndCannotStart)
{
    // Only the base model was written, so selecting small leaves the provider without a model.
    m_manager->setSelectedVariant(Variant::small);
    EXPECT_FALSE(m_provider->isAvailable());
    // A try block instead of EXPECT_THROW, because the kind of the error matters too; FAIL()
    // covers the case where nothing is thrown.
    try {
        runTask(m_provider->start(QStringLiteral("de")));
        FAIL() << "started without a model";
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.kind(), TranscriberError::Kind::modelNotDownloaded);
    }
    // The hint is stored even though the start failed, while no load is begun for a model that is
    // not there.
    EXPECT_EQ(m_provider->languageHint(), QStringLiteral("de"));
    EXPECT_FALSE(m_manager->isPrewarming());
}

TEST_F(WhisperProviderTest, WarmsUpOnceThenStartsFromTheCache)
{
    // Capturing begins before the first start so that the prewarming line is included in the count
    // below.
    LogCapture log;
    try {
        runTask(m_provider->start(std::nullopt));
        FAIL() << "started before the model was loaded";
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.kind(), TranscriberError::Kind::providerWarmingUp);
    }
    EXPECT_TRUE(m_manager->isPrewarming());
    EXPECT_TRUE(m_provider->isWarmingUp());
    EXPECT_THROW(runTask(m_provider->start(std::nullopt)), TranscriberError); // no second load
    ASSERT_TRUE(test::waitUntil([&] { return m_manager->currentRecognizer() != nullptr; }, 10000));
    runTask(m_provider->start(QStringLiteral("de")));
    EXPECT_NE(m_provider->loadedRecognizer(), nullptr);
    // Giving a language switches detection off; without one it is on, as the decoding options test
    // shows.
    EXPECT_FALSE(m_provider->decodingOptions().detectLanguage);
    const QString logged = log.texts().join(u'\n');
    // Two starts came before the load finished, yet the line appears once: the second start met
    // the running load and did not begin another.
    EXPECT_EQ(logged.count(QLatin1String("WhisperModelManager: prewarming Base...")), 1);
    EXPECT_TRUE(logged.contains(QLatin1String("WhisperProvider started (model: Base, cached)")));
}

TEST_F(WhisperProviderTest, SilenceNeverReachesTheRecognizer)
{
    startLoaded();
    const QString path = m_dir.filePath(QStringLiteral("silence.wav"));
    writeWav(path, std::vector<float>(16000 * 3, 0.0f));
    // Counts progress reports. Zero means that three seconds of zeros were turned away before any
    // window was decoded, not that decoding found no words.
    int calls = 0;
    const auto segments
            = runTask(m_provider->transcribeAudioFile(path, AudioChannel::system, 0, [&](double) { ++calls; }));
    EXPECT_TRUE(segments.isEmpty());
    EXPECT_EQ(calls, 0);
}

// What the provider loaded is logged under its own operation's name: an empty file as a warning,
// any other with its length.
TEST_F(WhisperProviderTest, TheLoadedSamplesAreLogged)
{
    startLoaded();
    struct Case
    {
        const char *file;
        size_t samples;
        QString line;
    };
    // The second length is 16000 * 3 / 2 = 24000 samples, which at 16000 per second is the 1.5 s
    // in the expected line.
    const QList<Case> cases{
            {"empty.wav", 0, "WhisperProvider.transcribeAudioFile: loaded 0 samples from empty.wav"},
            {"quiet.wav", 16000 * 3 / 2,
             "WhisperProvider.transcribeAudioFile: loaded 24000 samples (1.5s) from quiet.wav"},
    };
    for (const Case &c : cases) {
        // A fresh capture for each file keeps the line of one case from satisfying the next.
        LogCapture log;
        const QString path = m_dir.filePath(QString::fromLatin1(c.file));
        writeWav(path, std::vector<float>(c.samples, 0.0f));
        EXPECT_TRUE(runTask(m_provider->transcribeAudioFile(path, AudioChannel::microphone, 0)).isEmpty()) << c.file;
        EXPECT_TRUE(log.texts().contains(c.line)) << "expected \"" << c.line.toStdString() << "\" in:\n"
                                                  << log.texts().join(u'\n').toStdString();
    }
}

TEST_F(WhisperProviderTest, ReportsProgressPerWindowAndShiftsTimes)
{
    startLoaded(QStringLiteral("en"));
    const QString path = m_dir.filePath(QStringLiteral("speech.wav"));
    // Whisper works in windows of 30 seconds, so 45 seconds take two, which fits a first report of
    // 0.5.
    writeWav(path, voice(45));
    QList<double> progress;
    const auto segments = runTask(
            m_provider->transcribeAudioFile(path, AudioChannel::microphone, 600, [&](double p) { progress.append(p); }),
            std::chrono::seconds(120));
    ASSERT_GE(progress.size(), 3);
    EXPECT_DOUBLE_EQ(progress[0], 0.5);
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // Sorted order allows equal neighbours, so 1.0 may be reported more than once but progress may
    // not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The words are not checked, only the clock: the file starts at 600 s and lasts 45 s, so no
    // segment may begin before 600 or end after 645, with a millisecond for rounding.
    for (const TranscriptSegment &segment : segments) {
        EXPECT_GE(segment.timestamp, 600.0);
        EXPECT_LE(*segment.endTime, 645.0 + 1e-3);
        EXPECT_EQ(segment.channel, AudioChannel::microphone);
        EXPECT_TRUE(segment.isFinal);
    }
}

TEST_F(WhisperProviderTest, UnreadableFilesThrowAndAStoppedProviderReadsNothing)
{
    startLoaded();
    const QString garbage = m_dir.filePath(QStringLiteral("garbage.m4a"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x17'));
    // Closing writes out the buffered bytes before the provider opens the file.
    file.close();
    EXPECT_ANY_THROW(runTask(m_provider->transcribeAudioFile(garbage, AudioChannel::microphone, 0)));
    EXPECT_ANY_THROW(runTask(m_provider->transcribeAudioFile(m_dir.filePath(QStringLiteral("absent.wav")),
                                                             AudioChannel::microphone, 0)));
    // Stopping drops both the recognizer and the language hint.
    runTask(m_provider->stop());
    EXPECT_EQ(m_provider->loadedRecognizer(), nullptr);
    EXPECT_FALSE(m_provider->languageHint().has_value());
    // The same absent path threw while the provider was loaded. An empty result now shows that a
    // stopped provider gives up before it looks at the file.
    EXPECT_TRUE(runTask(m_provider->transcribeAudioFile(m_dir.filePath(QStringLiteral("absent.wav")),
                                                        AudioChannel::microphone, 0))
                        .isEmpty());
}

TEST_F(WhisperProviderTest, ACancelledCallerIsToldSo)
{
    startLoaded();
    const QString path = m_dir.filePath(QStringLiteral("speech.wav"));
    writeWav(path, voice(5));
    auto cancellation = std::make_shared<TranscriptionCancellation>();
    // Cancelled before the call, so the outcome does not depend on timing; the file itself is
    // readable and audible.
    cancellation->cancel();
    EXPECT_THROW(runTask(m_provider->transcribeAudioFile(path, AudioChannel::microphone, 0, {}, cancellation)),
                 CancellationError);
}

// Replaces the memory readings for one test.
class ScopedMemory
{
public:
    // The old readings are copied in the initializer, before the body overwrites the shared ones.
    ScopedMemory(qint64 physical, std::optional<qint64> resident)
        : m_saved(WhisperProvider::MemoryReadings::current())
    {
        // The lambdas capture by value because they are called after the constructor's parameters
        // are gone.
        WhisperProvider::MemoryReadings::current() = {[physical] { return physical; }, [resident] { return resident; }};
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT, so
    // later tests do not see these numbers.
    ~ScopedMemory() { WhisperProvider::MemoryReadings::current() = m_saved; }

private:
    WhisperProvider::MemoryReadings m_saved;
};

// Exactly 4 GiB of physical memory is enough and one byte less is not. For the second limit,
// exactly 512 MiB left over is already too little.
TEST_F(WhisperProviderTest, NeedsMoreThanFourGigabytesAndHalfAGigabyteLeftOver)
{
    constexpr qint64 gib = 1024LL * 1024 * 1024;
    {
        ScopedMemory memory(4 * gib - 1, 0);
        EXPECT_FALSE(m_provider->isAvailable());
    }
    {
        ScopedMemory memory(4 * gib, 0);
        EXPECT_TRUE(m_provider->isAvailable());
    }
    startLoaded();
    const QString path = m_dir.filePath(QStringLiteral("speech.wav"));
    writeWav(path, voice(2));
    LogCapture log;
    // 8 GiB physical less the resident 8 GiB - 512 MiB leaves 512 MiB. It is set after
    // startLoaded(), so only the transcription meets the shortage, which gives an empty result and
    // a log line, not an error.
    ScopedMemory memory(8 * gib, 8 * gib - 512LL * 1024 * 1024);
    int calls = 0;
    EXPECT_TRUE(runTask(m_provider->transcribeAudioFile(path, AudioChannel::microphone, 0, [&](double) {
                    ++calls;
                })).isEmpty());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.texts().join(u'\n').contains(
            QLatin1String("Insufficient memory for transcription (512 MB available), skipping")));
}

// The options can be read from a provider that was never started and has no model.
TEST(WhisperDecodingOptions, AreTheFixedSet)
{
    MemoryPreferencesStore preferences;
    QTemporaryDir dir;
    NotificationCenter center;
    WhisperModelManager manager({.modelsDirectory = dir.filePath(QStringLiteral("m")),
                                 .hubCacheDirectory = dir.filePath(QStringLiteral("c")),
                                 .preferences = &preferences,
                                 .notificationCenter = &center});
    WhisperProvider provider(manager);
    const whisper::DecodingOptions o = provider.decodingOptions();
    EXPECT_TRUE(o.detectLanguage);
    EXPECT_FALSE(o.language.has_value());
    // Five fallbacks in steps of 0.2 raise the temperature by 1.0 in total.
    EXPECT_EQ(o.temperatureFallbackCount, 5);
    EXPECT_FLOAT_EQ(o.temperatureIncrementOnFallback, 0.2f);
    EXPECT_EQ(o.sampleLength, 224);
    EXPECT_EQ(o.topK, 5);
    EXPECT_TRUE(o.wordTimestamps);
    EXPECT_FALSE(o.withoutTimestamps);
    // Special tokens stay in the decoded text, so the result filter has to strip them.
    EXPECT_FALSE(o.skipSpecialTokens);
    // The optionals are dereferenced, so each of these thresholds has to be set. The filter's gate
    // cases turn on the same 2.4, and their other scores lie on either side of -1.0 and 0.6.
    EXPECT_FLOAT_EQ(*o.compressionRatioThreshold, 2.4f);
    EXPECT_FLOAT_EQ(*o.logProbThreshold, -1.0f);
    EXPECT_FLOAT_EQ(*o.firstTokenLogProbThreshold, -1.5f);
    EXPECT_FLOAT_EQ(*o.noSpeechThreshold, 0.6f);
}

} // namespace
