// The Whisper result filter: quality gate, cleaning, hallucinations and the recording's clock.
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <gtest/gtest.h>

using namespace murvane;
using whisper::TranscriptionResult;
using whisper::TranscriptionSegment;
using whisper::WordTiming;

namespace {

// The default scores pass the quality gate, so a test that leaves them alone exercises only the
// text, the times or the words.
TranscriptionSegment segment(const QString &text, float start = 0, float end = 1, float cr = 1.2f, float lp = -0.3f,
                             float ns = 0.1f)
{
    TranscriptionSegment s;
    s.text = text;
    s.start = start;
    s.end = end;
    s.compressionRatio = cr;
    s.avgLogprob = lp;
    s.noSpeechProb = ns;
    return s;
}

// For failure messages; the bar shows where one segment ends and the next begins.
QString joined(const QList<TranscriptSegment> &segments)
{
    QStringList texts;
    for (const TranscriptSegment &segment : segments)
        texts << segment.text;
    return texts.join(u'|');
}

// Runs one result through the filter without a speech check, so here a stock phrase has nothing to
// vouch for it and is dropped. The start is the file's offset in the recording, in seconds.
QList<TranscriptSegment> filter(std::vector<TranscriptionSegment> segments, double start = 0)
{
    TranscriptionResult result;
    result.language = QStringLiteral("en");
    result.segments = std::move(segments);
    return WhisperProvider::filterResults({result}, AudioChannel::microphone, start, QStringLiteral("chunk.m4a"),
                                          16000);
}

struct GateCase
{
    const char *name;
    float compressionRatio, avgLogprob, noSpeechProb;
    bool kept;
};

// Empty on purpose: googletest needs a type of its own to tie TEST_P to its list of values. The
// other parameterised suites below follow the same pattern.
class QualityGate : public ::testing::TestWithParam<GateCase>
{
};

// The sentence is neither a stock phrase nor a loop, so the scores alone decide.
TEST_P(QualityGate, KeepsOnlyReliableSegments)
{
    const GateCase c = GetParam();
    const auto out = filter(
            {segment(QStringLiteral(" We ship on Friday."), 0, 2, c.compressionRatio, c.avgLogprob, c.noSpeechProb)});
    EXPECT_EQ(out.size(), c.kept ? 1 : 0);
}

// A compression ratio of 2.4 or more drops a segment on its own: the limit itself is already too
// high. The other two scores count only together: no-speech 0.7 with log-probability -0.5 is kept,
// and so is -1.2 with no-speech 0.5, but 0.7 with -1.2 is dropped.
INSTANTIATE_TEST_SUITE_P(Scores, QualityGate,
                         ::testing::Values(GateCase{"Good", 1.5f, -0.3f, 0.1f, true},
                                           GateCase{"LoopingText", 2.5f, -0.3f, 0.1f, false},
                                           GateCase{"RatioExactlyAtLimit", 2.4f, -0.3f, 0.1f, false},
                                           GateCase{"QuietButConfident", 1.5f, -0.5f, 0.7f, true},
                                           GateCase{"QuietAndUnsure", 1.5f, -1.2f, 0.7f, false},
                                           GateCase{"UnsureButSpeech", 1.5f, -1.2f, 0.5f, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct TextCase
{
    // Becomes part of the test's name, so it must be unique in its list and hold only letters,
    // digits and underscores.
    const char *name;
    const char *text;
    bool hallucination;
};

class Hallucination : public ::testing::TestWithParam<TextCase>
{
};

// Asks the text check alone, without scores, times or audio.
TEST_P(Hallucination, IsRecognised)
{
    EXPECT_EQ(WhisperProvider::isHallucination(QString::fromUtf8(GetParam().text)), GetParam().hallucination);
}

// Short words such as "So" match only as the whole text, so a sentence that begins with one is let
// through. For one repeated word, ten times is a loop and eight is not; a phrase of four words is
// caught at three times, even with another word after it.
INSTANTIATE_TEST_SUITE_P(
        Texts, Hallucination,
        ::testing::Values(TextCase{"StockPhraseWithPunctuation", " Thanks for watching!", true},
                          TextCase{"ExactShortWord", "So", true},
                          TextCase{"ShortSentence", "So what did you decide", false},
                          TextCase{"TenTimesOneWord", "go go go go go go go go go go", true},
                          TextCase{"EightTimesOneWord", "go go go go go go go go", false},
                          TextCase{"LoopInLongText", "we can do it we can do it we can do it again", true},
                          TextCase{"OrdinaryLongText", "the budget for next quarter goes to the design team first",
                                   false}),
        [](const auto &info) { return std::string(info.param.name); });

struct SpokenCase
{
    const char *name;
    const char *text;
    bool spoken;
};

class SpokenPhrase : public ::testing::TestWithParam<SpokenCase>
{
};

// Picks out phrases that people do say as a whole turn. Only for these does the filter let the
// audio decide; see StockPhraseOverSpeech.
TEST_P(SpokenPhrase, IsAPhraseSaidAsATurn)
{
    EXPECT_EQ(WhisperProvider::isSpokenPhrase(QString::fromUtf8(GetParam().text)), GetParam().spoken);
}

// Leading spaces, capitals and closing punctuation do not matter. Caption and credit lines, a bare
// "you" and loops are refused, so speech in the audio cannot bring them back.
INSTANTIATE_TEST_SUITE_P(Texts, SpokenPhrase,
                         ::testing::Values(SpokenCase{"ThankYou", " Thank you.", true},
                                           SpokenCase{"Thanks", "Thanks!", true},
                                           SpokenCase{"ThankYouVeryMuch", "Thank you very much.", true},
                                           SpokenCase{"ExactOkay", "okay", true},
                                           SpokenCase{"CaptionLine", " Thanks for watching!", false},
                                           SpokenCase{"CreditLine", "Subtitles by the Amara.org community", false},
                                           SpokenCase{"ExactYou", "you", false},
                                           SpokenCase{"Loop", "go go go go go go go go go go", false},
                                           SpokenCase{"NoPhrase", "We ship on Friday.", false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct HeardCase
{
    const char *name;
    const char *text;
    bool speechUnder; // what the check answers
    bool kept;
};

class StockPhraseOverSpeech : public ::testing::TestWithParam<HeardCase>
{
};

// Pairs an ordinary sentence, which must always survive, with the phrase under test, so the result
// holds two segments or one.
TEST_P(StockPhraseOverSpeech, IsKeptOnlyWhereSpeechIsHeardUnderIt)
{
    const HeardCase c = GetParam();
    TranscriptionResult result;
    result.segments = {segment(QStringLiteral(" Let us start."), 0, 1), segment(QString::fromUtf8(c.text), 1.2f, 2)};
    std::vector<float> asked;
    // Notes the start of each segment it is asked about and gives the case's fixed answer,
    // standing in for a look at the audio.
    const WhisperProvider::SpeechUnder check = [&](const TranscriptionSegment &s) {
        asked.push_back(s.start);
        return c.speechUnder;
    };
    const auto out
            = WhisperProvider::filterResults({result}, AudioChannel::system, 0, QStringLiteral("a.m4a"), 32000, check);
    // An ASSERT, because the next lines index the second segment.
    ASSERT_EQ(out.size(), c.kept ? 2 : 1);
    if (c.kept) {
        EXPECT_EQ(out[1].text, QString::fromUtf8(c.text).trimmed());
    }
    // The ordinary sentence starts at 0, so a 0 in the list would mean it was questioned as well.
    // The exact float comparison holds because the start is passed on unchanged.
    for (float start : asked)
        EXPECT_EQ(start, 1.2f) << "only the stock phrase is checked";
}

// Two things are needed to keep the phrase: it can be said as a turn, and speech is heard under
// it. The caption line and the loop fall although the check answers true.
INSTANTIATE_TEST_SUITE_P(Cases, StockPhraseOverSpeech,
                         ::testing::Values(HeardCase{"ThanksOverSpeech", " Thank you.", true, true},
                                           HeardCase{"ThanksOverNoSpeech", " Thank you.", false, false},
                                           HeardCase{"OkayOverSpeech", "okay", true, true},
                                           HeardCase{"CaptionLineOverSpeech", " Thanks for watching!", true, false},
                                           HeardCase{"LoopOverSpeech", " go go go go go go go go go go", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RepeatCase
{
    const char *name;
    const char *text;
    // Start and end matter here as much as the text, since the words are weighed against the time
    // between them.
    float start, end, avgLogprob;
    bool kept;
};

class RepeatedPhrase : public ::testing::TestWithParam<RepeatCase>
{
};

// A phrase said three times is dropped as a loop only where the decoding shows one: a low average
// log-probability, or more words than the segment's time holds. Said at the pace of speech and
// heard with confidence, it is what was said.
TEST_P(RepeatedPhrase, IsDroppedOnlyWhereTheDecodingLooped)
{
    const RepeatCase c = GetParam();
    // The ratio of 1.5 and the default no-speech score of 0.1 get every case past the quality
    // gate, even at -1.2, so a dropped segment was dropped by the loop check.
    const auto out = filter({segment(QString::fromUtf8(c.text), c.start, c.end, 1.5f, c.avgLogprob)});
    EXPECT_EQ(out.size(), c.kept ? 1 : 0) << joined(out).toStdString();
}

// Twelve numbers in 6 seconds are two words a second and nine times "yes" in 3 seconds are three,
// both within the pace of speech. The same twelve in half a second would be 24 a second. A segment
// of no length holds no words at all, so its repetition counts as a loop and its pace must not be
// found by dividing by zero.
INSTANTIATE_TEST_SUITE_P(
        Segments, RepeatedPhrase,
        ::testing::Values(
                RepeatCase{"CountAtThePaceOfSpeech", " 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4.", 2, 8, -0.3f, true},
                RepeatCase{"ShortTurnsSaidAgain", " Yes, yes, yes, yes, yes, yes, yes, yes, yes.", 0, 3, -0.4f, true},
                RepeatCase{"CountHeardWithoutConfidence", " 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4.", 2, 8, -1.2f, false},
                RepeatCase{"CountInHalfASecond", " 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4.", 2, 2.5f, -0.3f, false},
                RepeatCase{"NoTimeAtAll", " we can do it we can do it we can do it again", 4, 4, -0.3f, false}),
        [](const auto &info) { return std::string(info.param.name); });

struct QuoteCase
{
    const char *name;
    const char *text;
    // Also the exact text expected, both for the segment and for its words joined by single
    // spaces.
    const char *kept; // nullptr: the segment is dropped
};

class QuotationMarks : public ::testing::TestWithParam<QuoteCase>
{
};

// Whisper wraps turns in quotation marks that nobody said, open in one segment and closed in a later
// one: a pair around whole sentences goes, and so does every mark left without its pair. A
// quotation someone said, inside a sentence or introduced by one, keeps its marks. The word timings
// lose what the text lost.
TEST_P(QuotationMarks, OnlyThoseAroundWholeSentencesGo)
{
    const QuoteCase c = GetParam();
    TranscriptionSegment s = segment(QString::fromUtf8(c.text), 0, 3);
    // Builds timings from the same text, one word every 0.25 s lasting 0.2 s, each with the
    // leading space Whisper gives its words. The marks therefore sit on the words just as they do
    // in the text.
    std::vector<WordTiming> words;
    float at = 0;
    for (const QString &word : QString::fromUtf8(c.text).split(u' ', Qt::SkipEmptyParts)) {
        words.push_back({u' ' + word, at, at + 0.2f, 0.9f});
        at += 0.25f;
    }
    s.words = words;
    const auto out = filter({s});
    // Has to come first: with nothing kept there is no segment to index, and a null pointer must
    // not be compared with a string.
    if (!c.kept) {
        EXPECT_TRUE(out.isEmpty()) << joined(out).toStdString();
        return;
    }
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].text.toStdString(), c.kept);
    ASSERT_TRUE(out[0].words.has_value());
    QStringList heard;
    for (const WordTimingInfo &word : *out[0].words)
        heard << word.word.trimmed();
    // Comparing against the text's own expectation catches a mark removed from one and left in the
    // other.
    EXPECT_EQ(heard.join(u' ').toStdString(), c.kept) << "the words";
}

// What stands outside the marks decides. In "Right." "Is the test server still running?" each pair
// holds a whole sentence and goes. In He said, "No." the words before introduce the quotation, and
// in "Not yet," she said. the sentence goes on after it, so both keep their marks. A pair around
// the entire text goes even without a full stop inside, and a lone mark leaves nothing, so its
// segment is dropped.
INSTANTIATE_TEST_SUITE_P(
        Texts, QuotationMarks,
        ::testing::Values(
                QuoteCase{"AWrappedTurn", " \"Morning, shall we look at the new app?\"",
                          "Morning, shall we look at the new app?"},
                QuoteCase{"OpenedAndLeftOpen", " \"Thanks for having me.", "Thanks for having me."},
                QuoteCase{"ClosedWithoutOpening", " I looked at the numbers last evening.\"",
                          "I looked at the numbers last evening."},
                QuoteCase{"TwoWrappedSentences", " \"Right.\" \"Is the test server still running?\"",
                          "Right. Is the test server still running?"},
                QuoteCase{"CurlyMarks", " \u201CRight.\u201D", "Right."},
                QuoteCase{"AQuotationInsideASentence", " He said \"no\" and left.", "He said \"no\" and left."},
                QuoteCase{"AQuotationClosingTheText", " He said, \"No.\"", "He said, \"No.\""},
                QuoteCase{"AQuotationASentenceIntroduces",
                          " The client replies, she said, \"We cannot deliver before the first of May.\"",
                          "The client replies, she said, \"We cannot deliver before the first of May.\""},
                QuoteCase{"AQuotationTheSentenceGoesOnAfter", " \"Not yet,\" she said.", "\"Not yet,\" she said."},
                QuoteCase{"AWrappedTurnWithoutItsLastMark", " \"Come on Monday\"", "Come on Monday"},
                QuoteCase{"NothingButAMark", " \"", nullptr},
                QuoteCase{"NoMarks", " We ship it on Friday.", "We ship it on Friday."}),
        [](const auto &info) { return std::string(info.param.name); });

struct AnnotationCase
{
    const char *name;
    const char *text;
    bool kept;
};

class NonSpeechAnnotation : public ::testing::TestWithParam<AnnotationCase>
{
};

// Whisper describes music and noises between asterisks, brackets or parentheses; a segment that is
// nothing else is no transcript, even over audio the speech check takes for speech.
TEST_P(NonSpeechAnnotation, IsDroppedOnlyWhereItIsTheWholeSegment)
{
    const AnnotationCase c = GetParam();
    TranscriptionResult result;
    result.segments = {segment(QStringLiteral(" Let us start."), 0, 1), segment(QString::fromUtf8(c.text), 1.2f, 4)};
    const auto out = WhisperProvider::filterResults({result}, AudioChannel::system, 0, QStringLiteral("a.m4a"), 64000,
                                                    [](const TranscriptionSegment &) { return true; });
    ASSERT_EQ(out.size(), c.kept ? 2 : 1) << joined(out).toStdString();
    if (c.kept) {
        EXPECT_EQ(out[1].text, QString::fromUtf8(c.text).trimmed());
    }
}

// The test is whether any words are left outside the descriptions. Notes and punctuation do not
// count as words, but lyrics between notes do. A segment that is kept stays whole: "*laughs*"
// remains in front of its sentence, and the notes remain around the birthday song.
INSTANTIATE_TEST_SUITE_P(
        Texts, NonSpeechAnnotation,
        ::testing::Values(AnnotationCase{"BetweenAsterisks", " *outro music*", false},
                          AnnotationCase{"OneWordBetweenAsterisks", " *Music*", false},
                          AnnotationCase{"SeveralWithPunctuation", " *upbeat music* *applause*.", false},
                          AnnotationCase{"Parenthesised", " (door closes)", false},
                          AnnotationCase{"LowerCaseBracketTag", " [music]", false},
                          AnnotationCase{"MusicNotes", " \u266A\u266A", false},
                          AnnotationCase{"NotesAroundADescription", " \u266A *soft piano music* \u266A", false},
                          AnnotationCase{"EmphasisInASentence", " I *really* think we should ship it.", true},
                          AnnotationCase{"DescriptionBesideWords", " *laughs* That is a good point.", true},
                          AnnotationCase{"SungWords", " \u266A Happy birthday to you \u266A", true},
                          AnnotationCase{"ArithmeticInASentence", " Two * three * four is twenty four.", true}),
        [](const auto &info) { return std::string(info.param.name); });

// The scores are good, so the phrase alone is the reason. Without a check the filter takes the
// strict side, even for a phrase people do say.
TEST(WhisperResultFilter, WithoutASpeechCheckEveryStockPhraseIsDropped)
{
    EXPECT_TRUE(filter({segment(QStringLiteral(" Thank you."))}).isEmpty());
}

// Inside a sentence the tag's capitals count: "[Music]" goes and "[music]" stays, although a
// segment that is only "[music]" is dropped as an annotation.
TEST(WhisperResultFilter, RemovesSpecialTokensAndCaseSensitiveTags)
{
    const auto out = filter({segment(QStringLiteral("<|0.00|> Hello [Music] there [music]<|2.00|><|endoftext|>"))});
    ASSERT_EQ(out.size(), 1);
    // The two spaces are those that stood on either side of the removed tag; only the ends of the
    // text are trimmed.
    EXPECT_EQ(out[0].text, QStringLiteral("Hello  there [music]"));
}

// A token and a blank-audio tag both leave an empty text, and an empty text gives no segment. The
// log line tells this apart from a result that had no segments to begin with.
TEST(WhisperResultFilter, SegmentsThatCleanToNothingGiveAnEmptyResultAndSaySo)
{
    test::LogCapture log;
    EXPECT_TRUE(filter({segment(QStringLiteral("<|endoftext|>"))}).isEmpty());
    EXPECT_TRUE(filter({segment(QStringLiteral("[BLANK_AUDIO]"))}).isEmpty());
    EXPECT_TRUE(log.texts().join(u'\n').contains(
            QLatin1String("WhisperProvider: all segments empty after stripping special tokens (microphone)")));
    // No results at all is valid input and gives an empty list.
    EXPECT_TRUE(WhisperProvider::filterResults({}, AudioChannel::system, 0, QStringLiteral("a.m4a"), 0).isEmpty());
}

TEST(WhisperResultFilter, ShiftsSegmentsAndWordsToTheRecordingClock)
{
    // With the file starting at 600 s, 1.2 becomes 601.2 and 3.4 becomes 603.4, while the duration
    // stays 2.2.
    TranscriptionSegment s = segment(QStringLiteral(" Ship it."), 1.2f, 3.4f);
    // The third word is a tag that cleans to nothing, so it is left out and two words remain.
    s.words = std::vector<WordTiming>{{QStringLiteral(" Ship"), 1.2f, 1.6f, 0.9f},
                                      {QStringLiteral(" it."), 1.6f, 3.4f, 0.8f},
                                      {QStringLiteral("[Music]"), 3.0f, 3.4f, 0.5f}};
    const auto out = filter({s}, 600);
    ASSERT_EQ(out.size(), 1);
    // The tolerance is needed because 1.2f is not exactly 1.2 once widened to double.
    EXPECT_NEAR(out[0].timestamp, 601.2, 1e-4);
    EXPECT_NEAR(*out[0].startTime, 601.2, 1e-4);
    EXPECT_NEAR(*out[0].endTime, 603.4, 1e-4);
    EXPECT_NEAR(out[0].duration, 2.2, 1e-4);
    EXPECT_TRUE(out[0].isFinal);
    EXPECT_EQ(out[0].language, QStringLiteral("en"));
    ASSERT_TRUE(out[0].words.has_value());
    ASSERT_EQ(out[0].words->size(), 2);
    // Words keep their leading space, unlike the segment's text, which is trimmed.
    EXPECT_EQ(out[0].words->at(0).word, QStringLiteral(" Ship"));
    EXPECT_NEAR(out[0].words->at(1).start, 601.6, 1e-4);
    EXPECT_NEAR(*out[0].words->at(1).confidence, 0.8, 1e-6);

    // When every word is stripped, the word list is absent rather than empty, and the segment
    // itself is kept. Callers have to test the optional before reading it.
    TranscriptionSegment onlyTag = segment(QStringLiteral(" Hej."));
    onlyTag.words = std::vector<WordTiming>{{QStringLiteral("<|sv|>"), 0, 0.2f, 0.9f}};
    EXPECT_FALSE(filter({onlyTag})[0].words.has_value());
}

TEST(WhisperResultFilter, LogsWhatTheGateDropped)
{
    test::LogCapture log;
    // Only the log matters here, so the result is ignored. The first segment falls to its ratio of
    // 2.5. Its numbers are exact in binary, so the printed digits do not hang on rounding.
    filter({segment(QStringLiteral(" a"), 0, 1.5f, 2.5f, -0.25f, 0.75f), segment(QStringLiteral(" Fine words here."))});
    // One of two segments was dropped, and the line gives its length, end less start, followed by
    // its three scores.
    EXPECT_TRUE(log.texts().join(u'\n').contains(QLatin1String(
            "WhisperProvider: quality gate filtered 1/2 segments (microphone): 1.5s lp=-0.25 ns=0.75 cr=2.50")))
            << log.texts().join(u'\n').toStdString();
}

} // namespace
