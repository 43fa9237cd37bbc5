// Diagnostics report.
#include "Murvane/Settings/DiagnosticsReport.h"

#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/HelperLink/MenuHelperManager.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneAPI/API.h"
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneLog/HangDetector.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Files/CheckedSave.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/RecordingSession.h"
#include "MurvaneTranscription/TranscriberManager.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

#include <algorithm>

namespace murvane::DiagnosticsReport {

namespace DiagnosticsReportParts {

// Gathers the state of the application and the machine into one plain text and either mails it or
// puts it on the clipboard. build() calls the section functions on the caller's thread, reads the
// journal on a worker thread and joins the blocks. recentLogs() tries the system's journal, then
// the process's own, and collectLogs() turns one store into text. emailSupport() runs the whole
// path: it builds the report, writes it to a file, starts the mail program with that file, and
// falls back to the clipboard and an alert.
const QString kSeparator = QString(40, u'-');

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString granted(bool value)
{
    return value ? QStringLiteral("granted") : QStringLiteral("not granted");
}

// An unset date prints as "nil"; a set one is converted to UTC, like the journal times.
QString isoDate(const std::optional<QDateTime> &date)
{
    return date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("nil");
}

QString flavorName()
{
    switch (AppFlavor::current()) {
    case AppFlavor::debug:
        return QStringLiteral("debug");
    case AppFlavor::internal:
        return QStringLiteral("internal");
    case AppFlavor::test:
        return QStringLiteral("test");
    default:
        return QStringLiteral("release");
    }
}

// Multiplies the page count by the page size as doubles and divides by 2^30: 4194304 pages of 4096
// bytes give "16.0". sysconf() answers -1 when it cannot tell, which ends as "0.0" instead of a
// negative size.
QString physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const double gib = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) / double(1ll << 30) : 0.0;
    return QString::asprintf("%.1f", gib);
}

// Whether a tray helper of this user runs: a process named like the helper program.
bool helperRunning()
{
    const QString uid = QString::number(getuid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Process directories under /proc are named by their number; entries such as "sys" or
        // "net" fail the conversion and are passed over.
        if (!numeric)
            continue;
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        // A process may end between the listing and this open, so a failure skips that process and
        // the search goes on.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends comm with a newline, hence the trim, and cuts the name to 15 characters.
        // The 12 characters here fit; a helper name longer than 15 would never compare equal.
        if (comm.readAll().trimmed() != "murvane-menu")
            continue;
        // The directory belongs to the user the process runs as, so a helper in another user's
        // session is not counted.
        if (QFileInfo(QStringLiteral("/proc/") + pid).ownerId() == getuid())
            return true;
    }
    Q_UNUSED(uid)
    return false;
}

QString helperStatusName(MenuHelperManager::Status status)
{
    switch (status) {
    case MenuHelperManager::Status::notRegistered:
        return QStringLiteral("notRegistered");
    case MenuHelperManager::Status::enabled:
        return QStringLiteral("enabled");
    case MenuHelperManager::Status::requiresApproval:
        return QStringLiteral("requiresApproval (user must enable it in the desktop's autostart settings)");
    case MenuHelperManager::Status::notFound:
        return QStringLiteral("notFound");
    }
    // Reached by a number outside the named statuses. The switch has no default, which lets the
    // compiler warn when a status is added without a text here.
    return QStringLiteral("unknown(%1)").arg(int(status));
}

// Adds each entry with two spaces before it, or one placeholder line for an empty list, so that a
// heading never stands alone and "nothing recorded" can be told from a cut report.
void appendIndented(QStringList &lines, const QStringList &entries)
{
    if (entries.isEmpty()) {
        lines.append(QStringLiteral("  (none recorded)"));
        return;
    }
    for (const QString &entry : entries)
        lines.append(QStringLiteral("  ") + entry);
}

