// Developer switches kept in the standard preferences store under plain keys.
//
//   if (DebugPreferences::stagingEnvironment().value() == "dev") ...
#pragma once

#include "MurvaneDefaults/PropertyListValue.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QDataStream>
#include <QIODevice>

namespace murvane {

// A value kept under one key of the standard store, read with a default.
template<typename V>
class ValueStoring
{
public:
    using Value = V;
    virtual ~ValueStoring() = default;

    virtual QString key() const = 0;
    virtual Value defaultValue() const = 0;
    virtual void save(const Value &value) = 0;
    virtual Value load() const = 0;
    virtual void remove() = 0;
};

// A value the store holds directly; anything else stored under the key reads as the default.
template<typename V>
    requires PropertyListStorable<V> && std::equality_comparable<V>
class UserDefaultsPrimitiveValue : public ValueStoring<V>
{
public:
    UserDefaultsPrimitiveValue(QString key, V defaultValue) : m_key(std::move(key)), m_defaultValue(std::move(defaultValue)) {}

    QString key() const override { return m_key; }
    V defaultValue() const override { return m_defaultValue; }
    void save(const V &value) override { PreferencesStore::standard().setValue(m_key, PropertyListValue<V>::toVariant(value)); }
    V load() const override
    {
        return PropertyListValue<V>::fromVariant(PreferencesStore::standard().value(m_key)).value_or(m_defaultValue);
    }
    void remove() override { PreferencesStore::standard().removeValue(m_key); }

private:
    QString m_key;
    V m_defaultValue;
};

// An object stored as an archive (its QDataStream form) in data; no value removes the key. An
// archive that does not read back completely reads as the default.
template<typename V>
    requires requires(QDataStream &stream, V &in, const V &out) {
        stream << out;
        stream >> in;
    }
class UserDefaultsArchivedValue : public ValueStoring<std::optional<V>>
{
public:
    UserDefaultsArchivedValue(QString key, std::optional<V> defaultValue)
        : m_key(std::move(key)), m_defaultValue(std::move(defaultValue))
    {
    }

    QString key() const override { return m_key; }
    std::optional<V> defaultValue() const override { return m_defaultValue; }

    void save(const std::optional<V> &value) override
    {
        if (!value) {
            remove();
            return;
        }
        QByteArray archive;
        QDataStream stream(&archive, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_4);
        stream << *value;
        if (stream.status() != QDataStream::Ok) {
            remove();
            return;
        }
        PreferencesStore::standard().setValue(m_key, archive);
    }

    std::optional<V> load() const override
    {
        const QVariant stored = PreferencesStore::standard().value(m_key);
        if (stored.metaType().id() != QMetaType::QByteArray)
            return m_defaultValue;
        const QByteArray archive = stored.toByteArray();
        QDataStream stream(archive);
        stream.setVersion(QDataStream::Qt_6_4);
        V value{};
        stream >> value;
        if (stream.status() != QDataStream::Ok || !stream.atEnd())
            return m_defaultValue;
        return value;
    }

    void remove() override { PreferencesStore::standard().removeValue(m_key); }

private:
    QString m_key;
    std::optional<V> m_defaultValue;
};

template<typename Store>
class DebugPreference
{
public:
    using Value = typename Store::Value;

    explicit DebugPreference(Store underlyingPreference) : m_underlyingPreference(std::move(underlyingPreference)) {}
    virtual ~DebugPreference() = default;

    QString key() const { return m_underlyingPreference.key(); }
    bool isDefaultValue() const { return value() == m_underlyingPreference.defaultValue(); }
    Value value() const { return m_underlyingPreference.load(); }
    void setValue(const Value &value) { m_underlyingPreference.save(value); }
    // One load, then one save of the changed value.
    template<typename F>
    void modify(F &&change)
    {
        Value value = m_underlyingPreference.load();
        change(value);
        m_underlyingPreference.save(value);
    }
    void reset() { m_underlyingPreference.remove(); }

    const Store &underlyingPreference() const { return m_underlyingPreference; }

private:
    Store m_underlyingPreference;
};

class BoolDebugPreference : public DebugPreference<UserDefaultsPrimitiveValue<bool>>
{
public:
    using DebugPreference::DebugPreference;
};
class StringDebugPreference : public DebugPreference<UserDefaultsPrimitiveValue<QString>>
{
public:
    using DebugPreference::DebugPreference;
};
class IntegerDebugPreference : public DebugPreference<UserDefaultsPrimitiveValue<qint64>>
{
public:
    using DebugPreference::DebugPreference;
};

namespace DebugPreferences {
// "stagingEnvironment", default "prod": the backend environment ("prod", "dev" or "local"; readers
// treat any other text as "prod").
StringDebugPreference &stagingEnvironment();
} // namespace DebugPreferences

} // namespace murvane
