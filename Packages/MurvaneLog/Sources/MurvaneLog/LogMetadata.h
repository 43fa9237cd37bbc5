// Ordered key-value details of log events, errors and traces.
#pragma once

#include "MurvaneLog/LogMessage.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace murvane::Log {

class Metadata;
class MetadataValue;

using MetadataList = QList<MetadataValue>;

// One value: text, message (keeps its masks), date, URL, number, bool, bytes, nested metadata, a
// list of values, or any other QVariant (lists, string-keyed maps, points, sizes, rectangles).
class MetadataValue
{
public:
    using Storage = std::variant<QString, Message, QDateTime, QUrl, qint64, double, bool, QByteArray,
                                 std::shared_ptr<const Metadata>, std::shared_ptr<const MetadataList>, QVariant>;

    MetadataValue(const char *text)
        : m_value(QString::fromUtf8(text))
    {
    }
    MetadataValue(QString text)
        : m_value(std::move(text))
    {
    }
    MetadataValue(Message message)
        : m_value(std::move(message))
    {
    }
    MetadataValue(QDateTime date)
        : m_value(std::move(date))
    {
    }
    MetadataValue(QUrl url)
        : m_value(std::move(url))
    {
    }
    MetadataValue(int number)
        : m_value(qint64(number))
    {
    }
    MetadataValue(unsigned number)
        : m_value(qint64(number))
    {
    }
    MetadataValue(long number)
        : m_value(qint64(number))
    {
    }
    MetadataValue(long long number)
        : m_value(qint64(number))
    {
    }
    // Values above the signed 64-bit range are kept unsigned.
    MetadataValue(unsigned long number)
        : MetadataValue(static_cast<unsigned long long>(number))
    {
    }
    MetadataValue(unsigned long long number);
    // Kept as the double of the float's shortest decimal text, so 0.1f reads 0.1 and not
    // 0.100000001490116.
    MetadataValue(float number);
    MetadataValue(double number)
        : m_value(number)
    {
    }
    MetadataValue(bool flag)
        : m_value(flag)
    {
    }
    MetadataValue(QByteArray data)
        : m_value(std::move(data))
    {
    }
    MetadataValue(const Metadata &nested);
    MetadataValue(MetadataList list);
    MetadataValue(const QStringList &list);
    MetadataValue(QVariant other)
        : m_value(std::move(other))
    {
    }

    const Metadata *nested() const;
    // The value when it is stored as exactly T (an integer is not read back as a double).
    template<typename T>
    std::optional<T> as() const
    {
        if (const T *value = std::get_if<T>(&m_value))
            return *value;
        return std::nullopt;
    }
    // The text form used in rendered metadata; with redaction masked fragments show their masks.
    QString text(bool redacted) const;
    // The serialised form for report payloads (strings, numbers, dates, lists, string-keyed maps);
    // nothing when the value cannot be serialised (an empty key inside a map, a failing element).
    std::optional<QVariant> serializedValue(bool redacted) const;
    // serializedValue(true), or an invalid QVariant when that fails.
    QVariant toVariant() const;

private:
    Storage m_value;
};

class Metadata
{
public:
    enum class PreferredSource { original, last };
    // The standard keys.
    enum class Key {
        failureReason,
        domain,
        timestamp,
        location,
        helpAnchor,
        recoverySuggestion,
        underlyingError,
        codingPath,
        codingKey,
        codingExpectedType,
        codingValue,
        nsUserInfo,
    };
    using Entry = std::pair<QString, MetadataValue>;
    using ShouldReplace
            = std::function<bool(const QString &key, const MetadataValue &current, const MetadataValue &incoming)>;

