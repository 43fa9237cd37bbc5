// The back buttons and the full-screen detail's frame: the title follows the router, a click
// follows the origin as it is at the click, and the chrome is painted for a person to look at.
#include "../Support/WindowTestFixture.h"

#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneNavigation/Router.h"

#include <QLabel>
#include <QShortcut>

using namespace murvane;
using namespace murvane::test;

using NavigationChrome = WindowTest;

// One button serves all the cases, so its title has to track router changes made after it was
// constructed.
TEST_F(NavigationChrome, BackTitleFollowsTheOriginAndTheViewMode)
{
    Router router;
    router.setSelectedSidebarSection(SidebarSection::notes);
    const struct
    {
        std::optional<Router::DetailOrigin> origin;
        NotesViewMode mode;
        const char *title;
    } cases[] = {
            {std::nullopt, NotesViewMode::list, "List"},
            {std::nullopt, NotesViewMode::tiles, "Tiles"},
            {std::nullopt, NotesViewMode::timeline, "Timeline"},
            {Router::DetailOrigin::calendarEvent(QStringLiteral("e1")), NotesViewMode::tiles, "Event"},
            {Router::DetailOrigin::home(), NotesViewMode::list, "Home"},
    };
    BackToCollectionButton button(&router);
    for (const auto &c : cases) {
        router.setViewMode(c.mode);
        router.setDetailOrigin(c.origin);
        // The table's title holds when an origin is set or the router really uses the requested
        // mode. Otherwise the router has fallen back and "List" is expected: were timeline to
        // yield another effective mode, the third row would expect "List", while the calendar row
        // expects "Event" either way.
        const QString expected = router.effectiveViewMode() == c.mode || c.origin ? QString::fromUtf8(c.title)
                                                                                  : QStringLiteral("List");
        EXPECT_EQ(button.title(), expected) << c.title;
        EXPECT_EQ(button.toolTip(), QStringLiteral("Back")) << "whatever the title";
        EXPECT_EQ(button.accessibleName(), QStringLiteral("Back"));
    }
    EXPECT_EQ(button.shortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
}

TEST_F(NavigationChrome, ClickFollowsTheOriginAtTheClick)
{
    Router router;
    router.setSelectedSidebarSection(SidebarSection::notes);
    router.selectRecording(QStringLiteral("r1"));
    router.openFullScreen();
    // Built before the origin changes below, so a destination captured at construction would fail
    // the second half.
    BackToCollectionButton button(&router);
    // No origin has been set here, so going back leaves the full-screen detail for browsing in the
    // same section.
    button.click();
    EXPECT_EQ(router.presentation(), NotesPresentation::browse);
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);

    router.openFullScreen();
    router.setDetailOrigin(Router::DetailOrigin::home());
    // Emitting the signal directly needs no key event, focus or visible window, and checks that
    // the shortcut takes the same route as a click.
    Q_EMIT button.shortcut()->activated();
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::home);
    // Going back also clears the origin, so a later detail does not inherit home as its
    // destination.
    EXPECT_FALSE(router.detailOrigin());
}

TEST_F(NavigationChrome, FullScreenChromeAndEmptyStateRender)
{
    for (bool dark : {false, true}) {
        // The theme is set before the widgets are built, and the expected colours below are looked
        // up under the same theme.
        setDark(dark);
        // Declared before the chrome, which holds its address, so it is destroyed after it.
        Router router;
        router.setViewMode(NotesViewMode::list);
        // The pointer is kept to measure the label later; mapTo() requires the chrome to be its
        // ancestor by then.
        auto *emptyText = new QLabel(QStringLiteral("No notes yet"));
        emptyText->setTextFormat(Qt::PlainText);
        FullScreenDetailChrome chrome(&router, centeredEmptyState(emptyText));
        chrome.resize(640, 400);
        chrome.show();
        QCoreApplication::processEvents();
        // Hover is forced rather than simulated with the pointer, and must come before rendering
        // for the fill to appear in the image.
        chrome.backButton()->setHovered(true);
        const QImage image = renderWidget(chrome, QStringLiteral("detail-chrome-") + (dark ? u"dark" : u"light"));
        // The back button: 16 from the left, 12 from the top, 28 high, hover fill behind it.
        EXPECT_EQ(chrome.backButton()->geometry().topLeft(), QPoint(16, 12));
        EXPECT_EQ(chrome.backButton()->height(), 28);
        // (18, 14) lies two pixels inside the button's top left corner, while (600, 380) is far
        // from both button and text and shows bare background.
        EXPECT_EQ(image.pixelColor(18, 14).rgb(), paletteColor(ColorToken::surfaceHover).rgb());
        EXPECT_EQ(image.pixelColor(600, 380).rgb(), paletteColor(ColorToken::bg).rgb());
        // The empty state sits in the middle of the space below the bar.
        const QPoint centre = emptyText->mapTo(&chrome, emptyText->rect().center());
        EXPECT_NEAR(centre.x(), 320, 2);
        // The space runs from 44 to 400, so its middle is 222, not the window's 200; two pixels of
        // tolerance absorb integer rounding.
        EXPECT_NEAR(centre.y(), (44 + 400) / 2, 2);
    }
}
