// The profile's instance lock: one copy of the program uses a profile at a time, whatever login
// session (and session bus) it runs in. A copy that cannot have it tells the person and ends.
#pragma once

#include "MurvanePlatform/Preferences/FileLock.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QMessageBox;

namespace murvane::ProfileLock {

// The lock file of the preferences suite, beside its preferences file; nothing without a
// configuration folder.
std::optional<QString> lockPath(const QString &suite);

// Takes the lock, waiting up to `waitMs` only while another copy holds it (a copy that is ending
// lets go in a moment).
tl::expected<FileLock, FileLock::Refusal> claim(const QString &path, int waitMs);

// What the person reads: another copy has the profile (in another login session, where this copy
// cannot hand it anything: the link it was given is named, not opened), or the lock cannot be made.
QString refusalTitle(const FileLock::Refusal &refusal);
QString refusalText(const FileLock::Refusal &refusal, const QString &path, const std::optional<QUrl> &link);

// The window that says it (plain text); the program shows it and ends once it is closed.
std::unique_ptr<QMessageBox> refusalAlert(const FileLock::Refusal &refusal, const QString &path,
                                          const std::optional<QUrl> &link);
// The same window for any reason a start cannot go on (the session bus, a copy that does not answer).
std::unique_ptr<QMessageBox> startRefusalAlert(const QString &title, const QString &text);
// The sentence that names a link a refused start was given and did not open.
QString linkNotOpened(const std::optional<QUrl> &link);

} // namespace murvane::ProfileLock
