// Constraint layouts: solving a host view's constraints and placing its descendants.
#include "MurvaneUI/Views/Constraints/ConstraintLayout.h"

#include "MurvaneLog/Log.h"
#include "MurvaneUI/Views/ElidedLabel.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {

const char *const constraintLayoutName = "murvane.constraintLayout";
const char *const parkedConstraintsName = "murvane.parkedConstraints";

using Relation = ConstraintSolver::Relation;
using Expression = ConstraintSolver::Expression;

// The host's own size and the limits Qt enforces anyway rank above every priority a caller can
// give (the largest float under 1000 is 999.99994) but are not required: required constraints
// that need more room than the host has push past its edges instead of being broken.
constexpr double hostStrength = 999.99999;
// The pull of a host's size toward zero when it is measured (the platform's fitting-size priority).
constexpr double fittingStrength = 50;
// Far beyond any screen, but inside what a QRect holds and what the solver mixes with pixels.
constexpr double maximumLength = 1.0e7;
constexpr double maximumMultiplier = 1.0e4;

Relation solverRelation(LayoutRelation relation)
{
    switch (relation) {
    case LayoutRelation::lessThanOrEqual: return Relation::lessThanOrEqual;
    case LayoutRelation::greaterThanOrEqual: return Relation::greaterThanOrEqual;
    case LayoutRelation::equal: break;
    }
    return Relation::equal;
}

bool sameTerms(const Expression &a, const Expression &b)
{
    if (a.terms.size() != b.terms.size())
        return false;
    for (size_t i = 0; i < a.terms.size(); ++i)
        if (a.terms[i].variable != b.terms[i].variable || a.terms[i].coefficient != b.terms[i].coefficient)
            return false;
    return true;
}

// Where the first baseline sits: top + a * height + b.
std::pair<double, double> baselineOffset(const QWidget *view)
{
    const QFontMetricsF metrics(view->font());
    const double centred = metrics.ascent() - metrics.height() / 2;
    if (const auto *label = qobject_cast<const QLabel *>(view)) {
        const QMargins margins = label->contentsMargins();
        const double top = margins.top() + label->margin();
        const double bottom = margins.bottom() + label->margin();
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        if (vertical == Qt::AlignTop)
            return {0.0, top + metrics.ascent()};
        if (vertical == Qt::AlignBottom)
            return {1.0, -(bottom + metrics.descent())};
        return {0.5, (top - bottom) / 2 + centred};
    }
    if (const auto *label = qobject_cast<const ElidedLabel *>(view))
        return {0.0, label->firstBaselineOffsetFromTop()};
    if (qobject_cast<const QLineEdit *>(view) || qobject_cast<const QAbstractButton *>(view)
        || qobject_cast<const QComboBox *>(view) || qobject_cast<const QAbstractSpinBox *>(view))
        return {0.5, centred};
    return {1.0, 0.0}; // a view without text has its baseline at its bottom
}

// Own-size constraints of a view without a parent wait here until it gets one.
class ParkedConstraints final : public QObject
{
public:
    explicit ParkedConstraints(QWidget *view)
        : QObject(view)
        , m_view(view)
    {
        setObjectName(QString::fromLatin1(parkedConstraintsName));
        view->installEventFilter(this);
    }
    ~ParkedConstraints() override { ConstraintLayout::endParked(constraints); }

    static ParkedConstraints *of(const QWidget *view, bool create)
    {
        auto *found
                = view->findChild<QObject *>(QString::fromLatin1(parkedConstraintsName), Qt::FindDirectChildrenOnly);
        if (auto *parked = dynamic_cast<ParkedConstraints *>(found))
            return parked;
        return create ? new ParkedConstraints(const_cast<QWidget *>(view)) : nullptr;
    }

