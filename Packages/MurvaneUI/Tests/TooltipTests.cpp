// Tooltips: edge placement over the screen's cells, the tooltip value and its one-pass rendering,
// the card's size, the hover presentation with real events offscreen, and the rendered cards.
#include "TestPeers.h"
#include "TooltipCard.h"
#include "ViewsTestFixture.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Components/Tooltip/ViewEdge.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

namespace murvane {
namespace {

using ViewEdgePlacement::ScreenGeometry;

// The visible frame and the window frame are the same 1000 by 800 rectangle at the origin, so a
// card's position here depends on the anchor, the edge and the reading direction, and the two
// frames never disagree.
ScreenGeometry geometry(QRectF anchor, bool rtl = false)
{
    return ScreenGeometry{anchor, QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800), rtl};
}

// The placement adds no gap of its own: the expected cards beside an anchor touch it. Callers that
// want some air widen the anchor first, as RendersCardsOnEachEdge does.
TEST(ViewEdgeTest, CardsGoToTheirEdgeOrTheFirstFallbackWithRoom)
{
    const QSizeF card(100, 40);
    // Spans x 450 to 550 and y 380 to 420, the same size as the card. A card aligned to an edge of
    // this anchor therefore lands where a centred one would, and the rows with other anchors tell
    // the two apart.
    const QRectF middle(450, 380, 100, 40);
    struct Case
    {
        const char *name;
        ViewEdge edge;
        QRectF anchor;
        bool rtl;
        QRectF expected;
    };
    // Worked rows: above the middle anchor the card's top is 380 - 40 = 340. With an anchor at y
    // 10 there are 10 points above for a card 40 high, so it goes to 10 + 20 = 30. With an anchor
    // at x 20 the card's 100 points do not fit before it, so it starts at 20 + 100 = 120. Aligned
    // to x 950 it would end at 1050, so it shifts back to 900.
    const Case cases[] = {
        {"top, centred above", ViewEdge::top, middle, false, QRectF(450, 340, 100, 40)},
        {"top near the screen's top goes below", ViewEdge::top, QRectF(450, 10, 100, 20), false, QRectF(450, 30, 100, 40)},
        {"bottom", ViewEdge::bottom, middle, false, QRectF(450, 420, 100, 40)},
        {"leading, left to right", ViewEdge::leading, middle, false, QRectF(350, 380, 100, 40)},
        {"leading, right to left", ViewEdge::leading, middle, true, QRectF(550, 380, 100, 40)},
        {"leading without room goes trailing", ViewEdge::leading, QRectF(20, 380, 100, 40), false, QRectF(120, 380, 100, 40)},
        {"trailing", ViewEdge::trailing, middle, false, QRectF(550, 380, 100, 40)},
        {"top leading horizontal starts at the leading edge", ViewEdge::topLeadingHorizontal, middle, false,
         QRectF(450, 340, 100, 40)},
        {"top leading horizontal at the right screen edge shifts left", ViewEdge::topLeadingHorizontal,
         QRectF(950, 380, 40, 40), false, QRectF(900, 340, 100, 40)},
        {"top leading horizontal, right to left", ViewEdge::topLeadingHorizontal, middle, true, QRectF(450, 340, 100, 40)},
        {"bottom trailing vertical beside, up from the bottom", ViewEdge::bottomTrailingVertical, middle, false,
         QRectF(550, 380, 100, 40)},
        {"center with a larger card centres anywhere", ViewEdge::center, QRectF(480, 390, 40, 20), false,
         QRectF(450, 380, 100, 40)},
        {"center top", ViewEdge::centerTop, middle, false, QRectF(450, 380, 100, 40)},
    };
    // The result is an optional, and comparing it with a plain rectangle also fails when it is
    // empty. The row's name tells which case failed.
    for (const Case &c : cases)
        EXPECT_EQ(ViewEdgePlacement::screenRect(c.edge, card, geometry(c.anchor, c.rtl)), c.expected) << c.name;
}

TEST(ViewEdgeTest, CandidatesDropEmptyRegionsAndHugeCardsFillTheScreen)
{
    // An anchor at the screen's left edge leaves the left column empty.
    const auto candidates = ViewEdgePlacement::placeholders(ViewEdge::leading, geometry(QRectF(0, 380, 100, 40)));
    // The left column would be 0 wide here, since the anchor starts at x 0. It has to be dropped
    // from the list, not kept as a candidate with no room.
    for (const auto &candidate : candidates)
        EXPECT_GT(candidate.availableSpace.width(), 0);
    // Asserted, not expected, because last() below must not run on an empty list.
    ASSERT_EQ(candidates.size(), 2); // trailing column, then the centre
    EXPECT_EQ(candidates.last().availableSpace, QRectF(0, 0, 1000, 800));
    EXPECT_EQ(ViewEdgePlacement::screenRect(ViewEdge::top, QSizeF(5000, 5000), geometry(QRectF(450, 380, 100, 40))),
              QRectF(0, 0, 1000, 800));
}

class TooltipTest : public test::ViewsTest
{
protected:
    // Google Test builds a new fixture for each test, so this also undoes a font that an earlier
    // test set on the application, such as the size 24 in SpacersTakeTheCardsSmallTextFont.
    TooltipTest() { QApplication::setFont(testFont(13)); }

