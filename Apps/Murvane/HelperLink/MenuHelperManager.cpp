// The helper's login item, launch and replacement.
#include "Murvane/HelperLink/MenuHelperManager.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/Detection/HelperPolicies.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/DistributedNotifications/DistributedNotificationCenter.h"
#include "MurvanePlatform/Files/CheckedSave.h"
#include "MurvanePlatform/LoginItems/AutostartEntry.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace murvane {

namespace {

MenuHelperManager *g_sharedMenuHelperManager = nullptr;

QString helperIsoText(const std::optional<QDateTime> &date)
{
    return date ? date->toUTC().toString(Qt::ISODate) : QStringLiteral("nil");
}

QString helperCanonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// The start of a process from /proc: its start tick after boot plus the boot time.
std::optional<QDateTime> helperProcessStart(qint32 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the command: state is field 3, start time field 22 (index 19 here).
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    QFile bootFile(QStringLiteral("/proc/stat"));
    if (!bootFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : bootFile.readAll().split('\n')) {
        if (line.startsWith("btime ")) {
            const qint64 boot = line.mid(6).trimmed().toLongLong(&ok);
            if (!ok)
                return std::nullopt;
            const long hz = sysconf(_SC_CLK_TCK);
            return QDateTime::fromMSecsSinceEpoch(boot * 1000 + ticks * 1000 / (hz > 0 ? hz : 100), Qt::UTC);
        }
    }
    return std::nullopt;
}

} // namespace

MenuHelperManager::MenuHelperManager(const QString &groupId, QObject *parent)
    : QObject(parent)
    , m_groupId(groupId)
{
    m_status = readStatus();
}

MenuHelperManager::~MenuHelperManager()
{
    if (m_exitFd >= 0)
        ::close(m_exitFd);
    if (g_sharedMenuHelperManager == this)
        g_sharedMenuHelperManager = nullptr;
}

MenuHelperManager &MenuHelperManager::shared()
{
    if (!g_sharedMenuHelperManager)
        g_sharedMenuHelperManager = new MenuHelperManager(AppFlavor::current().appGroupIdentifier());
    return *g_sharedMenuHelperManager;
}

void MenuHelperManager::setShared(MenuHelperManager *manager)
{
    g_sharedMenuHelperManager = manager;
}

QString MenuHelperManager::autostartPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/murvane-menu.desktop");
}

QString MenuHelperManager::helperProgramPath()
{
    const QString programDir = qEnvironmentVariable("MURVANE_PROGRAM_DIR");
    const QString folder = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    return folder + QStringLiteral("/murvane-menu");
}

MenuHelperManager::Status MenuHelperManager::readStatus() const
{
    if (!QFileInfo(helperProgramPath()).isExecutable())
        return Status::notFound;
    QFile entry(autostartPath());
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::notRegistered;
    bool inEntry = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Hidden")
                 && line.section(QLatin1Char('='), 1).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return Status::notRegistered;
    }
    return Status::enabled;
}

