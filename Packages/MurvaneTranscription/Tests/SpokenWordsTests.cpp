// Words compared as said, and a decoding window's resume that hears the window before's last words
// again: what a live recording's chunk and an imported file store once.
#include "MurvaneTestSupport/HeardSegments.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTranscription/SpokenWords.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <gtest/gtest.h>

using namespace murvane;

using test::heardTexts;

namespace {

// Takes the window start first, the reverse of test::heardSegment, so that a table row reads as a
// window followed by its words.
TranscriptSegment heard(double window, const QList<std::tuple<const char *, double, double>> &words)
{
    return test::heardSegment(words, window);
}

} // namespace

TEST(SpokenWords, AWordIsComparedAsSaid)
{
    const struct
    {
        // The key drops case, the leading space, outer punctuation and the comma in "1,000", and
        // turns number words into digits, so " Forty," and "40" meet in one key. An apostrophe
        // inside a word stays, "someone" is not read as a number for the "one" in it, and a word
        // of punctuation alone has an empty key.
        const char *word, *key;
    } cases[] = {
            {" Forty,", "40"}, {"40", "40"},          {" three.", "3"}, {"3", "3"},     {"twenty-one", "21"},
            {"Ninety", "90"},  {" I'm", "i'm"},       {"1,000", "1000"}, {" Hello?", "hello"}, {"...", ""},
            {"fourteen", "14"}, {"someone", "someone"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpokenWords::key(QString::fromUtf8(c.word)), QString::fromUtf8(c.key)) << c.word;
    EXPECT_TRUE(SpokenWords::isNumber(QStringLiteral("40")));
    EXPECT_FALSE(SpokenWords::isNumber(QStringLiteral("4th")));
    // A null string has no character that is not a digit, so it needs its own answer: a word with
    // an empty key must not count as a number.
    EXPECT_FALSE(SpokenWords::isNumber(QString()));
}

// Where a window resumed on its last words, the next hears them again: one of the two copies stays.
TEST(SpokenWords, AWindowsResumeDoesNotHearItsLastWordsAgain)
{
    const struct
    {
        const char *what;
        // A word whose start equals its end is untimed. If the next window hears it again, the
        // untimed copy goes: " expect." at 205.62 to 205.62 gives way to the one ending at 206.0.
        // If the earlier copy has a length, as " plan." from 28.8 to 29.4 does, it stays and the
        // copy from 29.3 goes.
        QList<TranscriptSegment> segments;
        // The segments' texts, divided by " | ", so the place of the bar shows which window kept
        // its copy.
        QString kept;
    } cases[] = {
            {"the window before read its last word ahead, untimed, and the next heard it",
             {heard(180, {{" what", 204.9, 205.2}, {" to", 205.3, 205.5}, {" expect.", 205.62, 205.62}}),
              heard(205.62, {{" expect.", 205.62, 206.0}, {" Fine.", 206.2, 206.5}})},
             "what to | expect. Fine."},
            {"two untimed words heard again",
             {heard(180, {{" We", 204.9, 205.2}, {" to", 205.62, 205.62}, {" expect.", 205.62, 205.62}}),
              heard(205.62, {{" to", 205.62, 205.8}, {" expect.", 205.8, 206.1}, {" more.", 206.1, 206.4}})},
             "We | to expect. more."},
            {"the window before timed them: the next window's copy goes",
             {heard(0, {{" the", 28.6, 28.8}, {" plan.", 28.8, 29.4}}),
              heard(29.3, {{" plan.", 29.3, 29.6}, {" Next", 29.9, 30.2}})},
             "the plan. | Next"},
            {"a number heard again spelt otherwise",
             {heard(0, {{" chairs:", 27.0, 27.4}, {" forty", 27.5, 27.5}}), heard(27.5, {{" 40.", 27.5, 28.1}})},
             "chairs: | 40."},
            {"the same word said again later in the next window",
             {heard(0, {{" yes.", 20.0, 20.3}}), heard(28.0, {{" yes.", 28.5, 28.8}})}, "yes. | yes."},
            {"a word said twice inside one window", {heard(0, {{" we", 3.0, 3.2}, {" we", 3.3, 3.5}})}, "we we"},
            {"another word after the resume", {heard(0, {{" stop.", 10.0, 10.0}}), heard(10.0, {{" Go.", 10.0, 10.4}})},
             "stop. | Go."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(heardTexts(SpokenWords::withoutWindowRepeats(c.segments)), c.kept) << c.what;
}

// The Whisper result keeps the one copy, in an imported file as in a live chunk.
TEST(SpokenWords, TheWhisperResultHoldsTheResumedWordOnce)
{
    whisper::TranscriptionResult result;
    result.language = QStringLiteral("en");
    // The words must not be empty, as the segment's start and end come from the first and last of
    // them. They are moved into the segment last, after those reads.
    const auto segment = [](const QString &text, int seek, std::vector<whisper::WordTiming> words) {
        whisper::TranscriptionSegment s;
        s.text = text;
        s.seek = seek;
        s.start = words.front().start;
        s.end = words.back().end;
        s.compressionRatio = 1.2f;
        s.avgLogprob = -0.3f;
        s.noSpeechProb = 0.1f;
        s.words = std::move(words);
        return s;
    };
    // The second segment's seek of 2562 is 25.62 s in hundredths, the very time at which the first
    // segment's untimed " expect." stands. Both texts hold the word on the way in.
    result.segments = {segment(QStringLiteral(" Nothing to expect."), 0,
                               {{" Nothing", 24.0f, 24.5f, 0.9f}, {" to", 24.6f, 24.8f, 0.9f}, {" expect.", 25.62f, 25.62f, 0.5f}}),
                       segment(QStringLiteral(" expect. Right."), 2562,
                               {{" expect.", 25.62f, 26.0f, 0.9f}, {" Right.", 26.3f, 26.6f, 0.9f}})};
    const QList<TranscriptSegment> out
            = WhisperProvider::filterResults({result}, AudioChannel::microphone, 180, QStringLiteral("chunk.m4a"), 16000 * 30);
    EXPECT_EQ(heardTexts(out), QStringLiteral("Nothing to | expect. Right."));
}
