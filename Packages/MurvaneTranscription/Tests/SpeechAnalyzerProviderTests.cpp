// The speech-analyzer provider: conversions, the result-to-segment rule, locale reservation, live
// recognition of spoken audio and file transcription of read speech.
#include "MurvaneTestSupport/SpeechFixtures.h"

#include "MurvanePlatform/Fakes/FakeSpeechAssetInventory.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace murvane;
using namespace murvane::test;
using Speech::AssetStatus;
using Speech::RecognitionResult;

namespace {

// Packs samples into a buffer the way a capture would deliver them. A frame holds one sample per
// channel, so two samples on two channels make one frame.
PCMBuffer floatBuffer(const std::vector<float> &samples, int channels = 1, double rate = 16000)
{
    PCMBuffer buffer;
    buffer.format = {rate, channels, SampleFormat::Float32};
    buffer.frameLength = int64_t(samples.size()) / channels;
    // QByteArray copies the bytes here, so callers may pass a temporary vector.
    buffer.data = QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    return buffer;
}

// Runs a call and turns its exception into the text a user would see. An empty result means that
// nothing was thrown.
QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return localizedDescription(error);
    }
    return {};
}

} // namespace

TEST(SpeechAnalyzerProvider, SixteenBitMonoConversion)
{
    const auto converted = SpeechAnalyzerProvider::int16MonoBuffer(
            floatBuffer({1.5f, -1.5f, 0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format.sampleFormat, SampleFormat::Int16);
    const int16_t *out = converted->int16ChannelData();
    EXPECT_EQ((std::vector<int16_t>(out, out + 6)), (std::vector<int16_t>{32767, -32767, 16383, -32767, 32767, 0}));

    // Two channels are not mixed down; the conversion gives no buffer.
    EXPECT_FALSE(SpeechAnalyzerProvider::int16MonoBuffer(floatBuffer({0.1f, 0.2f}, 2)));
    // A buffer that is already 16-bit mono passes through with its bytes and its rate unchanged,
    // so the conversion does not resample.
    PCMBuffer int16;
    int16.format = {48000, 1, SampleFormat::Int16};
    int16.frameLength = 2;
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    int16.data = QByteArray("\x01\x00\x02\x00", 4);
    const auto same = SpeechAnalyzerProvider::int16MonoBuffer(int16);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->data, int16.data);
    EXPECT_EQ(same->format.sampleRate, 48000);
}

// Word timings, when present, take precedence over the range of the result: the segment runs from
// the start of the first word to the end of the last. Without words it runs from the start of the
// range for its duration. The file offset is added to both ends.
TEST(SpeechAnalyzerProvider, ResultToSegmentRule)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *name;
        RecognitionResult result;
        double offset, start, end;
    };
    const Case cases[] = {
            {"range only", {"hello there", {}, 1.2, 0.8, true}, 0, 1.2, 2.0},
            {"duration not finite", {"hello", {}, 1.2, inf, true}, 0, 1.2, 1.2},
            {"words win", {"hello there", {{"hello", 1.25, 0.3}, {"there", 1.6, 0.3}}, 1.2, 0.8, true}, 0, 1.25, 1.9},
            {"last word ends before the start",
             {"a b", {{"a", 2.0, 0.5}, {"b", 1.0, 0.2}}, 1.0, 2.0, false},
             0,
             2.0,
             2.0},
            {"file offset", {"x", {}, 2.5, 1.5, true}, 30, 32.5, 34.0},
    };
    for (const Case &c : cases) {
        const auto segment = SpeechAnalyzerProvider::segment(c.result, c.offset, AudioChannel::system, "en");
        EXPECT_DOUBLE_EQ(segment.timestamp, c.start) << c.name;
        EXPECT_DOUBLE_EQ(*segment.startTime, c.start) << c.name;
        EXPECT_DOUBLE_EQ(*segment.endTime, c.end) << c.name;
        // Compared with a tolerance, as the subtraction may round differently from the code under
        // test.
        EXPECT_NEAR(segment.duration, c.end - c.start, 1e-9) << c.name;
        EXPECT_EQ(segment.isFinal, c.result.isFinal) << c.name;
        // A result without words gives no word list at all, not an empty one.
        EXPECT_EQ(segment.words.has_value(), !c.result.words.isEmpty()) << c.name;
        EXPECT_EQ(segment.language, QString("en"));
    }
    // The offset must reach the words as well, or they would fall outside their segment: 1.0 to
    // 1.5 becomes 31.0 to 31.5.
    const auto shifted = SpeechAnalyzerProvider::segment({"a", {{"a", 1.0, 0.5}}, 1.0, 0.5, true}, 30,
                                                         AudioChannel::microphone, "en");
    EXPECT_DOUBLE_EQ(shifted.words->first().start, 31.0);
    EXPECT_DOUBLE_EQ(shifted.words->first().end, 31.5);
}

