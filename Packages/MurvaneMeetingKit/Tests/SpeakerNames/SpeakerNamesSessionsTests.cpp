// The speaker-names gate, preference, missing classification and the sessions store.
#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Gives the same prepared result at each stop and counts the calls, so a test can see whether the
// sessions store reached the source.
class ScriptedTimelineSource final : public SpeakerTimelineSource
{
public:
    explicit ScriptedTimelineSource(SpeakerTimelineResult result)
        : m_result(std::move(result))
    {
    }
    SpeakerTimelineResult stop() override
    {
        ++stops;
        return m_result;
    }
    int stops = 0;

private:
    SpeakerTimelineResult m_result;
};

// Limits for the name assignment, shared by the session tests. The lead compensation of 0 leaves
// turn times unshifted, so the numbers in the tests can be compared directly with the cluster
// times.
ClusterNameAssigner::Params sessionParams()
{
    return {.leadCompensation = 0,
            .minNamedSpeechSeconds = 3,
            .minShare = 0.5,
            .minMargin = 1.5,
            .stuckSpeakingFraction = 0.9,
            .minStuckSpanSeconds = 30};
}

// Made for a recording that starts at 1000. The first turn then lies at 5 to 15 seconds, while the
// second ends at 999 and falls away when the turns are rebased. Only the first key has a
// participant with a name.
SpeakerTimelineResult annResult()
{
    SpeakerTimelineResult result;
    result.turns = {{"zoom|a", 1005, 1015}, {"zoom|b", 990, 999}};
    result.participants = {{"zoom|a", {QStringLiteral("Ann"), false, false}}};
    return result;
}

} // namespace

TEST(SpeakerNamesGate, Decisions)
{
    using namespace SpeakerNamesGate;
    using Kind = Decision::Kind;
    // The values are set by position, so reordering the fields of Input would change what this
    // means. The cases below copy it and alter only what they test.
    const Input allOn{true, false, true, true, true, false};
    EXPECT_EQ(decide(allOn), (Decision{Kind::start, std::nullopt}));
    Input sandboxed = allOn;
    sandboxed.sandboxed = true;
    EXPECT_EQ(decide(sandboxed).kind, Kind::off);
    Input toggleOff = allOn;
    toggleOff.toggleOn = false;
    EXPECT_EQ(decide(toggleOff).kind, Kind::off);
    // Both obstacles are present here, and the engine is the reason reported. Granting the
    // permission would not help while the engine gives no labels, so that check has to come first.
    Input unlabeled = allOn;
    unlabeled.unlabeledServerEngine = true;
    unlabeled.accessibilityGranted = false;
    EXPECT_EQ(decide(unlabeled), (Decision{Kind::unavailable, Reason::unlabeledEngine}));
    Input noPermission = allOn;
    noPermission.accessibilityGranted = false;
    EXPECT_EQ(decide(noPermission), (Decision{Kind::unavailable, Reason::permissionMissing}));
}

TEST(SpeakerNamesMissing, Classification)
{
    SpeakerTimelineStats teams;
    teams.app = SpeakerNamesApp::teams;
    // No polls yet: 0 hidden of 0 must not count as half hidden.
    EXPECT_FALSE(speakerNamesMissing(teams, 0));
    teams.polls = 10;
    // Half is enough: 5 hidden of 10 is reported, 4 of 10 below is not.
    teams.hiddenPolls = 5;
    EXPECT_EQ(speakerNamesMissing(teams, 0), SpeakerNamesMissing::teamsHidden);
    teams.hiddenPolls = 4;
    EXPECT_FALSE(speakerNamesMissing(teams, 0));
    SpeakerTimelineStats zoom;
    zoom.app = SpeakerNamesApp::zoom;
    // For zoom the report needs polls that reached the container and a second argument of 0. With
    // 1 the same statistics give nothing.
    zoom.attachedPolls = 3;
    EXPECT_EQ(speakerNamesMissing(zoom, 0), SpeakerNamesMissing::zoomNoSpeaker);
    EXPECT_FALSE(speakerNamesMissing(zoom, 1));
    SpeakerTimelineStats slack;
    slack.app = SpeakerNamesApp::slack;
    slack.polls = 10;
    // Hidden in every poll, yet nothing is reported, because the rule for hidden windows applies
    // to teams and not to slack.
    slack.hiddenPolls = 10;
    EXPECT_FALSE(speakerNamesMissing(slack, 0));
    EXPECT_FALSE(speakerNamesMissing(SpeakerTimelineStats(), 0));
}

TEST(SpeakerNamesDefaults, PreferenceUnderItsRealm)
{
    MemoryPreferencesStore store;
    // Declared after the store, so it is destroyed first. Reads and writes of the preference go to
    // the memory store while it lives.
    ScopedPreferences scoped(store);
    EXPECT_FALSE(SpeakerNamesDefaults::speakerNamesFromApps());
    SpeakerNamesDefaults::setSpeakerNamesFromApps(true);
    EXPECT_EQ(store.value(QStringLiteral("recording_speakerNamesFromApps")), QVariant(true));
    EXPECT_TRUE(SpeakerNamesDefaults::speakerNamesFromApps());
}