    QList<LayoutConstraintPtr> constraints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::ParentChange && m_view->parentWidget()
            && !m_view->isWindow()) {
            const QList<LayoutConstraintPtr> waiting = std::exchange(constraints, {});
            for (const LayoutConstraintPtr &constraint : waiting)
                if (constraint->isActive())
                    ConstraintLayout::of(m_view->parentWidget(), true)->install(constraint);
        }
        return false;
    }

private:
    QWidget *m_view;
};

} // namespace

ConstraintLayout::ConstraintLayout(QWidget *host)
    : QObject(host)
    , m_host(host)
{
    setObjectName(QString::fromLatin1(constraintLayoutName));
    host->installEventFilter(this);
}

ConstraintLayout::~ConstraintLayout()
{
    for (Installed &installed : m_installed) {
        installed.constraint->m_active = false;
        installed.constraint->m_broken = false;
        installed.constraint->m_layout = nullptr;
    }
}

ConstraintLayout *ConstraintLayout::of(const QWidget *host, bool create)
{
    if (!host)
        return nullptr;
    auto *found = host->findChild<QObject *>(QString::fromLatin1(constraintLayoutName), Qt::FindDirectChildrenOnly);
    if (auto *layout = dynamic_cast<ConstraintLayout *>(found))
        return layout;
    return create ? new ConstraintLayout(const_cast<QWidget *>(host)) : nullptr;
}

void ConstraintLayout::park(const LayoutConstraintPtr &constraint)
{
    ParkedConstraints::of(constraint->firstItem(), true)->constraints.append(constraint);
}

void ConstraintLayout::unpark(LayoutConstraint *constraint)
{
    if (!constraint->firstItem())
        return;
    if (auto *parked = ParkedConstraints::of(constraint->firstItem(), false))
        parked->constraints.removeIf([&](const LayoutConstraintPtr &item) { return item.get() == constraint; });
}

void ConstraintLayout::endParked(const QList<LayoutConstraintPtr> &constraints)
{
    for (const LayoutConstraintPtr &constraint : constraints)
        constraint->m_active = false;
}

QList<LayoutConstraintPtr> ConstraintLayout::parked(const QWidget *view)
{
    auto *parked = ParkedConstraints::of(view, false);
    return parked ? parked->constraints : QList<LayoutConstraintPtr>();
}

QList<LayoutConstraintPtr> ConstraintLayout::constraints() const
{
    QList<LayoutConstraintPtr> result;
    for (const Installed &installed : m_installed)
        result.append(installed.constraint);
    return result;
}

bool ConstraintLayout::contains(const QWidget *view) const
{
    return view && (view == m_host || m_host->isAncestorOf(view));
}

bool ConstraintLayout::setSlot(Slot &slot, const Expression &expression, Relation relation, double strength)
{
    const bool sameShape = slot.tried && slot.relation == relation && slot.strength == strength
            && sameTerms(slot.expression, expression);
    if (sameShape && slot.id) {
        if (slot.expression.constant != expression.constant) {
            slot.expression.constant = expression.constant;
            if (!m_solver.setConstant(*slot.id, expression.constant))
                slot.id.reset();
        }
        return slot.id.has_value();
    }
    if (sameShape && !m_retryBroken && slot.expression.constant == expression.constant)
        return false; // left out before, and nothing has changed that could make room for it
    const bool reported = slot.reported;
    release(slot);
    slot.reported = reported;
    slot.expression = expression;
    slot.relation = relation;
    slot.strength = strength;
    slot.tried = true;
    slot.id = m_solver.addConstraint(expression, relation, strength);
    return slot.id.has_value();
}

void ConstraintLayout::release(Slot &slot)
{
    if (slot.id)
        m_solver.removeConstraint(*slot.id);
    slot = Slot();
}