    // A window of two views, the upper one with a tooltip.
    struct HoverWindow
    {
        // The tooltip is set before the window is shown. That suits a hover tooltip, which waits
        // for the pointer; the tests with pinned cards set theirs after the window is active.
        HoverWindow()
        {
            window.setGeometry(200, 200, 400, 300);
            auto *layout = new QVBoxLayout(&window);
            target->setMinimumSize(120, 40);
            other->setMinimumSize(120, 40);
            layout->addWidget(target);
            layout->addWidget(other);
            Tooltip::setTooltip(target, Tooltip(QStringLiteral("Start recording")));
        }
        // Shows the window; whether it became active.
        bool shown()
        {
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window, test::kHangGuardMs);
        }
        // Declared before the two views because members are initialised in this order and both
        // take the window as parent. The window also deletes them, so the pointers need no
        // cleanup.
        QWidget window;
        QWidget *target = new QWidget(&window);
        QWidget *other = new QWidget(&window);
    };
};

TEST_F(TooltipTest, ItemsJoinWithSpacersAndADynamicProviderRunsOncePerRendering)
{
    EXPECT_EQ(Tooltip(QStringLiteral("One")).plainText(), QStringLiteral("One"));
    const Tooltip three(QList<TooltipItem>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Three items get a spacer between neighbours: a, spacer, b, spacer, c makes 5. The default
    // spacer reads as two spaces in plain text.
    EXPECT_EQ(three.staticItems().size(), 5);
    EXPECT_EQ(three.plainText(), QStringLiteral("a  b  c"));
    // An empty list stays empty: spacers go between items, so none is added at the ends.
    EXPECT_EQ(Tooltip(QList<TooltipItem>{}).staticItems().size(), 0);

    const KeyCombination ret(ModifierKeys(), KeyEquivalent(QStringLiteral("\r")));
    const KeyCombination commandK(ModifierKeys::command, KeyEquivalent(QStringLiteral("k")));
    // The three calls mark the limits of the rule: a lone Return key drops the background, while a
    // key with a modifier, or Return next to another item, keeps it.
    EXPECT_TRUE(TooltipRenderingContext::make({ret}, std::nullopt).shortcutsAppearsWithoutBackground);
    EXPECT_FALSE(TooltipRenderingContext::make({commandK}, std::nullopt).shortcutsAppearsWithoutBackground);
    EXPECT_FALSE(TooltipRenderingContext::make({ret, QStringLiteral("x")}, std::nullopt).shortcutsAppearsWithoutBackground);
    EXPECT_EQ(Tooltip(commandK).plainText(), QStringLiteral("[Ctrl] [K]"));

    const CommonError error("Upload refused <403>");
    // The angle brackets must come through as typed. If the message were taken as markup, "<403>"
    // would vanish as an unknown tag.
    EXPECT_TRUE(Tooltip(QList<TooltipItem>{TooltipErrorItem::of(error)}).plainText().contains(QStringLiteral("Upload refused <403>")));
    // A dynamic item that yields nothing leaves its place empty, but the spacers on both sides
    // stay: two and two make the four spaces expected.
    EXPECT_EQ(Tooltip(QList<TooltipItem>{QStringLiteral("a"), DynamicTooltipItem{[] { return std::optional<TooltipItem>(); }},
                                         QStringLiteral("b")})
                  .plainText(),
              QStringLiteral("a    b"));

    // The provider is asked once for each rendering, so the context fits the drawn items.
    int calls = 0;
    // Odd calls give Return alone, even calls add a second item. Asking twice within one rendering
    // would therefore change the items as well as the count, and could pair a context made for one
    // list with the text of the other.
    const Tooltip dynamic = Tooltip::dynamic([&] {
        ++calls;
        return calls % 2 ? QList<TooltipItem>{ret} : QList<TooltipItem>{ret, QStringLiteral("later")};
    });
    const QString first = dynamic.plainText();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first, QStringLiteral("[Enter]"));
    // The rich text is a rendering of its own, so the count goes from 1 to 2. Nothing is kept from
    // the plain text before it.
    auto document = dynamic.attributedString();
    EXPECT_EQ(calls, 2);
}

