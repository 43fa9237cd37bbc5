// Finding, ending and reporting the programs a test left running: see ProgramsLeftRunning.h.
#include "MurvaneTestSupport/ProgramsLeftRunning.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace murvane::test {

namespace {

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool leftProgramIsZombie(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return stat.isEmpty() || (close >= 0 && close + 2 < stat.size() && (stat.at(close + 2) == 'Z' || stat.at(close + 2) == 'X'));
}

QString programFolder()
{
    const QString folder = qEnvironmentVariable("MURVANE_PROGRAM_DIR");
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

// A process descriptor that stays bound to the process it was opened for, whatever reuses its id.
struct PinnedProgram
{
    RunningProgram program;
    int fd = -1;
};

QList<PinnedProgram> pinPrograms(const QList<RunningProgram> &programs)
{
    QList<PinnedProgram> pinned;
    for (const RunningProgram &program : programs) {
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(program.pid), 0));
        // Opened, then checked again: the descriptor names the program that was found.
        if (fd >= 0 && !leftProgramIsZombie(program.pid)
            && QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(program.pid)).symLinkTarget()).fileName()
                       == program.name)
            pinned.append({program, fd});
        else if (fd >= 0)
            ::close(fd);
    }
    return pinned;
}

// Waits (running the event loop, so a QProcess can reap its own child) until every pinned program
// has ended or the bound is over; the ones still running.
QList<PinnedProgram> waitForPrograms(QList<PinnedProgram> programs, int boundMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!programs.isEmpty()) {
        std::vector<pollfd> fds;
        for (const PinnedProgram &program : programs)
            fds.push_back({program.fd, POLLIN, 0});
        ::poll(fds.data(), nfds_t(fds.size()), 20);
        QList<PinnedProgram> running;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                ::close(programs[qsizetype(i)].fd);
            else
                running.append(programs[qsizetype(i)]);
        }
        programs = running;
        if (programs.isEmpty() || elapsed.elapsed() > boundMs)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return programs;
}

class ProgramsLeftRunningListener : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo &) override
    {
        const QList<RunningProgram> left = runningPrograms(testProgramMark()) + runningSessionBuses(testProgramMark());
        if (left.isEmpty())
            return;
        const QList<RunningProgram> killed = endPrograms(left);
        for (const RunningProgram &program : left) {
            const bool wasKilled = std::any_of(killed.cbegin(), killed.cend(),
                                               [&](const RunningProgram &other) { return other.pid == program.pid; });
            ADD_FAILURE() << "the test left " << program.name.toStdString() << " running (pid " << program.pid
                          << ": " << program.commandLine.toStdString() << "); "
                          << (wasKilled ? "it ignored SIGTERM and was killed" : "it left on SIGTERM");
        }
    }
};

} // namespace

QByteArray testProgramMark()
{
    return QByteArray("MURVANE_TEST_PROGRAM=") + QByteArray::number(qint64(::getpid()));
}

namespace {

// The processes whose program passes `wanted` (its file's path) and whose environment holds the
// entry (any when it is empty).
QList<RunningProgram> runningProcesses(const QByteArray &environmentEntry,
                                       const std::function<bool(const QString &program)> &wanted)
{
    QList<RunningProgram> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == ::getpid())
            continue;
        const QFileInfo executable(QStringLiteral("/proc/%1/exe").arg(pid));
        const QString target = executable.symLinkTarget();
        if (target.isEmpty() || !wanted(target) || leftProgramIsZombie(pid))
            continue;
        if (!environmentEntry.isEmpty() && !readProcFile(pid, "environ").split('\0').contains(environmentEntry))
            continue;
        QByteArray arguments = readProcFile(pid, "cmdline");
        arguments.replace('\0', ' ');
        found.append({pid, QFileInfo(target).fileName(), QString::fromLocal8Bit(arguments.trimmed())});
    }
    return found;
}

} // namespace

QList<RunningProgram> runningPrograms(const QByteArray &environmentEntry)
{
    const QString folder = programFolder();
    if (folder.isEmpty())
        return {};
    return runningProcesses(environmentEntry,
                            [&folder](const QString &program) { return QFileInfo(program).absolutePath() == folder; });
}

