// Projections, sorting, de-duplication and filtering over any sequence, each returning a new list.
#pragma once

#include <QList>
#include <QObject>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace murvane::Sequence {

namespace detail {
template<typename Seq>
using Element = std::remove_cvref_t<decltype(*std::begin(std::declval<Seq &>()))>;
template<typename Seq, typename Projection>
using Projected = std::remove_cvref_t<std::invoke_result_t<Projection &, const Element<Seq> &>>;

// QHash-able and std::hash-able values both work as keys of the seen-set.
template<typename T>
struct Hasher
{
    std::size_t operator()(const T &value) const
    {
        if constexpr (requires { std::hash<T>{}(value); })
            return std::hash<T>{}(value);
        else
            return qHash(value);
    }
};
} // namespace detail

// The projected values in order. A projection is a member pointer or any callable on an element.
template<typename Seq, typename Projection>
QList<detail::Projected<Seq, Projection>> map(const Seq &elements, Projection projection)
{
    QList<detail::Projected<Seq, Projection>> result;
    for (const auto &element : elements)
        result.append(std::invoke(projection, element));
    return result;
}

// The present projected values of an optional projection, in order.
template<typename Seq, typename Projection>
QList<typename detail::Projected<Seq, Projection>::value_type> compactMap(const Seq &elements, Projection projection)
{
    QList<typename detail::Projected<Seq, Projection>::value_type> result;
    for (const auto &element : elements) {
        if (auto value = std::invoke(projection, element))
            result.append(*std::move(value));
    }
    return result;
}

// Sorted by the projected value with the comparison; equal values keep their order.
template<typename Seq, typename Projection, typename Compare>
    requires std::is_invocable_r_v < bool, Compare &, const detail::Projected<Seq, Projection>
&,
        const detail::Projected<Seq, Projection> & > QList<detail::Element<Seq>>
        sorted(const Seq &elements, Projection projection, Compare compare)
{
    QList<detail::Element<Seq>> result(std::begin(elements), std::end(elements));
    std::stable_sort(result.begin(), result.end(), [&](const auto &a, const auto &b) {
        return compare(std::invoke(projection, a), std::invoke(projection, b));
    });
    return result;
}

// Sorted by the projected value, smallest first when ascending, largest first otherwise.
template<typename Seq, typename Projection>
QList<detail::Element<Seq>> sorted(const Seq &elements, Projection projection, bool ascending)
{
    using Value = detail::Projected<Seq, Projection>;
    if (ascending)
        return sorted(elements, projection, [](const Value &a, const Value &b) { return a < b; });
    return sorted(elements, projection, [](const Value &a, const Value &b) { return a > b; });
}

// The elements whose projected value has not occurred before; the first of each value wins.
template<typename Seq, typename Projection>
QList<detail::Element<Seq>> uniqued(const Seq &elements, Projection projection)
{
    using Value = detail::Projected<Seq, Projection>;
    std::unordered_set<Value, detail::Hasher<Value>> seen;
    QList<detail::Element<Seq>> result;
    for (const auto &element : elements) {
        if (seen.insert(std::invoke(projection, element)).second)
            result.append(element);
    }
    return result;
}

template<typename Seq>
QList<detail::Element<Seq>> uniqued(const Seq &elements)
{
    return uniqued(elements, [](const auto &element) { return element; });
}

// The first element that is a T (elements are pointers), cast to it; nullptr when none is.
template<typename T, typename Seq>
T *firstOfType(const Seq &elements)
{
    for (const auto &element : elements) {
        if constexpr (std::is_base_of_v<QObject, T>) {
            if (auto *match = qobject_cast<T *>(&*element))
                return match;
        } else {
            if (auto *match = dynamic_cast<T *>(&*element))
                return match;
        }
    }
    return nullptr;
}

// The present values of a sequence of optionals (or pointers), in order.
template<typename Seq>
auto compacted(const Seq &elements)
{
    using Value = std::remove_cvref_t<decltype(*std::declval<detail::Element<Seq>>())>;
    QList<Value> result;
    for (const auto &element : elements) {
        if (element)
            result.append(*element);
    }
    return result;
}

// Sets one property on every object of the sequence, in order. The property is a data-member
// pointer or a setter member function; elements are pointers (raw or smart).
template<typename Seq, typename Property, typename Value>
void set(const Seq &elements, Property property, const Value &value)
{
    for (const auto &element : elements) {
        if constexpr (std::is_member_function_pointer_v<Property>)
            std::invoke(property, element, value);
        else
            std::invoke(property, element) = value;
    }
}

} // namespace murvane::Sequence
