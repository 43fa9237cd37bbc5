// Prep notes saved on this machine and not yet seen back in a calendar sync, per signed-in user
// ("prepNoteOutbox_<user id>": event identifier → markdown). A note typed offline, or before its
// event reached the backend, is kept here and sent again.
#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace murvane::PrepNoteOutbox {

QMap<QString, QString> load(const QString &userId);
void save(const QMap<QString, QString> &outbox, const QString &userId);
std::optional<QString> pendingNote(const QString &userId, const QString &eventId);
void remove(const QString &userId, const QString &eventId);

} // namespace murvane::PrepNoteOutbox
