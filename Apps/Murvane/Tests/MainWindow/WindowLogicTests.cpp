// The main window's rules as tables: screen choice, stored layout, search state, keyboard
// commands with their events, the profile menu, dropped files, the settings category, the divider
// and the update address; and the dark look of onboarding never stored as the user's choice.
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/MainWindow/HelperCardRoom.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/MainWindow/PanelDivider.h"
#include "Murvane/MainWindow/ProfileMenuOverlay.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/MainWindow/UpdateRequiredView.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

namespace {

// Shared ground for the WindowLogic tests: a pinned program version, one router for all states a
// test makes, and two recorders that catch the toasts and addresses the state would otherwise send
// to the screen or the browser. Tests advance the scheduler by hand, so delays are stepped through
// and not waited for.
class WindowLogic : public WindowTest
{
protected:
    // The version override is static, so it applies to every state made in the test. "Seen" and
    // "unseen" updates below are therefore always measured against 3.6.0.
    WindowLogic() { AuthorizedViewState::setCurrentVersionStringForTesting(QStringLiteral("3.6.0")); }
    // Clearing the override keeps 3.6.0 from leaking into tests that run later in the same
    // process.
    ~WindowLogic() override { AuthorizedViewState::setCurrentVersionStringForTesting(std::nullopt); }

    // A test passes only the collaborators it cares about. A router it passes is kept, but
    // showToast and openUrl are always overwritten, so a test cannot supply its own. The callbacks
    // capture the fixture, so the state must not outlive it; a local in the test body does not.
    std::unique_ptr<AuthorizedViewState> makeState(AuthorizedViewState::Collaborators c = {})
    {
        if (!c.router)
            c.router = &router;
        // The toast's last text is dropped: tests compare only the failure flag and, if they wish,
        // the title.
        c.showToast = [this](bool failure, const QString &title, const QString &) { toasts.append({failure, title}); };
        c.openUrl = [this](const QUrl &url) { opened.append(url); };
        return std::make_unique<AuthorizedViewState>(std::move(c));
    }

    // States hold a pointer to this router, so a test can drive it directly and see the state
    // react, or the other way round.
    Router router;
    QList<std::pair<bool, QString>> toasts;
    QList<QUrl> opened;
};

} // namespace

// screenFor is a pure function of four values, so each row stands alone and needs no window.
TEST_F(WindowLogic, ScreenFollowsTheRootState)
{
    using S = GlobalViewModel::State;
    using V = MainView::Screen;
    struct Case
    {
        S state;
        bool authorized, onboarding;
        V screen;
        // The stored session still being read at the start.
        bool waiting = false;
    };
    // Onboarding needs both the root state and authorization: the first row has an onboarding
    // model but no authorization and still shows sign-in. The main state wins over a leftover
    // onboarding model. Waiting changes only the rows that would show sign-in, turning them into
    // launching, so a returning user does not see sign-in flash by; authorized rows come out the
    // same with or without it.
    const Case cases[] = {{S::onboardng, false, true, V::signIn},   {S::onboardng, true, false, V::signedIn},
                          {S::onboardng, true, true, V::onboarding}, {S::mainView, true, true, V::signedIn},
                          {S::mainView, false, false, V::signIn},
                          {S::mainView, false, false, V::launching, true},
                          {S::onboardng, false, true, V::launching, true},
                          {S::mainView, true, false, V::signedIn, true},
                          {S::onboardng, true, true, V::onboarding, true}};
    for (const Case &c : cases)
        EXPECT_EQ(MainView::screenFor(c.state, c.authorized, c.onboarding, c.waiting), c.screen)
                << int(c.state) << c.authorized << c.onboarding << c.waiting;
}

