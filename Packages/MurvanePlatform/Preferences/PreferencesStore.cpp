// The standard preferences store and the in-memory store.
#include "PreferencesStore.h"

#include <atomic>

namespace murvane {

namespace {
std::atomic<PreferencesStore *> g_standardPreferences{nullptr};
}

PreferencesStore &PreferencesStore::standard()
{
    if (PreferencesStore *store = g_standardPreferences.load(std::memory_order_acquire))
        return *store;
    // Until the file-backed store is installed at start-up, values live in memory.
    static MemoryPreferencesStore fallback;
    return fallback;
}

void PreferencesStore::setStandard(PreferencesStore *store)
{
    g_standardPreferences.store(store, std::memory_order_release);
}

QVariant MemoryPreferencesStore::value(const QString &key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

void MemoryPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeValue(key);
        return;
    }
    auto it = m_values.find(key);
    if (it != m_values.end() && it->second == value && it->second.metaType() == value.metaType())
        return;
    m_values[key] = value;
    Q_EMIT valueChanged(key);
}

void MemoryPreferencesStore::removeValue(const QString &key)
{
    if (m_values.erase(key) > 0)
        Q_EMIT valueChanged(key);
}

QStringList MemoryPreferencesStore::keys() const
{
    QStringList keys;
    for (const auto &entry : m_values)
        keys.append(entry.first);
    return keys;
}

} // namespace murvane
