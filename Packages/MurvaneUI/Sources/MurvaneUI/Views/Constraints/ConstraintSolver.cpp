// The Cassowary simplex tableau behind the constraint layouts.
#include "MurvaneUI/Views/Constraints/ConstraintSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace murvane {

namespace constraintsolver_detail {

constexpr double epsilon = 1.0e-8;

inline bool nearZero(double value)
{
    return std::abs(value) < epsilon;
}

// Symbol 0 is "none". External symbols stand for the caller's variables (unrestricted); slack and
// error symbols are restricted to values >= 0; dummy symbols mark required equalities and stay 0.
using Symbol = int;
enum class SymbolKind : unsigned char { invalid, external, slack, error, dummy };

// One row of the tableau: basic symbol = constant + sum of coefficient * parametric symbol. The
// cells are a vector sorted by symbol: rows are short and scanned far more often than changed.
struct Row
{
    using Cell = std::pair<Symbol, double>;
    double constant = 0;
    std::vector<Cell> cells;

    std::vector<Cell>::iterator find(Symbol symbol)
    {
        const auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                                         [](const Cell &cell, Symbol value) { return cell.first < value; });
        return it != cells.end() && it->first == symbol ? it : cells.end();
    }
    std::vector<Cell>::const_iterator find(Symbol symbol) const { return const_cast<Row *>(this)->find(symbol); }

    void insert(Symbol symbol, double coefficient)
    {
        const auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                                         [](const Cell &cell, Symbol value) { return cell.first < value; });
        if (it != cells.end() && it->first == symbol) {
            it->second += coefficient;
            if (nearZero(it->second))
                cells.erase(it);
        } else if (!nearZero(coefficient)) {
            cells.insert(it, {symbol, coefficient});
        }
    }
    // this += other * coefficient, merging the two sorted cell lists.
    void insert(const Row &other, double coefficient)
    {
        constant += other.constant * coefficient;
        std::vector<Cell> merged;
        merged.reserve(cells.size() + other.cells.size());
        auto a = cells.begin();
        auto b = other.cells.begin();
        while (a != cells.end() || b != other.cells.end()) {
            if (b == other.cells.end() || (a != cells.end() && a->first < b->first)) {
                merged.push_back(*a++);
                continue;
            }
            double value = b->second * coefficient;
            if (a != cells.end() && a->first == b->first)
                value += (a++)->second;
            if (!nearZero(value))
                merged.push_back({b->first, value});
            ++b;
        }
        cells.swap(merged);
    }
    void remove(Symbol symbol)
    {
        const auto it = find(symbol);
        if (it != cells.end())
            cells.erase(it);
    }
    void reverseSign()
    {
        constant = -constant;
        for (auto &cell : cells)
            cell.second = -cell.second;
    }
    // Turns `0 = constant + ... + c * symbol` into `symbol = ...`.
    void solveFor(Symbol symbol)
    {
        const auto it = find(symbol);
        const double factor = -1.0 / it->second;
        cells.erase(it);
        constant *= factor;
        for (auto &cell : cells)
            cell.second *= factor;
    }
    // Turns `lhs = ... + c * rhs` into `rhs = ...`.
    void solveFor(Symbol lhs, Symbol rhs)
    {
        insert(lhs, -1.0);
        solveFor(rhs);
    }
    double coefficientFor(Symbol symbol) const
    {
        const auto it = find(symbol);
        return it == cells.end() ? 0.0 : it->second;
    }
    void substitute(Symbol symbol, const Row &row)
    {
        const auto it = find(symbol);
        if (it == cells.end())
            return;
        const double coefficient = it->second;
        cells.erase(it);
        insert(row, coefficient);
    }
};

// What the simplex minimises: one row per strength level, strongest first, compared level by level.
struct Objective
{
    std::vector<std::pair<double, Row>> levels;

