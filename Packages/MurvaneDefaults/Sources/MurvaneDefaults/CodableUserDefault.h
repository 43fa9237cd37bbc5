// Preferences stored as JSON data under a plain key, with a process-wide cache of decoded values,
// and the KeyValueStorage interface over the preferences store.
#pragma once

#include "MurvaneDefaults/UserDefaults.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QHash>
#include <QMetaType>

#include <any>
#include <exception>
#include <mutex>

namespace murvane {

// Encoding a value that JSON cannot hold (a non-finite number).
using EncodingError = json::EncodingError;

namespace codable {

template<typename T>
T decode(const json::Decoder &decoder);

template<typename T>
struct IsQList : std::false_type
{
};
template<typename T>
struct IsQList<QList<T>> : std::true_type
{
    using type = T;
};

template<typename T>
T decode(const json::Decoder &decoder)
{
    if constexpr (IsOptional<T>::value) {
        if (decoder.isNull())
            return std::nullopt;
        return decode<typename IsOptional<T>::type>(decoder);
    } else if constexpr (IsQList<T>::value && !std::is_same_v<T, QByteArray>) {
        T values;
        for (const json::Decoder &element : decoder.elements())
            values.append(decode<typename IsQList<T>::type>(element));
        return values;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return decode<QList<QString>>(decoder);
    } else {
        return decoder.decode<T>();
    }
}

template<typename T>
QJsonValue encode(const T &value)
{
    if constexpr (IsOptional<T>::value) {
        return value ? encode(*value) : QJsonValue(QJsonValue::Null);
    } else if constexpr ((IsQList<T>::value && !std::is_same_v<T, QByteArray>) || std::is_same_v<T, QStringList>) {
        QJsonArray array;
        for (const auto &element : value)
            array.append(encode(element));
        return array;
    } else {
        return json::encodeValue(value);
    }
}

// JSON text of a value, as a JSON encoder writes it (top-level texts and numbers included).
// Throws EncodingError for values JSON cannot hold.
QByteArray toData(const QJsonValue &value);

} // namespace codable

// The process-wide cache of the last value read or written through any CodableUserDefault, by key
// alone (two entries with one key on different stores share a slot).
class CodableUserDefaultsCache
{
public:
    static CodableUserDefaultsCache &shared();

    std::optional<std::any> value(const QString &key) const;
    void setValue(const QString &key, std::any value);

private:
    mutable std::mutex m_lock;
    QHash<QString, std::any> m_values;
};

namespace codableDefault {
void logFailure(const char *reason, const QString &typeName, const std::exception &error, const Log::Submission &fingerprint,
                const std::source_location &location);
}

template<typename Value>
class CodableUserDefault
{
public:
    CodableUserDefault(QString key, Value defaultValue, PreferencesStore *storage = nullptr)
        : key(std::move(key)), defaultValue(std::move(defaultValue)), storage(storage)
    {
    }

    // Failures are reported from here, so their domain is this module's (unknown).
    Value wrappedValue() const
    {
        auto &cache = CodableUserDefaultsCache::shared();
        if (auto cached = cache.value(key)) {
            if (const Value *value = std::any_cast<Value>(&*cached))
                return *value;
        }
        const QVariant object = resolvedStore(storage).value(key);
        if (object.metaType().id() != QMetaType::QByteArray) {
            cache.setValue(key, defaultValue);
            return defaultValue;
        }
        try {
            Value decoded = codable::decode<Value>(json::Decoder::parseValue(object.toByteArray()));
            cache.setValue(key, decoded);
            return decoded;
        } catch (const std::exception &error) {
            codableDefault::logFailure("Cannot decode user defaults", typeName(), error,
                                       {"kit", "userDefault", "decode", "wrappedValue"}, std::source_location::current());
            return defaultValue;
        }
    }

    void setWrappedValue(const Value &newValue)
    {
        QByteArray data;
        try {
            data = codable::toData(codable::encode(newValue));
        } catch (const std::exception &error) {
            codableDefault::logFailure("Cannot encode user defaults", typeName(), error,
                                       {"kit", "userDefault", "encode", "wrappedValue"}, std::source_location::current());
            return;
        }
        resolvedStore(storage).setValue(key, data);
        CodableUserDefaultsCache::shared().setValue(key, newValue);
    }

    QString key;
    Value defaultValue;
    PreferencesStore *storage = nullptr;

private:
    static QString typeName() { return QString::fromLatin1(QMetaType::fromType<Value>().name()); }
};

// A key-value store. The preferences store implements it through PreferencesKeyValueStorage.
class KeyValueStorage
{
public:
    virtual ~KeyValueStorage() = default;

    virtual void setValue(const QVariant &value, const QString &key) = 0;
    virtual QVariant object(const QString &key) const = 0;
    virtual void removeValue(const QString &key) = 0;

    // Stores the JSON data of a value; throws EncodingError (and stores nothing) when it cannot
    // be encoded.
    template<typename T>
    void setEncodedValue(const T &value, const QString &key)
    {
        setValue(codable::toData(codable::encode(value)), key);
    }

    // The stored object as T; nothing when absent or of another type.
    template<typename T>
    std::optional<T> value(const QString &key) const
    {
        return PropertyListValue<T>::fromVariant(object(key));
    }

    // Nothing when absent; a stored object that is not data throws dataCorrupted; the data's
    // decoding errors are passed on.
    template<typename T>
    std::optional<T> decodedValue(const QString &key) const
    {
        const QVariant stored = object(key);
        if (!stored.isValid())
            return std::nullopt;
        if (stored.metaType().id() != QMetaType::QByteArray)
            throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, {},
                                      QStringLiteral("Stored value is in wrong format. Expected Data format."));
        return codable::decode<T>(json::Decoder::parseValue(stored.toByteArray()));
    }
};

class PreferencesKeyValueStorage final : public KeyValueStorage
{
public:
    explicit PreferencesKeyValueStorage(PreferencesStore *storage = nullptr) : m_storage(storage) {}

    void setValue(const QVariant &value, const QString &key) override { resolvedStore(m_storage).setValue(key, value); }
    QVariant object(const QString &key) const override { return resolvedStore(m_storage).value(key); }
    void removeValue(const QString &key) override { resolvedStore(m_storage).removeValue(key); }

private:
    PreferencesStore *m_storage;
};

} // namespace murvane
