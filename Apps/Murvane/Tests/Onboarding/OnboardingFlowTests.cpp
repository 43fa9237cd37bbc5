// The step-by-step onboarding: the model's steps and end, the step frame's bar and events, the
// step screens' Continue (a press while a permission request runs is ignored), the step host's
// Back, the permission rows, and renders of every step and both row styles in light and dark.
#include "../Support/LiveChild.h"
#include <QScopeGuard>
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Views/Motion.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Onboarding/JourneyProgressBar.h"
#include "Murvane/Onboarding/OnboardingClips.h"
#include "Murvane/Onboarding/OnboardingFlowModel.h"
#include "Murvane/Onboarding/OnboardingStepFrame.h"
#include "Murvane/Onboarding/OnboardingStepViews.h"
#include "Murvane/Onboarding/OnboardingView.h"
#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/VideoBackgroundView.h"

#include "../Support/LiveChild.h"
#include "../Support/EventCapturingTool.h"

#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"
#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Gives the onboarding tests a fixed clock, an in-memory preferences store, an analytics tracker
// that captures events and a count of completion notices, so a flow can be driven and then read
// back. A test sets a step on the shared model, builds a frame, step screen or host on it, presses
// or goes back, and then checks the model's step, the captured events and the count. Answers to
// permission requests arrive through the event loop, so tests that need them wait. The fakes are
// declared before the model, so they are installed before it is made and removed after it is gone.
class OnboardingFlowTest : public ::testing::Test
{
protected:
    OnboardingFlowTest()
    {
        // The tracker is shared by the whole process. The fixture keeps its own pointer to the
        // tool, so captured events stay readable without going through the tracker.
        AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{tool}, true));
        // The returned observation is kept as a member because the handler captures this. It
        // counts notices rather than setting a flag, so a second completion shows up as 2.
        completions = NotificationCenter::defaultCenter().addObserver(
                GlobalViewModel::onboardingDidCompleteNotification, nullptr, nullptr,
                [this](const Notification &) { ++completed; });
    }
    // Runs before the members are destroyed, so the shared tracker is cleared for the next test
    // while this fixture's fakes are still in place.
    ~OnboardingFlowTest() override { AnalyticsTracker::setShared(nullptr); }

    // Returns the properties of the captured events whose meta.info equals the text, in the order
    // of the snapshot. Tests rely on that order when they read entry 1 as the later of two events.
    // No match gives an empty list, so callers assert the size before indexing.
    QList<QVariantMap> events(const QString &info)
    {
        QList<QVariantMap> found;
        for (const auto &[name, properties] : tool->snapshot()) {
            if (properties.value(QStringLiteral("meta.info")).toString() == info)
                found.append(properties);
        }
        return found;
    }

    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)};
    ScopedClock scopedClock{clock};
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences{preferences};
    std::shared_ptr<test::EventCapturingTool> tool = std::make_shared<test::EventCapturingTool>();
    NotificationCenter::Observation completions;
    int completed = 0;
    OnboardingFlowModel model{nullptr, nullptr};
};

// Creates the folder, with any missing parents, under the working directory of the test run. An
// existing folder is kept, and a later run overwrites images of the same name.
QString onboardingRenderFolder(const QString &area)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/rendered/onboarding/") + area;
    QDir().mkpath(folder);
    return folder;
}

// A parent carrying the look, so the rows and frames made inside it pick their colours from it.
std::unique_ptr<QWidget> onboardingHost(bool dark)
{
    // Sets the font for the whole application, not just this host, so text is measured with the
    // same font request in every test that builds a host.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    auto host = std::make_unique<QWidget>();
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x16, 0x18, 0x1E) : QColor(0xF6, 0xF6, 0xF8));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x20, 0x20, 0x20));
    host->setPalette(palette);
    host->setAutoFillBackground(true);
    // The host comes back hidden, unsized and without a layout: the caller sizes it, sizes or lays
    // out its children, and shows it. Widgets made with it as parent are deleted with it, which is
    // why tests create them with plain new.
    return host;
}

} // namespace

TEST_F(OnboardingFlowTest, ANewModelStartsAtRecordingInTheStandardOrder)
{
    const QList<OnboardingStep> expected{OnboardingStep::recording,     OnboardingStep::summary, OnboardingStep::integrations,
                                         OnboardingStep::templates,     OnboardingStep::multiplatform,
                                         OnboardingStep::reviews,       OnboardingStep::permissions};
    EXPECT_EQ(model.steps(), expected);
    EXPECT_EQ(model.currentStep(), OnboardingStep::recording);
    EXPECT_EQ(model.videoName(), QStringLiteral("onboarding_recording"));
    EXPECT_EQ(model.stepTitle(), localized(QStringLiteral("onboarding.macos.recording.title")));
    // Comparing with localized() alone would also pass if a lookup without a text handed the key
    // back, so the title must differ from its key too.
    EXPECT_NE(model.stepTitle(), QStringLiteral("onboarding.macos.recording.title")) << "the key has a text";
}

