// The island's model on a scheduler whose time moves only when the test says so: scenarios, the live
// view's delays, idle minimising, countdowns, menus, Escape, the short-stop confirmation and chat.
#include "MurvaneUI/Notch/NotchModel.h"

#include "MurvanePlatform/Fakes/ManualScheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace murvane {
namespace {

using P = NotchLayout::Presentation;
using Scenario = NotchModel::Scenario;
using LiveView = NotchModel::LiveView;

// Holds a model driven by a manual clock, and a log of callbacks as strings, so that a test can
// compare which callbacks came, in what order and with what arguments. The model starts without
// callbacks; a test that wants the log calls recordCallbacks() at the point from which calls
// should count.
class NotchModelTest : public testing::Test
{
protected:
    NotchModelTest() : model(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&clock)) {}

    // Records every callback the model fires, in order.
    void recordCallbacks()
    {
        NotchActions actions;
        actions.tabChanged = [this](NotchTab tab) { calls << QStringLiteral("tabChanged:") + NotchTabs::rawValue(tab); };
        // A bool passed to arg() is written as a number, so the log reads 1 for on and 0 for off.
        actions.pinChanged = [this](bool on) { calls << QStringLiteral("pinChanged:%1").arg(on); };
        actions.expandedChanged = [this](bool on) { calls << QStringLiteral("expandedChanged:%1").arg(on); };
        actions.panelOpened = [this](NotchTab tab, bool unseen) {
            calls << QStringLiteral("panelOpened:%1:%2").arg(NotchTabs::rawValue(tab)).arg(unseen);
        };
        actions.send = [this](NotchTab tab, const QString &text) { calls << QStringLiteral("send:%1:%2").arg(NotchTabs::rawValue(tab), text); };
        actions.loadCommands = [this] { calls << QStringLiteral("loadCommands"); };
        actions.rateMessage = [this](const QString &id, std::optional<bool> rating) {
            // A withdrawn rating arrives as an empty optional and is logged as "none", which keeps
            // it apart from a thumbs-down logged as 0.
            calls << QStringLiteral("rate:%1:%2").arg(id, rating ? QString::number(*rating) : QStringLiteral("none"));
        };
        actions.stop = [this] { calls << QStringLiteral("stop"); };
        actions.idleMinimized = [this] { calls << QStringLiteral("idleMinimized"); };
        actions.idleRestored = [this] { calls << QStringLiteral("idleRestored"); };
        // The timed callbacks log the clock's time to one decimal, so a test can check when they
        // fired as well as that they did.
        actions.reminderExpired = [this] { calls << QStringLiteral("reminderExpired@%1").arg(clock.now(), 0, 'f', 1); };
        actions.endingStopNow = [this] { calls << QStringLiteral("endingStopNow@%1").arg(clock.now(), 0, 'f', 1); };
        actions.stoppedDismissed = [this] { calls << QStringLiteral("stoppedDismissed@%1").arg(clock.now(), 0, 'f', 1); };
        // This replaces the model's whole set of callbacks, and it also makes the model emit
        // `changed`.
        model.setActions(actions);
    }

    // Enters the live scenario and runs the scheduler's pending work, so that a test starts timing
    // from a settled model.
    void goLive()
    {
        model.showLive();
        clock.runPending();
    }

    // The clock has to be declared before the model: members are built in this order and destroyed
    // in reverse, and the model's scheduler keeps a pointer to the clock.
    ManualScheduler clock;
    NotchModel model;
    QStringList calls;
};

TEST_F(NotchModelTest, StartsHiddenWithTheDocumentedValues)
{
    EXPECT_EQ(model.scenario(), Scenario::hidden);
    EXPECT_EQ(model.presentation(), P::hidden);
    EXPECT_EQ(model.endingDuration(), 20.0);
    EXPECT_TRUE(model.isPrepEditable());
    EXPECT_EQ(model.composerHeight(), 42.0);
    EXPECT_EQ(model.tab(), NotchTab::ask);
}

