// The status item's actions in the application: what each records, what it starts or stops, and that
// the sign-out item only leads to the confirmation.
#include "AppTestSupport.h"
#include "../Support/EventCapturingTool.h"

#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include <QLabel>
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Main/MenuBarActions.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/Settings/CopilotStyle.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTestSupport/HangGuard.h"



using namespace murvane;
using namespace murvane::test;

namespace {

// Drives the static `MenuBarActions` calls, and the manager's sleep and wake handlers, against the
// application fixture and reads the outcome from four places: the captured analytics events, the
// router, the log and the signed-in graph. Each test gets a shared tracker that writes into its
// own `tool`, which is removed again before the base fixture comes down. Tests that need a
// recording call `signIn()`, start it through the menu action and wait for `runningRecording()`
// before they act on it. Those tests end with `signOutAndSettle()`, because a session's work can
// go on after the stop or sign-out call returns.
class MenuBarActionsTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        AnalyticsTracker::setShared(
                std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
    }
    void TearDown() override
    {
        // Cleared before the base tear-down, so that whatever the application does while it closes
        // is no longer tracked into this test's tool.
        AnalyticsTracker::setShared(nullptr);
        AppFixture::TearDown();
    }

    // The result belongs to the model and may be null, which is why callers assert it before use.
    // The same credentials go to the model and to the client.
    AuthorizedViewModel *signIn()
    {
        const UserCredentials signedIn = credentials(3600);
        model->sessionDidAuthorize(signedIn, std::make_shared<Authorized::Client>(signedIn, nullptr));
        return model->authorizedViewModel();
    }

    // The events tracked so far, once `count` have arrived.
    QList<QPair<QString, QVariantMap>> eventsOnce(int count)
    {
        // The wait is for at least `count` events, so the snapshot can hold more. A timeout is
        // recorded as a failure without leaving the function, so it can also hold fewer.
        EXPECT_TRUE(waitUntil([&] { return tool->snapshot().size() >= count; }, 60000));
        return tool->snapshot();
    }

    // Signs out and waits until the recording sessions' work has ended, so none outlives the test.
    void signOutAndSettle()
    {
        // Weak pointers, since a strong one held here would keep its session alive and the wait
        // below could not succeed. They are collected before the sign-out, while the graph can
        // still be asked for its sessions. Signed out already, the list is empty and the wait ends
        // at once.
        std::vector<std::weak_ptr<RecordingSession>> sessions;
        if (AuthorizedViewModel *graph = model->authorizedViewModel()) {
            for (const auto &session : graph->recordingModel()->recordingSessions())
                sessions.push_back(session);
        }
        model->sessionDidLogout();
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(sessions.cbegin(), sessions.cend(), [](const auto &weak) { return weak.expired(); });
        }, 60000));
    }

    // GoogleTest builds a new fixture object for each test, so each starts with an empty tool and
    // counts its events from zero.
    std::shared_ptr<EventCapturingTool> tool = std::make_shared<EventCapturingTool>();
};

} // namespace

TEST_F(MenuBarActionsTest, EachActionRecordsItsMenuBarEvent)
{
    showMainWindow();
    struct Case
    {
        const char *name;
        std::function<void()> run;
        const char *info;
        const char *item;
        const char *introducedIn;
    };
    const Case cases[] = {
            {"start", [] { MenuBarActions::startCopilot(false); }, "Start Recording Menubar", "start_recording", "3.0.0"},
            {"stop", [] { MenuBarActions::stopCopilot(); }, "Stop Recording Menubar", "stop_recording", "3.0.0"},
            {"show", [] { MenuBarActions::showMainWindow(); }, "Open App Menubar", "open_app", "3.1.0"},
            {"focus", [] { MenuBarActions::focusCopilot(); }, "Focus Copilot Menubar", "focus_copilot", "3.0.0"},
    };
    // The tool is not emptied between cases, so the expected total grows by one each time: after
    // "show", the third case, it is 3 and the last event is that case's own. An action that
    // recorded twice would break the equality.
    int expected = 0;
    for (const Case &c : cases) {
        c.run();
        const auto events = eventsOnce(++expected);
        ASSERT_EQ(events.size(), expected) << c.name;
        EXPECT_EQ(events.last().first, u"app_menubar") << c.name;
        EXPECT_EQ(events.last().second.value("meta.info").toString(), QString::fromLatin1(c.info)) << c.name;
        EXPECT_EQ(events.last().second.value("menubar_item").toString(), QString::fromLatin1(c.item)) << c.name;
        // No one is signed in here, so even the stop has no recording to measure. The running case
        // is checked in `StopCarriesTheRunningRecordingsDuration`.
        EXPECT_FALSE(events.last().second.contains("duration")) << c.name << ": nothing records";
    }
    // Signed out, the start asked for nothing.
    EXPECT_EQ(log.texts().filter("Menu-bar start ignored: nobody is signed in").size(), 1);
    // The first event is that of the "start" case, which passed false; the stealth value true is
    // checked in the duration test.
    EXPECT_EQ(tool->snapshot().first().second.value("stealth").toBool(), false);
}

