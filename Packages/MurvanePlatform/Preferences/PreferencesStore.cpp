// The standard preferences store and the in-memory store.
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include "MurvanePlatform/Shared/SharedService.h"

#include <cmath>

namespace murvane {

namespace {
SharedService<PreferencesStore> g_standardPreferences;
}

PreferencesStore &PreferencesStore::standard()
{
    // Until the file-backed store is installed at start-up, values live in memory.
    return g_standardPreferences.get<MemoryPreferencesStore>();
}

void PreferencesStore::setStandard(PreferencesStore *store)
{
    g_standardPreferences.install(store);
}

// Decides whether a write counts as a change: the setters here skip storing and signalling when it
// returns true. Lists and maps recurse, so these rules hold at every depth.
bool preferenceValuesEqual(const QVariant &a, const QVariant &b)
{
    // QVariant's own == converts between numeric types, so without this check an integer 3 would
    // equal a double 3.0 and replacing one with the other would be dropped.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!preferenceValuesEqual(la[i], lb[i]))
                return false;
        }
        return true;
    }
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        // With equal sizes, finding every key of one map in the other proves the key sets match,
        // so no reverse pass is needed.
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            auto other = mb.constFind(it.key());
            if (other == mb.cend() || !preferenceValuesEqual(it.value(), other.value()))
                return false;
        }
        return true;
    }
    if (a.metaType().id() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN is unequal to itself under ==; without the second test, storing NaN over NaN would
        // signal a change each time.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a == b;
}

QVariant MemoryPreferencesStore::value(const QString &key) const
{
    std::lock_guard guard(m_lock);
    auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

void MemoryPreferencesStore::setValue(const QString &key, const QVariant &value)
{
    // An invalid value means removal. removeValue takes m_lock itself, so it is called before the
    // guard exists.
    if (!value.isValid()) {
        removeValue(key);
        return;
    }
    {
        std::lock_guard guard(m_lock);
        auto it = m_values.find(key);
        if (it != m_values.end() && preferenceValuesEqual(it->second, value))
            return;
        m_values[key] = value;
    }
    // Emitted after the lock is released, so a directly connected slot can call back into the
    // store.
    Q_EMIT valueChanged(key);
}

void MemoryPreferencesStore::removeValue(const QString &key)
{
    {
        std::lock_guard guard(m_lock);
        if (m_values.erase(key) == 0)
            return;
    }
    Q_EMIT valueChanged(key);
}

QStringList MemoryPreferencesStore::keys() const
{
    std::lock_guard guard(m_lock);
    QStringList keys;
    for (const auto &entry : m_values)
        keys.append(entry.first);
    return keys;
}

bool MemoryPreferencesStore::transaction(const std::function<void(QVariantMap &values)> &body)
{
    QStringList changed;
    {
        std::lock_guard guard(m_lock);
        QVariantMap values;
        for (const auto &[key, value] : m_values)
            values.insert(key, value);
        // Edits a copy while m_lock is held: an exception from the body leaves m_values untouched,
        // and the body must not call this store.
        body(values);
        // Removals come first, then additions and replacements. From {a: 1, b: 2}, a body that
        // removes a, sets b to 2 again and adds c reports a, then c.
        for (auto it = m_values.begin(); it != m_values.end();) {
            if (!values.contains(it->first) || !values.value(it->first).isValid()) {
                changed.append(it->first);
                it = m_values.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Keeps a new key with an invalid value from being stored and listed by keys().
            if (!it.value().isValid())
                continue;
            auto current = m_values.find(it.key());
            if (current != m_values.end() && preferenceValuesEqual(current->second, it.value()))
                continue;
            m_values[it.key()] = it.value();
            changed.append(it.key());
        }
    }
    for (const QString &key : std::as_const(changed))
        Q_EMIT valueChanged(key);
    return true;
}

} // namespace murvane