// Tests of the choice and reservation of a locale, without a real recognizer. A start here ends in
// an error in any case, so the tests judge it by the calls the inventory recorded, the log and the
// error text. The provider is declared after the inventory and the models it is given, so it is
// destroyed before them.
class LocaleReservation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inventory.supported = {"en-US", "de-DE", "en-GB"};
        // With every locale installed, a test changes just the statuses that it is about.
        for (const QString &locale : inventory.supported)
            inventory.statuses[locale] = AssetStatus::installed;
    }
    // Starts the provider; the reservation decides, the channels then fail for want of a model.
    QString start(const QString &language)
    {
        return errorText([&] { runTask(provider->start(language)); });
    }
    NotificationCenter center;
    Speech::FakeSpeechAssetInventory inventory;
    SpeechAnalyzerModelManager models{inventory, center};
    std::shared_ptr<SpeechAnalyzerProvider> provider = std::make_shared<SpeechAnalyzerProvider>(inventory, &models);
    LogCapture log;
};

// Before the first start there is no list to check against, so even French is accepted. A start
// stores the offered locales, and it does so although it fails later on. From then on the check
// goes by language: en-GB passes because en-US is offered.
TEST_F(LocaleReservation, LanguageCheckFollowsTheLastValidation)
{
    EXPECT_TRUE(provider->supportsLanguage("fr"));
    inventory.supported = {"en-US", "de-DE"};
    start("en-US");
    EXPECT_TRUE(provider->supportsLanguage("en-GB"));
    EXPECT_TRUE(provider->supportsLanguage("de"));
    EXPECT_FALSE(provider->supportsLanguage("fr"));
    // Accepted although no offered locale matches it.
    EXPECT_TRUE(provider->supportsLanguage("C"));
}

// en-AT is not offered, so the locales of the same language are the candidates. The first of them,
// en-US, is reserved, and en-GB is not tried.
TEST_F(LocaleReservation, OtherRegionOfTheLanguageIsTakenAndReserved)
{
    start("en-AT");
    EXPECT_EQ(inventory.reserveCalls, QStringList{"en-US"});
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzer: using en-US instead of requested en-AT"));
    EXPECT_TRUE(log.texts().contains("Reserved SpeechAnalyzer locale: en-US"));
}

// The start is refused before any reservation, and no background install is begun, as there would
// be no model to install.
TEST_F(LocaleReservation, UnofferedLanguageIsNotSupported)
{
    EXPECT_EQ(start("fr-FR"), "Locale 'fr-FR' not supported for on-device transcription");
    EXPECT_TRUE(inventory.reserveCalls.isEmpty());
    EXPECT_TRUE(inventory.releaseCalls.isEmpty());
    EXPECT_FALSE(provider->isWarmingUp());
}

TEST_F(LocaleReservation, ReservedCandidateIsTakenWithoutAReservation)
{
    // Merely supported, so it is the existing reservation that makes en-US usable. Reserving it
    // again would be needless.
    inventory.statuses["en-US"] = AssetStatus::supported;
    inventory.reserved = {"en-US"};
    start("en-US");
    EXPECT_TRUE(inventory.reserveCalls.isEmpty());
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzer locale already reserved: en-US"));
}

