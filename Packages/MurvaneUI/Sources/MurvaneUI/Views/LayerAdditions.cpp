// Named objects, keyed animations with begin and completion closures, and animation groups.
#include "MurvaneUI/Views/LayerAdditions.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Views/Motion.h"

#include <QColor>
#include <QLineF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace murvane {

namespace {

// Changes through the animator outside every group take this long.
constexpr double defaultAnimatorDuration = 0.25;

// The value `progress` (0 … 1) of the way from `from` to `to`: numbers, points, sizes, rectangles,
// lines and colours go smoothly; any other value stays `from` until it becomes `to` at the end.
QVariant interpolated(const QVariant &from, const QVariant &to, double progress)
{
    if (progress >= 1.0)
        return to;
    QVariant start = from;
    if (!from.isValid() || !start.convert(to.metaType()))
        return from;
    const auto at = [progress](double a, double b) { return a + (b - a) * progress; };
    // Points and sizes are mixed as the corner and the size of a rectangle; whole-number kinds
    // are rounded.
    const auto mixedRect = [&at](const QRectF &a, const QRectF &b) {
        return QRectF(at(a.x(), b.x()), at(a.y(), b.y()), at(a.width(), b.width()), at(a.height(), b.height()));
    };
    const auto ofPoint = [](const QPointF &point) { return QRectF(point, QSizeF()); };
    const auto ofSize = [](const QSizeF &size) { return QRectF(QPointF(), size); };
    switch (to.metaType().id()) {
    case QMetaType::Double:
        return at(start.toDouble(), to.toDouble());
    case QMetaType::Float:
        return float(at(start.toFloat(), to.toFloat()));
    case QMetaType::Int:
        return int(std::lround(at(start.toInt(), to.toInt())));
    case QMetaType::QPointF:
        return mixedRect(ofPoint(start.toPointF()), ofPoint(to.toPointF())).topLeft();
    case QMetaType::QPoint:
        return mixedRect(ofPoint(start.toPointF()), ofPoint(to.toPointF())).topLeft().toPoint();
    case QMetaType::QSizeF:
        return mixedRect(ofSize(start.toSizeF()), ofSize(to.toSizeF())).size();
    case QMetaType::QSize:
        return mixedRect(ofSize(start.toSizeF()), ofSize(to.toSizeF())).size().toSize();
    case QMetaType::QRectF:
        return mixedRect(start.toRectF(), to.toRectF());
    case QMetaType::QRect:
        return mixedRect(start.toRectF(), to.toRectF()).toRect();
    case QMetaType::QLineF: {
        const QLineF a = start.toLineF(), b = to.toLineF();
        const QRectF line = mixedRect(QRectF(a.p1(), a.p2()), QRectF(b.p1(), b.p2()));
        return QLineF(line.topLeft(), line.bottomRight());
    }
    case QMetaType::QColor:
        return Motion::mixed(start.value<QColor>(), to.value<QColor>(), progress);
    default:
        return from;
    }
}

// An open or closed group: its settings and the animations begun inside it that still run.
struct LayerGroupState
{
    AnimationContext::Group group;
    int pending = 0;
    bool closed = false;

    void animationEnded(bool later)
    {
        --pending;
        completeIfDone(later);
    }
    void completeIfDone(bool later = false)
    {
        if (closed && pending == 0 && group.completion) {
            auto completion = std::move(group.completion);
            group.completion = nullptr;
            if (later)
                Scheduler::shared().schedule(0, std::move(completion));
            else
                completion();
        }
    }
};

// The groups one animation counts in. An animation that ends without completion (its object was
// destroyed) still ends its groups, with their completions on the next turn of the event loop rather
// than inside the object's destruction.
struct LayerGroupTicket
{
    std::vector<std::shared_ptr<LayerGroupState>> groups;
    bool ended = false;

    void end(bool later)
    {
        if (ended)
            return;
        ended = true;
        for (const auto &group : groups)
            group->animationEnded(later);
    }
    ~LayerGroupTicket() { end(true); }
};

// The groups whose changes are running, innermost last (main thread only).
std::vector<std::shared_ptr<LayerGroupState>> &openLayerGroups()
{
    static std::vector<std::shared_ptr<LayerGroupState>> groups;
    return groups;
}

void runLayerGroup(AnimationContext::Group group, const std::function<void()> &changes)
{
    auto state = std::make_shared<LayerGroupState>();
    state->group = std::move(group);
    openLayerGroups().push_back(state);
    struct Close
    {
        std::shared_ptr<LayerGroupState> state;
        ~Close()
        {
            auto &groups = openLayerGroups();
            std::erase(groups, state);
            state->closed = true;
        }
    };
    {
        const Close close{state};
        if (changes)
            changes();
    }
    state->completeIfDone();
}

// The animations of one object by key: a hidden child, so they end with the object.
class LayerAnimationStore final : public QObject
{
public:
    static LayerAnimationStore *of(const QObject *layer, bool create)
    {
        auto *store = layer->findChild<LayerAnimationStore *>(storeName(), Qt::FindDirectChildrenOnly);
        if (!store && create) {
            store = new LayerAnimationStore;
            store->setObjectName(storeName());
            store->setParent(const_cast<QObject *>(layer));
        }
        return store;
    }

