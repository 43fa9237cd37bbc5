// Hashing of backend records field by field: optional fields add a presence mark before their value,
// string-backed enumerations hash as their raw value.
#pragma once

#include "MurvaneAPI/Coding.h"

#include <QHashFunctions>

#include <optional>
#include <type_traits>

namespace murvane {

namespace hashing_detail {

template<typename T>
size_t combine(size_t seed, const T &value)
{
    if constexpr (std::is_enum_v<T>)
        return qHashMulti(seed, rawValue(value));
    else
        return qHashMulti(seed, value);
}

template<typename T>
size_t combine(size_t seed, const std::optional<T> &value)
{
    if (!value)
        return qHashMulti(seed, false);
    return combine(qHashMulti(seed, true), *value);
}

} // namespace hashing_detail

// The hash of the fields in the order given.
template<typename... Fields>
size_t hashFields(size_t seed, const Fields &...fields)
{
    ((seed = hashing_detail::combine(seed, fields)), ...);
    return seed;
}

} // namespace murvane
