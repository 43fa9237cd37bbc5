// Typed preferences: keys grouped in realms, entries read with a default and written or removed on
// assignment, observers of one stored key, and removal of a whole realm.
//
//   inline const UserDefaultsRealm homeRealm("home");
//   UserDefaultsValue<bool> sidebarShown("sidebarShown", homeRealm, true);
//   if (sidebarShown.value()) ...;  sidebarShown.setValue(false);   // stored as "home_sidebarShown"
#pragma once

#include "MurvaneDefaults/PropertyListValue.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QFlags>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace murvane {

struct UserDefaultsKey
{
    QString rawValue;

    UserDefaultsKey(const char *raw) : rawValue(QString::fromUtf8(raw)) {}
    explicit UserDefaultsKey(QString raw) : rawValue(std::move(raw)) {}
    friend bool operator==(const UserDefaultsKey &, const UserDefaultsKey &) = default;
};
inline size_t qHash(const UserDefaultsKey &key, size_t seed = 0) { return qHash(key.rawValue, seed); }

struct UserDefaultsRealm
{
    QString rawValue;

    UserDefaultsRealm(const char *raw) : rawValue(QString::fromUtf8(raw)) {}
    explicit UserDefaultsRealm(QString raw) : rawValue(std::move(raw)) {}
    friend bool operator==(const UserDefaultsRealm &, const UserDefaultsRealm &) = default;

    // The stored key of an entry of this realm: the realm, "_" and the key, nothing escaped.
    QString key(const UserDefaultsKey &key) const { return rawValue + QLatin1Char('_') + key.rawValue; }
};
inline size_t qHash(const UserDefaultsRealm &realm, size_t seed = 0) { return qHash(realm.rawValue, seed); }

// A store given as null is the standard store at the moment of use, so entries declared before the
// application (or a test) installs its store use that store.
inline PreferencesStore &resolvedStore(PreferencesStore *storage)
{
    return storage ? *storage : PreferencesStore::standard();
}

template<typename Value>
using UnwrappedOptional = typename std::conditional_t<IsOptional<Value>::value, IsOptional<Value>, std::type_identity<Value>>::type;

// The shared shape of the typed entries: a stored key of a realm, a default, and a Bridge that reads
// a stored object (`read`: the value, or nothing for "use the default") and writes a present value.
// Writing an empty optional removes the stored key.
template<typename Value, typename Bridge>
class RealmEntry
{
public:
    RealmEntry(UserDefaultsKey key, UserDefaultsRealm realm, Value defaultValue, PreferencesStore *storage = nullptr)
        : key(std::move(key)), realm(std::move(realm)), defaultValue(std::move(defaultValue)), storage(storage)
    {
    }
    // Optional values only: no value is the default.
    RealmEntry(UserDefaultsKey key, UserDefaultsRealm realm, PreferencesStore *storage = nullptr)
        requires IsOptional<Value>::value
        : key(std::move(key)), realm(std::move(realm)), defaultValue(std::nullopt), storage(storage)
    {
    }

    Value value() const
    {
        if (auto read = Bridge::read(resolvedStore(storage).value(realm.key(key))))
            return *read;
        return defaultValue;
    }

    void setValue(const Value &newValue)
    {
        PreferencesStore &store = resolvedStore(storage);
        if constexpr (IsOptional<Value>::value) {
            if (!newValue) {
                store.removeValue(realm.key(key));
                return;
            }
            store.setValue(realm.key(key), Bridge::write(*newValue));
        } else {
            store.setValue(realm.key(key), Bridge::write(newValue));
        }
    }

    UserDefaultsKey key;
    UserDefaultsRealm realm;
    Value defaultValue;
    PreferencesStore *storage = nullptr;
};

template<typename Value>
struct PropertyListBridge
{
    using Stored = UnwrappedOptional<Value>;
    static std::optional<Value> read(const QVariant &object)
    {
        // For an optional entry an absent key is no value; the default only covers a wrong type.
        if constexpr (IsOptional<Value>::value) {
            if (!object.isValid())
                return Value(std::nullopt);
        }
        if (auto cast = PropertyListValue<Stored>::fromVariant(object))
            return Value(std::move(*cast));
        return std::nullopt;
    }
    static QVariant write(const Stored &value) { return PropertyListValue<Stored>::toVariant(value); }
};

template<typename Value>
struct RawValueBridge
{
    using Enum = UnwrappedOptional<Value>;
    using Raw = typename RawRepresentable<Enum>::RawValue;
    // Absent, another type or a raw value that names no value: the default (the object stays).
    static std::optional<Value> read(const QVariant &object)
    {
        if (auto value = initRawValueOrNil<Enum>(PropertyListValue<Raw>::fromVariant(object)))
            return Value(*value);
        return std::nullopt;
    }
    static QVariant write(const Enum &value) { return PropertyListValue<Raw>::toVariant(RawRepresentable<Enum>::rawValue(value)); }
};

// An entry whose value the store holds directly (or an optional of such a value).
template<typename Value>
class UserDefaultsValue : public RealmEntry<Value, PropertyListBridge<Value>>
{
public:
    using RealmEntry<Value, PropertyListBridge<Value>>::RealmEntry;
};

// An entry stored as the raw value of an enumeration (or an optional of one). A stored raw value that
// names no value reads as the default and stays stored.
template<typename Value>
class UserDefaultsRawRepresentable : public RealmEntry<Value, RawValueBridge<Value>>
{
public:
    using RealmEntry<Value, RawValueBridge<Value>>::RealmEntry;
};

// What an observer's change dictionary carries: "kind" (1, a setting) always, "new" and "old" when
// asked for and present. `initial` calls the block once at registration.
enum class KeyValueObservingOption { newValue = 0x01, oldValue = 0x02, initial = 0x04 };
Q_DECLARE_FLAGS(KeyValueObservingOptions, KeyValueObservingOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(KeyValueObservingOptions)

// Observes one stored key of one store while it lives; destroying it ends the observation. Its
// block runs on the thread on which the store reports the change, only for its own key.
class KeyObserver : public QObject
{
    Q_OBJECT

public:
    using Block = std::function<void(PreferencesStore &defaults, const QString &key, const QVariantMap &change)>;

    KeyObserver(PreferencesStore &defaults, QString key, KeyValueObservingOptions options, Block block);
    ~KeyObserver() override;

    QString key() const { return m_key; }

private:
    void storeDidChange(const QString &key);

    QPointer<PreferencesStore> m_defaults;
    QString m_key;
    KeyValueObservingOptions m_options;
    Block m_block;
    QVariant m_lastValue;
    QMetaObject::Connection m_connection;
};

// Store operations (additions of the preferences store).
std::unique_ptr<KeyObserver> observe(PreferencesStore &defaults, const QString &key, KeyValueObservingOptions options,
                                     KeyObserver::Block block);
std::unique_ptr<KeyObserver> observe(PreferencesStore &defaults, const UserDefaultsKey &key, const UserDefaultsRealm &realm,
                                     KeyValueObservingOptions options, KeyObserver::Block block);
void removeValue(PreferencesStore &defaults, const UserDefaultsKey &key, const UserDefaultsRealm &realm);
// Removes every key that begins with the realm's raw value and "_".
void removeAllValues(PreferencesStore &defaults, const UserDefaultsRealm &realm);

} // namespace murvane
