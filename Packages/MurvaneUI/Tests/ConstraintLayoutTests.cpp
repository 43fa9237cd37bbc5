// The constraint builders on real widgets: what each builder makes, and frames laid out by the
// constraint layout as the parent resizes (rows, centring, multipliers, limits, priorities,
// hugging and compression), conflicts, changes, views leaving, and a rendered form.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Views/Constraints/ConstraintBuilders.h"
#include "MurvaneUI/Views/Pinning.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

using namespace murvane;
using namespace murvane::test;

namespace {

using Attribute = LayoutAttribute;

// How the layout names a constraint of this definition in its log lines ("view.left == other.centerX + 8").
QString described(const LayoutConstraint::Definition &definition)
{
    // The constraint is built only to be described and is not activated here. Comparing two
    // descriptions from the same code checks both attributes at once, without the tests spelling
    // out the text format.
    return LayoutConstraint::create(definition)->description();
}

// The parent is 400 × 300, so its centre is (200, 150); the numbers in the tests start from that
// unless they resize it. Children belong to the parent widget and are deleted with it, which is
// why the tests create them with new and do not delete them.
class Constraints : public ViewsTest
{
protected:
    Constraints()
    {
        parent.resize(400, 300);
        // Child controls inherit the parent's font, so their size hints come from one known font.
        parent.setFont(testFont(13));
    }
    // Lays out what the event loop would before the next paint.
    void layout() { Layout::layoutSubtreeIfNeeded(&parent); }
    // Returns the view as a plain QWidget. A test that changes the hint later either casts back to
    // SizedView or creates one directly.
    QWidget *child(QSize hint = {})
    {
        auto *view = new SizedView(hint, &parent);
        return view;
    }

    // A plain view with a chosen size hint (none by default, like a plain view in the platform).
    class SizedView : public QWidget
    {
    public:
        SizedView(QSize hint, QWidget *parent)
            : QWidget(parent)
            , m_hint(hint)
        {
        }
        // A default QSize is empty, so child() without an argument reports (-1, -1), Qt's way of
        // saying there is no hint. A hint with just one side at 0 counts as none as well.
        QSize sizeHint() const override { return m_hint.isEmpty() ? QSize(-1, -1) : m_hint; }
        void setHint(QSize hint)
        {
            m_hint = hint;
            // Tells Qt that the hint has changed. With a visible parent this posts a
            // LayoutRequest, which arrives only when events are processed, so a layout pass may
            // come before it.
            updateGeometry();
        }

    private:
        QSize m_hint;
    };