// The room a card over the window asks of its content (global frames; the content 0,100 800x600).
TEST(HelperCardRoom, TheContentStartsBelowACardThatLiesOverIt)
{
    // In half-open terms the content covers x 0 to 800 and y 100 to 700. The cards that miss it
    // stop short of these edges or start just past them.
    const QRect content(0, 100, 800, 600);
    struct Case
    {
        const char *name;
        QRect card;
        int room;
    };
    // The room is the card's lower edge plus a gap of 8, less the content's top. The first card
    // ends at 116 + 80 = 196, giving 104; the hanging one ends at 120, giving 28. The card
    // touching the left edge overlaps by one column (-355 + 356 = 1), and that is enough to count.
    // The tall card would ask for 700 + 8 - 100 = 608 and is held to half the height, 300. Without
    // an overlap the answer is 0, not a negative number.
    const QList<Case> cases{
            {"over the top right", QRect(428, 116, 356, 80), 196 + 8 - 100},
            {"hanging from above the content", QRect(200, 20, 400, 100), 8 + 20},
            {"beside it, left", QRect(-400, 116, 356, 80), 0},
            {"beside it, right", QRect(801, 116, 356, 80), 0},
            {"above it", QRect(428, 10, 356, 80), 0},
            {"below it", QRect(428, 701, 356, 80), 0},
            {"touching its left edge", QRect(-355, 116, 356, 80), 196 + 8 - 100},
            {"as tall as the content: half at most", QRect(428, 100, 356, 600), 300},
            {"empty", QRect(428, 116, 0, 80), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HelperCardRoom::roomBelow(c.card, content), c.room) << c.name;
}

// Two states made one after the other over the same preferences stand for two runs of the program.
// The inner scope ends the first run before the second reads what it left.
TEST_F(WindowLogic, LayoutComesBackFromThePreferences)
{
    {
        auto state = makeState();
        EXPECT_FALSE(state->sidebarCollapsed());
        EXPECT_EQ(state->sidebarWidth(), 200);
        EXPECT_EQ(state->listingWidth(), 275);
        EXPECT_TRUE(state->lastCheckedUpdatesVersion().isEmpty());
        // A missing key does not stay missing: an explicit empty list has been written by now.
        EXPECT_EQ(preferences.value(AuthorizedViewState::lastCheckedUpdatesVersionKey), QVariant(QVariantList()));
        EXPECT_TRUE(state->hasUnseenUpdates());
        // In each call in these tests, false goes with collapsing an open sidebar and true with
        // opening a collapsed one.
        state->toggleSidebar(false);
    }
    EXPECT_EQ(preferences.value(AuthorizedViewState::sidebarCollapsedKey), QVariant(true));
    // A value that is not a number must fall back to the default width of 275, not turn into 0.
    preferences.setValue(AuthorizedViewState::listingWidthKey, QStringLiteral("wide"));
    EXPECT_EQ(makeState()->listingWidth(), 275);
    // 400 lies beyond the 350 used as the upper limit in the divider table further down, which
    // makes it a fair probe for clamping on load.
    preferences.setValue(AuthorizedViewState::listingWidthKey, 400.0);
    auto state = makeState();
    EXPECT_TRUE(state->sidebarCollapsed());
    // The width follows the collapsed flag: 52 for the collapsed strip, 200 when open.
    EXPECT_EQ(state->sidebarWidth(), 52);
    EXPECT_EQ(state->listingWidth(), 400) << "a stored number is used unclamped";
}

// The window reads the seen versions as a list of texts: anything else reads as the empty list,
// which is stored in its place, and the current version's updates then count as unseen.
TEST_F(WindowLogic, AStoredUpdatesVersionListOfAnotherTypeReadsAsEmpty)
{
    // This is the fixture's 3.6.0. Taking it from the state's own function keeps the rows right if
    // the fixture's version moves.
    const QString current = AuthorizedViewState::currentVersionString();
    struct Case
    {
        const char *name;
        QVariant stored;
        QStringList read;
    };
    // One wrong element voids the whole list: the first row holds the current version beside a
    // number and still reads as empty, so that version counts as unseen again. A bare text is not
    // promoted to a list of one. Both a variant list of texts and a native text list are accepted.
    const QList<Case> cases{
            {"a list with a number in it", QVariantList{current, 7}, {}},
            {"a single text", current, {}},
            {"a number", 3, {}},
            {"a list of texts", QVariantList{QStringLiteral("3.1.0"), current}, {QStringLiteral("3.1.0"), current}},
            {"a text list", QStringList{current}, {current}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The value is written before the state is made, because each row tests what a fresh start
        // makes of it.
        preferences.setValue(AuthorizedViewState::lastCheckedUpdatesVersionKey, c.stored);
        auto state = makeState();
        EXPECT_EQ(state->lastCheckedUpdatesVersion(), c.read);
        // Unseen equals empty only because both readable rows contain the current version; a row
        // without it would need its own expected value.
        EXPECT_EQ(state->hasUnseenUpdates(), c.read.isEmpty());
        if (c.read.isEmpty()) {
            EXPECT_EQ(preferences.value(AuthorizedViewState::lastCheckedUpdatesVersionKey), QVariant(QVariantList()))
                    << "the empty list is not stored in place of what could not be read";
        }
    }
}

// Follows the updates row of the profile menu through everything its action does: close the menu,
// mark the version as seen, open the page and record one event.
TEST_F(WindowLogic, UpdatesVersionsKeepTheLastFive)
{
    // Five versions, the most that are kept, and none of them the current one. The next addition
    // therefore has to push one out.
    preferences.setValue(AuthorizedViewState::lastCheckedUpdatesVersionKey,
                         QVariantList{QStringLiteral("3.1.0"), QStringLiteral("3.2.0"), QStringLiteral("3.3.0"),
                                      QStringLiteral("3.4.0"), QStringLiteral("3.5.0")});
    auto state = makeState();
    EXPECT_TRUE(state->hasUnseenUpdates());
    // A copy of the items, which keeps the iterator below valid even though the action changes the
    // state the list was built from.
    auto items = state->profileMenuItems();
    auto updates = std::find_if(items.begin(), items.end(), [](const auto &item) { return item.id == QLatin1String("updates"); });
    ASSERT_NE(updates, items.end());
    EXPECT_TRUE(updates->showsDot);
    state->setShowProfileMenu(true);
    // The results are checked without advancing the scheduler: unlike the account and sign-out
    // rows, this one acts at once.
    updates->action();
    EXPECT_FALSE(state->showProfileMenu());
    // 3.6.0 goes on the end and the oldest entry, 3.1.0, falls off the front, so the order from
    // oldest to newest has to be kept.
    EXPECT_EQ(state->lastCheckedUpdatesVersion(),
              QStringList({QStringLiteral("3.2.0"), QStringLiteral("3.3.0"), QStringLiteral("3.4.0"),
                           QStringLiteral("3.5.0"), QStringLiteral("3.6.0")}));
    EXPECT_FALSE(state->hasUnseenUpdates());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().path(), QStringLiteral("/updates"));
    const auto events = eventsNamed(QStringLiteral("app_navigation"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().value(QStringLiteral("meta.info")), QStringLiteral("Open Updates"));
    EXPECT_EQ(events.first().value(QStringLiteral("tab")), QStringLiteral("updates"));
    // The key has to be absent, not merely empty.
    EXPECT_FALSE(events.first().contains(QStringLiteral("feature")));
    // Again in the same version: nothing written.
    preferences.removeValue(AuthorizedViewState::lastCheckedUpdatesVersionKey);
    // The stored key was removed just before, so a write of any kind would bring it back. The
    // state still holds 3.6.0 in memory and must return early.
    state->markCurrentVersionChecked();
    EXPECT_FALSE(preferences.contains(AuthorizedViewState::lastCheckedUpdatesVersionKey));
}

// Actions that lead out of the menu close it first and do their work 0.1 s later; the support row
// instead keeps it open for its submenu. Each block checks both sides of that delay.
TEST_F(WindowLogic, ProfileMenuItemsAndTheirActions)
{
    // Counts the requests instead of ending a session, so both "too early" and "twice" would show.
    int signOuts = 0;
    auto state = makeState({.requestSignOut = [&signOuts] { ++signOuts; }});
    QStringList ids;
    for (const auto &item : state->profileMenuItems())
        ids.append(item.id);
    EXPECT_EQ(ids, QStringList({QStringLiteral("settings"), QStringLiteral("account"), QStringLiteral("div-links"),
                                QStringLiteral("community"), QStringLiteral("updates"), QStringLiteral("support"),
                                QStringLiteral("div-signout"), QStringLiteral("signout")}));
    // Builds the list anew on each call, so it reflects the state at that moment. An unknown id
    // gives a default item, not a failure, so ids must match the list checked above.
    auto item = [&](const char *id) {
        for (const auto &entry : state->profileMenuItems()) {
            if (entry.id == QLatin1String(id))
                return entry;
        }
        return AuthorizedViewState::MenuItem{};
    };
    EXPECT_TRUE(item("signout").isDestructive);
    EXPECT_EQ(item("community").assetIcon, QStringLiteral("slack-16"));

    state->setShowProfileMenu(true);
    // The menu closes within the call, while the sheet waits for the scheduler.
    item("account").action();
    EXPECT_FALSE(state->showProfileMenu());
    EXPECT_FALSE(router.presentingSheet().has_value()) << "0.1 s after the menu closed";
    scheduler.advance(0.1);
    ASSERT_TRUE(router.presentingSheet().has_value());
    EXPECT_EQ(router.presentingSheet()->category, QStringLiteral("account"));

    state->setShowProfileMenu(true);
    // Support opens a level deeper, so closing the menu here would take the submenu's parent away.
    item("support").action();
    EXPECT_TRUE(state->showProfileMenu());
    EXPECT_TRUE(state->showSupportSubmenu());
    // Choosing in the submenu closes both levels at once; the form then follows after the same 0.1
    // s.
    state->supportMenuItems().first().action();
    EXPECT_FALSE(state->showProfileMenu());
    EXPECT_FALSE(state->showSupportSubmenu());
    EXPECT_FALSE(state->showSupportWebForm());
    scheduler.advance(0.1);
    EXPECT_TRUE(state->showSupportWebForm());

    state->setShowProfileMenu(true);
    // Both levels are opened directly, so the next call tests the setter itself and not a menu
    // action.
    state->setShowSupportSubmenu(true);
    state->setShowProfileMenu(false);
    EXPECT_FALSE(state->showSupportSubmenu()) << "closing the menu closes the submenu";
    EXPECT_EQ(state->profileMenuBottomInset(), 52);

    // The delay holds even though the menu is already closed at this point.
    item("signout").action();
    EXPECT_EQ(signOuts, 0) << "never signs out directly";
    scheduler.advance(0.1);
    EXPECT_EQ(signOuts, 1);
}

// Runs one long sequence of commands, checking the router after each step, then compares the
// recorded events in order. Adding or moving a command therefore also changes the expected table
// near the end.
TEST_F(WindowLogic, KeyboardCommandsActOnTheRouterAndRecordTheirEvents)
{
    // Captured by reference, so changing it later is seen by the state already made; team
    // membership has to be asked for at each key press.
    bool hasTeam = false;
    auto state = makeState({.hasTeam = [&hasTeam] { return hasTeam; }});
    int askBar = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(
        AuthorizedViewState::focusAskBarNotification, nullptr, nullptr, [&askBar](const Notification &) { ++askBar; });

    // On the home section the chat command only asks the ask bar to take the focus, through a
    // notification. It neither navigates nor records an event.
    router.setSelectedSidebarSection(SidebarSection::home);
    state->openAIChat();
    EXPECT_EQ(askBar, 1);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::home);
    EXPECT_TRUE(eventsNamed(QStringLiteral("app_navigation")).isEmpty());

    router.setSelectedSidebarSection(SidebarSection::notes);
    router.selectRecording(QStringLiteral("r1"));
    // Key 1 leads to the section that is already showing. It still has an effect, because it drops
    // the selected recording.
    state->switchToSectionKey(1);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    EXPECT_FALSE(router.selectedRecordingId().has_value());
    // Key 7 exists only for users with a team. The same key is pressed again once hasTeam is true,
    // which shows that only the team made the difference.
    state->switchToSectionKey(7);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes) << "no team: nothing";
    hasTeam = true;
    state->switchToSectionKey(7);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::teamFolders);
    state->switchToSectionKey(0);
    // The second chat command from home stays on home again. Of the three in this test only the
    // one from the calendar navigates, so the table holds a single "Open AI Chat".
    state->openAIChat();
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::home);
    // Set on the router directly, so the state takes no part in it and the table below has no row
    // for this step.
    router.setSelectedSidebarSection(SidebarSection::calendar);
    state->openAIChat();
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::chat);
    // Twice, so that both directions are recorded: the sidebar starts open, giving "close" first
    // and "open" second.
    state->toggleSidebarAction();
    state->toggleSidebarAction();
    state->openSettings(QStringLiteral("summary"));
    // The recording chosen earlier was dropped by key 1, yet the command still records its event.
    state->dismissSelection();

    // The window's own events (the router's tracker records its own navigation events beside them).
    const QStringList ours = {QStringLiteral("Switch to Notes"), QStringLiteral("Switch to Home"), QStringLiteral("Open AI Chat"),
                              QStringLiteral("Toggle Sidebar"), QStringLiteral("Open Settings"), QStringLiteral("Dismiss Selection")};
    // Keeps only events with one of the titles above and the main screen. The switch made by key 7
    // has no title in that list, so it is not compared.
    QList<QVariantMap> events;
    for (const QVariantMap &event : eventsNamed(QStringLiteral("app_navigation"))) {
        if (ours.contains(event.value(QStringLiteral("meta.info")).toString()) && event.value(QStringLiteral("screen")) == QStringLiteral("main"))
            events.append(event);
    }
    // An empty optional means the event must not carry that key at all.
    struct Expected
    {
        const char *info, *introduced;
        std::optional<QString> tab;
        const char *action;
        std::optional<QString> metadata;
    };
    const Expected expected[] = {
        {"Switch to Notes", "3.0.0", QStringLiteral("recordings"), "select", QStringLiteral("keyboard")},
        {"Switch to Home", "3.5.0", QStringLiteral("home"), "select", QStringLiteral("keyboard")},
        {"Open AI Chat", "3.0.0", QStringLiteral("chat"), "select", std::nullopt},
        {"Toggle Sidebar", "3.1.0", std::nullopt, "close", QStringLiteral("sidebar")},
        {"Toggle Sidebar", "3.1.0", std::nullopt, "open", QStringLiteral("sidebar")},
        {"Open Settings", "3.0.0", QStringLiteral("settings"), "select", std::nullopt},
        {"Dismiss Selection", "3.0.0", std::nullopt, "close", QStringLiteral("keyboard")},
    };
    // Stops the test on a mismatch, since the loop below indexes the events by position and would
    // run past a shorter list.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t index = 0; index < std::size(expected); ++index) {
        const QVariantMap &event = events.at(qsizetype(index));
        const Expected &e = expected[index];
        EXPECT_EQ(event.value(QStringLiteral("meta.info")), QString::fromLatin1(e.info));
        EXPECT_EQ(event.value(QStringLiteral("meta.introduced_in")), QString::fromLatin1(e.introduced)) << e.info;
        EXPECT_EQ(event.value(QStringLiteral("screen")), QStringLiteral("main"));
        EXPECT_EQ(event.value(QStringLiteral("placement")), QStringLiteral("main"));
        EXPECT_EQ(event.value(QStringLiteral("action")), QString::fromLatin1(e.action)) << e.info;
        EXPECT_EQ(event.contains(QStringLiteral("tab")), e.tab.has_value()) << e.info;
        EXPECT_EQ(event.contains(QStringLiteral("metadata")), e.metadata.has_value()) << e.info;
        // Five keys are in every event: title, introduced version, screen, placement and action.
        // "Open AI Chat" adds a tab, making 6; "Switch to Notes" adds a tab and metadata, making
        // 7. Comparing the size catches a key nobody expected.
        EXPECT_EQ(event.size(), 5 + (e.tab ? 1 : 0) + (e.metadata ? 1 : 0)) << e.info;
    }
    ASSERT_TRUE(router.presentingSheet().has_value());
    // The state hands the name over as given. Turning "summary" into the recording category is the
    // work of SettingsSheetWrapper::initialCategory, tested below.
    EXPECT_EQ(router.presentingSheet()->category, QStringLiteral("summary")) << "passed on unchanged";
}