QString collectionHeader(const QString &scope, const QStringList &prefixes, qsizetype matched, QStringList subsystems)
{
    // The names come from a QSet, whose order can differ from run to run; sorting makes two
    // reports comparable. The list is taken by value, so the caller's stays as it was.
    subsystems.sort();
    return QStringLiteral("Collection: ") + scope + QStringLiteral(" | roots: ") + prefixes.join(QStringLiteral(", "))
           + QStringLiteral(" | matched: ") + QString::number(matched) + QStringLiteral(" | subsystems: ")
           + subsystems.join(QStringLiteral(", "));
}

std::unique_ptr<SystemLogStore> openJournal(SystemLogStore::Scope scope)
{
    return SystemLogStore::openJournal(scope);
}

} // namespace DiagnosticsReportParts

using namespace DiagnosticsReportParts;

// The division is on integers: 360 gives "last 6 hours", 90 gives "last 1 hours" and 59 still
// gives "last 59 min".
QString windowLabel(int minutes)
{
    if (minutes < 60)
        return QStringLiteral("last %1 min").arg(minutes);
    return QStringLiteral("last %1 hours").arg(minutes / 60);
}

QStringList subsystemPrefixes()
{
    QStringList prefixes = {QStringLiteral("murvane.ai"),        QStringLiteral("ai.murvane"),
                            QStringLiteral("com.murvane"),       QStringLiteral("MurvaneNavigation"),
                            QStringLiteral("MurvaneOnboarding"), QStringLiteral("MurvaneLog"),
                            QStringLiteral("MurvaneAPI"),        QStringLiteral("MurvaneRecording")};
    if (const std::optional<QString> identifier = Bundle::main().identifier(); identifier && !identifier->isEmpty())
        prefixes.append(*identifier);
    // The bundle's identifier may equal one of the fixed roots, and would then be listed twice in
    // the collection header.
    prefixes.removeDuplicates();
    prefixes.sort();
    return prefixes;
}

// Takes syslog priorities, where a smaller number is graver. 0 to 2 share FAULT; 4 and numbers
// outside 0 to 7 have no case of their own and become LOG.
QString levelName(int priority)
{
    switch (priority) {
    case 7:
        return QStringLiteral("DEBUG");
    case 6:
        return QStringLiteral("INFO");
    case 5:
        return QStringLiteral("NOTICE");
    case 3:
        return QStringLiteral("ERROR");
    case 0:
    case 1:
    case 2:
        return QStringLiteral("FAULT");
    default:
        return QStringLiteral("LOG");
    }
}

// One entry becomes one record, with its time in UTC: priority 3 from subsystem MurvaneAPI and
// category net reads "[time] [MurvaneAPI/net] [ERROR] message". A message with line breaks keeps
// them, so a record can span several lines.
QString formatEntry(const SystemLogEntry &entry)
{
    return u'[' + entry.date.toUTC().toString(Qt::ISODate) + QStringLiteral("] [") + entry.subsystem + u'/'
           + entry.category + QStringLiteral("] [") + levelName(entry.priority) + QStringLiteral("] ") + entry.message;
}

std::optional<QString> collectLogs(SystemLogStore &store, const QString &scopeLabel, const QDateTime &since,
                                   const QStringList &prefixes, int maxEntries)
{
    const std::optional<QList<SystemLogEntry>> entries = store.newestEntries(since, prefixes, maxEntries);
    // Nothing means the store could not be read, and sends recentLogs() on to the next store. An
    // empty list is a valid answer and must not be treated the same way.
    if (!entries)
        return std::nullopt;
    if (!entries->isEmpty()) {
        QStringList lines;
        QSet<QString> subsystems;
        for (const SystemLogEntry &entry : *entries) {
            subsystems.insert(entry.subsystem);
            lines.append(formatEntry(entry));
        }
        // The matched number is the count of entries the store returned for this window and cap,
        // which is also the number of records below the separator.
        return (QStringList{collectionHeader(scopeLabel, prefixes, lines.size(), subsystems.values()), kSeparator} + lines)
            .join(u'\n');
    }
    // The filter matched nothing, so the same window is read once more without prefixes, up to
    // probeMaxEntries entries. The subsystems seen tell an application that logged nothing from
    // prefixes that miss its entries.
    const std::optional<QList<SystemLogEntry>> probe = store.entries(since, probeMaxEntries);
    if (!probe)
        return std::nullopt;
    QSet<QString> seen;
    for (const SystemLogEntry &entry : *probe)
        seen.insert(entry.subsystem);
    QStringList sorted = seen.values();
    sorted.sort();
    // This note is a real result: recentLogs() returns it and does not try the process's journal.
    // The joined names go in with the last arg(), so a "%" sequence inside a name is not taken for
    // a marker.
    return QStringList{collectionHeader(scopeLabel, prefixes, 0, {}), kSeparator,
                       QStringLiteral("(No Murvane logs matched. Probe: scanned %1 unfiltered entries, saw subsystems: %2)")
                           .arg(probe->size())
                           .arg(sorted.join(QStringLiteral(", ")))}
        .join(u'\n');
}

