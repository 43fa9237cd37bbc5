/*
 * Carries the last chosen folder from one file dialog to the next: follow() opens a dialog in
 * start() and hands the first accepted path to remember(), which stores what start() reads back.
 */
#include "Murvane/UIKit/FileDialogFolder.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace murvane::FileDialogFolder {

QString start()
{
    const QVariant stored = PreferencesStore::standard().value(preferenceKey);
    if (stored.typeId() == QMetaType::QString) {
        // A folder since removed, renamed or unmounted gives way to the home folder.
        const QFileInfo folder(stored.toString());
        if (folder.isAbsolute() && folder.isDir())
            return folder.absoluteFilePath();
    }
    return QDir::homePath();
}

void remember(const QString &chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    const QFileInfo chosen(chosenPath);
    // A path not on disk yet counts as a file: saving a new /data/a/new.txt keeps /data/a.
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (!folder.isEmpty())
        PreferencesStore::standard().setValue(preferenceKey, folder);
}

void follow(QFileDialog &dialog)
{
    dialog.setDirectory(start());
    // With the dialog as context, the connection ends when it is destroyed.
    QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog, [](const QStringList &chosen) {
        if (!chosen.isEmpty())
            remember(chosen.first());
    });
}

} // namespace murvane::FileDialogFolder