    Row &level(double strength)
    {
        auto it = std::find_if(levels.begin(), levels.end(),
                               [&](const auto &level) { return level.first <= strength; });
        if (it == levels.end() || it->first != strength)
            it = levels.insert(it, {strength, Row()});
        return it->second;
    }
    void substitute(Symbol symbol, const Row &row)
    {
        for (auto &level : levels)
            level.second.substitute(symbol, row);
    }
    void remove(Symbol symbol)
    {
        for (auto &level : levels)
            level.second.remove(symbol);
    }
    // Whether coefficient(a) / da < coefficient(b) / db, level by level (da, db > 0).
    bool ratioLess(Symbol a, double da, Symbol b, double db) const
    {
        for (const auto &level : levels) {
            const double ra = level.second.coefficientFor(a) / da;
            const double rb = level.second.coefficientFor(b) / db;
            if (ra < rb - epsilon)
                return true;
            if (ra > rb + epsilon)
                return false;
        }
        return false;
    }
};

// The rows by basic symbol: a vector sorted by symbol, since every pivot walks all of them and a
// contiguous walk is what keeps that cheap.
class RowTable
{
public:
    using Entry = std::pair<Symbol, Row>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

    iterator find(Symbol symbol)
    {
        const auto it = lowerBound(symbol);
        return it != m_entries.end() && it->first == symbol ? it : m_entries.end();
    }
    const_iterator find(Symbol symbol) const { return const_cast<RowTable *>(this)->find(symbol); }
    void emplace(Symbol symbol, Row row)
    {
        const auto it = lowerBound(symbol);
        if (it != m_entries.end() && it->first == symbol)
            it->second = std::move(row);
        else
            m_entries.insert(it, {symbol, std::move(row)});
    }
    void erase(iterator it) { m_entries.erase(it); }
    // Removes the symbol's row and hands it over.
    Row take(Symbol symbol)
    {
        const auto it = find(symbol);
        Row row = std::move(it->second);
        m_entries.erase(it);
        return row;
    }

private:
    iterator lowerBound(Symbol symbol)
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), symbol,
                                [](const Entry &entry, Symbol value) { return entry.first < value; });
    }
    std::vector<Entry> m_entries;
};

struct Tag
{
    Symbol marker = 0;
    Symbol other = 0;
    double markerCoefficient = 1; // the marker's coefficient in the constraint's own row
};

struct Definition
{
    ConstraintSolver::Expression expression;
    ConstraintSolver::Relation relation;
    double strength;
};

struct Entry
{
    Definition definition;
    Tag tag;
};

} // namespace constraintsolver_detail

using namespace constraintsolver_detail;

class ConstraintSolver::Private
{
public:
    std::vector<SymbolKind> kinds{SymbolKind::invalid};
    std::map<Variable, Symbol> variables; // 0 until a constraint names the variable
    Variable nextVariable = 1;
    RowTable rows;
    Objective objective;
    std::optional<Objective> artificial;
    std::vector<Symbol> infeasible;
    std::map<ConstraintId, Entry> constraints; // ids grow, so this is the order of adding
    ConstraintId nextId = 1;

    Symbol newSymbol(SymbolKind kind)
    {
        kinds.push_back(kind);
        return Symbol(kinds.size() - 1);
    }
    SymbolKind kind(Symbol symbol) const { return kinds[size_t(symbol)]; }
    bool isRestricted(Symbol symbol) const
    {
        const SymbolKind k = kind(symbol);
        return k == SymbolKind::slack || k == SymbolKind::error;
    }

    Symbol externalFor(Variable variable)
    {
        Symbol &symbol = variables[variable];
        if (symbol == 0)
            symbol = newSymbol(SymbolKind::external);
        return symbol;
    }

    size_t iterationLimit() const { return 10000 + 50 * rows.size(); }

