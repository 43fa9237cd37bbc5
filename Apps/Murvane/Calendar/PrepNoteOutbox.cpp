#include "Murvane/Calendar/PrepNoteOutbox.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QVariant>

namespace murvane::PrepNoteOutbox {

namespace prep_note_outbox {

QString key(const QString &userId)
{
    return QStringLiteral("prepNoteOutbox_") + userId;
}

} // namespace prep_note_outbox

QMap<QString, QString> load(const QString &userId)
{
    QMap<QString, QString> outbox;
    if (userId.isEmpty())
        return outbox;
    const QVariantMap stored = PreferencesStore::standard().value(prep_note_outbox::key(userId)).toMap();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            outbox.insert(it.key(), it.value().toString());
    return outbox;
}

void save(const QMap<QString, QString> &outbox, const QString &userId)
{
    if (userId.isEmpty())
        return;
    QVariantMap values;
    for (auto it = outbox.cbegin(); it != outbox.cend(); ++it)
        values.insert(it.key(), it.value());
    PreferencesStore::standard().setValue(prep_note_outbox::key(userId), values);
}

std::optional<QString> pendingNote(const QString &userId, const QString &eventId)
{
    const QMap<QString, QString> outbox = load(userId);
    const auto found = outbox.constFind(eventId);
    if (found == outbox.constEnd())
        return std::nullopt;
    return *found;
}

void remove(const QString &userId, const QString &eventId)
{
    QMap<QString, QString> outbox = load(userId);
    if (outbox.remove(eventId))
        save(outbox, userId);
}

} // namespace murvane::PrepNoteOutbox