ConstraintLayout::Member &ConstraintLayout::member(QWidget *view)
{
    auto [it, inserted] = m_members.try_emplace(view);
    Member &member = it->second;
    if (inserted) {
        m_orderedValid = false;
        member.view = view;
        member.x = m_solver.addVariable();
        member.y = m_solver.addVariable();
        member.width = m_solver.addVariable();
        member.height = m_solver.addVariable();
        member.slots.resize(14);
        if (view != m_host) {
            view->installEventFilter(this);
            connect(view, &QObject::destroyed, this, [this](QObject *object) { viewDestroyed(object); });
        }
    }
    ++member.references;
    return member;
}

void ConstraintLayout::dropReference(QWidget *view)
{
    const auto it = m_members.find(view);
    if (it == m_members.end() || --it->second.references > 0)
        return;
    for (Slot &slot : it->second.slots)
        release(slot);
    if (view != m_host) {
        view->removeEventFilter(this);
        disconnect(view, &QObject::destroyed, this, nullptr);
    }
    m_members.erase(it);
    m_orderedValid = false;
}

const std::vector<ConstraintLayout::Member *> &ConstraintLayout::orderedMembers()
{
    if (!m_orderedValid) {
        m_ordered.clear();
        m_ordered.reserve(m_members.size());
        for (auto &entry : m_members)
            m_ordered.push_back(&entry.second);
        m_orderedValid = true;
    }
    return m_ordered;
}

void ConstraintLayout::syncMember(Member &member, Phase phase)
{
    QWidget *view = member.view;
    const Mode mode = view == m_host                                  ? Mode::host
            : Layout::translatesAutoresizingMaskIntoConstraints(view) ? Mode::fixed
                                                                      : Mode::laidOut;
    if (member.mode != mode)
        m_retryBroken = true; // a frame no longer kept by hand may make room for what was left out
    member.mode = mode;
    const auto single = [](ConstraintSolver::Variable variable, double constant) {
        return Expression{{{variable, 1.0}}, -constant};
    };
    // Which slot holds what: 0-3 the frame (host and fixed views); for laid-out views 4-5 sizes
    // never negative, 6-9 the size hint, 10-13 the minimum and maximum sizes.
    std::vector<bool> wanted(member.slots.size(), false);
    const auto inPhase = [phase](double strength) {
        return phase == Phase::all || (strength >= ConstraintSolver::required) == (phase == Phase::required);
    };
    const auto want = [&](size_t index, const Expression &expression, Relation relation, double strength) {
        wanted[index] = true;
        if (!inPhase(strength))
            return;
        Slot &slot = member.slots[index];
        const bool held = setSlot(slot, expression, relation, strength);
        if (!held && mode == Mode::fixed && !slot.reported)
            Log::error(Log::message("Unable to simultaneously satisfy constraints. Breaking the frame set by hand of ",
                                    Layout::debugName(view)),
                       {.domain = Log::Domain::ui});
        slot.reported = !held;
    };
    if (mode == Mode::host) {
        want(0, single(member.x, 0), Relation::equal, ConstraintSolver::required);
        want(1, single(member.y, 0), Relation::equal, ConstraintSolver::required);
        want(2, single(member.width, m_host->width()), Relation::equal, hostStrength);
        want(3, single(member.height, m_host->height()), Relation::equal, hostStrength);
    } else if (mode == Mode::fixed) {
        const QPoint origin = view->mapTo(m_host, QPoint(0, 0));
        want(0, single(member.x, origin.x()), Relation::equal, ConstraintSolver::required);
        want(1, single(member.y, origin.y()), Relation::equal, ConstraintSolver::required);
        want(2, single(member.width, view->width()), Relation::equal, ConstraintSolver::required);
        want(3, single(member.height, view->height()), Relation::equal, ConstraintSolver::required);
    } else {
        want(4, single(member.width, 0), Relation::greaterThanOrEqual, hostStrength);
        want(5, single(member.height, 0), Relation::greaterThanOrEqual, hostStrength);
        QSize hint = view->sizeHint();
        // A view whose content is laid out by its own constraints measures by them.
        if (hint.width() < 0 || hint.height() < 0) {
            if (ConstraintLayout *inner = ConstraintLayout::of(view)) {
                const QSize fitting = inner->fittingSize();
                hint = QSize(hint.width() < 0 ? fitting.width() : hint.width(),
                             hint.height() < 0 ? fitting.height() : hint.height());
            }
        }
        const auto intrinsic
                = [&](size_t index, ConstraintSolver::Variable variable, int length, Layout::Orientation orientation) {
                      if (length < 0)
                          return;
                      want(index, single(variable, length), Relation::lessThanOrEqual,
                           Layout::huggingPriority(view, orientation).rawValue);
                      want(index + 1, single(variable, length), Relation::greaterThanOrEqual,
                           Layout::compressionResistance(view, orientation).rawValue);
                  };
        intrinsic(6, member.width, hint.width(), Layout::Orientation::horizontal);
        intrinsic(8, member.height, hint.height(), Layout::Orientation::vertical);
        // Qt keeps a widget within its minimum and maximum sizes whatever it is given.
        const auto limits = [&](size_t index, ConstraintSolver::Variable variable, int minimum, int maximum) {
            if (minimum > 0)
                want(index, single(variable, minimum), Relation::greaterThanOrEqual, hostStrength);
            if (maximum < QWIDGETSIZE_MAX)
                want(index + 1, single(variable, maximum), Relation::lessThanOrEqual, hostStrength);
        };
        limits(10, member.width, view->minimumWidth(), view->maximumWidth());
        limits(12, member.height, view->minimumHeight(), view->maximumHeight());
    }
    for (size_t index = 0; index < member.slots.size(); ++index)
        if (!wanted[index] && member.slots[index].tried && inPhase(member.slots[index].strength))
            release(member.slots[index]);
}