// A refusal, or an error about a limit, leads to the release of another locale and a second
// attempt. Any other error releases nothing for en-US. The answers are used up in order: false
// refuses, true grants and a text throws.
TEST_F(LocaleReservation, RefusedReservationsMakeRoomOrMoveOn)
{
    struct Case
    {
        const char *name;
        QStringList reserved;
        std::deque<Speech::FakeSpeechAssetInventory::ReserveAnswer> answers;
        QStringList released;
        const char *line;
    };
    const Case cases[] = {
            {"false with nothing else reserved",
             {},
             {false},
             {},
             "SpeechAnalyzer model installed but reserve still failed for en-US"},
            {"false, room made",
             {"de-DE"},
             {false, true},
             {"de-DE"},
             "SpeechAnalyzer: releasing de-DE to make room for en-US"},
            {"limit error, room made",
             {"de-DE"},
             {QString("maximum reached"), true},
             {"de-DE"},
             "SpeechAnalyzer: releasing de-DE after reserve error for en-US"},
            {"other error",
             {"de-DE"},
             {QString("disk on fire"), true},
             {},
             "Failed to reserve locale en-US: disk on fire"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Answers and recorded calls left from the previous case would shift this one, so all of
        // them are replaced.
        inventory.reserved = c.reserved;
        inventory.reserveAnswers = c.answers;
        inventory.reserveCalls.clear();
        inventory.releaseCalls.clear();
        inventory.statuses["en-US"] = AssetStatus::supported;
        start("en-US");
        // Compared from the front, because a further release can follow: a start that fails after
        // reserving gives its own locale back.
        EXPECT_EQ(inventory.releaseCalls.mid(0, c.released.size()), c.released);
        EXPECT_TRUE(log.texts().contains(c.line)) << log.texts().join("\n").toStdString();
    }
}

// Both English locales are ruled out. de-DE is still installed, but it is another language and is
// not taken as a substitute. The start fails at once instead of waiting for the install.
TEST_F(LocaleReservation, NothingReservableWarmsUpWithABackgroundInstall)
{
    inventory.statuses["en-US"] = AssetStatus::unsupported;
    inventory.statuses["en-GB"] = AssetStatus::unsupported;
    EXPECT_EQ(start("en-US"), "Provider 'Speech Analyzer' is still warming up");
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzer model not installed for en-US, trying next..."));
    EXPECT_TRUE(provider->isWarmingUp());
    // The install runs on the main thread through the model manager and ends (nothing to install).
    for (int i = 0; i < 20 && provider->isWarmingUp(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(provider->isWarmingUp());
    runTask(provider->stop());
}

// The reservation is made first and the channels start after it, so a failure there has to undo
// it. Otherwise the locale would stay taken with no recognition running.
TEST_F(LocaleReservation, ChannelThatCannotStartReleasesTheReservation)
{
    // en-US is reservable but its model files are missing.
    EXPECT_FALSE(start("en-US").isEmpty());
    EXPECT_FALSE(provider->isRunning());
    EXPECT_FALSE(provider->reservedLocale());
    EXPECT_EQ(inventory.releaseCalls, QStringList{"en-US"});
    // The segment stream is at its end, so a reader gets nothing back and does not wait forever.
    EXPECT_FALSE(runTask(provider->segments()->next()));
}

// Tests with the real recognizer. Skipping in SetUp keeps the test bodies from running on a
// machine without the model.
class SpeechAnalyzerRecognition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!packaged.isTranscriberAvailable())
            GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    }
    Speech::PocketSphinxAssetInventory packaged{{packagedModelRoot}};
    LogCapture log;
};

