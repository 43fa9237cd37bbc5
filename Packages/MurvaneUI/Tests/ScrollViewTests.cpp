// The toolkit's scroll view: programmatic scrolling, insets, the scrolling state and its
// notifications, the wheel during animations and autoscrolling.
#include "ViewsTestFixture.h"
#include "TestPeers.h"

#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Views/ScrollView.h"

#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace murvane;
using namespace murvane::test;

namespace {

// A 200 × 100 scroll view over a 1000-point-high document with a row every 50 points.
struct ScrolledList
{
    // With 1000 points of document in a 100-point view and no insets, the end of the content is at
    // origin 900, the figure many checks below rest on.
    ScrolledList()
    {
        scroll.resize(200, 100);
        document = new QWidget;
        document->resize(200, 1000);
        scroll.setDocumentView(document);
        scroll.show();
    }
    ScrollView scroll;
    QWidget *document = nullptr;
};

// Records the two notifications of one view in the order they arrive. The handlers capture this,
// so an object must stay where it was made and not be copied or moved.
struct ScrollingNotifications
{
    explicit ScrollingNotifications(ScrollView *view)
        : begin(NotificationCenter::defaultCenter().addObserver(
                  ScrollView::willBeginScrollingNotification, view, nullptr,
                  [this](const Notification &) { events.append(QStringLiteral("begin")); }))
        , end(NotificationCenter::defaultCenter().addObserver(
                  ScrollView::didEndScrollingNotification, view, nullptr,
                  [this](const Notification &) { events.append(QStringLiteral("end")); }))
    {
    }
    // Declared before the observations so that it is built first and destroyed last: no handler
    // can meet a list that does not exist.
    QStringList events;
    NotificationCenter::Observation begin;
    NotificationCenter::Observation end;
};

// Sends a wheel turn straight to the viewport and returns after it is handled, so the position can
// be checked at once. An angle of 120 is one notch, and a negative one scrolls down. The pixel
// delta is left empty, as with a plain mouse wheel.
void sendWheel(QWidget *viewport, int deltaY)
{
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, deltaY),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

} // namespace

using Scrolling = ViewsTest;

TEST_F(Scrolling, TargetsAreClampedAboveButNotBelowAndTheSameOriginDoesNothing)
{
    ScrolledList list;
    list.scroll.setContentInsets({.top = 20});
    list.scroll.scrollTo({0, -500}, false, true);
    // The origin can go above the document by the top inset and no further, so -500 becomes -20.
    // The document's position is the origin negated, which puts it at y = 20.
    EXPECT_EQ(list.scroll.clipBounds().topLeft(), QPointF(0, -20));
    EXPECT_EQ(list.document->pos(), QPoint(0, 20));
    // Counted after the first scroll, which asked for a flash itself, so that only the second one
    // is measured.
    const int flashes = ScrollViewTestPeer::flashCount(list.scroll);
    ScrollingNotifications notifications(&list.scroll);
    list.scroll.scrollTo({0, -20}, true, true); // already there
    EXPECT_EQ(ScrollViewTestPeer::flashCount(list.scroll), flashes);
    EXPECT_TRUE(notifications.events.isEmpty());
    list.scroll.scrollTo({0, 5000}, false, false);
    // The end of the content is at 900, yet 5000 is kept: a programmatic target is not clamped
    // below.
    EXPECT_EQ(list.scroll.clipBounds().y(), 5000);
}

TEST_F(Scrolling, TopBottomAndPages)
{
    ScrolledList list;
    list.scroll.setContentInsets({.top = 10, .bottom = 30});
    list.scroll.scrollToBottom(false);
    // The bottom inset adds to the last origin, giving 930, so that the final row can clear the
    // inset.
    EXPECT_EQ(list.scroll.clipBounds().y(), 1000 - 100 + 30);
    list.scroll.scrollPageUp(false, false);
    // A full page is nine tenths of the view's height, 90 of 100, which keeps some of the old
    // content in sight. The insets do not shorten it.
    EXPECT_DOUBLE_EQ(list.scroll.clipBounds().y(), 930 - 90);
    list.scroll.scrollPageDown(false, true);
    // The second argument asks for half a page, and that is half the full height: 50, not 45.
    EXPECT_DOUBLE_EQ(list.scroll.clipBounds().y(), 840 + 50);
    list.scroll.scrollToTop(false);
    EXPECT_EQ(list.scroll.clipBounds().y(), -10);

    // A view without a document has nothing to scroll to, and its origin has to stay at 0.
    ScrollView empty;
    empty.resize(100, 100);
    empty.scrollToBottom(false);
    EXPECT_EQ(empty.clipBounds().y(), 0);
}

