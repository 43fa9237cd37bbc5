// Small string and optional helpers used throughout the system, and two wrappers that normalise
// empty strings.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <utility>

namespace murvane {

// The text of a compile-time constant string (file and function names, trace names).
inline QString fromStaticString(const char *text)
{
    return QString::fromUtf8(text);
}

// The value of an optional that is present by construction. An absent value is a programming error:
// it throws std::invalid_argument "Optional value was nil in <file>, at line <n>[. Hint: <hint>]".
template<typename T>
T unwrap(std::optional<T> value, const std::function<std::optional<QString>()> &hint = {},
         std::source_location location = std::source_location::current())
{
    if (value)
        return std::move(*value);
    QString reason = QStringLiteral("Optional value was nil in ") + QString::fromUtf8(location.file_name())
            + QStringLiteral(", at line ") + QString::number(location.line());
    if (hint) {
        if (std::optional<QString> text = hint())
            reason += QStringLiteral(". Hint: ") + *text;
    }
    throw std::invalid_argument(reason.toStdString());
}

// True when absent, otherwise the predicate's answer (its exception is passed on).
template<typename T, typename Predicate>
bool isNilOr(const std::optional<T> &value, Predicate &&predicate)
{
    return !value || std::forward<Predicate>(predicate)(*value);
}

template<typename C>
bool isNilOrEmpty(const std::optional<C> &value)
{
    return !value || value->isEmpty();
}

template<typename C>
std::optional<qsizetype> count(const std::optional<C> &value)
{
    if (!value)
        return std::nullopt;
    return qsizetype(value->size());
}

inline QString orEmpty(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// A value that must not be empty when read through wrappedValue().
template<typename C = QString>
class Filled
{
public:
    Filled(C value)
        : m_value(std::move(value))
    {
    }
    Filled(const char *literal) requires std::is_same_v<C, QString> : m_value(QString::fromUtf8(literal)) {}

    const C &value() const { return m_value; }
    // Reading an empty value is a programming error and stops the program.
    const C &wrappedValue() const
    {
        if (m_value.isEmpty())
            qFatal("String cannot be empty");
        return m_value;
    }
    void setWrappedValue(C value) { m_value = std::move(value); }
    std::optional<C> nonEmptyValue() const { return m_value.isEmpty() ? std::nullopt : std::optional<C>(m_value); }

private:
    C m_value;
};

// An optional value that reads as absent when empty.
template<typename C = QString>
class NilOnEmpty
{
public:
    NilOnEmpty(std::optional<C> value = std::nullopt)
        : m_value(std::move(value))
    {
    }
    NilOnEmpty(const char *literal) requires std::is_same_v<C, QString> : m_value(QString::fromUtf8(literal)) {}

    const std::optional<C> &value() const { return m_value; }
    std::optional<C> wrappedValue() const { return isNilOrEmpty(m_value) ? std::nullopt : m_value; }
    void setWrappedValue(std::optional<C> value) { m_value = std::move(value); }

private:
    std::optional<C> m_value;
};

} // namespace murvane