TEST_F(SpeechAnalyzerRecognition, LiveAudioGivesVolatileThenFinalSegments)
{
    // The grammar allows just three phrases, which makes the recognized text predictable enough to
    // compare exactly.
    GrammarModel grammar("(start the meeting | next item on the agenda | thank you everyone)");
    Speech::PocketSphinxAssetInventory inventory({grammar.root()});
    auto provider = std::make_shared<SpeechAnalyzerProvider>(inventory);
    // Before a start the stream is already at its end. The test therefore fetches a new one after
    // the start.
    EXPECT_FALSE(runTask(provider->segments()->next()));

    QTemporaryDir dir;
    ASSERT_TRUE(synthesize("start the meeting", dir.filePath("s.wav")));
    const auto speech = readMonoAudioFile(dir.filePath("s.wav"), 48000);
    // The trailing silence lets the recognizer notice the end of the utterance; the final segment
    // depends on it.
    std::vector<float> audio(48000, 0.0f); // a second of silence, the speech, two more seconds
    audio.insert(audio.end(), speech.samples.begin(), speech.samples.end());
    audio.insert(audio.end(), 96000, 0.0f);

    // Fed before the start: dropped.
    runTask(provider->appendBuffer(floatBuffer(audio, 1, 48000), AudioChannel::microphone));
    // Loading a real model takes time, hence the longer limit.
    runTask(provider->start(QString("en-US")), std::chrono::seconds(60));
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzerProvider started with locale en-US"));
    EXPECT_EQ(inventory.reservedLocales(), QStringList{"en-US"});
    auto stream = provider->segments();
    // Captured audio arrives in 10 ms buffers at the capture rate.
    for (size_t first = 0; first < audio.size(); first += 480) {
        // The last piece may be shorter than 480 samples, and the minimum keeps the iterator
        // inside the audio.
        const std::vector<float> piece(audio.begin() + long(first),
                                       audio.begin() + long(std::min(audio.size(), first + 480)));
        // The time stamp is the position in the stream: sample 48000 at a rate of 48000 stands for
        // one second. The segment's timestamp is checked against that clock.
        runTask(provider->appendSampleBuffer(AudioSampleBuffer::fromFloats(piece.data(), int64_t(piece.size()), 1,
                                                                           48000, MediaTime(int64_t(first), 48000)),
                                             AudioChannel::microphone));
    }
    QList<TranscriptSegment> segments;
    // Reads until the first final segment. The test for an empty list comes first, since last()
    // needs an element.
    while (segments.isEmpty() || !segments.last().isFinal) {
        auto next = runTask(stream->next(), std::chrono::seconds(60));
        // A stream that ends early gives an empty value, which must not be dereferenced below.
        ASSERT_TRUE(next);
        segments << *next;
    }
    EXPECT_FALSE(segments.first().isFinal);
    EXPECT_EQ(segments.last().text, "start the meeting");
    EXPECT_EQ(segments.last().channel, AudioChannel::microphone);
    EXPECT_EQ(segments.last().language, QString("en"));
    // The phrase follows one second of silence. The tolerance covers the lead-in of the
    // synthesized file and the recognizer's idea of where speech begins.
    EXPECT_NEAR(segments.last().timestamp, 1.0, 0.4);

    runTask(provider->stop());
    // The stream has ended: reading what is left comes to its end instead of waiting.
    while (runTask(stream->next())) {
    }
    EXPECT_TRUE(inventory.reservedLocales().isEmpty());
    EXPECT_TRUE(log.texts().contains("Released SpeechAnalyzer locale: en-US"));
    // Only lines logged after this point are compared. A second stop reports that it stopped but
    // does not release the locale again.
    const auto before = log.texts().size();
    runTask(provider->stop());
    EXPECT_EQ(log.texts().mid(before), QStringList{"SpeechAnalyzerProvider stopped"});
}

TEST_F(SpeechAnalyzerRecognition, FileTranscriptionNeedsAReservationAndReportsProgress)
{
    auto provider = std::make_shared<SpeechAnalyzerProvider>(packaged);
    // Before a start: nothing, and the file is not even opened.
    EXPECT_TRUE(runTask(provider->transcribeAudioFile("/nonexistent.m4a", AudioChannel::microphone, 0)).isEmpty());

    runTask(provider->start(QString("en-US")), std::chrono::seconds(60));
    QTemporaryDir dir;
    const QString tenThousand = dir.filePath("short.wav");
    // 10000 samples do not divide evenly into chunks, so the last, shorter chunk is exercised too.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono,atrim=end_sample=10000", "-c:a", "pcm_s16le",
                        tenThousand}));
    QList<double> progress;
    runTask(provider->transcribeAudioFile(tenThousand, AudioChannel::microphone, 0, [&](double f) { progress << f; }));
    // Feeding the file covers the first half of the progress: chunks of 4096, 4096 and 1808 frames
    // give 0.5 * 4096 / 10000 = 0.2048, then 0.4096, then 0.5. The 0.75 comes afterwards, while
    // the recognition is finalized.
    EXPECT_EQ(progress, (QList<double>{0.2048, 0.4096, 0.5, 0.75}));
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzerProvider: fed 10000 frames in 3 chunks, finalizing..."));
    EXPECT_TRUE(log.texts().contains("SpeechAnalyzerProvider: file short.wav \u2192 10000 frames at 16000.0 Hz int16"));
    // Once started, the provider does open the file, and a missing one is an error for the caller.
    // The same kind of call before the start gave an empty list.
    EXPECT_THROW(runTask(provider->transcribeAudioFile(dir.filePath("missing.wav"), AudioChannel::microphone, 0)),
                 AudioFileError);

    // Errors and words are summed over all clips, so a clip weighs as much as it has words.
    int errors = 0, total = 0;
    for (const Clip &clip : librivoxClips()) {
        // Offset 30 stands for a file that begins half a minute into a recording; no segment may
        // start before that.
        const auto segments = runTask(provider->transcribeAudioFile(clip.path, AudioChannel::system, 30),
                                      std::chrono::seconds(120));
        QStringList hypothesis;
        for (const auto &segment : segments) {
            EXPECT_TRUE(segment.isFinal);
            EXPECT_EQ(segment.channel, AudioChannel::system);
            EXPECT_GE(segment.timestamp, 30.0);
            hypothesis << words(segment.text);
        }
        errors += wordErrors(words(clip.reference), hypothesis);
        total += int(words(clip.reference).size());
    }
    // Fixes the size of the reference, since the error limit below makes sense for exactly this
    // many words.
    ASSERT_EQ(total, 71);
    // pocketsphinx's own continuous decoder makes 26 errors in these 71 words (37%).
    EXPECT_LE(errors, 27) << errors << " errors";
    runTask(provider->stop());
}

