// A local copy named before its recording had a title gets the title once the backend gave one.
#pragma once

#include <QString>

namespace murvane::LocalAudioRename {

// The copies waiting for a title are the map `RecordingPreferences::localAudioAwaitingTitle`
// ("recordings_localAudioAwaitingTitle"), from recording identifier to the path of the copy.

// Notes a copy as waiting for its recording's title.
void markAwaitingTitle(const QString &recordingId, const QString &path);

// Under the "date, time and title" naming, renames the waiting copy of `recordingId` so that its
// name carries `title`. Tried once per recording: the entry is dropped before the rename. A taken
// name gets " (2)", " (3)" and so on; the title becomes one safe file-name component.
void renameWithTitle(const QString &recordingId, const QString &title);

} // namespace murvane::LocalAudioRename
