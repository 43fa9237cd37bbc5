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
    // this += other * coefficient, merging the two sorted cell lists; `added` and `dropped` hear of
    // symbols that the row gains and loses.
    template<typename Added, typename Dropped>
    void insert(const Row &other, double coefficient, Added &&added, Dropped &&dropped)
    {
        constant += other.constant * coefficient;
        // A few cells into a long row (a chain's rows grow long): updated in place, each found by a
        // binary search from the last one, instead of copying the whole row.
        if (other.cells.size() * 16 < cells.size()) {
            size_t from = 0;
            for (const auto &[symbol, value] : other.cells) {
                const auto it = std::lower_bound(cells.begin() + ptrdiff_t(from), cells.end(), symbol,
                                                 [](const Cell &cell, Symbol target) { return cell.first < target; });
                from = size_t(it - cells.begin());
                const double change = value * coefficient;
                if (it != cells.end() && it->first == symbol) {
                    it->second += change;
                    if (nearZero(it->second)) {
                        cells.erase(it);
                        dropped(symbol);
                    }
                } else if (!nearZero(change)) {
                    cells.insert(it, {symbol, change});
                    added(symbol);
                    ++from;
                }
            }
            return;
        }
        // Otherwise merged from the back into the row's own storage (no new row per substitution;
        // the storage grows like any vector), then moved to the front.
        const ptrdiff_t own = ptrdiff_t(cells.size());
        cells.resize(cells.size() + other.cells.size());
        Cell *out = cells.data();
        ptrdiff_t a = own - 1;
        ptrdiff_t write = ptrdiff_t(cells.size()) - 1;
        for (ptrdiff_t b = ptrdiff_t(other.cells.size()) - 1; b >= 0; --b) {
            const Cell &incoming = other.cells[size_t(b)];
            while (a >= 0 && out[a].first > incoming.first)
                out[write--] = out[a--];
            double value = incoming.second * coefficient;
            const bool had = a >= 0 && out[a].first == incoming.first;
            if (had)
                value += out[a--].second;
            if (!nearZero(value)) {
                out[write--] = {incoming.first, value};
                if (!had)
                    added(incoming.first);
            } else if (had) {
                dropped(incoming.first);
            }
        }
        while (a >= 0 && write > a)
            out[write--] = out[a--];
        if (a >= 0)
            write = -1; // the row's first cells are in place already, just before the merged ones
        cells.erase(cells.begin(), cells.begin() + (write + 1));
    }
    void insert(const Row &other, double coefficient)
    {
        insert(other, coefficient, [](Symbol) {}, [](Symbol) {});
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

inline void eraseFrom(std::vector<Symbol> &symbols, Symbol symbol)
{
    const auto it = std::find(symbols.begin(), symbols.end(), symbol);
    if (it != symbols.end()) {
        *it = symbols.back();
        symbols.pop_back();
    }
}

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

// The rows by basic symbol, with a column index: for every symbol, the basic symbols whose rows
// hold it. A substitution or a ratio test then visits only the rows that hold the symbol instead
// of every row of the tableau. Symbols are small dense numbers, so both are plain vectors.
class RowTable
{
public:
    bool contains(Symbol symbol) const { return size_t(symbol) < m_basic.size() && m_basic[size_t(symbol)]; }
    Row &row(Symbol symbol) { return m_rows[size_t(symbol)]; }
    const Row &row(Symbol symbol) const { return m_rows[size_t(symbol)]; }
    // The basic symbols whose rows hold the symbol, in no particular order.
    const std::vector<Symbol> &holding(Symbol symbol) const
    {
        static const std::vector<Symbol> none;
        return size_t(symbol) < m_columns.size() ? m_columns[size_t(symbol)] : none;
    }
    // The same, lowest basic symbol first (the order every choice between rows follows).
    std::vector<Symbol> holdingSorted(Symbol symbol) const
    {
        std::vector<Symbol> result = holding(symbol);
        std::sort(result.begin(), result.end());
        return result;
    }
    size_t size() const { return m_count; }
    void clear()
    {
        m_rows.clear();
        m_basic.clear();
        m_columns.clear();
        m_count = 0;
    }
    void reserve(Symbol symbol)
    {
        if (size_t(symbol) >= m_basic.size()) {
            const size_t size = size_t(symbol) + 1;
            m_rows.resize(size);
            m_basic.resize(size, 0);
            m_columns.resize(size);
        }
    }

    void emplace(Symbol symbol, Row row)
    {
        reserve(symbol);
        for (const auto &cell : row.cells) {
            reserve(cell.first);
            m_columns[size_t(cell.first)].push_back(symbol);
        }
        if (!m_basic[size_t(symbol)])
            ++m_count;
        m_basic[size_t(symbol)] = 1;
        m_rows[size_t(symbol)] = std::move(row);
    }
    // Removes the symbol's row and hands it over.
    Row take(Symbol symbol)
    {
        Row row = std::move(m_rows[size_t(symbol)]);
        m_rows[size_t(symbol)] = Row();
        m_basic[size_t(symbol)] = 0;
        --m_count;
        for (const auto &cell : row.cells)
            eraseFrom(m_columns[size_t(cell.first)], symbol);
        return row;
    }
    // Every row holding `symbol`: symbol replaced by `replacement` (which does not hold it).
    void substitute(Symbol symbol, const Row &replacement, const std::vector<Symbol> &basics)
    {
        reserve(symbol);
        if (!replacement.cells.empty())
            reserve(replacement.cells.back().first); // the cells are sorted: the highest symbol is last
        for (const Symbol basic : basics) {
            Row &target = m_rows[size_t(basic)];
            const auto it = target.find(symbol);
            const double coefficient = it->second;
            target.cells.erase(it);
            target.insert(
                    replacement, coefficient,
                    [&](Symbol added) { m_columns[size_t(added)].push_back(basic); },
                    [&](Symbol dropped) { eraseFrom(m_columns[size_t(dropped)], basic); });
        }
        m_columns[size_t(symbol)].clear();
    }
    // Removes the symbol from every row.
    void removeSymbol(Symbol symbol)
    {
        if (size_t(symbol) >= m_columns.size())
            return;
        for (const Symbol basic : m_columns[size_t(symbol)])
            m_rows[size_t(basic)].remove(symbol);
        m_columns[size_t(symbol)].clear();
    }

private:
    std::vector<Row> m_rows;
    std::vector<unsigned char> m_basic;
    std::vector<std::vector<Symbol>> m_columns;
    size_t m_count = 0;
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
    // By variable (the solver hands them out from 1 up): 0 until a constraint names the variable.
    std::vector<Symbol> variables{0};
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
        const size_t index = size_t(std::max(variable, 0));
        if (index >= variables.size())
            variables.resize(index + 1, 0);
        Symbol &symbol = variables[index];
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
            if (rows.contains(symbol))
                row.insert(rows.row(symbol), term.coefficient);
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
        // Of the caller's variables, the one the fewest rows hold (the lowest symbol of those): the
        // subject is substituted into every row holding it, and choosing a variable that many rows
        // hold makes a chain of views (each placed below the last) fill the tableau densely.
        Symbol best = 0;
        size_t bestCount = 0;
        for (const auto &cell : row.cells) {
            if (kind(cell.first) != SymbolKind::external)
                continue;
            const size_t count = rows.holding(cell.first).size();
            if (!best || count < bestCount) {
                best = cell.first;
                bestCount = count;
            }
        }
        if (best)
            return best;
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
        const std::vector<Symbol> basics = rows.holdingSorted(symbol);
        rows.substitute(symbol, row, basics);
        for (const Symbol basic : basics)
            if (isRestricted(basic) && rows.row(basic).constant < 0)
                infeasible.push_back(basic);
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

    // The lowest symbol (not a dummy) whose strongest non-zero coefficient is negative: one walk
    // over the levels side by side in symbol order, stopping at the first such symbol.
    Symbol enteringSymbol(const Objective &target) const
    {
        const size_t count = target.levels.size();
        std::vector<std::pair<const Row::Cell *, const Row::Cell *>> cursors(count);
        for (size_t index = 0; index < count; ++index) {
            const auto &cells = target.levels[index].second.cells;
            cursors[index] = {cells.data(), cells.data() + cells.size()};
        }
        while (true) {
            Symbol lowest = 0;
            for (const auto &[at, end] : cursors)
                if (at != end && (!lowest || at->first < lowest))
                    lowest = at->first;
            if (!lowest)
                return 0;
            bool decided = false;
            bool negative = false;
            for (auto &[at, end] : cursors) {
                if (at == end || at->first != lowest)
                    continue;
                if (!decided && !nearZero(at->second)) {
                    decided = true;
                    negative = at->second < -epsilon;
                }
                ++at;
            }
            if (negative && kind(lowest) != SymbolKind::dummy)
                return lowest;
        }
    }

    // Whether the symbol can enter: its strongest non-zero coefficient is negative.
    bool canEnter(const Objective &target, Symbol symbol) const
    {
        if (kind(symbol) == SymbolKind::dummy)
            return false;
        for (const auto &level : target.levels) {
            const double coefficient = level.second.coefficientFor(symbol);
            if (!nearZero(coefficient))
                return coefficient < -epsilon;
        }
        return false;
    }

    // The lowest of the candidates that can enter; the ones below it are dropped (they cannot enter
    // until a pivot changes their coefficients, and the pivot row then names them again).
    Symbol enteringAmong(const Objective &target, std::vector<Symbol> &candidates) const
    {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](Symbol symbol) { return canEnter(target, symbol); });
        candidates.erase(candidates.begin(), found);
        return candidates.empty() ? 0 : candidates.front();
    }

    // Primal simplex: Bland's rule (lowest symbol) for both choices, so it cannot cycle. Given
    // candidates, the objective was optimal before the coefficients of only those symbols changed:
    // the others cannot enter, and only they and the symbols of each pivot row are looked at.
    bool optimize(const Objective &target, std::vector<Symbol> *candidates = nullptr)
    {
        for (size_t iteration = 0; iteration < iterationLimit(); ++iteration) {
            const Symbol entering = candidates ? enteringAmong(target, *candidates) : enteringSymbol(target);
            if (!entering)
                return true;
            Symbol leaving = 0;
            double ratio = std::numeric_limits<double>::max();
            for (const Symbol basic : rows.holding(entering)) {
                if (kind(basic) == SymbolKind::external)
                    continue;
                const Row &row = rows.row(basic);
                const double coefficient = row.coefficientFor(entering);
                if (coefficient < 0) {
                    const double candidate = -row.constant / coefficient;
                    if (candidate < ratio || (candidate == ratio && basic < leaving)) {
                        ratio = candidate;
                        leaving = basic;
                    }
                }
            }
            if (!leaving)
                return false; // unbounded: cannot happen with error terms that are never negative
            pivot(leaving, entering);
            if (candidates) {
                candidates->erase(candidates->begin()); // the entering symbol, basic now
                for (const auto &cell : rows.row(entering).cells)
                    candidates->push_back(cell.first);
            }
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
            if (!rows.contains(leaving))
                continue;
            const Row &leavingRow = rows.row(leaving);
            if (nearZero(leavingRow.constant) || leavingRow.constant >= 0)
                continue;
            Symbol entering = 0;
            double enteringCoefficient = 0;
            for (const auto &[symbol, coefficient] : leavingRow.cells) {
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
        if (rows.contains(art)) {
            Row artRow = rows.take(art);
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
        rows.removeSymbol(art);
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
            constraints.emplace(id, Entry{definition, tag});
            return optimize(objective);
        }
        // Only the symbols of the new row (its new error terms among them) changed in the objective.
        row.solveFor(subject);
        std::vector<Symbol> candidates;
        candidates.reserve(row.cells.size());
        for (const auto &cell : row.cells)
            candidates.push_back(cell.first);
        substitute(subject, row);
        rows.emplace(subject, std::move(row));
        constraints.emplace(id, Entry{definition, tag});
        return optimize(objective, &candidates);
    }

    void removeErrorEffects(Symbol error, double strength)
    {
        Row &level = objective.level(strength);
        if (rows.contains(error))
            level.insert(rows.row(error), -1.0);
        else
            level.insert(error, -1.0);
    }

    // The row to pivot a marker into the basis with when it is parametric.
    Symbol markerLeavingRow(Symbol marker) const
    {
        double firstRatio = std::numeric_limits<double>::max();
        double secondRatio = firstRatio;
        Symbol first = 0, second = 0, third = 0;
        for (const Symbol basic : rows.holdingSorted(marker)) {
            const Row &row = rows.row(basic);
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
        if (rows.contains(tag.marker)) {
            static_cast<void>(rows.take(tag.marker));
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
            std::fill(variables.begin(), variables.end(), 0);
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
    d->variables.resize(size_t(variable) + 1, 0);
    return variable;
}

double ConstraintSolver::value(Variable variable) const
{
    const size_t index = size_t(std::max(variable, 0));
    const Symbol symbol = index < d->variables.size() ? d->variables[index] : 0;
    if (symbol == 0)
        return 0;
    return d->rows.contains(symbol) ? d->rows.row(symbol).constant : 0.0;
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
    if (d->rows.contains(marker)) {
        Row &row = d->rows.row(marker);
        row.constant -= shift;
        patched(marker, row);
    } else {
        for (const Symbol basic : d->rows.holdingSorted(marker)) {
            Row &row = d->rows.row(basic);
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

} // namespace murvane