// Recognition that fails part of the way through a file keeps what was heard until then: the
// segments of the utterances already ended come back, and the failure is a warning, not an error
// for the caller.
TEST_F(SpeechAnalyzerRecognition, AFileWhoseRecognitionFailsMidwayGivesTheSegmentsHeardSoFar)
{
    // With three possible phrases, a difference in the results comes from the interruption and not
    // from a misheard word.
    GrammarModel grammar("(start the meeting | next item on the agenda | thank you everyone)");
    Speech::PocketSphinxAssetInventory inventory({grammar.root()});
    auto provider = std::make_shared<SpeechAnalyzerProvider>(inventory);
    runTask(provider->start(QString("en-US")), std::chrono::seconds(60));
    QTemporaryDir dir;
    ASSERT_TRUE(synthesize("start the meeting", dir.filePath("first.wav")));
    ASSERT_TRUE(synthesize("thank you everyone", dir.filePath("second.wav")));
    const auto first = readMonoAudioFile(dir.filePath("first.wav"), 16000).samples;
    const auto second = readMonoAudioFile(dir.filePath("second.wav"), 16000).samples;
    // Half a second of silence, the first words, two seconds of silence, the second words, two more.
    std::vector<float> audio(8000, 0.0f);
    audio.insert(audio.end(), first.begin(), first.end());
    audio.insert(audio.end(), 32000, 0.0f);
    // The position of the second phrase, from which the moment of failure is computed.
    const size_t secondStarts = audio.size();
    audio.insert(audio.end(), second.begin(), second.end());
    audio.insert(audio.end(), 32000, 0.0f);
    const QString file = dir.filePath("both.wav");
    ASSERT_TRUE(writeWave16(file, audio));

    const auto texts = [](const QList<TranscriptSegment> &segments) {
        QStringList out;
        for (const TranscriptSegment &segment : segments)
            out << segment.text;
        return out;
    };
    // An undisturbed run first: it shows that both phrases are recognized, so a missing second one
    // later is due to the failure.
    EXPECT_EQ(
            texts(runTask(provider->transcribeAudioFile(file, AudioChannel::microphone, 0), std::chrono::seconds(60))),
            (QStringList{"start the meeting", "thank you everyone"}));

    // The recognition gives up once the second words are reached.
    const double failsAt = 0.5 * double(secondStarts) / double(audio.size());
    // An exception from the progress callback stands in for a failing decoder, as it interrupts
    // the feeding at a known place.
    const auto failing = [failsAt](double fraction) {
        if (fraction >= failsAt)
            throw std::runtime_error("decoder gave up");
    };
    // Declared outside the assertion, whose macro opens a scope of its own.
    QList<TranscriptSegment> heard;
    ASSERT_NO_THROW(heard = runTask(provider->transcribeAudioFile(file, AudioChannel::microphone, 0, failing),
                                    std::chrono::seconds(60)));
    EXPECT_EQ(texts(heard), QStringList{"start the meeting"});
    // Counted, so that the failure is reported once and not again for later chunks.
    EXPECT_EQ(log.texts().count("SpeechAnalyzerProvider file transcription error: decoder gave up"), 1);

    // A cancellation is no failure of the recognition: it still reaches the caller.
    auto cancellation = std::make_shared<TranscriptionCancellation>();
    // The callback just sets the request and returns; the transcription has to notice it and
    // throw. The first phrase has been heard by then too, but a cancelled call returns no partial
    // result.
    const auto cancelling = [cancellation, failsAt](double fraction) {
        if (fraction >= failsAt)
            cancellation->cancel();
    };
    EXPECT_THROW(runTask(provider->transcribeAudioFile(file, AudioChannel::microphone, 0, cancelling, cancellation),
                         std::chrono::seconds(60)),
                 CancellationError);
    runTask(provider->stop());
}
