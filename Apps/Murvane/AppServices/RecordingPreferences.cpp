// Recording preferences.
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvanePlatform/NotificationCenter/NotificationQueue.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::RecordingPreferences {

namespace RecordingPreferencesEntries {

// Gives each recording preference one typed entry in the shared realm, made on first use and
// returned by reference. Most accessors come from the macro below. The name format goes straight
// to the standard store, because its raw text has to be checked against the known formats.
template<typename T>
UserDefaultsValue<T> entry(const char *key, T defaultValue)
{
    return UserDefaultsValue<T>(UserDefaultsKey(QString::fromLatin1(key)), UserDefaultsRealm(realm), std::move(defaultValue));
}

} // namespace RecordingPreferencesEntries

using RecordingPreferencesEntries::entry;

// The accessor's own name becomes the stored key through #name, so renaming an accessor loses the
// value users have saved. The static local means every caller shares the same entry object.
#define MURVANE_RECORDING_PREFERENCE(Type, name, defaultValue)                                                         \
    UserDefaultsValue<Type> &name()                                                                                    \
    {                                                                                                                  \
        static UserDefaultsValue<Type> value = entry<Type>(#name, defaultValue);                                      \
        return value;                                                                                                  \
    }

MURVANE_RECORDING_PREFERENCE(bool, cmdQBehaviorTwoTierMigrated, false)
MURVANE_RECORDING_PREFERENCE(bool, requestPermissionsViewShown, false)
MURVANE_RECORDING_PREFERENCE(bool, enableLoopbackAudio, true)
MURVANE_RECORDING_PREFERENCE(std::optional<QDateTime>, bannerScreenRecordingSkipDate, std::nullopt)
MURVANE_RECORDING_PREFERENCE(bool, systemAudioPermissionFirstAttemptOccurred, false)
MURVANE_RECORDING_PREFERENCE(bool, isFoldersCollapsed, true)
MURVANE_RECORDING_PREFERENCE(bool, saveMeetingsLocally, true)
MURVANE_RECORDING_PREFERENCE(std::optional<QString>, localRecordingsFolderPath, std::nullopt)
UserDefaultsValue<QMap<QString, QString>> &localAudioAwaitingTitle()
{
    // Written out by hand because the comma inside QMap<QString, QString> would split the macro's
    // arguments.
    static UserDefaultsValue<QMap<QString, QString>> value = entry<QMap<QString, QString>>("localAudioAwaitingTitle", {});
    return value;
}
MURVANE_RECORDING_PREFERENCE(bool, systemAudioTapPermission, false)
MURVANE_RECORDING_PREFERENCE(qint64, manualRecordingCount, 0)
MURVANE_RECORDING_PREFERENCE(bool, autoRecordNudgeShown, false)
MURVANE_RECORDING_PREFERENCE(bool, headphonesHintShown, false)
MURVANE_RECORDING_PREFERENCE(QStringList, autoRecordedPendingIds, {})
MURVANE_RECORDING_PREFERENCE(bool, autoRecordedCalloutShown, false)

void rememberAutoRecorded(const QString &recordingId)
{
    // Works on a copy; nothing is saved until setValue below.
    QStringList pending = autoRecordedPendingIds().value();
    // A known identifier keeps its place and is not moved to the end.
    if (pending.contains(recordingId))
        return;
    pending.append(recordingId);
    constexpr qsizetype kept = 20;
    // The newest are at the end: with 21 entries, mid(1) drops the first and keeps 20.
    if (pending.size() > kept)
        pending = pending.mid(pending.size() - kept);
    autoRecordedPendingIds().setValue(pending);
}

#undef MURVANE_RECORDING_PREFERENCE

LocalRecordingNameFormat localRecordingNameFormat()
{
    // The full key is "recordings_localRecordingNameFormat"; the setter has to build the same one.
    const QVariant stored = PreferencesStore::standard().value(realm + QStringLiteral("_localRecordingNameFormat"));
    // A value that is not text gives dateTime, as does text that names no known format below.
    if (stored.typeId() != QMetaType::QString)
        return LocalRecordingNameFormat::dateTime;
    return localRecordingNameFormatFromRaw(stored.toString()).value_or(LocalRecordingNameFormat::dateTime);
}

void setLocalRecordingNameFormat(LocalRecordingNameFormat format)
{
    PreferencesStore::standard().setValue(realm + QStringLiteral("_localRecordingNameFormat"), rawValue(format));
}

void postLoopbackAudioPreferencesChanged()
{
    // Coalesced, so several writes in a row lead to one announcement.
    NotificationQueue::postCoalesced(loopbackAudioPreferencesChanged);
}

} // namespace murvane::RecordingPreferences
