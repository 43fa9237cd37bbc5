// Where the application's file dialogs open, as desktop programs do: in the folder last chosen in
// one of them while it still exists, else in the user's home, never in the program's working
// directory. The folder is kept in the preferences under "lastFileDialogFolder".
#pragma once

#include <QString>

class QFileDialog;

namespace murvane::FileDialogFolder {

inline const QString preferenceKey = QStringLiteral("lastFileDialogFolder");

// The folder a file dialog opens in.
QString start();
// Keeps the folder of what was chosen: a chosen folder itself, the folder holding a chosen file.
void remember(const QString &chosenPath);
// Opens the dialog in start() and keeps the folder of what it is accepted with.
void follow(QFileDialog &dialog);

} // namespace murvane::FileDialogFolder