// An animated scroll eases in and out over the view's duration (0.3 s unless its owner gives one);
// under reduced motion it is there at once.
TEST_F(Scrolling, AnAnimatedScrollTakesItsDurationOrNoneUnderReducedMotion)
{
    // The end of the animation is checked one frame to either side of the duration, as it moves in
    // steps: for 0.3 s that is at about 0.283 s and 0.317 s.
    constexpr double frame = 1.0 / 60;
    for (const double duration : {0.3, 0.25}) {
        SCOPED_TRACE(duration);
        ScrolledList list;
        // The setter is skipped for 0.3 so that this round checks the default duration.
        if (duration != 0.3)
            list.scroll.setScrollAnimationDuration(duration);
        EXPECT_EQ(list.scroll.scrollAnimationDuration(), duration);
        list.scroll.scrollTo({0, 200}, true, false);
        // Starting the animation does not move the content; only advancing the scheduler does.
        EXPECT_EQ(list.scroll.clipBounds().y(), 0);
        scheduler.advance(duration / 2);
        // The middle is 100, but the bounds are wide, so the test does not depend on the exact
        // easing curve.
        EXPECT_GT(list.scroll.clipBounds().y(), 40);
        EXPECT_LT(list.scroll.clipBounds().y(), 160);
        scheduler.advance(duration / 2 - frame);
        EXPECT_LT(list.scroll.clipBounds().y(), 200) << "done before its duration";
        scheduler.advance(2 * frame);
        EXPECT_EQ(list.scroll.clipBounds().y(), 200);
    }
    ScrolledList list;
    appearance.setReducedMotion(true);
    // The scheduler is not advanced after this call, so the content has to be in place when it
    // returns.
    list.scroll.scrollTo({0, 200}, true, false);
    EXPECT_EQ(list.scroll.clipBounds().y(), 200) << "reduced motion scrolls at once";
    EXPECT_FALSE(list.scroll.isAnimatingScroll());
}

TEST_F(Scrolling, AnimatedScrollsPostOneBeginAndOneEndAfterTheLast)
{
    ScrolledList list;
    ScrollingNotifications notifications(&list.scroll);
    list.scroll.scrollTo({0, 200}, true, true);
    EXPECT_EQ(notifications.events, QStringList{"begin"});
    EXPECT_TRUE(list.scroll.isScrolling());
    scheduler.advance(0.1);
    EXPECT_GT(list.scroll.clipBounds().y(), 0);
    EXPECT_LT(list.scroll.clipBounds().y(), 200);
    // The new target arrives 0.1 s into the first scroll and takes over from it while still under
    // way.
    list.scroll.scrollTo({0, 400}, true, true);
    // This is 0.35 s after the first scroll began, past its 0.3 s. The end must not be posted yet,
    // because the second scroll has 0.05 s left.
    scheduler.advance(0.25);
    EXPECT_EQ(notifications.events, QStringList{"begin"});
    scheduler.advance(0.06); // 0.31 s after the second scroll
    EXPECT_EQ(notifications.events, (QStringList{"begin", "end"}));
    EXPECT_FALSE(list.scroll.isScrolling());
    EXPECT_EQ(list.scroll.clipBounds().y(), 400);
    // The scroll bar has to agree with the content after a scroll that did not come from it.
    EXPECT_EQ(list.scroll.verticalScrollBar()->value(), 400);
}

