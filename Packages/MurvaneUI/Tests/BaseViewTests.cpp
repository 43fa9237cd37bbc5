// The base view, the base controllers and the small views, rendered offscreen and driven with
// real mouse events.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/SmallViews.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

using namespace murvane;
using namespace murvane::test;

namespace {

// The closure from handler() keeps a pointer to this log, so the log must stay at its address for
// as long as a view holds the closure. Declaring it before the window does that, because locals
// are destroyed in reverse order.
struct HoverLog
{
    QList<bool> values;
    MurvaneView::HoverHandler handler()
    {
        return [this](MurvaneView &, bool hovered) { values.append(hovered); };
    }
};

// A shown top-level window holding one view at (20, 20), 60 × 40.
struct ViewWindow
{
    // The pointer is parked at (5, 5), outside the view's rectangle that starts at (20, 20), so a
    // test starts without hover and has to move the pointer in itself. The view is a child of
    // root, which deletes it; the raw pointer here owns nothing.
    ViewWindow()
    {
        root.resize(120, 100);
        view = new MurvaneView(&root);
        view->setGeometry(20, 20, 60, 40);
        root.show();
        QCursor::setPos(root.mapToGlobal(QPoint(5, 5)));
    }
    // The centre of the 60 × 40 view, in window coordinates: (30, 20) in the view becomes (50, 40)
    // in the window.
    QPoint inside() const { return view->mapTo(&root, QPoint(30, 20)); }
    QWidget root;
    MurvaneView *view = nullptr;
};

// Mouse input delivered to the window, so that it reaches the widget under the pointer.
void clickInWindow(QWidget &window, QPoint point)
{
    // The event goes to the QWindow, not to a widget, so Qt picks the receiving widget by
    // position, stacking order and mouse transparency. windowHandle() is null until the window has
    // been created natively, so the window has to be shown before this call.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
}

} // namespace

using BaseView = ViewsTest;

TEST_F(BaseView, PaintsBackgroundBorderAndRoundedCorners)
{
    MurvaneView view;
    view.resize(60, 40);
    view.setBackgroundColor(QColor(Qt::blue));
    view.setBorderColor(QColor(Qt::red));
    view.setBorderWidth(4);
    view.setCornerRadius(12);
    const QImage image = render(view, QStringLiteral("base-view"));
    // With a border of 4 the fill starts at row 4 and column 4. Row 1 lies in the top band (0 to
    // 3) and column 58 in the right band (56 to 59), while (0, 0) is outside the arc of radius 12.
    EXPECT_EQ(pixelAt(image, QPoint(30, 20)), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(image, QPoint(30, 1)), QColor(Qt::red)); // the border lies inside the bounds
    EXPECT_EQ(pixelAt(image, QPoint(0, 0)), QColor(Qt::magenta)); // a rounded corner leaves the ground
    EXPECT_EQ(pixelAt(image, QPoint(58, 20)), QColor(Qt::red));

    // The same view is cleared and rendered again, so a fill left over from the first paint would
    // show at the centre instead of the magenta ground.
    view.setBackgroundColor(std::nullopt);
    view.setBorderWidth(0);
    const QImage cleared = render(view, QStringLiteral("base-view-cleared"));
    EXPECT_EQ(pixelAt(cleared, QPoint(30, 20)), QColor(Qt::magenta));
}

