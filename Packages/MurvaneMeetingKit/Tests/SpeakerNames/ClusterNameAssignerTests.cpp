// Naming diarized clusters from speaker turns: every rule that withholds a name, in a table.
#include "MurvaneMeetingKit/SpeakerNames/ClusterNameAssigner.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::ClusterNameAssigner;

namespace {

// Thresholds shared by the cases: at least 3 s of matching speech, at least half of the cluster's
// speech, and a lead over the runner-up by the margin factor. A key that is active for 0.9 of a
// span of 30 s or more counts as stuck. Lead compensation is zero, so turns and segments are
// compared at the times written in the table.
Params assignerParams(double minMargin = 1.5)
{
    return {.leadCompensation = 0,
            .minNamedSpeechSeconds = 3,
            .minShare = 0.5,
            .minMargin = minMargin,
            .stuckSpeakingFraction = 0.9,
            .minStuckSpanSeconds = 30};
}

// An ordinary participant, neither the user nor ambiguous; cases that need one of those flags
// spell the participant out.
SpeakerTimeline::Participant named(const char *name)
{
    return {QString::fromUtf8(name), false, false};
}

// One row of the table. A cluster that is merged into another is expected in mergeInto alone,
// since the name is listed only for the primary cluster.
struct AssignerCase
{
    const char *name;
    AssignInput input;
    std::map<QString, QString> names;
    // Empty by default, so rows that do not mention merging also check that nothing was merged.
    std::map<QString, QString> mergeInto = {};
};

} // namespace

