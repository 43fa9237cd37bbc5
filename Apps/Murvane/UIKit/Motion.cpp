/*
 * Drives timed animations by calling a step function with a progress, and keeps one animation for
 * each owner and key. Springs and fades both end in animate, which either jumps straight to the
 * last step or starts an Animator and stores it in a holder object parented to the owner. Storing
 * a new animation under the same key replaces the stored one, and the holder is destroyed with its
 * owner.
 */
#include "Murvane/UIKit/Motion.h"

#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace murvane::Motion {

namespace motion_detail {

// Keeps the running animation of one owner and key alive, and drops it with the owner.
class MotionHolder final : public QObject
{
public:
    static void keep(QObject *owner, const char *key, std::shared_ptr<Animator> animation)
    {
        const QString name = QStringLiteral("murvane_motion_") + QLatin1String(key);
        // Direct children only, because a descendant of the owner may have a holder of the same
        // name for its own animation.
        auto *holder = owner->findChild<MotionHolder *>(name, Qt::FindDirectChildrenOnly);
        if (!holder) {
            holder = new MotionHolder;
            holder->setObjectName(name);
            holder->setParent(owner);
        }
        holder->m_animation = std::move(animation);
    }
    static void drop(QObject *owner, const char *key)
    {
        const QString name = QStringLiteral("murvane_motion_") + QLatin1String(key);
        if (auto *holder = owner->findChild<MotionHolder *>(name, Qt::FindDirectChildrenOnly))
            holder->m_animation.reset();
    }

private:
    std::shared_ptr<Animator> m_animation;
};

} // namespace motion_detail

bool isReduced()
{
    return WindowAdditions::prefersReducedMotion();
}

// The closed-form position of a damped spring released at rest at 0 and pulled to 1. With damping
// below 1 it overshoots, so results above 1 are normal.
double Spring::value(double seconds) const
{
    if (seconds <= 0)
        return 0;
    // The lower bound keeps a zero response from dividing by zero.
    const double omega = 2 * M_PI / std::max(response, 0.01);
    const double zeta = std::clamp(damping, 0.0, 1.0);
    // Critical damping needs its own formula, as the damped frequency below would be 0 and is
    // divided by.
    if (zeta >= 1.0)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1
            - std::exp(-zeta * omega * seconds)
            * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double Spring::settlingTime() const
{
    // The envelope falls under 0.1 % of the distance.
    const double omega = 2 * M_PI / std::max(response, 0.01);
    // With response 0.5 and damping 0.8 this is 6.91 / (0.8 * 12.57), about 0.69 seconds. The 0.05
    // floor keeps the time finite for an undamped spring.
    return std::log(1000.0) / (std::max(damping, 0.05) * omega);
}

void animate(QObject *owner, const char *key, double duration, const QEasingCurve &easing, Step step)
{
    if (!owner || !step)
        return;
    if (isReduced() || duration <= 0) {
        // Lets go of the stored animation before the jump to the end, which happens synchronously,
        // before animate returns.
        motion_detail::MotionHolder::drop(owner, key);
        step(1);
        return;
    }
    motion_detail::MotionHolder::keep(owner, key,
                                      Animator::run({.duration = duration,
                                                     .easing = easing,
                                                     .context = owner,
                                                     .step = [step](qreal progress) { step(progress); },
                                                     .completion = {}}));
}

void spring(QObject *owner, const char *key, const Spring &spring, Step step)
{
    const double length = spring.settlingTime();
    animate(owner, key, length, QEasingCurve::Linear, [spring, length, step](double progress) {
        // Time runs linearly because the spring shapes the curve itself. The last step is exactly
        // 1, not the spring's small remainder.
        step(progress >= 1 ? 1.0 : spring.value(progress * length));
    });
}

QColor mixed(const QColor &from, const QColor &to, double progress)
{
    const auto at = [progress](float a, float b) { return float(a + (b - a) * progress); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

void fade(QWidget *widget, double opacity, double duration, const QEasingCurve &easing)
{
    if (!widget)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        // A widget holds a single graphics effect and deletes the old one when given another, so a
        // foreign effect is left alone and no fade runs.
        if (widget->graphicsEffect())
            return;
        if (opacity >= 1 && duration <= 0)
            return;
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1);
        widget->setGraphicsEffect(effect);
    }
    // Starts from the opacity reached so far, so a fade that interrupts another continues without
    // a jump.
    const double from = effect->opacity();
    QPointer<QGraphicsOpacityEffect> guard(effect);
    QPointer<QWidget> target(widget);
    animate(widget, "fade", duration, easing, [guard, target, from, opacity](double progress) {
        if (!guard)
            return;
        guard->setOpacity(from + (opacity - from) * progress);
        // At full opacity the effect is no longer needed; it is removed only if the widget still
        // uses this one.
        if (progress >= 1 && opacity >= 1 && target && target->graphicsEffect() == guard)
            target->setGraphicsEffect(nullptr);
    });
}

double opacity(const QWidget *widget)
{
    const auto *effect = widget ? qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

} // namespace murvane::Motion
