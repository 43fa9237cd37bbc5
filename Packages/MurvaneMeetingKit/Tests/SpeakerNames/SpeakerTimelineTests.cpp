// Speaker turns from samples, in both signal modes, and the combined, rebased result.
#include "MurvaneMeetingKit/SpeakerNames/SpeakerTimeline.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

using Signal = AXReaderRules::Signal;

// One sample: the time in seconds and the keys seen speaking at that moment.
struct TimelineStep
{
    double t;
    QSet<QString> speaking;
};

struct TimelineCase
{
    const char *name;
    Signal mode;
    std::vector<TimelineStep> steps;
    // Empty when the case ends without a call of finish, so the expected turns have to follow from
    // the samples alone.
    std::optional<double> finishAt;
    QList<SpeakerTurn> turns;
};

SpeakerTurn turn(const char *key, double start, double end)
{
    return {QString::fromUtf8(key), start, end};
}

} // namespace

TEST(SpeakerTimeline, TurnsFromSamples)
{
    // Per participant, a turn ends at its last sighting once the key has been away longer than the
    // hangover. In the first case A is last seen at 1.0: at 1.5 the gap of 0.5 keeps the turn
    // open, and at 2.0 the gap of 1.0 closes it at 1.0. With an active speaker, a direct change
    // ends the turn at the first sample of the new speaker, while an empty or double sample ends
    // it at the last sighting.
    const std::vector<TimelineCase> cases{
            {"per participant: closes after the hangover",
             Signal::perParticipant,
             {{0.0, {"A"}}, {0.5, {"A"}}, {1.0, {"A"}}, {1.5, {}}, {2.0, {}}},
             std::nullopt,
             {turn("A", 0, 1)}},
            {"per participant: one missed poll is bridged",
             Signal::perParticipant,
             {{0.0, {"A"}}, {0.5, {}}, {1.0, {"A"}}, {1.5, {}}, {2.0, {}}, {2.5, {}}},
             std::nullopt,
             {turn("A", 0, 1)}},
            {"per participant: seen once gives nothing",
             Signal::perParticipant,
             {{0.0, {"A"}}, {1.0, {}}, {2.0, {}}},
             std::nullopt,
             {}},
            {"per participant: 0.4 s is too short",
             Signal::perParticipant,
             {{0.0, {"A"}}, {0.4, {"A"}}, {2.0, {}}},
             std::nullopt,
             {}},
            {"per participant: exactly 0.5 s survives",
             Signal::perParticipant,
             {{0.0, {"A"}}, {0.5, {"A"}}, {2.0, {}}},
             std::nullopt,
             {turn("A", 0, 0.5)}},
            {"per participant: overlapping speakers",
             Signal::perParticipant,
             {{0.0, {"A", "B"}}, {0.5, {"A", "B"}}, {1.0, {"B"}}, {3.0, {}}},
             std::nullopt,
             {turn("A", 0, 0.5), turn("B", 0, 1.0)}},
            {"per participant: finish does not extend",
             Signal::perParticipant,
             {{0.0, {"A"}}, {1.0, {"A"}}},
             9.0,
             {turn("A", 0, 1)}},
            {"active: change of speaker",
             Signal::activeSpeaker,
             {{0.0, {"A"}}, {0.5, {"A"}}, {1.0, {"B"}}, {1.5, {}}},
             std::nullopt,
             {turn("A", 0, 1.0)}},
            {"active: two speakers close the turn",
             Signal::activeSpeaker,
             {{0.0, {"A"}}, {0.5, {"A"}}, {1.0, {"A", "B"}}},
             std::nullopt,
             {turn("A", 0, 0.5)}},
            {"active: short turns count",
             Signal::activeSpeaker,
             {{0.0, {"A"}}, {0.1, {"A"}}, {0.2, {}}},
             std::nullopt,
             {turn("A", 0, 0.1)}},
            {"active: the last speaker holds the floor", Signal::activeSpeaker, {{0.0, {"A"}}}, 4.0, {turn("A", 0, 4)}},
    };
    for (const TimelineCase &c : cases) {
        // The numbers are the hangover of 0.8 s, the shortest turn kept of 0.5 s, and the cap on
        // closed turns. The active speaker cases show that the shortest length does not apply
        // there: a turn of 0.1 s is kept, though one of no length is not.
        SpeakerTimeline timeline(c.mode, 0.8, 0.5, 5000);
        for (const TimelineStep &step : c.steps)
            timeline.observe(step.speaking, step.t);
        // With an active speaker, finish stretches the open turn to the given time, as the speaker
        // holds the floor until someone else takes it. Per participant, the turn still ends at the
        // last sighting.
        if (c.finishAt)
            timeline.finish(*c.finishAt);
        EXPECT_EQ(timeline.turns(), c.turns) << c.name;
    }
}

TEST(SpeakerTimeline, CapCountsDroppedTurnsAndViewShowsOpenTurns)
{
    SpeakerTimeline timeline(Signal::activeSpeaker, 0.8, 0.5, 2);
    // Each round gives one turn of a second, at 0, 10, 20 and 30. The gaps between them keep the
    // turns from being joined, so four turns meet a cap of 2.
    for (int i = 0; i < 4; ++i) {
        timeline.observe({QStringLiteral("A")}, i * 10.0);
        timeline.observe({QStringLiteral("A")}, i * 10.0 + 1);
        timeline.observe({}, i * 10.0 + 2);
    }
    // The first two turns are kept and the later ones are only counted.
    EXPECT_EQ(timeline.closed.size(), 2);
    EXPECT_EQ(timeline.droppedTurns, 2);
    timeline.observe({QStringLiteral("B")}, 50);
    timeline.observe({QStringLiteral("B")}, 51);
    // The open turn of B appears in the view on top of the two closed ones, so the cap does not
    // hide the current speaker.
    EXPECT_EQ(timeline.turns().size(), 3);
    EXPECT_EQ(timeline.turns().last(), turn("B", 50, 51));
}

