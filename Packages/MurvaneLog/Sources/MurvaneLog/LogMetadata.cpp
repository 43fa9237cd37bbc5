// Ordered metadata and its text and payload forms.
#include "LogMetadata.h"

namespace murvane::Log {

MetadataValue::MetadataValue(const Metadata &nested)
    : m_value(std::make_shared<const Metadata>(nested))
{
}

const Metadata *MetadataValue::nested() const
{
    if (auto *pointer = std::get_if<std::shared_ptr<const Metadata>>(&m_value))
        return pointer->get();
    return nullptr;
}

QString MetadataValue::text(bool redacted) const
{
    return std::visit(
        [redacted](const auto &value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QString>)
                return value;
            else if constexpr (std::is_same_v<T, Message>)
                return redacted ? value.redactedText() : value.plainText();
            else if constexpr (std::is_same_v<T, QDateTime>)
                return value.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz 'UTC'"));
            else if constexpr (std::is_same_v<T, QUrl>)
                return value.isLocalFile() ? value.toLocalFile() : value.toString(QUrl::FullyEncoded);
            else if constexpr (std::is_same_v<T, qint64>)
                return QString::number(value);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(value, 'g', 15);
            else if constexpr (std::is_same_v<T, bool>)
                return value ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, std::shared_ptr<const Metadata>>)
                return value ? value->text(0, redacted) : QString();
            else
                return value.toString();
        },
        m_value);
}

QVariant MetadataValue::toVariant() const
{
    return std::visit(
        [this](const auto &value) -> QVariant {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, bool>)
                return QVariant::fromValue(value);
            else if constexpr (std::is_same_v<T, std::shared_ptr<const Metadata>>)
                return value ? QVariant(value->toVariantMap()) : QVariant();
            else if constexpr (std::is_same_v<T, QVariant>)
                return value;
            else
                return text(true);
        },
        m_value);
}

Metadata::Metadata(std::initializer_list<Entry> entries)
{
    for (const auto &entry : entries)
        set(entry.first, entry.second);
}

QStringList Metadata::keys() const
{
    QStringList keys;
    keys.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        keys.append(entry.first);
    return keys;
}

const MetadataValue *Metadata::value(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

void Metadata::set(const QString &key, MetadataValue value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.append({key, std::move(value)});
}

void Metadata::remove(const QString &key)
{
    m_entries.removeIf([&key](const Entry &entry) { return entry.first == key; });
}

void Metadata::merge(const QList<Entry> &entries, PreferredSource preferred)
{
    for (const auto &entry : entries) {
        if (preferred == PreferredSource::original && contains(entry.first))
            continue;
        set(entry.first, entry.second);
    }
}

QVariantMap Metadata::toVariantMap() const
{
    QVariantMap map;
    for (const auto &entry : m_entries)
        map.insert(entry.first, entry.second.toVariant());
    return map;
}

QString Metadata::text(int level, bool redacted) const
{
    QStringList lines;
    const QString indent(level, u'\t');
    for (const auto &[key, value] : m_entries) {
        if (redacted && key == QLatin1String("Code location"))
            continue;
        if (const Metadata *nested = value.nested()) {
            lines.append(indent + key + QStringLiteral(": "));
            const QString inner = nested->text(level + 1, redacted);
            if (!inner.isEmpty())
                lines.append(inner);
            continue;
        }
        lines.append(indent + key + QStringLiteral(": ") + value.text(redacted));
    }
    return lines.join(u'\n');
}

} // namespace murvane::Log