// Most rows change one condition against the first, where 10 of 15 s give Ann a share of 0.67.
// With 10 s against 7 s the lead is 1.43, too small for a margin of 1.5 but enough for 1. On a tie
// with margin 1 the smaller key wins, even though the other one spoke first.
TEST(ClusterNameAssigner, Rules)
{
    // The user's own key "me" is not in here. Rows that need it name it through selfKeys.
    const SpeakerTimeline::Participants annBob{{"a", named("Ann")}, {"b", named("Bob")}};
    // A long recording window so the stuck rule applies where the cases want it.
    const Segment filler{"z", 0, 0.001};
    // For the stuck rule, 39 of 40 s is 0.975 and the turn is ignored, while 20 of 20 s passes
    // because the span is under 30 s. When clusters merge, the longer one is primary (40 s against
    // 25 s), and with equal lengths the smaller id. In the system cluster row the user's 14 s
    // leave the total, so Ann has 6 of 6 s; with them she would have 6 of 20 and no name. In the
    // last row Ann's 20 s on a microphone cluster mark her as the user, which also withholds her
    // name from c1.
    std::vector<AssignerCase> cases{
            {"one candidate with enough share",
             {.segments = {{"c1", 0, 15}}, .turns = {{"a", 0, 10}}, .participants = annBob, .params = assignerParams()},
             {{"c1", "Ann"}}},
            {"margin too small",
             {.segments = {{"c1", 0, 20}},
              .turns = {{"a", 0, 10}, {"b", 10, 17}},
              .participants = annBob,
              .params = assignerParams()},
             {}},
            {"margin 1 names the best",
             {.segments = {{"c1", 0, 20}},
              .turns = {{"a", 0, 10}, {"b", 10, 17}},
              .participants = annBob,
              .params = assignerParams(1)},
             {{"c1", "Ann"}}},
            {"equal seconds with margin 1: the smaller key",
             {.segments = {{"c1", 0, 20}},
              .turns = {{"b", 0, 10}, {"a", 10, 20}},
              .participants = annBob,
              .params = assignerParams(1)},
             {{"c1", "Ann"}}},
            {"equal seconds with margin 1.5: nothing",
             {.segments = {{"c1", 0, 20}},
              .turns = {{"b", 0, 10}, {"a", 10, 20}},
              .participants = annBob,
              .params = assignerParams()},
             {}},
            {"touching turn adds nothing",
             {.segments = {{"c1", 10, 20}},
              .turns = {{"a", 0, 10}},
              .participants = annBob,
              .params = assignerParams()},
             {}},
            {"lead compensation moves turns earlier",
             {.segments = {{"c1", 0, 4}},
              .turns = {{"a", 3.5, 7.5}},
              .participants = annBob,
              .params =
                      [] {
                          // Moved 3 s earlier, the turn runs from 0.5 to 4.5 and overlaps the
                          // segment by 3.5 s, above the 3 s minimum. Unmoved, it would overlap by
                          // just 0.5 s.
                          Params p = assignerParams();
                          p.leadCompensation = 3;
                          return p;
                      }()},
             {{"c1", "Ann"}}},
            {"stuck speaker ignored",
             {.segments = {{"c1", 0, 40}}, .turns = {{"a", 0, 39}}, .participants = annBob, .params = assignerParams()},
             {}},
            {"stuck rule needs 30 s",
             {.segments = {{"c1", 0, 20}}, .turns = {{"a", 0, 20}}, .participants = annBob, .params = assignerParams()},
             {{"c1", "Ann"}}},
            {"a floor without the user's own turn names none of its keys",
             {.segments = {{"c1", 0, 40}},
              .turns = {{"a", 0, 39}, {"me", 39, 40}},
              .participants = annBob,
              .selfKeys = {"me"},
              .floors = {{"a"}},
              .params = assignerParams()},
             {}},
            {"ambiguous participant withheld",
             {.segments = {{"c1", 0, 15}},
              .turns = {{"a", 0, 10}},
              .participants = {{"a", {QStringLiteral("Ann"), false, true}}},
              .params = assignerParams()},
             {}},
            {"own name withheld in any case",
             {.segments = {{"c1", 0, 15}},
              .turns = {{"a", 0, 10}},
              .participants = annBob,
              .selfNames = {"ANN (Host)"},
              .params = assignerParams()},
             {}},
            {"names differing in case withheld",
             {.segments = {{"c1", 0, 15}},
              .turns = {{"a", 0, 10}},
              .participants = {{"a", named("Ann")}, {"x", named("ann")}},
              .params = assignerParams()},
             {}},
            {"self key withheld",
             {.segments = {{"c1", 0, 15}},
              .turns = {{"a", 0, 10}},
              .participants = annBob,
              .selfKeys = {"a"},
              .params = assignerParams()},
             {}},
            {"two clusters of one participant merge",
             {.segments = {{"c1", 0, 40}, {"c2", 100, 125}, filler},
              .turns = {{"a", 0, 40}, {"a", 100, 125}},
              .participants = annBob,
              .params = assignerParams()},
             {{"c1", "Ann"}},
             {{"c2", "c1"}}},
            {"equal clusters: the smaller id is primary",
             {.segments = {{"k2", 0, 10}, {"k1", 20, 30}},
              .turns = {{"a", 0, 10}, {"a", 20, 30}},
              .participants = annBob,
              .params = assignerParams()},
             {{"k1", "Ann"}},
             {{"k2", "k1"}}},
            {"a floor participant in two clusters names neither",
             {.segments = {{"c1", 0, 40}, {"c2", 100, 125}, {"c3", 200, 210}},
              .turns = {{"a", 0, 40}, {"a", 100, 125}, {"me", 200, 210}},
              .participants = annBob,
              .selfKeys = {"me"},
              .floors = {{"a", "me"}},
              .params = assignerParams()},
             {}},
            {"floor without a self turn names nobody",
             {.segments = {{"c1", 0, 15}},
              .turns = {{"a", 0, 10}},
              .participants = annBob,
              .floors = {{"a"}},
              .params = assignerParams()},
             {}},
            {"microphone cluster never named",
             {.segments = {{"c1", 0, 15}},
              .turns = {{"a", 0, 10}},
              .participants = annBob,
              .channelSpeech = ChannelSpeech{{{0, 15}}, {}},
              .params = assignerParams()},
             {}},
            {"system cluster: self overlap leaves the total",
             {.segments = {{"c1", 0, 20}},
              .turns = {{"a", 0, 6}, {"me", 6, 20}},
              .participants = {{"a", named("Ann")}, {"me", {std::nullopt, true, false}}},
              .selfKeys = {"me"},
              .channelSpeech = ChannelSpeech{{}, {{0, 20}}},
              .params = assignerParams()},
             {{"c1", "Ann"}}},
            {"turns on microphone clusters make a participant self",
             {.segments = {{"m1", 0, 20}, {"c1", 20, 30}},
              .turns = {{"a", 0, 20}, {"a", 20, 30}},
              .participants = annBob,
              .channelSpeech = ChannelSpeech{{{0, 20}}, {{20, 30}}},
              .params = assignerParams()},
             {}},
    };
    // Expectations rather than assertions are used inside the loop, so one failing row does not
    // hide the rows after it; the row's name identifies it.
    for (const AssignerCase &c : cases) {
        // The result may be missing altogether or be present without names. Both are compared as
        // empty maps, so a row that expects nothing accepts either.
        const std::optional<Assignment> result = assign(c.input);
        using Names = std::map<QString, QString>;
        EXPECT_EQ(result ? result->names : Names(), c.names) << c.name;
        EXPECT_EQ(result ? result->mergeInto : Names(), c.mergeInto) << c.name;
    }
}

