// What the benchmarks share about the processes they start: the CPU time a process has used, in
// nanoseconds, and the ending of every process a benchmark started, also those its children left.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <csignal>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bench {

// The time on a CPU of all live threads of a process, in nanoseconds: the first field of each
// thread's /proc/<pid>/task/<tid>/schedstat (the scheduler's own account, not 10 ms ticks).
// 0 once the process has ended.
inline qint64 cpuNanosecondsOf(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// Makes this process the one that inherits the processes its children leave behind (a program
// that starts a helper and ends before it): call first thing, then endLeftProcesses() at the end.
inline void adoptLeftProcesses()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// The processes whose parent is this one, from /proc.
inline std::set<pid_t> childrenOfThisProcess()
{
    std::set<pid_t> children;
    const QString self = QString::number(getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and brackets, so read after the last one.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            children.insert(pid);
    }
    return children;
}

// Ends every child process still running (adopted ones included): asks them to end, waits up to
// `grace`, then kills what is left, and reaps them all. Returns how many there were.
inline int endLeftProcesses(std::chrono::milliseconds grace = std::chrono::seconds(5))
{
    int ended = 0;
    for (int round = 0; round < 10; ++round) { // an ending process may leave children of its own
        const std::set<pid_t> children = childrenOfThisProcess();
        if (children.empty())
            break;
        for (pid_t pid : children)
            kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        std::set<pid_t> left = children;
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            for (auto it = left.begin(); it != left.end();)
                it = waitpid(*it, nullptr, WNOHANG) != 0 ? left.erase(it) : std::next(it);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (pid_t pid : left) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ended += static_cast<int>(children.size());
    }
    return ended;
}

} // namespace bench
