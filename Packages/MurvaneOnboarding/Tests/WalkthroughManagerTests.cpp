// The walkthrough manager and its stored facts: due blocks, steps, skips and the two-dismissals
// rule, replays, and what the analytics delegate hears.
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeSystemLog.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Runs the manager on a test clock, a manual scheduler and an in-memory preference store, so each
// test starts with no stored facts and delayed work happens only when the test advances the
// scheduler. A test makes blocks due through the stored facts, drives the manager by triggers,
// steps, skips or replays, then checks the active block, the facts left behind and the events the
// delegate recorded. The storage functions are static and reach the same store as the manager,
// which is how a test can change a fact between two calls.
class RecordingDelegate final : public WalkthroughAnalyticsDelegate
{
public:
    QStringList events;
    // Each event becomes one line of block, step index and action, such as "getting_started 0
    // show", so a test can compare order and content in one list. The anchor is left out of it.
    void trackStep(WalkthroughBlockId block, int step, std::optional<WalkthroughAnchorId>, WalkthroughAction action) override
    {
        events << QStringLiteral("%1 %2 %3").arg(rawValue(block)).arg(step).arg(rawValue(action));
    }
};

// The anchor's raw value doubles as the title, so steps built here differ in their text without
// any wording of their own.
WalkthroughStep anchored(WalkthroughAnchorId anchor)
{
    return WalkthroughStep(anchor, {rawValue(anchor), QStringLiteral("body"), QStringLiteral("star")});
}

class WalkthroughManagerTest : public ::testing::Test
{
protected:
    WalkthroughManagerTest()
        : scheduler(&clock), scopedClock(clock), scopedScheduler(scheduler), scopedPreferences(preferences), scopedLog(log)
    {
        manager.analyticsDelegate = delegate;
        // The first and third blocks have the same trigger, which holds without any stored fact.
        // The final true on the third marks it as a screen's block, and that alone keeps the
        // general evaluation from starting it.
        manager.configure({
                {WalkthroughBlockId::gettingStarted,
                 {anchored(WalkthroughAnchorId::sidebarNotes), anchored(WalkthroughAnchorId::recordButton)},
                 WalkthroughTrigger::onFirstAuth()},
                {WalkthroughBlockId::firstRecording, {anchored(WalkthroughAnchorId::summaryTab)}, WalkthroughTrigger::afterFirstRecording()},
                {WalkthroughBlockId::templateEditor, {anchored(WalkthroughAnchorId::templatePrompt)}, WalkthroughTrigger::onFirstAuth(), true},
        });
    }

    QStringList logTexts() const
    {
        QStringList texts;
        for (const auto &entry : log.entries())
            texts << entry.text;
        return texts;
    }

    // Declaration order matters: the scheduler takes the clock's address, and the scoped
    // replacements must stand before the manager is built. Members are destroyed in reverse, so
    // the manager goes first, while its clock, scheduler and store still exist.
    FakeClock clock;
    ManualScheduler scheduler;
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    FakeSystemLog log;
    ScopedSystemLog scopedLog;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    WalkthroughManager manager;
};

} // namespace

TEST_F(WalkthroughManagerTest, BlockThroughItsStepsThenTheNextDueBlock)
{
    manager.evaluateTriggers();
    ASSERT_TRUE(manager.activeBlock());
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::gettingStarted);
    manager.advance();
    manager.advance();
    EXPECT_FALSE(manager.isActive());
    EXPECT_TRUE(WalkthroughStorage::isCompleted(WalkthroughBlockId::gettingStarted));
    // Leaving a step reports "next" before the following step reports "show". The last step also
    // reports "next", then "complete" with its own index, 1.
    EXPECT_EQ(delegate->events, (QStringList{"getting_started 0 show", "getting_started 0 next", "getting_started 1 show",
                                             "getting_started 1 next", "getting_started 1 complete"}));
    // The first recording's block follows only once it is due.
    scheduler.advance(1);
    EXPECT_FALSE(manager.isActive());
    // One finished recording is enough for the second block, and the first is already stored as
    // completed, so the evaluation passes over it.
    WalkthroughStorage::incrementCompletedRecordings();
    manager.evaluateTriggers();
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::firstRecording);
    // Blocks of a screen are never started by the general evaluation.
    manager.advance();
    // Time for any follow-up start to run. The screen's block is the only one left and its trigger
    // holds, yet nothing becomes active until it is asked for by name.
    scheduler.advance(1);
    EXPECT_FALSE(manager.isActive());
    manager.startBlockIfEligible(WalkthroughBlockId::templateEditor);
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::templateEditor);
    EXPECT_TRUE(logTexts().contains("Starting block: template_editor"));
}

