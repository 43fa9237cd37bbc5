// The sample workspace the development backend holds on first use: read from the JSON files of
// Seed/ (compiled in), with every "@now…" and "@today…" text made a date relative to the seeding.
#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace murvane::dev {

class DevBackend;

// "@now", "@now-90m", "@now+1d2h", "@today+9h" (midnight of the local day): the instant, or
// nothing when the text is not such a date.
std::optional<QDateTime> relativeDate(const QString &text, const QDateTime &now);
// The value with every relative date replaced by its ISO 8601 text; nulls of objects are dropped.
QJsonValue resolveDates(const QJsonValue &value, const QDateTime &now);
// One seed file, dates resolved; nothing with a message when it cannot be read.
std::optional<QJsonValue> seedFile(const QString &name, const QDateTime &now, QString *error);

// Stores the sample workspace (inside the caller's transaction).
bool seedWorkspace(DevBackend &backend, const QDateTime &now, QString *error);

} // namespace murvane::dev
