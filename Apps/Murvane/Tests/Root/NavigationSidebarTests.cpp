// The navigation sidebar: which row is highlighted, what each click writes into the router and
// records, the home setup's pill, the offline notice, the unseen-updates dot, the chat outline, and
// both forms rendered in light and dark at scales 1 and 2 for a person to look at.
#include "../Support/WindowTestFixture.h"

#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/Root/NavigationSidebarView.h"
#include "Murvane/Root/SidebarRow.h"
#include "Murvane/Root/SidebarTeamsList.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// Sets up a real sidebar over a router, a window state and a network monitor, so the tests can
// click rows and compare what reaches the router and the recorded events. Control runs both ways:
// a click writes the section and folder into the router, and the rows take their highlight from
// it. The expanded form and the collapsed rail live in the same widget, and the window state picks
// which one shows. Fades run on the test scheduler, so a test advances the clock itself instead of
// waiting. The app version, the reduced motion provider and the client settings are shared beyond
// one test and are put back after use.
class NavigationSidebar : public WindowTest
{
protected:
    // The version is pinned before the state is built, so the updates dot has a known version to
    // go by. The link and toast callbacks do nothing, as these tests do not look at them.
    NavigationSidebar()
    {
        AuthorizedViewState::setCurrentVersionStringForTesting(QStringLiteral("3.6.0"));
        state = std::make_unique<AuthorizedViewState>(
                AuthorizedViewState::Collaborators{.router = &router,
                                                   .openUrl = [](const QUrl &) {},
                                                   .showToast = [](bool, const QString &, const QString &) {}});
        // Markup characters in the name let a test show that the label treats it as plain text.
        user.name = QStringLiteral("Kira <b>Holm</b> & Co");
    }
    ~NavigationSidebar() override { AuthorizedViewState::setCurrentVersionStringForTesting(std::nullopt); }

    // An empty progress function means there is no home setup and so no pill, and a null teams
    // model leaves teams out. The width comes from the state, so a test that wants the rail's size
    // from the start collapses the state before calling this. The events are processed so that the
    // layout is settled when the caller gets the sidebar.
    std::unique_ptr<NavigationSidebarView> makeSidebar(std::function<std::optional<QString>()> progress = {},
                                                       TeamsViewModel *teams = nullptr)
    {
        auto sidebar = std::make_unique<NavigationSidebarView>(
                NavigationSidebarView::Options{.router = &router,
                                               .windowState = state.get(),
                                               .user = [this] { return user; },
                                               .setupProgressText = std::move(progress),
                                               .recomputeSetupPresentation = [this] { ++recomputed; },
                                               .networkMonitor = &network,
                                               .teams = teams});
        sidebar->resize(int(state->sidebarWidth()), 640);
        sidebar->show();
        QCoreApplication::processEvents();
        return sidebar;
    }

    // Gives an empty map when nothing was recorded, so a missing event shows up as a failed
    // comparison and not as a read past the end of the list.
    QVariantMap lastNavigation() const
    {
        const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_navigation"));
        return events.isEmpty() ? QVariantMap() : events.last();
    }

    // Declared before the window state, which keeps a pointer to it, and so destroyed after it.
    // The sidebars are locals of the tests and are gone before these members.
    Router router;
    std::unique_ptr<AuthorizedViewState> state;
    NetworkMonitor network;
    Authorized::MurvaneUser user;
    int recomputed = 0;
};

// Builds the complete set of properties, because the tests compare whole maps: an unexpected extra
// property fails too. Events that carry more, such as metadata or a feature, get those keys added
// by the test.
QVariantMap navigationEvent(const char *info, const char *introducedIn, const char *tab, const char *action)
{
    return {{QStringLiteral("meta.info"), QString::fromUtf8(info)},
            {QStringLiteral("meta.introduced_in"), QString::fromUtf8(introducedIn)},
            {QStringLiteral("screen"), QStringLiteral("main")},
            {QStringLiteral("placement"), QStringLiteral("main")},
            {QStringLiteral("tab"), QString::fromUtf8(tab)},
            {QStringLiteral("action"), QString::fromUtf8(action)}};
}

} // namespace