void ConstraintLayout::addAttribute(Expression &expression, QWidget *view, LayoutAttribute attribute, double factor)
{
    const Member &m = m_members.at(view);
    const auto add = [&](ConstraintSolver::Variable variable, double coefficient) {
        expression.terms.push_back({variable, coefficient * factor});
    };
    // Leading and trailing count along the reading direction: right to left they are the negated
    // right and left edges, so a positive constant still moves toward the trailing side.
    const bool leftToRight = m_host->isLeftToRight();
    switch (attribute) {
    case LayoutAttribute::notAnAttribute: break;
    case LayoutAttribute::left: add(m.x, 1); break;
    case LayoutAttribute::right:
        add(m.x, 1);
        add(m.width, 1);
        break;
    case LayoutAttribute::top: add(m.y, 1); break;
    case LayoutAttribute::bottom:
        add(m.y, 1);
        add(m.height, 1);
        break;
    case LayoutAttribute::leading:
        if (leftToRight) {
            add(m.x, 1);
        } else {
            add(m.x, -1);
            add(m.width, -1);
        }
        break;
    case LayoutAttribute::trailing:
        if (leftToRight) {
            add(m.x, 1);
            add(m.width, 1);
        } else {
            add(m.x, -1);
        }
        break;
    case LayoutAttribute::width: add(m.width, 1); break;
    case LayoutAttribute::height: add(m.height, 1); break;
    case LayoutAttribute::centerX:
        add(m.x, 1);
        add(m.width, 0.5);
        break;
    case LayoutAttribute::centerY:
        add(m.y, 1);
        add(m.height, 0.5);
        break;
    case LayoutAttribute::firstBaseline: {
        const auto [heightFactor, offset] = baselineOffset(view);
        add(m.y, 1);
        if (heightFactor != 0)
            add(m.height, heightFactor);
        expression.constant += offset * factor;
        break;
    }
    }
}

