// The cut between two chunks: a word it goes through is heard whole once, with the chunk after, and
// no word is taken twice. The real whisper-tiny through the session, and the rules of what is taken
// of the seam's hearing against a table of hearings.
#include "RecordingTestSupport.h"

#include "MurvaneRecording/ChunkSeams.h"
#include "MurvaneRecording/ChunkTranscripts.h"
#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/FileHeardProvider.h"
#include "MurvaneTestSupport/HeardSegments.h"
#include "MurvaneTestSupport/SpeechFixtures.h"
#include "MurvaneTranscription/TranscriberManager.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <MurvanePlatform/AudioCapture/AudioFileReader.h>

namespace murvane::test {
namespace {

TEST(ChunkSeamTest, ofTheSeamsHearingOnlyTheWordsAfterThoseTakenAreTaken)
{
    // The chunk before ended at 10 s; its seam is its last 1.5 s, heard from 8.5 s on.
    const auto seam = [](double keptUntil, QStringList takenWords) {
        ChannelSeam s;
        s.chunkIndex = 0;
        s.samples.assign(size_t(1.5 * ChunkSeams::sampleRate), 0.0f);
        s.keptUntil = keptUntil;
        s.takenWords = std::move(takenWords);
        return s;
    };
    struct Case
    {
        const char *what;
        ChannelSeam seam;
        TranscriptSegment heard;
        QString taken;
    } cases[] = {
            {"the word the chunk before lost at its cut", seam(0.9, {" let", " us", " review"}),
             heardSegment(
                     {{" review", 9.0, 9.4}, {" the", 9.45, 9.6}, {" budget", 9.7, 10.3}, {" today.", 10.4, 10.9}}),
             "the budget today."},
            {"a piece heard before the cut, the whole word after", seam(1.5, {" the", " bud"}),
             heardSegment({{" the", 9.45, 9.6}, {" budget", 9.65, 10.3}, {" today.", 10.4, 10.9}}), "budget today."},
            {"the same word heard again over the mark", seam(1.2, {" budget"}),
             heardSegment({{" budget", 9.6, 10.4}, {" today.", 10.5, 10.9}}), "today."},
            {"a word before the cut heard again across it", seam(1.5, {" twelve", " new", " ones"}),
             heardSegment({{" new", 9.7, 10.1}, {" machines", 10.1, 10.6}}), "machines"},
            {"nothing taken near the seam: all of it is new", seam(0, {}),
             heardSegment({{" review", 9.0, 9.4}, {" the", 9.45, 9.6}}), "review the"},
    };
    for (const Case &c : cases) {
        const QList<TranscriptSegment> taken = ChunkSeams::afterSeam({c.heard}, c.seam, 8.5);
        QStringList texts;
        for (const TranscriptSegment &segment : taken) {
            texts << segment.text;
            // A segment starts and ends with its remaining words.
            EXPECT_EQ(segment.timestamp, segment.words->first().start) << c.what;
            EXPECT_EQ(segment.startTime, segment.timestamp) << c.what;
        }
        EXPECT_EQ(texts.join(u' '), c.taken) << c.what;
    }

    // What a chunk leaves: its audio from the end of its last word (its last 1.5 s at least), and
    // where in it that word ends; a chunk that took nothing there keeps the mark of the seam it was
    // heard with.
    const std::vector<float> heard(size_t(4 * ChunkSeams::sampleRate), 0.0f);
    const ChannelSeam left = ChunkSeams::after(1, heard, 8.5, {heardSegment({{" today.", 10.4, 10.9}})});
    EXPECT_EQ(left.chunkIndex, 1);
    EXPECT_NEAR(left.seconds(), 12.5 - 10.9, 1e-4) << "from where its last word ended";
    EXPECT_NEAR(left.keptUntil, 0, 1e-4);
    const ChannelSeam late
            = ChunkSeams::after(1, heard, 8.5, {heardSegment({{" today.", 10.4, 10.9}, {" now", 11.5, 12.2}})});
    EXPECT_NEAR(late.keptUntil, 12.2 - 11.0, 1e-9);
    EXPECT_EQ(late.takenWords, QStringList{QStringLiteral(" now")});
    const ChannelSeam carried = ChunkSeams::after(1, std::vector<float>(size_t(1.6 * ChunkSeams::sampleRate)), 9.0, {},
                                                  seam(1.4, {" budget"}));
    EXPECT_NEAR(carried.keptUntil, 1.3, 1e-9);
    EXPECT_EQ(carried.takenWords, QStringList{QStringLiteral(" budget")});
    EXPECT_FALSE(ChunkSeams::joins(carried, 3)) << "only the chunk right after hears it";
    EXPECT_TRUE(ChunkSeams::joins(carried, 2));

    // Speech the chunk did not hear before its cut goes with the seam, a window's worth at most; a
    // chunk that took no word at all leaves its last 1.5 s.
    const std::vector<float> minute(size_t(60 * ChunkSeams::sampleRate), 0.0f);
    const ChannelSeam gap = ChunkSeams::after(2, minute, 100, {heardSegment({{" friday.", 140.5, 141.0}})});
    EXPECT_NEAR(gap.seconds(), 19.0, 1e-4);
    EXPECT_NEAR(gap.keptUntil, 0, 1e-4);
    EXPECT_NEAR(ChunkSeams::after(2, minute, 100, {heardSegment({{" hello", 100.5, 101.0}})}).seconds(),
                ChunkSeams::maxCarriedSeconds, 1e-4);
    EXPECT_NEAR(ChunkSeams::after(2, minute, 100, {}).seconds(), ChunkSeams::keptSeconds, 1e-4);
    // Nor does a chunk heard after a seam in which no word taken ends: a channel that hears only
    // silence or a tone chunk after chunk hears each second of it about once.
    const std::optional<ChannelSeam> quiet = ChunkSeams::after(2, minute, 100, {});
    const ChannelSeam stillQuiet = ChunkSeams::after(3, ChunkSeams::heardWith(*quiet, minute), 158.5, {}, quiet);
    EXPECT_NEAR(stillQuiet.seconds(), ChunkSeams::keptSeconds, 1e-4);
    EXPECT_NEAR(stillQuiet.keptUntil, 0, 1e-9);
}

TEST(ChunkSeamTest, aChunkThatAnotherFollowsLeavesTheWordsItsCutMayGoThrough)
{
    // The chunk's audio ends at 45 s: "budget" and "now" reach the cut, "the" ends too close to it.
    const QList<TranscriptSegment> heard
            = {heardSegment({{" let", 42.0, 42.3}, {" us", 42.35, 42.6}, {" review", 42.7, 43.4}}),
               heardSegment({{" the", 44.5, 44.8}, {" budget", 44.85, 45.0}}), heardSegment({{" now", 44.9, 45.0}})};
    const QList<TranscriptSegment> kept = ChunkSeams::withoutCutWords(heard, 45.0);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].text, QStringLiteral("let us review"));
    EXPECT_DOUBLE_EQ(*kept[0].endTime, 43.4);
    // The seam then starts where "review" ended, so the next chunk hears "the budget" whole.
    const ChannelSeam seam = ChunkSeams::after(0, std::vector<float>(size_t(45 * ChunkSeams::sampleRate)), 0, kept);
    EXPECT_NEAR(seam.seconds(), 45.0 - 43.4, 1e-4);
    const QList<TranscriptSegment> next = ChunkSeams::afterSeam(
            {heardSegment({{" the", 44.5, 44.8}, {" budget", 44.85, 45.4}, {" today.", 45.5, 46.0}})}, seam, 43.4);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].text, QStringLiteral("the budget today."));
    // A segment without word times stays as it is.
    TranscriptSegment untimed = heardSegment({{" later", 44.0, 45.0}});
    untimed.words.reset();
    EXPECT_EQ(ChunkSeams::withoutCutWords({untimed}, 45.0).size(), 1);
}