    QWidget parent;
};

// One expected constraint, with the constant as it is stored after the builder has applied its
// sign, not as the caller passed it.
struct Made
{
    Attribute first;
    Attribute second;
    double constant;
};

// Compares in order, so a builder that returns the right edges in another order fails too.
// Relation, constant and activation are checked as well as the description.
void expectMade(const QList<LayoutConstraintPtr> &made, const std::vector<Made> &expected, QWidget *view,
                QWidget *target)
{
    // Stops this helper before the loop can index past a shorter list. ASSERT returns from the
    // current function only, so it needs a void function and the calling test goes on.
    ASSERT_EQ(made.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const LayoutConstraint &constraint = *made[qsizetype(i)];
        EXPECT_EQ(constraint.firstItem(), view);
        EXPECT_EQ(constraint.secondItem(), target);
        EXPECT_EQ(constraint.description(), described({.firstItem = view, .firstAttribute = expected[i].first, .secondItem = target,
                                                       .secondAttribute = expected[i].second, .constant = expected[i].constant}))
                << i;
        EXPECT_EQ(constraint.relation(), LayoutRelation::equal);
        EXPECT_DOUBLE_EQ(constraint.constant(), expected[i].constant) << i;
        EXPECT_TRUE(constraint.isActive());
    }
}

TEST_F(Constraints, PinningLeavesOutTheNamedEdgesAndCountsRightAndBottomInsetsInward)
{
    QWidget *view = child();
    // {64} names no edge: all four, in the order left, top, right, bottom.
    expectMade(Layout::pinToSuperview(view, {.edges = LayoutEdge::none}),
               {{Attribute::left, Attribute::left, 0},
                {Attribute::top, Attribute::top, 0},
                {Attribute::right, Attribute::right, 0},
                {Attribute::bottom, Attribute::bottom, 0}},
               view, &parent);
    // Clears the active pins, so that the left pin with 0 and the next one with 2 do not hold the
    // same view at once.
    Layout::removeAllConstraints(&parent);

    // The named edge is the one left out. The insets read top 1, left 2, bottom 3, right 4: left
    // keeps +2, while right and bottom become -4 and -3 because moving inward means a smaller
    // coordinate there.
    expectMade(Layout::pinToSuperview(view, {.edges = LayoutEdge::top, .insets = {1, 2, 3, 4}}),
               {{Attribute::left, Attribute::left, 2},
                {Attribute::right, Attribute::right, -4},
                {Attribute::bottom, Attribute::bottom, -3}},
               view, &parent);
    Layout::removeAllConstraints(&parent);

    // Leaving out all four makes nothing, even without a superview.
    QWidget orphan;
    // No constraint has to be made, so the missing superview is not noticed; with a single edge
    // left to pin the same call would stop the program.
    EXPECT_TRUE(Layout::pinToSuperview(
                        &orphan, {.edges = LayoutEdge::left | LayoutEdge::right | LayoutEdge::top | LayoutEdge::bottom})
                        .isEmpty());

    QWidget *other = child();
    // Pinning to a sibling uses the same order and signs as pinning to the superview, and with no
    // edges named all four are made.
    expectMade(Layout::pin(view, other, {.insets = {1, 2, 3, 4}}),
               {{Attribute::left, Attribute::left, 2},
                {Attribute::top, Attribute::top, 1},
                {Attribute::right, Attribute::right, -4},
                {Attribute::bottom, Attribute::bottom, -3}},
               view, other);
}

TEST_F(Constraints, BuildersMakeTheirAttributesWithTheirOwnSignOfConstant)
{
    QWidget *view = child();
    QWidget *other = child();
    using Builder = LayoutConstraintPtr (*)(QWidget *, QWidget *, const Layout::ConstraintOptions &);
    // The row holds a plain function pointer, so all builders in the table must share one
    // signature.
    struct Row
    {
        Builder builder;
        Attribute first;
        Attribute second;
        double constant; // made from the constant 8
    };
    // Only bottomToBottom and trailingToTrailing turn the constant around: 8 becomes -8.
    // rightToRight does not, so a positive 8 there goes beyond the other view's right edge.
    const Row rows[] = {
            {Layout::leftToLeft, Attribute::left, Attribute::left, 8},
            {Layout::rightToRight, Attribute::right, Attribute::right, 8},
            {Layout::topToTop, Attribute::top, Attribute::top, 8},
            {Layout::bottomToBottom, Attribute::bottom, Attribute::bottom, -8},
            {Layout::leadingToLeading, Attribute::leading, Attribute::leading, 8},
            {Layout::trailingToTrailing, Attribute::trailing, Attribute::trailing, -8},
            {Layout::centerXToCenterX, Attribute::centerX, Attribute::centerX, 8},
            {Layout::centerYToCenterY, Attribute::centerY, Attribute::centerY, 8},
            {Layout::firstBaselineToFirstBaseline, Attribute::firstBaseline, Attribute::firstBaseline, 8},
            {Layout::leftToRight, Attribute::left, Attribute::right, 8},
            {Layout::rightToLeft, Attribute::right, Attribute::left, 8},
            {Layout::topToBottom, Attribute::top, Attribute::bottom, 8},
            {Layout::bottomToTop, Attribute::bottom, Attribute::top, 8},
            {Layout::leadingToTrailing, Attribute::leading, Attribute::trailing, 8},
            {Layout::leftToCenterX, Attribute::left, Attribute::centerX, 8},
            {Layout::rightToCenterX, Attribute::right, Attribute::centerX, 8},
            {Layout::topToCenterY, Attribute::top, Attribute::centerY, 8},
            {Layout::bottomToCenterY, Attribute::bottom, Attribute::centerY, 8},
    };
    for (const Row &row : rows) {
        // A relation other than the default and isActive = false show that the options are passed
        // on. The relation stays greaterThanOrEqual even where the constant is negated.
        const LayoutConstraintPtr made = row.builder(
                view, other, {.relation = LayoutRelation::greaterThanOrEqual, .constant = 8, .isActive = false});
        EXPECT_EQ(made->description(), described({.firstItem = view, .firstAttribute = row.first,
                                                  .relation = LayoutRelation::greaterThanOrEqual, .secondItem = other,
                                                  .secondAttribute = row.second, .constant = row.constant}));
        EXPECT_EQ(made->secondItem(), other);
        EXPECT_EQ(made->relation(), LayoutRelation::greaterThanOrEqual);
        EXPECT_DOUBLE_EQ(made->constant(), row.constant) << int(row.first);
        EXPECT_FALSE(made->isActive());
    }

    using SuperviewBuilder = LayoutConstraintPtr (*)(QWidget *, const Layout::ConstraintOptions &);
    // The target is taken from the view's parent. Here bottom keeps its sign, unlike in the table
    // above: 8 given to bottomToSuperview lands 8 below the parent's bottom, while 8 given to
    // bottomToBottom stays 8 above the other's.
    const std::pair<SuperviewBuilder, std::pair<Attribute, Attribute>> superviewRows[] = {
            {Layout::leftToSuperview, {Attribute::left, Attribute::left}},
            {Layout::rightToSuperview, {Attribute::right, Attribute::right}},
            {Layout::topToSuperview, {Attribute::top, Attribute::top}},
            {Layout::bottomToSuperview, {Attribute::bottom, Attribute::bottom}},
            {Layout::leftToSuperviewCenterX, {Attribute::left, Attribute::centerX}},
            {Layout::rightToSuperviewCenterX, {Attribute::right, Attribute::centerX}},
            {Layout::topToSuperviewCenterY, {Attribute::top, Attribute::centerY}},
            {Layout::bottomToSuperviewCenterY, {Attribute::bottom, Attribute::centerY}},
    };
    for (const auto &[builder, attributes] : superviewRows) {
        const LayoutConstraintPtr made = builder(view, {.constant = 8, .isActive = false});
        EXPECT_EQ(made->secondItem(), &parent);
        EXPECT_EQ(made->description(), described({.firstItem = view, .firstAttribute = attributes.first, .secondItem = &parent,
                                                  .secondAttribute = attributes.second, .constant = 8}));
        EXPECT_DOUBLE_EQ(made->constant(), 8); // never negated
    }

    // Reads as width = 0.5 × other width + 3.
    const auto scaled = Layout::widthToWidth(view, other, {.multiplier = 0.5, .constant = 3, .isActive = false});
    EXPECT_DOUBLE_EQ(scaled->multiplier(), 0.5);
    EXPECT_DOUBLE_EQ(scaled->constant(), 3);
    // Returns width first and height second, both with the one relation that was passed, and
    // neither with a second item.
    const auto sizes
            = Layout::size(view, QSizeF(20, 30), {.relation = LayoutRelation::lessThanOrEqual, .isActive = false});
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0]->description(),
              described({.firstItem = view, .firstAttribute = Attribute::width, .relation = LayoutRelation::lessThanOrEqual, .constant = 20}));
    EXPECT_EQ(sizes[1]->description(),
              described({.firstItem = view, .firstAttribute = Attribute::height, .relation = LayoutRelation::lessThanOrEqual, .constant = 30}));
    EXPECT_DOUBLE_EQ(sizes[1]->constant(), 30);
    EXPECT_EQ(sizes[1]->relation(), LayoutRelation::lessThanOrEqual);
    EXPECT_EQ(sizes[1]->secondItem(), nullptr);
    // The min and max builders choose the relation themselves, so the caller leaves it out.
    EXPECT_EQ(Layout::minWidth(view, 5, {.isActive = false})->relation(), LayoutRelation::greaterThanOrEqual);
    EXPECT_EQ(Layout::maxHeight(view, 5, {.isActive = false})->relation(), LayoutRelation::lessThanOrEqual);
}

