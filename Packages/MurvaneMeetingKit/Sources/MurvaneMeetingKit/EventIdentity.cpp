// Event identity: identifier aliases and occurrence keys.
#include "MurvaneMeetingKit/EventIdentity.h"

#include "MurvaneMeetingKit/ExchangeRecords.h"

#include <QSet>

namespace murvane::EventReminderPlanner {

// Matches a calendar event against stored lists of handled ones, though its identifier may carry a
// prefix, a Google suffix or a second form. A lookup expands the identifier into aliases and tests
// each one bare and as an occurrence key, so a mark can cover the whole event or a single
// occurrence. Two further functions shorten such lists, by age or by the events still present.
const QString googleEventSuffix = QStringLiteral("@google.com");

QStringList eventIdAliases(const QString &id)
{
    QStringList bases{id};
    const qsizetype colon = id.indexOf(u':');
    // Both sides of the first colon need text: ":R" and "P:" give no second base.
    if (colon > 0 && colon + 1 < id.size())
        bases.append(id.mid(colon + 1));
    QStringList aliases;
    for (const QString &base : bases) {
        aliases.append(base);
        aliases.append(base.endsWith(googleEventSuffix) ? base.chopped(googleEventSuffix.size())
                                                        : base + googleEventSuffix);
    }
    return aliases;
}

QString occurrenceKey(const QString &id, const QDateTime &start)
{
    // Milliseconds toward zero, then whole seconds toward zero.
    const qint64 seconds = start.toMSecsSinceEpoch() / 1000;
    return id + u'|' + QString::number(seconds);
}

bool isMarked(const QStringList &list, const QString &eventId, const std::optional<QString> &alternateId,
              const QDateTime &start)
{
    QStringList aliases = eventIdAliases(eventId);
    if (alternateId && *alternateId != eventId)
        aliases += eventIdAliases(*alternateId);
    for (const QString &alias : std::as_const(aliases)) {
        if (list.contains(alias) || list.contains(occurrenceKey(alias, start)))
            return true;
    }
    return false;
}

QStringList pruneOccurrenceKeys(const QStringList &list, const QDateTime &now, double maxAge)
{
    const qint64 nowSeconds = now.toMSecsSinceEpoch() / 1000;
    QStringList kept;
    for (const QString &entry : list) {
        // The last bar is the one before the time, even if the identifier itself contains a bar.
        const qsizetype bar = entry.lastIndexOf(u'|');
        bool isNumber = false;
        const qint64 seconds = bar < 0 ? 0 : entry.mid(bar + 1).toLongLong(&isNumber);
        // Entries without a readable time stay. With a maxAge of 3600, a start 3599 seconds ago is
        // kept and one 3600 seconds ago is dropped.
        if (bar < 0 || !isNumber || double(nowSeconds - seconds) < maxAge)
            kept.append(entry);
    }
    return kept;
}

QStringList retainingCurrentOccurrences(const QStringList &list, const QList<MenuEventSnapshot> &events)
{
    QSet<QString> keys;
    for (const MenuEventSnapshot &event : events)
        keys.insert(event.occurrenceKey());
    QStringList kept;
    for (const QString &entry : list) {
        if (keys.contains(entry))
            kept.append(entry);
    }
    return kept;
}

} // namespace murvane::EventReminderPlanner