void MenuHelperManager::setStatus(Status status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void MenuHelperManager::refreshStatus()
{
    const Status status = readStatus();
    if (status == Status::enabled)
        m_registrationError.reset();
    setStatus(status);
}

void MenuHelperManager::setStartsAtLogin(bool enabled)
{
    const QString path = autostartPath();
    if (enabled) {
        (void)registerIfNeeded(false);
        return;
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        Log::error(Log::message("MenuHelperManager: failed to unregister helper login item"),
                   {.domain = Log::Domain::menuBar});
    }
    if (readStatus() != Status::enabled)
        m_registrationError.reset();
    setStatus(readStatus());
}

bool MenuHelperManager::registerIfNeeded(bool isRetry)
{
    if (readStatus() == Status::enabled) {
        m_registrationError.reset();
        setStatus(Status::enabled);
        return false;
    }
    const QString path = autostartPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray contents = AutostartEntry::contents(QStringLiteral("Murvane Menu"), helperProgramPath());
    QString failure;
    if (!file.open(QIODevice::WriteOnly))
        failure = file.errorString();
    else if (files::saveAll(file, contents, &failure)) {
        m_registrationError.reset();
        setStatus(readStatus());
        return true;
    }
    m_registrationError = failure;
    Log::error(Log::message("MenuHelperManager: failed to register helper login item: ", failure,
                            isRetry ? QStringLiteral(" (retry)") : QString()),
               {.domain = Log::Domain::menuBar});
    setStatus(readStatus());
    // One more try 10 s later (a folder not mounted yet, a desktop still starting); never a third.
    if (!isRetry) {
        QPointer<MenuHelperManager> self(this);
        Scheduler::shared().schedule(10, [self] {
            if (self)
                (void)self->registerIfNeeded(true);
        }, this);
    }
    return false;
}

void MenuHelperManager::ensureHelperRunning(const std::function<void(bool)> &setHelperOwnsDetection)
{
    // The settings page shows the login item as it is at this launch.
    setStatus(readStatus());
    if (setHelperOwnsDetection)
        setHelperOwnsDetection(true);
    launchHelperIfNotRunning();
    QPointer<MenuHelperManager> self(this);
    Scheduler::shared().schedule(2, [self] {
        if (self)
            self->launchHelperIfNotRunning();
    }, this);
}

bool MenuHelperManager::launchEmbeddedHelper()
{
    if (launchOverride)
        return launchOverride();
    const QString program = helperProgramPath();
    QProcess process;
    process.setProgram(program);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Started detached and in the background: the helper takes no focus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        Log::error(Log::message("MenuHelperManager: explicit helper launch failed: ", process.errorString()),
                   {.domain = Log::Domain::menuBar});
        return false;
    }
    m_launchedPid = pid;
    m_launchedAt = Clock::shared().now();
    return true;
}

bool MenuHelperManager::isLaunchUnderWay() const
{
    return m_launchedPid > 0 && ::kill(pid_t(m_launchedPid), 0) == 0
           && helperCanonical(QFileInfo(QStringLiteral("/proc/%1/exe").arg(m_launchedPid)).symLinkTarget())
                      == helperCanonical(helperProgramPath());
}

void MenuHelperManager::launchHelperIfNotRunning()
{
    if (MenuExchangeChannel::isRunning(m_groupId, ExchangeProgram::helper))
        return;
    // One started a moment ago that has not taken its bus name yet is still on its way.
    if (isLaunchUnderWay())
        return;
    launchEmbeddedHelper();
}

std::optional<MenuHelperManager::Instance> MenuHelperManager::runningHelper() const
{
    if (runningHelperOverride)
        return runningHelperOverride();
    const std::optional<QString> owner
            = SessionBus::nameOwner(MenuExchangeChannel::busName(m_groupId, ExchangeProgram::helper));
    if (!owner)
        return std::nullopt;
    const std::optional<SessionBus::PeerProcess> peer = SessionBus::peerProcess(*owner);
    if (!peer || peer->pid == 0)
        return std::nullopt;
    // Checked as the exchange checks senders: our user, one of our program files.
    const QString trusted = helperCanonical(helperProgramPath());
    if (peer->uid != uint(getuid()) || peer->executable.isEmpty() || helperCanonical(peer->executable) != trusted) {
        Log::warning(Log::message("MenuHelperManager: the owner of the helper's bus name is not our helper (pid ",
                                  qint64(peer->pid), ")"),
                     {.domain = Log::Domain::menuBar});
        return std::nullopt;
    }
    return Instance{qint32(peer->pid), peer->executable, helperProcessStart(qint32(peer->pid))};
}

