// Waiting in a benchmark as a program waits: asleep in the event loop until an event comes, never
// polling it (a polling wait takes the CPU the processes it waits for need, and what it measures
// is then its own cost).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace bench {

// Runs the calling thread's events until `done` holds or `milliseconds` have passed; whether it
// holds. `done` is checked after every batch of events.
inline bool waitForCondition(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Wakes the wait now and then, so that the deadline is kept when no event comes.
    QTimer wake;
    wake.start(10);
    while (!done() && elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace bench