TEST_F(OnboardingFlowTest, RawValuesRoundTripAndUnknownTextGivesNothing)
{
    // Walks the enumerators by number from 0 up to permissions, so it relies on their values
    // having no gaps in that range. A step added inside the range is covered without a change
    // here.
    for (int i = 0; i <= int(OnboardingStep::permissions); ++i)
        EXPECT_EQ(OnboardingSteps::fromRawValue(OnboardingSteps::rawValue(OnboardingStep(i))), OnboardingStep(i));
    // A capital letter is enough to make the text unknown, and unknown text gives nullopt rather
    // than some default step.
    EXPECT_EQ(OnboardingSteps::fromRawValue(QStringLiteral("Recording")), std::nullopt);
    EXPECT_EQ(OnboardingSteps::fromRawValue(QString()), std::nullopt);
    EXPECT_EQ(OnboardingSteps::rawValue(OnboardingStep::integrations_setup), QStringLiteral("integrations_setup"));
}

TEST_F(OnboardingFlowTest, AdvanceAndBackFollowTheStandardOrder)
{
    // Each row sets its own starting step, so the rows do not depend on one another. The
    // permissions step plays murvane_background, unlike the other rows, whose clips are named
    // after the step.
    const struct
    {
        OnboardingStep from;
        OnboardingStep to;
        const char *video;
    } advances[] = {
            {OnboardingStep::recording, OnboardingStep::summary, "onboarding_summary"},
            {OnboardingStep::summary, OnboardingStep::integrations, "onboarding_integrations"},
            {OnboardingStep::integrations, OnboardingStep::templates, "onboarding_templates"},
            {OnboardingStep::reviews, OnboardingStep::permissions, "murvane_background"},
    };
    for (const auto &c : advances) {
        model.setCurrentStep(c.from);
        model.advance();
        EXPECT_EQ(model.currentStep(), c.to) << OnboardingSteps::rawValue(c.from).toStdString();
        EXPECT_EQ(model.videoName(), QLatin1String(c.video));
        EXPECT_EQ(model.stepTitle(), OnboardingSteps::title(c.to));
    }
    // Moving between steps must not announce completion; that belongs to advancing from the last
    // step.
    EXPECT_EQ(completed, 0);

    model.setCurrentStep(OnboardingStep::templates);
    // The argument is a position in the standard order. Templates is at position 3, so going back
    // from 3 lands on position 2, integrations.
    model.goBack(3);
    EXPECT_EQ(model.currentStep(), OnboardingStep::integrations);
    EXPECT_EQ(model.videoName(), QStringLiteral("onboarding_integrations"));
    // No step before the first: nothing moves.
    model.goBack(0);
    // The model still stands at integrations, position 2, yet goBack(0) leaves it there: the
    // position passed in decides, not the current step.
    EXPECT_EQ(model.currentStep(), OnboardingStep::integrations);

    model.setCurrentStep(OnboardingStep::multiplatform);
    EXPECT_EQ(model.stepTitle(), localized(QStringLiteral("onboarding.macos.multiplatform.title")));
    EXPECT_EQ(model.videoName(), QStringLiteral("onboarding_multiplatform"));
}

TEST_F(OnboardingFlowTest, TheLastStepCompletesAndARepeatKeepsTheFirstSignInTime)
{
    model.setCurrentStep(OnboardingStep::permissions);
    // Checks the starting state, so that the true values below can be put down to advance().
    EXPECT_FALSE(OnboardingFlags::onboardingCompleted().value());
    model.advance();
    EXPECT_TRUE(GlobalViewModel::onboardingCompleted().value());
    EXPECT_TRUE(OnboardingFlags::onboardingCompleted().value()) << "the shared completion flag";
    EXPECT_EQ(completed, 1);
    // Completing does not move the model off the last step, which is why the same call can be
    // repeated below.
    EXPECT_EQ(model.currentStep(), OnboardingStep::permissions);
    const std::optional<QDateTime> first = WalkthroughStorage::firstAuthDate();
    ASSERT_TRUE(first.has_value());

    // The clock moves between the two completions so that a rewritten sign-in time would differ
    // from the first. With the clock standing still, the comparison below would hold either way.
    clock.advance(3600);
    model.advance();
    EXPECT_TRUE(GlobalViewModel::onboardingCompleted().value());
    // A repeat posts the notice again, while the stored time stays as it was. Observers therefore
    // have to cope with more than one completion.
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(WalkthroughStorage::firstAuthDate(), first);

    // A step outside the list ends at once.
    model.setCurrentStep(OnboardingStep::integrations_setup);
    model.advance();
    EXPECT_EQ(completed, 3);
}

