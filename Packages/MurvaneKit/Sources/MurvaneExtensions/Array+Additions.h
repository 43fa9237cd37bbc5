// Small operations on lists: tests over all elements, de-duplication, random picks, statistics and
// chunking.
#pragma once

#include "MurvaneExtensions/Sequence+Additions.h"

#include <QList>

#include <functional>
#include <iterator>
#include <optional>

namespace murvane::Array {

enum class SatisfyResult { none, some, all };

// How many elements pass the test: all (also for an empty list), some, or none. An exception
// thrown by the test ends the scan and propagates.
template<typename List, typename Test>
SatisfyResult satisfy(const List &elements, Test test)
{
    qsizetype passed = 0, count = 0;
    for (const auto &element : elements) {
        ++count;
        if (std::invoke(test, element))
            ++passed;
    }
    if (passed == count)
        return SatisfyResult::all;
    return passed == 0 ? SatisfyResult::none : SatisfyResult::some;
}

// Whether some element passes the test; stops at the first that does.
template<typename List, typename Test>
bool containsAny(const List &elements, Test test)
{
    for (const auto &element : elements) {
        if (std::invoke(test, element))
            return true;
    }
    return false;
}

// The elements in order, each kept only at its first occurrence.
template<typename T>
QList<T> removingDuplicates(const QList<T> &elements)
{
    return Sequence::uniqued(elements);
}

// Nothing for an empty list, else the list.
template<typename List>
std::optional<List> nilIfEmpty(const List &elements)
{
    if (std::empty(elements))
        return std::nullopt;
    return elements;
}

// `count` elements picked independently and uniformly (repetition allowed) with the system's
// random generator; empty when count <= 0 or the list is empty.
template<typename T>
QList<T> randomElements(const QList<T> &elements, qsizetype count);

// Sum in order divided by the count; nothing for an empty list.
std::optional<double> average(const QList<double> &values);
// The value of rank count / 2 in ascending order (the upper middle for an even count); nothing for
// an empty list.
std::optional<double> median(const QList<double> &values);

// Consecutive pieces of `size` elements, the last holding the rest; empty when size <= 0.
template<typename T>
QList<QList<T>> chunked(const QList<T> &elements, qsizetype size)
{
    QList<QList<T>> result;
    if (size <= 0)
        return result;
    for (qsizetype start = 0; start < elements.size(); start += size)
        result.append(elements.mid(start, size));
    return result;
}

namespace detail {
qsizetype randomIndex(qsizetype bound);
}

template<typename T>
QList<T> randomElements(const QList<T> &elements, qsizetype count)
{
    QList<T> result;
    if (count <= 0 || elements.isEmpty())
        return result;
    result.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        result.append(elements.at(detail::randomIndex(elements.size())));
    return result;
}

} // namespace murvane::Array

namespace murvane::Collection {

// The element at index when 0 <= index < size, else nothing.
template<typename List>
auto element(const List &elements, qsizetype index)
        -> std::optional<std::remove_cvref_t<decltype(*std::begin(elements))>>
{
    if (index < 0 || index >= qsizetype(std::size(elements)))
        return std::nullopt;
    return *std::next(std::begin(elements), index);
}

} // namespace murvane::Collection

namespace murvane {

inline bool negated(bool value)
{
    return !value;
}

} // namespace murvane