// The words a chunk left to the next one (they reached its cut at 45 s) against what the next chunk
// took of its hearing: each is kept once, by the next chunk's own word where it hears that sound,
// else as the chunk before heard it, in time order.
TEST(ChunkSeamTest, aWordLeftToTheNextChunkIsKeptUnlessThatChunkTakesIt)
{
    const QList<TranscriptSegment> heard = {heardSegment({{" we", 43.2, 43.4}, {" found", 43.4, 43.8}}),
                                            heardSegment({{" a", 44.72, 44.84}, {" leak.", 44.85, 44.98}})};
    const QList<TranscriptSegment> left = ChunkSeams::cutWords(heard, 45.0);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].text, QStringLiteral("a leak."));
    EXPECT_EQ(ChunkSeams::withoutCutWords(heard, 45.0).size(), 1);
    const ChannelSeam seam = ChunkSeams::after(0, std::vector<float>(size_t(45 * ChunkSeams::sampleRate)), 0,
                                               ChunkSeams::withoutCutWords(heard, 45.0), std::nullopt, left);
    EXPECT_EQ(seam.leftWords.size(), 1);

    struct Case
    {
        const char *what;
        QList<TranscriptSegment> left, next;
        QString kept;
    } cases[] = {
            {"the next chunk hears them whole",
             left,
             {heardSegment({{" a", 44.7, 44.84}, {" leak.", 44.85, 45.3}, {" I", 45.5, 45.6}, {" can", 45.6, 45.8}})},
             "a leak. I can"},
            {"the next chunk times another word over them",
             left,
             {heardSegment({{" I", 44.6, 45.6}, {" can", 45.6, 45.8}, {" draft", 45.8, 46.2}})},
             "a leak. I can draft"},
            {"the next chunk hears nothing", left, {}, "a leak."},
            {"the next chunk hears the rest later", left, {heardSegment({{" Later", 50.0, 50.4}})}, "a leak. | Later"},
            {"a piece of a word the next one hears whole",
             {heardSegment({{" I'm", 44.82, 44.98}})},
             {heardSegment({{" I", 44.66, 45.04}, {" like", 45.04, 45.36}})},
             "I like"},
            {"the next chunk hears that sound as another word",
             {heardSegment({{" some", 29.52, 29.84}})},
             {heardSegment({{" on", 29.54, 29.90}, {" the", 29.9, 30.02}, {" last", 30.02, 30.3}})},
             "on the last"},
            {"the model's guess past the audio at the cut",
             {heardSegment({{" thank", 44.98, 44.98}, {" you.", 44.98, 44.98}})},
             {heardSegment({{" We", 44.86, 45.04}, {" should", 45.04, 45.24}})},
             "We should"},
    };
    for (const Case &c : cases) {
        QStringList texts;
        double previous = 0;
        for (const TranscriptSegment &segment : ChunkSeams::withLeftWords(c.next, c.left)) {
            texts << segment.text;
            EXPECT_GE(segment.timestamp, previous) << c.what;
            previous = segment.timestamp;
        }
        EXPECT_EQ(texts.join(QStringLiteral(" | ")), c.kept) << c.what;
    }
}

