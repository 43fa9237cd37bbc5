// Named objects in a view's object tree, keyed animations on an object with closures for their start
// and end, and animation groups: changes made through the animator inside a group take its duration
// and timing, and its completion runs once every animation begun inside it has ended.
#pragma once

#include "MurvaneUI/Views/Animator.h"

#include <QEasingCurve>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace murvane {

namespace LayerAdditions {

// The first object of the tree rooted at `root` (root included) whose objectName is one of the
// names. Searched with a stack: the root first; among siblings the last child first; a child's
// whole subtree before its earlier siblings. Objects without a name never match.
QObject *firstLayer(QObject *root, const QSet<QString> &names);

using Begin = std::function<void()>;
using Completion = std::function<void(bool finished)>;

// Runs the animation on `layer` under `key` (an empty key: one of its own). A running animation under
// the same key is removed first. `begin` runs as the animation starts (at once); `completion` tells
// whether it ran to its end: false when it was removed or replaced before. The animation's own
// completion in `animation` is not used. When the layer is destroyed its animations end silently.
void add(QObject *layer, Animator::Options animation, const QString &key, Completion completion);
void add(QObject *layer, Animator::Options animation, const QString &key, Begin begin, Completion completion);
// Removes a running animation (its completion gets false); an unknown key does nothing.
void removeAnimation(QObject *layer, const QString &key);

} // namespace LayerAdditions

namespace AnimationContext {

// The settings of one group of changes.
struct Group
{
    double duration = 0.25;
    std::optional<QEasingCurve> timingFunction;
    bool allowsImplicitAnimation = false;
    // Changes through the animator take effect at once (also when the duration is 0).
    bool actionsDisabled = false;
    std::function<void()> completion;
};

// The innermost group whose changes are running; none outside every group.
const Group *current();

// Runs the changes inside a group with these settings; the completion (when given) runs once every
// animation begun inside the group has ended, at the end of the call when none was begun.
void run(double duration, std::optional<QEasingCurve> timingFunction, bool allowsImplicitAnimation,
         const std::function<void()> &changes, std::function<void()> completion = {});
// Runs the changes in a group of duration 0: changes through the animator take effect at once.
void runWithoutAnimation(const std::function<void()> &changes);

// The animator: sets the Qt property of the target, animated from its present value over the current
// group's duration and timing (0.25 s, ease in and out, outside every group), at once when the group
// has duration 0 or disabled actions. A running animation of the same property is replaced.
void animate(QObject *target, const char *property, const QVariant &value);

} // namespace AnimationContext

namespace Transaction {

// Runs the changes with actions disabled: changes through the animator take effect at once.
void performWithoutActions(const std::function<void()> &changes);
// Runs the changes in a group with the duration, the timing function when given and the completion
// when given (none installed otherwise).
void perform(double duration, std::optional<QEasingCurve> timingFunction, std::function<void()> completion,
             const std::function<void()> &changes);

} // namespace Transaction

} // namespace murvane