QString recentLogs(int minutes, int maxEntries, const StoreOpener &open)
{
    // An empty function means the real journal; a caller can pass its own opener to supply other
    // stores.
    const StoreOpener opener = open ? open : StoreOpener(openJournal);
    const QStringList prefixes = subsystemPrefixes();
    // Widened to 64 bits before the multiplication, so a large number of minutes cannot overflow
    // an int. 180 minutes put the start 10800 seconds back.
    const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-qint64(minutes) * 60);
    // Two failures lead on to the process's journal: the store does not open, or it opens but
    // cannot list its entries. The scope label in the text shows which store answered.
    if (std::unique_ptr<SystemLogStore> system = opener(SystemLogStore::Scope::system)) {
        if (std::optional<QString> text = collectLogs(*system, QStringLiteral("system"), since, prefixes, maxEntries))
            return *text;
    }
    if (std::unique_ptr<SystemLogStore> process = opener(SystemLogStore::Scope::currentProcess)) {
        if (std::optional<QString> text =
                collectLogs(*process, QStringLiteral("currentProcess (fallback)"), since, prefixes, maxEntries))
            return *text;
    }
    return QStringLiteral("(Could not read the system journal — logs unavailable)");
}

QString freeDiskSpace()
{
    const std::optional<quint64> bytes = RecordingDirectories::freeDiskBytes();
    if (!bytes)
        return QStringLiteral("unknown");
    // SI units count in thousands, so 250000000000 bytes read as 250.0 GB with one decimal, while
    // physicalMemory() divides by powers of 1024. The cast is there because formattedDataSize()
    // takes a signed number.
    return QLocale::system().formattedDataSize(qint64(*bytes), 1, QLocale::DataSizeSIFormat);
}

QString header()
{
    const std::optional<UserCredentials> credentials = SessionManager::shared().credentials();
    const Bundle bundle = Bundle::main();
    QStringList rows = {
        QStringLiteral("Murvane AI Diagnostics"),
        QString(22, u'-'),
        QStringLiteral("User ID: ") + (credentials ? credentials->user.id : QStringLiteral("not signed in")),
        QStringLiteral("Version: ") + bundle.shortVersion().value_or(QStringLiteral("0.0.0")) + QStringLiteral(" (")
            + bundle.build().value_or(QStringLiteral("unknown")) + u')',
        QStringLiteral("Flavor: ") + flavorName() + QStringLiteral(" | Source: ") + AppSource::current().rawValue(),
        QString(),
        QStringLiteral("System"),
        QString(6, u'-'),
        QStringLiteral("Linux: ") + QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() + u')',
        QStringLiteral("CPU: ") + QSysInfo::currentCpuArchitecture() + QStringLiteral(" (")
            + QString::number(QThread::idealThreadCount()) + QStringLiteral(" cores)"),
        QStringLiteral("RAM: ") + physicalMemory() + QStringLiteral(" GB"),
        QStringLiteral("Disk Free: ") + freeDiskSpace(),
        QStringLiteral("Locale: ") + QLocale().name(),
        QString(),
        QStringLiteral("Permissions"),
        QString(11, u'-'),
        QStringLiteral("System Audio: ") + granted(RecordingPreferences::systemAudioTapPermission().value()),
        QStringLiteral("Microphone: ") + granted(MicrophoneService::hasMicrophoneAccess()),
        QStringLiteral("Calendar: ") + granted(CalendarAccess::hasCalendarAccess()),
        QStringLiteral("Notifications: ") + granted(SystemPermissionService::notificationsStatus().value_or(false)),
    };
    return rows.join(u'\n');
}

