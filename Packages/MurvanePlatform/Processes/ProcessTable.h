// Running processes as meeting detection sees them: the process ids, each one's parent, executable and
// sandbox application id, and a notice when a process ends. Linux implementation: /proc and pidfd;
// tests use FakeProcessTable. Every call is cheap and safe from any thread; a process that is gone or
// not readable gives nothing.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

// Calls the handler once, on the thread that made it, when the process has ended. Destroying the
// watch cancels it.
class ProcessExitWatch
{
public:
    virtual ~ProcessExitWatch() = default;
};

class ProcessTable
{
public:
    virtual ~ProcessTable() = default;

    virtual QList<qint32> processIds() const = 0;
    virtual std::optional<qint32> parentPid(qint32 pid) const = 0;
    // The absolute path of the running executable (" (deleted)" cut off).
    virtual std::optional<QString> executablePath(qint32 pid) const = 0;
    // The Flatpak application id of a sandboxed process ("us.zoom.Zoom").
    virtual std::optional<QString> flatpakId(qint32 pid) const = 0;
    // Nothing when the process does not exist (or already ended).
    virtual std::unique_ptr<ProcessExitWatch> watchExit(qint32 pid, QObject *context, std::function<void()> onExit) = 0;

    static ProcessTable &shared();
    static void setShared(ProcessTable *table);

    // Whether `path` lies inside the folder `folder`: whole path components are compared, so
    // /opt/zoomx/zoom is not inside /opt/zoom.
    static bool isInsideFolder(const QString &path, const QString &folder);
};

class LinuxProcessTable final : public ProcessTable
{
public:
    // procRoot: the proc file system (tests may point it elsewhere).
    explicit LinuxProcessTable(QString procRoot = QStringLiteral("/proc"));

    QList<qint32> processIds() const override;
    std::optional<qint32> parentPid(qint32 pid) const override;
    std::optional<QString> executablePath(qint32 pid) const override;
    std::optional<QString> flatpakId(qint32 pid) const override;
    std::unique_ptr<ProcessExitWatch> watchExit(qint32 pid, QObject *context, std::function<void()> onExit) override;

private:
    QString m_procRoot;
};

using ScopedProcessTable = ScopedService<ProcessTable>;

} // namespace murvane