TEST_F(NotchModelTest, PresentationFollowsScenarioLiveViewAndRelocation)
{
    struct Case
    {
        Scenario scenario;
        LiveView view;
        bool minimized;
        bool relocating;
        P expected;
    };
    // Relocation hides the island whatever else is set. Otherwise the live view counts only in the
    // live scenario: a reminder shows its banner even with the view left at expanded.
    const Case cases[] = {
        {Scenario::hidden, LiveView::collapsed, false, false, P::hidden},
        {Scenario::live, LiveView::collapsed, false, false, P::collapsed},
        {Scenario::live, LiveView::collapsed, true, false, P::minimized},
        {Scenario::live, LiveView::hover, false, false, P::hover},
        {Scenario::live, LiveView::expanded, false, false, P::expanded},
        {Scenario::reminder, LiveView::expanded, false, false, P::banner},
        {Scenario::ending, LiveView::collapsed, false, false, P::banner},
        {Scenario::stopped, LiveView::collapsed, false, false, P::stopped},
        {Scenario::live, LiveView::expanded, false, true, P::hidden},
        {Scenario::stopped, LiveView::collapsed, false, true, P::hidden},
    };
    for (const Case &c : cases) {
        // All four values are written for every case because the cases share one model; a value
        // left out would carry over from the case before.
        model.setScenario(c.scenario);
        model.setLiveView(c.view);
        model.setIdleMinimized(c.minimized);
        model.setRelocating(c.relocating);
        EXPECT_EQ(model.presentation(), c.expected) << int(c.scenario) << " " << int(c.view);
    }
}

TEST_F(NotchModelTest, ActiveTabFallsBackToAskWithoutPrep)
{
    model.setTab(NotchTab::prep);
    // The wish for the prep tab is kept while there is no prep. Once setHasPrep(true) comes, the
    // tab appears without being chosen again.
    EXPECT_EQ(model.activeTab(), NotchTab::ask);
    model.setHasPrep(true);
    EXPECT_EQ(model.activeTab(), NotchTab::prep);
}

