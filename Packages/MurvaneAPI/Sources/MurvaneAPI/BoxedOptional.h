// An optional value kept behind a pointer: for members that are rarely present in values held by the
// thousand (a list entry's stage errors), so that the entry stays small while they are absent. It
// reads like std::optional and copies its value like one.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <memory>
#include <optional>
#include <utility>

namespace murvane {

template<typename T>
class BoxedOptional
{
public:
    using value_type = T;

    BoxedOptional() noexcept = default;
    BoxedOptional(std::nullopt_t) noexcept {}
    BoxedOptional(const T &value)
        : m_value(std::make_unique<T>(value))
    {
    }
    BoxedOptional(T &&value)
        : m_value(std::make_unique<T>(std::move(value)))
    {
    }
    BoxedOptional(const std::optional<T> &value)
        : m_value(value ? std::make_unique<T>(*value) : nullptr)
    {
    }
    BoxedOptional(std::optional<T> &&value)
        : m_value(value ? std::make_unique<T>(std::move(*value)) : nullptr)
    {
    }
    BoxedOptional(const BoxedOptional &other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    {
    }
    BoxedOptional(BoxedOptional &&) noexcept = default;
    ~BoxedOptional() = default;

    BoxedOptional &operator=(const BoxedOptional &other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    BoxedOptional &operator=(BoxedOptional &&) noexcept = default;
    BoxedOptional &operator=(const T &value) { return *this = BoxedOptional(value); }

    bool has_value() const noexcept { return bool(m_value); }
    explicit operator bool() const noexcept { return bool(m_value); }
    const T &operator*() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T *operator->() const { return m_value.get(); }
    const T &value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    template<typename U>
    T value_or(U &&fallback) const
    {
        return m_value ? *m_value : T(std::forward<U>(fallback));
    }
    void reset() noexcept { m_value.reset(); }
    template<typename... Args>
    T &emplace(Args &&...args)
    {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }

    // The value as a plain optional (what callers outside the entry take).
    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const BoxedOptional &a, const BoxedOptional &b)
    {
        if (!a.m_value || !b.m_value)
            return !a.m_value && !b.m_value;
        return *a.m_value == *b.m_value;
    }
    friend bool operator==(const BoxedOptional &a, std::nullopt_t) noexcept { return !a.m_value; }
    friend bool operator==(const BoxedOptional &a, const T &b) { return a.m_value && *a.m_value == b; }

private:
    std::unique_ptr<T> m_value;
};

namespace json {
// Writes the key only when the value is present, as for std::optional.
template<typename T>
void put(QJsonObject &object, const QString &key, const BoxedOptional<T> &value)
{
    if (value)
        object.insert(key, encodeValue(*value));
}
} // namespace json

} // namespace murvane