TEST_F(Constraints, RightToSuperviewGoesBeyondWhileTrailingToTrailingStaysInside)
{
    QWidget *beyond = child();
    Layout::topToSuperview(beyond);
    Layout::size(beyond, 20);
    // 400 + 8 = 408, so the view spans 388 to 408 and sticks out of the parent.
    Layout::rightToSuperview(beyond, {.constant = 8});
    QWidget *inside = child();
    Layout::topToSuperview(inside);
    Layout::size(inside, 20);
    // The constant is stored as -8, and 400 - 8 = 392 keeps the view inside.
    Layout::trailingToTrailing(inside, &parent, {.constant = 8});
    layout();
    // QRect::right() is left + width - 1, so 1 is added to get the edge that the constraint speaks
    // of.
    EXPECT_EQ(beyond->geometry().right() + 1, 408);
    EXPECT_EQ(inside->geometry().right() + 1, 392);

    // Right to left, leading and trailing swap sides and a positive constant still points inward.
    parent.setLayoutDirection(Qt::RightToLeft);
    // Trailing is now the left side, so the inside view moves to x = 8. The other one was tied by
    // right, a fixed side, and stays at 408.
    layout();
    EXPECT_EQ(inside->geometry().left(), 8);
    EXPECT_EQ(beyond->geometry().right() + 1, 408);
}

TEST_F(Constraints, OnlyTheReceivingViewIsLaidOutAndThePriorityIsSetBeforeActivation)
{
    QWidget *view = child();
    QWidget *other = child();
    other->setGeometry(50, 60, 70, 80); // placed by hand
    EXPECT_TRUE(Layout::translatesAutoresizingMaskIntoConstraints(view));
    // Made before any constraint to another view, because those clear the flag and would hide
    // whether the size builder had touched it.
    const auto sized = Layout::width(view, {.constant = 30});
    EXPECT_TRUE(Layout::translatesAutoresizingMaskIntoConstraints(view)); // own size: flag untouched
    EXPECT_EQ(sized->priority(), LayoutPriority::required);

    // A constraint between two views takes the first one over from its hand-set frame. The second
    // one and the parent keep their flags.
    Layout::leftToRight(view, other, {.constant = 5});
    Layout::topToTop(view, other);
    Layout::height(view, {.constant = 10});
    EXPECT_FALSE(Layout::translatesAutoresizingMaskIntoConstraints(view));
    EXPECT_TRUE(Layout::translatesAutoresizingMaskIntoConstraints(other));
    EXPECT_TRUE(Layout::translatesAutoresizingMaskIntoConstraints(&parent));
    layout();
    // The view placed by hand keeps its frame and the other follows it.
    EXPECT_EQ(other->geometry(), QRect(50, 60, 70, 80));
    // The other view ends at 50 + 70 = 120, and 5 more gives x = 125. After the move to x = 10 it
    // is 10 + 70 + 5 = 85.
    EXPECT_EQ(view->geometry(), QRect(125, 60, 30, 10));
    other->move(10, 20);
    layout();
    EXPECT_EQ(view->geometry(), QRect(85, 20, 30, 10));

    // 750 is set before activation: the weaker width gives way to the required one without a
    // conflict being reported.
    const auto weaker = Layout::width(view, {.constant = 90, .priority = LayoutPriority::defaultHigh});
    EXPECT_EQ(weaker->priority(), LayoutPriority::defaultHigh);
    EXPECT_TRUE(weaker->isActive());
    layout();
    EXPECT_EQ(view->width(), 30);
    EXPECT_EQ(logged(QStringLiteral("Unable to simultaneously satisfy constraints")), 0);
    EXPECT_EQ(LayoutPriority::defaultHigh.higher(), LayoutPriority(800));
    // The call returns the same constraint, so it can be chained.
    EXPECT_EQ(weaker->withPriority(LayoutPriority::defaultHigh), weaker);

    // Both helpers hand back the view they were given and only switch its flag, one on and the
    // other off.
    EXPECT_EQ(Layout::usingAutoresizing(view), view);
    EXPECT_TRUE(Layout::translatesAutoresizingMaskIntoConstraints(view));
    EXPECT_EQ(Layout::usingAutoLayout(view), view);
    EXPECT_FALSE(Layout::translatesAutoresizingMaskIntoConstraints(view));
}