    Row createRow(const Definition &definition, Tag &tag)
    {
        Row row;
        row.constant = definition.expression.constant;
        for (const Term &term : definition.expression.terms) {
            if (nearZero(term.coefficient))
                continue;
            const Symbol symbol = externalFor(term.variable);
            const auto basic = rows.find(symbol);
            if (basic != rows.end())
                row.insert(basic->second, term.coefficient);
            else
                row.insert(symbol, term.coefficient);
        }
        const bool isRequired = definition.strength >= required;
        switch (definition.relation) {
        case Relation::lessThanOrEqual:
        case Relation::greaterThanOrEqual: {
            const double coefficient = definition.relation == Relation::lessThanOrEqual ? 1.0 : -1.0;
            tag.marker = newSymbol(SymbolKind::slack);
            tag.markerCoefficient = coefficient;
            row.insert(tag.marker, coefficient);
            if (!isRequired) {
                tag.other = newSymbol(SymbolKind::error);
                row.insert(tag.other, -coefficient);
                objective.level(definition.strength).insert(tag.other, 1.0);
            }
            break;
        }
        case Relation::equal:
            if (!isRequired) {
                tag.marker = newSymbol(SymbolKind::error);
                tag.other = newSymbol(SymbolKind::error);
                tag.markerCoefficient = -1.0;
                row.insert(tag.marker, -1.0);
                row.insert(tag.other, 1.0);
                Row &level = objective.level(definition.strength);
                level.insert(tag.marker, 1.0);
                level.insert(tag.other, 1.0);
            } else {
                tag.marker = newSymbol(SymbolKind::dummy);
                row.insert(tag.marker, 1.0);
            }
            break;
        }
        if (row.constant < 0)
            row.reverseSign();
        return row;
    }

    Symbol chooseSubject(const Row &row, const Tag &tag) const
    {
        for (const auto &cell : row.cells)
            if (kind(cell.first) == SymbolKind::external)
                return cell.first;
        if (isRestricted(tag.marker) && row.coefficientFor(tag.marker) < 0)
            return tag.marker;
        if (tag.other && isRestricted(tag.other) && row.coefficientFor(tag.other) < 0)
            return tag.other;
        return 0;
    }

    bool allDummies(const Row &row) const
    {
        return std::all_of(row.cells.begin(), row.cells.end(),
                           [&](const auto &cell) { return kind(cell.first) == SymbolKind::dummy; });
    }

    void substitute(Symbol symbol, const Row &row)
    {
        for (auto &[basic, other] : rows) {
            other.substitute(symbol, row);
            if (isRestricted(basic) && other.constant < 0)
                infeasible.push_back(basic);
        }
        objective.substitute(symbol, row);
        if (artificial)
            artificial->substitute(symbol, row);
    }

    void pivot(Symbol leaving, Symbol entering)
    {
        Row row = rows.take(leaving);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        rows.emplace(entering, std::move(row));
    }

    // Primal simplex: Bland's rule (lowest symbol) for both choices, so it cannot cycle.
    bool optimize(const Objective &target)
    {
        for (size_t iteration = 0; iteration < iterationLimit(); ++iteration) {
            // The lowest symbol whose strongest non-zero coefficient is negative: only negative
            // cells can be one, and only if no stronger level holds the symbol.
            Symbol entering = 0;
            for (size_t index = 0; index < target.levels.size(); ++index) {
                for (const auto &[symbol, value] : target.levels[index].second.cells) {
                    if (entering && symbol >= entering)
                        break;
                    if (value >= -epsilon || kind(symbol) == SymbolKind::dummy)
                        continue;
                    const bool stronger = std::any_of(
                            target.levels.begin(), target.levels.begin() + ptrdiff_t(index),
                            [&](const auto &level) { return !nearZero(level.second.coefficientFor(symbol)); });
                    if (!stronger) {
                        entering = symbol;
                        break;
                    }
                }
            }
            if (!entering)
                return true;
            Symbol leaving = 0;
            double ratio = std::numeric_limits<double>::max();
            for (const auto &[basic, row] : rows) {
                if (kind(basic) == SymbolKind::external)
                    continue;
                const double coefficient = row.coefficientFor(entering);
                if (coefficient < 0) {
                    const double candidate = -row.constant / coefficient;
                    if (candidate < ratio) {
                        ratio = candidate;
                        leaving = basic;
                    }
                }
            }
            if (!leaving)
                return false; // unbounded: cannot happen with error terms that are never negative
            pivot(leaving, entering);
        }
        return false;
    }