// Pairs of chunks from live runs of meetings (most cut 45 s in): the words the first left at its cut
// and what the second heard over them, judged on both words' times. The same sound spelt otherwise
// is one word, stored once; so is the same word as said (a number's spelling, case and punctuation
// aside) starting within a word's length after the one left. Words at the cut that the second
// chunk hears as other sounds stay, and so does another saying of the word later.
TEST(ChunkSeamTest, aWordLeftAtTheCutIsJudgedByItsTimeNotItsSpelling)
{
    struct Case
    {
        const char *what;
        QList<TranscriptSegment> left, next;
        QString kept;
    } cases[] = {
            {"a number spelt two ways",
             {heardSegment({{" 070912-445,", 43.62, 44.86}})},
             {heardSegment({{" 0770912-445", 43.58, 45.31}, {" got", 45.46, 45.62}, {" it.", 45.62, 45.8}})},
             "0770912-445 got it."},
            {"forty heard again as 40",
             {heardSegment({{" forty", 44.62, 44.9}})},
             {heardSegment({{" 40", 44.5, 45.22}, {" minutes.", 45.22, 45.7}})},
             "40 minutes."},
            {"a word across the cut, its end heard with the next chunk",
             {heardSegment({{" deliv", 44.7, 45.0}})},
             {heardSegment({{" delivery", 44.68, 45.24}, {" date.", 45.24, 45.6}})},
             "delivery date."},
            {"a word across the cut the next chunk spells as two",
             {heardSegment({{" Wednesday", 44.6, 45.0}})},
             {heardSegment({{" Wednes", 44.58, 44.9}, {" day", 44.9, 45.2}, {" works.", 45.3, 45.6}})},
             "Wednes day works."},
            {"a turn change at the cut: the other voice starts as the word ends",
             {heardSegment({{" Monday.", 44.62, 44.94}})},
             {heardSegment({{" Then", 44.9, 45.3}, {" we", 45.3, 45.42}, {" go.", 45.42, 45.7}})},
             "Monday. Then we go."},
            {"a word of the next turn stretched back over it from the window's start",
             {heardSegment({{" Monday.", 44.62, 44.94}})},
             {heardSegment({{" Then", 43.9, 45.3}, {" we", 45.3, 45.42}})},
             "Monday. Then we"},
            {"the same word starting a word's length after the left one ends",
             {heardSegment({{" morning.", 121.51, 121.67}})},
             {heardSegment({{" Good", 121.67, 121.9}, {" morning.", 122.01, 122.45}})},
             "Good morning."},
            {"a number left in digits, heard in words over a small part of it",
             {heardSegment({{" 3", 50.0, 50.54}})},
             {heardSegment({{" three", 50.38, 50.9}, {" days.", 50.9, 51.3}})},
             "three days."},
            {"forty left, 40 heard over a third of it",
             {heardSegment({{" forty", 44.48, 44.9}})},
             {heardSegment({{" 40", 44.68, 45.38}, {" chairs.", 45.38, 45.8}})},
             "40 chairs."},
            {"a left word's sound heard as a longer word over a third of it",
             {heardSegment({{" forth", 44.48, 44.9}})},
             {heardSegment({{" fourteen", 44.68, 45.38}, {" chairs.", 45.38, 45.8}})},
             "fourteen chairs."},
            {"we we",
             {heardSegment({{" we", 300.1, 300.25}})},
             {heardSegment({{" we", 300.4, 300.55}, {" should", 300.55, 300.8}})},
             "we should"},
            {"the same word said again later",
             {heardSegment({{" no.", 10.0, 10.2}})},
             {heardSegment({{" I", 10.9, 11.0}, {" said", 11.0, 11.2}, {" no.", 11.3, 11.5}})},
             "no. | I said no."},
            {"a word after the left one that begins as it does is another word",
             {heardSegment({{" week.", 26.74, 27.0}})},
             {heardSegment({{" We", 27.21, 27.86}, {" also", 27.86, 28.26}})},
             "week. | We also"},
            {"four is not the start of 40",
             {heardSegment({{" four", 20.0, 20.3}})},
             {heardSegment({{" 40", 20.5, 21.0}})},
             "four | 40"},
    };
    for (const Case &c : cases) {
        QStringList texts;
        for (const TranscriptSegment &segment : ChunkSeams::withLeftWords(c.next, c.left))
            texts << segment.text;
        EXPECT_EQ(texts.join(QStringLiteral(" | ")), c.kept) << c.what;
    }
}