TEST_F(Constraints, ARowOfLabelFieldAndButtonKeepsItsSpacingAsTheParentResizes)
{
    auto *label = new QLabel(QStringLiteral("Name"), &parent);
    auto *field = new QLineEdit(&parent);
    auto *button = new QPushButton(QStringLiteral("Save"), &parent);
    Layout::leftToSuperview(label, {.constant = 12});
    Layout::centerYInSuperview(label);
    Layout::leftToRight(field, label, {.constant = 8});
    Layout::firstBaselineToFirstBaseline(field, label);
    Layout::leftToRight(button, field, {.constant = 8});
    // Superview builders do not negate, so staying 12 inside the right edge takes -12.
    Layout::rightToSuperview(button, {.constant = -12});
    Layout::centerYToCenterY(button, field);
    // The row fixes both ends and both gaps, so one view has to stretch. Hugging says how firmly a
    // view holds on to its hint, and 1 makes the field the one that gives in; without it the label
    // or the button could grow instead.
    Layout::setHuggingPriority(field, Layout::Orientation::horizontal, 1); // the field takes the room
    layout();

    const int labelWidth = label->sizeHint().width();
    const int buttonWidth = button->sizeHint().width();
    EXPECT_EQ(label->geometry().left(), 12);
    EXPECT_EQ(label->width(), labelWidth);
    EXPECT_EQ(field->geometry().left(), 12 + labelWidth + 8);
    EXPECT_EQ(button->width(), buttonWidth);
    EXPECT_EQ(button->geometry().right() + 1, 400 - 12);
    EXPECT_EQ(button->geometry().left(), field->geometry().right() + 1 + 8);
    // Half a unit of tolerance, because an odd height cannot be centred exactly on whole
    // coordinates.
    EXPECT_NEAR(label->y() + label->height() / 2.0, 150, 0.5);
    EXPECT_EQ(field->height(), field->sizeHint().height());

    parent.resize(600, 100);
    layout();
    // Everything but the field keeps its size: the margins of 12, the gaps of 8, the label and the
    // button are taken off the new width and the field gets the rest.
    EXPECT_EQ(field->width(), 600 - 12 - labelWidth - 8 - 8 - buttonWidth - 12);
    EXPECT_EQ(button->geometry().right() + 1, 588);
    EXPECT_NEAR(label->y() + label->height() / 2.0, 50, 0.5);
}

TEST_F(Constraints, LabelsOfTwoFontStylesShareTheirFirstBaseline)
{
    // A heading beside a smaller note: the note sits where its baseline meets the heading's.
    auto *heading = new InternalLabel(&parent);
    heading->setFontStyleName(ThemeFontStyleName::title1Emphasized);
    heading->setStringValue(QStringLiteral("Weekly sync"));
    auto *note = new InternalLabel(&parent);
    note->setFontStyleName(ThemeFontStyleName::regularTextSmall);
    note->setStringValue(QStringLiteral("3 speakers"));
    Layout::leftToSuperview(heading, {.constant = 12});
    Layout::topToSuperview(heading, {.constant = 20});
    Layout::leftToRight(note, heading, {.constant = 8});
    Layout::firstBaselineToFirstBaseline(note, heading);
    layout();
    EXPECT_EQ(heading->y(), 20);
    // Makes the next check mean something: with equal baseline offsets, aligning the tops would
    // give the same result.
    EXPECT_GT(heading->firstBaselineOffsetFromTop(), note->firstBaselineOffsetFromTop());
    // The note's top is 20 plus the heading's offset minus its own, rounded to a whole coordinate,
    // hence the tolerance.
    EXPECT_NEAR(note->y() + note->firstBaselineOffsetFromTop(), 20 + heading->firstBaselineOffsetFromTop(), 0.5)
            << "note at " << note->y();
}

TEST_F(Constraints, AShownParentFollowsItsSizeAndWhatChangedBetweenTwoSizes)
{
    // A shown parent re-reads its views only when something besides its size changed: each kind
    // of change made between two sizes must still reach the frames.
    auto *first = new SizedView(QSize(80, 20), &parent);
    QWidget *second = child(QSize(50, 20));
    QWidget *last = child(QSize(30, 20));
    Layout::leftToSuperview(first, {.constant = 10});
    Layout::topToSuperview(first, {.constant = 10});
    // Kept so that its constant can be changed between two sizes.
    const auto gap = Layout::leftToRight(second, first, {.constant = 5});
    Layout::topToSuperview(second, {.constant = 10});
    Layout::rightToSuperview(last, {.constant = -10});
    Layout::topToSuperview(last, {.constant = 10});
    auto *byHand = new QWidget(&parent);
    byHand->setGeometry(200, 100, 40, 40);
    // Ties a view under constraints to one placed by hand: the left edge of the last view may not
    // come before 200 + 40 = 240. At first it sits at 400 - 10 - 30 = 360, so this has no effect
    // until the hand-placed view moves.
    Layout::leftToRight(last, byHand, {.relation = LayoutRelation::greaterThanOrEqual});
    parent.show();
    layout();
    // 10 + 80 + 5 = 95.
    EXPECT_EQ(second->geometry(), QRect(95, 10, 50, 20));
    const int lastRight = last->geometry().right();

    parent.resize(500, 300);
    layout();
    // Only the size changed: the right edge is tied to the parent's and moves by the same 100.
    EXPECT_EQ(last->geometry().right(), lastRight + 100);
    EXPECT_EQ(last->size(), QSize(30, 20));

    first->setHint(QSize(120, 20)); // reported to the parent by a request the event loop has not delivered
    parent.resize(520, 300);
    layout();
    // The new hint of 120 must count already: 10 + 120 + 5 = 135. The second check shows that the
    // new parent size was taken up in the same pass.
    EXPECT_EQ(second->geometry(), QRect(135, 10, 50, 20));
    EXPECT_EQ(last->geometry().right(), lastRight + 120);

    gap->setConstant(25);
    parent.resize(540, 300);
    layout();
    // 10 + 120 + 25 = 155, with the larger gap.
    EXPECT_EQ(second->x(), 155);
    EXPECT_EQ(last->geometry().right(), lastRight + 140);

    // A laid-out view moved by someone else goes back at the next pass, whatever the size.
    second->move(0, 0);
    layout();
    EXPECT_EQ(second->pos(), QPoint(155, 10));

    // The frame kept by hand moves past where the right edge would put the last view: it pushes it.
    byHand->move(540, 100);
    parent.resize(600, 300);
    layout();
    EXPECT_EQ(last->geometry(), QRect(580, 10, 10, 20));
}

