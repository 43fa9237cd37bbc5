// The system speech provider: word alignment and grouping, and recognition of real speech files.
#include "MurvaneTestSupport/SpeechFixtures.h"

#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace murvane;
using namespace murvane::test;
using Provider = SystemSpeechProvider;

namespace {
// Words of the given texts, each lasting `length` seconds, separated by the given gaps.
Provider::Transcription spoken(const QStringList &texts, const QList<double> &gaps, double length = 0.4)
{
    Provider::Transcription transcription;
    transcription.formattedString = texts.join(' ');
    double time = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        transcription.segments.append({texts[i], time, length});
        // A gap follows its word, and words past the end of the gap list get 0.1 s. With the
        // default length a word therefore starts every 0.5 s when no gaps are given.
        time += length + (i < gaps.size() ? gaps[i] : 0.1);
    }
    return transcription;
}
QStringList segmentTexts(const QList<TranscriptSegment> &segments)
{
    QStringList texts;
    for (const auto &segment : segments)
        texts << segment.text;
    return texts;
}
} // namespace

TEST(SystemSpeechProvider, WordsKeepTheirPunctuation)
{
    // Recognised words come without punctuation and with a start and a length; the result takes
    // its punctuation from the full text and holds start and end, both moved by the offset.
    // "world" at 1.0 for 0.5 s becomes "world." from 31.0 to 31.5.
    const auto words = Provider::wordTimings("Hello, world.", {{"Hello", 0.5, 0.4}, {"world", 1.0, 0.5}}, 30);
    EXPECT_EQ(words, (QList<Provider::TimedWord>{{"Hello,", 30.5, 30.9}, {"world.", 31.0, 31.5}}));

    // A substring missing from the text keeps its own text and does not move the search.
    const auto odd = Provider::wordTimings("“Yes” she said!",
                                           {{"Yes", 0, 1}, {"maybe", 1, 1}, {"she", 2, 1}, {"said", 3, 1}}, 0);
    // Punctuation is taken only from behind a word: the closing quote stays with "Yes" and the
    // opening one is dropped.
    EXPECT_EQ(odd[0].text, "Yes”");
    EXPECT_EQ(odd[1].text, "maybe");
    // "she" is still found after the unknown "maybe", because the failed search left the position
    // just behind "Yes".
    EXPECT_EQ(odd[2].text, "she");
    EXPECT_EQ(odd[3].text, "said!");
}