TEST_F(TooltipTest, TheCardIsAsWideAsItsTextUpToItsBounds)
{
    Tooltip tooltip(QStringLiteral("A tooltip text that is fairly long for a card"));
    TooltipView view(tooltip);
    const QSize natural = view.fittingSize(1000);
    // The maximum is a ceiling and not a target: raising it far beyond the text's own width must
    // leave the size as it was.
    tooltip.maxWidth = 2000;
    EXPECT_EQ(TooltipView(tooltip).fittingSize(1000), natural);
    tooltip.maxWidth = 100;
    const QSize limited = TooltipView(tooltip).fittingSize(1000);
    // The maximum bounds the text, and the extra 20 allows for the card's own margins around it.
    // The text no longer fits on one line at this width, so the card has to grow in height.
    EXPECT_LE(limited.width(), 100 + 20);
    EXPECT_GT(limited.height(), natural.height());
    // The same content again leaves the label alone.
    const int updates = TooltipViewTestPeer::contentUpdates(view);
    view.updateContent();
    EXPECT_EQ(TooltipViewTestPeer::contentUpdates(view), updates);
}

TEST_F(TooltipTest, TheCardTakesItsContentAgainWhenTheThemeChanges)
{
    // Starting from light makes the later switch to dark a real change, whichever appearance was
    // in force before.
    appearance.setDark(false);
    int renderings = 0;
    // The provider numbers its renderings, and the card's accessible name carries the rendered
    // text, so the name tells how often the content was taken. The first rendering is done by the
    // time the constructor returns.
    TooltipView view(Tooltip::dynamic([&] {
        ++renderings;
        return QList<TooltipItem>{QStringLiteral("Rendering %1").arg(renderings)};
    }));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Rendering 1"));
    appearance.setDark(true);
    EXPECT_TRUE(test::waitUntil([&] { return view.accessibleName() == QStringLiteral("Rendering 2"); }, 60000))
            << view.accessibleName().toStdString();
}