// Without any speech or any turns there is no assignment at all, as opposed to one with no names
// in it.
TEST(ClusterNameAssigner, NothingWithoutSpeechOrTurns)
{
    // The segment starts and ends at 5, so it holds no speech even though the turn spans that
    // moment.
    EXPECT_FALSE(assign({.segments = {{"c1", 5, 5}}, .turns = {{"a", 0, 10}}, .params = assignerParams()}));
    EXPECT_FALSE(assign({.segments = {{"c1", 0, 10}}, .turns = {}, .params = assignerParams()}));
}

// Three clusters, two of them Ann's, check how merged and unnamed clusters enter the statistics.
TEST(ClusterNameAssigner, Statistics)
{
    const auto result = assign({.segments = {{"c1", 0, 60}, {"c2", 100, 130}, {"c3", 200, 210}},
                                .turns = {{"a", 0, 60}, {"a", 100, 130}},
                                .participants = {{"a", named("Ann")}},
                                .params = assignerParams()});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stats.clustersTotal, 3);
    // The cluster merged into the primary one counts as named as well; c3, which no turn touches,
    // counts in the total alone.
    EXPECT_EQ(result->stats.clustersNamed, 2);
    // Named speech is 60 + 30 s out of 60 + 30 + 10 s.
    EXPECT_DOUBLE_EQ(result->stats.namedSpeechFraction, 0.9);
    EXPECT_EQ(result->stats.merged, 1);
}

// Checks the building blocks one by one, with numbers small enough to work out by hand.
TEST(ClusterNameAssigner, Helpers)
{
    // The input need not be sorted. Spans that overlap are joined, and so are spans that merely
    // touch: 0 to 2 and 2 to 3 become 0 to 3.
    EXPECT_EQ(mergedSpans({{5, 6}, {0, 2}, {2, 3}, {5.5, 8}}), (QList<Span>{{0, 3}, {5, 8}}));
    // Ann's two turns overlap and are joined to 5 to 22 first, so no second counts twice. c1 gets
    // 5 s from its first segment and 2 s from its second, c2 gets its full 10 s. Added up turn by
    // turn, they would come to 9 and 12.
    const OverlapTable table
            = overlapTable({{"c1", 0, 10}, {"c2", 10, 20}, {"c1", 20, 25}}, {{"a", 5, 12}, {"a", 8, 22}, {"b", 0, 1}});
    EXPECT_DOUBLE_EQ(table.at("c1").at("a"), 7);
    EXPECT_DOUBLE_EQ(table.at("c2").at("a"), 10);
    EXPECT_DOUBLE_EQ(table.at("c1").at("b"), 1);
    // A pair without overlap has no entry, not an entry of zero, so look-ups with at() must allow
    // for a missing key.
    EXPECT_FALSE(table.at("c2").contains("b"));
    // Moved 1 s earlier, the first turn would end before the recording starts and is dropped.
    EXPECT_EQ(shiftedTurns({{"a", 0, 0.5}, {"b", 1, 3}}, 1), (QList<SpeakerTurn>{{"b", 0, 2}}));
    // x has 4 s with nothing against it. y has 4 s against 3 s, a factor of 1.33 that misses 1.5,
    // and z stays below the 3 s minimum.
    EXPECT_EQ(dominantKeys({{"x", 4}, {"y", 4}, {"z", 2}}, {{"y", 3}}, 3, 1.5), QSet<QString>{"x"});
}
