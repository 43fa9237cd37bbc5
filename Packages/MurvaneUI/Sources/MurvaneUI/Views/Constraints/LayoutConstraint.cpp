// Layout constraints, anchors and the per-view constraint settings.
#include "MurvaneUI/Views/Constraints/LayoutConstraint.h"

#include "MurvaneUI/Views/Constraints/ConstraintLayout.h"

#include "MurvaneLog/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>

namespace murvane {

namespace {

// Names of dynamic properties kept on the view itself, so the settings live and die with the view
// and need no separate table. In the two arrays the order of the names has to match the numeric
// values of Orientation, because they are indexed by int(orientation).
const char *const translatesProperty = "murvane.translatesAutoresizingMask";
const char *const huggingProperties[] = {"murvane.huggingHorizontal", "murvane.huggingVertical"};
const char *const compressionProperties[] = {"murvane.compressionHorizontal", "murvane.compressionVertical"};

// There is no default case, so a compiler can warn when a new attribute is left out. A value
// outside the enumeration falls through to the empty string at the end.
QString attributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::notAnAttribute: return {};
    case LayoutAttribute::left: return QStringLiteral("left");
    case LayoutAttribute::right: return QStringLiteral("right");
    case LayoutAttribute::top: return QStringLiteral("top");
    case LayoutAttribute::bottom: return QStringLiteral("bottom");
    case LayoutAttribute::leading: return QStringLiteral("leading");
    case LayoutAttribute::trailing: return QStringLiteral("trailing");
    case LayoutAttribute::width: return QStringLiteral("width");
    case LayoutAttribute::height: return QStringLiteral("height");
    case LayoutAttribute::centerX: return QStringLiteral("centerX");
    case LayoutAttribute::centerY: return QStringLiteral("centerY");
    case LayoutAttribute::firstBaseline: return QStringLiteral("firstBaseline");
    }
    return {};
}

// The nearest view that is the ancestor of both (or one of them), within one window.
QWidget *nearestCommonAncestor(QWidget *a, QWidget *b)
{
    // Holds a and its ancestors up to and including the window. The walk up from b then stops at
    // the first view in this set; if b is the parent of a, that is b itself.
    QSet<QWidget *> chain;
    for (QWidget *view = a; view; view = view->parentWidget()) {
        chain.insert(view);
        // The test comes after the insert, so the window itself can be the answer. Without it the
        // walk would go on from a dialog into its parent window, since parentWidget() crosses that
        // border.
        if (view->isWindow())
            break;
    }
    for (QWidget *view = b; view; view = view->parentWidget()) {
        if (chain.contains(view))
            return view;
        if (view->isWindow())
            break;
    }
    return nullptr;
}

// Up to ten significant digits without trailing zeros: 8.0 gives "8" and 1.0 / 3 gives
// "0.3333333333".
void numberText(QString &text, double value)
{
    text += QString::number(value, 'g', 10);
}

} // namespace

QString Layout::debugName(const QWidget *view)
{
    if (!view)
        return QStringLiteral("(destroyed view)");
    const QString name = view->objectName();
    const QString type = QString::fromLatin1(view->metaObject()->className());
    return name.isEmpty() ? type : type + QStringLiteral(" '") + name + u'\'';
}

// Each view is held twice. The pointers in m_definition are compared and tested for null, and
// still tell that there was a second item after it is gone; m_first and m_second turn null when
// their view is destroyed, so code that uses a view goes through them.
LayoutConstraint::LayoutConstraint(const Definition &definition)
    : m_definition(definition)
    , m_first(definition.firstItem)
    , m_second(definition.secondItem)
{
}

LayoutConstraint::~LayoutConstraint() = default;

// Hands out the constraint in a shared pointer from the start, which shared_from_this() in
// install(), uninstall() and the chaining methods depends on. A relation outside the three known
// values ends the program here.
LayoutConstraintPtr LayoutConstraint::create(const Definition &definition)
{
    switch (definition.relation) {
    case LayoutRelation::lessThanOrEqual:
    case LayoutRelation::equal:
    case LayoutRelation::greaterThanOrEqual: break;
    default: qFatal("Unhandled NSLayoutConstraint.Relation case!");
    }
    return LayoutConstraintPtr(new LayoutConstraint(definition));
}

// True also when both sides name the same view, such as a width tied to its own height. install()
// and Layout::constraints() both choose by this test, so the place where a constraint is put and
// the place where it is looked for agree.
bool LayoutConstraint::isSingleItem() const
{
    return !m_definition.secondItem || m_definition.secondAttribute == LayoutAttribute::notAnAttribute
            || m_definition.secondItem == m_definition.firstItem;
}

