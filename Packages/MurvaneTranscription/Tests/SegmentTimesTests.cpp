// Every engine dates its segments inside the file it heard: from the file's place in the recording
// to its end, in order, words inside their segment.
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Checks the times of `segments` of a file lasting `duration` that starts `start` into the recording.
void expectInsideTheFile(const QList<TranscriptSegment> &segments, double start, double duration)
{
    // The microsecond of slack absorbs floating-point rounding. With start 10 and duration 10, the
    // accepted range is 9.999999 to 20.000001.
    const double end = start + duration + 1e-6;
    double previous = start - 1e-6;
    for (const TranscriptSegment &segment : segments) {
        SCOPED_TRACE(segment.text.toStdString());
        EXPECT_GE(segment.timestamp, previous);
        EXPECT_LE(segment.timestamp + segment.duration, end);
        EXPECT_GE(segment.duration, 0.0);
        // The optional start must repeat the timestamp when it is set; a segment without one
        // passes.
        if (segment.startTime) {
            EXPECT_DOUBLE_EQ(*segment.startTime, segment.timestamp);
        }
        if (segment.endTime) {
            EXPECT_LE(*segment.endTime, end);
            EXPECT_GE(*segment.endTime, segment.timestamp);
        }
        // A segment without word timings yields an empty list here, so the loop body doesn't run.
        for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>{})) {
            EXPECT_GE(word.start, segment.timestamp - 1e-6) << word.word.toStdString();
            EXPECT_LE(word.end, end) << word.word.toStdString();
            EXPECT_LE(word.start, word.end) << word.word.toStdString();
        }
        // From the second segment on, the lower bound is the previous timestamp with no slack.
        // Equal timestamps pass and segments may overlap, but a step backwards fails.
        previous = segment.timestamp;
    }
}

TEST(SegmentTimes, ThePocketsphinxEnginesStayInsideEveryFileTheyHear)
{
    Speech::PocketSphinxAssetInventory inventory{{packagedModelRoot}};
    if (!inventory.isTranscriberAvailable())
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        GTEST_SKIP() << "needs espeak-ng";
    QTemporaryDir dir;
    // Chunk files as the recorder writes them (AAC, 44.1 kHz): speech with silence before, between
    // and after the sentences, which the recognizer's voice detector leaves out.
    const QString speech = dir.filePath(QStringLiteral("speech.wav"));
    ASSERT_TRUE(synthesize(QStringLiteral("Good morning everyone. Let us review the budget."), speech));
    QStringList chunks;
    for (int i = 0; i < 2; ++i) {
        const QString chunk = dir.filePath(QStringLiteral("mic_%1.m4a").arg(i));
        // Input 0 is the leading silence, 1 the speech and 2 the trailing silence. The leading
        // part lasts 1 + i seconds, so speech begins about 1 s into the first chunk and 2 s into
        // the second. The speech is resampled to 44.1 kHz to match the silence it is joined to.
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", QStringLiteral("anullsrc=r=44100:cl=mono:d=%1").arg(1 + i), "-i", speech,
                            "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=3", "-filter_complex",
                            "[1:a]aresample=44100[s];[0:a][s][2:a]concat=n=3:v=0:a=1", "-c:a", "aac", chunk}));
        chunks << chunk;
    }
    struct Engine
    {
        const char *name;
        std::shared_ptr<TranscriptionProvider> provider;
    };
    const std::vector<Engine> engines{{"system speech", std::make_shared<SystemSpeechProvider>(inventory)},
                                      {"speech analyzer", std::make_shared<SpeechAnalyzerProvider>(inventory)}};
    for (const Engine &engine : engines) {
        SCOPED_TRACE(engine.name);
        // Each engine is started once and stopped only after both chunks, so state kept between
        // files would show up in the second chunk's times.
        runTask(engine.provider->start(QStringLiteral("en-US")), std::chrono::seconds(60));
        // One provider hears the chunks of a recording one after the other, each at its offset.
        double offset = 0;
        for (const QString &chunk : chunks) {
            // The length is measured from the decoded samples, since AAC encoding can pad the
            // audio beyond its nominal length. At 16000 samples a second, 80000 samples make 5 s;
            // the cast keeps the fraction.
            const double duration = double(readMonoAudioFile(chunk, 16000).samples.size()) / 16000;
            auto transcription = engine.provider->transcribeAudioFile(chunk, AudioChannel::microphone, offset);
            const QList<TranscriptSegment> segments = runTask(std::move(transcription), std::chrono::seconds(120));
            // An empty list would pass the range check below without testing anything.
            EXPECT_FALSE(segments.isEmpty());
            expectInsideTheFile(segments, offset, duration);
            offset += duration;
        }
        runTask(engine.provider->stop());
    }
}

} // namespace

TEST(SegmentTimes, TimesOutsideTheFileAreBroughtIntoItInOrder)
{
    // Times are stored unchecked, so reversed input gives a negative duration: segment(14, 13) has
    // -1. Words stay unset when none are passed.
    const auto segment = [](double from, double to, QList<WordTimingInfo> words = {}) {
        TranscriptSegment s;
        s.text = QStringLiteral("x");
        s.timestamp = from;
        s.startTime = from;
        s.duration = to - from;
        s.endTime = to;
        if (!words.isEmpty())
            s.words = words;
        return s;
    };
    struct Case
    {
        const char *name;
        TranscriptSegment given;
        double timestamp, endTime;
    };
    // The file in these cases runs from 10 to 20. For segment(19.5, 23) the end is cut to 20, so
    // the duration must shrink from 3.5 to 0.5. For the NaN start the given duration is NaN too,
    // and must become 2.
    const Case cases[] = {
            {"inside stays as it is", segment(12, 13), 12, 13},
            {"past the end ends with the file", segment(19.5, 23), 19.5, 20},
            {"wholly past the end sits at the end", segment(25, 26), 20, 20},
            {"before the start begins with the file", segment(8, 11), 10, 11},
            {"an end before the start is no negative duration", segment(14, 13), 14, 14},
            {"not a number is the start", segment(std::nan(""), 12), 10, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TranscriptSegment> segments{c.given};
        // The list is corrected in place; the arguments after it are the file's start and its
        // duration, not its end.
        keepWithinFile(segments, 10, 10);
        EXPECT_DOUBLE_EQ(segments[0].timestamp, c.timestamp);
        EXPECT_DOUBLE_EQ(*segments[0].startTime, c.timestamp);
        EXPECT_DOUBLE_EQ(*segments[0].endTime, c.endTime);
        EXPECT_DOUBLE_EQ(segments[0].duration, c.endTime - c.timestamp);
    }
    // Words stay inside their segment; segments come in the order they were said.
    QList<TranscriptSegment> segments{segment(15, 16, {{QStringLiteral("late"), 15.5, 17, std::nullopt}}),
                                      segment(11, 12, {{QStringLiteral("early"), 10.5, 11.5, std::nullopt}})};
    // The segments go in reversed, at 15 and then 11. Both words lie within the file but stick out
    // of their segments: "late" must end at 16 instead of 17, and "early" must start at 11 instead
    // of 10.5.
    keepWithinFile(segments, 10, 10);
    // A fatal check, because the lines below index both segments.
    ASSERT_EQ(segments.size(), 2);
    EXPECT_DOUBLE_EQ(segments[0].timestamp, 11);
    EXPECT_DOUBLE_EQ(segments[0].words->first().start, 11);
    EXPECT_DOUBLE_EQ(segments[1].words->first().end, 16);
    expectInsideTheFile(segments, 10, 10);
}
