// A typed key-value cache in memory, safe to use from any thread. Entries stay until removed.
#pragma once

#include <QHash>

#include <mutex>
#include <optional>
#include <utility>

namespace murvane {

template<typename Key, typename Value>
class InMemoryCache
{
public:
    void insert(const Value &value, const Key &key)
    {
        std::lock_guard lock(m_mutex);
        m_entries.insert(key, value);
    }
    std::optional<Value> value(const Key &key) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.constFind(key);
        return it == m_entries.constEnd() ? std::nullopt : std::optional<Value>(*it);
    }
    void removeValue(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        m_entries.remove(key);
    }
    void removeAll()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }
    // Writing nothing removes the key.
    void set(const Key &key, const std::optional<Value> &value)
    {
        if (value)
            insert(*value, key);
        else
            removeValue(key);
    }
    // Reads, lets the caller change the optional value, and writes it back by the rules of set().
    // The change runs without the lock, so it may use the cache itself; like separate reads and
    // writes, it is not atomic against other threads.
    template<typename Change>
    void modify(const Key &key, Change &&change)
    {
        std::optional<Value> current = value(key);
        std::forward<Change>(change)(current);
        set(key, current);
    }

private:
    mutable std::mutex m_mutex;
    QHash<Key, Value> m_entries;
};

// Builds a list from parts: single elements, optional elements (absent ones add nothing) and
// ranges of elements, in order.
template<typename E, typename... Parts>
QList<E> buildList(const Parts &...parts)
{
    QList<E> result;
    const auto add = [&result](const auto &part) {
        using Part = std::decay_t<decltype(part)>;
        if constexpr (std::is_convertible_v<Part, E>) {
            result.append(E(part));
        } else if constexpr (std::is_same_v<Part, std::optional<E>>) {
            if (part)
                result.append(*part);
        } else {
            for (const auto &element : part)
                result.append(E(element));
        }
    };
    (add(parts), ...);
    return result;
}

} // namespace murvane
