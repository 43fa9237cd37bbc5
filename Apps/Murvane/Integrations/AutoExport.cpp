/*
 * Sends a freshly processed recording to Craft and Obsidian without the user asking. A delivered
 * outcome first moves to the recording's thread; there each destination's switch and list of
 * exported ids decide whether its export runs, and the export checks the connection before it
 * builds or writes anything. The preferences store and one static set are shared without a lock,
 * so this work has to stay on the main thread. Craft records the id before the attempt, Obsidian
 * after a written note or when it gives up on the recording.
 */
#include "Murvane/Integrations/AutoExport.h"

#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/MeetingExport.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Integrations/ExternalAddress.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneCore/WorkspaceAdditions.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"

#include <QPointer>
#include <QSet>
#include <QThread>

namespace murvane::RecordingExporter {

// On until the user turns it off, yet without effect while no Craft token is stored, since
// exportToCraft then returns before it records anything.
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

// Does not look for duplicates; autoExport tests the list before it calls an export. New ids go to
// the end, so the list runs oldest first and the trim cuts from the front: with 1000 stored ids
// the append makes 1001 and one is removed. A recording whose id was dropped counts as not
// exported again.
void appendExportedId(UserDefaultsValue<QStringList> list, const QString &id)
{
    QStringList ids = list.value();
    ids.append(id);
    if (ids.size() > maximumExportedIds)
        ids.remove(0, ids.size() - maximumExportedIds);
    list.setValue(ids);
}

namespace auto_export {

// False both without an analysis and with an empty one; the pointer has to be tested first.
bool hasNotes(const MurvaneModelsUI::Recording &recording)
{
    return recording.analysis() && !recording.analysis()->aiNotes().isEmpty();
}

} // namespace auto_export

void exportToCraft(const MurvaneModelsUI::Recording &recording, Context context)
{
    if (!Integrations::craftToken(context.storage).value())
        return;
    // Recorded before the notes, the address and the program are checked, so a recording that
    // fails one of those tests is not tried again at the next trigger.
    appendExportedId(autoExportedToCraftIds(context.storage), recording.id());
    if (!auto_export::hasNotes(recording))
        return;
    const auto url = buildExportToCraftURL(recording, context.storage);
    if (!url)
        return;
    // Craft has no Linux client: without a program registered for its addresses the document
    // would go nowhere, so none is made; nor is one whose notes exceed a program argument.
    if (!WorkspaceAdditions::hasApplicationToOpen(*url)
        || !Integrations::fitsInOneArgument(url->toString(QUrl::FullyEncoded))) {
        Log::debug(Log::message("Auto export to Craft skipped: no program takes this craftdocs address"),
                   {.domain = Log::Domain::integrations});
        return;
    }
    // The address is captured by value because url ends with this function, while the queued call
    // may run later.
    DispatchQueue::runOnMain([address = *url] { WorkspaceAdditions::openAsync(address); });
    Recordings::trackExport(QStringLiteral("Auto Export To Craft"), false, false, recording.id(), std::nullopt,
                            QStringLiteral("autoexport"), Authorized::IntegrationProvider::craft);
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
        // A vault that no longer resolves ends the attempts for this recording, and switching the
        // export off keeps later recordings from repeating the toast until the user turns it on
        // again.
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
    // Kept for the life of the process, not stored: after a restart a recording that still fails
    // is announced once more. A successful write takes the id out.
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

void autoExport(const Result<MurvaneModelsUI::Recording *> &outcome, Context context)
{
    if (!outcome || !*outcome)
        return;
    // Becomes null if the recording is destroyed before the queued call runs, which then does
    // nothing. The presenter and store pointers in the context have no such guard and must outlive
    // that call.
    QPointer<MurvaneModelsUI::Recording> recording(*outcome);
    if (QThread::currentThread() == recording->thread())
        return autoExport(*recording, context);
    DispatchQueue::runOnMain([recording, context] {
        if (recording)
            autoExport(*recording, context);
    });
}

} // namespace murvane::RecordingExporter