TEST_F(MenuBarActionsTest, ShowMainWindowSelectsNotes)
{
    showMainWindow();
    window->hide();
    // The window is hidden and another section selected first, so that both checks below depend on
    // the action having done its work.
    model->router().setSelectedSidebarSection(SidebarSection::templates);
    MenuBarActions::showMainWindow();
    EXPECT_EQ(model->router().selectedSidebarSection(), SidebarSection::notes);
    EXPECT_TRUE(window->isVisible());
}

// The tray's "Settings…" brings the main window up with the settings sheet on its first page; the
// other places that open the settings ask for their section.
TEST_F(MenuBarActionsTest, SettingsShowsTheMainWindowWithTheSettingsSheet)
{
    showMainWindow();
    window->hide();
    MenuBarActions::openSettings();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model->router().presentingSheet(), SheetDestination::settings());
    const auto events = eventsOnce(1);
    EXPECT_EQ(events.last().second.value("meta.info").toString(), QStringLiteral("Open Settings Menubar"));

    // The first sheet has to go and the window be hidden again, or the checks after the second
    // opening could pass on what the first one left behind.
    model->router().dismissSheet();
    window->hide();
    manager->openSettings(QStringLiteral("connections"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model->router().presentingSheet(), SheetDestination::settings(QStringLiteral("connections")));
}

TEST_F(MenuBarActionsTest, LogOutLeadsOnlyToTheConfirmation)
{
    showMainWindow();
    AuthorizedViewModel *graph = signIn();
    ASSERT_TRUE(graph);
    // A sheet is opened only to give `logOut()` something to dismiss.
    model->router().presentSheet(SheetDestination::settings());
    ASSERT_TRUE(model->router().presentingSheet().has_value());

    MenuBarActions::logOut();
    EXPECT_FALSE(model->router().presentingSheet().has_value()) << "the open sheet makes way";
    EXPECT_FALSE(model->showSignOutConfirm()) << "the confirmation follows a moment later";
    // The test moves the scheduler's time itself. The two checks above therefore see the state
    // between the sheet's dismissal and the confirmation, and this step brings the confirmation
    // up.
    scheduler.advance(0.1);
    EXPECT_TRUE(model->showSignOutConfirm());
    EXPECT_EQ(model->authorizedViewModel(), graph) << "still signed in until the user confirms";

    // Recorded twice: as the menu-bar item and as an account event.
    const auto events = eventsOnce(2);
    QStringList names;
    for (const auto &event : events) {
        if (event.second.value("meta.info").toString() == u"Log Out Menubar")
            names << event.first;
    }
    // Other events may lie among the captured ones, so the loop keeps those with the log-out text,
    // and sorting makes the comparison independent of the order in which the two were recorded.
    names.sort();
    EXPECT_EQ(names, QStringList({"app_account", "app_menubar"}));
}

