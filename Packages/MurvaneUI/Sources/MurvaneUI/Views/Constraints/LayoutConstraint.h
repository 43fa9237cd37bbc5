// Layout constraints between views: a linear relation between two attributes (edges, centres, sizes,
// baseline) with a priority, laid out by the constraint layout of the views' nearest common ancestor.
#pragma once

#include "MurvaneUI/Views/EdgeInsets.h"

#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace murvane {

class ConstraintLayout;
class LayoutConstraint;
using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

enum class LayoutAttribute {
    notAnAttribute,
    left,
    right,
    top,
    bottom,
    leading,
    trailing,
    width,
    height,
    centerX,
    centerY,
    firstBaseline,
};

// The raw values of the platform's relations.
enum class LayoutRelation : int { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// How much a constraint matters: 1000 must hold, anything lower gives way to anything higher.
struct LayoutPriority
{
    float rawValue = 1000;

    constexpr LayoutPriority(float value = 1000)
        : rawValue(value)
    {
    }
    // The priority raised by 50.
    [[nodiscard]] constexpr LayoutPriority higher() const { return LayoutPriority(rawValue + 50); }
    [[nodiscard]] constexpr bool isRequired() const { return rawValue >= 1000; }
    friend constexpr bool operator==(LayoutPriority, LayoutPriority) = default;

    static const LayoutPriority required;
    static const LayoutPriority defaultHigh;
    static const LayoutPriority defaultLow;
};
inline constexpr LayoutPriority LayoutPriority::required{1000};
inline constexpr LayoutPriority LayoutPriority::defaultHigh{750};
inline constexpr LayoutPriority LayoutPriority::defaultLow{250};

// The edges that the pinning builders leave out. Only top, bottom, left and right are read;
// `none` (64) names no edge, so a set holding only it pins all four.
enum class LayoutEdge : int {
    top = 1,
    bottom = 2,
    leading = 4,
    trailing = 8,
    left = 16,
    right = 32,
    none = 64,
};
Q_DECLARE_FLAGS(LayoutEdges, LayoutEdge)
Q_DECLARE_OPERATORS_FOR_FLAGS(LayoutEdges)

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint>
{
public:
    // firstItem.firstAttribute relation secondItem.secondAttribute * multiplier + constant; without a
    // second item: firstItem.firstAttribute relation constant.
    struct Definition
    {
        QWidget *firstItem = nullptr;
        LayoutAttribute firstAttribute = LayoutAttribute::notAnAttribute;
        LayoutRelation relation = LayoutRelation::equal;
        QWidget *secondItem = nullptr;
        LayoutAttribute secondAttribute = LayoutAttribute::notAnAttribute;
        double multiplier = 1;
        double constant = 0;
    };

    // A new constraint, inactive, with required priority. A relation that is none of the three
    // stops the program (a programming error).
    [[nodiscard]] static LayoutConstraintPtr create(const Definition &definition);
    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint &) = delete;
    LayoutConstraint &operator=(const LayoutConstraint &) = delete;

    [[nodiscard]] QWidget *firstItem() const { return m_first; }
    [[nodiscard]] LayoutRelation relation() const { return m_definition.relation; }
    [[nodiscard]] QWidget *secondItem() const { return m_second; }
    [[nodiscard]] double multiplier() const { return m_definition.multiplier; }
    [[nodiscard]] double constant() const { return m_definition.constant; }
    [[nodiscard]] LayoutPriority priority() const { return m_priority; }
    [[nodiscard]] bool isActive() const { return m_active; }

    void setConstant(double constant);
    void setPriority(LayoutPriority priority);
    // Activating installs the constraint in the layout of its items' nearest common ancestor (of
    // the item's parent when it constrains one view's own size); deactivating removes it.
    void setActive(bool active);

    LayoutConstraintPtr activated();
    LayoutConstraintPtr deactivated();
    // Sets the priority when it differs from the current one.
    LayoutConstraintPtr withPriority(LayoutPriority priority);

    // "QLabel 'title'.width == QWidget 'card'.width × 0.5 + 20 (priority 1000)".
    [[nodiscard]] QString description() const;

    // The constraint relates one view's own attribute to a constant (or to itself).
    [[nodiscard]] bool isSingleItem() const;

private:
    friend class ConstraintLayout;
    explicit LayoutConstraint(const Definition &definition);
    void install();
    void uninstall();

