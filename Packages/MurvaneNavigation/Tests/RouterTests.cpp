// The router: observed fields, the guard, the section and view-mode handlers, folders, the stack,
// sheets, opening destinations, activation and the tracker.
#include "MurvaneNavigation/Router.h"

#include "MurvanePlatform/Fakes/FakeSystemLog.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Turns each tracker call into one line of text in calls, in order of arrival, so a test can
// compare a whole sequence at once and also notice calls that should not have happened.
class RecordingTracker final : public NavigationTracker
{
public:
    QStringList calls;
    void didSelectTab(TabDestination tab) override { calls << "tab " + rawValue(tab); }
    void didPush(const PushDestination &d) override { calls << "push " + d.description(); }
    // The optional is empty when there was nothing to report, which is written as "nil".
    void didPop(const std::optional<PushDestination> &d) override { calls << "pop " + (d ? d->description() : "nil"); }
    void didPopToRoot() override { calls << "popToRoot"; }
    void didPresentSheet(const SheetDestination &s) override { calls << "sheet " + s.description(); }
    void didDismissSheet(const std::optional<SheetDestination> &s) override
    {
        calls << "dismissSheet " + (s ? s->description() : "nil");
    }
    void didPresentFullScreen(const FullScreenDestination &) override { calls << "fullScreen"; }
    void didDismissFullScreen(const std::optional<FullScreenDestination> &c) override
    {
        // Both branches of the conditional are plain character pointers, so the left operand has
        // to be a QString for + to compile. In didDismissSheet the description already makes the
        // conditional a QString.
        calls << QStringLiteral("dismissFullScreen ") + (c ? "cover" : "nil");
    }
    void didDeepLink(const Destination &d) override { calls << "deepLink " + d.description(); }
};

// Gives each test its own log, preferences and tracker. Members are built in declaration order, so
// each fake must stay declared before the scope object that takes it.
class RouterTest : public ::testing::Test
{
protected:
    // The tracker member has its initializer, so it exists before this body runs. Router holds it
    // weakly, and the fixture's shared pointer is what keeps it alive during the test.
    RouterTest() : scopedLog(log), scopedPreferences(preferences) { Router::setTracker(tracker); }
    // The tracker is static state of Router, so it is cleared here to keep it from carrying over
    // into the next test.
    ~RouterTest() override { Router::setTracker({}); }

    // Copies the texts at the time of the call; call it again after further operations to see
    // newer entries.
    QStringList logTexts() const
    {
        QStringList texts;
        for (const auto &entry : log.entries())
            texts << entry.text;
        return texts;
    }

    FakeSystemLog log;
    ScopedSystemLog scopedLog;
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    std::shared_ptr<RecordingTracker> tracker = std::make_shared<RecordingTracker>();
};

} // namespace

// Construction and destruction each log one line that begins with the router's description. The
// description is saved first because it is still needed after the router is gone.
TEST_F(RouterTest, IdentityAndLogging)
{
    auto router = std::make_unique<Router>();
    const QString description = router->debugDescription();
    EXPECT_TRUE(description.startsWith("Router[")) << description.toStdString();
    EXPECT_TRUE(description.endsWith(" - No Tab - Level: 0]"));
    // Takes the text after "[" up to the next space, which is the first group of the id and has 8
    // characters.
    EXPECT_EQ(description.section('[', 1).section(' ', 0, 0).size(), 8);
    EXPECT_EQ(log.entries().front().category, u"Navigation");
    EXPECT_EQ(logTexts(), QStringList{description + " initialized"});
    router.reset();
    EXPECT_EQ(logTexts().last(), description + " cleared");
}