    // Dual simplex: brings rows whose restricted symbol went negative back, keeping the optimum.
    bool dualOptimize()
    {
        size_t iteration = 0;
        while (!infeasible.empty()) {
            if (++iteration > iterationLimit())
                return false;
            const Symbol leaving = infeasible.back();
            infeasible.pop_back();
            const auto it = rows.find(leaving);
            if (it == rows.end() || nearZero(it->second.constant) || it->second.constant >= 0)
                continue;
            Symbol entering = 0;
            double enteringCoefficient = 0;
            for (const auto &[symbol, coefficient] : it->second.cells) {
                if (coefficient <= 0 || kind(symbol) == SymbolKind::dummy)
                    continue;
                if (!entering || objective.ratioLess(symbol, coefficient, entering, enteringCoefficient)) {
                    entering = symbol;
                    enteringCoefficient = coefficient;
                }
            }
            if (!entering)
                return false; // the required constraints cannot hold together
            pivot(leaving, entering);
        }
        return true;
    }

    // Phase one for a row without a usable subject: minimise an artificial variable standing for it.
    bool addWithArtificialVariable(const Row &row)
    {
        const Symbol art = newSymbol(SymbolKind::slack);
        rows.emplace(art, row);
        artificial.emplace();
        artificial->levels.push_back({required, row});
        const bool optimized = optimize(*artificial);
        const bool success = optimized && nearZero(artificial->levels.front().second.constant);
        artificial.reset();
        if (const auto it = rows.find(art); it != rows.end()) {
            Row artRow = std::move(it->second);
            rows.erase(it);
            if (artRow.cells.empty())
                return success;
            const auto pivotable = std::find_if(artRow.cells.begin(), artRow.cells.end(),
                                                [&](const auto &cell) { return isRestricted(cell.first); });
            if (pivotable == artRow.cells.end())
                return false;
            const Symbol entering = pivotable->first;
            artRow.solveFor(art, entering);
            substitute(entering, artRow);
            rows.emplace(entering, std::move(artRow));
        }
        for (auto &entry : rows)
            entry.second.remove(art);
        objective.remove(art);
        return success;
    }

    // Adds a constraint under the given id; false when it is a required one that cannot hold (the
    // tableau may then hold part of it: the caller rebuilds).
    bool tryAdd(ConstraintId id, const Definition &definition)
    {
        Tag tag;
        Row row = createRow(definition, tag);
        Symbol subject = chooseSubject(row, tag);
        if (!subject && allDummies(row)) {
            if (!nearZero(row.constant))
                return false;
            subject = tag.marker; // redundant with the required constraints present
        }
        if (!subject) {
            if (!addWithArtificialVariable(row))
                return false;
        } else {
            row.solveFor(subject);
            substitute(subject, row);
            rows.emplace(subject, std::move(row));
        }
        constraints.emplace(id, Entry{definition, tag});
        return optimize(objective);
    }

    void removeErrorEffects(Symbol error, double strength)
    {
        Row &level = objective.level(strength);
        const auto it = rows.find(error);
        if (it != rows.end())
            level.insert(it->second, -1.0);
        else
            level.insert(error, -1.0);
    }

    // The row to pivot a marker into the basis with when it is parametric.
    Symbol markerLeavingRow(Symbol marker) const
    {
        double firstRatio = std::numeric_limits<double>::max();
        double secondRatio = firstRatio;
        Symbol first = 0, second = 0, third = 0;
        for (const auto &[basic, row] : rows) {
            const double coefficient = row.coefficientFor(marker);
            if (coefficient == 0)
                continue;
            if (kind(basic) == SymbolKind::external) {
                third = basic;
            } else if (coefficient < 0) {
                const double ratio = -row.constant / coefficient;
                if (ratio < firstRatio) {
                    firstRatio = ratio;
                    first = basic;
                }
            } else {
                const double ratio = row.constant / coefficient;
                if (ratio < secondRatio) {
                    secondRatio = ratio;
                    second = basic;
                }
            }
        }
        return first ? first : second ? second : third;
    }

