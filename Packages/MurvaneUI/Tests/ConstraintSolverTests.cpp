// The constraint solver: solutions, priorities level by level, conflicts between required
// constraints, and incremental changes (removal, new constants).
#include "MurvaneUI/Views/Constraints/ConstraintSolver.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace murvane;

namespace {

using Relation = ConstraintSolver::Relation;
using Expression = ConstraintSolver::Expression;

// a * x + b * y + c
Expression linear(ConstraintSolver::Variable x, double a, double c)
{
    return Expression{{{x, a}}, c};
}
Expression linear(ConstraintSolver::Variable x, double a, ConstraintSolver::Variable y, double b, double c)
{
    return Expression{{{x, a}, {y, b}}, c};
}

TEST(ConstraintSolver, SolvesRequiredEqualitiesAndInequalities)
{
    ConstraintSolver solver;
    const auto x = solver.addVariable();
    const auto y = solver.addVariable();
    const auto untouched = solver.addVariable();
    ASSERT_TRUE(solver.addConstraint(linear(x, 1, y, 1, -10), Relation::equal, 1000)); // x + y = 10
    ASSERT_TRUE(solver.addConstraint(linear(x, 1, -3), Relation::equal, 1000)); // x = 3
    EXPECT_DOUBLE_EQ(solver.value(x), 3);
    EXPECT_DOUBLE_EQ(solver.value(y), 7);
    EXPECT_DOUBLE_EQ(solver.value(untouched), 0);

    // y >= 9 forces x = 1 when x = 3 is only preferred.
    ConstraintSolver weak;
    const auto a = weak.addVariable();
    const auto b = weak.addVariable();
    ASSERT_TRUE(weak.addConstraint(linear(a, 1, b, 1, -10), Relation::equal, 1000));
    ASSERT_TRUE(weak.addConstraint(linear(a, 1, -3), Relation::equal, 500));
    ASSERT_TRUE(weak.addConstraint(linear(b, 1, -9), Relation::greaterThanOrEqual, 1000));
    EXPECT_NEAR(weak.value(a), 1, 1e-9);
    EXPECT_NEAR(weak.value(b), 9, 1e-9);
}

TEST(ConstraintSolver, AStrongerLevelWinsWhateverTheSizeOfWeakerErrors)
{
    // Ten constraints at 749 pulling x to 100 lose to one at 750 holding it at 0: levels are
    // compared one after another, not summed with weights.
    ConstraintSolver solver;
    const auto x = solver.addVariable();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(solver.addConstraint(linear(x, 1, -100), Relation::equal, 749));
    const auto strong = solver.addConstraint(linear(x, 1, 0), Relation::equal, 750);
    ASSERT_TRUE(strong);
    EXPECT_NEAR(solver.value(x), 0, 1e-9);

    // Removing the strong one lets the weaker ones have their way, from the last solution.
    solver.removeConstraint(*strong);
    EXPECT_NEAR(solver.value(x), 100, 1e-9);
}

TEST(ConstraintSolver, InequalitiesBoundWeakerPreferences)
{
    struct Case
    {
        Relation bound;
        double limit;
        double preferred;
        double expected;
    };
    const Case cases[] = {
            {Relation::lessThanOrEqual, 200, 300, 200}, // max wins
            {Relation::lessThanOrEqual, 200, 150, 150}, // max not reached
            {Relation::greaterThanOrEqual, 100, 50, 100}, // min wins
            {Relation::greaterThanOrEqual, 100, 120, 120}, // min not reached
    };
    for (const Case &c : cases) {
        ConstraintSolver solver;
        const auto width = solver.addVariable();
        ASSERT_TRUE(solver.addConstraint(linear(width, 1, -c.preferred), Relation::equal, 750));
        ASSERT_TRUE(solver.addConstraint(linear(width, 1, -c.limit), c.bound, 1000));
        EXPECT_NEAR(solver.value(width), c.expected, 1e-9) << c.limit << " " << c.preferred;
    }
}

TEST(ConstraintSolver, RefusesARequiredConstraintThatConflictsAndKeepsTheRest)
{
    ConstraintSolver solver;
    const auto x = solver.addVariable();
    const auto y = solver.addVariable();
    const auto atLeast = solver.addConstraint(linear(x, 1, -10), Relation::greaterThanOrEqual, 1000);
    ASSERT_TRUE(solver.addConstraint(linear(y, 1, x, -1, -5), Relation::equal, 1000)); // y = x + 5
    ASSERT_TRUE(atLeast);

    EXPECT_FALSE(solver.addConstraint(linear(x, 1, -5), Relation::lessThanOrEqual, 1000)); // x <= 5
    EXPECT_FALSE(solver.addConstraint(linear(y, 1, -1), Relation::equal, 1000)); // y = 1
    EXPECT_TRUE(solver.contains(*atLeast));
    EXPECT_NEAR(solver.value(x), 10, 1e-9);
    EXPECT_NEAR(solver.value(y), 15, 1e-9);

    // A redundant required constraint that agrees is accepted.
    EXPECT_TRUE(solver.addConstraint(linear(y, 1, x, -1, -5), Relation::equal, 1000));

    // Once the bound goes, the same constraint fits.
    solver.removeConstraint(*atLeast);
    EXPECT_TRUE(solver.addConstraint(linear(x, 1, -5), Relation::lessThanOrEqual, 1000));
    EXPECT_LE(solver.value(x), 5 + 1e-9);
    EXPECT_NEAR(solver.value(y) - solver.value(x), 5, 1e-9);
}

TEST(ConstraintSolver, ChangesConstantsInPlace)
{
    // A host of width W with a child pinned 10 from both sides, preferring width 50.
    ConstraintSolver solver;
    const auto hostWidth = solver.addVariable();
    const auto left = solver.addVariable();
    const auto width = solver.addVariable();
    const auto host = solver.addConstraint(linear(hostWidth, 1, -400), Relation::equal, 999.99);
    ASSERT_TRUE(host);
    ASSERT_TRUE(solver.addConstraint(linear(left, 1, -10), Relation::equal, 1000));
    ASSERT_TRUE(solver.addConstraint(Expression{{{left, 1}, {width, 1}, {hostWidth, -1}}, 10}, Relation::equal, 1000));
    ASSERT_TRUE(solver.addConstraint(linear(width, 1, -50), Relation::lessThanOrEqual, 250));
    const auto minimum = solver.addConstraint(linear(width, 1, -100), Relation::greaterThanOrEqual, 1000);
    ASSERT_TRUE(minimum);
    EXPECT_NEAR(solver.value(width), 380, 1e-9);

    for (const double w : {600.0, 120.0, 50.0, 1000.0}) {
        ASSERT_TRUE(solver.setConstant(*host, -w));
        // Below 120 the required minimum pushes the host past its preferred width.
        EXPECT_NEAR(solver.value(width), std::max(w - 20, 100.0), 1e-9) << w;
        EXPECT_NEAR(solver.value(hostWidth), std::max(w, 120.0), 1e-9) << w;
    }

    // A required constant that no longer fits is refused and its constraint removed.
    ASSERT_TRUE(solver.addConstraint(linear(width, 1, -985), Relation::lessThanOrEqual, 1000));
    const auto gap = solver.addConstraint(linear(left, 1, width, -1, 0), Relation::lessThanOrEqual, 1000);
    ASSERT_TRUE(gap);
    EXPECT_FALSE(solver.setConstant(*gap, 1000)); // left + 1000 <= width <= 985 cannot hold
    EXPECT_FALSE(solver.contains(*gap));
    EXPECT_NEAR(solver.value(width), 980, 1e-9);
    EXPECT_TRUE(solver.setConstant(*minimum, -985));
    EXPECT_NEAR(solver.value(width), 985, 1e-9);
    EXPECT_NEAR(solver.value(hostWidth), 1005, 1e-9);
}

TEST(ConstraintSolver, ALongChainOfViewsStaysExactThroughChanges)
{
    // 120 views, each 6 below the one above, heights preferring 20 (hugging 250, compression 750)
    // and one view held at 40: every tableau row of the chain grows long, which takes both the
    // patch-in-place and the merge paths of a substitution.
    constexpr int count = 120;
    ConstraintSolver solver;
    std::vector<ConstraintSolver::Variable> top(count);
    std::vector<ConstraintSolver::Variable> height(count);
    for (int i = 0; i < count; ++i) {
        top[size_t(i)] = solver.addVariable();
        height[size_t(i)] = solver.addVariable();
    }
    ASSERT_TRUE(solver.addConstraint(linear(top[0], 1, -12), Relation::equal, 1000));
    std::vector<ConstraintSolver::ConstraintId> links;
    for (size_t i = 1; i < size_t(count); ++i) {
        // top[i] = top[i - 1] + height[i - 1] + 6
        const auto link = solver.addConstraint(
                Expression{{{top[i], 1}, {top[i - 1], -1}, {height[i - 1], -1}}, -6}, Relation::equal, 1000);
        ASSERT_TRUE(link);
        links.push_back(*link);
    }
    for (size_t i = 0; i < size_t(count); ++i) {
        ASSERT_TRUE(solver.addConstraint(linear(height[i], 1, 0), Relation::greaterThanOrEqual, 999));
        ASSERT_TRUE(solver.addConstraint(linear(height[i], 1, -20), Relation::lessThanOrEqual, 250));
        ASSERT_TRUE(solver.addConstraint(linear(height[i], 1, -20), Relation::greaterThanOrEqual, 750));
    }
    const auto tall = solver.addConstraint(linear(height[50], 1, -40), Relation::equal, 1000);
    ASSERT_TRUE(tall);
    const auto expectTops = [&](double gapAfter70, double tallHeight) {
        double expected = 12;
        for (size_t i = 0; i < size_t(count); ++i) {
            ASSERT_NEAR(solver.value(top[i]), expected, 1e-6) << "view " << i;
            expected += (i == 50 ? tallHeight : 20) + (i == 70 ? gapAfter70 : 6);
        }
    };
    expectTops(6, 40);

    // A wider gap after view 70, then the tall view let go, then the gap link removed and the
    // views below it only kept under the chain above.
    ASSERT_TRUE(solver.setConstant(links[70], -30));
    expectTops(30, 40);
    solver.removeConstraint(*tall);
    expectTops(30, 20);
    solver.removeConstraint(links[70]);
    ASSERT_TRUE(solver.addConstraint(Expression{{{top[71], 1}, {top[70], -1}, {height[70], -1}}, -6},
                                     Relation::greaterThanOrEqual, 1000));
    ASSERT_TRUE(solver.addConstraint(linear(top[71], 1, 0), Relation::equal, 1));
    expectTops(6, 20);
}

// Random sequences of adding, removing and re-constanting: after every step the required
// constraints hold, and the errors of each priority level (strongest first) equal those of a
// solver built from nothing with the same constraints, so the incremental path stays optimal.
TEST(ConstraintSolver, IncrementalChangesReachTheSameOptimumAsSolvingAfresh)
{
    struct Kept
    {
        Expression expression;
        Relation relation;
        double strength;
        ConstraintSolver::ConstraintId id;
    };
    const auto evaluate = [](const ConstraintSolver &solver, const std::vector<ConstraintSolver::Variable> &variables,
                             const Expression &expression) {
        double value = expression.constant;
        for (const auto &term : expression.terms)
            value += term.coefficient * solver.value(variables[size_t(term.variable - variables.front())]);
        return value;
    };
    const auto error = [](double value, Relation relation) {
        switch (relation) {
        case Relation::lessThanOrEqual: return std::max(0.0, value);
        case Relation::greaterThanOrEqual: return std::max(0.0, -value);
        case Relation::equal: break;
        }
        return std::abs(value);
    };
    const double levels[] = {1000, 750, 500, 250};

    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        ConstraintSolver solver;
        std::vector<ConstraintSolver::Variable> variables;
        for (int i = 0; i < 6; ++i)
            variables.push_back(solver.addVariable());
        std::vector<Kept> kept;
        std::vector<ConstraintSolver::ConstraintId> dropped;
        for (int step = 0; step < 60; ++step) {
            const int action = uniform(0, 9);
            if (action < 6 || kept.empty()) {
                Expression expression;
                const auto first = variables[size_t(uniform(0, 5))];
                expression.terms.push_back({first, 1});
                if (uniform(0, 1)) {
                    auto second = variables[size_t(uniform(0, 5))];
                    if (second != first)
                        expression.terms.push_back({second, -double(uniform(1, 2))});
                }
                expression.constant = -uniform(-50, 300);
                const Relation relation = Relation(uniform(0, 2));
                const double strength = levels[uniform(0, 3)];
                if (const auto id = solver.addConstraint(expression, relation, strength))
                    kept.push_back({expression, relation, strength, *id});
            } else if (action < 8) {
                const size_t index = size_t(uniform(0, int(kept.size()) - 1));
                solver.removeConstraint(kept[index].id);
                dropped.push_back(kept[index].id);
                kept.erase(kept.begin() + ptrdiff_t(index));
            } else {
                const size_t index = size_t(uniform(0, int(kept.size()) - 1));
                const double constant = -uniform(-50, 300);
                if (solver.setConstant(kept[index].id, constant)) {
                    kept[index].expression.constant = constant;
                } else {
                    dropped.push_back(kept[index].id);
                    kept.erase(kept.begin() + ptrdiff_t(index));
                }
            }
            for (const Kept &held : kept)
                ASSERT_TRUE(solver.contains(held.id)) << seed << ":" << step;
            for (const auto id : dropped)
                ASSERT_FALSE(solver.contains(id)) << seed << ":" << step;

            ConstraintSolver fresh;
            std::vector<ConstraintSolver::Variable> freshVariables;
            for (int i = 0; i < 6; ++i)
                freshVariables.push_back(fresh.addVariable());
            std::map<double, std::pair<double, double>, std::greater<>> errors; // level -> (incremental, fresh)
            for (const Kept &constraint : kept) {
                ASSERT_TRUE(fresh.addConstraint(constraint.expression, constraint.relation, constraint.strength));
            }
            for (const Kept &constraint : kept) {
                auto &[incremental, afresh] = errors[constraint.strength];
                incremental += error(evaluate(solver, variables, constraint.expression), constraint.relation);
                afresh += error(evaluate(fresh, freshVariables, constraint.expression), constraint.relation);
            }
            for (const auto &[level, pair] : errors) {
                if (level >= 1000) {
                    EXPECT_NEAR(pair.first, 0, 1e-6) << "required broken, seed " << seed << " step " << step;
                }
                ASSERT_NEAR(pair.first, pair.second, 1e-6) << "level " << level << " seed " << seed << " step " << step;
            }
        }
    }
}

} // namespace
