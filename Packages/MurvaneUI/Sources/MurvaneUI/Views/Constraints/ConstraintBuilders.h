// Short builders of layout constraints on views: edges, centres and sizes relative to the superview,
// to another view or to constants. Each makes its constraints, applies the priority (only when it
// differs from the new constraint's), sets the active flag and returns what it made.
//
//   Layout::pinToSuperview(background);
//   Layout::leftToRight(field, label, {.constant = 8});
//   Layout::width(button, {.relation = LayoutRelation::greaterThanOrEqual, .constant = 80});
#pragma once

#include "MurvaneUI/Views/Constraints/LayoutConstraint.h"

#include <QPointF>
#include <QSizeF>

namespace murvane::Layout {

struct ConstraintOptions
{
    LayoutRelation relation = LayoutRelation::equal;
    double constant = 0;
    LayoutPriority priority = LayoutPriority::required;
    bool isActive = true;
};

struct DimensionOptions
{
    LayoutRelation relation = LayoutRelation::equal;
    double multiplier = 1;
    double constant = 0;
    LayoutPriority priority = LayoutPriority::required;
    bool isActive = true;
};

struct ActivationOptions
{
    LayoutPriority priority = LayoutPriority::required;
    bool isActive = true;
};

struct RelationOptions
{
    LayoutRelation relation = LayoutRelation::equal;
    LayoutPriority priority = LayoutPriority::required;
    bool isActive = true;
};

// `edges` names the edges to leave out.
struct PinOptions
{
    LayoutEdges edges;
    EdgeInsets insets;
    LayoutPriority priority = LayoutPriority::required;
    bool isActive = true;
};

// The view's frame is laid out by constraints (usingAutoLayout) or kept as set (usingAutoresizing).
template<typename View>
View *usingAutoLayout(View *view)
{
    setTranslatesAutoresizingMaskIntoConstraints(view, false);
    return view;
}
template<typename View>
View *usingAutoresizing(View *view)
{
    setTranslatesAutoresizingMaskIntoConstraints(view, true);
    return view;
}

// Deactivates the constraints installed on the view.
void removeAllConstraints(QWidget *view);

void setHuggingPriority(QWidget *view, LayoutPriority priority); // both orientations
void setCompressionResistance(QWidget *view, LayoutPriority priority);

// Relative to the superview. A view without a superview stops the program (a programming error).
// The four edges not left out, in the order left, top, right, bottom; right and bottom insets
// count inward.
QList<LayoutConstraintPtr> pinToSuperview(QWidget *view, const PinOptions &options = {});
LayoutConstraintPtr centerXInSuperview(QWidget *view, double offset = 0, const ActivationOptions &options = {});
LayoutConstraintPtr centerYInSuperview(QWidget *view, double offset = 0, const ActivationOptions &options = {});
// [centre-x, centre-y].
QList<LayoutConstraintPtr> centerInSuperview(QWidget *view, QPointF offset = {}, const ActivationOptions &options = {});
LayoutConstraintPtr leftToSuperview(QWidget *view, const ConstraintOptions &options = {});
// The constant is not negated: 8 places the right edge 8 beyond the superview's.
LayoutConstraintPtr rightToSuperview(QWidget *view, const ConstraintOptions &options = {});
LayoutConstraintPtr topToSuperview(QWidget *view, const ConstraintOptions &options = {});
// The constant is not negated.
LayoutConstraintPtr bottomToSuperview(QWidget *view, const ConstraintOptions &options = {});
LayoutConstraintPtr leftToSuperviewCenterX(QWidget *view, const ConstraintOptions &options = {});
LayoutConstraintPtr rightToSuperviewCenterX(QWidget *view, const ConstraintOptions &options = {});
LayoutConstraintPtr topToSuperviewCenterY(QWidget *view, const ConstraintOptions &options = {});
LayoutConstraintPtr bottomToSuperviewCenterY(QWidget *view, const ConstraintOptions &options = {});
LayoutConstraintPtr widthToSuperview(QWidget *view, const DimensionOptions &options = {});
LayoutConstraintPtr heightToSuperview(QWidget *view, const DimensionOptions &options = {});

// Relative to another view.
QList<LayoutConstraintPtr> pin(QWidget *view, QWidget *other, const PinOptions &options = {});
LayoutConstraintPtr leftToLeft(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr rightToRight(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr topToTop(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
// bottom = other's bottom − constant: a positive constant keeps the bottom inside.
LayoutConstraintPtr bottomToBottom(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr leadingToLeading(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
// trailing = other's trailing − constant: a positive constant keeps the trailing edge inside.
LayoutConstraintPtr trailingToTrailing(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr centerXToCenterX(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr centerYToCenterY(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr firstBaselineToFirstBaseline(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr leftToRight(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr rightToLeft(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr topToBottom(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr bottomToTop(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr leadingToTrailing(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr leftToCenterX(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr rightToCenterX(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr topToCenterY(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr bottomToCenterY(QWidget *view, QWidget *other, const ConstraintOptions &options = {});
LayoutConstraintPtr widthToWidth(QWidget *view, QWidget *other, const DimensionOptions &options = {});
LayoutConstraintPtr heightToHeight(QWidget *view, QWidget *other, const DimensionOptions &options = {});

// The view's own size; these leave the translates flag alone.
LayoutConstraintPtr width(QWidget *view, const ConstraintOptions &options = {});
LayoutConstraintPtr height(QWidget *view, const ConstraintOptions &options = {});
// [width, height], both related to the side.
QList<LayoutConstraintPtr> size(QWidget *view, double side, const RelationOptions &options = {});
// [width, height] with the same relation.
QList<LayoutConstraintPtr> size(QWidget *view, QSizeF size, const RelationOptions &options = {});
LayoutConstraintPtr minWidth(QWidget *view, double constant, const ActivationOptions &options = {});
LayoutConstraintPtr minHeight(QWidget *view, double constant, const ActivationOptions &options = {});
LayoutConstraintPtr maxWidth(QWidget *view, double constant, const ActivationOptions &options = {});
LayoutConstraintPtr maxHeight(QWidget *view, double constant, const ActivationOptions &options = {});

} // namespace murvane::Layout