// Each dismissal removes one layer only, the topmost. The test stacks search, detail and selection
// and takes them off one by one.
TEST_F(WindowLogic, EscapeClosesSearchThenDetailThenSelection)
{
    QStringList searched;
    int resets = 0;
    auto state = makeState({.search = [&](const QString &text) { searched.append(text); }, .resetSearch = [&] { ++resets; }});
    // One character is too short: no search is started and nothing is presented. The second
    // character brings both.
    state->setSearchText(QStringLiteral("a"));
    EXPECT_TRUE(searched.isEmpty());
    EXPECT_FALSE(state->isSearchPresented());
    state->setSearchText(QStringLiteral("ab"));
    EXPECT_EQ(searched, QStringList{QStringLiteral("ab")});
    EXPECT_TRUE(state->isSearchPresented());
    EXPECT_TRUE(state->isSearchFieldFocused());
    state->setSearchText(QStringLiteral("a"));
    EXPECT_TRUE(state->isSearchPresented()) << "presentation unchanged going back to one character";

    // With the search still presented, this puts an open detail and a selection beneath it, so the
    // first dismissal has all the layers to choose from.
    router.setSelectedSidebarSection(SidebarSection::notes);
    router.selectRecording(QStringLiteral("r1"));
    router.openFullScreen();
    // Takes the search layer alone: the text is cleared, but the recording stays selected.
    state->dismissSelection();
    EXPECT_FALSE(state->isSearchPresented());
    EXPECT_TRUE(state->searchText().isEmpty());
    EXPECT_EQ(router.selectedRecordingId(), QStringLiteral("r1"));
    // Read before the second dismissal, because that call changes it. If the router was showing
    // the detail, leaving it costs one more dismissal before the selection goes; otherwise the
    // second call already clears it.
    const NotesPresentation before = router.presentation();
    state->dismissSelection();
    if (before == NotesPresentation::detail) {
        EXPECT_EQ(router.presentation(), NotesPresentation::browse);
        EXPECT_EQ(router.selectedRecordingId(), QStringLiteral("r1")) << "leaving the detail keeps the selection";
        state->dismissSelection();
    }
    EXPECT_FALSE(router.selectedRecordingId().has_value());
}

