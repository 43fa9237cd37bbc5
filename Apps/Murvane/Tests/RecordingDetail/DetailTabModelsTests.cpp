// The rules of the detail tabs apart from widgets: the derived transcript and its cache, the
// playing entry, reanalysis predicates, copied texts, time labels, strip layouts, the summary's
// placeholder and reanalysis choice, the topics column's reveal, owner chips.
#include "../Support/WindowTestFixture.h"

#include "Murvane/RecordingDetail/ActionItemsTabModel.h"
#include "Murvane/RecordingDetail/SummaryTabModel.h"
#include "Murvane/RecordingDetail/TranscriptTabModel.h"

#include <cmath>
#include <limits>

using namespace murvane;
using namespace murvane::RecordingDetail;

namespace {

using Status = Authorized::MurvaneRecording::StageStatus;
using Block = Authorized::MurvaneAnalysis::Block;
namespace TM = TranscriptTabModel;

// Builds one transcript block. The aggregate inside takes speaker, start, end and text in that
// order, with times in seconds; a speaker of std::nullopt stands for an entry that nobody is
// assigned to. The text may be left out by the tests that look at times and speakers alone.
Block utterance(const QString &id, std::optional<QString> speaker, double start, double end, const QString &text = {})
{
    Block block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::transcript;
    block.content.value = Authorized::MurvaneAnalysis::Content::Transcript{{std::move(speaker), start, end, text}};
    return block;
}

// Lists speakers by id. The running index is the place in the given list, so a test can predict
// colours and numbers from the order in which it writes the names. The values are shared pointers:
// a copy of the result points to the same speakers, and a change made through one copy shows in
// the other.
TM::Speakers speakers(const QList<std::pair<QString, QString>> &named)
{
    TM::Speakers result;
    int index = 0;
    for (const auto &[id, name] : named)
        result.insert(id, std::make_shared<MurvaneModelsUI::Speaker>(id, name, index++));
    return result;
}

class DetailTabModelsTest : public testing::Test
{
};

} // namespace

// A run takes the id of its first entry and spans to the largest end seen in it, not to the end of
// its last entry.
TEST_F(DetailTabModelsTest, RunsJoinOneSpeakersTurnsAndKeepTheLatestEnd)
{
    const auto derived = TM::derive(QStringLiteral("r"),
                                    {utterance("1", QStringLiteral("A"), 0, 10), utterance("2", QStringLiteral("A"), 5, 8),
                                     utterance("3", QStringLiteral("B"), 10, 15)},
                                    speakers({{"A", "Ana"}, {"B", "Bo"}}));
    // Entry 1 ends at 10 and entry 2, inside it, at 8: the run of A must stay at 0 to 10. Taking
    // the end of the last turn would cut it to 8.
    ASSERT_EQ(derived->runs.size(), 2);
    EXPECT_EQ(derived->runs[0], (TM::SpeakerRun{"1", QStringLiteral("A"), 0, 10}));
    EXPECT_EQ(derived->runs[1], (TM::SpeakerRun{"3", QStringLiteral("B"), 10, 15}));
    // Entries without a speaker form their own run, and split a speaker's turns.
    const auto split = TM::derive(QStringLiteral("r"),
                                  {utterance("1", QStringLiteral("A"), 0, 1), utterance("2", std::nullopt, 1, 2),
                                   utterance("3", std::nullopt, 2, 3), utterance("4", QStringLiteral("A"), 3, 4)},
                                  speakers({{"A", "Ana"}}));
    // Entries 2 and 3 have no speaker and merge into one run from 1 to 3. A speaks before and
    // after, which gives two runs of A and three runs in all.
    ASSERT_EQ(split->runs.size(), 3);
    EXPECT_EQ(split->runs[1], (TM::SpeakerRun{"2", std::nullopt, 1, 3}));
}