// Words heard again where one hearing stops and the next goes on, from live runs of meetings (the
// words' times as the engine gave them): at a decoding window's resume inside a chunk's hearing, at
// a chunk's seam after the words the chunk before took, and over the words it left at its cut.
// Each is stored once; a word said twice, with time of its own each time, stays twice.
TEST(ChunkSeamTest, aWordHeardAgainWhereAHearingResumesIsStoredOnce)
{
    enum class Where { window, taken, left };
    using Words = QList<std::tuple<const char *, double, double>>;
    struct Case
    {
        const char *what;
        Where where;
        // window: the window before and the next (starting at `resume`); taken: the chunk before's
        // last words taken and the next chunk's hearing from its seam (starting at `resume`); left:
        // the words the chunk before left at its cut and what the next chunk heard.
        Words before, after;
        double resume;
        QString kept;
    } cases[] = {
            {"a word squeezed at a window's end, heard again at the next chunk's start",
             Where::taken,
             {{" new", 76.2, 76.4}, {" building.", 76.76, 76.82}},
             {{" building.", 76.82, 77.54}, {" It", 77.8, 78.0}},
             76.82,
             "It"},
            {"a number read across the cut, heard as two spellings",
             Where::left,
             {{" 3318", 88.39, 90.0}},
             {{" 331-882,", 90.03, 91.6}, {" right?", 91.7, 92.0}},
             88.0,
             "331-882, right?"},
            {"a repeat timed inside the next word",
             Where::window,
             {{" to", 31.2, 31.4}, {" the", 31.45, 31.7}},
             {{" the", 32.04, 32.16}, {" factory.", 31.72, 32.33}, {" It", 32.6, 32.8}},
             31.7,
             "to the | factory. It"},
            {"a word heard again inside the next, the window before's last not",
             Where::window,
             {{" to", 28.9, 29.1}, {" hear", 29.1, 29.4}, {" it", 29.4, 29.6}},
             {{" hear", 29.8, 29.95}, {" first.", 29.62, 30.2}},
             29.6,
             "to hear it | first."},
            {"not heard again inside yet",
             Where::window,
             {{" Not", 29.3, 29.62}},
             {{" Not", 30.0, 30.1}, {" yet.", 29.7, 30.3}},
             29.62,
             "Not | yet."},
            {"you heard again inside follow",
             Where::window,
             {{" you", 29.0, 29.2}, {" can", 29.2, 29.5}},
             {{" you", 29.9, 30.0}, {" follow?", 29.55, 30.2}},
             29.5,
             "you can | follow?"},
            {"a run of three heard again, its first word inside the second",
             Where::window,
             {{" I", 28.7, 28.8}, {" have", 28.8, 29.1}, {" it", 29.1, 29.3}},
             {{" I", 29.75, 29.85}, {" have", 29.4, 29.95}, {" it", 29.95, 30.2}, {" ready.", 30.2, 30.6}},
             29.3,
             "I have it | ready."},
            {"the word left, heard again after the next chunk's word over it",
             Where::left,
             {{" morning.", 121.2, 121.52}},
             {{" Good", 121.5, 121.8}, {" morning.", 121.86, 122.18}, {" everyone.", 122.3, 122.9}},
             120.0,
             "Good morning. everyone."},
            {"a code read across the cut at overlapping times",
             Where::left,
             {{" number", 687.2, 687.6}, {" 2808080.", 687.7, 689.0}},
             {{" number", 687.25, 687.6}, {" 800080.", 688.8, 690.4}, {" Thanks.", 690.6, 691.0}},
             687.0,
             "number 800080. Thanks."},
            // Said twice: the times give each saying its own.
            {"no, no at a window's resume",
             Where::window,
             {{" no,", 10.0, 10.3}},
             {{" no.", 10.9, 11.2}},
             10.3,
             "no, | no."},
            {"no, no after the words taken", Where::taken, {{" no,", 10.0, 10.3}}, {{" no.", 10.9, 11.2}}, 10.3, "no."},
            {"you can, you follow, each with its time",
             Where::window,
             {{" you", 29.0, 29.2}, {" can", 29.2, 29.5}},
             {{" you", 29.7, 29.9}, {" follow?", 29.9, 30.3}},
             29.5,
             "you can | you follow?"},
            {"no, no over the word left",
             Where::left,
             {{" no,", 10.0, 10.3}},
             {{" I", 10.4, 10.5}, {" said", 10.5, 10.8}, {" no.", 11.3, 11.6}},
             9.5,
             "no, | I said no."},
            {"two numbers said one after the other",
             Where::left,
             {{" 21,", 44.5, 44.9}},
             {{" 22.", 45.0, 45.5}},
             44.0,
             "21, | 22."},
    };
    for (const Case &c : cases) {
        QList<TranscriptSegment> stored;
        switch (c.where) {
        case Where::window:
            stored = SpokenWords::withoutWindowRepeats(
                    {heardSegment(c.before, std::get<1>(c.before.first()) - 5), heardSegment(c.after, c.resume)});
            break;
        case Where::taken: {
            ChannelSeam seam;
            seam.chunkIndex = 0;
            seam.samples.assign(size_t(2 * ChunkSeams::sampleRate), 0.0f);
            for (const auto &[word, start, end] : c.before)
                seam.lastTaken.append({QString::fromUtf8(word), start, end, std::nullopt});
            stored = ChunkSeams::afterSeam({heardSegment(c.after)}, seam, c.resume);
            break;
        }
        case Where::left: stored = ChunkSeams::withLeftWords({heardSegment(c.after)}, {heardSegment(c.before)}); break;
        }
        EXPECT_EQ(heardTexts(stored), c.kept) << c.what;
    }
}

