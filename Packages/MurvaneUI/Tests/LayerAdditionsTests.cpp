// Named objects in an object tree, keyed animations with begin and completion closures, and
// animation groups, with time moved by the manual scheduler.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Views/LayerAdditions.h"

#include <QColor>
#include <QDebug>
#include <QRect>

#include <cmath>
#include <vector>

using namespace murvane;
using namespace murvane::test;

namespace {

QObject *namedLayer(QObject *parent, const QString &name)
{
    auto *object = new QObject(parent);
    object->setObjectName(name);
    return object;
}

} // namespace

TEST(LayerAdditions, FirstNamedLayerFollowsTheStackOrder)
{
    // root "root"
    //   a "x"          (first child)
    //   b "y"
    //     b1 "z"
    //   c (no name)
    //     c1 "x"
    //   d1 "twin", d2 "twin"
    QObject root;
    root.setObjectName(QStringLiteral("root"));
    QObject *a = namedLayer(&root, QStringLiteral("x"));
    QObject *b = namedLayer(&root, QStringLiteral("y"));
    QObject *b1 = namedLayer(b, QStringLiteral("z"));
    QObject *c = namedLayer(&root, QString());
    QObject *c1 = namedLayer(c, QStringLiteral("x"));
    namedLayer(&root, QStringLiteral("twin"));
    QObject *d2 = namedLayer(&root, QStringLiteral("twin"));
    (void)a;

    struct Case
    {
        const char *name;
        QSet<QString> names;
        QObject *expected;
    };
    const Case cases[] = {
            {"the root itself even when children match", {"root", "x"}, &root},
            {"a later sibling's subtree before an earlier sibling", {"x"}, c1},
            {"a layer before its own sublayers", {"y", "z"}, b},
            {"deep in a middle subtree", {"z"}, b1},
            {"of two matching siblings the later one", {"twin"}, d2},
            {"unnamed layers never match", {""}, nullptr},
            {"no match", {"none"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayerAdditions::firstLayer(&root, c.names), c.expected);
    }
    EXPECT_EQ(LayerAdditions::firstLayer(nullptr, {"x"}), nullptr);
}

class LayerAnimationTest : public ViewsTest
{
protected:
    QObject layer;
    QStringList events;

    Animator::Options options(double duration, QList<qreal> *steps = nullptr)
    {
        return {.duration = duration, .step = [steps](qreal progress) {
                    if (steps)
                        steps->append(progress);
                }};
    }
    LayerAdditions::Completion record(const QString &name)
    {
        return [this, name](bool finished) { events.append(name + (finished ? u":finished" : u":stopped")); };
    }
    LayerAdditions::Begin recordBegin(const QString &name)
    {
        return [this, name] { events.append(name + u":began"); };
    }
};

TEST_F(LayerAnimationTest, CompletionTellsWhetherTheAnimationRanToItsEnd)
{
    QList<qreal> steps;
    LayerAdditions::add(&layer, options(0.5, &steps), QStringLiteral("fade"), recordBegin("fade"), record("fade"));
    EXPECT_EQ(events, QStringList{"fade:began"});
    scheduler.advance(0.25);
    EXPECT_EQ(events, QStringList{"fade:began"});
    ASSERT_FALSE(steps.isEmpty()) << "the running animation took no step";
    EXPECT_GT(steps.last(), 0.0);
    EXPECT_LT(steps.last(), 1.0);
    scheduler.advance(0.3);
    EXPECT_EQ(events, (QStringList{"fade:began", "fade:finished"}));
    EXPECT_DOUBLE_EQ(steps.last(), 1.0);
    // Ended, it takes no further step.
    const qsizetype taken = steps.size();
    scheduler.advance(0.5);
    EXPECT_EQ(steps.size(), taken);

    // Removed before its end, or replaced under the same key.
    events.clear();
    LayerAdditions::add(&layer, options(0.5), QStringLiteral("move"), record("first"));
    scheduler.advance(0.1);
    LayerAdditions::add(&layer, options(0.5), QStringLiteral("move"), record("second"));
    LayerAdditions::add(&layer, options(0.5), QString(), record("unkeyed"));
    EXPECT_EQ(events, QStringList{"first:stopped"});
    LayerAdditions::removeAnimation(&layer, QStringLiteral("move"));
    LayerAdditions::removeAnimation(&layer, QStringLiteral("unknown"));
    EXPECT_EQ(events, (QStringList{"first:stopped", "second:stopped"}));
    scheduler.advance(1);
    EXPECT_EQ(events, (QStringList{"first:stopped", "second:stopped", "unkeyed:finished"}));

    // A zero-length animation begins and finishes inside the call.
    events.clear();
    LayerAdditions::add(&layer, options(0), QStringLiteral("now"), recordBegin("now"), record("now"));
    EXPECT_EQ(events, (QStringList{"now:began", "now:finished"}));
}

TEST_F(LayerAnimationTest, ChangesThroughTheAnimatorFollowTheirGroup)
{
    layer.setProperty("level", 0.0);

    // Without animation, or with actions disabled, the change is there inside the call.
    AnimationContext::runWithoutAnimation([&] {
        AnimationContext::animate(&layer, "level", 10.0);
        EXPECT_DOUBLE_EQ(layer.property("level").toDouble(), 10.0);
    });
    Transaction::performWithoutActions([&] {
        AnimationContext::animate(&layer, "level", 4.0);
        EXPECT_DOUBLE_EQ(layer.property("level").toDouble(), 4.0);
    });
    // Nothing of them runs on: the level stays where they left it.
    scheduler.advance(0.5);
    EXPECT_DOUBLE_EQ(layer.property("level").toDouble(), 4.0);

    // A group of 1 s with linear timing: halfway at 0.5 s, the completion once at the end.
    int completions = 0;
    AnimationContext::run(
            1.0, QEasingCurve(QEasingCurve::Linear), true,
            [&] {
                EXPECT_TRUE(AnimationContext::current()->allowsImplicitAnimation);
                AnimationContext::animate(&layer, "level", 14.0);
            },
            [&] { ++completions; });
    EXPECT_DOUBLE_EQ(layer.property("level").toDouble(), 4.0);
    EXPECT_EQ(completions, 0);
    scheduler.advance(0.5);
    EXPECT_NEAR(layer.property("level").toDouble(), 9.0, 0.2);
    scheduler.advance(0.6);
    EXPECT_DOUBLE_EQ(layer.property("level").toDouble(), 14.0);
    EXPECT_EQ(completions, 1);
    scheduler.advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(AnimationContext::current(), nullptr);

    // A group that began no animation completes at the end of the call.
    AnimationContext::run(
            0.3, std::nullopt, false, [] {}, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
}

TEST_F(LayerAnimationTest, ATransactionInstallsOnlyTheSettingsItIsGiven)
{
    Transaction::perform(0.4, std::nullopt, {}, [] {
        const AnimationContext::Group *group = AnimationContext::current();
        ASSERT_NE(group, nullptr);
        EXPECT_DOUBLE_EQ(group->duration, 0.4);
        EXPECT_FALSE(group->timingFunction);
        EXPECT_FALSE(group->completion);
    });
    int completions = 0;
    Transaction::perform(
            0.4, QEasingCurve(QEasingCurve::OutCubic), [&] { ++completions; },
            [&] {
                const AnimationContext::Group *group = AnimationContext::current();
                EXPECT_EQ(group->timingFunction, QEasingCurve(QEasingCurve::OutCubic));
                EXPECT_TRUE(group->completion);
                LayerAdditions::add(&layer, options(0.4), QStringLiteral("explicit"), record("explicit"));
            });
    // An explicit animation begun inside the transaction holds its completion back.
    EXPECT_EQ(completions, 0);
    scheduler.advance(0.5);
    EXPECT_EQ(events, QStringList{"explicit:finished"});
    EXPECT_EQ(completions, 1);

    // The layer destroyed during the animation: it ends silently and the group still completes.
    auto doomed = std::make_unique<QObject>();
    Transaction::perform(
            0.4, std::nullopt, [&] { ++completions; },
            [&] {
                AnimationContext::animate(doomed.get(), "objectName", QStringLiteral("never"));
                LayerAdditions::add(doomed.get(), options(0.4), QStringLiteral("explicit"), record("doomed"));
            });
    doomed.reset();
    scheduler.advance(0.5);
    EXPECT_EQ(events, QStringList{"explicit:finished"});
    EXPECT_EQ(completions, 2);
}

// The animator moves each kind of value on the test clock: from where it is, part-way at the middle
// of its group, the new value at the end; under reduced motion the new value inside the call. A value
// that cannot be mixed keeps its old value until the end.
TEST_F(LayerAnimationTest, TheAnimatorMovesEveryKindOfValueOrSetsItAtOnceUnderReducedMotion)
{
    struct Case
    {
        const char *name;
        QVariant from;
        QVariant to;
        QVariant halfway;
    };
    const Case cases[] = {
            {"number", 0.0, 100.0, 50.0},
            {"whole number", 100, 200, 150},
            {"point", QPointF(0, 100), QPointF(100, 300), QPointF(50, 200)},
            {"whole point", QPoint(0, 100), QPoint(100, 300), QPoint(50, 200)},
            {"size", QSizeF(100, 100), QSizeF(300, 500), QSizeF(200, 300)},
            {"rectangle", QRectF(0, 0, 100, 100), QRectF(100, 200, 300, 500), QRectF(50, 100, 200, 300)},
            {"whole rectangle", QRect(0, 0, 100, 100), QRect(100, 200, 300, 500), QRect(50, 100, 200, 300)},
            {"colour", QColor(0, 0, 0), QColor(200, 100, 0), QColor(100, 50, 0)},
            {"text", QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("old")},
    };
    // Within a point (or a step of a colour channel) of the expected value: the clock moves in frames.
    const auto near = [](const QVariant &value, const QVariant &expected) {
        const auto parts = [](const QVariant &v) -> std::vector<double> {
            switch (v.metaType().id()) {
            case QMetaType::QPointF:
            case QMetaType::QPoint:
                return {v.toPointF().x(), v.toPointF().y()};
            case QMetaType::QSizeF:
                return {v.toSizeF().width(), v.toSizeF().height()};
            case QMetaType::QRectF:
            case QMetaType::QRect:
                return {v.toRectF().x(), v.toRectF().y(), v.toRectF().width(), v.toRectF().height()};
            case QMetaType::QColor: {
                const QColor colour = v.value<QColor>();
                return {double(colour.red()), double(colour.green()), double(colour.blue())};
            }
            case QMetaType::Double:
            case QMetaType::Int:
                return {v.toDouble()};
            default:
                return {};
            }
        };
        if (value.metaType() != expected.metaType())
            return false;
        const std::vector<double> a = parts(value), b = parts(expected);
        if (a.empty())
            return value == expected;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1.0)
                return false;
        return true;
    };
    const auto shown = [](const QVariant &v) {
        QString text;
        QDebug(&text) << v;
        return text.toStdString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
            appearance.setReducedMotion(reduced);
            layer.setProperty("value", c.from);
            int completions = 0;
            AnimationContext::run(
                    1.0, QEasingCurve(QEasingCurve::Linear), false,
                    [&] { AnimationContext::animate(&layer, "value", c.to); }, [&] { ++completions; });
            if (reduced) {
                EXPECT_EQ(layer.property("value"), c.to) << "reduced motion should set the value inside the call";
                EXPECT_EQ(completions, 1) << "reduced motion should complete the group at once";
                continue;
            }
            EXPECT_EQ(layer.property("value"), c.from) << "the animation should start from the old value";
            scheduler.advance(0.5);
            EXPECT_TRUE(near(layer.property("value"), c.halfway))
                    << "half-way should be " << shown(c.halfway) << ", is " << shown(layer.property("value"));
            EXPECT_EQ(completions, 0);
            scheduler.advance(0.55);
            EXPECT_EQ(layer.property("value"), c.to) << "the end should be the new value";
            EXPECT_EQ(completions, 1);
        }
        appearance.setReducedMotion(false);
    }
}