    // Takes the animation under the key out of the store (finished ones are dropped on the way).
    std::shared_ptr<Animator> take(const QString &key)
    {
        prune();
        auto found = m_animations.find(key);
        if (found == m_animations.end())
            return nullptr;
        auto animator = std::move(found->second);
        m_animations.erase(found);
        return animator;
    }

    QString newKey() { return QStringLiteral("murvane_animation_%1").arg(++m_lastKey); }

    void put(const QString &key, std::shared_ptr<Animator> animator)
    {
        prune();
        if (animator && animator->isRunning())
            m_animations[key] = std::move(animator);
    }

private:
    static QString storeName() { return QStringLiteral("murvane_layerAnimations"); }

    // An animation that finished is dropped here, never from inside its own completion.
    void prune()
    {
        std::erase_if(m_animations, [](const auto &entry) { return !entry.second || !entry.second->isRunning(); });
    }

    std::map<QString, std::shared_ptr<Animator>> m_animations;
    quint64 m_lastKey = 0;
};

} // namespace

namespace LayerAdditions {

QObject *firstLayer(QObject *root, const QSet<QString> &names)
{
    if (!root)
        return nullptr;
    QList<QObject *> stack{root};
    while (!stack.isEmpty()) {
        QObject *candidate = stack.takeLast();
        const QString name = candidate->objectName();
        if (!name.isEmpty() && names.contains(name))
            return candidate;
        stack.append(candidate->children());
    }
    return nullptr;
}

void add(QObject *layer, Animator::Options animation, const QString &key, Completion completion)
{
    add(layer, std::move(animation), key, {}, std::move(completion));
}

void add(QObject *layer, Animator::Options animation, const QString &key, Begin begin, Completion completion)
{
    if (!layer)
        return;
    LayerAnimationStore *store = LayerAnimationStore::of(layer, true);
    const QString storeKey = key.isEmpty() ? store->newKey() : key;
    if (auto replaced = store->take(storeKey))
        replaced->stop();

    // Every open group waits for this animation.
    auto ticket = std::make_shared<LayerGroupTicket>();
    ticket->groups = openLayerGroups();
    for (const auto &group : ticket->groups)
        ++group->pending;
    animation.context = layer;
    animation.completion = [completion = std::move(completion), ticket](bool finished) {
        if (completion)
            completion(finished);
        ticket->end(false);
    };
    if (begin)
        begin();
    store->put(storeKey, Animator::run(std::move(animation)));
}

void removeAnimation(QObject *layer, const QString &key)
{
    LayerAnimationStore *store = layer ? LayerAnimationStore::of(layer, false) : nullptr;
    if (!store)
        return;
    if (auto removed = store->take(key))
        removed->stop();
}

} // namespace LayerAdditions

namespace AnimationContext {

const Group *current()
{
    const auto &groups = openLayerGroups();
    return groups.empty() ? nullptr : &groups.back()->group;
}

void run(double duration, std::optional<QEasingCurve> timingFunction, bool allowsImplicitAnimation,
         const std::function<void()> &changes, std::function<void()> completion)
{
    runLayerGroup({.duration = duration,
                   .timingFunction = std::move(timingFunction),
                   .allowsImplicitAnimation = allowsImplicitAnimation,
                   .completion = std::move(completion)},
                  changes);
}

void runWithoutAnimation(const std::function<void()> &changes)
{
    runLayerGroup({.duration = 0}, changes);
}

void animate(QObject *target, const char *property, const QVariant &value)
{
    if (!target || !property)
        return;
    const QString key = QString::fromLatin1(property);
    const Group *group = current();
    const double duration = group ? group->duration : defaultAnimatorDuration;
    if ((group && group->actionsDisabled) || duration <= 0) {
        LayerAdditions::removeAnimation(target, key);
        target->setProperty(property, value);
        return;
    }

    // The animator's changes are movements on screen: at once under reduced motion.
    const QVariant from = target->property(property);
    const QPointer<QObject> guard(target);
    const QByteArray name(property);
    LayerAdditions::add(
            target,
            {.duration = duration,
             .easing = group && group->timingFunction ? *group->timingFunction : QEasingCurve(QEasingCurve::InOutQuad),
             .step =
                     [guard, name, from, value](qreal progress) {
                         if (guard)
                             guard->setProperty(name.constData(), interpolated(from, value, progress));
                     },
             .reducible = true},
            key, {});
}

} // namespace AnimationContext

namespace Transaction {

void performWithoutActions(const std::function<void()> &changes)
{
    const AnimationContext::Group *outer = AnimationContext::current();
    runLayerGroup({.duration = outer ? outer->duration : defaultAnimatorDuration, .actionsDisabled = true}, changes);
}

void perform(double duration, std::optional<QEasingCurve> timingFunction, std::function<void()> completion,
             const std::function<void()> &changes)
{
    AnimationContext::Group group{.duration = duration};
    if (timingFunction)
        group.timingFunction = std::move(timingFunction);
    if (completion)
        group.completion = std::move(completion);
    runLayerGroup(std::move(group), changes);
}

} // namespace Transaction

} // namespace murvane