void LayoutConstraint::setConstant(double constant)
{
    if (m_definition.constant == constant)
        return;
    // Stored before update(), which receives only the constraint. With no layout holding it, the
    // new value just waits for a later install.
    m_definition.constant = constant;
    if (m_layout)
        m_layout->update(this);
}

void LayoutConstraint::setPriority(LayoutPriority priority)
{
    if (m_priority == priority)
        return;
    m_priority = priority;
    if (m_layout)
        m_layout->update(this);
}

void LayoutConstraint::setActive(bool active)
{
    if (m_active == active)
        return;
    // Set before install(), which puts it back to false when the constraint cannot be installed.
    // Callers that need to know whether activation worked must look at the active state
    // afterwards.
    m_active = active;
    if (active)
        install();
    else
        uninstall();
}

void LayoutConstraint::install()
{
    QWidget *first = m_first;
    QWidget *second = m_definition.secondItem ? m_second.data() : nullptr;
    if (!first || (m_definition.secondItem && !second)) {
        Log::error(Log::message("Unable to activate constraint with a destroyed view: ", description()),
                   {.domain = Log::Domain::ui});
        // Back to inactive, so that a later setActive(true) tries again instead of returning early
        // as unchanged.
        m_active = false;
        return;
    }
    // Own-size constraints are solved where the view's frame is: in its parent.
    QWidget *host = isSingleItem() ? first->parentWidget() : nearestCommonAncestor(first, second);
    // With no parent, or as a window, the view has no parent layout to solve its size in. The
    // constraint is parked and stays active, which is not treated as an error.
    if (isSingleItem() && (!host || first->isWindow())) {
        ConstraintLayout::park(shared_from_this());
        return;
    }
    if (!host) {
        Log::error(
                Log::message("Unable to activate constraint with items that have no common ancestor: ", description()),
                {.domain = Log::Domain::ui});
        m_active = false;
        return;
    }
    ConstraintLayout::of(host, true)->install(shared_from_this());
}

void LayoutConstraint::uninstall()
{
    // Keeps itself alive while the layout lets go of it.
    const LayoutConstraintPtr self = shared_from_this();
    // A null m_layout means that the constraint was parked, or that nothing holds it.
    if (m_layout)
        m_layout->uninstall(this);
    else
        ConstraintLayout::unpark(this);
    m_broken = false;
}

// Returns the constraint for chaining even when activation failed and left it inactive.
LayoutConstraintPtr LayoutConstraint::activated()
{
    setActive(true);
    return shared_from_this();
}

LayoutConstraintPtr LayoutConstraint::deactivated()
{
    setActive(false);
    return shared_from_this();
}

LayoutConstraintPtr LayoutConstraint::withPriority(LayoutPriority priority)
{
    if (m_priority != priority)
        setPriority(priority);
    return shared_from_this();
}

// Gives for example "QLabel 'title'.left == QWidget.left + 8 (priority 1000)", or "QLabel.width >=
// 44 (priority 1000)" without a second item. It also works for destroyed views, as install() needs
// for its error messages.
QString LayoutConstraint::description() const
{
    QString text = Layout::debugName(m_first) + u'.' + attributeName(m_definition.firstAttribute);
    switch (m_definition.relation) {
    case LayoutRelation::lessThanOrEqual: text += QStringLiteral(" <= "); break;
    case LayoutRelation::equal: text += QStringLiteral(" == "); break;
    case LayoutRelation::greaterThanOrEqual: text += QStringLiteral(" >= "); break;
    }
    if (m_definition.secondItem && m_definition.secondAttribute != LayoutAttribute::notAnAttribute) {
        text += Layout::debugName(m_second) + u'.' + attributeName(m_definition.secondAttribute);
        if (m_definition.multiplier != 1) {
            text += QStringLiteral(" × ");
            numberText(text, m_definition.multiplier);
        }
        if (m_definition.constant != 0) {
            // The sign is written as the operator, hence the absolute value after it: -8 becomes "
            // - 8". Without a second item the constant keeps its own sign.
            text += m_definition.constant < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ");
            numberText(text, std::abs(m_definition.constant));
        }
    } else {
        numberText(text, m_definition.constant);
    }
    text += QStringLiteral(" (priority ");
    numberText(text, m_priority.rawValue);
    return text + u')';
}

// Goes in list order, one constraint at a time; one that fails is logged and left inactive, and
// the rest still follow. Entries must not be null.
void activateAll(const QList<LayoutConstraintPtr> &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints)
        constraint->setActive(true);
}

void deactivateAll(const QList<LayoutConstraintPtr> &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints)
        constraint->setActive(false);
}