TEST_F(OnboardingFlowTest, TheFrameBarAndIndexFollowTheCurrentStep)
{
    // The bar counts from 0 and the event index from 1: templates gives segment 3 and index 4. A
    // step outside the standard order gives -1 and 0, which means no segment and no place.
    const struct
    {
        OnboardingStep current;
        int segment;
        int index;
    } cases[] = {
            {OnboardingStep::recording, 0, 1},     {OnboardingStep::summary, 1, 2},     {OnboardingStep::integrations, 2, 3},
            {OnboardingStep::templates, 3, 4},     {OnboardingStep::permissions, 6, 7}, {OnboardingStep::integrations_setup, -1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OnboardingStepFrame::progressSegment(c.current), c.segment);
        EXPECT_EQ(OnboardingStepFrame::appearanceIndex(c.current), c.index);
        const auto segments = JourneyProgressBar::segments(7, c.segment, 1.0, 300);
        ASSERT_EQ(segments.size(), 7);
        int full = 0;
        for (const auto &segment : segments)
            full += segment.fill > 0 ? 1 : 0;
        // Segments up to and including the current one have some fill. Segment 2 gives 3 filled
        // ones out of 7, and -1 gives none.
        EXPECT_EQ(full, c.segment + 1) << OnboardingSteps::rawValue(c.current).toStdString();
    }
}

// The frame is made for templates while the model stands at summary, so the checks can tell which
// of the two each value comes from.
TEST_F(OnboardingFlowTest, TheFrameRecordsAppearanceAndContinueForItsOwnStep)
{
    model.setCurrentStep(OnboardingStep::summary);
    int continued = 0;
    auto host = onboardingHost(true);
    // The callback holds a reference to the counter, which is declared before the host and so
    // outlives the frame that the host owns.
    auto *frame = new OnboardingStepFrame({.model = &model, .step = OnboardingStep::templates, .onContinue = [&] { ++continued; }},
                                          host.get());
    host->resize(900, 640);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), test::kHangGuardMs));
    const auto appear = events(QStringLiteral("Onboarding Step Appear"));
    ASSERT_EQ(appear.size(), 1);
    EXPECT_EQ(appear[0].value(QStringLiteral("onboarding_step")), QStringLiteral("templates"));
    // The name in the event is the frame's own step, but the index follows the model: summary
    // gives 2, where templates would have given 4. The bar's segment 1 comes from the model in the
    // same way.
    EXPECT_EQ(appear[0].value(QStringLiteral("onboarding_step_index")).toInt(), 2);
    EXPECT_EQ(frame->findChild<JourneyProgressBar *>(QStringLiteral("journeyProgressBar"))->currentSegment(), 1);

    frame->findChild<PrimaryButton *>(QStringLiteral("onboardingContinue"))->click();
    EXPECT_EQ(continued, 1);
    const auto forward = events(QStringLiteral("Continue Onboarding Step"));
    ASSERT_EQ(forward.size(), 1);
    EXPECT_EQ(forward[0].value(QStringLiteral("action")), QStringLiteral("forward"));
    // The Continue event carries the action but no index, unlike the appearance event.
    EXPECT_FALSE(forward[0].contains(QStringLiteral("onboarding_step_index")));

    // Without the bar (the film's permissions stage) the footer holds only the button.
    auto *bare = new OnboardingStepFrame({.model = &model, .step = OnboardingStep::permissions, .showProgressBar = false}, host.get());
    // findChild also returns hidden children, so a null result shows that the bar was not built,
    // rather than merely hidden.
    EXPECT_EQ(bare->findChild<JourneyProgressBar *>(QStringLiteral("journeyProgressBar")), nullptr);
}

TEST_F(OnboardingFlowTest, ContinueWhileTheMicrophoneRequestRunsActsOnce)
{
    auto host = onboardingHost(true);
    OnboardingStepView *view = OnboardingStepView::make(&model, OnboardingStep::recording, host.get());
    ASSERT_NE(view, nullptr);
    // The three presses follow one another without the event loop running in between, so the
    // second and third arrive while the first press's request is still open.
    view->continuePressed();
    view->continuePressed();
    view->continuePressed();
    ASSERT_TRUE(test::waitUntil([&] { return model.currentStep() != OnboardingStep::recording; }, 5000));
    // Leaves time for a second advance that might still be queued. Without this wait the check
    // could pass at summary just before the model moved on to integrations.
    QTest::qWait(50);
    EXPECT_EQ(model.currentStep(), OnboardingStep::summary) << "a repeated press must not skip a step";
}

TEST_F(OnboardingFlowTest, ALateAnswerDoesNotMoveAFlowThatWentOn)
{
    auto host = onboardingHost(true);
    model.setCurrentStep(OnboardingStep::templates);
    OnboardingStepView *view = OnboardingStepView::make(&model, OnboardingStep::templates, host.get());
    view->continuePressed();
    // The user went back before the calendar answer came.
    model.setCurrentStep(OnboardingStep::integrations);
    ASSERT_TRUE(test::waitUntil([&] {
        // The answer may be recorded as a result or as an error depending on the machine, so
        // either one counts, and exactly one is expected. Waiting for the event matters: checking
        // the step earlier would prove nothing about a late answer.
        return events(QStringLiteral("Calendar Permission Result")).size() + events(QStringLiteral("Calendar Permission Error")).size() == 1;
    }, 5000)) << "the calendar request is answered";
    EXPECT_EQ(model.currentStep(), OnboardingStep::integrations);

    // The same screen is pressed again after its first request was answered. This shows that the
    // guard against repeated presses is released even when the answer did not move the flow.
    model.setCurrentStep(OnboardingStep::templates);
    view->continuePressed();
    ASSERT_TRUE(test::waitUntil([&] { return model.currentStep() == OnboardingStep::multiplatform; }, 5000));
}

