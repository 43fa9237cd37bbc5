// The walkthrough's tours, the analytics of its steps and the onboarding preferences.
#include "Murvane/Library/WalkthroughContent.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

QStringList stepIds(const WalkthroughBlock &block)
{
    QStringList ids;
    for (const auto &step : block.steps)
        ids << step.id;
    return ids;
}

// Returns a reference into the given list, so the list has to stay alive while the result is used;
// a temporary would leave it dangling.
const WalkthroughBlock &blockOf(const QList<WalkthroughBlock> &blocks, WalkthroughBlockId id)
{
    // Static, so that the reference stays valid after the return. An id that is not in the list
    // gives a block without steps, which shows up as a count of 0.
    static const WalkthroughBlock none{};
    for (const auto &block : blocks) {
        if (block.id == id)
            return block;
    }
    return none;
}

TEST(WalkthroughContent, StepCounts)
{
    const WalkthroughBlock withTeam = WalkthroughContent::teamsOverviewBlock(true);
    // Without a team the tour shrinks from 11 steps to 3: the introduction, the button that
    // creates a team, and the closing step.
    const WalkthroughBlock withoutTeam = WalkthroughContent::teamsOverviewBlock(false);
    EXPECT_EQ(withTeam.steps.size(), 11);
    EXPECT_EQ(stepIds(withoutTeam), (QStringList{"teams_intro", "team_create_button", "outro"}));
    EXPECT_EQ(withTeam.steps.at(2).id, "team_notes");
    EXPECT_EQ(withTeam.steps.at(9).id, "recording_visibility");
    EXPECT_EQ(withTeam.steps.last().id, "outro");
    EXPECT_EQ(withTeam.trigger, WalkthroughTrigger::afterTeamCreated());

    const auto first = WalkthroughContent::blocks();
    // The argument changes the contents of a tour: the event detail tour has 6 steps here instead
    // of 7.
    const auto reconfigured = WalkthroughContent::blocks(true);
    EXPECT_EQ(blockOf(first, WalkthroughBlockId::eventDetail).steps.size(), 7);
    EXPECT_EQ(blockOf(first, WalkthroughBlockId::eventDetail).steps.last().id, "outro");
    EXPECT_EQ(blockOf(reconfigured, WalkthroughBlockId::eventDetail).steps.size(), 6);

    // Teams are off unless the remote switch says otherwise: five tours in the order of the list.
    QList<WalkthroughBlockId> ids;
    for (const auto &block : first)
        ids << block.id;
    // Comparing whole lists checks the order as well as the members. It also shows that the teams
    // tour is left out, although teamsOverviewBlock() can still build it when called directly.
    EXPECT_EQ(ids, (QList<WalkthroughBlockId>{WalkthroughBlockId::gettingStarted, WalkthroughBlockId::firstRecording,
                                               WalkthroughBlockId::powerFeatures, WalkthroughBlockId::templateEditor,
                                               WalkthroughBlockId::eventDetail}));
    const auto &gettingStarted = blockOf(first, WalkthroughBlockId::gettingStarted);
    EXPECT_EQ(gettingStarted.steps.size(), 7);
    EXPECT_EQ(gettingStarted.steps.first().content.sfSymbol, "hand.wave.fill");
    EXPECT_EQ(gettingStarted.steps.at(1).id, "sidebar_notes");
    EXPECT_EQ(gettingStarted.steps.at(1).tooltipPosition, TooltipPosition::trailing);
    EXPECT_EQ(blockOf(first, WalkthroughBlockId::firstRecording).steps.size(), 9);
    EXPECT_TRUE(blockOf(first, WalkthroughBlockId::firstRecording).requiresNavigation);
    EXPECT_EQ(blockOf(first, WalkthroughBlockId::powerFeatures).trigger, WalkthroughTrigger::afterRecordingsOrDays(2, 5));
    EXPECT_EQ(blockOf(first, WalkthroughBlockId::templateEditor).steps.size(), 8);
}