Expression ConstraintLayout::expression(const LayoutConstraint &constraint)
{
    // first - multiplier * second - constant, related to 0.
    Expression result;
    const LayoutConstraint::Definition &definition = constraint.m_definition;
    // Lengths past any screen (a "no limit" written as the largest number) are kept to what the
    // solver can mix with pixel lengths without losing them.
    addAttribute(result, definition.firstItem, definition.firstAttribute, 1.0);
    if (definition.secondItem && definition.secondAttribute != LayoutAttribute::notAnAttribute)
        addAttribute(result, definition.secondItem, definition.secondAttribute,
                     -std::clamp(definition.multiplier, -maximumMultiplier, maximumMultiplier));
    result.constant -= std::clamp(definition.constant, -maximumLength, maximumLength);
    // One term per variable, in a fixed order, so that equal forms compare equal.
    std::sort(result.terms.begin(), result.terms.end(),
              [](const auto &a, const auto &b) { return a.variable < b.variable; });
    std::vector<ConstraintSolver::Term> merged;
    for (const auto &term : result.terms) {
        if (!merged.empty() && merged.back().variable == term.variable)
            merged.back().coefficient += term.coefficient;
        else
            merged.push_back(term);
    }
    merged.erase(std::remove_if(merged.begin(), merged.end(), [](const auto &term) { return term.coefficient == 0; }),
                 merged.end());
    result.terms = std::move(merged);
    return result;
}

void ConstraintLayout::syncInstalled(Installed &installed)
{
    LayoutConstraint &constraint = *installed.constraint;
    // A constant, multiplier or priority that is not a finite number (a division by zero in the
    // caller) would spoil the whole solution: that constraint is left out instead.
    if (!std::isfinite(constraint.constant()) || !std::isfinite(constraint.multiplier())
        || !std::isfinite(constraint.priority().rawValue)) {
        release(installed.slot);
        if (!constraint.m_broken)
            Log::error(Log::message("Unable to use a constraint that is not a finite number. Breaking ",
                                    constraint.description()),
                       {.domain = Log::Domain::ui});
        constraint.m_broken = true;
        return;
    }
    const bool held = setSlot(installed.slot, expression(constraint), solverRelation(constraint.relation()),
                              constraint.priority().rawValue);
    if (!held && !constraint.m_broken)
        Log::error(Log::message("Unable to simultaneously satisfy constraints. Breaking ", constraint.description()),
                   {.domain = Log::Domain::ui});
    constraint.m_broken = !held;
}

void ConstraintLayout::install(const LayoutConstraintPtr &constraint)
{
    const LayoutConstraint::Definition &definition = constraint->m_definition;
    member(definition.firstItem);
    if (definition.secondItem && definition.secondItem != definition.firstItem)
        member(definition.secondItem);
    constraint->m_layout = this;
    // Solved at the next layout, as the frames kept by hand are read then too: a view that is
    // marked as laid out right after its first constraint is not reported as a conflict.
    m_installed.push_back(Installed{constraint, Slot()});
    setNeedsLayout();
}

void ConstraintLayout::removeInstalled(size_t index)
{
    Installed installed = std::move(m_installed[index]);
    m_installed.erase(m_installed.begin() + ptrdiff_t(index));
    release(installed.slot);
    LayoutConstraint &constraint = *installed.constraint;
    constraint.m_layout = nullptr;
    constraint.m_broken = false;
    const LayoutConstraint::Definition &definition = constraint.m_definition;
    dropReference(definition.firstItem);
    if (definition.secondItem && definition.secondItem != definition.firstItem)
        dropReference(definition.secondItem);
    m_retryBroken = true; // a required constraint left out may fit now
    setNeedsLayout();
}

void ConstraintLayout::uninstall(LayoutConstraint *constraint)
{
    for (size_t index = 0; index < m_installed.size(); ++index) {
        if (m_installed[index].constraint.get() == constraint) {
            removeInstalled(index);
            return;
        }
    }
}

void ConstraintLayout::update(LayoutConstraint *constraint)
{
    for (Installed &installed : m_installed) {
        if (installed.constraint.get() == constraint) {
            m_retryBroken = true;
            setNeedsLayout();
            return;
        }
    }
}

