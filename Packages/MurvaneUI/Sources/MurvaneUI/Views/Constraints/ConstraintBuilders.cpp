// The constraint builders: every one goes through `build`.
#include "MurvaneUI/Views/Constraints/ConstraintBuilders.h"

namespace murvane::Layout {

namespace {

using Attribute = LayoutAttribute;

// Turns calls such as leftToRight or minWidth into constraints of the form first = second ×
// multiplier + constant. The caller's options are reduced to a Recipe, while the public functions
// choose the attributes, the partner view and the sign of the constant. A named partner goes
// straight to build, toSuperview looks the parent up first, and ownSize passes no partner at all.
// pinEdges makes up to four constraints for either kind of target. The builders keep no state and
// hand what they made back to the caller.
struct Recipe
{
    // The designated initialisers below name these fields in this order, as the language requires,
    // so reordering them breaks those calls. A field left out there keeps its default here, which
    // is how most edge constraints get a multiplier of 1.
    LayoutRelation relation = LayoutRelation::equal;
    double multiplier = 1;
    double constant = 0;
    LayoutPriority priority = LayoutPriority::required;
    bool isActive = true;
};

// Leaves the multiplier at 1. With a sign of -1 a constant of 8 becomes -8; the relation is kept
// as given and so compares against the signed value.
Recipe recipeOf(const ConstraintOptions &options, double sign = 1)
{
    return {.relation = options.relation,
            .constant = sign * options.constant,
            .priority = options.priority,
            .isActive = options.isActive};
}

Recipe recipeOf(const DimensionOptions &options)
{
    return {.relation = options.relation,
            .multiplier = options.multiplier,
            .constant = options.constant,
            .priority = options.priority,
            .isActive = options.isActive};
}

// Makes view.attribute relation other.otherAttribute × multiplier + constant (other may be none for
// the view's own size). Relating to another view marks only this view as laid out by constraints.
LayoutConstraintPtr build(QWidget *view, Attribute attribute, QWidget *other, Attribute otherAttribute,
                          const Recipe &recipe)
{
    // With no partner the flag is left alone: a view given just a minimum width keeps the setting
    // it had.
    if (other)
        setTranslatesAutoresizingMaskIntoConstraints(view, false);
    LayoutConstraintPtr constraint
            = LayoutConstraint::create({.firstItem = view,
                                        .firstAttribute = attribute,
                                        .relation = recipe.relation,
                                        .secondItem = other,
                                        .secondAttribute = other ? otherAttribute : Attribute::notAnAttribute,
                                        .multiplier = recipe.multiplier,
                                        .constant = recipe.constant});
    // Done before the activation below, so that the constraint takes effect with its final
    // priority.
    if (constraint->priority() != recipe.priority)
        constraint->setPriority(recipe.priority);
    constraint->setActive(recipe.isActive);
    return constraint;
}

// Gives the parent, or ends the process through qFatal when there is none, so callers need no null
// check. A window counts as having none even if it has a parent widget, as a dialog can, because
// it is not placed inside that parent.
QWidget *superviewOf(QWidget *view)
{
    QWidget *superview = view->parentWidget();
    if (!superview || view->isWindow())
        qFatal("Unable to create this constraint to its superview, because it has no superview.");
    return superview;
}

LayoutConstraintPtr toSuperview(QWidget *view, Attribute attribute, Attribute superviewAttribute, const Recipe &recipe)
{
    return build(view, attribute, superviewOf(view), superviewAttribute, recipe);
}

// Edge pinning: left, top, right, bottom for each edge not left out; right and bottom insets inward.
// The target is looked up per edge, so leaving out all four needs no superview.
template<typename Target>
QList<LayoutConstraintPtr> pinEdges(QWidget *view, Target target, const PinOptions &options)
{
    const Recipe recipe{.priority = options.priority, .isActive = options.isActive};
    // Pins an edge to the same edge of the target. With insets of 10 all round, left becomes the
    // target's left + 10 and right becomes the target's right - 10.
    const auto edge = [&](Attribute attribute, double constant) {
        Recipe edgeSpec = recipe;
        edgeSpec.constant = constant;
        return build(view, attribute, target(), attribute, edgeSpec);
    };
    // Skipped edges leave no gap in the list, so positions shift: without left, the first entry is
    // top.
    QList<LayoutConstraintPtr> made;
    if (!options.edges.testFlag(LayoutEdge::left))
        made.append(edge(Attribute::left, options.insets.left));
    if (!options.edges.testFlag(LayoutEdge::top))
        made.append(edge(Attribute::top, options.insets.top));
    if (!options.edges.testFlag(LayoutEdge::right))
        made.append(edge(Attribute::right, -options.insets.right));
    if (!options.edges.testFlag(LayoutEdge::bottom))
        made.append(edge(Attribute::bottom, -options.insets.bottom));
    return made;
}

// Passes no partner, so the constant is the size itself, held in the given relation.
LayoutConstraintPtr ownSize(QWidget *view, Attribute attribute, LayoutRelation relation, double constant,
                            const ActivationOptions &options)
{
    return build(
            view, attribute, nullptr, Attribute::notAnAttribute,
            {.relation = relation, .constant = constant, .priority = options.priority, .isActive = options.isActive});
}

} // namespace

void removeAllConstraints(QWidget *view)
{
    deactivateAll(constraints(view));
}

// Calls the overload that takes an orientation once per axis, so a priority set earlier for one
// axis alone is overwritten.
void setHuggingPriority(QWidget *view, LayoutPriority priority)
{
    setHuggingPriority(view, Orientation::horizontal, priority);
    setHuggingPriority(view, Orientation::vertical, priority);
}

void setCompressionResistance(QWidget *view, LayoutPriority priority)
{
    setCompressionResistance(view, Orientation::horizontal, priority);
    setCompressionResistance(view, Orientation::vertical, priority);
}

QList<LayoutConstraintPtr> pinToSuperview(QWidget *view, const PinOptions &options)
{
    return pinEdges(
            view, [view] { return superviewOf(view); }, options);
}

// A positive offset moves the view to the right: with the parent's centre at 100, an offset of 10
// puts the view's centre at 110.
LayoutConstraintPtr centerXInSuperview(QWidget *view, double offset, const ActivationOptions &options)
{
    return toSuperview(view, Attribute::centerX, Attribute::centerX,
                       {.constant = offset, .priority = options.priority, .isActive = options.isActive});
}

LayoutConstraintPtr centerYInSuperview(QWidget *view, double offset, const ActivationOptions &options)
{
    return toSuperview(view, Attribute::centerY, Attribute::centerY,
                       {.constant = offset, .priority = options.priority, .isActive = options.isActive});
}

QList<LayoutConstraintPtr> centerInSuperview(QWidget *view, QPointF offset, const ActivationOptions &options)
{
    return {centerXInSuperview(view, offset.x(), options), centerYInSuperview(view, offset.y(), options)};
}

LayoutConstraintPtr leftToSuperview(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::left, Attribute::left, recipeOf(options));
}