TEST_F(BaseView, ATallRoundedViewRepaintsANewColourSizeAndScale)
{
    // Tall rounded backgrounds are kept as a picture between paints: every change must show.
    MurvaneView view;
    view.resize(120, 200);
    view.setBackgroundColor(QColor(Qt::blue));
    view.setBorderColor(QColor(Qt::red));
    view.setBorderWidth(2);
    view.setCornerRadius(16);
    struct Step
    {
        // Runs just before the step's render; the other fields are what the picture must show
        // afterwards.
        std::function<void()> change;
        QColor fill;
        QColor border;
        qreal scale;
    };
    // The steps build on one another, so each row names the whole expected state and not just its
    // own change: the resize in the fourth row still expects the green and yellow set before it.
    // The last row changes nothing on the view and differs only in scale, which a picture kept
    // from scale 1 would not satisfy.
    const Step steps[] = {
        {[] {}, Qt::blue, Qt::red, 1},
        {[&] { view.setBackgroundColor(QColor(Qt::green)); }, Qt::green, Qt::red, 1},
        {[&] { view.setBorderColor(QColor(Qt::yellow)); }, Qt::green, Qt::yellow, 1},
        {[&] { view.resize(160, 240); }, Qt::green, Qt::yellow, 1},
        {[] {}, Qt::green, Qt::yellow, 2},
    };
    for (const Step &step : steps) {
        step.change();
        const QImage image = render(view, QStringLiteral("base-view-tall@%1x").arg(int(step.scale)), step.scale);
        // Read after the change, because the fourth step makes the view 160 × 240 and the sampled
        // points must move with it.
        const int w = view.width(), h = view.height();
        EXPECT_EQ(pixelAt(image, QPoint(w / 2, h / 2)), step.fill);
        // Points are given in view units at either scale. At scale 2 the border pixel at x = 159
        // lies near column 318 of the image, whereas raw column 159 would still be in the fill.
        EXPECT_EQ(pixelAt(image, QPoint(w - 1, h / 2)), step.border);
        EXPECT_EQ(pixelAt(image, QPoint(w / 2, h - 1)), step.border);
        EXPECT_EQ(pixelAt(image, QPoint(w - 1, h - 1)), QColor(Qt::magenta));
    }
}

TEST_F(BaseView, ThemeNamesFollowThemeChangesAndLiteralColoursStay)
{
    appearance.setDark(false);
    MurvaneView named;
    named.setBackgroundColorName(ThemeColorName::brand);
    named.setBorderColorName(ThemeColorName::separator);
    MurvaneView literal;
    literal.setBackgroundColor(QColor(Qt::green));
    // Taken while the light appearance is on, since the same lookup gives the dark colour after
    // the switch.
    const QColor lightBrand = Theme::current().color(ThemeColorName::brand).wrappedColor();
    EXPECT_EQ(named.backgroundColor(), lightBrand);

    appearance.setDark(true);
    const QColor darkBrand = Theme::current().color(ThemeColorName::brand).wrappedColor();
    // An assertion and not an expectation: if both appearances had the same brand colour, the
    // checks below would pass even for a view that ignored the change.
    ASSERT_NE(lightBrand, darkBrand);
    EXPECT_EQ(named.backgroundColor(), darkBrand);
    EXPECT_EQ(named.borderColor(), Theme::current().color(ThemeColorName::separator).wrappedColor());
    EXPECT_EQ(literal.backgroundColor(), QColor(Qt::green));

    // An empty name takes the colour away altogether, so the getter holds no value; it does not
    // fall back to an earlier one.
    named.setBackgroundColorName(std::nullopt);
    EXPECT_FALSE(named.backgroundColor());
}

TEST_F(BaseView, HoverIsReportedOnceEachWayAndNotWithoutAClosure)
{
    HoverLog log; // outlives the window, which reports leaving when it goes
    ViewWindow window;
    // The pointer has to be in place before the closure is set, because setting the closure is
    // what triggers the first evaluation.
    QCursor::setPos(window.root.mapToGlobal(window.inside()));
    window.view->setOnHover(log.handler()); // the pointer is already over it: reported at once
    EXPECT_EQ(log.values, QList<bool>{true});
    EXPECT_EQ(window.view->isHovered(), true);

    // Two moves, both outside the view: the first one leaves it and reports false, the second
    // changes nothing and must add no entry.
    QTest::mouseMove(window.root.windowHandle(), QPoint(5, 5));
    QTest::mouseMove(window.root.windowHandle(), QPoint(6, 5));
    EXPECT_EQ(log.values, (QList<bool>{true, false}));
    QTest::mouseMove(window.root.windowHandle(), window.inside());
    EXPECT_EQ(log.values, (QList<bool>{true, false, true}));

    window.view->setOnHover({}); // removing the closure reports nothing and forgets the state
    EXPECT_EQ(log.values.size(), 3);
    EXPECT_FALSE(window.view->isHovered());
}