TEST(SpeakerNamesSessions, LifeCycle)
{
    SpeakerNamesSessions sessions(3);
    const QUuid id = QUuid::createUuid();
    auto source = std::make_shared<ScriptedTimelineSource>(annResult());
    ASSERT_TRUE(sessions.start(id, source, sessionParams()));
    EXPECT_TRUE(sessions.isActive(id));
    // Only one session can be active. A fresh id does not help, and the refusal leaves the running
    // session and its source alone.
    EXPECT_FALSE(sessions.start(QUuid::createUuid(), source, sessionParams()));

    // A relabel while still active: missing, and the later stop still keeps the material.
    EXPECT_TRUE(std::holds_alternative<SpeakerNamesSessions::Missing>(sessions.relabel(id, {}, {}, std::nullopt)));
    // The arguments are the recording start on the timeline's clock and the length at which turns
    // are cut.
    const auto stopped = sessions.stop(1000.0, 12.0);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->first, id);
    EXPECT_FALSE(sessions.isActive(id));
    EXPECT_FALSE(sessions.stop(1000.0, 12.0));

    // After the rebase Ann's turn covers 5 to 12, which is 7 seconds of this cluster and well over
    // the 3 seconds that sessionParams asks for.
    const auto relabel = sessions.relabel(id, {{"c1", 0, 12}}, {QStringLiteral("Zed")}, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<SpeakerNamesSessions::Named>(relabel));
    const auto &named = std::get<SpeakerNamesSessions::Named>(relabel);
    EXPECT_EQ(named.assignment.names, (std::map<QString, QString>{{"c1", "Ann"}}));
    // Rebased to the recording start and cut at the limit; the turn before the start is gone.
    EXPECT_EQ(named.pending.turns, (QList<SpeakerTurn>{{"zoom|a", 5, 12}}));
    // A relabel that found the material uses the session up, so the id now counts as not recorded.
    // The earlier relabel during the active session did not do this.
    EXPECT_TRUE(std::holds_alternative<SpeakerNamesSessions::NotRecorded>(sessions.relabel(id, {}, {}, std::nullopt)));
    // Neither the refused start nor the second stop reached the source.
    EXPECT_EQ(source->stops, 1);
}

TEST(SpeakerNamesSessions, StopWithoutStartKeepsResultWithoutTurns)
{
    SpeakerNamesSessions sessions(3);
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(sessions.start(id, std::make_shared<ScriptedTimelineSource>(annResult()), sessionParams()));
    // Without a recording start the turns cannot be placed on the recording. The pending turns
    // stay empty and no name is assigned, but the result of the source is kept with both of its
    // turns.
    ASSERT_TRUE(sessions.stop(std::nullopt, std::nullopt));
    const auto relabel = sessions.relabel(id, {{"c1", 0, 15}}, {}, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<SpeakerNamesSessions::Unnamed>(relabel));
    EXPECT_TRUE(std::get<SpeakerNamesSessions::Unnamed>(relabel).pending.turns.isEmpty());
    EXPECT_EQ(std::get<SpeakerNamesSessions::Unnamed>(relabel).pending.result.turns.size(), 2);
}

TEST(SpeakerNamesSessions, CapacityDropsTheOldest)
{
    // The 3 is the number of stopped sessions whose material is kept. The list of known ids is
    // longer, which is why an id can outlive its material.
    SpeakerNamesSessions sessions(3);
    QList<QUuid> ids;
    for (int i = 0; i < 13; ++i) {
        ids.append(QUuid::createUuid());
        ASSERT_TRUE(sessions.start(ids.last(), std::make_shared<ScriptedTimelineSource>(annResult()), sessionParams()));
        // Each session is stopped before the next start, since a second active one would be
        // refused.
        ASSERT_TRUE(sessions.stop(1000.0, std::nullopt));
    }
    // The first id left the started list (12 kept), the second is still known but its material is gone.
    EXPECT_TRUE(
            std::holds_alternative<SpeakerNamesSessions::NotRecorded>(sessions.relabel(ids[0], {}, {}, std::nullopt)));
    EXPECT_TRUE(std::holds_alternative<SpeakerNamesSessions::Missing>(sessions.relabel(ids[1], {}, {}, std::nullopt)));
    // Of the ids 0 to 12 the last three keep their material, so 10 is the oldest one left. Its
    // turn lies at 5 to 15 and the cluster at 0 to 1, so they do not meet: the answer is Unnamed,
    // which still proves that the material was there.
    EXPECT_TRUE(std::holds_alternative<SpeakerNamesSessions::Unnamed>(
            sessions.relabel(ids[10], {{"c1", 0, 1}}, {}, std::nullopt)));
}