// The steps build on one another: focus from one block is what the next releases. In
// toolbarFocusChanged the first argument is whether the field has the focus, the second whether a
// mouse click gave it; the result says whether the field may keep it.
TEST_F(WindowLogic, SearchFieldFocusRules)
{
    auto state = makeState();
    // Tab or the window's first focus: given up at once.
    EXPECT_FALSE(state->toolbarFocusChanged(true, false));
    // Refused focus must not be remembered either, or a later click in the content would try to
    // release it.
    EXPECT_FALSE(state->toolbarSearchFocused());
    // A mouse click keeps the focus without presenting the search.
    EXPECT_TRUE(state->toolbarFocusChanged(true, true));
    EXPECT_TRUE(state->toolbarSearchFocused());
    EXPECT_FALSE(state->isSearchPresented());
    // A click in the content releases it; an empty presented search closes.
    int resigned = 0;
    QObject::connect(state.get(), &AuthorizedViewState::resignSearchFocusRequested, [&resigned] { ++resigned; });
    // Presented with no text while the field still has the focus from the mouse click. One click
    // in the content therefore has two things to undo.
    state->setSearchPresented(true);
    state->clickReleased();
    EXPECT_EQ(resigned, 1);
    EXPECT_FALSE(state->isSearchPresented());
    state->clickReleased();
    EXPECT_EQ(resigned, 1) << "nothing while the field has no focus";
    // Ctrl+K: the request is taken by the focus and presents the search.
    state->toolbarFocusChanged(false, false);
    // Leaves a pending request behind. The next focus gain uses it up, which is why the same
    // arguments that were refused at the start are accepted here.
    state->focusSearch();
    EXPECT_TRUE(state->searchFocusRequested());
    EXPECT_TRUE(state->toolbarFocusChanged(true, false));
    EXPECT_FALSE(state->searchFocusRequested());
    EXPECT_TRUE(state->isSearchPresented());
    EXPECT_TRUE(state->isSearchFieldFocused());
}

