// The plain-text diagnostics report of this installation (who is signed in, the build, the
// machine, the permissions, the recording engine, the tray helper, the hang snapshots and the
// application's own recent journal entries), copied for the user or mailed to support.
#pragma once

#include "MurvanePlatform/SystemLog/SystemLogStore.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace murvane::DiagnosticsReport {

inline constexpr int exportLogMinutes = 180;
inline constexpr int exportMaxLogEntries = 5000;
inline constexpr int emailLogMinutes = 360;
inline constexpr int emailMaxLogEntries = 10000;
inline constexpr int probeMaxEntries = 2000;
inline const QString fileName = QStringLiteral("murvane-diagnostics.txt");

using StoreOpener = std::function<std::unique_ptr<SystemLogStore>(SystemLogStore::Scope)>;

// "last 30 min", "last 3 hours" (whole hours, rounded down).
QString windowLabel(int minutes);
// The subsystems whose entries are ours: the fixed roots and the bundle's identifier, sorted.
QStringList subsystemPrefixes();
QString levelName(int priority);
QString formatEntry(const SystemLogEntry &entry);
// One store's log text; nothing when it cannot list its entries. Over the cap, the newest
// entries of the window are kept.
std::optional<QString> collectLogs(SystemLogStore &store, const QString &scopeLabel, const QDateTime &since,
                                   const QStringList &prefixes, int maxEntries);
// The system's journal, else this process's, else a note that none could be read. Blocks on the
// journal: not on the GUI thread.
QString recentLogs(int minutes, int maxEntries, const StoreOpener &open = {});

QString header();
QStringList recordingEngineLines();
QString menuHelperSection();
QString hangSnapshotsSection();
QString freeDiskSpace();

// The whole report; the journal is read off the GUI thread.
QCoro::Task<QString> build(int logMinutes, int maxLogEntries, StoreOpener open = {});

// Whether the default mail handler is a mail program rather than a browser that also takes
// "mailto:".
bool canComposeMail();
// Writes the report into a folder of our own (not the shared temporary folder); the file's path
// only when the whole report was written.
std::optional<QString> writeReportFile(const QString &report, const QString &folder = {});
// The support mail with the report attached, or the report copied and an alert that says so.
QCoro::Task<void> emailSupport(QWidget *window = nullptr);

} // namespace murvane::DiagnosticsReport