TEST_F(NotchModelTest, WritesOfEqualValuesNotifyNobody)
{
    QSignalSpy spy(&model, &NotchModel::changed);
    // These three values equal the ones a new model holds, so the setters must return without
    // emitting.
    model.setMeetingTitle(QString());
    model.setMessages({});
    model.setAlert(std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    model.setMessages({NotchChatMessage{QStringLiteral("1"), NotchChatMessage::Role::assistant, QStringLiteral("a"), {}, {}, {}}});
    EXPECT_EQ(spy.count(), 1);
    auto changed = model.messages();
    changed[0].followUps = {QStringLiteral("more?")};
    model.setMessages(changed);
    EXPECT_EQ(spy.count(), 2) << "the same id with other follow-ups is a change";
    // Callables cannot be compared with one another, so the model cannot tell that this is the
    // same set and has to report a change.
    model.setActions(model.actions());
    EXPECT_EQ(spy.count(), 3) << "actions always notify";
}

TEST_F(NotchModelTest, TabChangesReportOnlyRealChanges)
{
    recordCallbacks();
    // Ask is the tab a new model starts on, so this first call is no change and must not be
    // logged.
    model.setTab(NotchTab::ask);
    model.setTab(NotchTab::notes);
    model.setTab(NotchTab::notes);
    EXPECT_EQ(calls, QStringList{QStringLiteral("tabChanged:notes")});
}

TEST_F(NotchModelTest, HoverNeedsThePointerToRestForTwoTenths)
{
    goLive();
    model.pointerEntered();
    clock.advance(0.1);
    model.pointerExited();
    // A full second goes by so that a hover timer which survived the exit would have fired by now.
    clock.advance(1);
    EXPECT_EQ(model.liveView(), LiveView::collapsed) << "left after 0.1 s: no hover";

    model.pointerEntered();
    clock.advance(0.19);
    EXPECT_EQ(model.liveView(), LiveView::collapsed);
    // The steps of 0.19 and 0.01 bracket the limit: still collapsed just before 0.2 s, hovering
    // once it is reached.
    clock.advance(0.01);
    EXPECT_EQ(model.liveView(), LiveView::hover);
    model.pointerExited();
    EXPECT_EQ(model.liveView(), LiveView::collapsed) << "hover goes back at once";
}

TEST_F(NotchModelTest, ExpandedPanelCollapsesFourTenthsAfterThePointerLeft)
{
    recordCallbacks();
    goLive();
    model.expand();
    model.pointerEntered();
    model.pointerExited();
    clock.advance(0.3);
    // Coming back after 0.3 s cancels the collapse. The following second would otherwise run well
    // past the 0.4 s limit.
    model.pointerEntered(); // back within the delay
    clock.advance(1);
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    model.pointerExited();
    clock.advance(0.39);
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    clock.advance(0.01);
    EXPECT_EQ(model.liveView(), LiveView::collapsed);
    // Just one closing is logged, so the cancelled delay reported nothing.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("expandedChanged:1"), QStringLiteral("expandedChanged:0")}));
}

TEST_F(NotchModelTest, PinningKeepsThePanelOpenButNotAgainstEscape)
{
    recordCallbacks();
    goLive();
    model.expand();
    model.pointerEntered();
    model.pointerExited();
    clock.advance(0.2);
    // The pin arrives 0.2 s into the delay, so it must stop a collapse that is already under way
    // and not only prevent new ones.
    model.togglePin(); // while the collapse delay runs
    clock.advance(2);
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    model.handleEscape();
    EXPECT_EQ(model.liveView(), LiveView::collapsed);
    // Escape closes the pinned panel without a pinChanged:0; only the collapse is reported.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("expandedChanged:1"), QStringLiteral("pinChanged:1"), QStringLiteral("expandedChanged:0")}));
}

TEST_F(NotchModelTest, AnOpenMenuHoldsTheIslandUntilDismissedFromOutside)
{
    goLive();
    model.pointerEntered();
    clock.advance(0.2);
    model.toggleMenu(NotchModel::Menu::stop);
    model.pointerExited();
    clock.advance(5);
    EXPECT_EQ(model.liveView(), LiveView::hover) << "leaving with a menu open changes nothing";
    // The pointer left while the menu was open, and that exit was passed over. Dismissing the menu
    // has to make up for it, since no second exit will come.
    model.dismissMenu();
    EXPECT_EQ(model.liveView(), LiveView::collapsed) << "a hover pill collapses at once";

    model.expand();
    model.toggleMenu(NotchModel::Menu::settings);
    clock.advance(5);
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    // The 0.4 s count from this dismissal, not from the time the pointer left; five seconds have
    // already passed with the menu open.
    model.dismissMenu();
    clock.advance(0.39);
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    clock.advance(0.01);
    EXPECT_EQ(model.liveView(), LiveView::collapsed) << "an expanded panel after 0.4 s";
}

TEST_F(NotchModelTest, TogglingMenusOpensOneAtATime)
{
    model.toggleMenu(NotchModel::Menu::microphone);
    // Opening a second menu replaces the first without a separate close; toggling the open one
    // again closes it.
    model.toggleMenu(NotchModel::Menu::stop);
    EXPECT_EQ(model.openMenu(), NotchModel::Menu::stop);
    model.toggleMenu(NotchModel::Menu::stop);
    EXPECT_EQ(model.openMenu(), std::nullopt);
}

TEST_F(NotchModelTest, EscapeClosesTheInnermostThingFirst)
{
    goLive();
    model.expand();
    // The confirmation closes any open menu, so it has to come before the menu is opened, or the
    // stack of things to close would be one short.
    model.confirmShortStop();
    model.toggleCommands();
    model.toggleMenu(NotchModel::Menu::model);
    model.handleEscape();
    EXPECT_EQ(model.openMenu(), std::nullopt);
    EXPECT_TRUE(model.showsCommands());
    model.handleEscape();
    EXPECT_FALSE(model.showsCommands());
    EXPECT_TRUE(model.isConfirmingShortStop());
    model.handleEscape();
    EXPECT_FALSE(model.isConfirmingShortStop());
    // Closing the confirmation leaves the panel open; it takes one more Escape to collapse it.
    // Each press closes one thing: menu, commands, confirmation, panel.
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    model.handleEscape();
    EXPECT_EQ(model.liveView(), LiveView::collapsed);
}

TEST_F(NotchModelTest, ShortStopConfirmationOpensThePanelAndHoldsIt)
{
    recordCallbacks();
    goLive();
    model.toggleMenu(NotchModel::Menu::stop);
    model.confirmShortStop();
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    EXPECT_TRUE(model.isConfirmingShortStop());
    EXPECT_EQ(model.openMenu(), std::nullopt);
    // The panel opens as a side effect of the confirmation, and that is kept apart from expand(),
    // which logs expandedChanged:1.
    EXPECT_TRUE(calls.isEmpty()) << "no expandedChanged for the confirmation";
    model.pointerEntered();
    model.pointerExited();
    // Two seconds are five times the usual collapse delay, so the open confirmation must be what
    // holds the panel.
    clock.advance(2);
    EXPECT_EQ(model.liveView(), LiveView::expanded);
    model.dismissShortStop();
    EXPECT_FALSE(model.isConfirmingShortStop());
    EXPECT_EQ(model.liveView(), LiveView::expanded) << "the panel stays open";
}

TEST_F(NotchModelTest, LiveOperationsDoNothingOutsideTheLiveScenario)
{
    recordCallbacks();
    // The reminder lasts 30 s and the clock stands still in this test, so its expiry cannot add a
    // call to the log.
    model.showReminder(NotchReminder{QStringLiteral("Standup"), {}, QStringLiteral("Record"), NotchReminder::Action::record, {}, 30});
    model.expand();
    model.openPanel();
    model.confirmShortStop();
    model.collapse();
    EXPECT_EQ(model.liveView(), LiveView::collapsed);
    EXPECT_FALSE(model.isConfirmingShortStop());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(NotchModelTest, IdlePillMinimisesAfterTenSecondsAndHoverRestoresIt)
{
    recordCallbacks();
    // The option is set before going live, so the ten seconds run from the start of the live
    // scenario.
    model.setMinimizesWhenIdle(true);
    goLive();
    clock.advance(9.9);
    EXPECT_FALSE(model.isIdleMinimized());
    clock.advance(0.1);
    EXPECT_TRUE(model.isIdleMinimized());
    EXPECT_EQ(model.presentation(), P::minimized);

    model.pointerEntered();
    // No time passes between entering and leaving, so the hover never opens. Merely touching the
    // pill must not restore it.
    model.pointerExited(); // a minimised pill stays minimised
    EXPECT_TRUE(model.isIdleMinimized());
    model.pointerEntered();
    clock.advance(0.2);
    // Resting for 0.2 s leads straight from minimized to hover, and idleRestored is reported once
    // for both attempts together.
    EXPECT_EQ(model.presentation(), P::hover);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("idleMinimized"), QStringLiteral("idleRestored")}));
}