// Speakers met in the entries but absent from the list get a number that goes on from the list's
// length, in the order of their first entry.
TEST_F(DetailTabModelsTest, UnlistedSpeakersAreNumberedAfterTheListedOnes)
{
    const auto derived = TM::derive(QStringLiteral("r"),
                                    {utterance("1", QStringLiteral("X"), 0, 1), utterance("2", QStringLiteral("A"), 1, 2),
                                     utterance("3", QStringLiteral("Y"), 2, 3), utterance("4", QStringLiteral("X"), 3, 4)},
                                    speakers({{"A", "Ana"}, {"B", "Bo"}}));
    // Two are listed, so X becomes number 3 and Y number 4. B counts although it says nothing, and
    // the second entry of X makes no further speaker.
    ASSERT_EQ(derived->speakers.size(), 4);
    EXPECT_EQ(derived->speakers.value("X")->name, "Speaker 3");
    EXPECT_EQ(derived->speakers.value("Y")->name, "Speaker 4");
    // The colour follows the same count from zero: speaker 3 takes palette entry 2 and speaker 4
    // takes entry 3, so neither shares a colour with the two listed speakers.
    const auto &palette = MurvaneModelsUI::Speaker::speakerPalette();
    EXPECT_EQ(derived->speakers.value("X")->color(), palette.at(2));
    EXPECT_EQ(derived->speakers.value("Y")->color(), palette.at(3));
    EXPECT_EQ(derived->names.value("A"), "Ana");
}

// Merging by label serves the list of distinct speakers; the lookup by id has to stay complete,
// since entries refer to their speakers by id.
TEST_F(DetailTabModelsTest, SpeakersLabelledAlikeCountOnceButKeepTheirIds)
{
    TM::Speakers list = speakers({{"A", "Sam"}, {"B", "Sam"}, {"C", ""}});
    const auto derived = TM::derive(QStringLiteral("r"), {utterance("1", QStringLiteral("A"), 0, 1)}, list);
    // Three ids carry two labels, "Sam" and the empty one, hence two distinct speakers.
    ASSERT_EQ(derived->dedupedSpeakers.size(), 2);
    EXPECT_EQ(derived->dedupedSpeakers[0]->name, ""); // the empty label sorts first
    // The names are keyed by id, so both speakers called Sam keep their own.
    EXPECT_EQ(derived->names.size(), 3);
}

TEST_F(DetailTabModelsTest, NamesWrittenWithOrWithoutACombiningAccentAreOneSpeaker)
{
    const QString composed = QString::fromUtf8("Jos\u00e9");
    const QString decomposed = QString::fromUtf8("Jose\u0301");
    // QString compares code units, so the two spellings differ here. Without this check the test
    // could pass on two equal strings and prove nothing about the merging.
    ASSERT_NE(composed, decomposed);
    const TM::Speakers list = speakers({{"A", composed}, {"B", decomposed}, {"C", "Josh"}});
    const auto derived = TM::derive(QStringLiteral("r"), {utterance("1", QStringLiteral("A"), 0, 1)}, list);
    ASSERT_EQ(derived->dedupedSpeakers.size(), 2);
    // The order shows which form is compared: h is U+0068, below the composed é at U+00E9 but
    // above a plain e at U+0065. Josh comes first if composed names are compared by code unit;
    // decomposed ones would put José ahead.
    EXPECT_EQ(derived->dedupedSpeakers[0]->name, QStringLiteral("Josh"));
    EXPECT_EQ(derived->names.value("B"), decomposed) << "the label shows the name as written";
}

