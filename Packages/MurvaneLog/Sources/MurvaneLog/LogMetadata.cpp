// Ordered metadata, its text rendering and its serialised form for reports.
#include "MurvaneLog/LogMetadata.h"

#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <charconv>
#include <limits>

namespace murvane::Log {

namespace {
// Serialises a plain QVariant the way metadata values are serialised; nothing on failure.
std::optional<QVariant> serializeVariant(const QVariant &value, bool redacted)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::QByteArray: return QVariant(QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QUrl: return QVariant(value.toUrl().toString(QUrl::FullyEncoded));
    case QMetaType::QPointF:
    // An integer point is widened to floating point first, so QPoint(3, 4) and QPointF(3, 4) both
    // give the list 3.0, 4.0. Sizes and rectangles below work the same way.
    case QMetaType::QPoint: {
        const QPointF p = value.toPointF();
        return QVariant(QVariantList{p.x(), p.y()});
    }
    case QMetaType::QSizeF:
    case QMetaType::QSize: {
        const QSizeF s = value.toSizeF();
        return QVariant(QVariantList{s.width(), s.height()});
    }
    case QMetaType::QRectF:
    case QMetaType::QRect: {
        const QRectF r = value.toRectF();
        return QVariant(QVariantList{r.x(), r.y(), r.width(), r.height()});
    }
    // A string list is converted to a variant list, so both types share one loop. One failing
    // element fails the whole list, and that failure travels up through each enclosing list or
    // map.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList result;
        for (const QVariant &element : value.toList()) {
            auto serialized = serializeVariant(element, redacted);
            if (!serialized)
                return std::nullopt;
            result.append(*serialized);
        }
        return QVariant(result);
    }
    case QMetaType::QVariantMap: {
        QVariantMap result;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // An empty key fails the whole map rather than just this pair.
            if (it.key().isEmpty())
                return std::nullopt; // "The dictionary key is empty"
            auto serialized = serializeVariant(it.value(), redacted);
            if (!serialized)
                return std::nullopt;
            result.insert(it.key(), *serialized);
        }
        return QVariant(result);
    }
    // Strings, numbers, dates and even an invalid QVariant pass through unchanged and count as
    // success.
    default: return value;
    }
}

// Lists and maps both render in square brackets, recursively: a map holding a = 1 and b = true
// gives "[a: 1, b: true]", in the key order of QVariantMap. An empty container gives "[]".
QString variantText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QDateTime: return timeFormat(value.toDateTime());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts.append(variantText(element));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + variantText(it.value()));
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    default: return value.toString();
    }
}
} // namespace

MetadataValue::MetadataValue(unsigned long long number)
{
    // 9223372036854775807 still fits and is stored as qint64; 9223372036854775808 goes into a
    // QVariant instead, so as<qint64>() finds nothing for it, while text and serialisation take
    // the QVariant branches.
    if (number > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
        m_value = QVariant(qulonglong(number));
    else
        m_value = qint64(number);
}

// The plain widening in the initialiser is the fallback, replaced only when both conversions below
// succeed.
MetadataValue::MetadataValue(float number)
    : m_value(double(number))
{
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), number);
    double shortest = 0;
    // The characters are not null-terminated, so written.ptr marks where parsing has to stop. For
    // 0.1f the buffer holds "0.1", which is then read back at double precision.
    if (written.ec == std::errc() && std::from_chars(text, written.ptr, shortest).ec == std::errc())
        m_value = shortest;
}

// Takes a snapshot: later changes to the caller's metadata do not show here. Copies of this value
// share the one const object, which is why it must stay immutable.
MetadataValue::MetadataValue(const Metadata &nested)
    : m_value(std::make_shared<const Metadata>(nested))
{
}

MetadataValue::MetadataValue(MetadataList list)
    : m_value(std::make_shared<const MetadataList>(std::move(list)))
{
}

