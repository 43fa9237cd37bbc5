// How long a test waits for a condition before it calls the wait hung, and a plain wait of a set
// time for the tests whose subject is real time (a recording that lasts five seconds). Waits for the
// programs a test starts are bounded the same way.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace murvane::test {

// A test's own figure for a wait is what its condition needs on an idle machine; beside a loaded
// CPU that can take ten times as long, and a slow wait is not a fault. The cap only catches a
// hang, and well inside CTest's time-out so that the failing wait is the one reported.
constexpr int kHangGuardMs = 240'000;
constexpr int hangGuard(int requestedMs)
{
    return std::max(requestedMs, kHangGuardMs);
}

// Runs the event loop for `milliseconds` of real time, sleeping in it while nothing comes.
inline void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.setSingleShot(true);
    while (timer.elapsed() < milliseconds) {
        wake.start(int(std::min<qint64>(10, milliseconds - timer.elapsed())));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Runs the event loop until `condition` holds or the hang guard for `requestedMs` is over; false
// on the guard. Between checks the thread sleeps in the event loop until an event comes or 10 ms
// pass: a wait that spun would take a processor from the programs and threads it waits for.
// Objects the test body handed to deleteLater() go meanwhile, as they would in a running loop.
inline bool waitUntil(const std::function<bool()> &condition, int requestedMs = 0)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.setSingleShot(true);
    while (!condition()) {
        if (timer.elapsed() > hangGuard(requestedMs))
            return false;
        wake.start(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Waits for a program the test started to be running, then to end, for as long as the hang guard:
// QProcess's own 30 s, or a figure sized for an idle machine, is load and not a hang beside a busy
// CPU, and an unbounded wait would end as a silent time-out of the whole entry. Both block the
// thread; a wait that needs the event loop meanwhile is a waitUntil on the process's state.
// A program that outlives the guard is named on the test's error output: the entry's log then says
// which program hung.
inline bool waitForStarted(QProcess &process, int requestedMs = 0)
{
    if (process.waitForStarted(hangGuard(requestedMs)))
        return true;
    if (process.state() == QProcess::Starting)
        std::fprintf(stderr, "test: %s did not start within the hang guard\n", qPrintable(process.program()));
    return false;
}

// True once the program has ended, whether it had ended before the call or ends within the guard;
// false for a program that never started or outlives the guard.
inline bool waitForFinished(QProcess &process, int requestedMs = 0)
{
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(hangGuard(requestedMs))
        && process.state() != QProcess::NotRunning) {
        std::fprintf(stderr, "test: %s %s did not end within the hang guard\n", qPrintable(process.program()),
                     qPrintable(process.arguments().join(QLatin1Char(' '))));
        return false;
    }
    return process.error() != QProcess::FailedToStart;
}

// Runs a program to its end, as QProcess::execute does, within the hang guard: its exit code, -2
// when it could not start, -1 when it crashed or outlived the guard (then it is killed).
inline int runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!waitForStarted(process))
        return -2;
    if (!waitForFinished(process)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace murvane::test