// Builds the list in stages and returns early with what it has: first the general switches, then
// the model's state, then the details of the session being recorded. Each early return adds a line
// that says why the rest is absent.
QStringList recordingEngineLines()
{
    // Asked first, because shared() is used below only when the view model already exists; a
    // report made before that says "false" and "not available".
    const bool hasGlobal = GlobalViewModel::hasShared();
    QStringList lines = {
        QStringLiteral("Recording In Progress: ") + yesNo(hasGlobal && GlobalViewModel::shared().isRecordingInProgress()),
        QStringLiteral("Is Laptop Unlocked: ") + yesNo(ApplicationManager::shared().isLaptopUnlocked()),
        QStringLiteral("Enable Loopback Audio: ") + yesNo(RecordingPreferences::enableLoopbackAudio().value()),
        QStringLiteral("Save Meetings Locally: ") + yesNo(RecordingPreferences::saveMeetingsLocally().value()),
    };
    AuthorizedViewModel *graph = hasGlobal ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
    if (!graph || !graph->recordingModel()) {
        lines.append(QStringLiteral("Recording Model: not available (not authorized)"));
        return lines;
    }
    Recordings::Model *model = graph->recordingModel();
    lines.append(QStringLiteral("Recording Model State: ") + rawValue(model->state()));
    const auto &sessions = model->recordingSessions();
    // The null test comes before the state test, so empty pointers in the list are passed over and
    // the dereference of the found one below is valid. With several recording sessions the first
    // one is reported.
    const auto active = std::find_if(sessions.cbegin(), sessions.cend(), [](const std::shared_ptr<RecordingSession> &s) {
        return s && s->state() == RecordingState::recording;
    });
    if (active == sessions.cend()) {
        lines.append(QStringLiteral("No active session"));
        return lines;
    }
    const RecordingSession &session = **active;
    // The planned engine is the chosen one or, until there is one, the engine the transcriber
    // manager expects. A session still without an engine thus shows "nil" as its engine next to a
    // planned one, and "none" is used when neither is known.
    std::optional<ClientTranscriptionEngine> planned = session.transcriptionEngine();
    if (!planned && session.transcriberManager())
        planned = session.transcriberManager()->expectedEngine();
    lines += {
        QStringLiteral("--- Active Session ---"),
        QStringLiteral("  Session ID: ") + session.sessionId().toString(QUuid::WithoutBraces).toUpper(),
        QStringLiteral("  Recording ID: ") + session.recordingId().value_or(QStringLiteral("nil")),
        QStringLiteral("  Session State: ") + rawValue(session.state()),
        QStringLiteral("  Duration: ") + QString::asprintf("%.1f", session.recordingDuration()) + u's',
        QStringLiteral("  Recording Type: ") + session.recordingType(),
        QStringLiteral("  Transcription Engine: ")
            + (session.transcriptionEngine() ? rawValue(*session.transcriptionEngine()) : QStringLiteral("nil")),
        QStringLiteral("  Planned Engine: ") + rawValue(planned.value_or(ClientTranscriptionEngine::none)),
    };
    return lines;
}