// Each round collapses the sidebar, opens it again and looks at the digest key. The key is removed
// between rounds where "nothing stored" is expected, so that any write shows up as its presence.
TEST_F(WindowLogic, NarrowWindowRuleHidesTheDigestWhenTheSidebarOpens)
{
    // Captured by reference, so later rounds can widen the window or take it away without a new
    // state.
    std::optional<double> width = 1100;
    auto state = makeState({.keyWindowWidth = [&width] { return width; }});
    router.setSelectedSidebarSection(SidebarSection::notes);
    router.setViewMode(NotesViewMode::timeline);
    // The rule concerns the timeline only. If the router were not really in it, the rounds below
    // would prove nothing, so the test stops here.
    ASSERT_EQ(router.effectiveViewMode(), NotesViewMode::timeline);
    state->setSidebarCollapsed(true);
    state->toggleSidebar(true); // opening in a 1100-wide window hides the digest
    EXPECT_FALSE(state->sidebarCollapsed());
    EXPECT_EQ(preferences.value(AuthorizedViewState::notesDigestVisibleKey), QVariant(false));
    preferences.removeValue(AuthorizedViewState::notesDigestVisibleKey);
    state->toggleSidebar(false); // collapsing never touches the panels
    EXPECT_FALSE(preferences.contains(AuthorizedViewState::notesDigestVisibleKey));
    // With the digest already hidden, opening the sidebar must not flip it back to visible.
    preferences.setValue(AuthorizedViewState::notesDigestVisibleKey, false);
    state->setSidebarCollapsed(true);
    state->toggleSidebar(true);
    EXPECT_EQ(preferences.value(AuthorizedViewState::notesDigestVisibleKey), QVariant(false)) << "false stays false";
    // The list has no digest beside it to make room for, so the same width of 1100 triggers
    // nothing.
    router.setViewMode(NotesViewMode::list);
    preferences.removeValue(AuthorizedViewState::notesDigestVisibleKey);
    state->setSidebarCollapsed(true);
    state->toggleSidebar(true);
    EXPECT_FALSE(preferences.contains(AuthorizedViewState::notesDigestVisibleKey)) << "list mode stores nothing";
    router.setViewMode(NotesViewMode::timeline);
    preferences.removeValue(AuthorizedViewState::notesDigestVisibleKey);
    // 1120 is wide enough for both panels while 1100 was not: the limit lies between these two.
    width = 1120;
    state->setSidebarCollapsed(true);
    state->toggleSidebar(true);
    EXPECT_FALSE(preferences.contains(AuthorizedViewState::notesDigestVisibleKey));
    // With no window to measure, the sidebar must still open and the choice must still be stored.
    width.reset();
    state->setSidebarCollapsed(true);
    state->toggleSidebar(true);
    EXPECT_FALSE(state->sidebarCollapsed());
    EXPECT_EQ(preferences.value(AuthorizedViewState::sidebarCollapsedKey), QVariant(false));

    // Starts from the open sidebar of the last round, so the collapse is a real change.
    state->handleCollapseRequest();
    EXPECT_TRUE(state->sidebarCollapsed());
}

