// Screen lookup and order, outlines with chosen rounded corners, and sectioned selection.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Extensions/LineMetrics.h"
#include "MurvaneUI/Extensions/PathAdditions.h"
#include "MurvaneUI/Extensions/RichTextAdditions.h"
#include "MurvaneUI/Extensions/ScreenAdditions.h"
#include "MurvaneUI/Extensions/SelectionAdditions.h"
#include "MurvaneUI/Extensions/StackAndFieldAdditions.h"
#include "MurvaneUI/Extensions/TextUtilities.h"
#include "MurvaneUI/Extensions/ViewAdditions.h"
#include "MurvaneUI/ResourceBundle.h"

#include <QPushButton>
#include <QLabel>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// Sections with the given numbers of items.
std::unique_ptr<QStandardItemModel> sectionedModel(const QList<int> &counts)
{
    // In the tests below, a top-level row stands for a section and its child rows for the items. A
    // count of 0 still appends a header, so {2, 0, 3} gives three sections with an empty one in
    // the middle.
    auto model = std::make_unique<QStandardItemModel>();
    for (int section = 0; section < counts.size(); ++section) {
        auto *header = new QStandardItem(QStringLiteral("Section %1").arg(section));
        for (int item = 0; item < counts[section]; ++item)
            header->appendRow(new QStandardItem(QStringLiteral("Item %1.%2").arg(section).arg(item)));
        model->appendRow(header);
    }
    return model;
}

// Turns an outline into pixels that can be probed. The ground is transparent and the fill opaque
// black, so a pixel's alpha is its coverage: 255 wholly inside the path, 0 outside, and something
// between where the antialiased edge crosses it.
QImage pathCoverage(const QPainterPath &path, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    return image;
}

} // namespace

TEST(ScreenAdditions, OverlapRatioIsSymmetricAndRelativeToTheMeanArea)
{
    const QRectF square(0, 0, 100, 100);
    const QRectF half(0, 0, 100, 50);
    // The shared area is 100 × 50 = 5000 and the mean of the two areas is (10000 + 5000) / 2 =
    // 7500, giving about 0.667. Swapping the arguments must not change that.
    EXPECT_NEAR(ScreenAdditions::overlapRatio(square, half), 5000.0 / 7500.0, 1e-9);
    EXPECT_NEAR(ScreenAdditions::overlapRatio(half, square), 5000.0 / 7500.0, 1e-9);
    EXPECT_EQ(ScreenAdditions::overlapRatio(square, square), 1.0);
    EXPECT_EQ(ScreenAdditions::overlapRatio(square, QRectF(200, 200, 10, 10)), 0.0);
}

TEST(ScreenAdditions, BestFrameByCentreThenByOverlap)
{
    // Two displays side by side that meet at x = 1000. QRect's own right() would say 999 for the
    // first, as it counts whole pixels.
    const QList<QRect> frames = {QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 800)};
    struct Case
    {
        const char *name;
        QRectF rect;
        int expected;
    };
    // In the second case the centre (950, 150) is on the first frame, which also holds 150 of the
    // 200 points of width. In the third the centre (1100, 800) is level with the bottom edges, and
    // the overlaps are 100 × 50 and 300 × 50. The last rectangle touches neither frame, and -1
    // reports that no index fits.
    const Case cases[] = {
        {"centre on the second", {1500, 100, 100, 100}, 1},
        {"straddling, more on the first", {850, 100, 200, 100}, 0},
        {"centre in a gap below both, more on the second", {900, 750, 400, 100}, 1},
        {"nowhere", {5000, 5000, 10, 10}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenAdditions::bestFrameIndex(frames, c.rect), c.expected);
    }
}

TEST(ScreenAdditions, PhysicalOrderRunsLeftToRightAndBottomUp)
{
    // The second display sits to the right and 200 points higher: horizontal distance wins.
    EXPECT_EQ(ScreenAdditions::physicalOrder({QRect(1440, -200, 1440, 900), QRect(0, 0, 1440, 900)}),
              (QList<int>{1, 0}));
    // Stacked: the lower display comes first.
    EXPECT_EQ(ScreenAdditions::physicalOrder({QRect(0, -900, 1440, 900), QRect(0, 0, 1440, 900)}),
              (QList<int>{1, 0}));
}