// A wheel notch moves the content by three lines of text, down and back up, over the scroll bar
// too (the overlay scroller included), never past the ends: it used to move it 3 points.
TEST_F(Scrolling, AWheelNotchScrollsThreeLines)
{
    ScrolledList list;
    sendWheel(list.scroll.viewport(), -120);
    // The 60 points are three lines of 20, the bar's single step.
    EXPECT_EQ(list.scroll.clipBounds().y(), 60) << "one notch down";
    sendWheel(list.scroll.viewport(), -240);
    // Two notches would be 120 points, but one event moves at most a page step of 100, hence 60 +
    // 100 = 160.
    EXPECT_EQ(list.scroll.clipBounds().y(), 160) << "two notches down at once go no further than a page";
    sendWheel(list.scroll.viewport(), 120);
    EXPECT_EQ(list.scroll.clipBounds().y(), 100) << "one notch up";
    // Twenty notches come to 1200 points, more than the 800 left, so the later ones push against
    // the end.
    for (int notch = 0; notch < 20; ++notch)
        sendWheel(list.scroll.viewport(), -120);
    EXPECT_EQ(list.scroll.clipBounds().y(), 900) << "the end of the document";
    // The two bars need the same step, or a notch over the overlay scroller would move the content
    // by another distance.
    EXPECT_EQ(list.scroll.overlayScroller()->singleStep(), list.scroll.verticalScrollBar()->singleStep());
}

TEST_F(Scrolling, TheWheelIsIgnoredUntilShortlyAfterAnAnimatedScroll)
{
    ScrolledList list;
    list.scroll.scrollTo({0, 100}, true, false);
    // The animation has ended after 0.3 s, but the wheel is held for 0.4 s from the start of the
    // scroll. At 0.35 s the content is at rest and the wheel still does nothing; at 0.41 s it
    // works.
    scheduler.advance(0.35);
    EXPECT_EQ(list.scroll.clipBounds().y(), 100);
    sendWheel(list.scroll.viewport(), -120);
    EXPECT_EQ(list.scroll.clipBounds().y(), 100);
    scheduler.advance(0.06);
    sendWheel(list.scroll.viewport(), -120);
    EXPECT_GT(list.scroll.clipBounds().y(), 100);
}

TEST_F(Scrolling, TheWheelStaysIgnoredUntilShortlyAfterTheLastAnimatedScroll)
{
    ScrolledList list;
    list.scroll.scrollTo({0, 100}, true, false);
    scheduler.advance(0.35);
    // Begun in the 0.1 s gap between the end of the first animation and the end of its wait, so
    // two waits overlap. The end of the first must not release the wheel while the second is
    // running.
    list.scroll.scrollTo({0, 300}, true, false);
    // 0.4 s after the first scroll the second one is still moving: its own wait holds the wheel.
    scheduler.advance(0.1);
    const qreal partWay = list.scroll.clipBounds().y();
    EXPECT_TRUE(partWay > 100 && partWay < 300) << "the second scroll should be part-way, at " << partWay;
    sendWheel(list.scroll.viewport(), -120);
    // Now 0.35 s after the second scroll: its animation is over, and its wait has 0.05 s to go.
    scheduler.advance(0.25);
    EXPECT_EQ(list.scroll.clipBounds().y(), 300) << "a wheel during the newer animation should not have moved it";
    sendWheel(list.scroll.viewport(), -120);
    EXPECT_EQ(list.scroll.clipBounds().y(), 300) << "the wheel should wait 0.4 s after the second scroll";
    scheduler.advance(0.06);
    sendWheel(list.scroll.viewport(), -120);
    EXPECT_GT(list.scroll.clipBounds().y(), 300) << "the wheel should move the content again";
}