void MenuHelperManager::relaunchStaleHelper(std::optional<QDateTime> heartbeat, std::function<void(QString)> journal)
{
    const QDateTime now = Clock::shared().now();
    if (m_lastWatchdogRelaunch && m_lastWatchdogRelaunch->msecsTo(now) < 120000)
        return;
    m_lastWatchdogRelaunch = now;
    const std::optional<Instance> instance = runningHelper();
    // The helper started last is still on its way to its bus name (a busy machine can take many
    // seconds for it): another one now would only leave again as a duplicate. One that has not got
    // there within the watchdog's grace is taken for stuck, and the usual launch follows.
    if (!instance && isLaunchUnderWay() && m_launchedAt && m_launchedAt->msecsTo(now) < 120000) {
        journal(QStringLiteral("launch: helper pid=%1 started %2 s ago still on its way — left alone")
                        .arg(m_launchedPid)
                        .arg(m_launchedAt->secsTo(now)));
        return;
    }
    if (!instance) {
        Log::warning("MenuHelperManager: helper process gone — relaunching (C2 watchdog)", {.domain = Log::Domain::menuBar});
        journal(QStringLiteral("launch: helper not running, readHeartbeat=") + helperIsoText(heartbeat));
        // No checked helper owns the name: start ours (a second instance leaves by itself when the
        // name turns out to be held).
        launchEmbeddedHelper();
        return;
    }
    const auto decision = HelperWatchdogPolicy::decide(heartbeat, instance->launchDate, true, now, 120, 90);
    switch (decision) {
    case HelperWatchdogPolicy::Decision::leaveAlone:
    case HelperWatchdogPolicy::Decision::launch:
        Log::info("MenuHelperManager: helper just launched — waiting for its first heartbeat",
                  {.domain = Log::Domain::menuBar});
        return;
    case HelperWatchdogPolicy::Decision::replaceStaleInstance:
        journal(QStringLiteral("terminate: never-beaten instance pid=%1 path=%2 readHeartbeat=%3 launch=%4")
                        .arg(instance->pid)
                        .arg(instance->executable.isEmpty() ? QStringLiteral("?") : instance->executable,
                             helperIsoText(heartbeat), helperIsoText(instance->launchDate)));
        Log::warning(Log::message("MenuHelperManager: helper instance with no beats this run and stale heartbeat — "
                                  "replacing (pid ",
                                  qint64(instance->pid), ")"),
                     {.domain = Log::Domain::menuBar});
        replaceInstance(*instance);
        return;
    case HelperWatchdogPolicy::Decision::suspectStaleRead:
        if (!m_lastSuspectStaleReport || m_lastSuspectStaleReport->msecsTo(now) > 600000) {
            m_lastSuspectStaleReport = now;
            Log::warning(Log::message("MenuHelperManager: helper alive (pid ", qint64(instance->pid),
                                      ") with beats this run but heartbeat read stale — suspecting frozen suite "
                                      "read, NOT terminating"),
                         {.domain = Log::Domain::menuBar, .configure = [&](Log::Event &event) {
                              event.metadata.set(QStringLiteral("Read Heartbeat"), helperIsoText(heartbeat));
                              event.metadata.set(QStringLiteral("Helper Launch"), helperIsoText(instance->launchDate));
                          }});
        }
        journal(QStringLiteral("suspect stale read: pid=%1 readHeartbeat=%2 launch=%3 — left alone")
                        .arg(instance->pid)
                        .arg(helperIsoText(heartbeat), helperIsoText(instance->launchDate)));
        return;
    }
}

void MenuHelperManager::replaceInstance(const Instance &instance)
{
    // The pidfd names the process itself; it is opened while the checked owner of the bus name is
    // this pid, so a reused pid can never be signalled.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(instance.pid), 0));
    const std::optional<Instance> again = runningHelperOverride ? runningHelperOverride() : runningHelper();
    if (fd < 0 || !again || again->pid != instance.pid) {
        if (fd >= 0)
            ::close(fd);
        launchHelperIfNotRunning();
        return;
    }
    if (::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) != 0) {
        ::close(fd);
        return;
    }
    // A stopped instance (SIGSTOP, a suspended job) would hold the request, and the bus name,
    // until someone continues it: continue it so it can leave on its own.
    ::syscall(SYS_pidfd_send_signal, fd, SIGCONT, nullptr, 0);
    if (m_exitFd >= 0)
        ::close(m_exitFd);
    m_exitFd = fd;
    QPointer<MenuHelperManager> self(this);
    const auto finish = [self] {
        if (!self || self->m_exitFd < 0)
            return;
        self->m_exitNotifier.reset();
        ::close(self->m_exitFd);
        self->m_exitFd = -1;
        self->launchEmbeddedHelper();
        Q_EMIT self->helperReplaced();
    };
    m_exitNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_exitNotifier.get(), &QSocketNotifier::activated, this, finish);
    // An instance that ignores the request is replaced after 5 s all the same.
    Scheduler::shared().schedule(5, finish, this);
}

} // namespace murvane