TEST_F(TooltipTest, SpacersTakeTheCardsSmallTextFont)
{
    // Twenty spaces between two words make the card wider by twenty spaces of the small text
    // font, not of the application's font.
    QApplication::setFont(testFont(24));
    const QString spaces(20, u' ');
    // The two cards differ in their spacer alone, so subtracting their widths cancels the words
    // and the margins and leaves the width of the spacer.
    TooltipView spaced(Tooltip(QList<TooltipItem>{QStringLiteral("Mute"), QStringLiteral("All")}, TooltipSpacerItem{spaces}));
    TooltipView joined(Tooltip(QList<TooltipItem>{QStringLiteral("Mute"), QStringLiteral("All")}, TooltipSpacerItem{QString()}));
    const qreal small = QFontMetricsF(Theme::currentFont(ThemeFontStyleName::regularTextSmall, true)).horizontalAdvance(spaces);
    // A precondition of the check below: the two fonts must differ by more than 4 points over
    // twenty spaces, or a tolerance of 2 could not tell which of them the spacer used.
    ASSERT_GT(std::abs(QFontMetricsF(QApplication::font()).horizontalAdvance(spaces) - small), 4.0);
    EXPECT_NEAR(spaced.fittingSize(1000).width() - joined.fittingSize(1000).width(), small, 2.0);
}

