// The XDG autostart entry that stands for a login item: one program started when the session starts.
#pragma once

#include <QByteArray>
#include <QString>

namespace murvane::AutostartEntry {

// The entry's text for the program at `programPath` (absolute). Exec takes the path as one quoted
// argument; TryExec names it too, so a session never starts a program that was uninstalled since
// (removing the package leaves the user's entry behind).
QByteArray contents(const QString &name, const QString &programPath);

} // namespace murvane::AutostartEntry