// The constant is added as given, unlike the right inset in pinToSuperview: ending 8 inside the
// parent's right edge takes a constant of -8.
LayoutConstraintPtr rightToSuperview(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::right, Attribute::right, recipeOf(options));
}

LayoutConstraintPtr topToSuperview(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::top, Attribute::top, recipeOf(options));
}

// Also adds the constant as given, where bottomToBottom negates it.
LayoutConstraintPtr bottomToSuperview(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::bottom, Attribute::bottom, recipeOf(options));
}

// Starts the view at the parent's middle: with that middle at 150, a constant of 6 puts the left
// edge at 156.
LayoutConstraintPtr leftToSuperviewCenterX(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::left, Attribute::centerX, recipeOf(options));
}

// Ends the view at the parent's middle, so staying clear of it takes a negative constant: -6 with
// the middle at 150 gives 144.
LayoutConstraintPtr rightToSuperviewCenterX(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::right, Attribute::centerX, recipeOf(options));
}

LayoutConstraintPtr topToSuperviewCenterY(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::top, Attribute::centerY, recipeOf(options));
}

LayoutConstraintPtr bottomToSuperviewCenterY(QWidget *view, const ConstraintOptions &options)
{
    return toSuperview(view, Attribute::bottom, Attribute::centerY, recipeOf(options));
}

// The multiplier applies before the constant: a multiplier of 0.5 and a constant of -10 in a
// parent 400 wide give 190.
LayoutConstraintPtr widthToSuperview(QWidget *view, const DimensionOptions &options)
{
    return toSuperview(view, Attribute::width, Attribute::width, recipeOf(options));
}

LayoutConstraintPtr heightToSuperview(QWidget *view, const DimensionOptions &options)
{
    return toSuperview(view, Attribute::height, Attribute::height, recipeOf(options));
}

QList<LayoutConstraintPtr> pin(QWidget *view, QWidget *other, const PinOptions &options)
{
    return pinEdges(
            view, [other] { return other; }, options);
}

LayoutConstraintPtr leftToLeft(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::left, other, Attribute::left, recipeOf(options));
}

LayoutConstraintPtr rightToRight(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::right, other, Attribute::right, recipeOf(options));
}

LayoutConstraintPtr topToTop(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::top, other, Attribute::top, recipeOf(options));
}

// Negates the constant, so a positive one counts upward: with the other's bottom at 100, a
// constant of 8 puts this bottom at 92. With greaterThanOrEqual the rule reads bottom >= 92.
LayoutConstraintPtr bottomToBottom(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::bottom, other, Attribute::bottom, recipeOf(options, -1));
}