TEST_F(BaseView, AViewLyingOnTopObscuresTheHover)
{
    HoverLog log;
    ViewWindow window;
    auto *cover = new QWidget(&window.root);
    cover->setGeometry(20, 20, 30, 40); // the left half of the view
    cover->show();
    // The cover spans x 20 to 49 of the window, so (30, 30) is over both the cover and the view,
    // and the cover wins.
    QCursor::setPos(window.root.mapToGlobal(QPoint(30, 30)));
    // The first evaluation is reported even when it finds no hover, which is why the log checked
    // at the end begins with false.
    window.view->setOnHover(log.handler());
    EXPECT_EQ(window.view->isHovered(), false);
    // (70, 30) is in the uncovered right half, x 50 to 79. Moving the cursor alone is not relied
    // on here: updateHoveredState() evaluates the new position at once.
    QCursor::setPos(window.root.mapToGlobal(QPoint(70, 30)));
    window.view->updateHoveredState();
    EXPECT_EQ(window.view->isHovered(), true);
    // A label inside the view keeps it hovered.
    auto *label = new QWidget(window.view);
    // Child coordinates 40 to 59 are window x 60 to 79, so the pointer at 70 is now over the
    // label. A descendant counts as the view itself, so the state stays true and no third entry
    // appears.
    label->setGeometry(40, 0, 20, 40);
    label->show();
    window.view->updateHoveredState();
    EXPECT_EQ(log.values, (QList<bool>{false, true}));
}

TEST_F(BaseView, HidingTearsTrackingDownAndShowingEvaluatesAgain)
{
    HoverLog log; // outlives the window, which reports leaving when it goes
    ViewWindow window;
    QCursor::setPos(window.root.mapToGlobal(window.inside()));
    window.view->setOnHover(log.handler());
    // Hiding drops the state without reporting false, so the log ends as true, true: one report
    // from setting the closure and one from showing the view again.
    window.view->hide();
    EXPECT_FALSE(window.view->isHovered());
    window.view->show();
    EXPECT_EQ(window.view->isHovered(), true);
    EXPECT_EQ(log.values, (QList<bool>{true, true}));
}

TEST_F(BaseView, ScrollingMovesTheHoverStateAfterAPause)
{
    HoverLog log;
    QScrollArea area;
    area.resize(100, 100);
    auto *content = new QWidget;
    // At 400 high in an area of 100 the content leaves enough scroll range for the values 100 and
    // 110 used below.
    content->resize(80, 400);
    auto *row = new MurvaneView(content);
    row->setGeometry(0, 0, 80, 40);
    area.setWidget(content);
    area.show();
    QCursor::setPos(area.viewport()->mapToGlobal(QPoint(10, 10)));
    row->setOnHover(log.handler());
    ASSERT_EQ(log.values, QList<bool>{true});

    // Scrolling sends no mouse move, yet the row shifts from y 0 to y -100 in the viewport while
    // the pointer stays at (10, 10). The hover state must therefore be evaluated because of the
    // scroll, and not before the pause is over.
    area.verticalScrollBar()->setValue(100); // the row moves away from under the pointer
    area.verticalScrollBar()->setValue(110);
    EXPECT_EQ(log.values.size(), 1);
    // The pause ends somewhere after 0.04 and no later than 0.06 on the test scheduler, which
    // advances only when told to, so the test does not depend on real time.
    scheduler.advance(0.04);
    EXPECT_EQ(log.values.size(), 1); // coalesced: one evaluation after the pause
    scheduler.advance(0.02);
    EXPECT_EQ(log.values, (QList<bool>{true, false}));
}