// First the file check by itself, then a state that takes drops: what it holds, which toast it
// shows and when it turns further files away.
TEST_F(WindowLogic, DroppedFilesMustBeReadableFilesOfAnAcceptedType)
{
    QTemporaryDir dir;
    // Creates a real file in the temporary directory, since the check looks at the disk and not
    // just at the name. The directory and its files go when the test ends.
    auto make = [&dir](const QString &name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        return QUrl::fromLocalFile(dir.filePath(name));
    };
    // The upper-case ending shows that the type is compared without regard to case.
    const QUrl upper = make(QStringLiteral("Meeting.MP3"));
    const QUrl text = make(QStringLiteral("notes.txt"));
    // A folder whose name ends like an audio file: the ending alone must not be enough.
    QDir(dir.path()).mkdir(QStringLiteral("folder.mp3"));
    const QUrl folder = QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder.mp3")));
    // Has an accepted ending but is never created.
    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.wav")));

    struct Case
    {
        QUrl url;
        bool accepted;
    };
    // The last row has the right ending too, but is not a local file.
    const Case cases[] = {{upper, true},
                          {text, false},
                          {folder, false},
                          {missing, false},
                          {QUrl(QStringLiteral("https://example.com/a.mp3")), false}};
    for (const Case &c : cases)
        EXPECT_EQ(AuthorizedViewState::isAcceptedImportFile(c.url), c.accepted) << c.url.toString().toStdString();

    bool importActive = false;
    auto state = makeState({.importUIActive = [&importActive] { return importActive; }});
    // A refused drop gives a failure toast and leaves the sheet without a file.
    state->acceptDroppedFile(folder, false);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.first().first) << "failure toast";
    EXPECT_FALSE(state->droppedImportFile().has_value());

    // The second argument says that several files were dropped. This one is still taken, and the
    // toast only informs about the rest.
    state->acceptDroppedFile(upper, true);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_FALSE(toasts.last().first) << "the multiple-files toast is a success toast";
    EXPECT_EQ(state->droppedImportFile(), upper);
    const auto events = eventsNamed(QStringLiteral("app_recording"));
    // Two drops, one event: the refused folder recorded nothing.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().value(QStringLiteral("metadata")), QStringLiteral("drop"));
    EXPECT_EQ(events.first().value(QStringLiteral("feature")), QStringLiteral("audio_import"));
    // While the sheet holds a file, further drops are refused and the sheet keeps its file.
    EXPECT_FALSE(state->canAcceptDrop(1));
    // An acceptable file, so the only reason to refuse it is the one already held.
    state->acceptDroppedFile(make(QStringLiteral("other.wav")), false);
    EXPECT_EQ(state->droppedImportFile(), upper);
    // Lets go of the held file, so that the next refusals come from their own causes: an import
    // under way, a drop of no files, and an open import sheet.
    state->clearDroppedImportFile();
    importActive = true;
    EXPECT_FALSE(state->canAcceptDrop(1));
    importActive = false;
    EXPECT_FALSE(state->canAcceptDrop(0));
    state->setShowImportSheet(true);
    EXPECT_FALSE(state->canAcceptDrop(1));
}

