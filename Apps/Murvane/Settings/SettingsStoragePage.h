// The Storage page: local copies (switch, folder, file names, size, opening the folder, clearing
// the audio the application keeps), the cloud drive switch, the server's audio retention and the
// local cache. What its rows do is here, apart from the widgets.
#pragma once

#include "Murvane/Settings/SettingsRootView.h"

#include "MurvaneRecording/RecordingDirectories.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane::Settings::StoragePage {

// The folder local copies go to: the chosen one, else "Murvane Recordings" in the documents
// folder; none without either.
std::optional<QString> localRecordingsFolder();
// "~" for the home folder; a path of five or more pieces shows its first piece, "/…/" and its last.
QString displayPath(const QString &path, const QString &home);
// The folder row's path: the folder the copies go to.
QString localRecordingsFolderDisplayPath();
// Stores a chosen folder and announces it.
void chooseLocalRecordingsFolder(const QString &path);

enum class OpenOutcome { opened, missing, failed };
// Opens the copies' folder in the file manager. Only the default folder is created when missing;
// a chosen folder that is gone (a drive not mounted) or is no folder is not opened.
OpenOutcome openLocalRecordingsFolder(const std::function<bool(const QUrl &)> &open = {});

// "settings.recording.folder_size" with the folder's size, or the unknown text when it is not
// there; links are not followed and hidden files not counted. Runs on any thread.
QString recordingsFolderSizeText();
QString localAudioSizeText();

// What clearing the local audio keeps: recordings an interrupted-session marker names (running
// sessions write theirs when capture starts) and those with a pending full-audio upload. Read
// afresh on each call; safe on any thread.
RecordingDirectories::KeptLocalAudio keptLocalAudio();

// The clear: refused while a recording runs (the busy toast); else the audio goes on a worker,
// then the size and the toast. `recording` says whether one runs (default: the application's).
void clearLocalAudio(RootState &state, const std::function<bool()> &recording = {});

} // namespace murvane::Settings::StoragePage