TEST(NavigationSidebarRules, HighlightFollowsSectionAndFolder)
{
    using S = SidebarSection;
    // An open folder takes the highlight away from the selected row, except for folders and chat:
    // home with a folder gives false, folders with a folder gives true. Selecting a team section
    // highlights none of the personal rows listed here, even the one of the same kind.
    const struct
    {
        S row, selected;
        bool folder, highlighted;
    } cases[] = {
            {S::home, S::home, false, true},
            {S::home, S::home, true, false},
            {S::notes, S::notes, true, false},
            {S::templates, S::templates, true, false},
            {S::calendar, S::calendar, true, false},
            {S::recaps, S::recaps, true, false},
            {S::folders, S::folders, true, true},
            {S::folders, S::folders, false, true},
            {S::chat, S::chat, true, true},
            {S::notes, S::teamNotes, false, false},
            {S::folders, S::teamFolders, true, false},
            {S::templates, S::teamTemplates, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NavigationSidebarView::isHighlighted(c.row, c.selected, c.folder), c.highlighted)
                << int(c.row) << " " << int(c.selected) << " " << c.folder;
    const QList<S> listed{S::home, S::notes, S::folders, S::templates, S::calendar, S::recaps, S::chat};
    EXPECT_EQ(NavigationSidebarView::listedSections(), listed);
    // Matched by position with the sections in the loop below, where recaps come before calendar,
    // unlike in the listed order. Team notes, folders and templates report the same tab as their
    // personal counterparts.
    const QStringList tabs{"home",     "recordings", "folders",    "templates", "recaps",
                           "calendar", "chat",       "recordings", "folders",   "templates"};
    QStringList actual;
    for (S section : {S::home, S::notes, S::folders, S::templates, S::recaps, S::calendar, S::chat, S::teamNotes,
                      S::teamFolders, S::teamTemplates})
        actual.append(NavigationSidebarView::analyticsTab(section));
    EXPECT_EQ(actual, tabs);
}

TEST_F(NavigationSidebar, ClicksWriteTheRouterAndRecordTheirEvents)
{
    auto sidebar = makeSidebar();
    using S = SidebarSection;

    // Starts with a folder open, so the click has something to clear and the folders row has a
    // highlight to lose.
    router.setSelectedSidebarSection(S::folders);
    router.setSelectedFolderId(QStringLiteral("f1"));
    sidebar->row(S::notes)->click();
    EXPECT_EQ(router.selectedSidebarSection(), S::notes);
    EXPECT_FALSE(router.selectedFolderId());
    EXPECT_EQ(lastNavigation(), navigationEvent("Select Sidebar Section", "3.0.0", "recordings", "select"));
    EXPECT_TRUE(sidebar->row(S::notes)->isSelected());
    EXPECT_FALSE(sidebar->row(S::folders)->isSelected());

    // The selected row again: its icon bounces again and the event is recorded again.
    sidebar->row(S::notes)->click();
    // Two clicks on the same row give 2, so the counter goes up even when the selection does not
    // change.
    EXPECT_EQ(sidebar->icon(S::notes)->tapTick(), 2);
    // The rail's icon is compared while the rail is collapsed away, which shows that its counter
    // is kept up to date without the rail being on screen.
    EXPECT_EQ(sidebar->findChild<SidebarSectionIcon *>(QStringLiteral("railIcon.") + rawValue(S::notes))->tapTick(), 2) << "both forms show the same counter";
    EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).size(), 2);

    sidebar->row(S::home)->click();
    // Home reports a later introduced version than the other rows, 3.5.0 against 3.0.0, so the
    // value belongs to the section and not to the click.
    EXPECT_EQ(lastNavigation(), navigationEvent("Select Sidebar Section", "3.5.0", "home", "select"));
    sidebar->row(S::folders)->click();
    EXPECT_EQ(lastNavigation(), navigationEvent("Select Folders", "3.0.0", "folders", "select"));
    router.setSelectedFolderId(QStringLiteral("f2"));
    EXPECT_TRUE(sidebar->row(S::folders)->isSelected()) << "an open folder keeps the folders row";

    // Opens an existing chat first, so that the click has to replace it: the chat row leads to
    // "new" and does not go back to the chat that was open.
    router.selectChat(QStringLiteral("old"));
    sidebar->row(S::chat)->click();
    EXPECT_EQ(router.selectedSidebarSection(), S::chat);
    EXPECT_EQ(router.selectedChatId(), QStringLiteral("new"));
    EXPECT_FALSE(router.selectedFolderId());
    EXPECT_EQ(lastNavigation(), navigationEvent("Open AI Chat", "3.0.0", "chat", "select"));
    EXPECT_EQ(sidebar->icon(S::chat)->tapTick(), 1);

    state->setSidebarCollapsed(true);
    QCoreApplication::processEvents();
    // Rail entries are found by object name, made from the section's raw value. They record
    // "Select Section" for chat as well, where the expanded row records "Open AI Chat".
    sidebar->findChild<SidebarRow *>(QStringLiteral("railEntry.") + rawValue(S::chat))->click();
    EXPECT_EQ(lastNavigation(), navigationEvent("Select Section", "3.0.0", "chat", "select"));
    // A folder is opened again so that the calendar entry in the rail has one to clear, as the
    // expanded rows do.
    router.setSelectedFolderId(QStringLiteral("f3"));
    sidebar->findChild<SidebarRow *>(QStringLiteral("railEntry.") + rawValue(S::calendar))->click();
    EXPECT_EQ(router.selectedSidebarSection(), S::calendar);
    EXPECT_FALSE(router.selectedFolderId());
    EXPECT_EQ(lastNavigation(), navigationEvent("Select Section", "3.0.0", "calendar", "select"));
    EXPECT_TRUE(sidebar->findChild<SidebarRow *>(QStringLiteral("railEntry.") + rawValue(S::calendar))->isSelected());

    // The profile card sets the menu open (never toggles it) and records each click.
    state->setSidebarCollapsed(false);
    QCoreApplication::processEvents();
    // Clicks twice because a toggle would pass the first check and close the menu on the second.
    for (int click = 0; click < 2; ++click) {
        static_cast<QAbstractButton *>(sidebar->findChild<QWidget *>(QStringLiteral("userCard")))->click();
        EXPECT_TRUE(state->showProfileMenu());
    }
    QVariantMap menu = navigationEvent("Open Profile Menu", "3.0.0", "settings", "open");
    menu.insert(QStringLiteral("metadata"), QStringLiteral("profile_menu"));
    EXPECT_EQ(lastNavigation(), menu);
    // The sum of the clicks so far: notes twice, home, folders, chat, the rail's chat and
    // calendar, and the profile card twice make 9. The changes the test made directly on the
    // router added none.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).size(), 9);
}

