// Processes through /proc; exits through a pidfd watched by the event loop.
#include "MurvanePlatform/Processes/ProcessTable.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace murvane {

namespace process_table_detail {
SharedService<ProcessTable> installed;
} // namespace process_table_detail

ProcessTable &ProcessTable::shared()
{
    return process_table_detail::installed.get<LinuxProcessTable>();
}

void ProcessTable::setShared(ProcessTable *table)
{
    process_table_detail::installed.install(table);
}

bool ProcessTable::isInsideFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || !folder.startsWith(u'/'))
        return false;
    QString base = folder;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    if (base == QLatin1String("/"))
        return path.startsWith(u'/');
    return path.size() > base.size() && path.startsWith(base) && path.at(base.size()) == u'/';
}

LinuxProcessTable::LinuxProcessTable(QString procRoot)
    : m_procRoot(std::move(procRoot))
{
}

QList<qint32> LinuxProcessTable::processIds() const
{
    QList<qint32> ids;
    DIR *dir = opendir(QFile::encodeName(m_procRoot).constData());
    if (!dir)
        return ids;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        char *end = nullptr;
        const long pid = strtol(name, &end, 10);
        if (*end == '\0' && pid > 0 && pid <= INT32_MAX)
            ids.append(qint32(pid));
    }
    closedir(dir);
    return ids;
}

namespace {

// Reads a small /proc file whole with one read; empty on failure.
QByteArray readProcFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

} // namespace

std::optional<qint32> LinuxProcessTable::parentPid(qint32 pid) const
{
    // "pid (comm) state ppid ...": the command may hold spaces and parentheses, so parse after the
    // last ')'.
    const QByteArray stat = readProcFile(m_procRoot + u'/' + QString::number(pid) + QStringLiteral("/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint32 parent = fields.at(1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return parent;
}

std::optional<QString> LinuxProcessTable::executablePath(qint32 pid) const
{
    const QByteArray link = QFile::encodeName(m_procRoot + u'/' + QString::number(pid) + QStringLiteral("/exe"));
    char buffer[4096];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n < 1)
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(buffer, n));
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path;
}

std::optional<QString> LinuxProcessTable::flatpakId(qint32 pid) const
{
    // Flatpak puts each application in a systemd scope named "app-flatpak-<id>-<number>.scope".
    const QByteArray cgroup = readProcFile(m_procRoot + u'/' + QString::number(pid) + QStringLiteral("/cgroup"));
    static const QByteArray marker("app-flatpak-");
    const qsizetype at = cgroup.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    qsizetype end = cgroup.indexOf(".scope", start);
    if (end < 0)
        return std::nullopt;
    const qsizetype dash = cgroup.lastIndexOf('-', end);
    if (dash > start)
        end = dash;
    return QString::fromUtf8(cgroup.mid(start, end - start));
}

namespace {

class PidfdExitWatch final : public ProcessExitWatch
{
public:
    PidfdExitWatch(int fd, QObject *context, std::function<void()> onExit)
        : m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
    {
        // The handler runs from the event loop, not inside the notifier's signal, so it may destroy
        // this watch.
        QObject::connect(&m_notifier, &QSocketNotifier::activated, context,
                         [this, context, onExit = std::move(onExit)] {
                             m_notifier.setEnabled(false);
                             QMetaObject::invokeMethod(context, onExit, Qt::QueuedConnection);
                         });
    }
    ~PidfdExitWatch() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

private:
    int m_fd;
    QSocketNotifier m_notifier;
};

} // namespace

std::unique_ptr<ProcessExitWatch> LinuxProcessTable::watchExit(qint32 pid, QObject *context,
                                                               std::function<void()> onExit)
{
    // A pidfd becomes readable when the process ends; it names the process itself, so a reused
    // number cannot fool it.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return nullptr;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return std::make_unique<PidfdExitWatch>(fd, context, std::move(onExit));
}

} // namespace murvane