TEST_F(RouterTest, SettersNotifyOnlyOnRealChanges)
{
    Router router;
    QSignalSpy spy(&router, &Router::selectedRecordingIdChanged);
    // The field starts empty, so setting it to empty is not a change.
    router.setSelectedRecordingId(std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    router.setSelectedRecordingId(QStringLiteral("r1"));
    router.setSelectedRecordingId(QStringLiteral("r1"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RouterTest, RefusedSectionChangeIsUndone)
{
    Router router;
    // The recap is selected before the guard is installed, so the test can show that a refused
    // section change leaves it alone.
    router.selectRecap(QStringLiteral("c1"));
    router.navigationGuard = [] { return false; };
    // Created after the set-up, so it counts only the signals of the refused change.
    QSignalSpy spy(&router, &Router::selectedSidebarSectionChanged);
    router.setSelectedSidebarSection(SidebarSection::notes);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::home);
    EXPECT_EQ(spy.count(), 2); // the change and the change back
    EXPECT_EQ(router.selectedRecapId(), QStringLiteral("c1"));
    EXPECT_EQ(router.presentation(), NotesPresentation::browse);
}

TEST_F(RouterTest, GuardedSelections)
{
    Router router;
    QStringList attempted;
    router.pendingTemplateRecorder = [&](const QString &id) { attempted << id; };
    // No guard is set yet, so this selection succeeds and gives the refused ones something to
    // leave untouched.
    router.selectTemplate(QStringLiteral("t0"));
    router.navigationGuard = [] { return false; };
    router.selectTemplate(QStringLiteral("T"));
    router.selectRecap(QStringLiteral("c"));
    // Only the refused template is recorded; the refused recap "c" is not.
    EXPECT_EQ(attempted, QStringList{"T"});
    EXPECT_EQ(router.selectedTemplateId(), QStringLiteral("t0"));
    EXPECT_FALSE(router.selectedRecapId());
    // Refused operations still log.
    EXPECT_TRUE(logTexts().last().endsWith(": selectRecap(_:) c"));

    // An empty function means no guard, so the selections below go through.
    router.navigationGuard = {};
    router.selectRecording(QStringLiteral("r"), true);
    EXPECT_EQ(router.pendingTranscriptRecordingId(), QStringLiteral("r"));
    // Selecting a recording clears the template selected before it.
    EXPECT_FALSE(router.selectedTemplateId());
    // Selecting the same recording again without the transcript withdraws the pending request,
    // although the selected id does not change.
    router.selectRecording(QStringLiteral("r"), false);
    EXPECT_FALSE(router.pendingTranscriptRecordingId());
}

// Lookup order is the section's key, the shared key, then list. "grid" is not a mode, so in the
// second row it is skipped and the shared "tiles" is used; in the last row both are skipped and
// list remains.
TEST_F(RouterTest, StoredViewModes)
{
    const struct
    {
        std::optional<QString> perSection;
        std::optional<QString> shared;
        NotesViewMode expected;
    } cases[] = {
            {std::nullopt, std::nullopt, NotesViewMode::list},
            {QStringLiteral("grid"), QStringLiteral("tiles"), NotesViewMode::tiles},
            {std::nullopt, QStringLiteral("tiles"), NotesViewMode::tiles},
            {QStringLiteral("timeline"), QStringLiteral("tiles"), NotesViewMode::timeline},
            {QStringLiteral("grid"), std::nullopt, NotesViewMode::list},
            {QStringLiteral("grid"), QStringLiteral("grid"), NotesViewMode::list},
    };
    for (const auto &c : cases) {
        // Both keys are removed first, because a row with no value would otherwise see the one
        // left by the row before.
        preferences.removeValue("app.view_mode.recaps");
        preferences.removeValue("app.notes_view_mode");
        if (c.perSection)
            preferences.setValue("app.view_mode.recaps", *c.perSection);
        if (c.shared)
            preferences.setValue("app.notes_view_mode", *c.shared);
        EXPECT_EQ(Router::storedViewMode(SidebarSection::recaps), c.expected);
    }
}

TEST_F(RouterTest, SectionChangeRestoresViewModeWithoutWritingIt)
{
    // Folders does not support timeline. Storing it anyway separates the stored mode from the
    // effective one and shows whether entering the section rewrites the key.
    preferences.setValue("app.view_mode.folders", QStringLiteral("timeline"));
    Router router;
    router.setSelectedSidebarSection(SidebarSection::notes);
    router.setViewMode(NotesViewMode::tiles);
    EXPECT_EQ(preferences.value("app.view_mode.notes"), QVariant(QStringLiteral("tiles")));
    router.setSelectedSidebarSection(SidebarSection::folders);
    EXPECT_EQ(router.viewMode(), NotesViewMode::timeline);
    // The unsupported mode is replaced only when it is read for display; viewMode() and the stored
    // value both remain timeline.
    EXPECT_EQ(router.effectiveViewMode(), NotesViewMode::list);
    EXPECT_EQ(preferences.value("app.view_mode.folders"), QVariant(QStringLiteral("timeline")));

    // On home the mode is stored under the notes section's key.
    router.setSelectedSidebarSection(SidebarSection::home);
    // Setting list first makes the following switch to timeline a real change, whatever mode home
    // started with.
    router.setViewMode(NotesViewMode::list);
    router.setViewMode(NotesViewMode::timeline);
    EXPECT_EQ(preferences.value("app.view_mode.notes"), QVariant(QStringLiteral("timeline")));
    EXPECT_EQ(router.effectiveViewMode(), NotesViewMode::list);
}

TEST_F(RouterTest, FoldersAndDetailOrigin)
{
    Router router;
    router.openFolder(QStringLiteral("f"), SidebarSection::notes, SidebarSection::folders);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    EXPECT_EQ(router.sectionBeforeFolder(), SidebarSection::folders);
    router.closeFolder();
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::folders);
    EXPECT_FALSE(router.sectionBeforeFolder());
    EXPECT_FALSE(router.selectedFolderId());

    // Shown in the section it was opened from, the folder leaves nothing to return to, so no
    // section is remembered.
    router.openFolder(QStringLiteral("f"), SidebarSection::notes, SidebarSection::notes);
    EXPECT_FALSE(router.sectionBeforeFolder());

    // The same return is run with two stored calendar modes: list ends in browse, tiles in detail.
    for (const auto &[mode, expected] : {std::pair{NotesViewMode::list, NotesPresentation::browse},
                                         std::pair{NotesViewMode::tiles, NotesPresentation::detail}}) {
        preferences.setValue("app.view_mode.calendar", rawValue(mode));
        // Leaves the calendar before the second round, so that returning is a real section change
        // that reads the mode just stored.
        router.setSelectedSidebarSection(SidebarSection::home);
        router.setDetailOrigin(Router::DetailOrigin::calendarEvent(QStringLiteral("e1")));
        router.returnToDetailOrigin();
        EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::calendar);
        EXPECT_EQ(router.selectedCalendarEventId(), QStringLiteral("e1"));
        EXPECT_EQ(router.presentation(), expected);
        EXPECT_FALSE(router.detailOrigin());
    }
}

