// An incremental solver of linear equalities and inequalities with priorities (the Cassowary
// algorithm): required constraints always hold, weaker ones are met as far as stronger ones allow.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace murvane {

// Constraints are `expression relation 0` with a strength. Strength 1000 (or more) is required;
// below that each distinct strength is its own level, and a level wins over all levels under it
// whatever the sizes of their errors (the objective is compared level by level, highest first).
// Adding or removing a constraint, or changing its constant, moves from the last solution with a
// few pivots instead of solving again from nothing.
class ConstraintSolver
{
public:
    using Variable = int;
    using ConstraintId = int;

    enum class Relation { lessThanOrEqual, equal, greaterThanOrEqual };

    struct Term
    {
        Variable variable;
        double coefficient;
    };
    struct Expression
    {
        std::vector<Term> terms;
        double constant = 0;
    };

    static constexpr double required = 1000;

    ConstraintSolver();
    ~ConstraintSolver();
    ConstraintSolver(const ConstraintSolver &) = delete;
    ConstraintSolver &operator=(const ConstraintSolver &) = delete;

    [[nodiscard]] Variable addVariable();
    // The variable's value in the current solution (0 for a variable that no constraint names).
    [[nodiscard]] double value(Variable variable) const;

    // Adds the constraint; none, and nothing changed, when it is required and cannot hold together
    // with the required constraints already present.
    [[nodiscard]] std::optional<ConstraintId> addConstraint(const Expression &expression, Relation relation,
                                                            double strength);
    void removeConstraint(ConstraintId id);
    // Replaces the expression's constant. False when the constraint is required and cannot hold with
    // the new constant: it is then removed (the solution is the one without it).
    [[nodiscard]] bool setConstant(ConstraintId id, double constant);
    [[nodiscard]] bool contains(ConstraintId id) const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace murvane