// Puts what the helper manager reports beside what is found in /proc and in the shared exchange,
// so that a helper that is enabled but not running shows up as a contradiction between two lines.
QString menuHelperSection()
{
    const MenuHelperManager &helper = MenuHelperManager::shared();
    // The newline at the start of the heading, together with the one build() joins with, leaves an
    // empty line between sections.
    QStringList lines = {QStringLiteral("\nTray Helper"), kSeparator,
                         QStringLiteral("Login item status: ") + helperStatusName(helper.status()),
                         QStringLiteral("Registration error: ") + helper.registrationError().value_or(QStringLiteral("none")),
                         QStringLiteral("Helper process running: ") + yesNo(helperRunning()),
                         QStringLiteral("Helper exit history (newest last):")};
    // Opened with the group identifier of the running flavor, so the values are those of this
    // flavor's group.
    AppGroupExchange exchange(AppFlavor::current().appGroupIdentifier());
    appendIndented(lines, exchange.helperExitHistory());
    lines += {
        QStringLiteral("Reminder gating:"),
        QStringLiteral("  isRecording: ") + yesNo(exchange.isRecording()),
        QStringLiteral("  detectionEnabled: ") + yesNo(exchange.detectionEnabled()) + QStringLiteral("  autoRecordingEnabled: ")
            + yesNo(exchange.autoRecordingEnabled()),
        QStringLiteral("  notifications: ") + yesNo(exchange.notificationsEnabled()) + QStringLiteral("  eventNotifications: ")
            + yesNo(exchange.eventNotificationsEnabled()),
        QStringLiteral("  snoozeUntil: ") + isoDate(exchange.autoRecordingSnoozeDate()),
        QStringLiteral("  reminderCountToday: ") + QString::number(exchange.reminderCountToday()) + QStringLiteral(" (date: ")
            + isoDate(exchange.reminderCountDate()) + u')',
        QStringLiteral("  consecutiveCloseCount: ") + QString::number(exchange.consecutiveCloseCount())
            + QStringLiteral("  backoffUntil: ") + isoDate(exchange.reminderBackoffUntil()),
        QStringLiteral("  notifiedEventIds: ") + QString::number(exchange.notifiedEventIds().size()) + QStringLiteral(" entries"),
        QStringLiteral("Watchdog decision history (newest last):"),
    };
    appendIndented(lines, exchange.watchdogDecisionHistory());
    return lines.join(u'\n');
}

QString hangSnapshotsSection()
{
    const QStringList files = HangDetector::snapshotFiles();
    QStringList lines = {QStringLiteral("\nLocal Hang Snapshots"), kSeparator,
                         QStringLiteral("Count: ") + QString::number(files.size())};
    if (files.isEmpty()) {
        lines.append(QStringLiteral("(No hangs recorded — main thread has been responsive)"));
        return lines.join(u'\n');
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The file name goes in last: arg() fills the lowest marker still in the text, so a name
        // containing "%1" would otherwise swallow a later value. The index starts at 0, hence the
        // first of three reads "1/3".
        lines.append(QStringLiteral("\n--- Snapshot %1/%2: %3 ---").arg(i + 1).arg(files.size()).arg(QFileInfo(files[i]).fileName()));
        QFile file(files[i]);
        // Each snapshot is read whole, on the thread that calls this. One that cannot be opened
        // leaves a note in its place and the loop goes on.
        lines.append(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                    : QStringLiteral("(failed to read ") + files[i] + u')');
    }
    return lines.join(u'\n');
}

// The parameters are taken by value because they live on in the coroutine while it is suspended; a
// reference could outlast what it refers to.
QCoro::Task<QString> build(int logMinutes, int maxLogEntries, StoreOpener open)
{
    // These three sections are complete before the first suspension, so they describe the moment
    // of the request and not the state after a slow journal read.
    const QString head = header();
    const QString engine = QStringLiteral("\nRecording Engine State\n") + kSeparator + u'\n'
                           + recordingEngineLines().join(u'\n');
    const QString helper = menuHelperSection();
    // The worker gets its own copies of the limits and the opener and touches no other state of
    // the coroutine.
    const QString logs = co_await QtConcurrent::run([logMinutes, maxLogEntries, open] {
        return recentLogs(logMinutes, maxLogEntries, open);
    });
    const QString hangs = hangSnapshotsSection();
    // The logs are by far the part that can grow longest, up to maxLogEntries records, so they go
    // last and leave the short sections on top.
    const QString logBlock = QStringLiteral("\nRecent Logs (") + windowLabel(logMinutes) + QStringLiteral(")\n") + kSeparator
                             + u'\n' + logs;
    co_return QStringList{head, engine, helper, hangs, logBlock}.join(u'\n');
}