TEST_F(Constraints, AViewDestroyedWhileFramesAreSetLeavesTheOthersLaidOut)
{
    // A handler of one view's resize destroys another view of the same layout in the middle of a
    // pass; whichever of them the pass reaches first, the others end where their constraints say.
    std::vector<QPointer<QWidget>> views;
    for (int i = 0; i < 6; ++i) {
        QWidget *view = child();
        Layout::leftToSuperview(view, {.constant = 10});
        Layout::rightToSuperview(view, {.constant = -10});
        // The rows sit 30 apart, each tied to the parent and not to its neighbour, so losing one
        // leaves the others where they were. Writing 10.0 makes the sum a double; an int variable
        // in braces would be a narrowing conversion.
        Layout::topToSuperview(view, {.constant = 10.0 + 30 * i});
        Layout::height(view, {.constant = 20});
        views.emplace_back(view);
    }
    parent.show();
    layout();
    // Deletes its victim on the first resize it sees. It returns false, so the resized view still
    // gets its own event.
    class Destroyer : public QObject
    {
    public:
        QWidget *victim = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The pointer is cleared before the delete runs, so further resize events, including
            // any that arrive during the deletion, find nothing left to destroy.
            if (event->type() == QEvent::Resize && victim)
                delete std::exchange(victim, nullptr);
            return false;
        }
    } destroyer;
    destroyer.victim = views[3];
    // The victim gets no filter, since it would otherwise be deleted in the middle of delivering
    // its own event.
    for (const QPointer<QWidget> &view : views)
        if (view != destroyer.victim)
            view->installEventFilter(&destroyer);

    // All rows go from 380 to 480 wide, so the pass sends resize events and the first filtered one
    // destroys a view while frames are still being set.
    parent.resize(500, 300);
    layout();
    // Delivers the requests waiting for the parent and lays out once more, so the checks hold
    // whether or not the interrupted pass reached every view.
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    layout();
    EXPECT_TRUE(views[3].isNull());
    for (int i = 0; i < 6; ++i) {
        if (views[i]) {
            // The destroyed row leaves a gap: view 4, for one, is still at y = 10 + 120 = 130.
            EXPECT_EQ(views[i]->geometry(), QRect(10, 10 + 30 * i, 480, 20)) << i;
        }
    }
}

TEST_F(Constraints, CentresMultipliersAndLimits)
{
    QWidget *centred = child();
    Layout::centerInSuperview(centred, QPointF(0, -20));
    Layout::widthToSuperview(centred, {.multiplier = 0.5});
    Layout::heightToSuperview(centred, {.multiplier = 0.25, .constant = 10});
    QWidget *limited = child();
    // Top and right are the edges left out, so the view is held at the left and the bottom.
    Layout::pinToSuperview(limited, {.edges = LayoutEdge::top | LayoutEdge::right});
    Layout::height(limited, {.constant = 10});
    // Filling the parent is only a wish at 500, while the limits of 240 and 120 are required. The
    // width therefore follows the parent between the limits and stops at them.
    Layout::widthToSuperview(limited, {.priority = 500});
    Layout::maxWidth(limited, 240);
    Layout::minWidth(limited, 120);
    layout();
    // The edges are rounded, not the height: 130 - 42.5 = 87.5 becomes 88 and 172.5 becomes 173,
    // which keeps 85.
    EXPECT_EQ(centred->geometry(), QRect(100, 88, 200, 85)); // height 300 * 0.25 + 10, centre y 150 - 20
    EXPECT_EQ(limited->geometry(), QRect(0, 290, 240, 10));

    parent.resize(200, 100);
    layout();
    EXPECT_EQ(centred->geometry(), QRect(50, 13, 100, 35)); // edges at 12.5 and 47.5 round away from zero
    // 200 lies between 120 and 240, so here the wish for the parent's full width is met.
    EXPECT_EQ(limited->width(), 200);
    parent.resize(80, 100);
    layout();
    EXPECT_EQ(limited->width(), 120); // the required minimum reaches past the parent
}