    bool removeFromTableau(const Entry &entry)
    {
        const Tag &tag = entry.tag;
        const double strength = entry.definition.strength;
        if (kind(tag.marker) == SymbolKind::error)
            removeErrorEffects(tag.marker, strength);
        if (tag.other && kind(tag.other) == SymbolKind::error)
            removeErrorEffects(tag.other, strength);
        if (const auto it = rows.find(tag.marker); it != rows.end()) {
            rows.erase(it);
        } else if (const Symbol leaving = markerLeavingRow(tag.marker)) {
            Row row = rows.take(leaving);
            row.solveFor(leaving, tag.marker);
            substitute(tag.marker, row);
        }
        return optimize(objective);
    }

    // Solves again from nothing with the constraints kept (used only after a conflict left the
    // tableau holding part of a refused constraint). A constraint that cannot be added back is dropped.
    void rebuild()
    {
        std::map<ConstraintId, Entry> kept = std::move(constraints);
        bool restart = true;
        while (restart) {
            restart = false;
            constraints.clear();
            rows.clear();
            objective = Objective();
            artificial.reset();
            infeasible.clear();
            kinds.assign(1, SymbolKind::invalid);
            for (auto &variable : variables)
                variable.second = 0;
            for (auto it = kept.begin(); it != kept.end(); ++it) {
                if (!tryAdd(it->first, it->second.definition)) {
                    kept.erase(it);
                    restart = true;
                    break;
                }
            }
        }
    }
};

ConstraintSolver::ConstraintSolver()
    : d(std::make_unique<Private>())
{
}

ConstraintSolver::~ConstraintSolver() = default;

ConstraintSolver::Variable ConstraintSolver::addVariable()
{
    const Variable variable = d->nextVariable++;
    d->variables.emplace(variable, 0);
    return variable;
}

double ConstraintSolver::value(Variable variable) const
{
    const auto it = d->variables.find(variable);
    if (it == d->variables.end() || it->second == 0)
        return 0;
    const auto row = d->rows.find(it->second);
    return row == d->rows.end() ? 0.0 : row->second.constant;
}

std::optional<ConstraintSolver::ConstraintId> ConstraintSolver::addConstraint(const Expression &expression,
                                                                              Relation relation, double strength)
{
    const ConstraintId id = d->nextId++;
    const Definition definition{expression, relation, std::min(strength, required)};
    if (d->tryAdd(id, definition))
        return id;
    d->constraints.erase(id);
    d->rebuild();
    return std::nullopt;
}

void ConstraintSolver::removeConstraint(ConstraintId id)
{
    auto node = d->constraints.extract(id);
    if (node.empty())
        return;
    if (!d->removeFromTableau(node.mapped()))
        d->rebuild();
}

bool ConstraintSolver::setConstant(ConstraintId id, double constant)
{
    const auto found = d->constraints.find(id);
    if (found == d->constraints.end())
        return false;
    Entry &entry = found->second;
    const double delta = constant - entry.definition.expression.constant;
    entry.definition.expression.constant = constant;
    if (delta == 0)
        return true;
    // The marker appears in no other constraint's own row, so changing the constant by delta is the
    // same as moving the marker by delta / its coefficient: patch the rows that hold it.
    const double shift = delta / entry.tag.markerCoefficient;
    const Symbol marker = entry.tag.marker;
    bool conflict = false;
    d->infeasible.clear();
    const auto patched = [&](Symbol basic, const Row &row) {
        if (d->kind(basic) == SymbolKind::dummy)
            conflict = conflict || !nearZero(row.constant);
        else if (d->isRestricted(basic) && row.constant < 0)
            d->infeasible.push_back(basic);
    };
    if (const auto it = d->rows.find(marker); it != d->rows.end()) {
        it->second.constant -= shift;
        patched(marker, it->second);
    } else {
        for (auto &[basic, row] : d->rows) {
            const double coefficient = row.coefficientFor(marker);
            if (coefficient == 0)
                continue;
            row.constant += coefficient * shift;
            patched(basic, row);
        }
    }
    if (!conflict && d->dualOptimize())
        return true;
    d->constraints.erase(id);
    d->rebuild();
    return false;
}

bool ConstraintSolver::contains(ConstraintId id) const
{
    return d->constraints.count(id) > 0;
}

int ConstraintSolver::constraintCount() const
{
    return int(d->constraints.size());
}

} // namespace murvane