TEST_F(TooltipTest, APinnedCardFollowsItsViewWhileTheScrollViewScrollsAndCastsAShadow)
{
    QWidget window;
    window.setGeometry(200, 200, 400, 300);
    auto *layout = new QVBoxLayout(&window);
    auto *scroll = new ScrollView();
    layout->addWidget(scroll);
    auto *document = new QWidget();
    // Much taller than the window's 300, so there is room to scroll by 40. The field at y 60 then
    // sits at y 20, still within the viewport.
    document->resize(360, 1200);
    auto *field = new QWidget(document);
    field->setGeometry(20, 60, 160, 28);
    scroll->setDocumentView(document);
    Tooltip pinned(QStringLiteral("Enter a valid address"));
    // A pinned card appears without the pointer, so this test sends no mouse move before it waits
    // for the panel.
    pinned.isPinned = true;
    pinned.preferredEdge = ViewEdge::bottom;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    // Set once the window is up: a pinned card asked for before that is skipped until it is
    // hidden and shown again.
    Tooltip::setTooltip(field, pinned);
    ASSERT_TRUE(test::waitUntil([&] { return tooltip_detail::shownPanel(field) != nullptr; }, 60000));
    TooltipPanel *panel = tooltip_detail::shownPanel(field);
    const QRect before = murvane::test::tooltipCardOnScreen(panel);
    // The point at the view's height is the first row below it, so the card starts 4 points clear
    // of the view.
    EXPECT_EQ(before.top(), field->mapToGlobal(QPoint(0, field->height())).y() + 4);

    // Scrolling down by 40 moves the content up by 40. The whole rectangle is compared, so the
    // card must keep its size and horizontal position too.
    scroll->scrollTo(QPointF(0, 40), false, false);
    EXPECT_TRUE(test::waitUntil([&] { return murvane::test::tooltipCardOnScreen(panel) == before.translated(0, -40); },
                                60000))
            << murvane::test::tooltipCardOnScreen(panel).top() << " after " << before.top();
    // The pointer and clicks leave a pinned card alone.
    QTest::mouseClick(scroll->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(scroll->viewport(), QPoint(310, 210));
    EXPECT_EQ(tooltip_detail::shownPanel(field), panel);
    // The position checked above is the final one; this also rules out a logged failure on the way
    // there.
    EXPECT_EQ(logged(QStringLiteral("Failed to update tooltip frame")), 0);

    // The shadow lies in the room around the card, most of it below; far corners stay clear.
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        // As large as the panel's window, so it takes in the room for the shadow. The transparent
        // fill gives untouched pixels an alpha of 0, which the checks below rely on.
        QImage shot(panel->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the window's own background out of the
        // picture; an opaque one would hide the shadow's alpha.
        panel->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // The card's rectangle is in screen coordinates, so its corner is mapped back into the
        // panel, whose coordinates are those of the picture.
        const QRect card(panel->mapFromGlobal(murvane::test::tooltipCardOnScreen(panel).topLeft()),
                         murvane::test::tooltipCardOnScreen(panel).size());
        ASSERT_GT(shot.width(), card.width());
        // QRect::bottom() is the last row inside the card, so + 3 here and top() - 3 below are
        // both the third row outside it, and the two alphas compare like with like.
        const int below = qAlpha(shot.pixel(card.center().x(), card.bottom() + 3));
        const int above = qAlpha(shot.pixel(card.center().x(), card.top() - 3));
        EXPECT_GT(below, 0);
        EXPECT_GT(below, above);
        EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
        // Adds 20 points on each side and puts the card on a plain backdrop for its theme. The
        // picture is for looking at: the test checks that it was saved, not what it shows.
        QImage sheet(shot.size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(dark ? QColor(0x30, 0x30, 0x34) : QColor(0xf2, 0xf2, 0xf5));
        QPainter painter(&sheet);
        painter.drawImage(QPoint(20, 20), shot);
        painter.end();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        EXPECT_TRUE(sheet.save(folder + QStringLiteral("/tooltip-panel-%1.png").arg(dark ? "dark" : "light")));
    }

    // Hiding the view hides the card; showing it brings the card back.
    field->hide();
    // Checked without waiting: hiding the view takes its card down at once, while showing it may
    // bring the card back later, hence the wait below.
    EXPECT_FALSE(tooltip_detail::shownPanel(field));
    field->show();
    EXPECT_TRUE(test::waitUntil([&] { return tooltip_detail::shownPanel(field) != nullptr; }, 60000));
}

// A window closed or destroyed while a view in it shows a pinned card: the window hides its
// children one by one, the view's hiding takes the card down, and the card's own window is one of
// the children still to come.
TEST_F(TooltipTest, AWindowDestroyedWhileItShowsAPinnedCardTakesTheCardWithIt)
{
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        // Held by pointer so that one pass can destroy the window in the middle of the test. In
        // the other pass it is closed first and destroyed at the end of the pass.
        auto window = std::make_unique<QWidget>();
        window->setGeometry(200, 200, 300, 200);
        auto *layout = new QVBoxLayout(window.get());
        // Made without a parent; adding it to the window's layout makes it a child of the window,
        // which then deletes it.
        auto *field = new QWidget();
        field->setMinimumSize(160, 28);
        layout->addWidget(field);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::kHangGuardMs));
        Tooltip pinned(QStringLiteral("Enter a valid address"));
        pinned.isPinned = true;
        Tooltip::setTooltip(field, pinned);
        ASSERT_TRUE(test::waitUntil([&] { return tooltip_detail::shownPanel(field) != nullptr; }, 5000));
        // Turns null when the panel is deleted, so the wait below can ask about a panel that went
        // away with its window. A plain pointer would dangle there.
        const QPointer<TooltipPanel> panel = tooltip_detail::shownPanel(field);
        if (destroyed)
            window.reset();
        else
            window->close();
        // Either outcome counts: the panel may be deleted or merely hidden, but it must not stay
        // on screen without its window.
        EXPECT_TRUE(test::waitUntil([&] { return panel.isNull() || !panel->isVisible(); }, 5000));
    }
}