TEST(SystemSpeechProvider, GroupingTable)
{
    struct Case
    {
        const char *name;
        Provider::Transcription transcription;
        QStringList expected;
    };
    // Eight words of 0.4 s with 0.1 s gaps: "Okay." ends at 3.9 s.
    const QStringList eight{"one", "two", "three", "four", "five", "six", "seven", "Okay.", "more"};
    // Fifty words at 0.5 s apiece, the last one ending at 24.9 s. None ends a sentence or starts
    // with a capital, so only the length of the segment can cut them.
    QStringList monologue;
    for (int i = 0; i < 50; ++i)
        monologue << QString("w%1").arg(i);
    // Each row stands on one side of a limit. Seven words at the default pace end at 3.4 s, past
    // the 3 s a segment needs before a pause or a capital may close it; "Okay." as the third word
    // ends at 1.4 s, which is too early. The last number in a gap list is the pause before the
    // eighth word.
    const Case cases[] = {
            {"sentence end after 3 s closes", spoken(eight, {}), {"one two three four five six seven Okay.", "more"}},
            {"sentence end before 3 s does not", spoken({"one", "two", "Okay.", "more"}, {}), {"one two Okay. more"}},
            {"pause of 1.5 s after 3 s closes",
             spoken({"a", "b", "c", "d", "e", "f", "g", "h"}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1.5}),
             {"a b c d e f g", "h"}},
            {"capital after 0.7 s closes",
             spoken({"a", "b", "c", "d", "e", "f", "g", "Hello"}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.7}),
             {"a b c d e f g", "Hello"}},
            {"capital after 0.5 s does not",
             spoken({"a", "b", "c", "d", "e", "f", "g", "Hello"}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.5}),
             {"a b c d e f g Hello"}},
            {"empty", Provider::Transcription{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(segmentTexts(Provider::buildSegments(c.transcription, AudioChannel::system, QString("en"), 0)),
                  c.expected)
                << c.name;

    // A 25-second monologue without punctuation is cut at the first word ending 20 s after its start.
    const auto long_ = Provider::buildSegments(spoken(monologue, {}), AudioChannel::microphone, std::nullopt, 10);
    // Word number i ends at 0.5 * i + 0.4 s, so w39 ends at 19.9 s and w40 at 20.4 s. The cut
    // comes after w40, which gives a first segment of 20.4 s and leaves w41 to w49 for the second.
    ASSERT_EQ(long_.size(), 2);
    EXPECT_GE(long_[0].duration, 20.0);
    EXPECT_LT(long_[0].duration, 20.5);
    // The offset of 10 moves the segment's place on the timeline but not its duration.
    EXPECT_EQ(long_[0].timestamp, 10);
    EXPECT_EQ(long_[0].startTime, 10);
    EXPECT_FALSE(long_[0].language);
    EXPECT_TRUE(long_[0].isFinal);
    // The word list is cut at the same place as the text: the second segment's first timed word is
    // also the first word of its text.
    EXPECT_EQ(long_[1].words->first().word, long_[1].text.section(' ', 0, 0));
}

// Runs the provider against the installed pocketsphinx model. GoogleTest builds the fixture anew
// for each test, so an inventory and a log capture serve one test only, and the counts of log
// lines below start from that test's own lines.
class SystemSpeechRecognition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a machine without the model reports
        // skipped tests, not failed ones. This covers the tests that use a GrammarModel too.
        if (!inventory.isTranscriberAvailable())
            GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    }
    Speech::PocketSphinxAssetInventory inventory{{packagedModelRoot}};
    LogCapture log;
};

TEST_F(SystemSpeechRecognition, LanguagesFollowTheInstalledModels)
{
    // Availability and languages are answered from the inventory before any start.
    Provider provider(inventory);
    EXPECT_TRUE(provider.isAvailable());
    EXPECT_TRUE(provider.supportsLanguage("en"));
    EXPECT_TRUE(provider.supportsLanguage("en-GB"));
    EXPECT_FALSE(provider.supportsLanguage("de"));
    // Written as try and catch because the kind of the error matters, not just its type. FAIL()
    // returns from the test, so a start that wrongly succeeds ends it here.
    try {
        runTask(provider.start(QString("de-DE")));
        FAIL();
    } catch (const TranscriberError &error) {
        EXPECT_EQ(error.kind(), TranscriberError::Kind::providerUnavailable);
    }
    // An inventory over a folder that does not exist makes the provider unavailable; building it
    // does not throw.
    Speech::PocketSphinxAssetInventory none{{"/nonexistent"}};
    EXPECT_FALSE(Provider(none).isAvailable());
}