// The profile menu's card: 220 wide, rows 28 high and dividers 9, 2 apart, inside 4 of padding;
// the sign-out row in the application's red, the unseen-updates dot in red at the row's end.
TEST_F(WindowLogic, TheProfileMenuCardsRowsAndColours)
{
    // Nothing has been marked as seen in this fresh state, so the updates row has its dot.
    auto state = makeState();
    ProfileMenuCard empty;
    EXPECT_EQ(empty.sizeHint(), QSize(220, 8)) << "an empty card is its padding alone";
    ProfileMenuCard card;
    card.setItems(state->profileMenuItems());
    // Six buttons and two dividers, seven gaps, the padding above and below.
    EXPECT_EQ(card.sizeHint(), QSize(220, 6 * 28 + 2 * 9 + 7 * 2 + 2 * 4));
    // The sizes have to be settled before rendering: the sign-out area below is measured from the
    // card's height.
    card.resize(card.sizeHint());
    const QImage image = renderWidget(card, QStringLiteral("profile-menu-card"));
    // Looks for one matching pixel in the area, with a range per channel and not an exact colour,
    // because smoothed edges blend with the background. The bounds are inclusive, as QRect's right
    // and bottom name the last pixel inside.
    const auto hasColour = [&image](const QRect &area, const std::function<bool(const QColor &)> &test) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (test(image.pixelColor(x, y)))
                    return true;
            }
        }
        return false;
    };
    // The sign-out row is the last one; its label starts 36 from the row's leading edge.
    const QRect signOut(4 + 36, card.height() - 4 - 28, 60, 28);
    EXPECT_TRUE(hasColour(signOut, [](const QColor &c) { return c.red() > 200 && c.green() < 120 && c.blue() < 110; }))
            << "the sign-out label is not drawn in the destructive red";
    // The updates row (the fifth row: after three buttons and a divider) ends in the red dot.
    const int updatesTop = 4 + 3 * (28 + 2) + (9 + 2);
    // The dot is 6 across, 10 in from the row's end, so x is 200. It is centred in the row: (28 -
    // 6) / 2 = 11, so y is 116.
    const QRect dot(220 - 4 - 10 - 6, updatesTop + 11, 6, 6);
    EXPECT_TRUE(hasColour(dot, [](const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }))
            << "no red dot at the end of the updates row";
}

// The account menu fades in and out, ease-out over 0.12 s; while it fades out, clicks reach the
// window beneath, and the support submenu never comes back by itself when the menu reopens.
TEST_F(WindowLogic, TheProfileMenuOverlayFadesInAndOut)
{
    auto state = makeState();
    // Declared after the state, so it is destroyed first and takes the overlay with it while the
    // state the overlay points to still exists.
    QWidget host;
    host.resize(800, 600);
    // Added before the overlay and therefore below it. childAt gives the topmost child at a point,
    // which stands here for the widget a click would reach.
    auto *beneath = new QWidget(&host);
    beneath->setGeometry(host.rect());
    auto *overlay = new ProfileMenuOverlay(state.get(), &host);
    overlay->setGeometry(host.rect());
    host.show();
    QCoreApplication::processEvents();
    // A point clear of the menu's card, so childAt finds the overlay itself and not something
    // inside it.
    const QPoint outside(600, 100);
    EXPECT_TRUE(overlay->isHidden()) << "closed at first";
    EXPECT_EQ(host.childAt(outside), beneath);

    state->setShowProfileMenu(true);
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(Motion::opacity(overlay), 0.0) << "it starts transparent";
    EXPECT_EQ(host.childAt(outside), overlay) << "the click catcher takes clicks at once";
    // Half of the 0.12 s. A linear fade would give 0.5 here, which the check rules out.
    scheduler.advance(0.06);
    const double halfway = Motion::opacity(overlay);
    EXPECT_GT(halfway, 0.5) << "eased out: more than half-way at half the time";
    EXPECT_LT(halfway, 1.0);
    scheduler.advance(0.1); // a frame past the end
    EXPECT_EQ(Motion::opacity(overlay), 1.0) << "opaque once the 0.12 s are over";

    // The submenu is open as the menu closes, which sets up the check at the end that it does not
    // return on reopening.
    state->setShowSupportSubmenu(true);
    state->setShowProfileMenu(false);
    EXPECT_TRUE(overlay->isVisible()) << "it fades out before it goes";
    EXPECT_EQ(host.childAt(outside), beneath) << "while it fades out, clicks reach the window beneath";
    scheduler.advance(0.2);
    EXPECT_TRUE(overlay->isHidden()) << "gone after the 0.12 s fade";

    // Reopened while it fades out: it comes back from where it was, without the submenu.
    state->setShowProfileMenu(true);
    scheduler.advance(0.2);
    state->setShowProfileMenu(false);
    // Half-way through the fade-out, so the reopening interrupts a running animation.
    scheduler.advance(0.06);
    state->setShowProfileMenu(true);
    // Long enough for the abandoned fade-out to have ended as well. If its ending still hid the
    // overlay, the next check would fail.
    scheduler.advance(0.2);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(Motion::opacity(overlay), 1.0);
    EXPECT_EQ(host.childAt(outside), overlay);
    const auto cards = overlay->findChildren<ProfileMenuCard *>();
    // Both cards exist whether shown or not, so it is their visibility that has to be counted.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](const ProfileMenuCard *card) { return card->isVisible(); }),
              1)
            << "only the profile menu, not the support submenu";
}

