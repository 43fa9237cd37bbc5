// How long a test waits for a condition before it calls the wait hung, and a plain wait of a set
// time for the tests whose subject is real time (a recording that lasts five seconds).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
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
    }
    return true;
}

} // namespace murvane::test