TEST_F(OnboardingFlowTest, ThePermissionsStepFinishesOnceWithThePermissionStates)
{
    preferences.setValue(QString::fromLatin1("murvane.permissions.microphoneGrantConfirmed"), true);
    auto host = onboardingHost(true);
    model.setCurrentStep(OnboardingStep::permissions);
    OnboardingStepView *view = OnboardingStepView::make(&model, OnboardingStep::permissions, host.get());
    view->continuePressed();
    view->continuePressed();
    // Checked straight after the presses with no wait, so finishing has to happen within the press
    // itself. The second press adds neither a completion nor an event.
    EXPECT_EQ(completed, 1);
    const auto finish = events(QStringLiteral("Finish Permissions Step"));
    ASSERT_EQ(finish.size(), 1);
    EXPECT_EQ(finish[0].value(QStringLiteral("action")), QStringLiteral("finish"));
    // This test stores no tap permission, and the state is reported as denied. The other three are
    // checked for presence alone, so their values are free to differ between machines.
    EXPECT_EQ(finish[0].value(QStringLiteral("permission_audio_tap")), QStringLiteral("denied"));
    EXPECT_TRUE(finish[0].contains(QStringLiteral("permission_microphone")));
    EXPECT_TRUE(finish[0].contains(QStringLiteral("permission_calendar")));
    EXPECT_TRUE(finish[0].contains(QStringLiteral("permission_notifications")));
    EXPECT_FALSE(finish[0].contains(QStringLiteral("onboarding_step")));
}

TEST_F(OnboardingFlowTest, TheHostShowsBackFromTheSecondStepAndGoesBackOne)
{
    const struct
    {
        OnboardingStep step;
        bool back;
    } cases[] = {{OnboardingStep::recording, false}, {OnboardingStep::summary, true}, {OnboardingStep::permissions, true},
                 {OnboardingStep::integrations_setup, false}};
    // Back needs a step before the current one. Recording is the first, and integrations_setup is
    // not in the list, so neither shows the button.
    for (const auto &c : cases)
        EXPECT_EQ(OnboardingView::showsBackButton(c.step), c.back);

    auto host = onboardingHost(true);
    model.setCurrentStep(OnboardingStep::templates);
    auto *view = new OnboardingView(&model, host.get());
    host->resize(988, 720);
    // The host has no layout, so the view does not follow its size and has to be resized
    // separately.
    view->resize(988, 720);
    host->show();
    view->goBack();
    EXPECT_EQ(model.currentStep(), OnboardingStep::integrations);
    ASSERT_TRUE(test::waitUntil([&] { return test::liveChild<OnboardingStepView>(view, QStringLiteral("onboardingStep_integrations")) != nullptr; }, 1000));
    auto back = events(QStringLiteral("Go Back Onboarding"));
    ASSERT_EQ(back.size(), 1);
    // The event names the step arrived at, integrations, not templates, which was left. It is
    // therefore recorded after the model has moved.
    EXPECT_EQ(back[0].value(QStringLiteral("onboarding_step")), QStringLiteral("integrations"));

    // Outside the list nothing moves, and the event still names the step.
    model.setCurrentStep(OnboardingStep::integrations_setup);
    view->goBack();
    EXPECT_EQ(model.currentStep(), OnboardingStep::integrations_setup);
    // For a step outside the list the host shows no step screen at all, so the earlier one must be
    // gone too.
    EXPECT_EQ(test::liveChild<OnboardingStepView>(view, QString()), nullptr);
    back = events(QStringLiteral("Go Back Onboarding"));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].value(QStringLiteral("onboarding_step")), QStringLiteral("integrations_setup"));
}

// Whether the permission's row offers its button (else it shows the granted mark).
// The button of the permission's row, found by the row's name.
QPushButton *grantButton(PermissionsView &view, PermissionRow row)
{
    // Carries out pending deleteLater calls first. Otherwise the search by name could return a row
    // that has been replaced but not yet deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<std::pair<PermissionRow, QString>> names{
            {PermissionRow::microphone, QStringLiteral("mic")},
            {PermissionRow::systemAudio, QStringLiteral("system_audio")},
            {PermissionRow::calendar, QStringLiteral("calendar")},
            {PermissionRow::notifications, QStringLiteral("notifications")},
            {PermissionRow::speakerNames, QStringLiteral("speaker_names")}};
    QString name;
    for (const auto &[each, eachName] : names)
        if (each == row)
            name = eachName;
    auto *shown = view.findChild<QWidget *>(QStringLiteral("permissionRow_") + name);
    return shown ? shown->findChild<QPushButton *>(QStringLiteral("permissionGrant")) : nullptr;
}

bool showsButton(PermissionsView &view, PermissionRow row)
{
    QPushButton *grant = grantButton(view, row);
    // Visibility is asked relative to the view, so the answer does not depend on the window being
    // on screen. A button that exists but is hidden counts as not offered.
    return grant && grant->isVisibleTo(&view);
}