TEST_F(WalkthroughManagerTest, InvisibleAnchorsArePassedOver)
{
    manager.evaluateTriggers();
    // An empty set means that no anchor is visible, unlike a call without an argument, which
    // passes over nothing. Step 1 is therefore never shown and the block ends, its "complete"
    // carrying index 0, the last step that was shown.
    manager.advance(QSet<QString>{});
    EXPECT_FALSE(manager.isActive());
    EXPECT_EQ(delegate->events.last(), u"getting_started 0 complete");
}

TEST_F(WalkthroughManagerTest, TwoSkipsTurnProactiveToursOff)
{
    QList<bool> completions;
    manager.onBlockCompleted = [&](WalkthroughBlockId, bool skipped) { completions << skipped; };
    manager.evaluateTriggers();
    manager.skip();
    // One skip is below the limit of two, but it already stores the block as completed, so the
    // next evaluation moves on to the first recording's block.
    EXPECT_FALSE(WalkthroughStorage::userDismissedWalkthroughs());
    EXPECT_TRUE(WalkthroughStorage::isCompleted(WalkthroughBlockId::gettingStarted));
    WalkthroughStorage::incrementCompletedRecordings();
    manager.evaluateTriggers();
    manager.skip();
    EXPECT_TRUE(WalkthroughStorage::userDismissedWalkthroughs());
    EXPECT_TRUE(logTexts().contains("Two blocks dismissed — proactive walkthroughs off"));
    EXPECT_EQ(completions, (QList<bool>{true, true}));
    // Clearing the block makes it due again, so only the dismissed flag can be what keeps the
    // evaluation from starting it.
    WalkthroughStorage::clear(WalkthroughBlockId::gettingStarted);
    manager.evaluateTriggers();
    EXPECT_FALSE(manager.isActive());
    // A replay still works.
    manager.replay(WalkthroughBlockId::gettingStarted);
    // A replay starts through the scheduler, not within the call, so the clock has to move before
    // the block is active.
    scheduler.advance(0.35);
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::gettingStarted);
}

TEST_F(WalkthroughManagerTest, DismissAllWithoutABlock)
{
    int skipped = 0;
    manager.onBlockSkipped = [&] { ++skipped; };
    manager.dismissAll();
    EXPECT_TRUE(WalkthroughStorage::userDismissedWalkthroughs());
    EXPECT_EQ(skipped, 1);
    EXPECT_TRUE(delegate->events.isEmpty());
    // The flag is set directly and not by way of the counter, which stays at 0. The skip callback
    // still runs although no block was active, but the delegate hears nothing.
    EXPECT_EQ(WalkthroughStorage::dismissalCount(), 0);
}

TEST_F(WalkthroughManagerTest, ReplayOfAScreenBlockIsForced)
{
    // Two obstacles at once: tours are turned off and interruption is refused. The forced replay
    // has to get past both.
    WalkthroughStorage::setUserDismissedWalkthroughs(true);
    manager.canInterrupt = [] { return false; };
    QList<WalkthroughBlockId> navigations;
    manager.onNavigateToBlock = [&](WalkthroughBlockId id) { navigations << id; };
    manager.replay(WalkthroughBlockId::templateEditor);
    // A screen's block does not start here: the replay notes it as pending and asks for
    // navigation. The later start by name uses up the note, so the force applies once.
    EXPECT_EQ(manager.pendingForceReplayBlockId(), WalkthroughBlockId::templateEditor);
    EXPECT_EQ(navigations, QList<WalkthroughBlockId>{WalkthroughBlockId::templateEditor});
    manager.startBlockIfEligible(WalkthroughBlockId::templateEditor);
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::templateEditor);
    EXPECT_FALSE(manager.pendingForceReplayBlockId());
}