TEST_F(SystemSpeechRecognition, LibrivoxClipsStayWithinTheReferenceErrorRate)
{
    Provider provider(inventory);
    runTask(provider.start(QString("en-US")), std::chrono::seconds(60));
    EXPECT_TRUE(log.texts().contains("SystemSpeechProvider started (locale: en-US, file-based only, pre-warmed)"));
    int errors = 0, total = 0;
    const auto clips = librivoxClips();
    // Fixes the set of clips, because the error limit below is a count and not a rate, and holds
    // only for these five.
    ASSERT_EQ(clips.size(), 5);
    for (const Clip &clip : clips) {
        // One provider hears all the clips in turn, so a change in their order can change the
        // number of errors.
        const auto segments = runTask(provider.transcribeAudioFile(clip.path, AudioChannel::microphone, 12.5),
                                      std::chrono::seconds(120));
        QStringList hypothesis;
        for (const auto &segment : segments) {
            EXPECT_EQ(segment.channel, AudioChannel::microphone);
            EXPECT_EQ(segment.language, QString("en-US"));
            // The offset of 12.5 s must be added to every time: no segment may start before it,
            // nor end more than 8 s after it.
            EXPECT_GE(segment.timestamp, 12.5);
            EXPECT_LE(*segment.endTime, 12.5 + 8);
            // The words of all segments are joined before they are compared, so where the provider
            // cuts a clip into segments does not count as an error.
            hypothesis << words(segment.text);
        }
        errors += wordErrors(words(clip.reference), hypothesis);
        total += int(words(clip.reference).size());
    }
    // 27 errors in 71 words are about 38%. With another total the limit would mean something else,
    // so the total is pinned first.
    ASSERT_EQ(total, 71);
    // pocketsphinx's own continuous decoder, one process per clip, makes 26 errors in these 71 words
    // (37%); the provider keeps its recognizer between files, whose running normalisation then
    // starts from the speaker's previous clip.
    EXPECT_LE(errors, 27) << errors << " errors";
    std::cout << "word errors: " << errors << " of " << total << "\n";
    runTask(provider.stop());
}

TEST_F(SystemSpeechRecognition, SynthesisedSpeechUnderAGrammarGivesExactWordsOnTheTimeline)
{
    // The grammar allows three sentences and nothing else, which is why an exact text can be
    // expected here, where the clips above need an error limit.
    GrammarModel grammar("(start the meeting | next item on the agenda | thank you everyone)");
    Speech::PocketSphinxAssetInventory grammarInventory({grammar.root()});
    QTemporaryDir dir;
    const QString wav = dir.filePath("speech.wav");
    const QString m4a = dir.filePath("mic_0.m4a");
    ASSERT_TRUE(synthesize("next item on the agenda", wav));
    // A chunk file as the recorder writes it: AAC at 44.1 kHz, with two seconds of silence first.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=2", "-i", wav, "-filter_complex",
                        "[1:a]aresample=44100[s];[0:a][s]concat=n=2:v=0:a=1", "-c:a", "aac", m4a}));

    Provider provider(grammarInventory);
    runTask(provider.start(QString("en")), std::chrono::seconds(60));
    // The file is given as starting at 60 s of the recording, and the speech in it follows the two
    // seconds of silence.
    const auto segments
            = runTask(provider.transcribeAudioFile(m4a, AudioChannel::system, 60), std::chrono::seconds(60));
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].text, "next item on the agenda");
    EXPECT_EQ(segments[0].channel, AudioChannel::system);
    // 60 s of offset and 2 s of silence put the first word near 62 s. The 0.4 s either way leaves
    // room for the encoder's padding and for the recognizer's own idea of where the word begins.
    EXPECT_NEAR(segments[0].timestamp, 62.0, 0.4);
    EXPECT_EQ(segments[0].words->size(), 5);
}

// The recording session and the importer may ask one provider at once: the files are recognised one
// after the other and neither result leaks into the other.
TEST_F(SystemSpeechRecognition, OverlappingCallersQueueOnOneEngine)
{
    GrammarModel grammar("(start the meeting | next item on the agenda | thank you everyone)");
    Speech::PocketSphinxAssetInventory grammarInventory({grammar.root()});
    QTemporaryDir dir;
    ASSERT_TRUE(synthesize("thank you everyone", dir.filePath("a.wav")));
    ASSERT_TRUE(synthesize("start the meeting", dir.filePath("b.wav")));
    Provider provider(grammarInventory);
    runTask(provider.start(QString("en")), std::chrono::seconds(60));
    // The coroutine lambda is kept in a variable because its captures live in the closure and not
    // in the coroutine's frame. A temporary closure could be gone when the coroutine resumes and
    // reads `provider` or `dir`.
    const auto both = [&]() -> QCoro::Task<QStringList> {
        // Both tasks are under way before either is awaited.
        auto first = provider.transcribeAudioFile(dir.filePath("a.wav"), AudioChannel::microphone, 0);
        auto second = provider.transcribeAudioFile(dir.filePath("b.wav"), AudioChannel::system, 0);
        // The results are collected in the order of the calls, whichever file is finished first.
        const QList<TranscriptSegment> a = co_await std::move(first);
        const QList<TranscriptSegment> b = co_await std::move(second);
        QStringList texts;
        for (const auto &segment : a + b)
            texts << segment.text;
        co_return texts;
    };
    // Each file holds another sentence, so results given to the wrong caller, or mixed together,
    // would change this list.
    EXPECT_EQ(runTask(both(), std::chrono::seconds(60)), (QStringList{"thank you everyone", "start the meeting"}));
}

