// How both programs recognise one calendar event under its several identifiers and occurrences.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

struct MenuEventSnapshot;

namespace EventReminderPlanner {

// The suffix Google Calendar appends to its event identifiers.
extern const QString googleEventSuffix;

// The identifier itself, its Google variant, and for "P:R" the same two of R.
QStringList eventIdAliases(const QString &id);
// The identifier, "|" and the start in whole seconds since 1970 (truncated toward zero).
QString occurrenceKey(const QString &id, const QDateTime &start);
// Whether a list of handled events holds an alias, or an alias's occurrence key at `start`.
bool isMarked(const QStringList &list, const QString &eventId, const std::optional<QString> &alternateId,
              const QDateTime &start);
// Drops occurrence keys that started `maxAge` seconds or more before `now`; keeps everything else.
QStringList pruneOccurrenceKeys(const QStringList &list, const QDateTime &now, double maxAge);
// Keeps the entries that are occurrence keys of the given events.
QStringList retainingCurrentOccurrences(const QStringList &list, const QList<MenuEventSnapshot> &events);

} // namespace EventReminderPlanner

} // namespace murvane
