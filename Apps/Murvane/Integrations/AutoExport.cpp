#include "Murvane/Integrations/AutoExport.h"

#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/MeetingExport.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"

#include <QSet>

namespace murvane::RecordingExporter {

UserDefaultsValue<bool> autoExportToCraft(PreferencesStore *storage)
{
    return UserDefaultsValue<bool>(UserDefaultsKey("autoExportToCraft"), UserDefaultsRealm("autoexport"), true, storage);
}

UserDefaultsValue<bool> autoExportToObsidian(PreferencesStore *storage)
{
    return UserDefaultsValue<bool>(UserDefaultsKey("autoExportToObsidian"), UserDefaultsRealm("autoexport"), false,
                                   storage);
}

UserDefaultsValue<QStringList> autoExportedToCraftIds(PreferencesStore *storage)
{
    return UserDefaultsValue<QStringList>(UserDefaultsKey("autoExportedToCraftIds"), UserDefaultsRealm("autoexport"),
                                          QStringList(), storage);
}

UserDefaultsValue<QStringList> autoExportedToObsidianIds(PreferencesStore *storage)
{
    return UserDefaultsValue<QStringList>(UserDefaultsKey("autoExportedToObsidianIds"),
                                          UserDefaultsRealm("autoexport"), QStringList(), storage);
}

void appendExportedId(UserDefaultsValue<QStringList> list, const QString &id)
{
    QStringList ids = list.value();
    ids.append(id);
    if (ids.size() > maximumExportedIds)
        ids.remove(0, ids.size() - maximumExportedIds);
    list.setValue(ids);
}

namespace auto_export {

bool hasNotes(const MurvaneModelsUI::Recording &recording)
{
    return recording.analysis() && !recording.analysis()->aiNotes().isEmpty();
}

} // namespace auto_export

void exportToCraft(const MurvaneModelsUI::Recording &recording, Context context)
{
    if (!Integrations::craftToken(context.storage).value())
        return;
    appendExportedId(autoExportedToCraftIds(context.storage), recording.id());
    if (!auto_export::hasNotes(recording))
        return;
    // Craft has no Linux client: the document would go nowhere, so none is made.
    Log::debug(Log::message("Auto export to Craft skipped: no application handles craftdocs addresses on Linux"),
               {.domain = Log::Domain::integrations});
}

void exportToObsidian(const MurvaneModelsUI::Recording &recording, Context context)
{
    if (!Integrations::obsidianVaultPath(context.storage).value())
        return;
    // Notes not ready at the trigger are never exported automatically.
    if (!auto_export::hasNotes(recording))
        return appendExportedId(autoExportedToObsidianIds(context.storage), recording.id());
    const auto vault = Integrations::resolveObsidianVaultURL(context.storage);
    if (!vault) {
        appendExportedId(autoExportedToObsidianIds(context.storage), recording.id());
        autoExportToObsidian(context.storage).setValue(false);
        if (context.toasts)
            context.toasts->showToast(Recordings::ToastStyle::failure,
                                      localized(QStringLiteral("toast.obsidian.bookmark_stale")), std::nullopt);
        return;
    }
    // The same safe, numbered and exclusive naming as the menu export: a second meeting of the
    // same day and title, or the user's own note, is never replaced.
    // Marked exported only once the note is written: a failed write (a full disk, a vault on a
    // drive that is away) is tried again at the next trigger, and the user hears of it once.
    const auto written = Integrations::writeObsidianNote(*vault, recording);
    static QSet<QString> toldFailures;
    if (!written.ok()) {
        Log::error(Log::message("Obsidian auto-export failed: ", written.error), {.domain = Log::Domain::integrations});
        if (context.toasts && !toldFailures.contains(recording.id())) {
            toldFailures.insert(recording.id());
            context.toasts->showToast(Recordings::ToastStyle::failure,
                                      localized(QStringLiteral("toast.obsidian.export_failed")), std::nullopt);
        }
    } else {
        toldFailures.remove(recording.id());
        appendExportedId(autoExportedToObsidianIds(context.storage), recording.id());
        if (context.toasts)
            context.toasts->showToast(Recordings::ToastStyle::success,
                                      localized(QStringLiteral("toast.obsidian.exported")), std::nullopt);
    }
    Recordings::trackExport(QStringLiteral("Auto Export To Obsidian"), false, false, recording.id(), std::nullopt,
                            QStringLiteral("autoexport"), Authorized::IntegrationProvider::obsidian);
}

void autoExport(const MurvaneModelsUI::Recording &recording, Context context)
{
    if (autoExportToCraft(context.storage).value()
        && !autoExportedToCraftIds(context.storage).value().contains(recording.id()))
        exportToCraft(recording, context);
    if (autoExportToObsidian(context.storage).value()
        && !autoExportedToObsidianIds(context.storage).value().contains(recording.id()))
        exportToObsidian(recording, context);
}

void autoExport(const Result<Authorized::MurvaneRecording> &outcome, Context context)
{
    if (!outcome)
        return;
    DispatchQueue::runOnMain([server = *outcome, context] {
        const MurvaneModelsUI::Recording recording(server);
        autoExport(recording, context);
    });
}

} // namespace murvane::RecordingExporter