TEST(WalkthroughContent, EveryStepHasATitleAndABodyToRead)
{
    QList<WalkthroughBlock> blocks = WalkthroughContent::blocks();
    // Added by hand because blocks() leaves the teams tour out by default, and its texts would go
    // unchecked.
    blocks << WalkthroughContent::teamsOverviewBlock(true);
    int steps = 0;
    for (const WalkthroughBlock &block : blocks) {
        for (const WalkthroughStep &step : block.steps) {
            ++steps;
            // A text that is missing from the tables comes back as its key ("walkthrough.….title").
            for (const QString &text : {step.content.title, step.content.body}) {
                EXPECT_FALSE(text.isEmpty()) << "step " << step.id.toStdString();
                EXPECT_FALSE(text.startsWith(QLatin1String("walkthrough.")))
                        << "step " << step.id.toStdString() << " shows its key: " << text.toStdString();
            }
        }
    }
    // Guards against loops that pass because they had nothing to look at. The counts checked above
    // already give 7 + 9 + 8 + 7 + 11 = 42, without the power features tour, so the floor of 40
    // leaves a little room for edits.
    EXPECT_GE(steps, 40) << "the tours have lost steps";
}

TEST(WalkthroughAnalyticsAdapter, StepEvents)
{
    test::ScopedRecordingTracker tracker;
    struct Case
    {
        WalkthroughBlockId block;
        int index;
        std::optional<WalkthroughAnchorId> anchor;
        WalkthroughAction action;
        const char *blockRaw;
        const char *anchorRaw;
        const char *actionRaw;
    };
    // A step without an anchor is reported as "welcome", whether it is the first of a tour (index
    // 0) or the last (index 10). The index is passed on as it is, counted from 0.
    const QList<Case> cases{
            {WalkthroughBlockId::gettingStarted, 0, std::nullopt, WalkthroughAction::skip, "getting_started", "welcome",
             "skip"},
            {WalkthroughBlockId::firstRecording, 3, WalkthroughAnchorId::actionItemsTab, WalkthroughAction::next,
             "first_recording", "action_items_tab", "next"},
            {WalkthroughBlockId::teamsOverview, 10, std::nullopt, WalkthroughAction::complete, "teams_overview",
             "welcome", "complete"},
    };
    for (const Case &c : cases)
        WalkthroughAnalyticsAdapter::shared()->trackStep(c.block, c.index, c.anchor, c.action);
    const auto calls = tracker.tool->calls();
    // Fatal on purpose: the loop below reads one call for each case by index, so with fewer calls
    // it would reach past the end.
    ASSERT_EQ(calls.size(), std::size_t(cases.size()));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto &props = calls.at(std::size_t(i)).properties;
        EXPECT_EQ(calls.at(std::size_t(i)).name, "app_walkthrough");
        EXPECT_EQ(props.value("walkthrough_block").toString(), cases.at(i).blockRaw);
        EXPECT_EQ(props.value("walkthrough_step_index").toInt(), cases.at(i).index);
        EXPECT_EQ(props.value("walkthrough_anchor").toString(), cases.at(i).anchorRaw);
        EXPECT_EQ(props.value("action").toString(), cases.at(i).actionRaw);
        EXPECT_EQ(props.value("meta.info").toString(), "Walkthrough Step");
        EXPECT_EQ(props.value("meta.introduced_in").toString(), "3.0.0");
    }
}

TEST(OnboardingPreferences, CompletedTasksWrittenOnlyWhenChanged)
{
    MemoryPreferencesStore store;
    // Declared after the store, so it is destroyed first and the preferences stop using the store
    // before the store goes away.
    ScopedPreferences scoped(store);
    int writes = 0;
    QObject::connect(&store, &PreferencesStore::valueChanged, [&](const QString &key) {
        // Changes to other keys in the store do not count.
        writes += key == "onboarding_completedTaskIdentifiers" ? 1 : 0;
    });
    OnboardingPreferences::setCompletedTaskIdentifiers({"a", "b"});
    // The same two tasks in another order are an equal set, so nothing is written and the count
    // stays at 1.
    OnboardingPreferences::setCompletedTaskIdentifiers({"b", "a"});
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(OnboardingPreferences::completedTaskIdentifiers(), (QSet<QString>{"a", "b"}));
    // An empty set has to replace the stored one and not be taken for "nothing to change".
    OnboardingPreferences::setCompletedTaskIdentifiers({});
    EXPECT_TRUE(OnboardingPreferences::completedTaskIdentifiers().isEmpty());
}

} // namespace