TEST_F(RouterTest, ResetWithRefusingGuardClearsFolderAndTeamOnly)
{
    Router router;
    router.setSelectedSidebarSection(SidebarSection::notes);
    router.selectRecording(QStringLiteral("r"));
    router.setSelectedFolderId(QStringLiteral("f"));
    router.setSelectedTeamId(QStringLiteral("t"));
    router.openFullScreen();
    // Installed after the set-up, which would otherwise be refused as well.
    router.navigationGuard = [] { return false; };
    router.reset();
    EXPECT_EQ(router.selectedRecordingId(), QStringLiteral("r"));
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    EXPECT_FALSE(router.selectedFolderId());
    EXPECT_FALSE(router.selectedTeamId());
    EXPECT_EQ(router.presentation(), NotesPresentation::browse);
}

// Signals follow changes of state, while the tracker follows the operations asked for, so the two
// counts differ on purpose.
TEST_F(RouterTest, StackSheetsAndTracker)
{
    Router router;
    QSignalSpy stack(&router, &Router::navigationStackPathChanged);
    QSignalSpy sheet(&router, &Router::presentingSheetChanged);
    // The router has already logged its creation, so the later check compares against this count
    // instead of zero.
    const int logged = int(log.entries().size());
    router.pop();
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(int(log.entries().size()), logged);
    router.popToRoot();
    EXPECT_EQ(stack.count(), 1);

    const auto recap = PushDestination::recapDetail("c");
    router.push(recap);
    // The path equals the one push() just made, so there is no signal and no tracker entry. The
    // two signals counted come from popToRoot() and push().
    router.replace({recap});
    EXPECT_EQ(stack.count(), 2);
    router.pop();
    router.presentSheet(SheetDestination::globalChat());
    // The second presentation emits no signal but is recorded, which is why "sheet .globalChat"
    // appears twice in the expected calls.
    router.presentSheet(SheetDestination::globalChat());
    EXPECT_EQ(sheet.count(), 1);
    router.dismissSheet();
    // No sheet is left by now, so the tracker receives an empty optional, written as "dismissSheet
    // nil".
    router.dismissSheet();
    router.presentFullScreen(FullScreenDestination::placeholder());
    router.dismissFullScreen();
    router.selectTab(TabDestination::notes);
    EXPECT_EQ(tracker->calls,
              (QStringList{"popToRoot", "push .recapDetail(c)", "pop .recapDetail(c)", "sheet .globalChat",
                           "sheet .globalChat", "dismissSheet .globalChat", "dismissSheet nil", "fullScreen",
                           "dismissFullScreen cover", "tab notes"}));
    EXPECT_EQ(router.selectedTab(), TabDestination::notes);
}