TEST_F(MenuBarActionsTest, StopCarriesTheRunningRecordingsDuration)
{
    showMainWindow();
    AuthorizedViewModel *graph = signIn();
    ASSERT_TRUE(graph && graph->recordingController());
    MenuBarActions::startCopilot(true);
    ASSERT_EQ(graph->recordingModel()->recordingSessions().size(), 1);
    // The session is in the list as soon as the start returns, but it counts as running only
    // later. Stopping before that would find no recording whose duration could be sent.
    ASSERT_TRUE(waitUntil([] { return MenuBarActions::runningRecording().has_value(); }, 60000));

    // A recording under 30 s is not stopped at once: the copilot asks first.
    MenuBarActions::stopCopilot();
    EXPECT_EQ(log.texts().filter("Stop recording requested (Placement: menubar").size(), 0);
    // The question may be raised in the notch host's model or in the copilot's view model; either
    // one counts.
    EXPECT_TRUE(graph->copilot()->notchHost().model().isConfirmingShortStop()
                || graph->copilot()->viewModel().pendingShortStop());
    const auto events = eventsOnce(2);
    const auto stop = std::find_if(events.cbegin(), events.cend(), [](const auto &event) {
        return event.second.value("menubar_item").toString() == u"stop_recording";
    });
    // Must be fatal, because the iterator is dereferenced next and the end iterator must not be.
    ASSERT_NE(stop, events.cend());
    EXPECT_TRUE(stop->second.contains("duration"));
    const auto start = std::find_if(events.cbegin(), events.cend(), [](const auto &event) {
        return event.second.value("menubar_item").toString() == u"start_recording";
    });
    ASSERT_NE(start, events.cend());
    EXPECT_TRUE(start->second.value("stealth").toBool());
    // The stop above only raised the question, so the recording is still going and the sign-out is
    // what ends it.
    signOutAndSettle();
}

// A stealth start records with the copilot out of sight; a plain start shows it.
TEST_F(MenuBarActionsTest, AStealthRecordingKeepsTheCopilotOutOfSight)
{
    showMainWindow();
    AuthorizedViewModel *graph = signIn();
    ASSERT_TRUE(graph && graph->copilot());
    for (const bool stealth : {true, false}) {
        SCOPED_TRACE(stealth ? "stealth" : "plain");
        MenuBarActions::startCopilot(stealth);
        ASSERT_TRUE(waitUntil([] { return MenuBarActions::runningRecording().has_value(); }, 60000));
        ASSERT_TRUE(waitUntil([&] { return !graph->copilot()->viewModel().status().isIdle(); }));
        // Covers both forms the copilot can take, the notch and a window, so the check does not
        // depend on the chosen style.
        const auto shown = [&] {
            return graph->copilot()->notchHost().hostsRecording() || graph->copilot()->visibleWindow() != nullptr;
        };
        if (stealth) {
            // An absence cannot be waited for. The events already queued are handled once, so that
            // a pending request to show the copilot would have taken effect before the check.
            QCoreApplication::processEvents();
            EXPECT_FALSE(shown()) << "the copilot came up for a stealth recording";
        } else {
            EXPECT_TRUE(waitUntil(shown)) << "the copilot did not come up for a plain recording";
        }
        // Goes to the controller directly, because the menu-bar stop would ask for confirmation on
        // a recording this short.
        graph->recordingController()->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !MenuBarActions::runningRecording().has_value(); }, 60000));
        // Both the recording and the copilot must be at rest before the next round, or its waits
        // would be met at once by the stealth recording's leftovers.
        ASSERT_TRUE(waitUntil([&] { return graph->copilot()->viewModel().status().isIdle(); }, 60000));
    }
    signOutAndSettle();
}

// The one-time headphones hint: only for the built-in speakers, only while the copilot's window is
// on screen (it waits otherwise), in that window, once; with its two events.
TEST_F(MenuBarActionsTest, TheHeadphonesHintShowsOnceInTheCopilotsWindow)
{
    preferences.setValue(Copilot::styleKey, QStringLiteral("classic"));
    AuthorizedViewModel *graph = signIn();
    ASSERT_TRUE(graph && graph->copilot());
    Recordings::Model &recordings = *graph->recordingModel();
    // Looks the labels up afresh on each call, since the panel may not exist yet, in which case
    // the list is empty.
    const auto hints = [&] {
        QStringList titles;
        if (QWidget *panel = graph->copilot()->panel())
            for (QLabel *label : panel->findChildren<QLabel *>(QStringLiteral("toastTitle")))
                titles << label->text();
        return titles;
    };
    recordings.showHeadphonesHintIfNeeded(AudioOutputRoute::builtInSpeakers);
    EXPECT_FALSE(RecordingPreferences::headphonesHintShown().value()) << "no copilot window on screen: it waits";
    graph->copilot()->showCopilot();
    ASSERT_TRUE(graph->copilot()->panel() && graph->copilot()->panel()->isVisible());
    // The panel is now visible and the hint still unused, so the output route alone keeps it back
    // in these two calls.
    recordings.showHeadphonesHintIfNeeded(AudioOutputRoute::headphones);
    recordings.showHeadphonesHintIfNeeded(AudioOutputRoute::external);
    EXPECT_TRUE(hints().isEmpty());
    EXPECT_FALSE(RecordingPreferences::headphonesHintShown().value());
    recordings.showHeadphonesHintIfNeeded(AudioOutputRoute::builtInSpeakers);
    EXPECT_EQ(hints(), QStringList{QStringLiteral("Try headphones")});
    EXPECT_TRUE(RecordingPreferences::headphonesHintShown().value());
    const auto events = eventsOnce(2);
    // Fatal, since the next line reads the last event but one. The toast's own event comes first,
    // then the hint's.
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.at(events.size() - 2).second.value("meta.info").toString(), QStringLiteral("Toast Shown"));
    EXPECT_EQ(events.last().first, u"app_recording");
    EXPECT_EQ(events.last().second.value("meta.info").toString(), QStringLiteral("Headphones Hint Shown"));
    EXPECT_EQ(events.last().second.value("placement").toString(), QStringLiteral("copilot"));
    // Same route and same visible window as the call that showed the hint; what differs is the
    // stored flag, which now holds it back.
    recordings.showHeadphonesHintIfNeeded(AudioOutputRoute::builtInSpeakers);
    EXPECT_EQ(hints().size(), 1) << "once ever";
    // No recording was started, so there is no session to wait for.
    model->sessionDidLogout();
}