TEST_F(NotchModelTest, NewAlertsAndUnseenAnswersRestoreTheFullPill)
{
    model.setMinimizesWhenIdle(true);
    goLive();
    clock.advance(10);
    ASSERT_TRUE(model.isIdleMinimized());
    model.setAlert(NotchAlert{QStringLiteral("Mic is muted"), std::nullopt});
    EXPECT_FALSE(model.isIdleMinimized());
    // The alert is still set here: it restores the pill and starts the ten seconds again, but does
    // not keep the pill from minimising later.
    clock.advance(10);
    ASSERT_TRUE(model.isIdleMinimized());
    // An equal alert in a new object counts as the same one, so an owner that keeps sending its
    // state cannot hold the pill open.
    model.setAlert(NotchAlert{QStringLiteral("Mic is muted"), std::nullopt});
    EXPECT_TRUE(model.isIdleMinimized()) << "the same alert again restarts nothing";
    model.setAlert(std::nullopt);
    EXPECT_TRUE(model.isIdleMinimized()) << "clearing it restarts nothing";
    model.setHasUnseenAnswer(true);
    EXPECT_FALSE(model.isIdleMinimized());
}

TEST_F(NotchModelTest, TurningIdleMinimisingOnAndOff)
{
    recordCallbacks();
    goLive();
    clock.advance(30);
    EXPECT_FALSE(model.isIdleMinimized()) << "never without minimizesWhenIdle";
    // The option takes effect while already live; no new showLive() is needed to start the ten
    // seconds.
    model.setMinimizesWhenIdle(true);
    clock.advance(10);
    EXPECT_TRUE(model.isIdleMinimized());
    model.setMinimizesWhenIdle(false);
    EXPECT_FALSE(model.isIdleMinimized());
    // Switching the option off brings the full pill back but stays silent, so an owner cannot rely
    // on idleRestored to follow each idleMinimized.
    EXPECT_EQ(calls, QStringList{QStringLiteral("idleMinimized")}) << "no idleRestored when switched off";
}