TEST_F(SystemSpeechRecognition, SilenceBrokenFilesAndCancellation)
{
    Provider provider(inventory);
    runTask(provider.start(QString("en-US")), std::chrono::seconds(60));
    QTemporaryDir dir;
    const QString silence = dir.filePath("silence.m4a");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=3", "-c:a", "aac", silence}));
    // Silence is a valid file with nothing in it: the answer is an empty list, not an error. As
    // the first file after the start it is also heard a second time, after the wait of 2 s that
    // the retry makes.
    EXPECT_TRUE(runTask(provider.transcribeAudioFile(silence, AudioChannel::microphone, 0)).isEmpty());

    const QString broken = dir.filePath("broken.m4a");
    QFile file(broken);
    file.open(QIODevice::WriteOnly);
    file.write("not audio at all");
    // Closing the file writes out Qt's buffer; before that the provider could find an empty file
    // in place of the broken one.
    file.close();
    // A file that cannot be decoded throws, so a caller can tell it from silence.
    EXPECT_THROW(runTask(provider.transcribeAudioFile(broken, AudioChannel::microphone, 0)), AudioFileError);

    // Cancelled before the call, so the outcome does not depend on how fast the clip is
    // recognised. The clip itself is real speech, which leaves the cancellation as the only reason
    // to throw.
    auto cancellation = std::make_shared<TranscriptionCancellation>();
    cancellation->cancel();
    EXPECT_THROW(runTask(provider.transcribeAudioFile(librivoxClips().first().path, AudioChannel::microphone, 0, {},
                                                      cancellation)),
                 CancellationError);
    // The provider still stops in the normal way after a broken file and a cancelled one.
    runTask(provider.stop());
    EXPECT_TRUE(log.texts().contains("SystemSpeechProvider stopped"));
}