// The permission rows the view shows.
int shownRows(const PermissionsView &view)
{
    // Rows waiting for deletion would still be found by name and counted twice, so they are
    // deleted before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(view.findChildren<QWidget *>(QRegularExpression(QStringLiteral("^permissionRow_"))).size());
}

TEST_F(OnboardingFlowTest, PermissionRowsReadTheirStatesWithoutBlocking)
{
    // Stored before the view is made, because the check right after show() expects the value to
    // have been read already.
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), true);
    auto host = onboardingHost(false);
    auto *view = new PermissionsView(analytics::Placement::settings, PermissionsView::Style::settings, host.get());
    host->show();
    // The stored tap state is read at once; the bus and sound server answers arrive later.
    EXPECT_FALSE(showsButton(*view, PermissionRow::systemAudio));
    ASSERT_TRUE(test::waitUntil([&] { return !view->model().isRefreshing(); }, 4000));
    // Without the speaker names row the settings style has the same four rows as onboarding.
    EXPECT_EQ(shownRows(*view), 4);
    // The microphone's state depends on the machine running the test, so the button is compared
    // with the model's own answer instead of a fixed value.
    EXPECT_EQ(showsButton(*view, PermissionRow::microphone), !view->model().isGranted(PermissionRow::microphone));

    // A refusal of the tap permission leaves its row with the button.
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), false);
    view->model().refreshStates();
    // Checked without waiting for the refresh to end: the tap state comes from the preferences
    // store and is applied within the call.
    EXPECT_TRUE(showsButton(*view, PermissionRow::systemAudio));
}

TEST_F(OnboardingFlowTest, TheSpeakerNamesRowAsksThroughItsPrePromptOnce)
{
    using Style = PermissionRowsModel::Style;
    // The fifth row needs both conditions, the settings style and availability. Onboarding keeps
    // four rows even where speaker names are available.
    const struct
    {
        Style style;
        bool available;
        int rows;
    } visibility[] = {{Style::onboarding, false, 4}, {Style::onboarding, true, 4}, {Style::settings, false, 4}, {Style::settings, true, 5}};
    for (const auto &c : visibility) {
        const QList<PermissionRow> rows = PermissionRowsModel::visibleRows(c.style, c.available);
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows.contains(PermissionRow::speakerNames), c.rows == 5);
    }

    FakeWorkspace workspace;
    // Installed before the view is made, and declared before the host so that the view is
    // destroyed while the fake workspace is still in place.
    ScopedWorkspace scopedWorkspace(workspace);
    auto host = onboardingHost(false);
    auto *layout = new QVBoxLayout(host.get());
    auto *view = new PermissionsView(analytics::Placement::settings, PermissionsView::Style::settings, true, host.get());
    layout->addWidget(view);
    host->show();
    ASSERT_TRUE(test::waitUntil([&] { return !view->model().isRefreshing(); }, 4000));
    EXPECT_EQ(shownRows(*view), 5);
    EXPECT_TRUE(showsButton(*view, PermissionRow::speakerNames));
    PermissionRowsModel &rows = view->model();

    // Not asked yet: the button only shows the pre-prompt; nothing is stored or turned on.
    EXPECT_FALSE(rows.requestAccessibility());
    EXPECT_FALSE(PermissionRowsModel::accessibilityAsked());
    EXPECT_FALSE(SpeakerNamesDefaults::speakerNamesFromApps());
    EXPECT_FALSE(rows.isAwaitingAccessibilityAnswer());
    grantButton(*view, PermissionRow::speakerNames)->click();
    // The host is the one top-level widget so far, so a second one shows that the prompt has
    // opened.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::topLevelWidgets().size() > 1; }, 2000)) << "the pre-prompt is shown";

    // Continue: stored, speaker names on (recorded once), the answer awaited.
    rows.confirmPrePrompt();
    EXPECT_TRUE(PermissionRowsModel::accessibilityAsked());
    EXPECT_TRUE(SpeakerNamesDefaults::speakerNamesFromApps());
    EXPECT_TRUE(rows.isAwaitingAccessibilityAnswer());
    ASSERT_EQ(events(QStringLiteral("Toggle Speaker Names")).size(), 1);
    EXPECT_EQ(events(QStringLiteral("Toggle Speaker Names"))[0].value(QStringLiteral("action")), QStringLiteral("enable"));

    // The next refresh learns the outcome once.
    workspace.setAccessibilityEnabled(true);
    // The awaited answer is settled by a refresh that reads the workspace. The awaiting flag must
    // then be cleared, since it is what makes a refresh record a result.
    rows.refreshStates();
    ASSERT_TRUE(test::waitUntil([&] { return !rows.isRefreshing(); }, 4000));
    EXPECT_FALSE(rows.isAwaitingAccessibilityAnswer());
    EXPECT_TRUE(rows.isGranted(PermissionRow::speakerNames));
    EXPECT_FALSE(showsButton(*view, PermissionRow::speakerNames));
    auto results = events(QStringLiteral("Accessibility Permission Result"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].value(QStringLiteral("action")), QStringLiteral("grant"));
    EXPECT_EQ(results[0].value(QStringLiteral("permission")), QStringLiteral("accessibility"));
    rows.refreshStates();
    ASSERT_TRUE(test::waitUntil([&] { return !rows.isRefreshing(); }, 4000));
    // Nothing is awaited by now, so a further refresh reads the same granted state without
    // recording it again.
    EXPECT_EQ(events(QStringLiteral("Accessibility Permission Result")).size(), 1);

    // Asked before: the button goes to the settings straight away; speaker names were on already.
    workspace.setAccessibilityEnabled(false);
    EXPECT_TRUE(rows.requestAccessibility());
    EXPECT_TRUE(rows.isAwaitingAccessibilityAnswer());
    // The second request set the awaiting flag again, so this refresh records a second result. The
    // workspace is off by now, which makes that result a deny.
    rows.refreshStates();
    ASSERT_TRUE(test::waitUntil([&] { return !rows.isRefreshing(); }, 4000));
    results = events(QStringLiteral("Accessibility Permission Result"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].value(QStringLiteral("action")), QStringLiteral("deny"));
    // Speaker names were already on, so the second request records no further toggle.
    EXPECT_EQ(events(QStringLiteral("Toggle Speaker Names")).size(), 1);
}