TEST_F(WindowLogic, SettingsCategoryDividerAndUpdateAddress)
{
    // Names are matched exactly: "Account" with a capital falls back to general. Some names lead
    // to a category called something else, such as calendar to events. A dotted name is not cut at
    // the dot, since integrations.obsidian is known and integrations.other is not.
    const std::pair<std::optional<QString>, const char *> categories[] = {
        {std::nullopt, "general"},     {QStringLiteral("account"), "account"},   {QStringLiteral("Account"), "general"},
        {QStringLiteral("summary"), "recording"}, {QStringLiteral("calendar"), "events"},
        {QStringLiteral("integrations"), "connections"}, {QStringLiteral("appearance"), "general"},
        {QStringLiteral("notifications"), "notifications"}, {QStringLiteral("nonsense"), "general"},
        {QStringLiteral("integrations.obsidian"), "connections"}, {QStringLiteral("integrations.other"), "general"},
    };
    for (const auto &[name, category] : categories)
        EXPECT_EQ(SettingsSheetWrapper::initialCategory(name), QString::fromLatin1(category)) << name.value_or(QStringLiteral("none")).toStdString();
    // The results fit a margin of 96 with a floor of 600: 1000 - 96 = 904, while 650 - 96 = 554 is
    // raised to 600. Without a window height a fixed 624 is used.
    EXPECT_EQ(SettingsSheetWrapper::maximumSheetHeight(1000), 904);
    EXPECT_EQ(SettingsSheetWrapper::maximumSheetHeight(650), 600);
    EXPECT_EQ(SettingsSheetWrapper::maximumSheetHeight(std::nullopt), 624);

    // Widths snap to the nearest multiple of 8, halves upwards: 276 / 8 = 34.5 gives 280, and 274
    // / 8 = 34.25 gives 272. Limiting comes after snapping, as 250 and 350 are not multiples of 8.
    // The last row shows that a start outside the range is pulled in without any movement.
    const std::tuple<double, double, double> drags[] = {{275, 3, 280}, {275, 1, 280}, {275, -1, 272},
                                                       {275, -500, 250}, {275, 500, 350}, {500, 0, 350}};
    for (const auto &[start, translation, width] : drags)
        EXPECT_EQ(PanelDivider::snappedWidth(start, translation, 250, 350), width) << start << " + " << translation;
    double listing = 275;
    // The divider keeps no width of its own to the outside: it reads and writes the variable
    // through the two callbacks.
    PanelDivider divider({.width = [&] { return listing; }, .setWidth = [&](double w) { listing = w; },
                          .persistKey = QStringLiteral("app.listing_width")});
    divider.beginDrag();
    divider.dragTo(3);
    // Each call gives the whole distance since the drag began: 275 - 1 = 274 snaps to 272. Counted
    // from the 280 of the previous call it would be 279 and snap back to 280.
    divider.dragTo(-1);
    EXPECT_EQ(listing, 272) << "from the start width, never accumulated";
    EXPECT_FALSE(preferences.contains(QStringLiteral("app.listing_width")));
    // Only the end of the drag stores the width, so the many steps in between cost no writes.
    divider.endDrag();
    EXPECT_EQ(preferences.value(QStringLiteral("app.listing_width")).toDouble(), 272);

    // Only web addresses, http or https, are kept. Any other scheme, even the program's own, is
    // replaced by the built-in updates page, because the address is going to be opened.
    const std::pair<const char *, bool> addresses[] = {
        {"https://example.com/download", true}, {"http://example.com/d", true},  {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},         {"murvane://settings", false}, {"", false},
    };
    for (const auto &[address, kept] : addresses) {
        const QUrl url(QString::fromLatin1(address));
        EXPECT_EQ(UpdateRequiredView::safeUpdateURL(url), kept ? url : AppURLs::updatesURL()) << address;
    }
}

TEST_F(WindowLogic, OnboardingDarkLookIsNotStoredWhenTheProgramQuitsDuringIt)
{
    // Light is the opposite of what onboarding shows, so a dark look stored by mistake cannot pass
    // unnoticed.
    ThemeManager::apply(ThemeManager::AppearanceMode::light);
    ASSERT_EQ(ThemeManager::storedMode(), ThemeManager::AppearanceMode::light);
    {
        // The scope stands for one run of the program. The view is declared last and so goes
        // first, before the model and session it depends on.
        SessionManager session;
        GlobalViewModel model(session, [](AuthorizedViewModel &, const std::shared_ptr<Authorized::Client> &) {
            return std::make_unique<OnboardingViewModel>();
        });
        Authorized::MurvaneUser user;
        user.name = QStringLiteral("Kira Holm");
        // Authorizing puts the model into onboarding, so the view made next starts on that screen.
        model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
        MainView view(
                {.globalModel = &model, .hasOnboardingModel = [&model] { return model.onboardingModel() != nullptr; }});
        EXPECT_EQ(view.screen(), MainView::Screen::onboarding);
        // The look in effect and the stored choice are two separate things, and here they have to
        // differ.
        EXPECT_TRUE(Theme::effectiveAppearanceIsDark()) << "onboarding shows dark";
        EXPECT_EQ(ThemeManager::storedMode(), ThemeManager::AppearanceMode::light) << "but never stores it";
        // The program quits here: nothing restores anything.
    }
    // Next start: the user's own choice is still there.
    resetWindowThemeWorld();
    // Read again after the reset, so the value comes from what was stored and not from what the
    // first run left in memory.
    EXPECT_EQ(ThemeManager::storedMode(), ThemeManager::AppearanceMode::light);
    // Applies the stored choice as a start would. A dark look surviving from onboarding would show
    // in the check that follows.
    ThemeManager::applyStoredAppearance();
    EXPECT_FALSE(Theme::effectiveAppearanceIsDark());
}