MetadataValue::MetadataValue(const QStringList &list)
{
    // Strings are stored as a MetadataList, not as a QVariant, so they follow the same list
    // branches as any other values: "a" and "b" render as "[a, b]".
    MetadataList values;
    values.reserve(list.size());
    for (const QString &text : list)
        values.append(text);
    m_value = std::make_shared<const MetadataList>(std::move(values));
}

// The pointer is borrowed from the shared object this value holds, so it must not outlive the last
// value sharing it. A list that contains metadata is not itself nested metadata and gives null.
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
                // The branch is chosen at compile time for each stored type, and QVariant is the
                // one left for the final else. The redaction flag matters to messages directly and
                // is passed down to nested metadata and lists so that it reaches messages inside
                // them. Bytes show only their count, such as "3 bytes".
                if constexpr (std::is_same_v<T, QString>)
                    return value;
                else if constexpr (std::is_same_v<T, Message>)
                    return redacted ? value.redactedText() : value.plainText();
                else if constexpr (std::is_same_v<T, QDateTime>)
                    return timeFormat(value);
                else if constexpr (std::is_same_v<T, QUrl>)
                    return value.isLocalFile() ? value.toLocalFile() : value.toString(QUrl::FullyEncoded);
                else if constexpr (std::is_same_v<T, qint64>)
                    return QString::number(value);
                else if constexpr (std::is_same_v<T, double>)
                    return QString::number(value, 'g', QLocale::FloatingPointShortest);
                else if constexpr (std::is_same_v<T, bool>)
                    return value ? QStringLiteral("true") : QStringLiteral("false");
                else if constexpr (std::is_same_v<T, QByteArray>)
                    return QStringLiteral("%1 bytes").arg(value.size());
                else if constexpr (std::is_same_v<T, std::shared_ptr<const Metadata>>)
                    return value ? value->text(0, redacted) : QString();
                else if constexpr (std::is_same_v<T, std::shared_ptr<const MetadataList>>) {
                    // Elements render inline, so 1, true and "x" give "[1, true, x]". A metadata
                    // element starts again at indentation 0.
                    QStringList parts;
                    for (const MetadataValue &element : *value)
                        parts.append(element.text(redacted));
                    return u'[' + parts.join(QStringLiteral(", ")) + u']';
                } else
                    return variantText(value);
            },
            m_value);
}

std::optional<QVariant> MetadataValue::serializedValue(bool redacted) const
{
    return std::visit(
            [redacted](const auto &value) -> std::optional<QVariant> {
                using T = std::decay_t<decltype(value)>;
                // These types keep their native form. Booleans become the strings "true" and
                // "false", and bytes become Base64, so "abc" is sent as "YWJj".
                if constexpr (
                        std::is_same_v<
                                T,
                                QString> || std::is_same_v<T, QDateTime> || std::is_same_v<T, qint64> || std::is_same_v<T, double>)
                    return QVariant::fromValue(value);
                else if constexpr (std::is_same_v<T, Message>)
                    return QVariant(redacted ? value.redactedText() : value.plainText());
                else if constexpr (std::is_same_v<T, QUrl>)
                    return QVariant(value.toString(QUrl::FullyEncoded));
                else if constexpr (std::is_same_v<T, bool>)
                    return QVariant(value ? QStringLiteral("true") : QStringLiteral("false"));
                else if constexpr (std::is_same_v<T, QByteArray>)
                    return QVariant(QString::fromLatin1(value.toBase64()));
                else if constexpr (std::is_same_v<T, std::shared_ptr<const Metadata>>)
                    return QVariant(value->serializedValue(redacted));
                else if constexpr (std::is_same_v<T, std::shared_ptr<const MetadataList>>) {
                    QVariantList list;
                    for (const MetadataValue &element : *value) {
                        // A metadata element cannot fail here, because it drops its own failing
                        // entries; a map with an empty key can, and takes the whole list with it.
                        auto serialized = element.serializedValue(redacted);
                        if (!serialized)
                            return std::nullopt;
                        list.append(*serialized);
                    }
                    return QVariant(list);
                } else
                    return serializeVariant(value, redacted);
            },
            m_value);
}

