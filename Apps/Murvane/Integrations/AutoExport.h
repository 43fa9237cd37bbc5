// Automatic export of recordings made on this computer to Craft and to the Obsidian vault, once per
// recording and destination, when the backend has finished processing them.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneDefaults/UserDefaults.h"
#include "MurvaneLog/Result.h"

#include <QStringList>

namespace murvane::RecordingExporter {

// Realm "autoexport".
UserDefaultsValue<bool> autoExportToCraft(PreferencesStore *storage = nullptr);
UserDefaultsValue<bool> autoExportToObsidian(PreferencesStore *storage = nullptr);
UserDefaultsValue<QStringList> autoExportedToCraftIds(PreferencesStore *storage = nullptr);
UserDefaultsValue<QStringList> autoExportedToObsidianIds(PreferencesStore *storage = nullptr);

// The newest ids a list keeps.
inline constexpr qsizetype maximumExportedIds = 1000;
// Appends the id and stores the list, its oldest ids dropped beyond the limit.
void appendExportedId(UserDefaultsValue<QStringList> list, const QString &id);

struct Context
{
    Recordings::ToastPresenter *toasts = nullptr;
    PreferencesStore *storage = nullptr;
};

// The outcome of re-fetching a recording uploaded from here (the recordings model's answer; a
// failure does nothing). Whatever thread delivers it, the exports run on the recording's thread,
// the main one, where the settings page edits the same preferences.
void autoExport(const Result<MurvaneModelsUI::Recording *> &outcome, Context context);
// The exports that apply to that recording; main thread.
void autoExport(const MurvaneModelsUI::Recording &recording, Context context);

void exportToCraft(const MurvaneModelsUI::Recording &recording, Context context);
void exportToObsidian(const MurvaneModelsUI::Recording &recording, Context context);

} // namespace murvane::RecordingExporter