TEST(SpeakerTimeline, TurnsOfOneKeyCoalesce)
{
    SpeakerTimeline timeline(Signal::perParticipant, 0.8, 0.5, 5000);
    timeline.close(turn("A", 0, 2));
    // Starts where the turn before it ends, so the two become one from 0 to 3. The next one starts
    // 2 seconds later and stays separate.
    timeline.close(turn("A", 2, 3));
    timeline.close(turn("A", 5, 6));
    timeline.close(turn("B", 1, 4));
    // The view is sorted by start, which puts B between the two turns of A although it was closed
    // last.
    EXPECT_EQ(timeline.turns(), (QList<SpeakerTurn>{turn("A", 0, 3), turn("B", 1, 4), turn("A", 5, 6)}));
}

TEST(SpeakerTimeline, MergeKeepsNamesAndStickyFlags)
{
    SpeakerTimeline timeline(Signal::activeSpeaker, 0.8, 0.5, 5000);
    timeline.merge({{"a", {QStringLiteral("Ann"), true, false}}});
    // A sample without a name does not erase a known one, and a flag once set stays set. The first
    // flag comes from the first merge and the second from this one.
    timeline.merge({{"a", {std::nullopt, false, true}}});
    EXPECT_EQ(timeline.participants.at("a"), (SpeakerTimeline::Participant{QStringLiteral("Ann"), true, true}));
    timeline.merge({{"a", {QStringLiteral("Ann Lee"), false, false}}});
    // A later name that is not empty replaces the earlier one.
    EXPECT_EQ(timeline.participants.at("a").name, QStringLiteral("Ann Lee"));
    EXPECT_TRUE(timeline.selfKeys.contains("a"));
}

TEST(SpeakerTimelineResult, BuildPrefixesKeysAndRebases)
{
    std::map<SpeakerNamesApp, SpeakerTimeline> timelines;
    SpeakerTimeline zoom(Signal::activeSpeaker, 0.8, 0.5, 5000);
    zoom.merge({{"name:ann", {QStringLiteral("Ann"), false, false}}, {"name:me", {std::nullopt, true, false}}});
    zoom.close(turn("name:ann", 100, 110));
    SpeakerTimeline slack(Signal::perParticipant, 0.8, 0.5, 5000);
    slack.close(turn("raw:x", 95, 105));
    slack.droppedTurns = 2;
    timelines.emplace(SpeakerNamesApp::zoom, zoom);
    timelines.emplace(SpeakerNamesApp::slack, slack);
    const SpeakerTimelineResult result = SpeakerTimelineResult::build(timelines, {});
    // Keys get the app as a prefix, so equal keys from two apps cannot collide. The turns of both
    // apps are merged in order of start, which puts slack first.
    EXPECT_EQ(result.turns, (QList<SpeakerTurn>{turn("slack|raw:x", 95, 105), turn("zoom|name:ann", 100, 110)}));
    EXPECT_EQ(result.selfKeys, QSet<QString>{"zoom|name:me"});
    // Only the timeline with the active speaker signal gives a floor, and it holds the keys that
    // have turns. So neither the slack key nor "name:me" is in it.
    EXPECT_EQ(result.floors, QList<QSet<QString>>{QSet<QString>{"zoom|name:ann"}});
    EXPECT_EQ(result.droppedTurns, 2);
    // Only Ann counts: "name:me" has no name, and the slack key has no participant entry.
    EXPECT_EQ(result.distinctNamedSpeakers(), 1);
    // Times are shifted by the start and cut to 0 and the limit. Slack's 95 to 105 becomes -5 to 5
    // and then 0 to 5, and zoom's 100 to 110 becomes 0 to 10 and then 0 to 8.
    EXPECT_EQ(result.rebasedTurns(100, 8),
              (QList<SpeakerTurn>{turn("slack|raw:x", 0, 5), turn("zoom|name:ann", 0, 8)}));
    // Both turns ended before 120, so nothing is left. Without a limit there is no cut at the end.
    EXPECT_TRUE(result.rebasedTurns(120, std::nullopt).isEmpty());

    const SpeakerTimelineResult empty = SpeakerTimelineResult::build({}, {});
    EXPECT_TRUE(empty.turns.isEmpty() && empty.floors.isEmpty() && empty.participants.empty());
}

TEST(SpeakerTurn, DecodingNeedsAllThreeKeys)
{
    // The unknown key "extra" is ignored, while the missing "end" below makes decoding throw
    // instead of filling in a default.
    const SpeakerTurn decoded
            = SpeakerTurn::decode(json::Decoder::parse(R"({"key":"a","start":1,"end":2.5,"extra":true})"));
    EXPECT_EQ(decoded, turn("a", 1, 2.5));
    EXPECT_THROW(SpeakerTurn::decode(json::Decoder::parse(R"({"key":"a","start":1})")), json::DecodingError);
    // What encode writes can be decoded again to an equal turn.
    EXPECT_EQ(SpeakerTurn::decode(json::Decoder(decoded.encode())), decoded);
}