TEST_F(RouterTest, ChildRoutersAndActivation)
{
    auto root = std::make_unique<Router>(0, TabDestination::notes);
    // With no tab passed, the child takes the root's identifier tab and a level one higher.
    std::unique_ptr<Router> child = root->childRouter();
    EXPECT_EQ(child->level(), 1);
    EXPECT_EQ(child->identifierTab(), TabDestination::notes);

    root->setActive();
    // Activating the child takes activity away from the root, and resigning gives it back without
    // another call on the root.
    child->setActive();
    EXPECT_FALSE(root->isActive());
    EXPECT_TRUE(child->isActive());
    child->resignActive();
    EXPECT_TRUE(root->isActive());

    child->push(PushDestination::recapDetail("c"));
    child->presentSheet(SheetDestination::permissions());
    // Drops the push and sheet entries, so the next comparison sees only what selectTab() causes.
    tracker->calls.clear();
    // The choice is applied to the root, and the child empties its own stack and sheet. That
    // clearing is not reported as a pop or a dismissal: "tab home" is the only entry.
    child->selectTab(TabDestination::home);
    EXPECT_EQ(root->selectedTab(), TabDestination::home);
    EXPECT_TRUE(child->navigationStackPath().isEmpty());
    EXPECT_FALSE(child->presentingSheet());
    EXPECT_EQ(tracker->calls, QStringList{"tab home"});

    // Its parent gone, the child's tab choice reaches no router and records nothing.
    root.reset();
    tracker->calls.clear();
    child->selectTab(TabDestination::notes);
    EXPECT_TRUE(tracker->calls.isEmpty());
}

TEST_F(RouterTest, NavigateAndDeepLinkOpen)
{
    Router router;
    const auto recording = Destination::push(PushDestination::recordingDetail("r"));
    // The router has not been activated, so the link changes nothing and is not recorded.
    router.deepLinkOpen(recording);
    EXPECT_FALSE(router.selectedRecordingId());
    EXPECT_TRUE(tracker->calls.isEmpty());

    // Tiles is stored for notes so that opening a recording ends in the detail presentation.
    preferences.setValue("app.view_mode.notes", QStringLiteral("tiles"));
    router.setActive();
    router.deepLinkOpen(recording);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    EXPECT_EQ(router.selectedRecordingId(), QStringLiteral("r"));
    EXPECT_FALSE(router.pendingTranscriptRecordingId());
    EXPECT_EQ(router.presentation(), NotesPresentation::detail);
    // The recording is opened by changing section and selection, so a deep link is recorded but no
    // push.
    EXPECT_EQ(tracker->calls, QStringList{"deepLink .push(.recordingDetail(r))"});

    // Moves away from notes to show that a recap, unlike a recording, opens without changing the
    // section.
    router.setSelectedSidebarSection(SidebarSection::calendar);
    router.navigate(Destination::push(PushDestination::recapDetail("c")));
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::calendar);
    EXPECT_EQ(router.selectedRecapId(), QStringLiteral("c"));

    // A refusal stops the whole operation: the section does not move to notes ahead of the refused
    // selection.
    Router guarded;
    guarded.navigationGuard = [] { return false; };
    guarded.navigate(recording);
    EXPECT_EQ(guarded.selectedSidebarSection(), SidebarSection::home);
    EXPECT_FALSE(guarded.selectedRecordingId());
    EXPECT_EQ(guarded.presentation(), NotesPresentation::browse);
}