void ConstraintLayout::viewDestroyed(QObject *view)
{
    // The pointers are only compared: the view is being destroyed.
    for (size_t index = m_installed.size(); index-- > 0;) {
        const LayoutConstraint::Definition &definition = m_installed[index].constraint->m_definition;
        if (definition.firstItem == view || definition.secondItem == view) {
            m_installed[index].constraint->m_active = false;
            removeInstalled(index);
        }
    }
}

void ConstraintLayout::setNeedsLayout()
{
    m_needsRead = true;
    notifyOuter();
    if (m_layoutPosted)
        return;
    m_layoutPosted = true;
    QCoreApplication::postEvent(m_host, new QEvent(QEvent::LayoutRequest));
}

void ConstraintLayout::notifyOuter()
{
    // The host's measured size may change with its content: the layout that places it looks again.
    ConstraintLayout *outer = ConstraintLayout::of(m_host->parentWidget());
    if (outer && outer->m_members.count(m_host))
        outer->setNeedsLayout();
}

QRect ConstraintLayout::solvedFrame(const Member &m) const
{
    const auto bounded
            = [](double value) { return int(std::lround(std::clamp(value, -maximumLength, maximumLength))); };
    const double x = m_solver.value(m.x);
    const double y = m_solver.value(m.y);
    const int left = bounded(x);
    const int top = bounded(y);
    const int right = bounded(x + m_solver.value(m.width));
    const int bottom = bounded(y + m_solver.value(m.height));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void ConstraintLayout::prepare()
{
    // Constraints whose views left the host: own-size ones follow their view to its new parent,
    // the others end, as they do when a view leaves its superview.
    std::vector<LayoutConstraintPtr> moved;
    std::vector<LayoutConstraintPtr> ended;
    for (const Installed &installed : m_installed) {
        const LayoutConstraintPtr &constraint = installed.constraint;
        QWidget *first = constraint->m_first;
        QWidget *second = constraint->m_second;
        if (constraint->isSingleItem()) {
            if (!first || first->parentWidget() != m_host)
                moved.push_back(constraint);
        } else if (!contains(first) || (constraint->m_definition.secondItem && !contains(second))) {
            ended.push_back(constraint);
        }
    }
    for (const LayoutConstraintPtr &constraint : ended) {
        uninstall(constraint.get());
        constraint->m_active = false;
    }
    for (const LayoutConstraintPtr &constraint : moved) {
        uninstall(constraint.get());
        constraint->install();
    }

    // Required constraints first: while their views' variables are still free, each finds one to
    // solve for, and the weaker ones that follow always have their own error terms to.
    for (auto &entry : m_members)
        syncMember(entry.second, Phase::required);
    for (Installed &installed : m_installed)
        if (installed.constraint->priority().isRequired())
            syncInstalled(installed);
    for (auto &entry : m_members)
        syncMember(entry.second, Phase::weak);
    for (Installed &installed : m_installed)
        if (!installed.constraint->priority().isRequired())
            syncInstalled(installed);
    m_retryBroken = false;
}

QSize ConstraintLayout::fittingSize()
{
    if (m_inFitting)
        return QSize(-1, -1);
    const auto host = m_members.find(m_host);
    if (host == m_members.end())
        return QSize(-1, -1); // no constraint ties the content to the host
    m_inFitting = true;
    m_framesSet = false;
    prepare();
    // The host's size gives way to everything but the weakest priorities, pulled toward zero.
    Member &m = host->second;
    const auto pulled = [](ConstraintSolver::Variable variable) { return Expression{{{variable, 1.0}}, 0}; };
    static_cast<void>(setSlot(m.slots[2], pulled(m.width), Relation::equal, fittingStrength));
    static_cast<void>(setSlot(m.slots[3], pulled(m.height), Relation::equal, fittingStrength));
    const QSize size(int(std::ceil(m_solver.value(m.width) - 1e-6)), int(std::ceil(m_solver.value(m.height) - 1e-6)));
    syncMember(m, Phase::all);
    m_inFitting = false;
    return size;
}

void ConstraintLayout::layoutNow()
{
    if (m_inLayout)
        return;
    // A size hint that changed since the last layout is reported by a request still on its way to
    // the host: it is handled first, and the views are read again.
    if (!m_needsRead && m_host->isVisible())
        QCoreApplication::sendPostedEvents(m_host, QEvent::LayoutRequest);
    m_inLayout = true;
    m_layoutPosted = false;
    const auto host = m_members.find(m_host);
    if (m_needsRead || !m_host->isVisible() || host == m_members.end()) {
        prepare();
        m_needsRead = false;
    } else {
        // Only the host's size, and with it the host coordinates of frames kept by hand, can have
        // moved; when neither has (a frame kept by hand inside a laid-out view moves with it
        // without telling), the frames set last are still right.
        const auto nestedByHand = [this] {
            return std::any_of(m_members.begin(), m_members.end(), [this](const auto &entry) {
                return entry.second.mode == Mode::fixed && entry.first->parentWidget() != m_host;
            });
        };
        if (m_framesSet && m_host->size() == m_laidOutSize && !nestedByHand()) {
            m_inLayout = false;
            return;
        }
        syncMember(host->second, Phase::all);
        for (Member *m : orderedMembers())
            if (m->mode == Mode::fixed)
                syncMember(*m, Phase::all);
    }

    const std::vector<Member *> &ordered = orderedMembers();
    for (size_t index = 0; index < ordered.size(); ++index) {
        // A view that came or went while frames were being set (from a handler of their events):
        // the rest is laid out by another pass.
        if (!m_orderedValid) {
            m_inLayout = false;
            setNeedsLayout();
            return;
        }
        const Member &m = *ordered[index];
        QWidget *view = m.view;
        if (m.mode != Mode::laidOut)
            continue;
        QRect frame = solvedFrame(m);
        QWidget *parent = view->parentWidget();
        if (parent && parent != m_host) {
            const auto parentMember = m_members.find(parent);
            const QPoint origin = parentMember != m_members.end() && parentMember->second.mode == Mode::laidOut
                    ? solvedFrame(parentMember->second).topLeft()
                    : parent->mapTo(m_host, QPoint(0, 0));
            frame.translate(-origin);
        }
        if (view->geometry() != frame)
            view->setGeometry(frame);
    }
    m_laidOutSize = m_host->size();
    m_framesSet = true;
    m_inLayout = false;
    m_layoutPosted = false;
}

bool ConstraintLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            m_needsRead = true;
            if (!m_layoutPosted)
                notifyOuter(); // a child's size hint changed
            layoutNow();
            break;
        case QEvent::Show: m_needsRead = true; [[fallthrough]];
        case QEvent::Resize: layoutNow(); break;
        case QEvent::ChildRemoved:
        case QEvent::LayoutDirectionChange:
        case QEvent::FontChange:
        case QEvent::StyleChange: setNeedsLayout(); break;
        default: break;
        }
        return false;
    }
    // The frames this layout sets move and resize its views: nothing to look up for those.
    if (m_inLayout && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        return false;
    const auto it = m_members.find(static_cast<QWidget *>(watched));
    if (it == m_members.end())
        return false;
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::FontChange:
    case QEvent::DynamicPropertyChange: setNeedsLayout(); break;
    case QEvent::Move:
    case QEvent::Resize:
        if (it->second.mode == Mode::fixed && !m_inLayout)
            setNeedsLayout();
        else if (!m_inLayout)
            m_framesSet = false; // a laid-out view moved by someone else goes back at the next pass
        break;
    default: break;
    }
    return false;
}

} // namespace murvane