namespace {

// The share of an image's pixels in `area` that are light (the film's white cards, the rows'
// texts), against the dark backdrop.
double onboardingLightShare(const QImage &image, const QRect &area)
{
    // Clipped to the image so that no pixel outside it is read. An area that misses the image
    // becomes empty; the loops then do nothing and the result is 0 without a division by zero.
    const QRect inside = area.intersected(image.rect());
    qint64 light = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            light += QColor(image.pixel(x, y)).lightness() > 150 ? 1 : 0;
    }
    // The result lies between 0 and 1. The conversion to double comes before the division, since
    // whole-number division would round nearly every share down to 0.
    return inside.isEmpty() ? 0 : double(light) / (qint64(inside.width()) * inside.height());
}

} // namespace

// Every step's clip name has a drawn clip; each pass of a scene fades in and out (a pass's end
// never jumps into the next one's start), a loop holds whole passes, and with reduced motion the
// scene stands still, whole.
TEST(OnboardingClipsTiming, EveryStepHasAClipWhosePassesFadeAndLoop)
{
    for (OnboardingStep step : OnboardingSteps::standardOrder()) {
        const QList<OnboardingClips::Clip> &all = OnboardingClips::clips();
        const auto clip = std::find_if(all.cbegin(), all.cend(), [&](const OnboardingClips::Clip &candidate) {
            return candidate.name == OnboardingSteps::videoName(step);
        });
        ASSERT_NE(clip, all.cend()) << OnboardingSteps::rawValue(step).toStdString();
        const double pass = clip->sceneLength;
        ASSERT_GT(pass, 0);
        const double loop = OnboardingClips::loopLength(*clip);
        EXPECT_GE(loop, pass);
        // std::remainder measures the signed distance to the nearest multiple, so a rounding error
        // on either side stays near 0. With a pass of 8, a loop a hair under 24 gives a tiny
        // negative number, where fmod would give almost 8.
        EXPECT_NEAR(std::remainder(loop, pass), 0, 1e-9) << "whole passes";
        if (!clip->filmTimes && !clip->praiseCards)
            continue; // the backdrop alone
        // A pass starts invisible, is fully shown at its middle and has almost gone 0.02 before
        // its end, so the jump back to the start of the scene is not seen.
        EXPECT_EQ(OnboardingClips::sceneOpacity(*clip, 0, false), 0);
        EXPECT_EQ(OnboardingClips::sceneOpacity(*clip, pass / 2, false), 1);
        EXPECT_LT(OnboardingClips::sceneOpacity(*clip, pass - 0.02, false), 0.1);
        // Time wraps at the end of a pass: one second into the second pass shows the same moment
        // as one second into the first.
        EXPECT_NEAR(OnboardingClips::sceneTime(*clip, pass + 1, false), OnboardingClips::sceneTime(*clip, 1, false), 1e-9);
        if (clip->filmTimes) {
            // A film scene plays a stretch of the film, so its time is offset by the start of that
            // stretch. The stretch must be as long as the pass, or the scene would be cut short or
            // run past its end.
            EXPECT_NEAR(OnboardingClips::sceneTime(*clip, 1, false), clip->filmTimes->first + 1, 1e-9);
            EXPECT_NEAR(clip->filmTimes->second - clip->filmTimes->first, pass, 1e-9);
        }
        EXPECT_EQ(OnboardingClips::sceneOpacity(*clip, 0, true), 1) << "held still, shown";
        // Under reduced motion the moment shown does not depend on the time passed in, and the
        // opacity is 1 even at 0, where a moving scene would be invisible.
        EXPECT_EQ(OnboardingClips::sceneTime(*clip, 0, true), OnboardingClips::sceneTime(*clip, 3, true));
    }
}