TEST_F(Scrolling, ATopInsetChangeKeepsContentAtItsTop)
{
    struct Case
    {
        const char *name;
        qreal scrolledTo; // before the change; top inset 20
        qreal newTop;
        qreal expected;
    };
    // Only content resting exactly at the top inset follows it, and only when the inset grows: -20
    // becomes -40. Content at 100 stays there, and with the inset taken away the origin remains at
    // -20.
    const Case cases[] = {
        {"at the top, inset grows", -20, 40, -40},
        {"scrolled elsewhere", 100, 40, 100},
        {"inset removed", -20, 0, -20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScrolledList list;
        // The inset must be set before the scroll, as the origin -20 would otherwise be clamped to
        // 0.
        list.scroll.setContentInsets({.top = 20});
        list.scroll.scrollTo({0, c.scrolledTo}, false, false);
        list.scroll.setContentInsets({.top = c.newTop});
        EXPECT_EQ(list.scroll.clipBounds().y(), c.expected);
    }
}

TEST_F(Scrolling, ATopInsetChangeWithoutSizeWaitsForTheFirstRealLayout)
{
    ScrollView scroll;
    // Without a size the view cannot lay out its content, so the inset changes from 20 to 40
    // before there is a real layout. The position is checked only after the resize and the show,
    // and must then match the newer inset.
    scroll.resize(0, 0);
    auto *document = new QWidget;
    document->resize(200, 1000);
    scroll.setDocumentView(document);
    scroll.setContentInsets({.top = 20});
    scroll.scrollTo({0, -20}, false, false);
    scroll.setContentInsets({.top = 40});
    scroll.resize(200, 100);
    scroll.show();
    EXPECT_EQ(scroll.clipBounds().y(), -40);
}

TEST_F(Scrolling, ScrollerInsetsStayAbsoluteWhenContentInsetsChange)
{
    ScrolledList list;
    list.scroll.setAbsoluteScrollerInsets({.top = 5, .bottom = 5});
    list.scroll.setContentInsets({.top = 20, .bottom = 10});
    EXPECT_EQ(list.scroll.absoluteScrollerInsets(), (EdgeInsets{.top = 5, .bottom = 5}));
    // Scroller insets are counted from the content insets, so they change to hold the absolute
    // ones still: 20 - 15 = 5 at the top and 10 - 5 = 5 at the bottom.
    EXPECT_EQ(list.scroll.scrollerInsets(), (EdgeInsets{.top = -15, .bottom = -5}));
}

TEST_F(Scrolling, VisibleOriginForRectangles)
{
    ScrolledList list;
    list.scroll.setContentInsets({.top = 10, .bottom = 10});
    // With the origin at 300 and insets of 10, the part not covered by insets runs from 310 to 390
    // in the document. The cases are measured against that band.
    list.scroll.scrollTo({0, 300}, false, false);
    struct Case
    {
        const char *name;
        QRectF rect;
        bool centered;
        QPointF origin;
    };
    // A rectangle is moved by the least that shows it: one ending at 420 needs origin 420 + 10 -
    // 100 = 330, and one starting at 200 needs 190. If it is taller than the band its top wins,
    // 350 - 10 = 340. Centring puts the middle, 510, at 50 points down, which gives 460; for the
    // last case that would be -47.5, clamped to the top at -10.
    const Case cases[] = {
        {"fully visible", {0, 330, 50, 20}, false, {0, 300}},
        {"partly below", {0, 380, 50, 40}, false, {0, 10 + 420 - 100}},
        {"taller than the view", {0, 350, 50, 300}, false, {0, 340}},
        {"above", {0, 200, 50, 20}, false, {0, 190}},
        {"centred", {0, 500, 50, 20}, true, {0, 460}},
        {"above the content", {0, 0, 50, 5}, true, {0, -10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.scroll.visibleOrigin(c.rect, c.centered), c.origin);
    }
    EXPECT_FALSE(list.scroll.needsScrollToVisible(QRectF(0, 330, 50, 20)));
    EXPECT_TRUE(list.scroll.needsScrollToVisible(QRectF(0, 700, 50, 20)));

    // The same rule for a widget in the document: the row ends at 650, so the origin becomes 560.
    auto *row = new QWidget(list.document);
    row->setGeometry(0, 600, 200, 50);
    list.scroll.scrollToVisible(row, false, false);
    EXPECT_EQ(list.scroll.clipBounds().y(), 10 + 650 - 100);
}

TEST_F(Scrolling, AutoscrollFollowsADragPastTheEdgeOnlyWhenEnabled)
{
    ScrolledList list;
    QWindow *window = list.scroll.windowHandle();
    list.scroll.setAutoscrollEnabled(false);
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 50));
    // The point is 60 below the view's bottom edge. A move event names no button of its own; the
    // held one is in the buttons argument.
    QMouseEvent drag(QEvent::MouseMove, QPointF(50, 160), list.document->mapToGlobal(QPointF(50, 160)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.document, &drag);
    EXPECT_EQ(list.scroll.clipBounds().y(), 0);
    list.scroll.setAutoscrollEnabled(true);
    // The very same drag is sent again, so the setting is the only difference between the two
    // results.
    QCoreApplication::sendEvent(list.document, &drag);
    EXPECT_GT(list.scroll.clipBounds().y(), 0);
    // Ends the press begun above, so that no button stays down for the tests that follow.
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(50, 50));
}