    Definition m_definition;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    LayoutPriority m_priority;
    bool m_active = false;
    bool m_broken = false; // active but left out: required and in conflict (logged once)
    QPointer<ConstraintLayout> m_layout; // where it is installed while active
};

// Sets the active flag of each constraint in list order, one by one.
void activateAll(const QList<LayoutConstraintPtr> &constraints);
void deactivateAll(const QList<LayoutConstraintPtr> &constraints);

// An attribute of a view that constraints are made from. The three kinds (horizontal, vertical,
// size) only relate to their own kind.
class LayoutAnchorBase
{
public:
    [[nodiscard]] QWidget *item() const { return m_item; }
    // The typed anchors' constraint(to:relation:constant:) for code that holds anchors of no
    // known kind; relating a horizontal anchor to a vertical one or to a size is a programming error.
    [[nodiscard]] LayoutConstraintPtr constraintTo(const LayoutAnchorBase &to, LayoutRelation relation,
                                                   double constant = 0) const;

protected:
    LayoutAnchorBase(QWidget *item, LayoutAttribute attribute)
        : m_item(item)
        , m_attribute(attribute)
    {
    }
    [[nodiscard]] LayoutConstraintPtr make(LayoutRelation relation, const LayoutAnchorBase *other, double multiplier,
                                           double constant) const;

private:
    QWidget *m_item;
    LayoutAttribute m_attribute;
};

template<typename Kind>
class LayoutAnchor : public LayoutAnchorBase
{
public:
    LayoutAnchor(QWidget *item, LayoutAttribute attribute)
        : LayoutAnchorBase(item, attribute)
    {
    }
    // This anchor related to the other plus the constant; neither activated nor re-prioritised.
    [[nodiscard]] LayoutConstraintPtr constraint(const LayoutAnchor &to, LayoutRelation relation,
                                                 double constant = 0) const
    {
        return make(relation, &to, 1, constant);
    }
};

struct LayoutXAxis;
struct LayoutYAxis;
using LayoutXAxisAnchor = LayoutAnchor<LayoutXAxis>;
using LayoutYAxisAnchor = LayoutAnchor<LayoutYAxis>;

class LayoutDimension : public LayoutAnchor<LayoutDimension>
{
public:
    using LayoutAnchor<LayoutDimension>::LayoutAnchor;
    using LayoutAnchor<LayoutDimension>::constraint;
    // The dimension related to a constant.
    [[nodiscard]] LayoutConstraintPtr constraint(LayoutRelation relation, double constant) const
    {
        return make(relation, nullptr, 1, constant);
    }
    // The dimension related to another times the multiplier plus the constant.
    [[nodiscard]] LayoutConstraintPtr constraint(LayoutRelation relation, const LayoutDimension &to, double multiplier,
                                                 double constant) const
    {
        return make(relation, &to, multiplier, constant);
    }
};

namespace Layout {

LayoutDimension heightAnchor(QWidget *view);

// Whether the view's frame is kept as it is set by hand (true, the default) or laid out by
// constraints (false). Views whose flag is true take part in constraints as fixed frames.
[[nodiscard]] bool translatesAutoresizingMaskIntoConstraints(const QWidget *view);
void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates);

// How strongly the view keeps to its size hint: hugging resists growing past it, compression
// resistance resists shrinking under it (defaults 250 and 750).
enum class Orientation { horizontal, vertical };
[[nodiscard]] LayoutPriority huggingPriority(const QWidget *view, Orientation orientation);
[[nodiscard]] LayoutPriority compressionResistance(const QWidget *view, Orientation orientation);
void setHuggingPriority(QWidget *view, Orientation orientation, LayoutPriority priority);
void setCompressionResistance(QWidget *view, Orientation orientation, LayoutPriority priority);

// The constraints installed on the view: those among the view and its descendants, and those of
// the view's own size.
[[nodiscard]] QList<LayoutConstraintPtr> constraints(const QWidget *view);

// The smallest size the view's own constraints allow for it (its content's size); none when no
// constraint names the view. A view laid out by constraints inside another measures by this when
// its size hint gives no size.
[[nodiscard]] QSize fittingSize(QWidget *view);

// Lays out now what waits for the next turn of the event loop, in the view's constraint layout and
// in those of its descendants (also for views that are not shown).
void layoutSubtreeIfNeeded(QWidget *view);

} // namespace Layout

} // namespace murvane
