// Notification and automatic-recording preferences.
#include "Murvane/AppServices/NotificationDefaults.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::Notifications::Defaults {

namespace {

// Reads and writes the notification and automatic-recording preferences through one store, the
// caller's or the standard one. Getters check the stored type and fall back instead of converting,
// so a damaged entry reads as its default. The identifier lists run from oldest to newest, and
// trimming cuts from the front. The trim and store functions near the end build on the plain
// getters and setters; two of them also pass their value to a process-wide mirror, which the plain
// setters leave untouched.
PreferencesStore &notificationsStore(PreferencesStore *store)
{
    return store ? *store : PreferencesStore::standard();
}

// The prefix is the realm, so "finishAnalysis" is stored under "notifications_finishAnalysis".
QString notificationsKey(const char *key)
{
    return QStringLiteral("notifications_") + QString::fromLatin1(key);
}

bool notificationsBool(PreferencesStore *store, const char *key, bool fallback)
{
    const QVariant value = notificationsStore(store).value(notificationsKey(key));
    // The type has to match exactly: a stored text "true" or number 1 gives the fallback, not
    // true.
    return value.metaType().id() == QMetaType::Bool ? value.toBool() : fallback;
}

QStringList notificationsList(PreferencesStore *store, const char *key)
{
    const QVariant value = notificationsStore(store).value(notificationsKey(key));
    // A list may come back typed as strings or as plain variants; both forms are accepted.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList();
    if (value.metaType().id() != QMetaType::QVariantList)
        return {};
    QStringList list;
    for (const QVariant &item : value.toList()) {
        // One item that is not text voids the whole list, so callers never get a partial one.
        if (item.metaType().id() != QMetaType::QString)
            return {};
        list << item.toString();
    }
    return list;
}

void notificationsSetList(PreferencesStore *store, const char *key, const QStringList &list)
{
    notificationsStore(store).setValue(notificationsKey(key), QVariant(list));
}

// Straight into the build flavour's exchange, until the helper link takes the mirror over.
ExchangeMirror flavourExchangeMirror()
{
    // Flavour and exchange are looked up at each call, so nothing is opened when the mirror is
    // built.
    return {
            [](const QStringList &ids) {
                AppGroupExchange(AppFlavor::current().appGroupIdentifier()).setAutorecordingEventIds(ids);
            },
            [](const QMap<QString, bool> &overrides) {
                AppGroupExchange(AppFlavor::current().appGroupIdentifier()).setAutoRecordOverrides(overrides);
            },
    };
}

ExchangeMirror &notificationsMirror()
{
    // One mirror serves all stores: a call with a store of its own still reports to it.
    static ExchangeMirror mirror = flavourExchangeMirror();
    return mirror;
}

QStringList notificationsDropOldest(QStringList list, qsizetype limit)
{
    // The front holds the oldest entries. With 1003 items and a limit of 1000, the first 3 go.
    if (list.size() > limit)
        list.remove(0, list.size() - limit);
    return list;
}

} // namespace

bool notificationsEnabled(PreferencesStore *store) { return notificationsBool(store, "notificationsEnabled", true); }
void setNotificationsEnabled(bool value, PreferencesStore *store)
{
    notificationsStore(store).setValue(notificationsKey("notificationsEnabled"), value);
}
bool finishAnalysis(PreferencesStore *store) { return notificationsBool(store, "finishAnalysis", true); }
void setFinishAnalysis(bool value, PreferencesStore *store)
{
    notificationsStore(store).setValue(notificationsKey("finishAnalysis"), value);
}
bool notificationsEvents(PreferencesStore *store) { return notificationsBool(store, "notificationsEvents", true); }
void setNotificationsEvents(bool value, PreferencesStore *store)
{
    notificationsStore(store).setValue(notificationsKey("notificationsEvents"), value);
}