TEST_F(WalkthroughManagerTest, ReplayAllRunsEveryBlockAndKeepsTeamAndCalendar)
{
    WalkthroughStorage::setHasTeam(true);
    WalkthroughStorage::setHasCalendarEvents(true);
    WalkthroughStorage::incrementCompletedRecordings();
    WalkthroughStorage::recordFirstAuthIfNeeded();
    manager.replayAll();
    EXPECT_TRUE(WalkthroughStorage::hasTeam());
    EXPECT_TRUE(WalkthroughStorage::hasCalendarEvents());
    // The recording count and the first sign-in date are wiped, while the team and calendar facts
    // survive. With a count of 0 the first recording's block is not due, so its start below shows
    // that the replay ignores triggers.
    EXPECT_EQ(WalkthroughStorage::completedRecordingsCount(), 0);
    EXPECT_FALSE(WalkthroughStorage::firstAuthDate());
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::gettingStarted);
    // A skip does not end the replay of all blocks; the next one follows after the delay just as
    // it does after a completed block.
    manager.skip();
    scheduler.advance(0.35);
    EXPECT_EQ(manager.activeBlock()->id, WalkthroughBlockId::firstRecording);
    manager.advance();
    scheduler.advance(0.35);
    // The screen's block waits for its screen.
    EXPECT_FALSE(manager.isActive());
    manager.startBlockIfEligible(WalkthroughBlockId::templateEditor);
    manager.advance();
    // The replay of all stays on while the screen's block waits, and ends only when that block is
    // finished.
    EXPECT_FALSE(manager.isForceReplayingAll());
}

TEST(WalkthroughStorage, SetsDropUnknownNamesAndResetClearsTheRealm)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    FakeClock clock;
    ScopedClock scopedClock(clock);
    EXPECT_TRUE(WalkthroughStorage::completedBlocks().isEmpty());
    EXPECT_FALSE(WalkthroughStorage::firstAuthDate());
    preferences.setValue("walkthrough_completedBlocks", QVariantList{"getting_started", "nonsense", "first_recording"});
    EXPECT_EQ(WalkthroughStorage::completedBlocks(),
              (QSet<WalkthroughBlockId>{WalkthroughBlockId::gettingStarted, WalkthroughBlockId::firstRecording}));
    WalkthroughStorage::markCompleted(WalkthroughBlockId::powerFeatures);
    // Marking writes back the set as it was read, so the unknown name is lost from the store: two
    // known names plus the new one make 3, not 4.
    EXPECT_EQ(preferences.value("walkthrough_completedBlocks").toList().size(), 3);
    WalkthroughStorage::markSkipped(WalkthroughBlockId::eventDetail);
    // The same block skipped twice is one entry in the set but two dismissals, because the counter
    // does not look at which block it was.
    WalkthroughStorage::markSkipped(WalkthroughBlockId::eventDetail);
    EXPECT_EQ(WalkthroughStorage::skippedBlocks().size(), 1);
    EXPECT_EQ(WalkthroughStorage::dismissalCount(), 2);
    WalkthroughStorage::recordFirstAuthIfNeeded();
    const auto first = WalkthroughStorage::firstAuthDate();
    // A day passes, so a second recording of the date would show as a different value. The first
    // one stays.
    clock.advance(86400);
    WalkthroughStorage::recordFirstAuthIfNeeded();
    EXPECT_EQ(WalkthroughStorage::firstAuthDate(), first);
    // A key that no storage function here knows still goes with the reset, because it shares the
    // "walkthrough_" prefix; a key with another prefix stays.
    preferences.setValue("walkthrough_somethingNewer", true);
    preferences.setValue("home_sidebarShown", true);
    WalkthroughStorage::resetAll();
    EXPECT_FALSE(preferences.value("walkthrough_somethingNewer").isValid());
    EXPECT_TRUE(preferences.value("home_sidebarShown").isValid());
    EXPECT_EQ(WalkthroughStorage::dismissalCount(), 0);
}