TEST(ScreenAdditions, OneScreenAnswersEverythingAndStepsOnlyWithWrapping)
{
    // The expectations below hold for a single screen, so another count ends the test here instead
    // of producing misleading failures.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    QScreen *only = QGuiApplication::primaryScreen();
    // A rectangle far off the screen still gets an answer, the one screen there is, and not null.
    EXPECT_EQ(ScreenAdditions::screenContaining(QRectF(-9000, -9000, 10, 10)), only);
    // The flag is the wrapping: with it, stepping on from the last screen comes back to the first,
    // here the same one. Without it the step has nowhere to go and gives null.
    EXPECT_EQ(ScreenAdditions::nextScreen(only, true), only);
    EXPECT_EQ(ScreenAdditions::nextScreen(only, false), nullptr);
    EXPECT_EQ(ScreenAdditions::previousScreen(only, false), nullptr);
    EXPECT_EQ(ScreenAdditions::flippedVisibleFrame(only), only->availableGeometry());
}

TEST(PathAdditions, ChosenCornersAreRoundedAndTheOthersSharp)
{
    const QRectF rect(0, 0, 100, 60);
    // An empty corner list wins over the radius: 20 is passed, yet the outline stays a plain
    // rectangle and the extreme corner pixels are fully covered.
    const QImage none = pathCoverage(PathAdditions::path(rect, {}, 20), QSize(100, 60));
    EXPECT_EQ(qAlpha(none.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(none.pixel(99, 59)), 255);

    // topLeading is listed twice on purpose of the check below: a repeated corner must give the
    // same rounding as a single mention.
    const QImage topOnly = pathCoverage(
            PathAdditions::path(rect, {RectCorner::topLeading, RectCorner::topTrailing, RectCorner::topLeading}, 20),
            QSize(100, 60));
    // The centre of pixel (1, 1) is (1.5, 1.5), about 26 from the arc's centre at (20, 20). That
    // is more than the radius of 20, so the pixel lies outside the curve and must be empty.
    EXPECT_EQ(qAlpha(topOnly.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(topOnly.pixel(98, 1)), 0);
    EXPECT_EQ(qAlpha(topOnly.pixel(0, 59)), 255);
    EXPECT_EQ(qAlpha(topOnly.pixel(99, 59)), 255);

    // All four: the same shape as a rounded rectangle.
    QPainterPath rounded;
    rounded.addRoundedRect(rect, 20, 20);
    const QImage all = pathCoverage(PathAdditions::path(rect,
                                                  {RectCorner::topLeading, RectCorner::topTrailing,
                                                   RectCorner::bottomLeading, RectCorner::bottomTrailing},
                                                  20),
                              QSize(100, 60));
    const QImage reference = pathCoverage(rounded, QSize(100, 60));
    // Counts the pixels whose alpha is off by more than 8 of 255. A few are tolerated because two
    // curves of the same shape may cover edge pixels slightly differently.
    int differing = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            differing += std::abs(qAlpha(all.pixel(x, y)) - qAlpha(reference.pixel(x, y))) > 8;
    EXPECT_LE(differing, 4);
    // The bounds must equal the rectangle exactly, with no margin added by the way the outline is
    // built.
    EXPECT_EQ(PathAdditions::path(rect, {}, 20).boundingRect(), rect);
}

TEST(PathAdditions, StepsOfAnOutlineAndBack)
{
    using Kind = PathAdditions::PathElement::Kind;
    const QRectF rect(0, 0, 100, 60);

    // No corner rounded: a move, the four corners and the close.
    const QList<PathAdditions::PathElement> plain = PathAdditions::elements(PathAdditions::path(rect, {}, 20));
    // The outline starts in the middle of the bottom edge, at (50, 60), and runs by way of the
    // left side and the top. The close therefore draws the remaining half of the bottom edge, from
    // (100, 60) back to the start. Order and starting point are part of the expectation, since the
    // lists are compared step by step.
    const QList<PathAdditions::PathElement> expected{{Kind::moveTo, {{50, 60}}},  {Kind::lineTo, {{0, 60}}},
                                                     {Kind::lineTo, {{0, 0}}},    {Kind::lineTo, {{100, 0}}},
                                                     {Kind::lineTo, {{100, 60}}}, {Kind::closeSubpath, {}}};
    EXPECT_EQ(plain, expected);

    // Round trips keep every point: our outlines and the platform's rounded rectangle.
    QPainterPath platform;
    platform.addRoundedRect(rect, 20, 20);
    const QPainterPath all = PathAdditions::path(
            rect, {RectCorner::topLeading, RectCorner::topTrailing, RectCorner::bottomLeading, RectCorner::bottomTrailing},
            20);
    for (const QPainterPath &outline : {all, platform, PathAdditions::path(rect, {RectCorner::bottomLeading}, 12)}) {
        // The one-argument path() rebuilds an outline from its steps, the inverse of elements().
        // Comparing the paths as well as their bounds catches a lost or reordered control point
        // that leaves the bounds unchanged.
        const QPainterPath back = PathAdditions::path(PathAdditions::elements(outline));
        EXPECT_EQ(back, outline);
        EXPECT_EQ(back.boundingRect(), rect);
    }

    // A quadratic step becomes the cubic of the same shape: same end, same points along the way.
    const QPointF start(0, 0), control(50, 100), end(100, 0);
    // A cubic of the same shape has its control points two thirds of the way from either end to
    // the quadratic's control: about (33.3, 66.7) and (66.7, 66.7) here.
    const QPainterPath quadratic = PathAdditions::path(
            {{Kind::moveTo, {start}}, {Kind::quadCurveTo, {control, end}}, {Kind::closeSubpath, {}}});
    const QList<PathAdditions::PathElement> steps = PathAdditions::elements(quadratic);
    // Still three steps: the straight line from (100, 0) back to the start has to come out as the
    // close itself, not as an extra lineTo. This is an ASSERT because the steps are indexed below.
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[1].kind, Kind::curveTo);
    // The points of a curve step list the controls first, so the last one is where the curve ends.
    EXPECT_EQ(steps[1].points.last(), end);
    // Every point of the quadratic lies on y = 200 u (1 - u) with u = x / 100.
    const QPainterPath cubic = PathAdditions::path({steps[0], steps[1]});
    for (const qreal t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const QPointF point = cubic.pointAtPercent(t);
        // With these points x = 100 u and y = 200 u (1 - u), so u = 0.5 gives (50, 50). Taking u
        // from the returned x keeps the check independent of how pointAtPercent maps its argument
        // to the curve.
        const qreal u = point.x() / 100;
        EXPECT_NEAR(point.y(), 200 * u * (1 - u), 0.05) << t;
    }
    // Qt stores a quadTo as a cubic as well, so the converted step can be compared directly with
    // Qt's own conversion.
    QPainterPath qtQuadratic(start);
    qtQuadratic.quadTo(control, end);
    EXPECT_EQ(PathAdditions::path({steps[0], steps[1]}), qtQuadratic);
}

TEST(SelectionAdditions, EmptinessAndFirstOrLastOfASection)
{
    // Two sections without items: emptiness is about items, so the model counts as empty although
    // it has rows.
    auto empty = sectionedModel({0, 0});
    QItemSelectionModel emptySelection(empty.get());
    EXPECT_TRUE(SectionedSelection(&emptySelection).isEmpty());

    auto model = sectionedModel({2, 0, 3});
    QItemSelectionModel selection(model.get());
    SectionedSelection sections(&selection);
    EXPECT_FALSE(sections.isEmpty());
    EXPECT_FALSE(sections.selectFirstItem(1, ScrollPosition::none, true)); // no items
    // Section numbers just outside the valid 0 to 2, here -1 and then 3, must be refused with
    // false, like a section without items.
    EXPECT_FALSE(sections.selectFirstItem(-1, ScrollPosition::none, true));
    EXPECT_FALSE(sections.selectLastItem(3, ScrollPosition::none, true));
    EXPECT_TRUE(sections.selectLastItem(2, ScrollPosition::none, true));
    // An IndexPath is written item first, then section. Both are 2 here: the last of three items,
    // in the third section.
    EXPECT_EQ(sections.currentItem(), (IndexPath{2, 2}));
    // Without exclusivity and without a scroll position the selection grows.
    EXPECT_TRUE(sections.selectFirstItem(0, ScrollPosition::none, false));
    EXPECT_EQ(selection.selectedIndexes().size(), 2);
    EXPECT_TRUE(sections.selectFirstItem(0, ScrollPosition::top, true));
    // The exclusive call drops the item of section 2 that the previous call had kept, leaving one
    // selected index.
    EXPECT_EQ(selection.selectedIndexes().size(), 1);
}

TEST(SelectionAdditions, NextAndPreviousSkipEmptySections)
{
    auto model = sectionedModel({2, 0, 3});
    QItemSelectionModel selection(model.get());
    SectionedSelection sections(&selection);
    // Item 1 is the last of section 0, so the next step has to pass over the empty section 1 and
    // land on the first item of section 2. The step back must cross the same gap to the last item
    // of section 0.
    sections.selectItem({1, 0}, ScrollPosition::none);
    EXPECT_TRUE(sections.selectNextItem(ScrollPosition::none));
    EXPECT_EQ(sections.currentItem(), (IndexPath{0, 2}));
    EXPECT_TRUE(sections.selectPreviousItem(ScrollPosition::none));
    EXPECT_EQ(sections.currentItem(), (IndexPath{1, 0}));
    sections.selectItem({0, 0}, ScrollPosition::none);
    // At the very first item there is no wrapping to the end: the call says false and the current
    // item stays where it was.
    EXPECT_FALSE(sections.selectPreviousItem(ScrollPosition::none));
    EXPECT_EQ(sections.currentItem(), (IndexPath{0, 0}));
    sections.selectItem({2, 2}, ScrollPosition::none);
    EXPECT_FALSE(sections.selectNextItem(ScrollPosition::none));

    auto firstEmpty = sectionedModel({0, 4});
    QItemSelectionModel none(firstEmpty.get());
    SectionedSelection fresh(&none);
    EXPECT_TRUE(fresh.selectNextItem(ScrollPosition::none)); // selects nothing and still says yes
    EXPECT_FALSE(fresh.currentItem());
}

TEST(SelectionAdditions, ScrollPositionDescriptions)
{
    EXPECT_EQ(ScrollPosition::description(ScrollPosition::top | ScrollPosition::centeredHorizontally),
              QStringLiteral("top, centeredHorizontally"));
    EXPECT_EQ(ScrollPosition::description(ScrollPosition::none), QString());
    EXPECT_EQ(IndexPath::firstItemInSection(3), (IndexPath{0, 3}));
    // The item number is kept and just the section changes. Nothing here consults a model, so such
    // a path need not exist in one.
    EXPECT_EQ((IndexPath{4, 1}).replacingSection(2), (IndexPath{4, 2}));
}

TEST(TextUtilities, QuotingMeasuringAndDrawing)
{
    EXPECT_EQ(TextUtilities::quoted(QStringLiteral("abc")), QStringLiteral("\"abc\""));
    EXPECT_EQ(TextUtilities::singleQuoted(QStringLiteral("abc")), QStringLiteral("'abc'"));
    EXPECT_EQ(TextUtilities::emDash, QString(QChar(0x2014)));
    EXPECT_EQ(TextUtilities::loremIpsum.size(), 163) << "the filler sentence is one of 163 characters";

    QFont inter(QStringLiteral("Inter"));
    // A size in pixels rather than points keeps the measurements from depending on the screen's
    // resolution.
    inter.setPixelSize(13);
    const QSizeF exact = TextUtilities::size(QStringLiteral("Meeting notes"), inter, false);
    const QSizeF rounded = TextUtilities::size(QStringLiteral("Meeting notes"), inter, true);
    EXPECT_GT(exact.width(), 50);
    // Rounding goes up, never to the nearest, so that the rounded box is not smaller than the text
    // it was measured for.
    EXPECT_EQ(rounded.width(), std::ceil(exact.width()));
    EXPECT_EQ(rounded.height(), std::ceil(exact.height()));
    // Also guards the width check above: if the exact width were whole, that check would pass even
    // without any rounding.
    EXPECT_NE(exact.width(), std::floor(exact.width())); // a fractional width, not pixel-snapped

    const QImage image = TextUtilities::image(QStringLiteral("M"), 24, 2);
    // A side of 24 at scale 2 gives 48 device pixels, and QImage::size() counts device pixels.
    EXPECT_EQ(image.size(), QSize(48, 48));
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(inked, 20);
}

TEST(ViewAdditions, ObscuredTreeSearchesAndPlacement)
{
    QWidget window;
    window.resize(200, 100);
    auto *view = new QWidget(&window);
    view->setGeometry(0, 0, 100, 100);
    auto *own = new QWidget(view);
    own->setGeometry(10, 10, 20, 20);
    // Created after the view under the same parent, so Qt stacks it on top. It spans x from 50 to
    // 150 and thus covers the view's right half.
    auto *sibling = new QWidget(&window);
    sibling->setGeometry(50, 0, 100, 100); // drawn above the right half of the view
    // A view in no window is obscured everywhere, itself a window never shown too.
    QWidget alone;
    alone.resize(100, 100);
    EXPECT_TRUE(ViewAdditions::isObscured(&alone, QPoint(15, 15)));
    // The window has not been shown yet. The same view and point are expected to be unobscured
    // after show(), and even after the later hide().
    EXPECT_TRUE(ViewAdditions::isObscured(view, QPoint(15, 15)));
    window.show();
    EXPECT_TRUE(ViewAdditions::isObscured(view, QPoint(60, 50)));
    // The point (15, 15) lies under the view's own child, which covers 10 to 30 in both
    // directions. A view's descendants do not count as obscuring it; the sibling at (60, 50) does.
    EXPECT_FALSE(ViewAdditions::isObscured(view, QPoint(15, 15)));
    window.hide(); // still its window: the tree decides
    EXPECT_FALSE(ViewAdditions::isObscured(view, QPoint(15, 15)));
    window.show();

    // The root of the search is not part of the result, even though the predicate accepts
    // everything.
    const auto all = ViewAdditions::descendants(&window, [](QWidget *, ViewAdditions::SearchControl &) { return true; });
    EXPECT_EQ(all, (QSet<QWidget *>{view, own, sibling}));
    const auto first = ViewAdditions::descendants(&window, [](QWidget *, ViewAdditions::SearchControl &control) {
        // Setting stop ends the search after the current view, whose own answer still counts, so
        // the set holds exactly one view.
        control.stop = true;
        return true;
    });
    EXPECT_EQ(first, QSet<QWidget *>{sibling}); // the last child is looked at first
    const auto shallow = ViewAdditions::descendants(&window, [](QWidget *, ViewAdditions::SearchControl &control) {
        // Skipping leaves out what lies below the current view but not its siblings: own, inside
        // view, is missing from the result.
        control.skipSubviews = true;
        return true;
    });
    EXPECT_EQ(shallow, (QSet<QWidget *>{view, sibling}));

    EXPECT_EQ(ViewAdditions::firstSuperview(own, [&](QWidget *w) { return w == &window; }), &window);
    EXPECT_EQ(ViewAdditions::firstSuperview(own, [](QWidget *) { return false; }), nullptr);
    // Asks for far more width than the window has: own starts 10 points in and the window is 200
    // wide. The left edge must stay put while the right one is cut.
    const auto placement = ViewAdditions::screenPlacement(own, QRect(0, 0, 500, 10));
    ASSERT_TRUE(placement);
    // Cut at the window frame's right edge.
    EXPECT_EQ(placement->frame.right(), window.frameGeometry().right());
    EXPECT_EQ(placement->frame.left(), own->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_TRUE(ViewAdditions::isLeftToRight(view));
}

TEST(ResourceBundle, FirstCandidateHoldingTheBundleWins)
{
    QTemporaryDir share;
    QTemporaryDir program;
    const QStringList candidates{share.path(), program.path()};
    EXPECT_FALSE(ResourceBundle::find(candidates));
    // The lower-priority directory gets its bundle first, which shows that the search passes over
    // a candidate without one. Once both have it, the earlier candidate must win; creating them
    // the other way round would leave the fallback untested.
    QDir(program.path()).mkdir(QString::fromLatin1(ResourceBundle::bundleName)); // next to the executable
    EXPECT_EQ(ResourceBundle::find(candidates)->path(),
              program.path() + u'/' + QLatin1String(ResourceBundle::bundleName));
    QDir(share.path()).mkdir(QString::fromLatin1(ResourceBundle::bundleName)); // installed resources first
    EXPECT_EQ(ResourceBundle::find(candidates)->path(),
              share.path() + u'/' + QLatin1String(ResourceBundle::bundleName));
    EXPECT_EQ(ResourceBundle::candidateDirectories().last(), QCoreApplication::applicationDirPath());
}

TEST(StackAndFieldAdditions, StacksHoldEachViewOnce)
{
    QWidget holder;
    auto *stack = new QVBoxLayout(&holder);
    auto *a = new QWidget;
    auto *b = new QWidget;
    EXPECT_TRUE(StackAdditions::addViewIfAbsent(stack, a, false));
    EXPECT_FALSE(StackAdditions::addViewIfAbsent(stack, a, false));
    // The last argument puts the view at the front, so b takes index 0 although a was added before
    // it.
    EXPECT_TRUE(StackAdditions::addViewIfAbsent(stack, b, true));
    EXPECT_EQ(stack->indexOf(b), 0);
    EXPECT_EQ(stack->count(), 2);
    EXPECT_TRUE(StackAdditions::removeViewIfContained(stack, a));
    EXPECT_FALSE(StackAdditions::removeViewIfContained(stack, a));
    // The views come from a callable. b is still in the stack at this point, so the removal below
    // has two views to clear.
    StackAdditions::addArrangedSubviews(stack, [&] { return QList<QWidget *>{a}; });
    StackAdditions::removeAllViews(stack);
    EXPECT_EQ(stack->count(), 0);
}

TEST(StackAndFieldAdditions, FieldsEditUndoablyAndMoveTheCaretOnlyWhileEdited)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    field->setText(QString::fromUtf8("😀abc"));
    TextFieldAdditions::moveCursorToStart(field); // not being edited: nothing
    // The emoji is a surrogate pair, two UTF-16 units, plus three letters makes 5.
    // QLineEdit::setText leaves the caret at the end, so an unchanged 5 shows that the call did
    // nothing.
    EXPECT_EQ(field->cursorPosition(), 5);
    // The undoable way of setting text needs a field that is being edited, and reports false
    // otherwise.
    EXPECT_FALSE(TextFieldAdditions::setText(field, QStringLiteral("plain"), true));

    QApplication::setActiveWindow(&window);
    field->setFocus();
    // Everything below depends on real keyboard focus, so without it the test is skipped rather
    // than failed.
    if (!field->hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    // QLineEdit::setText also clears the undo history, so the single undo further down can lead
    // back to exactly this text.
    field->setText(QString::fromUtf8("😀abc"));
    TextFieldAdditions::moveCursorToStart(field);
    EXPECT_TRUE(TextFieldAdditions::isCursorAtStart(field));
    TextFieldAdditions::moveCursorToEnd(field);
    EXPECT_EQ(field->cursorPosition(), 5); // five UTF-16 units
    EXPECT_TRUE(TextFieldAdditions::isCursorAtEnd(field));

    int edits = 0;
    // The token keeps the observation alive and must be held as long as changes matter: once it is
    // reset, the next typed key is no longer counted.
    auto token = TextFieldAdditions::observeTextChanges(field, [&](QLineEdit &) { ++edits; });
    EXPECT_TRUE(TextFieldAdditions::setText(field, QStringLiteral("replaced"), true));
    EXPECT_EQ(field->text(), QStringLiteral("replaced"));
    // One undo must bring back the whole old text, so the replacement has to be a single undo step
    // and not a deletion followed by an insertion.
    field->undo();
    EXPECT_EQ(field->text(), QString::fromUtf8("😀abc"));
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(edits, 3); // the undoable set, the undo and the typed key are edits of the field
    token.reset();
    QTest::keyClick(field, Qt::Key_Y);
    EXPECT_EQ(edits, 3);

    TextFieldAdditions::setStrikethroughString(field, QStringLiteral("done"));
    EXPECT_EQ(TextFieldAdditions::strikethroughString(field), QStringLiteral("done"));
    EXPECT_TRUE(field->font().strikeOut());
}

TEST(LineMetrics, MatchTheLaidOutLineOfTheFont)
{
    QFont inter(QStringLiteral("Inter"));
    inter.setPixelSize(13);
    const LineMetricsCalculator &calculator = LineMetricsCalculator::standard();
    EXPECT_EQ(&calculator, &LineMetricsCalculator::standard());
    // Keeps the metrics of the 13-pixel font: changing inter later does not alter them, which
    // makes them the baseline for the doubled size at the end.
    const QFontMetricsF metrics(inter);
    EXPECT_NEAR(calculator.lineHeight(inter), metrics.height(), 1.0);
    EXPECT_NEAR(calculator.baselineOffset(inter), metrics.ascent(), 0.5);
    inter.setPixelSize(26);
    // Twice the pixel size should give about twice the height; 1.8 leaves room for rounding.
    EXPECT_GT(calculator.lineHeight(inter), metrics.height() * 1.8);
}

using BaseViewRichText = ViewsTest;

TEST_F(BaseViewRichText, ColoursAndFirstOccurrences)
{
    QTextDocument document;
    document.setHtml(QStringLiteral("<span style='color:#ff0000;background:#00ff00'>red</span> and "
                                    "<b style='color:#0000ff'>blue</b> and blue"));
    auto colourAt = [&](int position) {
        QTextCursor cursor(&document);
        // QTextCursor::charFormat describes the character before the cursor, so reading the
        // character at a position means standing one further on.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    // With a range: colours outside it remain.
    RichTextAdditions::removeColors(document, RichTextAdditions::TextRange{0, 3});
    EXPECT_FALSE(colourAt(0).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(colourAt(0).hasProperty(QTextFormat::BackgroundBrush));
    // Position 8 is the b of the first "blue", after "red and ". It lies beyond the cleared range
    // and keeps its colour.
    EXPECT_EQ(colourAt(8).foreground().color(), QColor(Qt::blue));

    // A plain replacement takes the first replaced character's format (bold here).
    EXPECT_TRUE(RichTextAdditions::replaceFirstOccurrence(document, QStringLiteral("blue"), QStringLiteral("navy")));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("red and navy and blue"));
    EXPECT_EQ(colourAt(8).fontWeight(), QFont::Bold);
    EXPECT_FALSE(RichTextAdditions::replaceFirstOccurrence(document, QStringLiteral("green"), QStringLiteral("x")));
    // A search without a match reports false and must leave the text untouched.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("red and navy and blue"));

    appearance.setDark(false);
    RichTextAdditions::applyColor(document, ThemeColorName::brand);
    const QColor brand = Theme::current().color(ThemeColorName::brand).wrappedColor();
    // One position in each formerly different run: "red" at 0, the bold "navy" at 8 and the last
    // "blue" at 17. Without a range the colour goes to the whole document.
    for (int position : {0, 8, 17})
        EXPECT_EQ(colourAt(position).foreground().color(), brand);
    EXPECT_EQ(colourAt(8).fontWeight(), QFont::Bold); // only colours change
}

TEST(StackAndFieldAdditions, WrappingControlsFitTheOfferedWidth)
{
    // Forty letters, each replaced by "word ", make 200 characters with plenty of places to break
    // a line.
    QLabel wrapping(QString(40, u'w').replace(u'w', QStringLiteral("word ")));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    wrapping.setFont(font);
    wrapping.setWordWrap(true);
    const QSize narrow = ControlAdditions::sizeThatFits(&wrapping, 120);
    const QSize wide = ControlAdditions::sizeThatFits(&wrapping, 600);
    EXPECT_LE(narrow.width(), 120);
    EXPECT_GT(narrow.height(), wide.height());
    // The height belongs to the width that is returned, not to the width offered, which may be
    // larger.
    EXPECT_EQ(narrow.height(), wrapping.heightForWidth(narrow.width()));

    QPushButton button(QStringLiteral("OK"));
    EXPECT_EQ(ControlAdditions::sizeThatFits(&button, 10), button.sizeHint()); // its own size
}