TEST_F(Constraints, HuggingAndCompressionDecideWhichViewGivesWay)
{
    QWidget *first = child(QSize(150, 20));
    QWidget *second = child(QSize(150, 20));
    Layout::leftToSuperview(first);
    Layout::rightToLeft(first, second, {.constant = -10});
    Layout::rightToSuperview(second);
    Layout::topToSuperview(first);
    Layout::topToSuperview(second);
    // Lower than the hugging of the first view, which is left at its default.
    Layout::setHuggingPriority(second, Layout::Orientation::horizontal, 200);

    parent.resize(410, 100); // room to spare: the lower hugging grows
    // 410 less the gap of 10 leaves 400 for two hints of 150. The first keeps 150 and the second
    // takes the other 250.
    layout();
    EXPECT_EQ(first->width(), 150);
    EXPECT_EQ(second->width(), 250);
    EXPECT_EQ(first->height(), 20);

    Layout::setCompressionResistance(first, Layout::Orientation::horizontal, 700);
    parent.resize(210, 100); // too little room: the lower compression resistance shrinks
    // 210 less 10 leaves 200, short of the 300 wanted. The second view keeps its 150 and the first
    // shrinks to 50.
    layout();
    EXPECT_EQ(first->width(), 50);
    EXPECT_EQ(second->width(), 150);

    // The second now asks for only 100 of the 200, and the first gets the other 100, still less
    // than its hint of 150.
    static_cast<SizedView *>(second)->setHint(QSize(100, 20)); // a new size hint is picked up
    layout();
    EXPECT_EQ(first->width(), 100);
    EXPECT_EQ(second->width(), 100);
}

TEST_F(Constraints, AConflictingRequiredConstraintIsReportedAndLeftOutNotCrashed)
{
    QWidget *view = child();
    // The object name appears in the log line checked below.
    view->setObjectName(QStringLiteral("badge"));
    Layout::leftToSuperview(view);
    Layout::topToSuperview(view);
    Layout::height(view, {.constant = 10});
    // Exactly 40 and at least 100 cannot both hold, and both are required. The one added second is
    // left out, and the first decides the width.
    const auto narrow = Layout::width(view, {.constant = 40});
    const auto wide = Layout::width(view, {.relation = LayoutRelation::greaterThanOrEqual, .constant = 100});
    layout();
    EXPECT_EQ(view->width(), 40);
    // Being left out of the solution does not deactivate the constraint; it stays in the set and
    // is tried again when the others change.
    EXPECT_TRUE(wide->isActive());
    // Expects one entry, so the conflict must not be logged repeatedly in a pass.
    EXPECT_EQ(logged(QStringLiteral("Unable to simultaneously satisfy constraints. Breaking QWidget 'badge'.width "
                                    ">= 100 (priority 1000)")),
              1);

    // Once the other goes, the one left out holds.
    narrow->setActive(false);
    layout();
    EXPECT_EQ(view->width(), 100);
}

TEST_F(Constraints, ConstraintsThatAreNotFiniteNumbersAreLeftOut)
{
    QWidget *view = child(QSize(30, 30));
    Layout::topToSuperview(view, {.constant = 5});
    // Only this NaN constant and the infinite multiplier below are refused, which makes two log
    // entries. The largest double is still finite and is accepted.
    const auto left = Layout::leftToSuperview(view, {.constant = std::numeric_limits<double>::quiet_NaN()});
    // At 500 this outweighs the view's pull towards its hint of 30, so the width grows to the
    // largest that the layout gives a frame.
    const auto huge = Layout::width(view, {.constant = std::numeric_limits<double>::max(), .priority = 500});
    const auto scaled = Layout::heightToSuperview(view, {.multiplier = std::numeric_limits<double>::infinity()});
    layout();
    EXPECT_EQ(logged(QStringLiteral("Unable to use a constraint that is not a finite number")), 2);
    EXPECT_EQ(view->y(), 5);
    // With its height constraint left out the view falls back to its hint, and the valid top
    // constraint still holds: one bad value does not spoil the rest.
    EXPECT_EQ(view->height(), 30);
    EXPECT_EQ(view->width(), 10'000'000); // "no limit" written as a huge number stays within a frame

    // The refused constraint was still active, so a finite constant is enough to bring it into the
    // layout without making it again.
    left->setConstant(7);
    layout();
    EXPECT_EQ(view->x(), 7);
    huge->setActive(false);
    layout();
    EXPECT_EQ(view->width(), 30);
}

TEST_F(Constraints, ConstantsAndActivationChangeTheLayoutInPlace)
{
    QWidget *view = child(QSize(30, 30));
    const auto left = Layout::leftToSuperview(view, {.constant = 10});
    Layout::topToSuperview(view, {.constant = 10});
    layout();
    EXPECT_EQ(view->geometry(), QRect(10, 10, 30, 30));
    left->setConstant(50);
    layout();
    EXPECT_EQ(view->x(), 50);

    // Leaving out left and top makes the right and bottom pins. They are inactive, so the parent's
    // list stays at 2.
    const auto pins = Layout::pinToSuperview(view, {.edges = LayoutEdge::left | LayoutEdge::top, .isActive = false});
    EXPECT_EQ(Layout::constraints(&parent).size(), 2);
    activateAll(pins);
    EXPECT_EQ(Layout::constraints(&parent).size(), 4);
    layout();
    // With right and bottom pinned as well, the hint gives way: 400 - 50 = 350 wide and 300 - 10 =
    // 290 high.
    EXPECT_EQ(view->geometry(), QRect(50, 10, 350, 290));
    deactivateAll(pins);
    EXPECT_FALSE(pins[0]->isActive());
    layout();
    // Without the pins the size returns to the hint, and left and top stay as they were.
    EXPECT_EQ(view->geometry(), QRect(50, 10, 30, 30));
    // activated() and deactivated() return the constraint itself after switching it.
    EXPECT_EQ(pins[1]->activated(), pins[1]);
    EXPECT_TRUE(pins[1]->isActive());
    EXPECT_FALSE(pins[1]->deactivated()->isActive());

    Layout::removeAllConstraints(&parent);
    EXPECT_TRUE(Layout::constraints(&parent).isEmpty());
    // The test still holds the constraint, so the object lives on and only its active state ends.
    EXPECT_FALSE(left->isActive());
}

