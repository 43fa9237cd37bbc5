// Ordered key-value details of log events and errors.
#pragma once

#include "MurvaneLog/LogMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <utility>
#include <variant>

namespace murvane::Log {

class Metadata;

// One value: text, message (keeps its masks), date, URL, number, bool, nested metadata, or any
// other QVariant (written by its text form).
class MetadataValue
{
public:
    using Storage = std::variant<QString, Message, QDateTime, QUrl, qint64, double, bool,
                                 std::shared_ptr<const Metadata>, QVariant>;

    MetadataValue(const char *text) : m_value(QString::fromUtf8(text)) {}
    MetadataValue(QString text) : m_value(std::move(text)) {}
    MetadataValue(Message message) : m_value(std::move(message)) {}
    MetadataValue(QDateTime date) : m_value(std::move(date)) {}
    MetadataValue(QUrl url) : m_value(std::move(url)) {}
    MetadataValue(int number) : m_value(qint64(number)) {}
    MetadataValue(qint64 number) : m_value(number) {}
    MetadataValue(quint64 number) : m_value(qint64(number)) {}
    MetadataValue(double number) : m_value(number) {}
    MetadataValue(bool flag) : m_value(flag) {}
    MetadataValue(const Metadata &nested);
    MetadataValue(QVariant other) : m_value(std::move(other)) {}

    const Storage &storage() const { return m_value; }
    const Metadata *nested() const;
    // The text of the value; with redaction, masked message fragments are written as their masks.
    QString text(bool redacted) const;
    // A plain value for report payloads: strings, numbers, bools, nested maps.
    QVariant toVariant() const;

private:
    Storage m_value;
};

class Metadata
{
public:
    enum class PreferredSource { original, last };
    using Entry = std::pair<QString, MetadataValue>;

    Metadata() = default;
    Metadata(std::initializer_list<Entry> entries);

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList keys() const;
    const MetadataValue *value(const QString &key) const;
    bool contains(const QString &key) const { return value(key) != nullptr; }

    // A new key is appended; an existing key keeps its place and takes the new value.
    void set(const QString &key, MetadataValue value);
    void remove(const QString &key);
    void merge(const QList<Entry> &entries, PreferredSource preferred);

    // For the error-report client: each value serialised by its kind; nothing when empty.
    QVariantMap toVariantMap() const;
    // One line per entry: `level` tabs, key, ": ", value; nested metadata on the following lines one
    // level deeper. With redaction, "Code location" entries are skipped and masks applied.
    QString text(int level, bool redacted) const;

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
