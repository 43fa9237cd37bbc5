// The preferences of local notifications and automatic recording (realm "notifications"), and the
// bounded identifier lists, two of which the menu-bar helper reads from the app-group exchange.
#pragma once

// The automatic-recording configuration ("autoRecordingConfiguration") is `Autorecording`, beside
// the snooze operations.
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane {

class PreferencesStore;

namespace Notifications::Defaults {

// Every getter gives the default when the key is absent or holds another type. Null store: the
// standard one.
bool notificationsEnabled(PreferencesStore *store = nullptr);
void setNotificationsEnabled(bool value, PreferencesStore *store = nullptr);
bool finishAnalysis(PreferencesStore *store = nullptr);
void setFinishAnalysis(bool value, PreferencesStore *store = nullptr);
bool notificationsEvents(PreferencesStore *store = nullptr);
void setNotificationsEvents(bool value, PreferencesStore *store = nullptr);
std::optional<QDateTime> notificationsBannerSkipDate(PreferencesStore *store = nullptr);
void setNotificationsBannerSkipDate(const std::optional<QDateTime> &value, PreferencesStore *store = nullptr);
bool autoStopRecordingEnabled(PreferencesStore *store = nullptr);
void setAutoStopRecordingEnabled(bool value, PreferencesStore *store = nullptr);
QStringList autorecordingEventIds(PreferencesStore *store = nullptr);
void setAutorecordingEventIds(const QStringList &value, PreferencesStore *store = nullptr);
QMap<QString, bool> autoRecordOverrides(PreferencesStore *store = nullptr);
void setAutoRecordOverrides(const QMap<QString, bool> &value, PreferencesStore *store = nullptr);
QStringList notifiedEventIds(PreferencesStore *store = nullptr);
void setNotifiedEventIds(const QStringList &value, PreferencesStore *store = nullptr);
QStringList notifiedSummaryRecordingIds(PreferencesStore *store = nullptr);
void setNotifiedSummaryRecordingIds(const QStringList &value, PreferencesStore *store = nullptr);

// Where the two mirrored values go: the exchange under "menu.exchange.autorecordingEventIds" and
// "menu.exchange.autoRecordOverrides". The helper link's service, once started, writes them and
// announces them to the helper; before it (and after an empty mirror) they go straight into the
// app-group exchange of the build flavour.
struct ExchangeMirror
{
    std::function<void(const QStringList &)> autorecordingEventIds;
    std::function<void(const QMap<QString, bool> &)> autoRecordOverrides;
};
void setExchangeMirror(ExchangeMirror mirror);

// At most 1000 used-up automatic starts (the newest stay); then mirrored to the helper.
void trimAutorecordingEventIds(PreferencesStore *store = nullptr);
// Stores the list, at most 1000 (the newest stay); not mirrored.
void storeNotifiedEventIds(const QStringList &ids, PreferencesStore *store = nullptr);
// Stores the overrides and mirrors them to the helper.
void storeAutoRecordOverrides(const QMap<QString, bool> &overrides, PreferencesStore *store = nullptr);
// The identifier moved (or added) to the end; the oldest dropped beyond `limit`.
[[nodiscard]] QStringList appendingRecent(const QString &identifier, QStringList list, qsizetype limit);

} // namespace Notifications::Defaults

} // namespace murvane