TEST_F(Constraints, ViewsThatLeaveOrEndTakeTheirConstraintsAlong)
{
    QWidget *view = child();
    QWidget *other = child();
    const auto between = Layout::leftToRight(view, other);
    const auto own = Layout::width(view, {.constant = 25});
    // A constraint on a view's own size is listed at the view, while one between two siblings is
    // not, so the list holds just one.
    EXPECT_EQ(Layout::constraints(view), QList<LayoutConstraintPtr>{own});

    QWidget elsewhere;
    view->setParent(&elsewhere);
    layout();
    EXPECT_FALSE(between->isActive()); // ends, as when a view leaves its superview
    EXPECT_TRUE(own->isActive()); // follows the view
    Layout::leftToSuperview(view);
    Layout::topToSuperview(view);
    Layout::height(view, {.constant = 5});
    Layout::layoutSubtreeIfNeeded(&elsewhere);
    // The width of 25 was made under the old parent and still applies under the new one; left, top
    // and height are new.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 25, 5));

    const auto toOther = Layout::topToTop(other, &parent);
    // Destroying either view of a constraint ends it. The pointer held here stays valid and simply
    // reports it as inactive.
    delete other;
    EXPECT_FALSE(toOther->isActive());

    // Own-size constraints of a view without a parent wait for one.
    auto *orphan = new QWidget;
    const auto waiting = Layout::size(orphan, 16);
    // From here on the parent owns the view, and the 16 × 16 asked for earlier takes part in its
    // layout.
    orphan->setParent(&parent);
    Layout::leftToSuperview(orphan);
    Layout::topToSuperview(orphan);
    layout();
    EXPECT_EQ(orphan->geometry(), QRect(0, 0, 16, 16));
}

TEST_F(Constraints, AnchorsMakeInactiveConstraintsWithTheirRelation)
{
    QWidget *view = child();
    // An anchor only describes the constraint. Until it is activated nothing is laid out, and the
    // view's flag is left alone, unlike with the builders above.
    const auto made
            = Layout::heightAnchor(view).constraint(Layout::heightAnchor(&parent), LayoutRelation::lessThanOrEqual, 4);
    EXPECT_FALSE(made->isActive());
    EXPECT_EQ(made->priority(), LayoutPriority::required);
    EXPECT_EQ(made->relation(), LayoutRelation::lessThanOrEqual);
    EXPECT_TRUE(Layout::translatesAutoresizingMaskIntoConstraints(view));
    const auto constant = Layout::heightAnchor(view).constraint(LayoutRelation::greaterThanOrEqual, 12);
    EXPECT_EQ(constant->secondItem(), nullptr);
    EXPECT_DOUBLE_EQ(constant->constant(), 12);
    // This overload takes the relation first, then the other anchor, the multiplier and the
    // constant: height = 2 × parent height + 1.
    const auto scaled
            = Layout::heightAnchor(view).constraint(LayoutRelation::equal, Layout::heightAnchor(&parent), 2, 1);
    EXPECT_EQ(scaled->description(), described({.firstItem = view, .firstAttribute = Attribute::height, .secondItem = &parent,
                                                .secondAttribute = Attribute::height, .multiplier = 2, .constant = 1}));
    EXPECT_DOUBLE_EQ(scaled->multiplier(), 2);
    // Used through the base type, which does not say which kind of anchor it is; constraintTo()
    // must still make the same constraint as the typed call.
    const LayoutAnchorBase &untyped = Layout::heightAnchor(view);
    const auto dynamic = untyped.constraintTo(Layout::heightAnchor(&parent), LayoutRelation::greaterThanOrEqual, 2);
    EXPECT_EQ(dynamic->description(), described({.firstItem = view, .firstAttribute = Attribute::height,
                                                 .relation = LayoutRelation::greaterThanOrEqual, .secondItem = &parent,
                                                 .secondAttribute = Attribute::height, .constant = 2}));
    EXPECT_EQ(dynamic->relation(), LayoutRelation::greaterThanOrEqual);
    EXPECT_FALSE(dynamic->isActive());
}

TEST_F(Constraints, PinnedBackgroundsFollowTheirParentUntilUnpinned)
{
    QWidget *background = child();
    // The free function from Pinning.h, not the Layout member of the same name.
    pinToSuperview(background);
    parent.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(background->geometry(), QRect(0, 0, 400, 300));
    parent.resize(500, 200);
    // Checked straight after the resize, with neither layout() nor posted events in between.
    EXPECT_EQ(background->geometry(), QRect(0, 0, 500, 200)); // at the resize, before any paint
    unpin(background);
    // Unpinning takes the constraints out and leaves the frame as it was, so the later resize to
    // 300 × 100 no longer reaches the background.
    EXPECT_TRUE(Layout::constraints(&parent).isEmpty());
    parent.resize(300, 100);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(background->geometry(), QRect(0, 0, 500, 200));
}