QList<RunningProgram> runningSessionBuses(const QByteArray &environmentEntry)
{
    // The system's programs: only those with a test's mark are its own.
    if (environmentEntry.isEmpty())
        return {};
    return runningProcesses(environmentEntry, [](const QString &program) {
        const QString name = QFileInfo(program).fileName();
        return name == u"dbus-daemon" || name == u"dbus-run-session";
    });
}

namespace {

// SIGTERM to each pinned program, then SIGKILL to what is still there after `termMs`; the ones killed.
QList<RunningProgram> endPinned(QList<PinnedProgram> pinned, int termMs)
{
    for (const PinnedProgram &program : pinned) {
        ::syscall(SYS_pidfd_send_signal, program.fd, SIGTERM, nullptr, 0);
        // A stopped program (SIGSTOP) would hold the request until someone continues it.
        ::syscall(SYS_pidfd_send_signal, program.fd, SIGCONT, nullptr, 0);
    }
    pinned = waitForPrograms(pinned, termMs);
    QList<RunningProgram> killed;
    for (const PinnedProgram &program : pinned) {
        ::syscall(SYS_pidfd_send_signal, program.fd, SIGKILL, nullptr, 0);
        killed.append(program.program);
    }
    for (const PinnedProgram &program : waitForPrograms(pinned, kHangGuardMs))
        ::close(program.fd);
    return killed;
}

} // namespace

QList<RunningProgram> endPrograms(const QList<RunningProgram> &programs, int termMs)
{
    return endPinned(pinPrograms(programs), termMs);
}

QList<RunningProgram> descendantPrograms(qint64 pid)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
        const QByteArray stat = readProcFile(child, "stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(child);
    }
    QList<RunningProgram> found;
    QList<qint64> parents{pid};
    while (!parents.isEmpty()) {
        for (const qint64 child : children.value(parents.takeFirst())) {
            parents.append(child);
            if (leftProgramIsZombie(child))
                continue;
            const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget();
            QByteArray arguments = readProcFile(child, "cmdline");
            arguments.replace('\0', ' ');
            found.append({child, QFileInfo(target).fileName(), QString::fromLocal8Bit(arguments.trimmed())});
        }
    }
    return found;
}

QList<RunningProgram> endProcessTree(QProcess &process, int termMs)
{
    if (process.state() == QProcess::NotRunning)
        return {};
    // Pinned while the process still runs: once it has gone, its children belong to another parent.
    QList<PinnedProgram> started = pinPrograms(descendantPrograms(process.processId()));
    QList<RunningProgram> signalled;
    process.terminate();
    if (!waitForFinished(process, termMs)) {
        signalled.append({process.processId(), process.program(), process.arguments().join(u' ')});
        process.kill();
        waitForFinished(process);
    }
    // What it started leaves with it (it stops them, or they lose what they served); only what
    // stays that long gets a signal of its own.
    started = waitForPrograms(started, termMs);
    for (const PinnedProgram &program : started)
        signalled.append(program.program);
    endPinned(started, termMs);
    return signalled;
}

void endStartedPrograms()
{
    for (const RunningProgram &program : endPrograms(runningPrograms(testProgramMark())))
        ADD_FAILURE() << program.name.toStdString() << " (pid " << program.pid << ") ignored SIGTERM and was killed";
}

void endStartedProgramsInside(std::initializer_list<QProcess *> wrappers)
{
    endStartedPrograms();
    for (QProcess *wrapper : wrappers)
        waitForFinished(*wrapper);
    endStartedPrograms();
    if (!waitUntil([] { return runningSessionBuses(testProgramMark()).isEmpty(); }))
        ADD_FAILURE() << "a session bus outlived its wrapper";
}

void watchProgramsLeftRunning()
{
    const QByteArray mark = testProgramMark();
    const qsizetype equals = mark.indexOf('=');
    qputenv(mark.left(equals).constData(), mark.mid(equals + 1));
    testing::UnitTest::GetInstance()->listeners().Append(new ProgramsLeftRunningListener);
}

} // namespace murvane::test