TEST_F(NavigationSidebar, HomeSetupPillResumesTheSetup)
{
    std::optional<QString> progress = QStringLiteral("2/4");
    // The function reads the local variable by reference, so changing the variable and calling
    // sync is enough to change what the pill shows.
    auto sidebar = makeSidebar([&progress] { return progress; });
    ASSERT_TRUE(sidebar->findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"))->isVisible());
    EXPECT_EQ(sidebar->findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"))->text(), QStringLiteral("2/4"));
    // Leaves home and opens a folder, so the click shows both what the pill changes and what it
    // leaves alone.
    router.setSelectedSidebarSection(SidebarSection::notes);
    router.setSelectedFolderId(QStringLiteral("f1"));
    sidebar->findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"))->click();
    QVariantMap expected = navigationEvent("Resume Home Setup", "3.5.0", "home", "open");
    expected.insert(QStringLiteral("feature"), QStringLiteral("home_setup"));
    // The event carries the pill's text at the time of the click.
    expected.insert(QStringLiteral("metadata"), QStringLiteral("2/4"));
    EXPECT_EQ(lastNavigation(), expected);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::home);
    EXPECT_EQ(router.selectedFolderId(), QStringLiteral("f1")) << "resuming leaves the folder open";
    // Home is the selected section, yet the folder left open keeps its row from being highlighted,
    // by the same rule the highlight table checks.
    EXPECT_FALSE(sidebar->row(SidebarSection::home)->isSelected());
    // The pill has its own action. Had the click also gone through to the row beneath it, the icon
    // would have bounced and the folder would have been closed.
    EXPECT_EQ(sidebar->icon(SidebarSection::home)->tapTick(), 0);
    EXPECT_EQ(recomputed, 1);

    progress.reset();
    // The changed progress is picked up by sync, which hides the pill but keeps the button, so it
    // can still be found afterwards.
    sidebar->sync();
    EXPECT_FALSE(sidebar->findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"))->isVisible());
    // Without a home setup there is no pill at all.
    auto plain = makeSidebar();
    EXPECT_FALSE(plain->findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"))->isVisible());
}

// The count arrives once the window shows (the connectors and the recordings answered): the pill
// stands in its row, drawn, at once, not only after the next turn of the event loop lays the row
// out again.
TEST_F(NavigationSidebar, HomeSetupPillThatAppearsLaterStandsInItsRowAtOnce)
{
    std::optional<QString> progress;
    auto sidebar = makeSidebar([&progress] { return progress; });
    // The pill exists from the start and is merely hidden, so this pointer stays usable when the
    // progress arrives.
    QAbstractButton *pill = sidebar->findChild<QAbstractButton *>(QStringLiteral("homeSetupPill"));
    ASSERT_FALSE(pill->isVisible());
    progress = QStringLiteral("3/4");
    // No events are processed after this call. Doing so would let the layout run and hide a pill
    // that was shown before it had been given its place.
    sidebar->sync();
    ASSERT_TRUE(pill->isVisible());
    QWidget *row = pill->parentWidget();
    // The geometry is in the parent's coordinates, so it can be compared directly with the row's
    // own rectangle.
    EXPECT_TRUE(row->rect().contains(pill->geometry()))
            << pill->geometry().x() << "," << pill->geometry().y() << " " << pill->width() << "x" << pill->height()
            << " in " << row->width() << "x" << row->height();
    const QImage image = renderWidget(*sidebar, QStringLiteral("sidebar-setup-pill-arrives"));
    // Moves the pill into the sidebar's coordinates and cuts it to the image, so the pixel loop
    // does not read outside the picture.
    const QRect drawn = QRect(pill->mapTo(sidebar.get(), QPoint()), pill->size()).intersected(image.rect());
    ASSERT_FALSE(drawn.isEmpty()) << "the pill stands outside the sidebar";
    // Samples the row's background four pixels left of the pill at mid height, as the colour the
    // pill's pixels have to stand out from.
    const QColor behind = image.pixelColor(drawn.left() - 4, drawn.center().y());
    // Counts pixels with a contrast of at least 2 against the background, each adding one. Being
    // in the right place is not enough: a pill with correct geometry that was not painted would
    // leave this near zero.
    int marked = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            marked += contrastRatio(image.pixelColor(x, y), behind) >= 2.0;
    EXPECT_GT(marked, 20) << "the pill's text is not drawn where the pill stands";
}

TEST_F(NavigationSidebar, OfflineNoticeDotAndFootersFollowTheirState)
{
    auto sidebar = makeSidebar();
    EXPECT_FALSE(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->isVisible());
    // Shown during the call itself: the check follows without processing events or moving the
    // clock.
    network.applyReachability(QNetworkInformation::Reachability::Disconnected);
    EXPECT_TRUE(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->isVisible());
    state->setSidebarCollapsed(true);
    EXPECT_FALSE(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->isVisible()) << "collapsed: no notice";
    EXPECT_TRUE(sidebar->findChild<QWidget *>(QStringLiteral("sidebarCompactFooter"))->isVisible());
    EXPECT_FALSE(sidebar->findChild<QWidget *>(QStringLiteral("sidebarFooter"))->isVisible());
    // The device is still offline, so expanding brings the notice back without a new change in the
    // network.
    state->setSidebarCollapsed(false);
    EXPECT_TRUE(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->isVisible());
    // Back online: the notice fades out towards the bottom, then goes.
    network.applyReachability(QNetworkInformation::Reachability::Online);
    EXPECT_TRUE(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->isVisible()) << "still fading";
    // The fade lasts 0.25 s. After 0.1 s the opacity lies strictly between 0 and 1, and 0.2 s more
    // makes 0.3 s, past the end, so the notice is hidden.
    scheduler.advance(0.1);
    auto *effect = static_cast<QGraphicsOpacityEffect *>(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->graphicsEffect());
    EXPECT_GT(effect->opacity(), 0.0);
    EXPECT_LT(effect->opacity(), 1.0);
    scheduler.advance(0.2);
    EXPECT_FALSE(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->isVisible());
    // Offline again: it is there at once, fully shown 0.25 s later.
    network.applyReachability(QNetworkInformation::Reachability::Disconnected);
    EXPECT_TRUE(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->isVisible());
    scheduler.advance(0.3);
    // Reads the effect fetched earlier: the same object serves the fade out and the fade in.
    EXPECT_EQ(effect->opacity(), 1.0);
    EXPECT_EQ(sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->contentsMargins().top(), 0);
    // Goes back online and lets the fade finish, so that no animation is left running for the rest
    // of the test.
    network.applyReachability(QNetworkInformation::Reachability::Online);
    scheduler.advance(0.3);

    // The dot tells of unseen updates until the menu opens, and returns when it closes.
    ASSERT_TRUE(state->hasUnseenUpdates());
    EXPECT_TRUE(sidebar->findChild<QWidget *>(QStringLiteral("userCardUpdatesDot"))->isVisible());
    state->setShowProfileMenu(true);
    EXPECT_FALSE(sidebar->findChild<QWidget *>(QStringLiteral("userCardUpdatesDot"))->isVisible());
    // Closing the menu brings the dot back, so opening it does not count as having seen the
    // updates. Marking the version as checked is what ends it.
    state->setShowProfileMenu(false);
    EXPECT_TRUE(sidebar->findChild<QWidget *>(QStringLiteral("userCardUpdatesDot"))->isVisible());
    state->markCurrentVersionChecked();
    EXPECT_FALSE(sidebar->findChild<QWidget *>(QStringLiteral("userCardUpdatesDot"))->isVisible());

    // Both settings buttons leave the page to the window (which records its own event) and record
    // nothing of their own.
    for (QAbstractButton *settings : {sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebarSettings")), sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebarCompactSettings"))}) {
        // Cleared for each button, so the single "Open Settings" event found below belongs to this
        // click.
        analytics->events.clear();
        // Closes the sheet left by the first button, otherwise the second would pass without
        // opening anything.
        router.dismissSheet();
        settings->click();
        ASSERT_TRUE(router.presentingSheet());
        EXPECT_EQ(*router.presentingSheet(), SheetDestination::settings());
        // (The router's own tracking may add a screen event of the sheet.)
        QStringList infos;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_navigation")))
            infos.append(event.value(QStringLiteral("meta.info")).toString());
        EXPECT_EQ(infos.count(QStringLiteral("Open Settings")), 1) << infos.join(u',').toStdString();
        for (const char *own : {"Select Section", "Select Sidebar Section", "Open Profile Menu"})
            EXPECT_FALSE(infos.contains(QString::fromLatin1(own))) << own;
    }

    // Names are plain text; the footer's height places the profile menu.
    auto *name = sidebar->findChild<QWidget *>(QStringLiteral("userCard"))->findChild<QLabel *>(QStringLiteral("userName"));
    ASSERT_TRUE(name);
    // The user name contains bold tags, which automatic text detection could draw as formatting.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    // The profile menu is placed by this height, so it has to follow the footer's real height and
    // not a fixed number.
    EXPECT_EQ(state->sidebarUserCardHeight(), sidebar->findChild<QWidget *>(QStringLiteral("sidebarFooter"))->height());
}

// Going offline brings the notice up from the bottom edge as it fades in over 0.25 s, and coming
// back online takes it down fading out; under reduced motion both are at once.
TEST_F(NavigationSidebar, OfflineNoticeComesAndGoesOnTheClockAndAtOnceUnderReducedMotion)
{
    // Restores the provider when the scope ends, by whatever path, since it is set through a
    // static call and would otherwise stay in force for later tests.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        // Set before the sidebar is built and the network changes, so the notice uses this choice
        // from its first appearance.
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // The network monitor is shared by both passes, so each begins online and without a
        // notice.
        network.applyReachability(QNetworkInformation::Reachability::Online);
        auto sidebar = makeSidebar();
        auto *notice = sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"));
        auto *effect = static_cast<QGraphicsOpacityEffect *>(notice->graphicsEffect());
        // A disabled effect draws the widget in full whatever opacity it still stores, so it
        // counts as 1. This is how the notice is drawn while at rest.
        const auto shownOpacity = [&] { return effect->isEnabled() ? effect->opacity() : 1.0; };
        for (const bool offline : {true, false}) {
            SCOPED_TRACE(offline ? "going offline" : "back online");
            network.applyReachability(offline ? QNetworkInformation::Reachability::Disconnected
                                              : QNetworkInformation::Reachability::Online);
            if (reduced) {
                EXPECT_EQ(notice->isVisible(), offline) << "under reduced motion the notice comes and goes at once";
                EXPECT_EQ(shownOpacity(), 1.0) << "and is never part-faded";
                EXPECT_EQ(notice->contentsMargins().top(), 0) << "nor moved";
                continue;
            }
            EXPECT_TRUE(notice->isVisible()) << "on screen while it comes or goes";
            // The first frame matches the state before the change: invisible when coming, complete
            // when going. A jump at the start would show up here.
            EXPECT_EQ(shownOpacity(), offline ? 0.0 : 1.0) << "starts from where it was";
            // Half of the 0.25 s. The limits 0.2 and 0.8 leave room for an easing curve, so they
            // do not demand exactly 0.5.
            scheduler.advance(0.125);
            EXPECT_GT(shownOpacity(), 0.2) << "part-faded half way";
            EXPECT_LT(shownOpacity(), 0.8) << "part-faded half way";
            // The movement is made with the top margin, which pushes the content down, so a margin
            // of 0 means that the notice is in its place.
            EXPECT_GT(notice->contentsMargins().top(), 0) << "moved towards the bottom edge half way";
            // 0.125 and 0.15 make 0.275 s, just beyond the end of the animation.
            scheduler.advance(0.15);
            EXPECT_EQ(notice->isVisible(), offline) << "in or out once the 0.25 s are over";
            EXPECT_EQ(shownOpacity(), 1.0) << "drawn without the fade at rest";
            EXPECT_EQ(notice->contentsMargins().top(), 0) << "in its place at rest";
        }
    }
}

