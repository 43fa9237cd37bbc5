// How long a test waits for a condition before it calls the wait hung, and a plain wait of a set
// time for the tests whose subject is real time (a recording that lasts five seconds).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace murvane::test {

// A test's own figure for a wait is what its condition needs on an idle machine; beside a loaded
// CPU that can take ten times as long, and a slow wait is not a fault. The cap only catches a
// hang, and well inside CTest's time-out so that the failing wait is the one reported.
constexpr int kHangGuardMs = 240'000;
constexpr int hangGuard(int requestedMs)
{
    return std::max(requestedMs, kHangGuardMs);
}

// Runs the event loop for `milliseconds` of real time.
inline void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace murvane::test