TEST_F(NotchModelTest, CountdownsPauseUnderThePointerAndEndTheirScenario)
{
    recordCallbacks();
    model.showEnding(QStringLiteral("Meeting ended"), 20);
    EXPECT_EQ(model.endingSecondsRemaining(), 20);
    clock.advance(10);
    model.pointerEntered();
    // The remaining time is read after the pointer arrives and compared with itself five seconds
    // later, so the check does not depend on how the half-way value is rounded.
    const int standing = model.endingSecondsRemaining();
    clock.advance(5);
    EXPECT_EQ(model.endingSecondsRemaining(), standing) << "the countdown stands still under the pointer";
    model.pointerExited();
    clock.advance(9.9);
    EXPECT_TRUE(calls.isEmpty());
    clock.advance(0.1);
    // Ten seconds counted, five paused and ten more counted put the end at 25.0 on the clock
    // instead of 20.0.
    EXPECT_EQ(calls, QStringList{QStringLiteral("endingStopNow@25.0")});
    // Unlike the cards and reminders, which hide themselves when their time is up, the ending
    // banner only reports and stays.
    EXPECT_EQ(model.scenario(), Scenario::ending) << "the owner ends the banner";
}

TEST_F(NotchModelTest, CountdownDurationsOfCardsAndReminders)
{
    double start = 0;
    std::optional<double> endedAfter;
    NotchActions actions;
    // The callback captures by reference, so it is set once and measures each case from the
    // `start` written just before the card is shown.
    actions.stoppedDismissed = [&] { endedAfter = clock.now() - start; };
    actions.reminderExpired = actions.stoppedDismissed;
    model.setActions(actions);
    struct Case
    {
        const char *name;
        std::function<void()> show;
        double expected;
    };
    // A saved card stays for 4 s and a discarded one for 2.5 s unless a duration is given. A
    // duration of 0 does not end inside showStopped() but at the first tick, 0.1 s later.
    const Case cases[] = {
        {"saved card", [&] { model.showStopped(NotchStopped{true, QStringLiteral("Saved"), {}}); }, 4.0},
        {"discarded card", [&] { model.showStopped(NotchStopped{false, QStringLiteral("Discarded"), {}}); }, 2.5},
        {"explicit duration", [&] { model.showStopped(NotchStopped{true, {}, {}}, 1.0); }, 1.0},
        {"reminder", [&] { model.showReminder(NotchReminder{QStringLiteral("1:1"), {}, {}, NotchReminder::Action::join, {}, 3}); }, 3.0},
        {"zero duration: first tick", [&] { model.showStopped(NotchStopped{true, {}, {}}, 0.0); }, 0.1},
    };
    for (const Case &c : cases) {
        endedAfter.reset();
        start = clock.now();
        c.show();
        // Stopping 0.05 s early, half a tick, shows that the card does not end one tick too soon.
        clock.advance(c.expected - 0.05);
        EXPECT_FALSE(endedAfter) << c.name;
        clock.advance(20);
        ASSERT_TRUE(endedAfter) << c.name;
        // The time is a sum of many small steps in floating point, so it is compared with a
        // tolerance.
        EXPECT_NEAR(*endedAfter, c.expected, 1e-6) << c.name;
        EXPECT_EQ(model.scenario(), Scenario::hidden) << c.name;
        // Progress goes back to 0 once the card is gone, so the next case does not start with a
        // full bar.
        EXPECT_EQ(model.progress(), 0) << c.name;
    }
}

