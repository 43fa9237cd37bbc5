// The copy of a finished recording's full audio into the user's local recordings folder, made on a
// worker thread under a name that no other copy can take.
#pragma once

#include "MurvaneRecording/RecordingDirectories.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace murvane::LocalFolderCopy {

// The chosen folder (preference "recordings_localRecordingsFolderPath"), else "Murvane Recordings"
// in the documents folder.
std::optional<QString> resolveLocalRecordingsFolder();

// The meeting title as one file-name component: no "/", "\\", NUL or control characters, no
// leading ".", at most 80 characters; nothing when nothing is left.
std::optional<QString> safeTitle(const std::optional<QString> &title);

struct Outcome
{
    std::optional<QString> destination;
    bool skipped = false; // the source already is the destination
    bool outOfSpace = false;
    QString error;
};

// The naming of copies the user chose (preference "recordings_localRecordingNameFormat"),
// date and time by default.
LocalRecordingNameFormat storedNameFormat();

// Copies synchronously: the destination is created exclusively ("name (2).m4a" and so on when
// taken), so two copies never share a file. A failed copy leaves no partial file. Without a
// `format` the title is in the name whenever there is one.
Outcome copy(const QString &audioFilePath, const QString &folder, const QDateTime &date,
             const std::optional<QString> &meetingTitle, std::optional<LocalRecordingNameFormat> format = {});

// Says in the log how a copy of `copy` ended: made, skipped (the source already is the copy), or
// failed with its reason.
void logOutcome(const Outcome &outcome);

// Writes the audio again over an earlier copy of it at `destination` (an import tried again keeps
// one copy): the earlier copy stays whole until the new one is complete.
Outcome replace(const QString &audioFilePath, const QString &destination);

} // namespace murvane::LocalFolderCopy