// Without another anchor the second item is null and its attribute notAnAttribute, which makes
// isSingleItem() true and the constant the whole right side.
LayoutConstraintPtr LayoutAnchorBase::make(LayoutRelation relation, const LayoutAnchorBase *other, double multiplier,
                                           double constant) const
{
    return LayoutConstraint::create({.firstItem = m_item,
                                     .firstAttribute = m_attribute,
                                     .relation = relation,
                                     .secondItem = other ? other->m_item : nullptr,
                                     .secondAttribute = other ? other->m_attribute : LayoutAttribute::notAnAttribute,
                                     .multiplier = multiplier,
                                     .constant = constant});
}

namespace {

// 0 horizontal, 1 vertical, 2 size.
int anchorKind(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::top:
    case LayoutAttribute::bottom:
    case LayoutAttribute::centerY:
    case LayoutAttribute::firstBaseline: return 1;
    case LayoutAttribute::width:
    case LayoutAttribute::height: return 2;
    default: return 0;
    }
}

} // namespace

LayoutConstraintPtr LayoutAnchorBase::constraintTo(const LayoutAnchorBase &to, LayoutRelation relation,
                                                   double constant) const
{
    // Left to leading passes (both 0) and width to height passes (both 2), but left to width (0
    // and 2) ends the program.
    if (anchorKind(m_attribute) != anchorKind(to.m_attribute))
        qFatal("A constraint cannot relate a %s anchor to a %s anchor", qPrintable(attributeName(m_attribute)),
               qPrintable(attributeName(to.m_attribute)));
    return make(relation, &to, 1, constant);
}

namespace Layout {

LayoutDimension heightAnchor(QWidget *view)
{
    return {view, LayoutAttribute::height};
}

bool translatesAutoresizingMaskIntoConstraints(const QWidget *view)
{
    // An unset property counts as true, so a view takes part in autoresizing until told otherwise.
    const QVariant value = view->property(translatesProperty);
    return !value.isValid() || value.toBool();
}

void setTranslatesAutoresizingMaskIntoConstraints(QWidget *view, bool translates)
{
    if (translatesAutoresizingMaskIntoConstraints(view) != translates)
        view->setProperty(translatesProperty, translates);
}

LayoutPriority huggingPriority(const QWidget *view, Orientation orientation)
{
    const QVariant value = view->property(huggingProperties[int(orientation)]);
    return value.isValid() ? LayoutPriority(value.toFloat()) : LayoutPriority::defaultLow;
}

LayoutPriority compressionResistance(const QWidget *view, Orientation orientation)
{
    const QVariant value = view->property(compressionProperties[int(orientation)]);
    return value.isValid() ? LayoutPriority(value.toFloat()) : LayoutPriority::defaultHigh;
}

void setHuggingPriority(QWidget *view, Orientation orientation, LayoutPriority priority)
{
    view->setProperty(huggingProperties[int(orientation)], priority.rawValue);
}

void setCompressionResistance(QWidget *view, Orientation orientation, LayoutPriority priority)
{
    view->setProperty(compressionProperties[int(orientation)], priority.rawValue);
}

QList<LayoutConstraintPtr> constraints(const QWidget *view)
{
    QList<LayoutConstraintPtr> result;
    // The view's own layout holds constraints between items for which it is the nearest common
    // ancestor. The single-item ones in it concern its children, so they are left out.
    if (auto *layout = ConstraintLayout::of(view))
        for (const LayoutConstraintPtr &constraint : layout->constraints())
            if (!constraint->isSingleItem())
                result.append(constraint);
    // Own-size constraints of this view sit in the parent's layout, among those of its siblings,
    // hence the check of the first item.
    if (auto *layout = ConstraintLayout::of(view->parentWidget()))
        for (const LayoutConstraintPtr &constraint : layout->constraints())
            if (constraint->isSingleItem() && constraint->firstItem() == view)
                result.append(constraint);
    result += ConstraintLayout::parked(view);
    return result;
}

QSize fittingSize(QWidget *view)
{
    ConstraintLayout *layout = ConstraintLayout::of(view);
    // Without a layout the result is the invalid QSize (-1, -1), which callers can tell from a
    // real size of zero.
    return layout ? layout->fittingSize() : QSize();
}

void layoutSubtreeIfNeeded(QWidget *view)
{
    // The view goes before its children, as its layout decides the frames in which theirs are then
    // solved. Child windows are skipped because they are laid out on their own.
    if (auto *layout = ConstraintLayout::of(view))
        layout->layoutNow();
    for (QWidget *child : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            layoutSubtreeIfNeeded(child);
}

} // namespace Layout

} // namespace murvane
