// The recording preferences of the application (realm "recordings"), one typed entry per key, and
// the announcements of their changes. Components read and write these entries, never the stored
// key strings.
#pragma once

#include "Murvane/AppServices/QuitBehavior.h"

#include "MurvaneDefaults/UserDefaults.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <optional>

namespace murvane::RecordingPreferences {

inline const QString realm = QStringLiteral("recordings");

UserDefaultsValue<bool> &cmdQBehaviorTwoTierMigrated();
UserDefaultsValue<bool> &requestPermissionsViewShown();
UserDefaultsValue<bool> &enableLoopbackAudio();
UserDefaultsValue<std::optional<QDateTime>> &bannerScreenRecordingSkipDate();
UserDefaultsValue<bool> &systemAudioPermissionFirstAttemptOccurred();
UserDefaultsValue<bool> &isFoldersCollapsed();
UserDefaultsValue<bool> &saveMeetingsLocally();
UserDefaultsValue<std::optional<QString>> &localRecordingsFolderPath();
UserDefaultsValue<QMap<QString, QString>> &localAudioAwaitingTitle();
UserDefaultsValue<bool> &systemAudioTapPermission();
UserDefaultsValue<qint64> &manualRecordingCount();
UserDefaultsValue<bool> &autoRecordNudgeShown();
UserDefaultsValue<bool> &headphonesHintShown();
UserDefaultsValue<QStringList> &autoRecordedPendingIds();
UserDefaultsValue<bool> &autoRecordedCalloutShown();
// Adds an automatically started recording to `autoRecordedPendingIds` (once), keeping the last 20.
void rememberAutoRecorded(const QString &recordingId);

// "localRecordingNameFormat" (raw value; default dateTime). "cmdQBehavior" is read and written
// through QuitBehavior.
LocalRecordingNameFormat localRecordingNameFormat();
void setLocalRecordingNameFormat(LocalRecordingNameFormat format);

inline const QString loopbackAudioPreferencesChanged = QStringLiteral("loopbackAudioPreferencesChanged");
inline const QString saveFolderPreferencesChanged = QStringLiteral("saveFolderPreferencesChanged");
// Every writer of `enableLoopbackAudio` calls it after writing; changes of one turn are announced once.
void postLoopbackAudioPreferencesChanged();

} // namespace murvane::RecordingPreferences