TEST_F(NavigationSidebar, RowFillsHoverSelectionAndChatOutline)
{
    // A fresh sidebar is built for each look, and the section is set back to notes because the
    // previous pass ended on chat.
    for (bool dark : {false, true}) {
        setDark(dark);
        auto sidebar = makeSidebar();
        router.setSelectedSidebarSection(SidebarSection::notes);
        SidebarRow *selected = sidebar->row(SidebarSection::notes);
        SidebarRow *other = sidebar->row(SidebarSection::templates);
        EXPECT_EQ(selected->fillColor(), paletteColor(ColorToken::surfaceSelected));
        // A row neither selected nor hovered has a fully transparent fill and lets the background
        // show through.
        EXPECT_EQ(other->fillColor().alpha(), 0);
        other->setHovered(true);
        EXPECT_EQ(other->fillColor(), paletteColor(ColorToken::surfaceHover, 0.5));
        selected->setHovered(true);
        EXPECT_EQ(selected->fillColor(), paletteColor(ColorToken::surfaceSelected)) << "selection wins over hover";

        // Pixels: the selected row's middle carries the selected fill.
        QImage image(sidebar->size(), QImage::Format_ARGB32_Premultiplied);
        // Painted first because unselected rows are transparent; without it the pixels behind them
        // would be undefined.
        image.fill(paletteColor(ColorToken::bg));
        sidebar->render(&image);
        // Taken 12 pixels from the right edge at mid height, away from the icon and the label, so
        // that it hits the plain fill.
        const QPoint inside = selected->mapTo(sidebar.get(), QPoint(selected->width() - 12, selected->height() / 2));
        EXPECT_EQ(image.pixelColor(inside).rgb(), paletteColor(ColorToken::surfaceSelected).rgb());
        // The chat row's outline shows while another section is selected, not while the chat is.
        SidebarRow *chat = sidebar->row(SidebarSection::chat);
        // The middle of the row's top edge, where the outline runs. With another section selected
        // it must differ from the background, and with chat selected it must equal the selected
        // fill, which means no line is drawn over it.
        const QPoint edge = chat->mapTo(sidebar.get(), QPoint(chat->width() / 2, 0));
        EXPECT_NE(image.pixelColor(edge).rgb(), paletteColor(ColorToken::bg).rgb());
        router.setSelectedSidebarSection(SidebarSection::chat);
        // The image is reused, so it is filled again to keep the first rendering from showing
        // through the second.
        image.fill(paletteColor(ColorToken::bg));
        chat->setHovered(false);
        sidebar->render(&image);
        EXPECT_EQ(image.pixelColor(edge).rgb(), paletteColor(ColorToken::surfaceSelected).rgb());
    }
}