TEST_F(Constraints, RendersAFormLaidOutByConstraints)
{
    parent.resize(360, 120);
    parent.setAutoFillBackground(true);
    auto *title = new QLabel(QStringLiteral("Meeting title"), &parent);
    auto *field = new QLineEdit(QStringLiteral("Weekly sync"), &parent);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &parent);
    auto *save = new QPushButton(QStringLiteral("Save"), &parent);
    Layout::leftToSuperview(title, {.constant = 16});
    Layout::topToSuperview(title, {.constant = 16});
    Layout::leftToRight(field, title, {.constant = 8});
    Layout::rightToSuperview(field, {.constant = -16});
    // Only the title is tied to the top; the field gets its vertical place from this shared
    // baseline.
    Layout::firstBaselineToFirstBaseline(title, field);
    Layout::setHuggingPriority(field, Layout::Orientation::horizontal, 1);
    Layout::bottomToSuperview(save, {.constant = -16});
    Layout::rightToSuperview(save, {.constant = -16});
    Layout::rightToLeft(cancel, save, {.constant = -8});
    Layout::centerYToCenterY(cancel, save);
    // Together with the minimum width on the save button this keeps both buttons equally wide and
    // at least 90.
    Layout::widthToWidth(cancel, save);
    Layout::minWidth(save, 90);
    layout();
    QImage image(parent.size(), QImage::Format_ARGB32_Premultiplied);
    // A ground colour that is easy to spot, should part of the form be left unpainted.
    image.fill(Qt::magenta);
    parent.render(&image);
    // The picture is stored next to the test program, and the folder is created when it is
    // missing.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered-constraints");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/form.png")));
    // Only a lower bound, since the style and the font may ask for a wider button.
    EXPECT_GE(save->width(), 90);
    EXPECT_EQ(cancel->width(), save->width());
    // 120 - 16 = 104 for the bottom of the button, and 360 - 16 = 344 for the right edge of the
    // field.
    EXPECT_EQ(save->geometry().bottom() + 1, 104);
    EXPECT_EQ(cancel->geometry().right() + 1 + 8, save->geometry().left());
    EXPECT_EQ(field->geometry().right() + 1, 344);
    // Baselines line up: the label's text sits on the field's.
    EXPECT_NEAR(title->y() + title->height() / 2.0, field->y() + field->height() / 2.0, 1.0);
}

TEST_F(Constraints, AViewLaidOutByItsOwnConstraintsMeasuresByThem)
{
    // A card sized by its content, placed in the parent by its top-left corner only.
    auto *card = new QWidget(&parent);
    auto *title = new QLabel(QStringLiteral("Standup"), card);
    // The label is pinned to all four edges of the card, so the card's size follows from the
    // label: 10 + 10 more in width and 6 + 6 more in height.
    Layout::pinToSuperview(title, {.insets = {6, 10, 6, 10}});
    Layout::leftToSuperview(card, {.constant = 20});
    Layout::topToSuperview(card, {.constant = 30});
    layout();
    const QSize hint = title->sizeHint();
    // Measured from the card's own constraints; a plain QWidget has no size hint that could give
    // this.
    EXPECT_EQ(Layout::fittingSize(card), hint + QSize(20, 12));
    EXPECT_EQ(card->geometry(), QRect(QPoint(20, 30), hint + QSize(20, 12)));
    EXPECT_EQ(title->geometry(), QRect(QPoint(10, 6), hint));

    // New text grows the card; a width limit on the card squeezes the label instead.
    title->setText(QStringLiteral("Quarterly planning review"));
    // Delivers the requests caused by the new text before the next pass.
    QCoreApplication::sendPostedEvents();
    layout();
    EXPECT_EQ(card->width(), title->sizeHint().width() + 20);
    // This limit is required and the label's hint is not, so the card stops at 100 and the label
    // gets 100 - 20 = 80.
    Layout::maxWidth(card, 100);
    layout();
    EXPECT_EQ(card->width(), 100);
    EXPECT_EQ(title->width(), 80);
    // Tells two cases apart. The parent hosts constraints, but the card is tied only to its left
    // and top, so the result is a valid 0 × 0; the label hosts none and gives an invalid size.
    EXPECT_EQ(Layout::fittingSize(&parent), QSize(0, 0)); // nothing holds the parent's far edges open
    EXPECT_EQ(Layout::fittingSize(title), QSize()); // no constraint names it as a host
}

TEST_F(Constraints, AViewDestroyedWithWaitingConstraintsLeavesThemInactive)
{
    auto *orphan = new QWidget;
    const auto waiting = Layout::width(orphan, {.constant = 3});
    // Active although there is no parent to lay the view out: the constraint is kept with the view
    // and ends when the view is destroyed.
    EXPECT_TRUE(waiting->isActive());
    EXPECT_EQ(Layout::constraints(orphan), QList<LayoutConstraintPtr>{waiting});
    delete orphan;
    EXPECT_FALSE(waiting->isActive());
}

using ConstraintsDeathTest = Constraints;

// GoogleTest runs suites whose name ends in DeathTest before the others. The alias gives this test
// such a name and keeps the same fixture.
TEST_F(ConstraintsDeathTest, BuildersToTheSuperviewStopWithoutOne)
{
    QWidget orphan;
    // The statement runs in a child process, so the orphan here is unchanged and can be used
    // again. The message is matched as a regular expression.
    EXPECT_DEATH(Layout::leftToSuperview(&orphan),
                 "Unable to create this constraint to its superview, because it has no superview.");
    // Three edges remain to be pinned, so a superview is needed, unlike when all four are left
    // out.
    EXPECT_DEATH(Layout::pinToSuperview(&orphan, {.edges = LayoutEdge::left}),
                 "Unable to create this constraint to its superview, because it has no superview.");
    QWidget *view = child();
    // 7 is no value of the enum. The view has a valid target here, so the relation is the only
    // thing that can stop the program.
    EXPECT_DEATH(Layout::leftToLeft(view, &parent, {.relation = static_cast<LayoutRelation>(7)}),
                 "Unhandled NSLayoutConstraint.Relation case!");
}

} // namespace