TEST_F(TooltipTest, ShowsOnTheFirstMoveAndHidesOnClickScrollAndLeaving)
{
    HoverWindow hover;
    ASSERT_TRUE(hover.shown());
    QWidget *target = hover.target;
    QWidget *other = hover.other;
    EXPECT_EQ(Tooltip::tooltip(target)->plainText(), QStringLiteral("Start recording"));

    // This move brings the pointer onto the view and shows nothing yet; the move after it, already
    // inside the view, shows the card. The later steps therefore send moves in pairs.
    QTest::mouseMove(target, QPoint(10, 10));
    EXPECT_FALSE(tooltip_detail::shownPanel(target));
    QTest::mouseMove(target, QPoint(20, 12));
    TooltipPanel *panel = tooltip_detail::shownPanel(target);
    ASSERT_TRUE(panel) << log.texts().join(QStringLiteral("\n")).toStdString();
    // Above the view, 4 points clear of it.
    EXPECT_EQ(murvane::test::tooltipCardOnScreen(panel).bottom() + 1, target->mapToGlobal(QPoint(0, 0)).y() - 4);
    // A click anywhere hides it at once; the next move shows it again.
    QTest::mouseClick(other, Qt::LeftButton);
    // The click went to the other view, so hiding does not depend on the tooltip's own view
    // receiving the event.
    EXPECT_FALSE(tooltip_detail::shownPanel(target));
    QTest::mouseMove(target, QPoint(30, 12));
    QTest::mouseMove(target, QPoint(32, 12));
    EXPECT_TRUE(tooltip_detail::shownPanel(target));
    // Leaving hides it.
    QTest::mouseMove(other, QPoint(10, 10));
    // Sent by hand, so that the step does not rest on the simulated move producing a Leave event
    // for the view.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(target, &leave);
    EXPECT_FALSE(tooltip_detail::shownPanel(target));
    // A wheel turn with the pointer over another view hides it too.
    QTest::mouseMove(target, QPoint(40, 12));
    QTest::mouseMove(target, QPoint(42, 12));
    ASSERT_TRUE(tooltip_detail::shownPanel(target));
    // An angle delta of -120 is one notch of an ordinary wheel, turned down. The event goes to the
    // other view, at a position within it.
    QWheelEvent wheel(QPointF(10, 10), other->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(other, &wheel);
    EXPECT_FALSE(tooltip_detail::shownPanel(target));
    // Passing no value removes the tooltip, and the view then reports none.
    Tooltip::setTooltip(target, std::nullopt);
    EXPECT_FALSE(Tooltip::tooltip(target));
}

// The card fades in over 0.15 s on the first move over its view and out over 0.35 s on leaving,
// its window closing once faded; under reduced motion it is there and gone at once.
TEST_F(TooltipTest, TheCardFadesInOnTheFirstMoveAndOutOnLeaving)
{
    HoverWindow hover;
    ASSERT_TRUE(hover.shown());
    QWidget *target = hover.target;
    QWidget *other = hover.other;
    // One frame of slack, added to the second half of each fade so that rounding cannot leave the
    // animation just short of its end.
    const double frame = 1.0 / 60;
    const auto leave = [&] {
        QTest::mouseMove(other, QPoint(10, 10));
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(target, &event);
    };
    // Deferred deletions normally wait for the event loop. This delivers them first, so a null
    // pointer afterwards means the panel's deletion was requested, and a live one means it was
    // not.
    const auto closed = [](const QPointer<TooltipPanel> &panel) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel.isNull();
    };

    QTest::mouseMove(target, QPoint(10, 10));
    QTest::mouseMove(target, QPoint(20, 12));
    QPointer<TooltipPanel> panel = tooltip_detail::shownPanel(target);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowOpacity(), 0) << "the card starts transparent";
    // Advancing the scheduler moves the fade without waiting in real time. Half of 0.15 s is 0.075
    // s, and the wide band from 0.2 to 0.8 leaves the shape of the easing curve open.
    scheduler.advance(0.075);
    EXPECT_GT(panel->windowOpacity(), 0.2) << "half way through its 0.15 s fade-in the card shows";
    EXPECT_LT(panel->windowOpacity(), 0.8) << "half way through its 0.15 s fade-in the card is faint";
    // Brings the total to 0.15 s plus one frame, about 0.167 s, so the opacity must have reached
    // exactly 1.
    scheduler.advance(0.075 + frame);
    EXPECT_EQ(panel->windowOpacity(), 1) << "the fade-in ends after 0.15 s";
    leave();
    ASSERT_TRUE(panel) << "the card stays for its fade-out";
    EXPECT_EQ(panel->windowOpacity(), 1) << "the fade-out starts from full opacity";
    // Half of the 0.35 s fade-out. The panel must still exist at this point, even with pending
    // deletions delivered.
    scheduler.advance(0.175);
    EXPECT_GT(panel->windowOpacity(), 0.2) << "half way through its 0.35 s fade-out the card shows";
    EXPECT_LT(panel->windowOpacity(), 0.8) << "half way through its 0.35 s fade-out the card is faint";
    EXPECT_FALSE(closed(panel)) << "the card's window closes only once faded";
    scheduler.advance(0.175 + frame);
    EXPECT_TRUE(closed(panel)) << "the card's window closes once faded out";

    appearance.setReducedMotion(true);
    QTest::mouseMove(target, QPoint(30, 12));
    QTest::mouseMove(target, QPoint(32, 12));
    panel = tooltip_detail::shownPanel(target);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowOpacity(), 1) << "reduced motion shows the card at once";
    // No time is advanced after this, so the card has to close without any fade for the next check
    // to hold.
    leave();
    EXPECT_TRUE(closed(panel)) << "reduced motion closes the card at once";
    appearance.setReducedMotion(false);
    Tooltip::setTooltip(target, std::nullopt);
}

