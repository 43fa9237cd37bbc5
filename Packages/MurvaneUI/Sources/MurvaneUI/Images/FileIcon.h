// Icons that the desktop shows for files, folders and applications, from the freedesktop icon theme.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

namespace murvane::NSWorkspace {

// The icon of the file at `path` at `size` points: a desktop entry's own icon for an application
// (.desktop file), the folder icon for a directory, else the icon of the type the file's content or
// (for a file that does not exist yet) its extension names. Never null for a usable size.
QImage fileIcon(const QString &path, const QSizeF &size);

// Makes sure the icon theme lookups see the desktop's theme, or Adwaita when the platform names none
// (the offscreen and minimal platforms).
void ensureIconTheme();

} // namespace murvane::NSWorkspace