// Where a hearing's last decoding window began: only where it had more than one, and only a
// short window, one that hears the words before a cut poorly.
TEST(ChunkSeamTest, theLastOfSeveralDecodingWindowsIsLeftToTheNextChunk)
{
    const auto inWindow = [](double start, double windowStart) {
        TranscriptSegment segment = heardSegment({{" word", start, start + 0.4}});
        segment.windowStart = windowStart;
        return segment;
    };
    struct Case
    {
        const char *what;
        QList<TranscriptSegment> segments;
        std::optional<double> expected;
    };
    TranscriptSegment untold = heardSegment({{" word", 12, 12.4}});
    const Case cases[] = {
            {"no segment tells its window", {untold}, std::nullopt},
            {"one window", {inWindow(11, 10), inWindow(30, 10)}, std::nullopt},
            {"two windows", {inWindow(11, 10), inWindow(41, 40.2), inWindow(43, 40.2)}, 40.2},
            {"the last window's segments dropped: the one before", {inWindow(11, 10), inWindow(45, 44)}, 44.0},
            {"a last window long enough to hear its words", {inWindow(11, 10), inWindow(39, 38.2)}, std::nullopt},
            {"a last window longer than a seam carries", {inWindow(11, 10), inWindow(14, 12.5)}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChunkSeams::lastWindowStart(c.segments, 10, 55), c.expected) << c.what;
}

// A chunk heard in two decoding windows (its audio 45 s to 90 s, the second window from 73.2 s):
// the words settled before its cut go up with it, the last window's too; only the word the cut goes
// through waits for the next chunk, whose seam holds no more than the audio after the last word
// taken.
TEST(ChunkSeamTest, aChunksSettledWordsGoUpWithItWhateverWindowHeardThem)
{
    const QList<TranscriptSegment> heard = {
            heardSegment({{" We", 46.0, 46.3}, {" need", 46.3, 46.6}, {" chairs.", 46.6, 47.2}}, 45.0),
            heardSegment({{" The", 74.0, 74.2}, {" room", 74.2, 74.6}, {" is", 74.6, 74.8}, {" booked.", 74.8, 75.4}},
                         73.2),
            heardSegment({{" Next", 88.0, 88.4}, {" week", 88.4, 88.9}, {" we", 89.0, 89.3}, {" meet", 89.5, 89.95}},
                         73.2)};
    const std::vector<float> audio(size_t(45 * ChunkSeams::sampleRate), 0.0f);
    const ChunkSeams::TakenWords taken = ChunkSeams::take(1, heard, audio, 45.0, std::nullopt, {}, true);
    EXPECT_EQ(heardTexts(taken.segments), QStringLiteral("We need chairs. | The room is booked. | Next week we"));
    ASSERT_TRUE(taken.seam);
    EXPECT_EQ(heardTexts(taken.seam->leftWords), QStringLiteral("meet"));
    EXPECT_NEAR(taken.seam->seconds(), ChunkSeams::keptSeconds, 1e-4)
            << "its last 1.5 s: \"we\" ended 0.7 s before the cut";
    // The last chunk leaves nothing to wait.
    const ChunkSeams::TakenWords last = ChunkSeams::take(1, heard, audio, 45.0, std::nullopt, {}, false);
    EXPECT_EQ(heardTexts(last.segments), QStringLiteral("We need chairs. | The room is booked. | Next week we meet"));
}

// espeak-ng's speech of a text at 16 kHz, without its leading and trailing silence.
std::vector<float> spoken(const QString &folder, const QString &text)
{
    const QString path = QDir(folder).filePath(QStringLiteral("spoken.wav"));
    if (!synthesize(text, path))
        return {};
    std::vector<float> samples = readMonoAudioFile(path, 16000).samples;
    const auto loud = [](float s) { return std::fabs(s) > 1e-3f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<float>(first, last) : std::vector<float>{};
}

// Hears "budget" at the end of the first chunk, where the cut may go through it, and hangs on the
// second.
class CutWordThenHangingProvider final : public FileHeardProvider
{
public:
    bool isAvailable() const override { return true; }
    bool isWarmingUp() const override { return false; }
    QString displayName() const override { return QStringLiteral("Fake"); }
    std::optional<QString> engineIdentifier() const override { return QStringLiteral("whisper_base"); }
    bool requiresExplicitLanguage() const override { return false; }
    bool supportsLanguage(const QString &) const override { return true; }
    QCoro::Task<void> start(std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString filePath, AudioChannel, double start,
                                                              ProgressCallback, CancellationFlag) override
    {
        if (!QFileInfo(filePath).fileName().startsWith(QStringLiteral("mic_0")))
            co_await Forever{};
        co_return QList<TranscriptSegment>{heardSegment({{" review", start + 0.5, start + 1.0},
                                                         {" the", start + 1.0, start + 1.2},
                                                         {" budget", start + 1.5, start + 1.98}})};
    }

private:
    struct Forever
    {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };
};

// A word the chunk before left to the next one is kept when that chunk's hearing is cut short by
// its time limit: the chunk goes up with it.
TEST_F(SessionTest, aWordLeftToAChunkWhoseHearingIsCutShortGoesUpWithIt)
{
    auto provider = std::make_shared<CutWordThenHangingProvider>();
    auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
    manager->registerProvider(provider, TranscriptionTier::system);
    auto session = makeSession({}, [&](RecordingSession::Options &options) { options.transcriberManager = manager; });
    session->startTranscriberIfNeeded();
    pump();
    for (int index : {0, 1}) {
        RecordedChunk chunk = makeChunk(*session, index, -1, -1, index == 1, 2);
        const QString wave
                = QDir(session->currentRecordingDirectory()).filePath(QStringLiteral("mic_%1.wav").arg(index));
        const QString m4a
                = QDir(session->currentRecordingDirectory()).filePath(QStringLiteral("mic_%1.m4a").arg(index));
        ASSERT_TRUE(writeWave16(wave, std::vector<float>(32000, 0.0f)));
        ASSERT_TRUE(ffmpeg({QStringLiteral("-i"), wave, QStringLiteral("-ar"), QStringLiteral("44100"),
                            QStringLiteral("-c:a"), QStringLiteral("aac"), m4a}));
        QFile file(m4a);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        chunk.microphone = RecordedChunk::File{QUrl::fromLocalFile(m4a), file.readAll()};
        session->handleSuccessWithChunk(chunk);
        ASSERT_TRUE(waitFor([&] {
            advance(0.25);
            return uploader->chunkRequests.size() == index + 1;
        }));
    }
    const auto textOf = [](const ChunkUploadRequest &request) {
        QStringList texts;
        for (const TranscriptSegment &segment : request.transcriptSegments)
            texts << segment.text;
        return texts.join(u' ');
    };
    EXPECT_EQ(textOf(uploader->chunkRequests[0]), QStringLiteral("review the"));
    EXPECT_EQ(uploader->chunkRequests[1].transcriptionComplete, false);
    EXPECT_EQ(textOf(uploader->chunkRequests[1]), QStringLiteral("budget"));
}

// Hears one word from 0.2 s to 0.6 s into whatever it is handed: the word given for its channel.
class WordNearTheStartProvider final : public ReadyFileHeardProvider
{
public:
    WordNearTheStartProvider(const char *microphoneWord, const char *systemWord)
        : ReadyFileHeardProvider(QStringLiteral("Fake"))
        , m_words{microphoneWord, systemWord}
    {
    }
    QCoro::Task<QList<TranscriptSegment>> transcribeAudioFile(QString, AudioChannel channel, double start,
                                                              ProgressCallback, CancellationFlag) override
    {
        co_return QList<TranscriptSegment>{
                heardSegment({{m_words[channel == AudioChannel::system ? 1 : 0], start + 0.2, start + 0.6}})};
    }

private:
    const char *m_words[2];
};

// A recording's first chunk: the system audio's first buffer came 0.5 s after the microphone's, so
// its file holds 1.5 s of the chunk's 2 s; both end at the cut. Its words lie where they were
// played, not 0.5 s early (placed from the chunk's start they were, and at the next seam the next
// chunk's hearing of the same words, 0.5 s later, stored them a second time).
TEST(ChunkSeamTest, aFileThatBeganAfterItsChunkIsPlacedByItsEnd)
{
    QTemporaryDir dir;
    const QString mic = dir.filePath(QStringLiteral("mic_0.wav"));
    const QString system = dir.filePath(QStringLiteral("system_0.wav"));
    ASSERT_TRUE(writeWave16(mic, std::vector<float>(32000, 0.0f)));
    ASSERT_TRUE(writeWave16(system, std::vector<float>(24000, 0.0f)));
    RecordedChunk chunk;
    chunk.index = 0;
    chunk.chunkStartOffset = 10;
    chunk.duration = 2;
    chunk.microphone = RecordedChunk::File{QUrl::fromLocalFile(mic), {}};
    chunk.loopback = RecordedChunk::File{QUrl::fromLocalFile(system), {}};
    auto manager = TranscriberManager::create(TranscriptionProviderOption::auto_);
    manager->registerProvider(std::make_shared<WordNearTheStartProvider>(" said", " played"),
                              TranscriptionTier::system);
    ASSERT_EQ(runTask(manager->start(QStringLiteral("en"))).kind, TranscriberManager::StartResult::Kind::started);
    auto seams = std::make_shared<ChannelSeams>();
    auto heard = ChunkTranscripts::transcribeChunk(manager, chunk, QStringLiteral("en"),
                                                   std::make_shared<TranscriptionCancellation>(), seams);
    const ChunkTranscript transcript = runTask(std::move(heard));
    std::map<QString, double> starts;
    for (const TranscriptSegment &segment : transcript.segments)
        for (const WordTimingInfo &word : segment.words.value_or(QList<WordTimingInfo>()))
            starts[word.word.trimmed()] = word.start;
    ASSERT_EQ(starts.size(), 2u) << "one word on each channel";
    EXPECT_NEAR(starts[QStringLiteral("said")], 10.2, 1e-3) << "the microphone's file holds the whole chunk";
    EXPECT_NEAR(starts[QStringLiteral("played")], 10.7, 1e-3)
            << "the system audio's file ends at the cut, so it begins 0.5 s into the chunk";
    EXPECT_TRUE(seams->system) << "the system audio leaves the next chunk its seam";
}

class RealWhisperChunkSeam : public SessionTest
{
protected:
    void SetUp() override { MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY(); }

    // The samples as the capturer leaves a chunk's file: AAC at 44.1 kHz in the session's folder.
    static std::optional<RecordedChunk::File> chunkFile(RecordingSession &session, const QString &name,
                                                        const std::vector<float> &samples)
    {
        const QString wave = QDir(session.currentRecordingDirectory()).filePath(name + QStringLiteral(".wav"));
        const QString m4a = QDir(session.currentRecordingDirectory()).filePath(name + QStringLiteral(".m4a"));
        if (!writeWave16(wave, samples)
            || !ffmpeg({QStringLiteral("-i"), wave, QStringLiteral("-ar"), QStringLiteral("44100"),
                        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                        m4a}))
            return std::nullopt;
        QFile::remove(wave);
        QFile file(m4a);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return RecordedChunk::File{QUrl::fromLocalFile(m4a), file.readAll()};
    }

    // "... review the budget for ...", in two chunks: the cut goes through the middle of "budget".
    QList<RecordedChunk> chunksCutThroughAWord(RecordingSession &session)
    {
        QList<RecordedChunk> chunks;
        QTemporaryDir dir;
        const std::vector<float> before
                = spoken(dir.path(), QStringLiteral("Good morning everyone, let us review the"));
        const std::vector<float> word = spoken(dir.path(), QStringLiteral("budget"));
        const std::vector<float> after = spoken(dir.path(), QStringLiteral("for the new project today."));
        if (before.empty() || word.empty() || after.empty()) {
            ADD_FAILURE() << "espeak-ng did not speak";
            return {};
        }
        std::vector<float> audio(size_t(0.3 * 16000), 0.0f);
        const auto say = [&](const std::vector<float> &samples) {
            audio.insert(audio.end(), samples.begin(), samples.end());
            audio.resize(audio.size() + size_t(0.08 * 16000), 0.0f);
        };
        say(before);
        const size_t cut = audio.size() + word.size() / 2;
        say(word);
        say(after);
        audio.resize(audio.size() + size_t(0.5 * 16000), 0.0f);

        for (const auto &[index, from, to] : {std::tuple{0, size_t(0), cut}, std::tuple{1, cut, audio.size()}}) {
            RecordedChunk chunk;
            chunk.index = index;
            chunk.chunkStartOffset = double(from) / 16000;
            chunk.duration = double(to - from) / 16000;
            chunk.isFinal = index == 1;
            chunk.timestamp = 1.7e12 + index;
            chunk.microphone = chunkFile(
                    session, QStringLiteral("mic_%1").arg(index),
                    std::vector<float>(audio.begin() + std::ptrdiff_t(from), audio.begin() + std::ptrdiff_t(to)));
            if (!chunk.microphone) {
                ADD_FAILURE() << "ffmpeg could not write the chunk";
                return {};
            }
            chunks.append(chunk);
        }
        return chunks;
    }

    // Each chunk with the segments it went up (or was kept) with.
    static void expectTheWordOnce(const QList<std::pair<RecordedChunk, QList<TranscriptSegment>>> &chunks)
    {
        QStringList heard;
        std::optional<double> lastWordStart;
        for (const auto &[chunk, segments] : chunks) {
            QStringList texts;
            for (const TranscriptSegment &segment : segments) {
                texts << segment.text;
                for (const WordTimingInfo &timed : segment.words.value_or(QList<WordTimingInfo>())) {
                    // On the recording's timeline, in order across the two chunks: no word heard twice.
                    EXPECT_GE(timed.start, chunk.chunkStartOffset - ChunkSeams::keptSeconds - 0.05)
                            << timed.word.toStdString();
                    EXPECT_LE(timed.end, chunk.chunkStartOffset + chunk.duration + 0.05) << timed.word.toStdString();
                    if (lastWordStart) {
                        EXPECT_GT(timed.start, *lastWordStart) << timed.word.toStdString();
                    }
                    lastWordStart = timed.start;
                }
            }
            heard << texts.join(u' ');
        }
        const QString all = heard.join(u' ');
        EXPECT_EQ(words(all).count(QStringLiteral("budget")), 1) << heard.join(QStringLiteral(" | ")).toStdString();
        const QStringList reference
                = words(QStringLiteral("Good morning everyone, let us review the budget for the new project today."));
        EXPECT_LE(wordErrors(reference, words(all)), 2) << heard.join(QStringLiteral(" | ")).toStdString();
    }

    // whisper-tiny, loaded and started as the transcriber the chunks are heard with.
    void startTiny()
    {
        tiny = std::make_unique<DownloadedWhisperTiny>();
        ASSERT_TRUE(tiny->load());
        manager = TranscriberManager::create(TranscriptionProviderOption::whisper);
        manager->registerProvider(std::make_shared<WhisperProvider>(tiny->manager()), TranscriptionTier::system);
        auto started = manager->start(QStringLiteral("en"));
        ASSERT_EQ(runTask(std::move(started)).kind, TranscriberManager::StartResult::Kind::started);
    }

    std::unique_ptr<DownloadedWhisperTiny> tiny;
    std::shared_ptr<TranscriberManager> manager;
};

// A window that begins in a pause before a turn: its first word starts where its voice does, not
// at the window's start (where it would lie in the turn before, and go to the wrong speaker).
TEST_F(RealWhisperChunkSeam, aWindowsFirstWordStartsWhereItsVoiceDoes)
{
    startTiny();
    QTemporaryDir dir;
    const std::vector<float> turn = spoken(dir.path(), QStringLiteral("Then we look at the plan for Friday."));
    ASSERT_FALSE(turn.empty()) << "espeak-ng did not speak";
    const double onset = 2.0;
    std::vector<float> audio(size_t(onset * 16000), 0.0f);
    audio.insert(audio.end(), turn.begin(), turn.end());
    audio.resize(audio.size() + size_t(0.5 * 16000), 0.0f);
    const QString path = dir.filePath(QStringLiteral("turn.wav"));
    ASSERT_TRUE(writeWave16(path, audio));
    auto heard = manager->transcribeAudioFile(path, AudioChannel::microphone, 0);
    const QList<TranscriptSegment> segments = runTask(std::move(heard));
    ASSERT_FALSE(segments.isEmpty());
    ASSERT_TRUE(segments.first().words && !segments.first().words->isEmpty());
    const WordTimingInfo &first = segments.first().words->first();
    EXPECT_GE(first.start, onset - 0.2) << first.word.toStdString() << " from " << first.start << " s, its voice from "
                                        << onset << " s";
    EXPECT_GE(segments.first().timestamp, onset - 0.2);
}

TEST_F(RealWhisperChunkSeam, aWordTheCutGoesThroughGoesUpOnceWithTheChunkAfter)
{
    DownloadedWhisperTiny model;
    ASSERT_TRUE(model.load());
    manager = TranscriberManager::create(TranscriptionProviderOption::whisper);
    manager->registerProvider(std::make_shared<WhisperProvider>(model.manager()), TranscriptionTier::system);
    RecordingSessionConfig config;
    config.transcriptionLanguage = QStringLiteral("en");
    auto session
            = makeSession(config, [&](RecordingSession::Options &options) { options.transcriberManager = manager; });
    session->startTranscriberIfNeeded();
    ASSERT_TRUE(waitFor([&] {
        pump();
        return manager->activeEngine().has_value();
    }));

    const QList<RecordedChunk> chunks = chunksCutThroughAWord(*session);
    ASSERT_EQ(chunks.size(), 2);
    for (const RecordedChunk &chunk : chunks)
        session->handleSuccessWithChunk(chunk);
    ASSERT_TRUE(waitFor(
            [&] {
                pump();
                return uploader->chunkRequests.size() == 2;
            },
            kHangGuardMs));

    QList<std::pair<RecordedChunk, QList<TranscriptSegment>>> uploaded;
    for (const ChunkUploadRequest &request : uploader->chunkRequests)
        uploaded.append({request.chunk, request.transcriptSegments});
    expectTheWordOnce(uploaded);
}

// The kept chunks of a recording, transcribed after a restart one after the other: the same, and
// the chunk after is heard with the seam in memory (no file is written for it: here none can be).
TEST_F(RealWhisperChunkSeam, keptChunksTranscribedInARowTakeTheWordOnceToo)
{
    ASSERT_NO_FATAL_FAILURE(startTiny());
    auto session = makeSession();
    const QList<RecordedChunk> chunks = chunksCutThroughAWord(*session);
    ASSERT_EQ(chunks.size(), 2);
    const auto seams = std::make_shared<ChannelSeams>();
    const CancellationFlag cancellation = std::make_shared<TranscriptionCancellation>();
    // The temporary folder a file: nothing can be made in it, whatever the user's rights.
    QTemporaryDir temporary;
    const QString notAFolder = QDir(temporary.path()).filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(notAFolder).open(QIODevice::WriteOnly));
    const std::optional<QByteArray> temporaryFolder
            = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (temporaryFolder)
            qputenv("TMPDIR", *temporaryFolder);
        else
            qunsetenv("TMPDIR");
    });
    QList<std::pair<RecordedChunk, QList<TranscriptSegment>>> kept;
    for (const RecordedChunk &chunk : chunks) {
        auto task = ChunkTranscripts::transcribeChunk(manager, chunk, QStringLiteral("en"), cancellation, seams);
        kept.append({chunk, runTask(std::move(task), std::chrono::minutes(5)).segments});
    }
    expectTheWordOnce(kept);
}