QVariant MetadataValue::toVariant() const
{
    // The caller cannot tell a failed serialisation from a stored QVariant that was already
    // invalid.
    return serializedValue(true).value_or(QVariant());
}

Metadata::Metadata(std::initializer_list<Entry> entries)
{
    // Going through set() keeps keys unique: a = 1, b = 2, a = 3 ends as a = 3, b = 2, with a
    // still first.
    for (const auto &entry : entries)
        set(entry.first, entry.second);
}

// A linear, case-sensitive search. The result points into the entry list, so do not keep it across
// a later set() or remove().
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
        // The check runs against the growing list, so with `original` the first of two equal
        // incoming keys wins, and with `last` the final one does. Merging a = 2, b = 3 into a = 1
        // keeps a = 1 under `original` and gives a = 2 under `last`; b is added either way.
        if (preferred == PreferredSource::original && contains(entry.first))
            continue;
        set(entry.first, entry.second);
    }
}

void Metadata::merge(const Metadata &other, PreferredSource preferred)
{
    merge(other.m_entries, preferred);
}

void Metadata::merge(const QMap<QString, QString> &strings, PreferredSource preferred)
{
    // QMap iterates in key order, so new keys are appended sorted.
    for (auto it = strings.cbegin(); it != strings.cend(); ++it) {
        if (preferred == PreferredSource::original && contains(it.key()))
            continue;
        set(it.key(), it.value());
    }
}

void Metadata::merge(const Metadata &other, const ShouldReplace &shouldReplace)
{
    for (const auto &[key, incoming] : other.m_entries) {
        // Looked up afresh for each entry, since set() may have moved the storage. The callback is
        // not asked about new keys, and entries merged before an exception stay merged.
        const MetadataValue *current = value(key);
        if (!current || shouldReplace(key, *current, incoming))
            set(key, incoming);
    }
}

QVariantMap Metadata::serializedValue(bool redacted) const
{
    QVariantMap map;
    for (const auto &[key, value] : m_entries) {
        // A failure ends here: only this entry is lost. The resulting map is ordered by key, not
        // by insertion.
        if (auto serialized = value.serializedValue(redacted))
            map.insert(key, *serialized);
    }
    return map;
}

std::optional<QVariantMap> Metadata::serializedDictionary() const
{
    // Only the entry count is tested, so metadata whose entries all fail to serialise gives an
    // empty map, not nothing.
    if (isEmpty())
        return std::nullopt;
    return serializedValue(true);
}

std::optional<QString> Metadata::rendered(int indentation, bool redacted) const
{
    if (isEmpty())
        return std::nullopt;
    QStringList lines;
    const QString indent(indentation, u'\t');
    for (const auto &[key, value] : m_entries) {
        // This literal must match the name given to Key::location in the enum table, or redaction
        // stops skipping that entry.
        if (redacted && key == QLatin1String("Code location"))
            continue;
        // Handled before text(), which would restart the nested lines at indentation 0. With A
        // holding B = 1, the output is "A: " and then a tab and "B: 1".
        if (const Metadata *nested = value.nested()) {
            lines.append(indent + key + QStringLiteral(": "));
            // Nested metadata can be empty, or have every entry skipped by redaction; either way
            // the heading stays and no blank line is added.
            if (auto inner = nested->rendered(indentation + 1, redacted); inner && !inner->isEmpty())
                lines.append(*inner);
            continue;
        }
        lines.append(indent + key + QStringLiteral(": ") + value.text(redacted));
    }
    // If redaction skipped every entry, this is an empty string rather than an absent one.
    return lines.join(u'\n');
}

} // namespace murvane::Log