TEST_F(NotchModelTest, EndingSecondsRemainingRoundsUp)
{
    model.setEndingDuration(20);
    // The value is 20 × (1 - progress), rounded up: 0.51 leaves 9.8 and shows 10, and 0.999 leaves
    // 0.02 and still shows 1. Zero appears only at the very end.
    const std::pair<double, int> cases[] = {{0, 20}, {0.51, 10}, {1, 0}, {0.999, 1}};
    for (auto [progress, seconds] : cases) {
        model.setProgress(progress);
        EXPECT_EQ(model.endingSecondsRemaining(), seconds) << progress;
    }
}

TEST_F(NotchModelTest, ScenarioOperationsReplaceEachOther)
{
    recordCallbacks();
    goLive();
    model.expand();
    model.togglePin();
    model.toggleMenu(NotchModel::Menu::microphone);
    // Already live, so the view, the pin and the open menu must all survive. Compare the call
    // below, which comes from the ending banner and starts again with a collapsed pill.
    model.showLive();
    EXPECT_EQ(model.liveView(), LiveView::expanded) << "showLive while live changes nothing";
    EXPECT_TRUE(model.isPinned());
    EXPECT_EQ(model.openMenu(), NotchModel::Menu::microphone);

    model.showEnding(QStringLiteral("Ended"), 20);
    clock.advance(3);
    model.showLive();
    EXPECT_EQ(model.scenario(), Scenario::live);
    EXPECT_EQ(model.liveView(), LiveView::collapsed);
    // The countdown stopped with the ending: it never ends the recording.
    const auto stopNows = [&] { return calls.filter(QStringLiteral("endingStopNow")).size(); };
    // The calls are counted before the clock runs on. Only 17 of the 20 seconds were left, so 30
    // more would let a surviving countdown raise the count.
    const auto stopsBefore = stopNows();
    clock.advance(30);
    EXPECT_FALSE(calls.contains(QStringLiteral("endingStopNow@23.0")));
    EXPECT_EQ(stopNows(), stopsBefore);

    // Keeping the recording is an answer to the ending banner; in the live scenario there is
    // nothing to answer and the call is ignored.
    model.keepRecording();
    EXPECT_EQ(model.scenario(), Scenario::live) << "keepRecording outside ending changes nothing";
    model.showEnding(QStringLiteral("Ended"), 20);
    model.keepRecording();
    EXPECT_EQ(model.scenario(), Scenario::live);
    const auto stopsKept = stopNows();
    clock.advance(30);
    EXPECT_EQ(stopNows(), stopsKept) << "keeping the recording stops the countdown";
}

TEST_F(NotchModelTest, ContentIsStoredBeforeTheScenarioChanges)
{
    std::optional<NotchStopped> seen;
    QObject::connect(&model, &NotchModel::changed, [&](NotchModel::Property property) {
        // The card is read inside the signal, as a view would do on being told of the new
        // scenario. If the model changed the scenario first and stored the card afterwards, the
        // view would draw the old content.
        if (property == NotchModel::Property::scenario)
            seen = model.stopped();
    });
    model.showStopped(NotchStopped{true, QStringLiteral("Saved"), QStringLiteral("Summarising")});
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->title, QStringLiteral("Saved"));
}

TEST_F(NotchModelTest, OpenPanelWithAnUnseenAnswerSwitchesToAsk)
{
    goLive();
    model.setTab(NotchTab::notes);
    model.setHasUnseenAnswer(true);
    // Recording starts only now, so the preparations above leave no entries in the log.
    recordCallbacks();
    model.openPanel();
    EXPECT_EQ(model.tab(), NotchTab::ask);
    EXPECT_FALSE(model.hasUnseenAnswer());
    // The panelOpened entry still carries 1 for the unseen answer although the flag is cleared by
    // then, so the model must take its value before clearing it. The tab is switched first, so the
    // panel opens on ask.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("tabChanged:ask"), QStringLiteral("expandedChanged:1"),
                                  QStringLiteral("panelOpened:ask:1")}));
}