// A recognizer kept from an earlier file whose model has since been removed is no longer
// available: nothing is heard, and the warning says so for the locale; the model back, it hears;
// the model moved to another of the inventory's folders (its package reinstalled elsewhere), the
// next file is heard with the model where it is now, without a restart.
TEST_F(SystemSpeechRecognition, ARecognizerWhoseModelWasRemovedIsNotAvailable)
{
    GrammarModel grammar("(start the meeting | next item on the agenda | thank you everyone)");
    QTemporaryDir elsewhere;
    // The second folder is empty for now; the model is moved into it at the end.
    Speech::PocketSphinxAssetInventory grammarInventory({grammar.root(), elsewhere.path()});
    QTemporaryDir dir;
    const QString speech = dir.filePath("speech.wav");
    ASSERT_TRUE(synthesize("start the meeting", speech));
    Provider provider(grammarInventory);
    runTask(provider.start(QString("en-US")), std::chrono::seconds(60));
    // Makes the provider load and keep a recognizer. Without this first hearing the steps below
    // would test a missing model, not a kept recognizer whose model has gone.
    ASSERT_FALSE(runTask(provider.transcribeAudioFile(speech, AudioChannel::microphone, 0), std::chrono::seconds(60))
                         .isEmpty());
    const QString model = grammar.root() + "/en-us";
    // Renaming the folder hides the model from the inventory, while the recognizer already loaded
    // could still work from memory. The provider therefore has to look at the folder again for
    // each file.
    ASSERT_TRUE(QDir().rename(model, grammar.root() + "/removed"));
    // A missing model gives an empty list and a warning, not an exception.
    EXPECT_TRUE(runTask(provider.transcribeAudioFile(speech, AudioChannel::microphone, 0), std::chrono::seconds(60))
                        .isEmpty());
    EXPECT_EQ(log.texts().count("SystemSpeechProvider: recognizer not available for locale=en-US \u2014 returning 0 "
                                "segments"),
              1);
    ASSERT_TRUE(QDir().rename(grammar.root() + "/removed", model));
    EXPECT_FALSE(runTask(provider.transcribeAudioFile(speech, AudioChannel::microphone, 0), std::chrono::seconds(60))
                         .isEmpty());
    // From here the model is found only in the second folder; the provider was neither stopped nor
    // started in between.
    ASSERT_TRUE(QDir().rename(model, elsewhere.filePath("en-us")));
    const QList<TranscriptSegment> heard
            = runTask(provider.transcribeAudioFile(speech, AudioChannel::microphone, 0), std::chrono::seconds(60));
    ASSERT_EQ(heard.size(), 1) << "the model in its new folder was not used";
    EXPECT_EQ(heard.first().text, "start the meeting");
    // This count takes in any locale and any wording after the phrase, and it is still 1: neither
    // the return of the model nor its move gave another warning.
    EXPECT_EQ(log.texts().filter("recognizer not available").size(), 1);
    runTask(provider.stop());
}

// A recognizer that has heard nothing yet may miss the first file's words: an empty first file is
// heard once more, and only the first file after a start (or a stop) is.
TEST_F(SystemSpeechRecognition, AnEmptyFirstFileIsHeardOnceMore)
{
    GrammarModel grammar("(start the meeting | next item on the agenda | thank you everyone)");
    Speech::PocketSphinxAssetInventory grammarInventory({grammar.root()});
    QTemporaryDir dir;
    const QString silence = dir.filePath("silence.m4a");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=2", "-c:a", "aac", silence}));
    const QString speech = dir.filePath("speech.wav");
    ASSERT_TRUE(synthesize("start the meeting", speech));
    // Must match the provider's log line to the letter, because the line is counted as a whole
    // string.
    const QString retry = "SystemSpeechProvider: cold-start retry \u2014 first transcription returned 0 segments, "
                          "retrying after 2s";

    struct Step
    {
        const char *what;
        bool stopFirst;
        QString file;
        // A running total, since the log is not emptied between steps. The rows share one provider
        // and build on one another, so they cannot be reordered: the totals go 1, 1, 2, 2, 2.
        qsizetype retriesAfter;
    };
    // The fourth row uses up the one retry without needing it: its file has words, so the total
    // stays at 2, and the empty file after it is not heard again either.
    const QList<Step> steps{
            {"the first file after the start is empty: heard again", false, silence, 1},
            {"a second empty file: not heard again", false, silence, 1},
            {"after a stop the first empty file is heard again", true, silence, 2},
            {"a file with words after a stop: nothing heard again", true, speech, 2},
            {"an empty file after one with words: not heard again", false, silence, 2},
    };
    Provider provider(grammarInventory);
    runTask(provider.start(QString("en")), std::chrono::seconds(60));
    for (const Step &step : steps) {
        if (step.stopFirst) {
            // The stop is what makes the next file count as a first one again.
            runTask(provider.stop());
            runTask(provider.start(QString("en")), std::chrono::seconds(60));
        }
        const auto segments = runTask(provider.transcribeAudioFile(step.file, AudioChannel::microphone, 0),
                                      std::chrono::seconds(60));
        // Only the speech file may give segments; each silent file stays empty even after its
        // second hearing.
        EXPECT_EQ(segments.isEmpty(), step.file == silence) << step.what;
        EXPECT_EQ(log.texts().count(retry), step.retriesAfter) << step.what;
    }
}
