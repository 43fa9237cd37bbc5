// Key observers and realm-wide removal on the preferences store.
#include "MurvaneDefaults/UserDefaults.h"

namespace murvane {

// Reports changes of one stored key to a block and removes stored keys by realm. A KeyObserver
// remembers the key's value when built and connects to the store's change signal. Each change of
// its key reads the new value, reports it and keeps it as the next "old".
KeyObserver::KeyObserver(PreferencesStore &defaults, QString key, KeyValueObservingOptions options, Block block)
    : m_defaults(&defaults)
    , m_key(std::move(key))
    , m_options(options)
    , m_block(std::move(block))
    , m_lastValue(defaults.value(m_key))
{
    m_connection = connect(&defaults, &PreferencesStore::valueChanged, this, &KeyObserver::storeDidChange,
                           Qt::DirectConnection);
    // This first call never carries "old", even when oldValue was asked for.
    if (m_options.testFlag(KeyValueObservingOption::initial) && m_block) {
        QVariantMap change{{QStringLiteral("kind"), 1}};
        if (m_options.testFlag(KeyValueObservingOption::newValue) && m_lastValue.isValid())
            change.insert(QStringLiteral("new"), m_lastValue);
        m_block(defaults, m_key, change);
    }
}

KeyObserver::~KeyObserver()
{
    disconnect(m_connection);
}

void KeyObserver::storeDidChange(const QString &key)
{
    // The guarded pointer is null once the store is destroyed.
    if (key != m_key || !m_defaults)
        return;
    const QVariant current = m_defaults->value(m_key);
    QVariantMap change{{QStringLiteral("kind"), 1}};
    if (m_options.testFlag(KeyValueObservingOption::newValue) && current.isValid())
        change.insert(QStringLiteral("new"), current);
    if (m_options.testFlag(KeyValueObservingOption::oldValue) && m_lastValue.isValid())
        change.insert(QStringLiteral("old"), m_lastValue);
    // Updated before the block runs, so a block that writes the key again gets the right "old":
    // after 1 to 2, a nested write of 3 reports 2.
    m_lastValue = current;
    if (m_block)
        m_block(*m_defaults, m_key, change);
}

std::unique_ptr<KeyObserver> observe(PreferencesStore &defaults, const QString &key, KeyValueObservingOptions options,
                                     KeyObserver::Block block)
{
    return std::make_unique<KeyObserver>(defaults, key, options, std::move(block));
}

std::unique_ptr<KeyObserver> observe(PreferencesStore &defaults, const UserDefaultsKey &key, const UserDefaultsRealm &realm,
                                     KeyValueObservingOptions options, KeyObserver::Block block)
{
    return observe(defaults, realm.key(key), options, std::move(block));
}

void removeValue(PreferencesStore &defaults, const UserDefaultsKey &key, const UserDefaultsRealm &realm)
{
    defaults.removeValue(realm.key(key));
}

void removeAllValues(PreferencesStore &defaults, const UserDefaultsRealm &realm)
{
    // The separator belongs to the prefix: realm "home" matches "home_sidebarShown" but not
    // "homepage_x".
    const QString prefix = realm.rawValue + QLatin1Char('_');
    for (const QString &key : defaults.keys()) {
        if (key.startsWith(prefix, Qt::CaseSensitive))
            defaults.removeValue(key);
    }
}

} // namespace murvane