// A meeting cut at several points inside its words, each cut heard as the session hears it (the
// chunk before, longer than one decoding window, then the chunk after through the seam): of the
// words near the cut that the whole file hears right, the seam changes none.
TEST_F(RealWhisperChunkSeam, aSeamChangesNoWordTheWholeFileHearsRight)
{
    ASSERT_NO_FATAL_FAILURE(startTiny());
    auto session = makeSession();
    const QStringList sentences{
            QStringLiteral("Good morning everyone, and thank you for joining the weekly planning meeting."),
            QStringLiteral("The first item on the agenda is the plan for the next quarter."),
            QStringLiteral("We need to decide how much money we can spend on new equipment."),
            QStringLiteral("The engineering team will start working on that feature next week."),
            QStringLiteral("Please send me the numbers for the second phase before Friday."),
            QStringLiteral("The customers asked for two projectors and four new microphones."),
            QStringLiteral("Did the samples arrive this morning, or are they still on the way?"),
            QStringLiteral("Let us meet again on Thursday to look at the patents and the budget."),
            QStringLiteral("The marketing department wants a short video about the new product."),
            QStringLiteral("Our largest client moved the deadline to the end of the month."),
            QStringLiteral("I will call the supplier tomorrow and ask about the delivery dates."),
            QStringLiteral("The office on the third floor will be painted during the holidays."),
            QStringLiteral("Remember to book the train tickets for the conference in Berlin."),
            QStringLiteral("The test results look good, but we should repeat the measurements."),
            QStringLiteral("Thank you all, that is everything for today.")};
    QTemporaryDir dir;
    std::vector<float> audio(size_t(0.3 * 16000), 0.0f);
    QSet<QString> script;
    for (const QString &sentence : sentences) {
        const std::vector<float> said = spoken(dir.path(), sentence);
        ASSERT_FALSE(said.empty()) << "espeak-ng did not speak";
        audio.insert(audio.end(), said.begin(), said.end());
        audio.resize(audio.size() + size_t(0.35 * 16000), 0.0f);
        for (const QString &word : words(sentence))
            script.insert(word);
    }
    const double seconds = double(audio.size()) / 16000;
    const CancellationFlag cancellation = std::make_shared<TranscriptionCancellation>();
    const auto chunkOf = [&](int index, size_t from, size_t to, bool isFinal) {
        RecordedChunk chunk;
        chunk.index = index;
        chunk.chunkStartOffset = double(from) / 16000;
        chunk.duration = double(to - from) / 16000;
        chunk.isFinal = isFinal;
        chunk.microphone = chunkFile(
                *session, QStringLiteral("mic_%1_%2").arg(index).arg(from),
                std::vector<float>(audio.begin() + std::ptrdiff_t(from), audio.begin() + std::ptrdiff_t(to)));
        return chunk;
    };
    struct Word
    {
        QString text;
        double middle;
    };
    const auto wordsIn = [](const QList<TranscriptSegment> &segments) {
        QList<Word> found;
        for (const TranscriptSegment &segment : segments)
            for (const WordTimingInfo &timed : segment.words.value_or(QList<WordTimingInfo>()))
                for (const QString &word : words(timed.word))
                    found.append({word, (timed.start + timed.end) / 2});
        return found;
    };
    // The whole file, as an import hears it.
    auto whole = ChunkTranscripts::transcribeChunk(manager, chunkOf(0, 0, audio.size(), true), QStringLiteral("en"),
                                                   cancellation, nullptr);
    const QList<Word> heardWhole = wordsIn(runTask(std::move(whole), std::chrono::minutes(5)).segments);
    ASSERT_GT(heardWhole.size(), 120);
    QStringList changed;
    int near = 0;
    for (double at = 34; at + 4 < seconds; at += 3.7) {
        // Inside a word: the loudest 30 ms within half a second.
        size_t cut = size_t(at * 16000);
        double loudest = -1;
        for (size_t from = size_t((at - 0.5) * 16000); from + 480 < size_t((at + 0.5) * 16000); from += 160) {
            double energy = 0;
            for (size_t i = from; i < from + 480; ++i)
                energy += double(audio[i]) * audio[i];
            if (energy > loudest) {
                loudest = energy;
                cut = from + 240;
            }
        }
        const double cutAt = double(cut) / 16000;
        const size_t from = size_t(std::max(0.0, cutAt - 40) * 16000);
        const size_t to = std::min(audio.size(), size_t((cutAt + 10) * 16000));
        const auto seams = std::make_shared<ChannelSeams>();
        QList<TranscriptSegment> heard;
        QStringList heardTexts;
        for (const RecordedChunk &chunk : {chunkOf(1, from, cut, false), chunkOf(2, cut, to, true)}) {
            auto task = ChunkTranscripts::transcribeChunk(manager, chunk, QStringLiteral("en"), cancellation, seams);
            const QList<TranscriptSegment> segments = runTask(std::move(task), std::chrono::minutes(5)).segments;
            QStringList texts;
            for (const TranscriptSegment &segment : segments)
                texts << segment.text;
            heardTexts << texts.join(u' ').right(160);
            heard.append(segments);
        }
        // The whole file's words over the same stretch (a second in from either end), in order,
        // against what the two chunks heard: the whole's words within three of the cut that the
        // chunks do not have in that order, and that were said.
        QList<Word> reference;
        for (const Word &word : heardWhole)
            if (word.middle > double(from) / 16000 + 1 && word.middle < double(to) / 16000 - 1)
                reference.append(word);
        const QList<Word> chunked = wordsIn(heard);
        std::vector<std::vector<int>> common(size_t(reference.size() + 1),
                                             std::vector<int>(size_t(chunked.size() + 1), 0));
        for (qsizetype i = reference.size() - 1; i >= 0; --i)
            for (qsizetype j = chunked.size() - 1; j >= 0; --j)
                common[size_t(i)][size_t(j)] = reference[i].text == chunked[j].text
                        ? common[size_t(i + 1)][size_t(j + 1)] + 1
                        : std::max(common[size_t(i + 1)][size_t(j)], common[size_t(i)][size_t(j + 1)]);
        QList<bool> matched(reference.size(), false);
        for (qsizetype i = 0, j = 0; i < reference.size() && j < chunked.size();) {
            if (reference[i].text == chunked[j].text) {
                matched[i++] = true;
                ++j;
            } else if (common[size_t(i + 1)][size_t(j)] >= common[size_t(i)][size_t(j + 1)]) {
                ++i;
            } else {
                ++j;
            }
        }
        qsizetype first = 0;
        while (first < reference.size() && reference[first].middle < cutAt)
            ++first;
        QStringList lost;
        for (qsizetype i = std::max<qsizetype>(0, first - 3); i < std::min(reference.size(), first + 3); ++i) {
            if (!script.contains(reference[i].text))
                continue;
            ++near;
            if (!matched[i])
                lost << reference[i].text;
        }
        if (!lost.isEmpty())
            changed << QString::asprintf("cut at %.2f s: ", cutAt) + lost.join(u' ') + QStringLiteral(" (heard: ")
                            + heardTexts.join(QStringLiteral(" | ")) + QStringLiteral(")");
    }
    EXPECT_GT(near, 20) << "few words near the cuts were heard";
    EXPECT_TRUE(changed.isEmpty()) << changed.size() << " cuts changed words the whole file heard right:\n"
                                   << changed.join(u'\n').toStdString();
}
} // namespace
} // namespace murvane::test