std::optional<QDateTime> notificationsBannerSkipDate(PreferencesStore *store)
{
    const QVariant value = notificationsStore(store).value(notificationsKey("notificationsBannerSkipDate"));
    if (value.metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    return value.toDateTime();
}
void setNotificationsBannerSkipDate(const std::optional<QDateTime> &value, PreferencesStore *store)
{
    // No date is stored as a missing key, which the getter reads back as nullopt.
    if (value)
        notificationsStore(store).setValue(notificationsKey("notificationsBannerSkipDate"), *value);
    else
        notificationsStore(store).removeValue(notificationsKey("notificationsBannerSkipDate"));
}

bool autoStopRecordingEnabled(PreferencesStore *store) { return notificationsBool(store, "autoStopRecordingEnabled", false); }
void setAutoStopRecordingEnabled(bool value, PreferencesStore *store)
{
    notificationsStore(store).setValue(notificationsKey("autoStopRecordingEnabled"), value);
}

QStringList autorecordingEventIds(PreferencesStore *store) { return notificationsList(store, "autorecordingEventIds"); }
void setAutorecordingEventIds(const QStringList &value, PreferencesStore *store)
{
    notificationsSetList(store, "autorecordingEventIds", value);
}
QStringList notifiedEventIds(PreferencesStore *store) { return notificationsList(store, "notifiedEventIds"); }
void setNotifiedEventIds(const QStringList &value, PreferencesStore *store)
{
    notificationsSetList(store, "notifiedEventIds", value);
}
QStringList notifiedSummaryRecordingIds(PreferencesStore *store)
{
    return notificationsList(store, "notifiedSummaryRecordingIds");
}
void setNotifiedSummaryRecordingIds(const QStringList &value, PreferencesStore *store)
{
    notificationsSetList(store, "notifiedSummaryRecordingIds", value);
}

QMap<QString, bool> autoRecordOverrides(PreferencesStore *store)
{
    const QVariant value = notificationsStore(store).value(notificationsKey("autoRecordOverrides"));
    if (value.metaType().id() != QMetaType::QVariantMap)
        return {};
    QMap<QString, bool> overrides;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // As with the lists, one value of another type discards the whole map.
        if (it->metaType().id() != QMetaType::Bool)
            return {};
        overrides.insert(it.key(), it->toBool());
    }
    return overrides;
}
void setAutoRecordOverrides(const QMap<QString, bool> &value, PreferencesStore *store)
{
    // Converted to a QVariantMap because the getter accepts no other type.
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), *it);
    notificationsStore(store).setValue(notificationsKey("autoRecordOverrides"), map);
}

void setExchangeMirror(ExchangeMirror mirror)
{
    // One filled callback is enough to replace the mirror; the other may stay empty, since both
    // callers test theirs first. Only when both are empty does the flavour's exchange come back.
    notificationsMirror() = mirror.autorecordingEventIds || mirror.autoRecordOverrides ? std::move(mirror)
                                                                                         : flavourExchangeMirror();
}

void trimAutorecordingEventIds(PreferencesStore *store)
{
    QStringList ids = autorecordingEventIds(store);
    // Written back only when something was cut, which spares a store write at 1000 or fewer.
    if (ids.size() > 1000) {
        ids = notificationsDropOldest(ids, 1000);
        setAutorecordingEventIds(ids, store);
    }
    // Runs even when nothing was trimmed, so calling this after setAutorecordingEventIds is what
    // brings the mirror up to date. The list is read again so that the mirror gets what the store
    // now holds.
    if (notificationsMirror().autorecordingEventIds)
        notificationsMirror().autorecordingEventIds(autorecordingEventIds(store));
}

void storeNotifiedEventIds(const QStringList &ids, PreferencesStore *store)
{
    // Stored whole first, then read back and cut if needed: 1001 identifiers cause a second write
    // with the newest 1000.
    setNotifiedEventIds(ids, store);
    const QStringList stored = notifiedEventIds(store);
    if (stored.size() >= 1001)
        setNotifiedEventIds(notificationsDropOldest(stored, 1000), store);
}

void storeAutoRecordOverrides(const QMap<QString, bool> &overrides, PreferencesStore *store)
{
    setAutoRecordOverrides(overrides, store);
    // The mirror receives the map as read back from the store, not the argument.
    if (notificationsMirror().autoRecordOverrides)
        notificationsMirror().autoRecordOverrides(autoRecordOverrides(store));
}

QStringList appendingRecent(const QString &identifier, QStringList list, qsizetype limit)
{
    // Removing before appending makes a repeated identifier the newest without a second copy. With
    // limit 3, adding "a" to a, b, c gives b, c, a; adding "d" to that gives c, a, d.
    list.removeOne(identifier);
    list.append(identifier);
    return notificationsDropOldest(std::move(list), limit);
}

} // namespace murvane::Notifications::Defaults