// Covers the cache behind derive: the same input has to give back the same result object, and a
// change in any of the listed respects has to cost exactly one new derivation.
TEST_F(DetailTabModelsTest, EveryChangeOfTheTranscriptOrSpeakersDerivesAgainAndNothingElseDoes)
{
    QList<Block> blocks{utterance("1", QStringLiteral("A"), 0, 1, "Hello"), utterance("2", QStringLiteral("B"), 1, 2, "Hi")};
    TM::Speakers list = speakers({{"A", "Ana"}, {"B", "Bo"}});
    const auto first = TM::derive(QStringLiteral("r"), blocks, list);
    // The counter is read as a baseline and compared by difference, since other tests in this
    // process derive transcripts as well.
    const int count = TM::derivationCount();
    // A redraw (the player moving) asks with the same input.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(TM::derive(QStringLiteral("r"), blocks, list), first);
    // Fifty repeated requests must not have moved the counter; comparing the results alone would
    // not tell a cached result from an equal one that was derived again if the comparison went by
    // content.
    EXPECT_EQ(TM::derivationCount(), count);

    struct Case
    {
        const char *name;
        // The change works on the caller's own list and speakers, so the cases build on one
        // another: the third case starts from the blocks that the first two have altered.
        std::function<void(QList<Block> &, TM::Speakers &)> change;
    };
    // The last two cases edit a speaker through its shared pointer. The pointers in the list stay
    // the same, so a cache that compared pointers instead of the speakers' contents would miss the
    // new name and hand out a stale transcript.
    const Case cases[] = {
            {"text corrected in place",
             [](QList<Block> &b, TM::Speakers &) { b[0] = utterance("1", QStringLiteral("A"), 0, 1, "Hello there"); }},
            {"time corrected", [](QList<Block> &b, TM::Speakers &) { b[1] = utterance("2", QStringLiteral("B"), 1.5, 2, "Hi"); }},
            {"entry reassigned", [](QList<Block> &b, TM::Speakers &) { b[1] = utterance("2", QStringLiteral("A"), 1, 2, "Hi"); }},
            {"block added", [](QList<Block> &b, TM::Speakers &) { b.append(utterance("3", std::nullopt, 3, 4)); }},
            {"speaker renamed in place", [](QList<Block> &, TM::Speakers &s) { s.value("A")->name = "Anna"; }},
            {"placeholder given", [](QList<Block> &, TM::Speakers &s) { s.value("B")->placeholderIndex = 2; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = TM::derivationCount();
        c.change(blocks, list);
        const auto derived = TM::derive(QStringLiteral("r"), blocks, list);
        // Exactly one more: zero would mean a stale result, two or more would mean that one
        // request derived repeatedly.
        EXPECT_EQ(TM::derivationCount(), before + 1);
        // The second request checks that the changed input has itself been cached, and not just
        // recognised as different from the previous one.
        EXPECT_EQ(TM::derive(QStringLiteral("r"), blocks, list), derived);
    }
    // The correction from the first case is still there after five later changes, as none of them
    // touched the first block again.
    EXPECT_EQ(TM::derive(QStringLiteral("r"), blocks, list)->entries[0].content.text, "Hello there");
}

// The position is a fraction of the duration, so the time to look up is their product; it counts
// as playing only while the player is ready and either plays or is dragged.
TEST_F(DetailTabModelsTest, ThePlayingEntryIsTheLastThatStartedAndNoneWhilePaused)
{
    const QList<TM::Entry> entries{{"a", {std::nullopt, 10, 20, {}}}, {"b", {std::nullopt, 20, 30, {}}},
                                   {"c", {std::nullopt, 30, 40, {}}}};
    struct Case
    {
        // As the rows below show, the fields are playing, dragging, ready and the position as a
        // fraction, in that order.
        TM::PlayerState player;
        double duration;
        std::optional<QString> expected;
    };
    // With 100 seconds, 0.25 is second 25 and falls into b (20 to 30); 0.05 is second 5, before a
    // starts at 10; 0.99 is second 99, where c stays current although it ended at 40. A zero or
    // NaN duration and a negative position give no entry.
    const Case cases[] = {
            {{true, false, true, 0.25}, 100, QStringLiteral("b")},
            {{true, false, true, 0.05}, 100, std::nullopt},       // before the first entry
            {{true, false, true, 0.99}, 100, QStringLiteral("c")}, // past the last end
            {{false, true, true, 0.35}, 100, QStringLiteral("c")}, // dragging counts
            {{false, false, true, 0.25}, 100, std::nullopt},       // paused
            {{true, false, false, 0.25}, 100, std::nullopt},       // not ready
            {{true, false, true, 0.25}, 0, std::nullopt},
            {{true, false, true, -0.5}, 100, std::nullopt},
            {{true, false, true, 0.25}, std::nan(""), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TM::playingEntryId(entries, c.player, c.duration), c.expected);
}

TEST_F(DetailTabModelsTest, ReanalysisPredicatesAndTheFailureText)
{
    using Progress = Authorized::MurvaneRecording::RecordingProgress;
    using Error = Authorized::MurvaneRecording::StageError;
    // Only the error is set; the transcript's status stays completed. The predicates therefore
    // have to look at the error itself and cannot conclude from the status that nothing went
    // wrong.
    const auto withTranscriptError = [](QString code, bool retryable) {
        Progress p = Progress::allCompleted();
        p.transcript.error = Error{std::move(code), QStringLiteral("m"), retryable};
        return p;
    };
    Progress inFlight = Progress::allCompleted();
    inFlight.transcript.status = Status::inFlight;
    Progress reanalysing = Progress::allCompleted().markingTranscriptReanalysing();
    Progress recordingFailed = Progress::allCompleted();
    recordingFailed.recording.status = Status::failed;
    struct Case
    {
        const char *name;
        Progress progress;
        // Whether the meeting is being recorded at this moment is passed beside the progress,
        // because the progress of that case looks completed.
        bool recordedNow;
        bool reanalysing;
        bool hidden;
    };
    // The retry is hidden for a final error, with one exception: the code "no_transcript" keeps it
    // although its retryable flag is false. The two rows with that flag off differ in the code
    // alone.
    const Case cases[] = {
            {"done", Progress::allCompleted(), false, false, false},
            {"transcribing", inFlight, false, true, true},
            {"reanalysis running", reanalysing, false, true, true},
            {"being recorded", Progress::allCompleted(), true, false, true},
            {"recording failed", recordingFailed, false, false, true},
            {"final error", withTranscriptError("x", false), false, false, true},
            {"no transcript is retryable", withTranscriptError("no_transcript", false), false, false, false},
            {"retryable error", withTranscriptError("x", true), false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TM::isTranscriptReanalysing(c.progress), c.reanalysing);
        EXPECT_EQ(TM::isReanalysisRetryHidden(c.progress, c.recordedNow), c.hidden);
    }
    Progress failed = Progress::allCompleted();
    Authorized::MurvaneRecording::ReanalysisState state;
    state.status = Status::failed;
    failed.transcript.reanalysis = state;
    // Without an error there is no reason to add, so the text is the bare label, with no dash
    // hanging at its end.
    EXPECT_EQ(TM::reanalysisFailureText(failed, "Failed"), "Failed");
    state.error = Error{"e", "Audio unreadable", false};
    // The progress holds its own copy of the state, so the error added afterwards has to be
    // assigned into it again.
    failed.transcript.reanalysis = state;
    EXPECT_EQ(TM::reanalysisFailureText(failed, "Failed"), QStringLiteral("Failed — Audio unreadable"));
}

// Labels cut fractions off instead of rounding and keep counting minutes past an hour; input that
// cannot be a time gives an empty label.
TEST_F(DetailTabModelsTest, TheCopiedTranscriptAndTimeLabels)
{
    TM::Speakers list = speakers({{"A", "Ana"}, {"P", "stored"}});
    // A speaker with a placeholder index is shown under its generated name, and its stored name
    // must not reach the copied text.
    list.value("P")->placeholderIndex = 2;
    const auto derived = TM::derive(QStringLiteral("r"),
                                    {utterance("1", QStringLiteral("A"), 75.9, 80, "Hello"),
                                     utterance("2", std::nullopt, 3725, 3726, "Bye"),
                                     utterance("3", QStringLiteral("P"), 59.99, 61, "Hm")},
                                    list);
    // Second 75.9 becomes 01:15 and 59.99 becomes 00:59, where rounding would give 01:16 and
    // 01:00. Second 3725 is 62 minutes and 5 seconds. The entry without a speaker reads Unknown,
    // and a blank line follows the last entry too.
    EXPECT_EQ(TM::copyText(*derived), QStringLiteral("[01:15] Ana: Hello\n\n[62:05] Unknown: Bye\n\n[00:59] ")
                                              + list.value("P")->displayName() + QStringLiteral(": Hm\n\n"));
    // The expected text above is built from displayName itself, so this makes sure that it really
    // differs from the stored name.
    EXPECT_NE(list.value("P")->displayName(), "stored");
    struct Case
    {
        double seconds;
        QString label;
    };
    // One billion seconds still has a label: 16666666 minutes are 999999960 seconds, which leaves
    // 40. The value 1e300 is finite but far beyond any integer type, so it has to be refused
    // before a conversion, like NaN and infinity.
    const Case cases[] = {{59.99, "00:59"}, {3725.9, "62:05"}, {0, "00:00"}, {std::nan(""), ""},
                          {1e300, ""},      {-5, ""},          {1e9, "16666666:40"},
                          {std::numeric_limits<double>::infinity(), ""}};
    for (const Case &c : cases)
        EXPECT_EQ(TM::timeLabel(c.seconds), c.label) << c.seconds;
}

// Widths follow the runs' lengths after the gaps of 2 points are taken off; minimum widths, empty
// runs and very many runs are the cases in which plain proportion fails.
TEST_F(DetailTabModelsTest, StripLayouts)
{
    const auto run = [](double start, double end) { return TM::SpeakerRun{QString::number(start), std::nullopt, start, end}; };
    // Two runs of 30 s and 90 s on 302 pt.
    auto segments = TM::stripSegments({run(0, 30), run(30, 120)}, 302);
    // One gap leaves 300 of the 302 points for 120 seconds. The first run gets 30/120 of them, 75;
    // the second starts after the gap at 77 and takes 225, which ends exactly at 302.
    ASSERT_EQ(segments.size(), 2);
    EXPECT_DOUBLE_EQ(segments[0].width, 75);
    EXPECT_DOUBLE_EQ(segments[1].x, 77);
    EXPECT_DOUBLE_EQ(segments[1].width, 225);
    EXPECT_DOUBLE_EQ(TM::stripSegments({run(0, 10)}, 300)[0].width, 300);
    // A short run in a long meeting gets the minimum: 1 % of the available width, at least 4.
    segments = TM::stripSegments({run(0, 0.5), run(0.5, 3600)}, 600);
    // One gap leaves 598 points. In proportion, half a second of an hour would be less than 0.1
    // point wide; one per cent of 598 is 5.98, above the floor of 4.
    EXPECT_DOUBLE_EQ(segments[0].width, 5.98);
    // Zero totals share evenly.
    segments = TM::stripSegments({run(5, 5), run(6, 6), run(7, 7)}, 304);
    // Two gaps leave 300 points for three runs of no length, 100 for each. The third starts at
    // twice 102, which is 204. Dividing by the total length would be a division by zero here.
    EXPECT_DOUBLE_EQ(segments[0].width, 100);
    EXPECT_DOUBLE_EQ(segments[2].x, 204);
    // Taps: the right edge belongs to the segment, a gap to none.
    segments = TM::stripSegments({run(0, 30), run(30, 120)}, 302);
    // The first segment spans 0 to 75 and the second 77 to 302, so 75 still hits the first, 76
    // lies between them and 300 is in the second.
    EXPECT_EQ(TM::segmentAt(segments, 75), std::optional<int>(0));
    EXPECT_EQ(TM::segmentAt(segments, 76), std::nullopt);
    EXPECT_EQ(TM::segmentAt(segments, 300), std::optional<int>(1));
    // A long meeting with many turns still spans the strip: the last run ends inside and a tap
    // near the end lands near the end of the meeting.
    QList<TM::SpeakerRun> many;
    for (int i = 0; i < 2000; ++i)
        many.append(run(i * 3.0, i * 3.0 + (i % 7 == 0 ? 20 : 2)));
    segments = TM::stripSegments(many, 600);
    ASSERT_EQ(segments.size(), 2000);
    // At 2 points a gap, 1999 gaps alone would need 3998 points, so the usual gaps and minimum
    // widths cannot hold for this many runs. The tiny allowance covers the rounding of 2000 summed
    // widths.
    EXPECT_LE(segments.last().x + segments.last().width, 600.0 + 1e-9);
    EXPECT_GE(segments.last().width, 1.0);
    const auto index = TM::segmentAt(segments, 598);
    ASSERT_TRUE(index.has_value());
    // Point 598 of 600 has to map to one of the last 49 runs; a layout that ran over the right
    // edge would show a much earlier run there.
    EXPECT_GT(*index, 1950);
    // On average a run has 0.3 points, so segments may overlap; what has to hold is that their
    // starts never go backwards, which keeps taps in the order of time.
    for (int i = 1; i < segments.size(); ++i)
        ASSERT_GE(segments[i].x, segments[i - 1].x);
}

TEST_F(DetailTabModelsTest, SummaryPlaceholderAndErrorKind)
{
    using namespace SummaryTabModel;
    using Progress = Authorized::MurvaneRecording::RecordingProgress;
    using Error = Authorized::MurvaneRecording::StageError;
    // The asterisks are there to show that the message is handed on as the server wrote it;
    // turning it into formatted text is left to the view.
    const Error transcriptError{"t", "Transcript *broke*", true};
    const Error summaryError{"s", "Summary broke", true};
    Progress recordingFailed = Progress::allCompleted();
    recordingFailed.recording.status = Status::failed;
    Progress both = Progress::allCompleted();
    both.transcript.error = transcriptError;
    both.summary.error = summaryError;
    Progress summaryOnly = Progress::allCompleted();
    summaryOnly.summary.error = summaryError;
    Progress transcriptOnly = Progress::allCompleted();
    transcriptOnly.transcript.error = transcriptError;
    using PK = Placeholder::Kind;
    using EK = SummaryErrorKind::Kind;
    struct Case
    {
        const char *name;
        // Facts that a case does not name keep their defaults, so each row states just what
        // matters to it.
        Facts facts;
        std::optional<Placeholder> expected;
    };
    // The rows are in order of precedence: work in progress hides even a failure. Under 10 seconds
    // a failed recording is too short, exactly 10 is not, and 0 counts as unknown. With both
    // errors the transcript's message wins; a summary error is shown even over existing notes.
    const Case cases[] = {
            {"in progress", {.isInProgress = true, .progress = recordingFailed}, std::nullopt},
            {"too short", {.progress = recordingFailed, .duration = 5}, Placeholder{PK::rendered, {EK::recordingTooShort, {}, {}}, {}}},
            {"exactly 10 s", {.progress = recordingFailed, .duration = 10}, Placeholder{PK::rendered, {EK::generic, {}, {}}, {}}},
            {"no duration", {.progress = recordingFailed, .duration = 0}, Placeholder{PK::rendered, {EK::generic, {}, {}}, {}}},
            {"both errors", {.progress = both, .hasNotes = true},
             Placeholder{PK::rendered, {EK::serverProvided, "recording.detail.summary.transcription_error", "Transcript *broke*"}, {}}},
            {"summary error over notes", {.progress = summaryOnly, .hasAnalysis = true, .hasNotes = true},
             Placeholder{PK::rendered, {EK::serverProvided, "recording.detail.summary.summarization_error", "Summary broke"}, {}}},
            {"transcript error, summary done", {.progress = transcriptOnly},
             Placeholder{PK::transcribeError, {}, "Transcript *broke*"}},
            {"notes", {.progress = Progress::allCompleted(), .hasAnalysis = true, .hasNotes = true}, std::nullopt},
            {"nothing", {.progress = Progress::allCompleted()}, Placeholder{PK::noSummary, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeholder(c.facts), c.expected);
    }
    EXPECT_EQ(contentTopInset({.hasNotes = true}), 46);
    EXPECT_EQ(contentTopInset({.isInProgress = true, .hasNotes = true}), 20);
    Progress bothReanalysing = Progress::allCompleted().markingTranscriptReanalysing().markingSummaryReanalysing();
    // When both stages are running again there is room for one banner, and the transcript's comes
    // first.
    EXPECT_EQ(banner(bothReanalysing), BannerKind::transcriptReanalysis);
    EXPECT_EQ(banner(Progress::allCompleted().markingSummaryReanalysing()), BannerKind::summaryReanalysis);
}

TEST_F(DetailTabModelsTest, SummaryReanalysisAvailability)
{
    using namespace SummaryTabModel;
    using Progress = Authorized::MurvaneRecording::RecordingProgress;
    using Error = Authorized::MurvaneRecording::StageError;
    // Sets both errors at once on an otherwise completed progress; std::nullopt leaves that stage
    // without one.
    const auto errors = [](std::optional<Error> transcript, std::optional<Error> summary) {
        Progress p = Progress::allCompleted();
        p.transcript.error = transcript;
        p.summary.error = summary;
        return p;
    };
    const Error retryable{"x", "m", true};
    const Error final{"x", "m", false};
    const Error noTranscript{"no_transcript", "m", false};
    // A recording for which reanalysis is offered. Each case below spoils one aspect of it, so an
    // unexpected result points at that aspect.
    const Facts ready{.progress = Progress::allCompleted(), .hasAnalysis = true, .hasNotes = true, .hasTranscriptBlocks = true};
    struct Case
    {
        const char *name;
        Facts facts;
        bool unavailable;
    };
    // Works on a copy of the ready facts, so unlike a change made in place no case carries over
    // into the next.
    auto with = [&](auto change) {
        Facts f = ready;
        change(f);
        return f;
    };
    // One final error is enough to withdraw the offer, whichever stage it belongs to. A recording
    // without transcript blocks is normally refused as well, but with the "no_transcript" error it
    // is allowed, since the transcription can then be run again.
    const Case cases[] = {
            {"ready", ready, false},
            {"summary reanalysing", with([](Facts &f) { f.progress = f.progress.markingSummaryReanalysing(); }), true},
            {"being recorded", with([](Facts &f) { f.beingRecordedNow = true; }), true},
            {"transcript reanalysing", with([](Facts &f) { f.progress = f.progress.markingTranscriptReanalysing(); }), true},
            {"no transcript, no blocks", with([&](Facts &f) {
                 f.progress = errors(noTranscript, std::nullopt);
                 f.hasTranscriptBlocks = false;
             }),
             false},
            {"no transcript blocks", with([](Facts &f) { f.hasTranscriptBlocks = false; }), true},
            {"no analysis", with([](Facts &f) { f.hasAnalysis = false; }), true},
            {"final summary error, retryable transcript error",
             with([&](Facts &f) { f.progress = errors(retryable, final); }), true},
            {"retryable summary error, final transcript error",
             with([&](Facts &f) { f.progress = errors(final, retryable); }), true},
            {"retryable errors", with([&](Facts &f) { f.progress = errors(retryable, retryable); }), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isReanalysisUnavailable(c.facts), c.unavailable);
    }
}

TEST_F(DetailTabModelsTest, TopicsRailWidthsAndTheDelayedReveal)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    // Installed for this test alone, so time moves just where the test advances it. Being declared
    // last, it is destroyed first, before the scheduler and the clock that it depends on.
    ScopedScheduler scoped(scheduler);
    using namespace SummaryTabModel;
    // The larger the text, the wider the tab has to be before a column fits beside the notes.
    EXPECT_EQ(topicsRailMinimumWidth(TextSize::small), 674);
    EXPECT_EQ(topicsRailMinimumWidth(TextSize::medium), 688);
    EXPECT_EQ(topicsRailMinimumWidth(TextSize::large), 706);
    TopicsRailReveal rail;
    // A first appearance is judged at once, without the delay that applies to growing.
    rail.appeared(688, TextSize::medium); // exactly the minimum is wide
    EXPECT_TRUE(rail.showsTopicsRail());
    rail.widthChanged(600, TextSize::medium);
    EXPECT_FALSE(rail.showsTopicsRail());
    // Growing past the minimum shows the column 0.3 s later.
    rail.widthChanged(700, TextSize::medium);
    EXPECT_FALSE(rail.showsTopicsRail());
    // The steps of 0.29 and 0.02 lie on either side of 0.3 seconds, so the test does not hang on
    // how equality at the limit is handled.
    scheduler.advance(0.29);
    EXPECT_FALSE(rail.showsTopicsRail());
    scheduler.advance(0.02);
    EXPECT_TRUE(rail.showsTopicsRail());
    // Growing and shrinking back within 0.3 s never shows it.
    rail.widthChanged(600, TextSize::medium);
    rail.widthChanged(720, TextSize::medium);
    scheduler.advance(0.1);
    rail.widthChanged(650, TextSize::medium);
    scheduler.advance(1);
    EXPECT_FALSE(rail.showsTopicsRail());
    // Shrinking has to cancel the pending reveal. One that was left to fire and found the width
    // too small would show the same result, but would stay in the queue.
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "the reveal is still scheduled";
    // A larger text hides it at once at 690.
    rail.appeared(690, TextSize::medium);
    // 690 lies between the minimum of medium text, 688, and that of large text, 706, so the text
    // size alone decides here.
    EXPECT_TRUE(rail.showsTopicsRail());
    rail.textSizeChanged(TextSize::large);
    EXPECT_FALSE(rail.showsTopicsRail());
    // A reveal pending while the text grows is judged by the text size of when it fires.
    rail.textSizeChanged(TextSize::medium);
    rail.widthChanged(600, TextSize::medium);
    rail.widthChanged(690, TextSize::medium);
    rail.textSizeChanged(TextSize::large);
    scheduler.advance(1);
    EXPECT_FALSE(rail.showsTopicsRail()) << "690 pt is narrower than the 706 pt that a large text needs";
}

// Initials come from the first two words, colours from a hash that does not vary between runs, and
// the copied text from the task's name and context.
TEST_F(DetailTabModelsTest, OwnerChipsAndTheCopiedActionItem)
{
    using namespace ActionItemsTabModel;
    // Words are split at runs of spaces, so leading, trailing and doubled spaces add no empty
    // initial. A third word is ignored, and blank input gives an empty string.
    EXPECT_EQ(ownerInitials("priya raman"), "PR");
    EXPECT_EQ(ownerInitials("Ana Maria Lopez"), "AM");
    EXPECT_EQ(ownerInitials("Lee"), "L");
    EXPECT_EQ(ownerInitials("   "), "");
    EXPECT_EQ(ownerInitials(" sam  sample "), "SS");
    // One character as the user sees it, whole: an emoji sequence, a letter with a combining accent.
    EXPECT_EQ(ownerInitials(QString::fromUtf8("👩‍💻 Dev")), QString::fromUtf8("👩‍💻D"));
    // A flag is two code points and four UTF-16 units; taking the first QChar would leave half a
    // surrogate pair. In the next line the accent has to stay with its letter when that is raised
    // to upper case.
    EXPECT_EQ(ownerInitials(QString::fromUtf8("🇩🇪 Team")), QString::fromUtf8("🇩🇪T"));
    EXPECT_EQ(ownerInitials(QString::fromUtf8("e\u0301mile zola")), QString::fromUtf8("E\u0301Z"));
    // The same colour every run: fixed expectations, not this process's hash.
    EXPECT_EQ(ownerColorIndex("Priya Raman"), ownerColorIndex(QStringLiteral("Priya Raman")));
    // The empty name and 5000 characters of the highest code unit try the ends of the hash; a
    // result that was turned into a signed number before the remainder could come out negative and
    // index outside the palette.
    for (const QString &name : {QStringLiteral(""), QStringLiteral("Sam Sample"), QString(5000, u'\xffff')}) {
        const int index = ownerColorIndex(name);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 5);
    }
    // The literal is above the largest signed 64-bit value, so the remainder has to be taken
    // unsigned. It ends in 7, which leaves 2.
    EXPECT_EQ(ownerColorIndex(""), int(14695981039346656037ull % 5));
    // The upper bound used for the indexes above is this size; a palette of another length needs
    // both changed together.
    EXPECT_EQ(ownerPalette().size(), 5);
    TaskContent task;
    task.name = "Send the plan";
    // With no context there must be no line break at the end either.
    EXPECT_EQ(copyText(task), "Send the plan");
    task.context = "By Friday";
    EXPECT_EQ(copyText(task), "Send the plan\nBy Friday");
    // Only top-level task blocks count.
    Block taskBlock;
    taskBlock.id = "t";
    taskBlock.kind = Authorized::MurvaneAnalysis::BlockKind::task;
    taskBlock.content.value = Authorized::MurvaneAnalysis::Content::Task{task};
    Block other;
    other.id = "o";
    EXPECT_EQ(actionBlocks({other, taskBlock}).size(), 1);
    Block wrongContent = taskBlock;
    wrongContent.content.value = Authorized::MurvaneAnalysis::Content::Divider{};
    // Blocks are chosen by their kind, not by what they contain, so a task block with foreign
    // content is still counted. Its task content is then a null pointer, which whoever draws such
    // a row has to allow for.
    EXPECT_EQ(actionBlocks({wrongContent}).size(), 1);
    EXPECT_EQ(taskContent(wrongContent), nullptr);
}