TEST_F(BaseView, APressInsideClicksAndAPressDraggedOutDoesNot)
{
    ViewWindow window;
    int downs = 0;
    int clicks = 0;
    QList<QPoint> upPositions;
    window.view->setOnMouseDown([&](MurvaneView &, const QMouseEvent &) { ++downs; });
    window.view->setOnMouseUp([&](MurvaneView &, const QMouseEvent &event) {
        upPositions.append(event.position().toPoint());
    });
    window.view->setOnClick([&](MurvaneView &) { ++clicks; });
    EXPECT_TRUE(window.view->isClickable());

    // A press and release at the centre of the view, which the closures see as (30, 20) in the
    // view's own coordinates.
    clickInWindow(window.root, window.inside());
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 1);
    // The mouse-up closure gets the press that started it.
    EXPECT_EQ(upPositions, QList<QPoint>{QPoint(30, 20)});

    QWindow *handle = window.root.windowHandle();
    // Qt keeps sending the mouse to the widget that took the press, so the view still sees the
    // release at (110, 90), outside its own rectangle but inside the 120 × 100 window. That
    // release reaches the mouse-up closure, hence two positions, but does not count as a click.
    QTest::mousePress(handle, Qt::LeftButton, {}, window.inside());
    QTest::mouseMove(handle, QPoint(110, 90));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(110, 90));
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(upPositions.size(), 2);
}

TEST_F(BaseView, SwallowedPressesAndIgnoredViewsLetNothingThrough)
{
    // Counts the presses that get past the view. Qt hands a press that a widget ignores on to its
    // parent, and one that skips a mouse-transparent widget to whatever lies beneath.
    struct Ground : QWidget
    {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } ground;
    ground.resize(100, 100);
    auto *view = new MurvaneView(&ground);
    view->setGeometry(10, 10, 50, 50);
    int clicks = 0;
    view->setOnClick([&](MurvaneView &) { ++clicks; });
    ground.show();

    // Without propagation the press ends in the view: it neither clicks, although a click closure
    // is set, nor reaches the ground.
    view->setPropogatesMouseDownEvents(false);
    clickInWindow(ground, QPoint(20, 20));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ground.presses, 0);

    view->setPropogatesMouseDownEvents(true);
    view->setOnClick({});
    clickInWindow(ground, QPoint(20, 20)); // not clickable: passed on
    EXPECT_EQ(ground.presses, 1);

    // Ignoring the mouse outranks the click closure: the view is clickable again, yet the press
    // lands on the ground, whose count goes from 1 to 2.
    view->setOnClick([&](MurvaneView &) { ++clicks; });
    view->setIgnoresMouseEvents(true);
    clickInWindow(ground, QPoint(20, 20));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ground.presses, 2);
}

