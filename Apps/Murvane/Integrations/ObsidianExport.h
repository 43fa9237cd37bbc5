// Meeting notes as Markdown files in the folder "Meetings" of the user's Obsidian vault, a plain
// folder chosen once on the Integrations page. A note never replaces a file: each one takes the
// first free name (the plain one, then " 1", " 2", ...), created exclusively.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneDefaults/UserDefaults.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace murvane::Integrations {

// "integrations_obsidianVaultPath": the vault folder; Obsidian counts as connected while it is set.
UserDefaultsValue<std::optional<QString>> obsidianVaultPath(PreferencesStore *storage = nullptr);

// The vault folder when a path is stored and the folder is there. A folder that is gone (moved,
// deleted, its drive unmounted) gives none and is never re-created; the stored path stays, so a
// drive that comes back works again.
std::optional<QString> resolveObsidianVaultURL(PreferencesStore *storage = nullptr);

// The greatest length of a file name on the file systems a vault lives on, in UTF-8 bytes.
inline constexpr qsizetype maximumFileNameBytes = 255;
// The atomic save writes "<name>.XXXXXX" first where the file system has no unnamed files.
inline constexpr qsizetype saveFileSuffixBytes = 7;

// "yyyy-MM-dd <title>[ <number>].md" (local date): "/" and ":" in the title become "-", control
// characters become "-", the title is cut to 100 characters and further, at a character boundary,
// until the whole name fits in 255 bytes; one path component that never begins with ".".
QString obsidianFileName(const QDateTime &date, const QString &title, int number = 0);

struct NoteWrite
{
    QString path;  // the file written
    QString error; // why nothing was written (empty on success)
    bool ok() const { return error.isEmpty(); }
};

// Writes the recording's Markdown document into "<vault>/Meetings" (created when missing) under the
// first free name. The content lands complete or not at all; no existing file is touched.
NoteWrite writeObsidianNote(const QString &vaultPath, const MurvaneModelsUI::Recording &recording);

} // namespace murvane::Integrations

namespace murvane::Recordings {

// The Obsidian entry of a recording's export menu: without a vault the connections settings open;
// with a vault that is gone, the stale-vault toast and the settings; else the note and a toast.
void exportToObsidian(const MurvaneModelsUI::Recording &recording, ToastPresenter &toasts,
                      const std::function<void()> &openConnectionsSettings, PreferencesStore *storage = nullptr);

} // namespace murvane::Recordings