// A step that comes fades in over 0.3 s (ease-in-out) on the shared clock; under reduced motion it
// is there at once.
TEST_F(OnboardingFlowTest, ANewStepFadesIn)
{
    // This local clock hides the fixture's clock of the same name. The scheduler is built on it,
    // so advancing the scheduler leaves the fixture's clock alone.
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    auto host = onboardingHost(true);
    model.setCurrentStep(OnboardingStep::recording);
    auto *view = new OnboardingView(&model, host.get());
    host->resize(988, 720);
    view->resize(988, 720);
    host->show();
    const double fade = OnboardingView::stepFadeSeconds;
    // The step changes after the view is shown, so summary arrives as a new step. It is looked up
    // without waiting, which means the view swaps screens within the call.
    model.setCurrentStep(OnboardingStep::summary);
    QWidget *step = test::liveChild<OnboardingStepView>(view, QStringLiteral("onboardingStep_summary"));
    ASSERT_TRUE(step) << "the summary step was not shown";
    // No time has passed on the manual scheduler, so the opacity is exactly 0. A real timer might
    // already have ticked.
    EXPECT_EQ(Motion::opacity(step), 0.0) << "the step jumped in";
    scheduler.advance(fade / 2);
    // Ease-in-out is symmetric, so half the time gives about half the opacity. The bounds 0.2 and
    // 0.8 leave room for where the ticks fall.
    EXPECT_GT(Motion::opacity(step), 0.2) << "the step should be part-way in";
    EXPECT_LT(Motion::opacity(step), 0.8) << "the step should be part-way in";
    // One sixtieth of a second more than the rest of the fade, so the last tick falls past the
    // end: 0.15 + 0.15 + 0.017 is about 0.317, against a fade of 0.3.
    scheduler.advance(fade / 2 + 1.0 / 60);
    EXPECT_EQ(Motion::opacity(step), 1.0);
    EXPECT_EQ(step->graphicsEffect(), nullptr) << "the faded-in step should draw on its own again";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    // The provider is shared by the whole process. The guard resets it even when an ASSERT below
    // returns early, so later tests do not run with reduced motion.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    model.setCurrentStep(OnboardingStep::templates);
    step = test::liveChild<OnboardingStepView>(view, QStringLiteral("onboardingStep_templates"));
    ASSERT_TRUE(step) << "the templates step was not shown";
    // The scheduler is not advanced after this change, so full opacity here cannot come from a
    // finished fade.
    EXPECT_EQ(Motion::opacity(step), 1.0) << "reduced motion shows the step at once";
}

// Each step plays over a background of its own, at the window's full size and at the room a 1280
// by 800 screen leaves at 1.5: six of the seven steps were an empty dark page with a title, since
// no clip of theirs existed and the background showed nothing without one.
TEST_F(OnboardingFlowTest, RendersEveryStepAndBothRowStyles)
{
    ManualScheduler scheduler;
    // Puts the clips under manual time, so the moment grabbed does not depend on how fast the
    // machine runs.
    ScopedScheduler scopedScheduler(scheduler);
    const QString steps = onboardingRenderFolder(QStringLiteral("steps"));
    for (const QSize size : {QSize(988, 720), QSize(853, 500)}) {
        for (OnboardingStep step : OnboardingSteps::standardOrder()) {
            const std::string name = OnboardingSteps::rawValue(step).toStdString();
            auto host = onboardingHost(true);
            model.setCurrentStep(step);
            auto *view = new OnboardingView(&model, host.get());
            host->resize(size);
            view->resize(size);
            host->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), test::kHangGuardMs));
            auto *video = view->findChild<VideoBackgroundView *>();
            ASSERT_TRUE(video);
            EXPECT_TRUE(video->viewModel()->hasPlayer()) << name << ": a clip to play";
            EXPECT_TRUE(video->viewModel()->isPlaying()) << name;
            // Into the pass: the scene has come in.
            scheduler.advance(2.5);
            const QImage image = host->grab().toImage();
            const QRect scene = OnboardingClips::sceneArea(QRectF(view->rect())).toRect();
            // The permission rows are light text on a dark card; the scenes are white cards.
            const double least = step == OnboardingStep::permissions ? 0.003 : 0.01;
            EXPECT_GT(onboardingLightShare(image, scene), least) << name << " at " << size.width() << "x" << size.height()
                                                      << ": the page above the title shows something";
            const QString raw = OnboardingSteps::rawValue(step);
            // The full size keeps the plain step name and the small one adds its size, as in
            // summary-853x500.png, so the second pass does not overwrite the first.
            const QString file = size.width() == 988 ? raw : QStringLiteral("%1-%2x%3").arg(raw).arg(size.width()).arg(size.height());
            EXPECT_TRUE(image.save(steps + QLatin1Char('/') + file + QStringLiteral(".png")));
        }
    }
    const QString rows = onboardingRenderFolder(QStringLiteral("permission-rows"));
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), true);
    for (bool dark : {false, true}) {
        for (auto style : {PermissionsView::Style::onboarding, PermissionsView::Style::settings}) {
            auto host = onboardingHost(dark);
            if (style == PermissionsView::Style::onboarding) {
                QPalette palette = host->palette();
                // Rows in the onboarding style are drawn on the same dark background in both the
                // light and dark runs, so the host's own window colour is replaced.
                palette.setColor(QPalette::Window, QColor(22, 26, 38));
                host->setPalette(palette);
            }
            auto *layout = new QVBoxLayout(host.get());
            auto *view = new PermissionsView(analytics::Placement::settings, style, true, host.get());
            layout->addWidget(view);
            host->resize(620, 480);
            host->show();
            // The grab must come after the states have arrived, or the picture could show rows
            // that are still being refreshed.
            ASSERT_TRUE(test::waitUntil([&] { return !view->model().isRefreshing(); }, 4000));
            const QString name = QStringLiteral("%1-%2.png").arg(style == PermissionsView::Style::onboarding ? "onboarding" : "settings",
                                                                dark ? "dark" : "light");
            EXPECT_TRUE(host->grab().save(rows + QLatin1Char('/') + name));
        }
    }
}