TEST_F(BaseView, ControllerViewIsItsTypedViewAndBlocksRunOncePerToken)
{
    ViewController controller;
    QWidget *view = controller.view();
    EXPECT_EQ(view, controller.typedView());
    EXPECT_EQ(controller.typedView()->backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(controller.navigationBarItem(), nullptr);
    EXPECT_EQ(controller.navigationBarAppearance(), NavigationBarAppearance::regular);
    EXPECT_EQ(controller.navigationBarLayout(), NavigationBarLayout::insetContent);
    EXPECT_TRUE(controller.canNavigateBack());

    QStringList ran;
    // The token decides, not the block: the second call brings a different block for "a" and is
    // still dropped, while "b" runs on its own account.
    controller.performOnce(QStringLiteral("a"), [&] { ran << "a1"; });
    controller.performOnce(QStringLiteral("a"), [&] { ran << "a2"; });
    controller.performOnce(QStringLiteral("b"), [&] { ran << "b"; });
    EXPECT_EQ(ran, (QStringList{"a1", "b"}));

    // Checked when the view already exists, so loading it does not count as appearing; showing it
    // does.
    EXPECT_FALSE(controller.didAppearOnce());
    view->resize(40, 40);
    view->show();
    EXPECT_TRUE(controller.didAppearOnce());
}

TEST_F(BaseView, WindowContainerLayersBlurCustomBackgroundAndContent)
{
    appearance.setDark(false);
    WindowContainerViewController container({}, ThemeColorName::windowBackground);
    container.setBackgroundTintColorName(ThemeColorName::brand); // before loading: stored only
    auto *custom = new QWidget;
    container.setCustomBackgroundView(custom);
    auto content = std::make_shared<ViewController>();
    container.setContentViewController(content);

    QWidget *root = container.view();
    root->resize(200, 120);
    root->show();
    // Qt keeps children in stacking order, the lowest first, so comparing indexes compares layers.
    const QObjectList layers = root->children();
    const int blurAt = int(layers.indexOf(container.blurView()));
    const int customAt = int(layers.indexOf(custom));
    const int contentAt = int(layers.indexOf(container.contentContainer()));
    // Only the first index needs a check against -1: given blurAt of 0 or more, a missing custom
    // view or content container would fail the comparisons that follow.
    ASSERT_GE(blurAt, 0);
    EXPECT_LT(blurAt, customAt);
    EXPECT_LT(customAt, contentAt);
    // The tint named before the view was loaded has been applied while loading.
    EXPECT_EQ(container.blurView()->tintColor(), Theme::current().color(ThemeColorName::brand).wrappedColor());
    EXPECT_EQ(container.blurView()->geometry(), root->rect());
    EXPECT_EQ(custom->geometry(), root->rect());
    EXPECT_EQ(content->view()->parentWidget(), container.contentContainer());
    EXPECT_EQ(content->view()->geometry(), container.contentContainer()->rect());

    // A background set after loading goes directly below the content.
    auto *later = new QWidget;
    container.setCustomBackgroundView(later);
    const QObjectList relayered = root->children();
    EXPECT_EQ(relayered.indexOf(later) + 1, relayered.indexOf(container.contentContainer()));

    // The content view is detached, not destroyed: the test still shares ownership of the
    // controller, and its view is left with no parent.
    container.setContentViewController(nullptr);
    EXPECT_EQ(content->view()->parentWidget(), nullptr);
    EXPECT_TRUE(container.contentContainer()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(BaseView, BlockingViewTakesEveryPressAndReportsIt)
{
    // Used both for the window and for the sibling behind the blocker, so a press that leaks is
    // counted whether it passes to the parent or to the view underneath.
    struct Target : QWidget
    {
        int presses = 0;
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } ground;
    ground.resize(100, 100);
    auto *behind = new Target;
    behind->setParent(&ground);
    behind->setGeometry(0, 0, 100, 100);
    // Created after the sibling, and so stacked above it over the same 100 × 100 area.
    auto *blocker = new BlockingView(&ground);
    blocker->setGeometry(0, 0, 100, 100);
    ground.show();
    clickInWindow(ground, QPoint(50, 50)); // without a handler: nothing
    int clicks = 0;
    blocker->clickHandler = [&] { ++clicks; };
    clickInWindow(ground, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);
    // Covers both clicks, including the one made before a handler was set: having nothing to call
    // does not let a press through.
    EXPECT_EQ(behind->presses, 0);
    EXPECT_EQ(ground.presses, 0);
}

TEST_F(BaseView, BlurViewMaskBorderAndTint)
{
    appearance.setDark(false);
    BlurView blur;
    blur.resize(80, 50);
    blur.setCornerRadius(0);

    blur.setBorderColor(QColor(Qt::red));
    // isHidden() is asked rather than isVisible(), because the blur view is not on screen here and
    // isVisible() would be false in every case. The border needs a colour and a width above 0
    // together.
    EXPECT_TRUE(blur.borderView()->isHidden()); // width 0: no border
    // Half a unit is enough to bring the border up; taking the colour away hides it again although
    // the width stays.
    blur.setBorderWidth(0.5);
    EXPECT_FALSE(blur.borderView()->isHidden());
    blur.setBorderColor(std::nullopt);
    EXPECT_TRUE(blur.borderView()->isHidden());

    blur.setTintColorName(ThemeColorName::brand);
    QColor literal(Qt::green);
    BlurView direct;
    direct.setTintColor(literal);
    // The switch to dark must change the tint given by name and leave the literal one alone.
    appearance.setDark(true);
    EXPECT_EQ(blur.tintColor(), Theme::current().color(ThemeColorName::brand).wrappedColor());
    EXPECT_EQ(direct.tintColor(), literal);

    blur.setCornerRadius(12);
    blur.setBorderColor(QColor(Qt::red));
    blur.setBorderWidth(3);
    // A literal colour replaces the tint name set earlier, so the centre is blue and not the brand
    // colour.
    blur.setTintColor(QColor(Qt::blue));
    const QImage image = render(blur, QStringLiteral("blur-view"));
    EXPECT_EQ(pixelAt(image, QPoint(40, 25)), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(image, QPoint(40, 1)), QColor(Qt::red));
    EXPECT_EQ(pixelAt(image, QPoint(0, 0)), QColor(Qt::magenta));

    blur.setCornerRadius(0); // a mask of zero size holds no border
    const QImage square = render(blur, QStringLiteral("blur-view-square"));
    // Border colour and width are still set, but row 1, red a moment ago, now shows the tint.
    EXPECT_EQ(pixelAt(square, QPoint(40, 1)), QColor(Qt::blue));
}

TEST_F(BaseView, CircleViewDrawsARingTwiceTheBorderWidth)
{
    appearance.setDark(false);
    // A border width of 2 gives a ring 4 wide, so the inner disc measures 20 - 2 × 4 = 12.
    CircleView circle(2);
    circle.resize(20, 20);
    circle.setBackgroundColor(QColor(Qt::blue));
    const QImage image = render(circle, QStringLiteral("circle-view"));
    const QColor ring = Theme::current().color(ThemeColorName::quaternaryText).wrappedColor();
    EXPECT_EQ(pixelAt(image, QPoint(10, 10)), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(image, QPoint(10, 5)), QColor(Qt::blue)); // inner disc: 12 × 12 from (4, 4)
    // Row 2 lies within the ring, which covers rows 0 to 3 at the middle column; row 5 above was
    // already inside the disc.
    const QColor band = pixelAt(image, QPoint(10, 2));
    EXPECT_NEAR(band.red(), ring.red(), 40);
    EXPECT_NEAR(band.blue(), ring.blue(), 40);
    EXPECT_EQ(pixelAt(image, QPoint(0, 0)), QColor(Qt::magenta));
}

TEST_F(BaseView, GradientViewRunsTopToBottomAndDrawsNothingWithoutColours)
{
    GradientView gradient;
    gradient.resize(10, 100);
    EXPECT_EQ(pixelAt(render(gradient, QStringLiteral("gradient-empty")), QPoint(5, 50)), QColor(Qt::magenta));
    gradient.setColors({QColor(Qt::black), QColor(Qt::white)});
    const QImage image = render(gradient, QStringLiteral("gradient-view"));
    // Over 100 rows from 0 to 255, the middle of row 1 gives about 4, row 50 about 129 and row 98
    // about 251. The colours are greys, so one channel is enough.
    EXPECT_LT(pixelAt(image, QPoint(5, 1)).red(), 10);
    EXPECT_GT(pixelAt(image, QPoint(5, 98)).red(), 245);
    EXPECT_NEAR(pixelAt(image, QPoint(5, 50)).red(), 128, 8);
}