TEST_F(Scrolling, OverlayScrollersWhenThePreferenceIsIgnored)
{
    ScrolledList list;
    list.scroll.setIgnoresAlwaysShowScrollBarPreference(true);
    list.scroll.setScrollerStyle(ScrollView::ScrollerStyle::legacy);
    // While the preference is ignored, a request for legacy scrollers still gives overlay ones.
    EXPECT_EQ(list.scroll.scrollerStyle(), ScrollView::ScrollerStyle::overlay);
    list.scroll.setIgnoresAlwaysShowScrollBarPreference(false);
    // Heeding the preference again does not bring the earlier request back; the style has to be
    // set anew.
    EXPECT_EQ(list.scroll.scrollerStyle(), ScrollView::ScrollerStyle::overlay);
    list.scroll.setScrollerStyle(ScrollView::ScrollerStyle::legacy);
    EXPECT_EQ(list.scroll.scrollerStyle(), ScrollView::ScrollerStyle::legacy);
}

// Overlay scrollers are not on screen at rest: a scroll that flashes them shows the vertical
// scroll bar over the trailing edge, held a second and then faded away; it follows the content and
// moves it when dragged. A scroll without the flash, content that fits, or legacy scroll bars
// (always on screen) show no overlay.
TEST_F(Scrolling, FlashingOverlayScrollersShowsTheScrollBarForAMoment)
{
    ScrolledList list;
    list.scroll.setScrollerStyle(ScrollView::ScrollerStyle::overlay);
    QScrollBar *overlay = list.scroll.overlayScroller();
    ASSERT_TRUE(overlay);
    // Visibility alone is not enough, since a scroller in the middle of its fade is still visible
    // to Qt.
    const auto shown = [&] { return overlay->isVisible() && Motion::opacity(overlay) > 0.99; };
    EXPECT_FALSE(overlay->isVisible()) << "an overlay scroller at rest";
    list.scroll.scrollTo({0, 300}, false, false);
    EXPECT_FALSE(overlay->isVisible()) << "shown by a scroll that does not flash";

    // A page scroll flashes without being asked, unlike scrollTo, where the last argument decides.
    list.scroll.scrollPageDown(false, false);
    ASSERT_TRUE(shown()) << "a flash did not show the scroll bar";
    EXPECT_EQ(overlay->geometry().right(), list.scroll.viewport()->geometry().right()) << "not on the trailing edge";
    EXPECT_EQ(overlay->height(), list.scroll.viewport()->height());
    // The page adds 90 to the 300 set before, and the maximum is 1000 - 100 = 900.
    EXPECT_EQ(overlay->value(), 390);
    EXPECT_EQ(overlay->maximum(), 900);
    // On screen: the trailing edge of the picture is the scroll bar's, not the magenta ground.
    const QImage flashed = render(list.scroll, QStringLiteral("scroll-view-overlay-scroller-flashed"));
    int drawn = 0;
    // One column just inside the trailing edge is read from top to bottom, and each pixel that is
    // no longer magenta counts as drawn.
    for (int y = 0; y < flashed.height(); ++y)
        drawn += flashed.pixelColor(flashed.width() - 3, y) != QColor(Qt::magenta);
    EXPECT_GT(drawn, flashed.height() / 2) << "the flashed scroll bar is not drawn";
    scheduler.advance(ScrollView::scrollerFlashHold - 0.05);
    EXPECT_TRUE(shown()) << "faded before its second";
    // The first 0.05 s uses up what is left of the hold, so the rest lands half-way through the
    // fade.
    scheduler.advance(0.05 + ScrollView::scrollerFadeDuration / 2);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_LT(Motion::opacity(overlay), 0.9) << "not fading half-way through its fade";
    EXPECT_GT(Motion::opacity(overlay), 0.1);
    // The new flash has to cancel the fade under way and start a full hold again.
    list.scroll.scrollToTop(false);
    EXPECT_TRUE(shown()) << "a flash while fading did not bring it back";
    overlay->setValue(500);
    EXPECT_EQ(list.scroll.clipBounds().y(), 500) << "the overlay scroller does not move the content";
    scheduler.advance(ScrollView::scrollerFlashHold + ScrollView::scrollerFadeDuration + 0.05);
    EXPECT_FALSE(overlay->isVisible()) << "still there after its second and its fade";

    ScrolledList fits;
    fits.scroll.setScrollerStyle(ScrollView::ScrollerStyle::overlay);
    auto *small = new QWidget;
    small->resize(200, 80);
    // Replaces the 1000-point document with one of 80 points, which fits in the 100-point view.
    fits.scroll.setDocumentView(small);
    fits.scroll.scrollToTop(false);
    // This one asks for a flash outright, and there must still be none.
    fits.scroll.scrollTo({0, 10}, false, true);
    EXPECT_FALSE(fits.scroll.overlayScroller()->isVisible()) << "flashed over content that fits";

    // The style is left as the view starts out, which this check takes to be the legacy one.
    ScrolledList legacy;
    legacy.scroll.scrollPageDown(false, false);
    EXPECT_FALSE(legacy.scroll.overlayScroller()->isVisible()) << "an overlay over a legacy scroll bar";
}