TEST_F(MenuBarActionsTest, FocusCopilotBringsTheRunningRecordingsPanelBackExpanded)
{
    preferences.setValue(Copilot::styleKey, QStringLiteral("classic"));
    showMainWindow();
    AuthorizedViewModel *graph = signIn();
    ASSERT_TRUE(graph && graph->recordingController() && graph->copilot());
    MenuBarActions::startCopilot(true);
    ASSERT_TRUE(waitUntil([] { return MenuBarActions::runningRecording().has_value(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !graph->copilot()->viewModel().status().isIdle(); }, 60000));
    Copilot::Windows &copilot = *graph->copilot();
    copilot.hideCopilotWindow();
    // The action is tested from a state with no visible panel, whether it was hidden or not yet
    // made; the stealth start alone is not relied on for that.
    ASSERT_FALSE(copilot.panel() && copilot.panel()->isVisible());

    MenuBarActions::focusCopilot();
    ASSERT_TRUE(copilot.panel());
    EXPECT_TRUE(copilot.panel()->isVisible());
    EXPECT_EQ(copilot.panel()->stage(), Copilot::CopilotPanel::Stage::expanded);
    // The panel's stage and the view model's status are held separately, so both are checked to
    // agree on expanded.
    EXPECT_EQ(copilot.viewModel().status(), Copilot::Status::live(Copilot::ViewMode::expanded));
    signOutAndSettle();
}

TEST_F(MenuBarActionsTest, SleepStopsTheRecordingAndWakeDoesNotRestartIt)
{
    showMainWindow();
    // Signed out: wake only sets the lock flag and logs.
    manager->setIsLaptopUnlocked(false);
    manager->handleSystemDidWake();
    EXPECT_TRUE(manager->isLaptopUnlocked());
    EXPECT_EQ(log.texts().filter("System did wake notification received").size(), 1);

    AuthorizedViewModel *graph = signIn();
    ASSERT_TRUE(graph);
    MenuBarActions::startCopilot(false);
    ASSERT_TRUE(waitUntil([] { return MenuBarActions::runningRecording().has_value(); }, 60000));
    manager->handleSystemWillSleep();
    EXPECT_EQ(log.texts().filter("System will sleep notification received").size(), 1);
    EXPECT_EQ(log.texts().filter("Stopping recording before sleep").size(), 1);
    // The stop is not finished when the sleep handler returns. The wake must come after it, or the
    // check that nothing restarted would see the old recording.
    ASSERT_TRUE(waitUntil([] { return !MenuBarActions::runningRecording().has_value(); }, 60000));

    manager->handleSystemDidWake();
    EXPECT_EQ(log.texts().filter("System did wake notification received").size(), 2);
    EXPECT_FALSE(MenuBarActions::runningRecording().has_value()) << "the recording stopped for sleep stays stopped";
    // A second sleep finds nothing to stop.
    manager->handleSystemWillSleep();
    // The log is cumulative: the message from the first sleep is still there, so a count of 1
    // means the second sleep added none.
    EXPECT_EQ(log.texts().filter("Stopping recording before sleep").size(), 1);
    signOutAndSettle();
}