bool canComposeMail()
{
    Workspace &workspace = Workspace::shared();
    const std::optional<QString> mail = workspace.defaultApplicationId(QUrl(QStringLiteral("mailto:")));
    if (!mail || mail->isEmpty())
        return false;
    // Programs registered for https or http count as browsers. A mail handler found in either list
    // is turned down, and so is a mail program that also registers for web links; emailSupport()
    // then uses the clipboard.
    const QStringList browsers = workspace.applicationIdsForMimeType(QStringLiteral("x-scheme-handler/https"))
                                 + workspace.applicationIdsForMimeType(QStringLiteral("x-scheme-handler/http"));
    return !browsers.contains(*mail);
}

std::optional<QString> writeReportFile(const QString &report, const QString &folder)
{
    // A folder of our own, readable by this user only: the shared temporary folder would let
    // another user place a file (or a link) under the fixed name that the mail then attaches.
    QString directory = folder;
    // An empty folder selects "diagnostics" under the application's cache location; when the
    // system names no such location there is nowhere to write, and the caller gets nothing.
    if (directory.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (base.isEmpty())
            return std::nullopt;
        directory = base + QStringLiteral("/diagnostics");
    }
    if (!QDir().mkpath(directory))
        return std::nullopt;
    // Applies to a folder passed by the caller as well, which loses its group and other rights.
    // The execute bit is needed on a folder to reach the files in it.
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = directory + u'/' + fileName;
    // The report replaces whatever stands under its name; a link is removed, never followed.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return std::nullopt;
    // Must come after the link test above: QSaveFile resolves a link when it opens and would
    // replace the file it points to. It writes beside the target and renames on commit, so the old
    // report stays until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // A full disk keeps the previous report whole rather than leaving a cut one to attach.
    if (!files::saveAll(file, report.toUtf8()))
        return std::nullopt;
    return path;
}

QCoro::Task<void> emailSupport(QWidget *window)
{
    // The window may be closed while the report is being built, so after the wait it is used
    // through this pointer, which turns null when the widget dies, and never through the raw
    // argument.
    QPointer<QWidget> parent(window);
    // A short copy for the mail's body. build() makes the header again for the full report.
    const QString head = header();
    const QString report = co_await build(emailLogMinutes, emailMaxLogEntries);
    const std::optional<QString> path = writeReportFile(report);
    if (canComposeMail()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("subject"),
                           QStringLiteral("Murvane AI Support — v") + Bundle::main().shortVersion().value_or(QStringLiteral("0.0.0")));
        // The empty lines at the top leave room for the user's own words above the rule.
        query.addQueryItem(QStringLiteral("body"), QStringLiteral("\n\n---\n") + head + QStringLiteral("\n\n(Full logs attached)"));
        QStringList arguments;
        // Only a report that was written is attached.
        if (path)
            arguments << QStringLiteral("--attach") << *path;
        arguments << QStringLiteral("--subject") << query.queryItemValue(QStringLiteral("subject"))
                  << QStringLiteral("--body") << query.queryItemValue(QStringLiteral("body")) << MurvaneAPI::supportEmail();
        // When the program starts, the work ends here and the clipboard keeps its content. When it
        // does not, control falls through to the same copy and alert as without a mail program.
        if (Workspace::shared().startDetached(QStringLiteral("xdg-email"), arguments))
            co_return;
    }
    Pasteboard pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(report, PasteboardType::string());
    auto *alert = new QMessageBox(QMessageBox::Information, localized(QStringLiteral("settings.general.contact_support")),
                                  localized(QStringLiteral("settings.general.support_email_alert")), QMessageBox::NoButton,
                                  parent ? parent->window() : nullptr);
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(localized(QStringLiteral("app.action.ok")), QMessageBox::AcceptRole);
    // The box is created with new and may have no parent, so it has to delete itself once closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("supportEmailAlert"));
    // With a visible parent the alert is opened without blocking. Otherwise exec() runs its own
    // event loop and the coroutine ends once the alert is closed.
    if (parent && parent->isVisible())
        alert->open();
    else
        alert->exec();
}

} // namespace murvane::DiagnosticsReport