TEST_F(Scrolling, PressesInTheInsetBandsReachTheDocument)
{
    QWidget parent;
    parent.resize(200, 100);
    auto *scroll = new ScrollView(&parent);
    scroll->setGeometry(parent.rect());
    auto *document = new QWidget;
    document->resize(200, 1000);
    auto *firstRow = new QWidget(document);
    firstRow->setGeometry(0, 0, 200, 30);
    scroll->setDocumentView(document);
    // Made after the scroll view and with the same parent, so Qt stacks it on top.
    auto *header = new QWidget(&parent); // a bar lying over the top band
    header->setGeometry(0, 0, 200, 30);
    parent.show();
    scroll->setContentInsets({.top = 30});
    // At origin 0 and not -30 the content is scrolled into the band of the top inset, which puts
    // the row and the header at the same place.
    scroll->scrollTo({0, 0}, false, false); // the first row lies under the header
    EXPECT_EQ(scroll->hitTest(QPointF(10, 10)), header);
    // From here a point in the band is looked up in the document, past the header that covers it.
    scroll->setIgnoreContentInsetsInHitTest(true);
    EXPECT_EQ(scroll->hitTest(QPointF(10, 10)), firstRow);
    EXPECT_EQ(scroll->hitTest(QPointF(10, 60)), parent.childAt(10, 60)); // outside the bands
}

TEST_F(Scrolling, KeysScrollByPagesHalfPagesAndToTheEnds)
{
    ScrollView scroll;
    scroll.resize(200, 400);
    auto *document = new QWidget;
    document->resize(200, 2000);
    scroll.setDocumentView(document);
    scroll.show();
    struct Case
    {
        KeyEquivalent key;
        ModifierKeys modifiers;
        qreal from;
        qreal expected;
    };
    // The view is 400 high, so a page is 360 and an arrow moves half the height, 200. Shift turns
    // space round: 1000 - 360 = 640. Command with the down arrow goes to the end, 2000 - 400 =
    // 1600, and the up arrow at the top stays at 0.
    const Case cases[] = {
        {KeyEquivalent::pageDown, {}, 0, 360},
        {KeyEquivalent::space, {}, 0, 360},
        {KeyEquivalent::downArrow, {}, 0, 200},
        {KeyEquivalent::upArrow, {}, 0, 0},
        {KeyEquivalent::space, ModifierKeys::shift, 1000, 640},
        {KeyEquivalent::home, {}, 1000, 0},
        {KeyEquivalent::downArrow, ModifierKeys::command, 0, 1600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.rawValue.toStdString());
        // Puts each case at its own start without animation, so that no case depends on the one
        // before.
        scroll.scrollTo({0, c.from}, false, false);
        EXPECT_TRUE(scroll.scrollForKeyCombination(c.key, c.modifiers));
        // Half a second is longer than the default 0.3 s, so a scroll that is animated has come to
        // rest.
        scheduler.advance(0.5);
        EXPECT_EQ(scroll.clipBounds().y(), c.expected);
    }
    // A combination with no scrolling meaning is reported as not handled.
    EXPECT_FALSE(scroll.scrollForKeyCombination(KeyEquivalent::rightArrow, ModifierKeys::command));

    ScrollView empty;
    empty.resize(100, 100);
    // The key counts as handled even with no document, although nothing moves.
    EXPECT_TRUE(empty.scrollForKeyCombination(KeyEquivalent::end, {}));
    EXPECT_EQ(empty.clipBounds().y(), 0);
}