TEST_F(NavigationSidebar, RendersBothFormsForAPerson)
{
    std::optional<QString> progress = QStringLiteral("2/4");
    for (bool dark : {false, true}) {
        setDark(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (bool collapsed : {false, true}) {
            // Collapsing and the network state come before the sidebar is made, so it is built at
            // the right width and with the notice already due.
            state->setSidebarCollapsed(collapsed);
            for (bool offline : {false, true}) {
                network.applyReachability(offline ? QNetworkInformation::Reachability::Disconnected
                                                  : QNetworkInformation::Reachability::Online);
                auto sidebar = makeSidebar([&progress] { return progress; });
                router.setSelectedSidebarSection(SidebarSection::notes);
                sidebar->row(SidebarSection::templates)->setHovered(true);
                QCoreApplication::processEvents();
                // The name holds the form, the look and the network state, for example
                // "sidebar-expanded-dark-offline", and the scale is added when saving, so the 16
                // pictures do not overwrite one another.
                const QString name = QStringLiteral("sidebar-%1-%2%3")
                                             .arg(collapsed ? u"collapsed" : u"expanded", look,
                                                  offline ? QStringLiteral("-offline") : QString());
                for (int scale : {1, 2}) {
                    QImage image(sidebar->size() * scale, QImage::Format_ARGB32_Premultiplied);
                    // With the ratio set, the sidebar paints in its own units onto an image with
                    // scale times as many pixels per side, which gives a sharp picture at 2 and
                    // not an enlarged one.
                    image.setDevicePixelRatio(scale);
                    image.fill(paletteColor(ColorToken::bg));
                    sidebar->render(&image);
                    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
                    // Saving does not create folders, so the one beside the test program is made
                    // first. An existing folder is no problem.
                    QDir().mkpath(folder);
                    EXPECT_TRUE(image.save(folder + u'/' + name + QStringLiteral("@%1x.png").arg(scale)));
                    // The offline notice's red dot is in the picture, not only on screen.
                    const QWidget *dot = sidebar->findChild<QWidget *>(QStringLiteral("offlineNotice"))->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
                    ASSERT_TRUE(dot);
                    // Pixels are read in image coordinates, so the widget's position is multiplied
                    // by the scale: (20, 600) becomes (40, 1200) at scale 2.
                    const QPoint centre = dot->mapTo(sidebar.get(), dot->rect().center()) * scale;
                    // Works both ways: a clearly red pixel has to be there when offline and
                    // expanded, and must be missing online or in the rail. The limits on red and
                    // green allow for small differences between the looks.
                    EXPECT_EQ(image.pixelColor(centre).red() > 200 && image.pixelColor(centre).green() < 120,
                              offline && !collapsed)
                            << name.toStdString();
                }
                // 4.5 to 1 is the usual accessibility minimum for normal text. It is checked on
                // the selected fill, where the row's label is drawn.
                EXPECT_GE(contrastRatio(paletteColor(ColorToken::text), paletteColor(ColorToken::surfaceSelected)),
                          4.5);
            }
        }
    }
}

// The user's teams stand below the sections while teams are switched on, follow the team list, and
// are not in the rail.
TEST_F(NavigationSidebar, TeamsFollowTheSwitchAndTheTeamList)
{
    // Declared before its installer, as in the other fixtures, so it is still there when the
    // installer goes away at the end of the test.
    FakeFeatureFlagProvider flags;
    ScopedFeatureFlagProvider scopedFlags(flags);
    ClientSettings::Testing::reset();
    // Has no client behind it: the test fills the list by hand and needs no backend.
    TeamsViewModel teams(std::shared_ptr<Authorized::Client>{});
    const auto team = [](const char *id, const char *name, const char *role) {
        Authorized::TeamSummary summary;
        summary.id = QString::fromUtf8(id);
        summary.name = QString::fromUtf8(name);
        summary.role = QString::fromUtf8(role);
        return summary;
    };
    teams.setTeams({team("t1", "Product", "owner"), team("t2", "Design <b>review</b> & more", "member")});
    // Reads the names in the rows' order from their accessible names, which must hold the team's
    // text unchanged, markup included.
    const auto names = [](const SidebarTeamsList &list) {
        QStringList result;
        for (const SidebarRow *row : list.findChildren<SidebarRow *>(QStringLiteral("sidebarTeam")))
            result << row->accessibleName();
        return result;
    };

    {
        // Lives in its own scope, so this sidebar is gone before the switch changes. The list
        // widget exists even while teams are off and is just hidden.
        auto sidebar = makeSidebar({}, &teams);
        ASSERT_NE(sidebar->findChild<SidebarTeamsList *>(QStringLiteral("sidebarTeams")), nullptr);
        EXPECT_FALSE(sidebar->findChild<SidebarTeamsList *>(QStringLiteral("sidebarTeams"))->isVisible()) << "teams show while they are switched off";
    }
    // This setting takes a plain true under "any". The reset after it makes the settings read the
    // new payload instead of the state from before the switch.
    flags.setPayload(rawValue(ClientSettings::Setting::app_teams_rollout), QJsonObject{{QStringLiteral("any"), true}});
    ClientSettings::Testing::reset();
    for (bool dark : {false, true}) {
        setDark(dark);
        auto sidebar = makeSidebar({}, &teams);
        SidebarTeamsList *list = sidebar->findChild<SidebarTeamsList *>(QStringLiteral("sidebarTeams"));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(names(*list), (QStringList{"Product", "Design <b>review</b> & more"}));
        QCoreApplication::processEvents();
        renderWidget(*sidebar, QStringLiteral("sidebar-teams-") + (dark ? "dark" : "light"));
        // A team made elsewhere joins the list; collapsed, the rail shows none.
        teams.setTeams({team("t1", "Product", "owner"), team("t2", "Design", "member"), team("t3", "Sales", "admin")});
        // Checked without a sync or a turn of the event loop: the list follows the model by
        // itself, adding a row and renaming another.
        EXPECT_EQ(names(*list), (QStringList{"Product", "Design", "Sales"}));
        state->setSidebarCollapsed(true);
        EXPECT_FALSE(list->isVisible());
        state->setSidebarCollapsed(false);
        // Puts the first list back, because the dark pass begins by expecting those two teams.
        teams.setTeams({team("t1", "Product", "owner"), team("t2", "Design <b>review</b> & more", "member")});
    }
    // Leaves no trace of the teams switch in the settings for the tests that run later.
    ClientSettings::Testing::reset();
}