TEST_F(TooltipTest, RendersCardsOnEachEdge)
{
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        QImage sheet(QSize(560, 360), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(dark ? QColor(0x30, 0x30, 0x34) : QColor(0xf2, 0xf2, 0xf5));
        QPainter painter(&sheet);
        const QRectF anchor(220, 150, 120, 40);
        painter.fillRect(anchor, QColor(0x3b, 0x82, 0xf6));
        // The sheet itself plays the screen, so the placed rectangles can be used directly as
        // positions for drawing.
        const ScreenGeometry screen{anchor, QRectF(0, 0, 560, 360), QRectF(0, 0, 560, 360), false};
        const KeyCombination commandK(ModifierKeys::command, KeyEquivalent(QStringLiteral("k")));
        for (ViewEdge edge : {ViewEdge::top, ViewEdge::bottom, ViewEdge::leading, ViewEdge::trailing,
                              ViewEdge::topLeadingHorizontal, ViewEdge::bottomTrailingHorizontal}) {
            Tooltip tooltip(QList<TooltipItem>{QStringLiteral("Search <all>"), commandK});
            tooltip.preferredEdge = edge;
            TooltipView view(tooltip);
            const QSize size = view.fittingSize(300);
            view.resize(size);
            // The anchor is widened by 6 points at each side and 4 at top and bottom, to 214, 146,
            // 132 by 48. A card above thus ends at y 146, 4 points clear of the painted anchor at
            // 150.
            const std::optional<QRectF> frame =
                ViewEdgePlacement::screenRect(edge, QSizeF(size), ScreenGeometry{anchor.adjusted(-6, -4, 6, 4), screen.visibleFrame,
                                                                                 screen.windowFrame, false});
            ASSERT_TRUE(frame);
            // Tested against the anchor as painted, without the widening: a card may touch the
            // margin but must not cover the blue rectangle.
            EXPECT_FALSE(frame->intersects(anchor)) << int(edge);
            QImage card(size, QImage::Format_ARGB32_Premultiplied);
            card.fill(Qt::transparent);
            view.render(&card, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.drawImage(frame->topLeft(), card);
        }
        // Ends painting before the image is saved, and before the sheet goes out of scope at the
        // end of the pass.
        painter.end();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        EXPECT_TRUE(sheet.save(folder + QStringLiteral("/tooltips-%1.png").arg(dark ? "dark" : "light")));
    }
}

} // namespace
} // namespace murvane