LayoutConstraintPtr leadingToLeading(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::leading, other, Attribute::leading, recipeOf(options));
}

// Negated like bottomToBottom: a constant of 12 asks for the other's trailing position minus 12.
LayoutConstraintPtr trailingToTrailing(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::trailing, other, Attribute::trailing, recipeOf(options, -1));
}

LayoutConstraintPtr centerXToCenterX(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::centerX, other, Attribute::centerX, recipeOf(options));
}

LayoutConstraintPtr centerYToCenterY(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::centerY, other, Attribute::centerY, recipeOf(options));
}

LayoutConstraintPtr firstBaselineToFirstBaseline(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::firstBaseline, other, Attribute::firstBaseline, recipeOf(options));
}

// The constant is the gap between neighbours: with the other's right edge at 100, a constant of 8
// starts this view at 108.
LayoutConstraintPtr leftToRight(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::left, other, Attribute::right, recipeOf(options));
}

// Here a gap takes a negative constant, since it is added to the other's left edge: 100 with -8
// ends this view at 92, while +8 would let it reach 8 past that edge. bottomToTop follows the same
// rule vertically.
LayoutConstraintPtr rightToLeft(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::right, other, Attribute::left, recipeOf(options));
}

LayoutConstraintPtr topToBottom(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::top, other, Attribute::bottom, recipeOf(options));
}

LayoutConstraintPtr bottomToTop(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::bottom, other, Attribute::top, recipeOf(options));
}

LayoutConstraintPtr leadingToTrailing(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::leading, other, Attribute::trailing, recipeOf(options));
}

LayoutConstraintPtr leftToCenterX(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::left, other, Attribute::centerX, recipeOf(options));
}

LayoutConstraintPtr rightToCenterX(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::right, other, Attribute::centerX, recipeOf(options));
}

LayoutConstraintPtr topToCenterY(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::top, other, Attribute::centerY, recipeOf(options));
}

LayoutConstraintPtr bottomToCenterY(QWidget *view, QWidget *other, const ConstraintOptions &options)
{
    return build(view, Attribute::bottom, other, Attribute::centerY, recipeOf(options));
}

LayoutConstraintPtr widthToWidth(QWidget *view, QWidget *other, const DimensionOptions &options)
{
    return build(view, Attribute::width, other, Attribute::width, recipeOf(options));
}

LayoutConstraintPtr heightToHeight(QWidget *view, QWidget *other, const DimensionOptions &options)
{
    return build(view, Attribute::height, other, Attribute::height, recipeOf(options));
}

// The constant is the width itself and the relation comes from the options, whereas minWidth and
// maxWidth fix theirs.
LayoutConstraintPtr width(QWidget *view, const ConstraintOptions &options)
{
    return build(view, Attribute::width, nullptr, Attribute::notAnAttribute, recipeOf(options));
}

LayoutConstraintPtr height(QWidget *view, const ConstraintOptions &options)
{
    return build(view, Attribute::height, nullptr, Attribute::notAnAttribute, recipeOf(options));
}

// Goes to the QSizeF overload with equal sides, so a square is still two separate constraints.
QList<LayoutConstraintPtr> size(QWidget *view, double side, const RelationOptions &options)
{
    return size(view, QSizeF(side, side), options);
}

// One relation serves both sides: 40 by 20 with lessThanOrEqual caps the width at 40 and the
// height at 20. The width constraint comes first in the list.
QList<LayoutConstraintPtr> size(QWidget *view, QSizeF size, const RelationOptions &options)
{
    const ActivationOptions activation{.priority = options.priority, .isActive = options.isActive};
    return {ownSize(view, Attribute::width, options.relation, size.width(), activation),
            ownSize(view, Attribute::height, options.relation, size.height(), activation)};
}

LayoutConstraintPtr minWidth(QWidget *view, double constant, const ActivationOptions &options)
{
    return ownSize(view, Attribute::width, LayoutRelation::greaterThanOrEqual, constant, options);
}

LayoutConstraintPtr minHeight(QWidget *view, double constant, const ActivationOptions &options)
{
    return ownSize(view, Attribute::height, LayoutRelation::greaterThanOrEqual, constant, options);
}

// An upper bound does not ask the view to grow: a view 200 wide already satisfies a maximum of
// 300.
LayoutConstraintPtr maxWidth(QWidget *view, double constant, const ActivationOptions &options)
{
    return ownSize(view, Attribute::width, LayoutRelation::lessThanOrEqual, constant, options);
}

LayoutConstraintPtr maxHeight(QWidget *view, double constant, const ActivationOptions &options)
{
    return ownSize(view, Attribute::height, LayoutRelation::lessThanOrEqual, constant, options);
}

} // namespace murvane::Layout