TEST_F(NotchModelTest, SendTrimsAndNeverSendsEmptyText)
{
    recordCallbacks();
    model.setDraft(QStringLiteral(" \n  \t"));
    model.send();
    EXPECT_EQ(model.draft(), QStringLiteral(" \n  \t")) << "blank text stays";
    EXPECT_TRUE(calls.isEmpty());
    model.setTab(NotchTab::notes);
    // Choosing the notes tab logged a tabChanged, which is dropped here so that the final
    // comparison covers only the commands and the sending.
    calls.clear();
    model.toggleCommands();
    model.setDraft(QStringLiteral("  hi\n"));
    model.send();
    // A successful send empties the draft and closes the command list, and the callback gets the
    // text without its outer white space.
    EXPECT_EQ(model.draft(), QString());
    EXPECT_FALSE(model.showsCommands());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("loadCommands"), QStringLiteral("send:notes:hi")}));
}

TEST_F(NotchModelTest, CommandListLoadsOnlyWhenShownEmpty)
{
    recordCallbacks();
    model.setCommands({NotchCommand{QStringLiteral("s"), QStringLiteral("Summarise"), NotchIconName::sparkles}});
    // The list is shown and hidden again. It already has an entry, so neither toggle asks for
    // commands, unlike the empty list in the test before.
    model.toggleCommands();
    model.toggleCommands();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(NotchModelTest, RatingTheSameWayTwiceClearsIt)
{
    recordCallbacks();
    model.rate(QStringLiteral("m1"), true);
    model.rate(QStringLiteral("m1"), false);
    model.rate(QStringLiteral("m1"), false);
    // The second identical rating removes the entry altogether, so the map holds only messages
    // with a rating. Going from up to down is a plain change and is not a withdrawal.
    EXPECT_FALSE(model.ratings().contains(QStringLiteral("m1")));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("rate:m1:1"), QStringLiteral("rate:m1:0"), QStringLiteral("rate:m1:none")}));
}

TEST_F(NotchModelTest, WithoutCallbacksTheModelStillChangesItsOwnState)
{
    goLive();
    model.setDraft(QStringLiteral("x"));
    // Calling an empty std::function throws, so each of these operations has to check its callback
    // first and still carry out its own change of state.
    model.send();
    model.rate(QStringLiteral("m"), true);
    model.togglePin();
    model.setTab(NotchTab::notes);
    model.stop();
    EXPECT_TRUE(model.draft().isEmpty());
    EXPECT_TRUE(model.ratings().value(QStringLiteral("m")));
    EXPECT_TRUE(model.isPinned());
    EXPECT_EQ(model.tab(), NotchTab::notes);
}

TEST_F(NotchModelTest, StopClosesTheMenuBeforeReporting)
{
    // The variable starts with a menu in it, so the nullopt expected below can only have been
    // written by the callback.
    std::optional<NotchModel::Menu> menuAtStop = NotchModel::Menu::model;
    NotchActions actions;
    actions.stop = [&] { menuAtStop = model.openMenu(); };
    model.setActions(actions);
    model.toggleMenu(NotchModel::Menu::stop);
    model.stop();
    EXPECT_EQ(menuAtStop, std::nullopt);
}

TEST_F(NotchModelTest, WorkFiringAfterTheModelIsGoneDoesNothing)
{
    // The scheduler is shared and works on the fixture's clock, so it outlives the model created
    // in the inner scope, and work queued by that model may still be waiting when it is gone.
    auto scheduler = std::make_shared<NotchMainScheduler>(&clock);
    int fired = 0;
    {
        NotchModel shortLived(NotchStrings(), NotchActions(), scheduler);
        NotchActions actions;
        actions.stoppedDismissed = [&] { ++fired; };
        shortLived.setActions(actions);
        shortLived.showStopped(NotchStopped{true, {}, {}});
    }
    // A saved card would be dismissed after 4 s, so ten seconds reach every tick of the countdown
    // that the destroyed model had started.
    clock.advance(10);
    EXPECT_EQ(fired, 0);
}

TEST_F(NotchModelTest, ComposerFocusRequestsCount)
{
    model.requestComposerFocus();
    model.requestComposerFocus();
    // Requests are counted instead of held as a flag, so two in a row without an answer between
    // them remain two separate changes.
    EXPECT_EQ(model.composerFocusRequest(), 2);
}

} // namespace
} // namespace murvane
