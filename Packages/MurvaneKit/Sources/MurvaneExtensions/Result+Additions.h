// Queries on success-or-failure results (tl::expected).
#pragma once

#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace murvane::Results {

template<typename T, typename E>
bool isSuccess(const tl::expected<T, E> &result)
{
    return result.has_value();
}

template<typename T, typename E>
bool isFailure(const tl::expected<T, E> &result)
{
    return !result.has_value();
}

// Calls handler once with the failure; does nothing for a success.
template<typename T, typename E, typename Handler>
void onFailure(const tl::expected<T, E> &result, Handler handler)
{
    if (!result.has_value())
        std::invoke(handler, result.error());
}

// The failure, or nothing for a success.
template<typename T, typename E>
std::optional<E> error(const tl::expected<T, E> &result)
{
    if (result.has_value())
        return std::nullopt;
    return result.error();
}

// The success of a result that carries no value.
template<typename E>
tl::expected<void, E> voidSuccess()
{
    return {};
}

} // namespace murvane::Results