    Metadata() = default;
    Metadata(std::initializer_list<Entry> entries);

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    qsizetype count() const { return m_entries.size(); }
    void reserveCapacity(qsizetype count) { m_entries.reserve(count); }
    const QList<Entry> &entries() const { return m_entries; }
    const MetadataValue *value(const QString &key) const;
    const MetadataValue *value(Key key) const;
    bool contains(const QString &key) const { return value(key) != nullptr; }
    template<typename T>
    std::optional<T> get(const QString &key) const
    {
        const MetadataValue *found = value(key);
        return found ? found->as<T>() : std::nullopt;
    }

    // A new key is appended; an existing key keeps its place and takes the new value.
    void set(const QString &key, MetadataValue value);
    void set(Key key, MetadataValue value);
    // An absent value removes the entry.
    template<typename T>
    void set(const QString &key, const std::optional<T> &value)
    {
        if (value)
            set(key, MetadataValue(*value));
        else
            remove(key);
    }
    void remove(const QString &key);
    void removeValue(const QString &key) { remove(key); }

    void merge(const Metadata &other, PreferredSource preferred);
    void merge(const QMap<QString, QString> &strings, PreferredSource preferred);
    void merge(const QList<Entry> &entries, PreferredSource preferred);
    // For a key already present the callback decides; its exception stops the merge there.
    void merge(const Metadata &other, const ShouldReplace &shouldReplace);

    // The callback's results for the entries in order; an exception ends the walk.
    template<typename F>
    auto map(F &&callback) const
    {
        QList<std::invoke_result_t<F, const QString &, const MetadataValue &>> results;
        for (const auto &[key, value] : m_entries)
            results.append(callback(key, value));
        return results;
    }
    // As map(), leaving out absent results.
    template<typename F>
    auto compactMap(F &&callback) const
    {
        QList<typename std::invoke_result_t<F, const QString &, const MetadataValue &>::value_type> results;
        for (const auto &[key, value] : m_entries) {
            if (auto result = callback(key, value))
                results.append(std::move(*result));
        }
        return results;
    }

    // Every entry serialised with the given redaction; entries that fail are left out.
    QVariantMap serializedValue(bool redacted) const;
    // The redacted serialised form, nothing when the metadata is empty.
    std::optional<QVariantMap> serializedDictionary() const;
    // One line per entry: `indentation` tabs, key, ": ", value; nested metadata on the following
    // lines one tab deeper. With redaction, "Code location" entries are skipped (at every depth)
    // and masks applied. Nothing when the metadata is empty.
    std::optional<QString> rendered(int indentation, bool redacted) const;
    QString text(int indentation, bool redacted) const { return rendered(indentation, redacted).value_or(QString()); }

private:
    QList<Entry> m_entries;
};

// Anything that can describe itself as metadata (errors among them).
class LogMetadataGenerator
{
public:
    virtual ~LogMetadataGenerator() = default;
    virtual Metadata metadata() const = 0;
};

} // namespace murvane::Log

namespace murvane {
MURVANE_ENUM_TABLE(Log::Metadata::Key, {Log::Metadata::Key::failureReason, "Reason"},
                   {Log::Metadata::Key::domain, "Domain"}, {Log::Metadata::Key::timestamp, "Time"},
                   {Log::Metadata::Key::location, "Code location"}, {Log::Metadata::Key::helpAnchor, "Help"},
                   {Log::Metadata::Key::recoverySuggestion, "Recovery"},
                   {Log::Metadata::Key::underlyingError, "Underlying"}, {Log::Metadata::Key::codingPath, "Coding path"},
                   {Log::Metadata::Key::codingKey, "Coding key"},
                   {Log::Metadata::Key::codingExpectedType, "Coding expected type"},
                   {Log::Metadata::Key::codingValue, "Coding value"}, {Log::Metadata::Key::nsUserInfo, "User info"})
} // namespace murvane

namespace murvane::Log {

inline const MetadataValue *Metadata::value(Key key) const
{
    return value(rawValue(key));
}

inline void Metadata::set(Key key, MetadataValue value)
{
    set(rawValue(key), std::move(value));
}

} // namespace murvane::Log