// Every permission row's symbol, and every symbol found drawn as the stand-in ring in a walk of the
// views, is drawn from the icon theme: the system audio and notification rows, the import window's
// Upload and Minimize buttons, the notes' timeline mode and the regenerate chips showed the empty
// ring that stands in for a symbol the theme has no icon for.
TEST(ViewSymbols, EverySymbolTheViewsDrawIsInTheIconTheme)
{
    // A symbol nobody maps draws the stand-in ring.
    const QImage ring = Symbols::image(QStringLiteral("no.such.symbol"), 36, Qt::black);
    // Each symbol is drawn at the ring's size and colour, because images that differ in either
    // would compare as different whatever they show.
    for (const char *symbol : {"mic.fill", "waveform", "calendar", "bell.badge.fill", "person.2",
                               // The import window's header, stages, notices and corner; the notes'
                               // timeline mode and block handle; the copilot's back chip; copying a
                               // chat; the regenerate chips.
                               "waveform.badge.plus", "waveform.circle", "text.word.spacing", "person.2.fill", "clock",
                               "exclamationmark.triangle.fill", "arrow.up.circle.fill",
                               "arrow.down.right.and.arrow.up.left", "plus.circle", "chart.bar.doc.horizontal",
                               "chevron.backward", "doc.on.clipboard", "circle.grid.3x3.fill",
                               "arrow.trianglehead.2.counterclockwise", "cloud", "checkmark.square.fill", "square",
                               "circle", "tray.and.arrow.down.fill", "person"}) {
        SCOPED_TRACE(symbol);
        EXPECT_FALSE(Symbols::themeIconName(QString::fromUtf8(symbol)).isEmpty());
        // A mapped name is not enough: the theme may have no icon under it, and the ring is drawn
        // then. Comparing the pictures covers that case as well.
        EXPECT_NE(Symbols::image(QString::fromUtf8(symbol), 36, Qt::black), ring);
    }
}

// A 1280 by 800 screen at a scale of 1.5 holds a window of about 853 by 510 points under its title
// bar: the permissions step's controls (each row's Allow and Continue) stay inside it.
TEST_F(OnboardingFlowTest, ThePermissionsStepKeepsItsControlsInASmallWindow)
{
    const QString folder = onboardingRenderFolder(QStringLiteral("small-window"));
    for (bool dark : {false, true}) {
        auto host = onboardingHost(dark);
        model.setCurrentStep(OnboardingStep::permissions);
        auto *view = new OnboardingView(&model, host.get());
        host->resize(853, 510);
        view->resize(host->size());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), test::kHangGuardMs));
        auto *step = test::liveChild<OnboardingStepView>(view, QString());
        ASSERT_TRUE(step);
        auto *permissions = step->findChild<PermissionsView *>();
        ASSERT_TRUE(permissions);
        ASSERT_TRUE(test::waitUntil([&] { return !permissions->model().isRefreshing(); }, 4000));
        // Lets layout work posted by the last refresh take effect before any position or height is
        // measured.
        QCoreApplication::processEvents();
        int shown = 0;
        for (QAbstractButton *button : view->findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(host.get()))
                continue;
            ++shown;
            // The button's corner is mapped into the host's coordinates, since its own position is
            // relative to its direct parent. The whole rectangle must fit: a button 40 high placed
            // at 480 would reach past the height of 510.
            const QRect place(button->mapTo(host.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(host->rect().contains(place))
                    << button->text().toStdString() << " at " << place.x() << "," << place.y() << " " << place.width()
                    << "x" << place.height();
        }
        // Without this count the loop would also pass if no button were shown at all.
        EXPECT_GE(shown, 2) << "an Allow button and Continue at least";
        // Each row's title and explanation keep the height of their lines: pressed together they
        // overlapped and were cut at the bottom.
        for (QLabel *label : permissions->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(host.get()) || label->text().isEmpty())
                continue;
            // A wrapping label's height depends on its width, so it is asked about the width it
            // actually got. Other labels have one natural height, given by the size hint.
            const int needs = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needs) << label->text().toStdString() << (dark ? " (dark)" : " (light)");
        }
        EXPECT_TRUE(host->grab().save(folder + (dark ? QStringLiteral("/permissions-dark.png") : QStringLiteral("/permissions-light.png"))));
    }
}
