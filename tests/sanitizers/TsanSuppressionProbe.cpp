// Races of our own code on Qt's value types and through Qt's event loop (our call run by it, our
// object released by it), one per run, for
// check-tsan-probe: each must still be reported with tests/sanitizers/tsan.supp in force. An entry
// of that file that matched a frame of ours (Qt's inline code compiled into our objects, or a Qt
// function our code runs under) would hide them.
//
// Each race is real: one thread writes while the other reads, with nothing between them but a
// relaxed flag, which orders nothing.
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

std::atomic<bool> written{false};

void awaitWrite()
{
    while (!written.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// A QString assigned on a worker (Qt's inline move assignment) and copied on the main thread.
[[gnu::noinline]] void raceOnAString()
{
    QString shared = QStringLiteral("before");
    std::thread worker([&shared] {
        shared = QString::number(42);
        written.store(true, std::memory_order_relaxed);
    });
    awaitWrite();
    const QString copy = shared;
    std::printf("copied %d characters\n", int(copy.size()));
    worker.join();
}

// A counter written by a worker and by a call the main thread's event loop runs (a queued call,
// delivered by Qt's posted-event dispatch).
[[gnu::noinline]] int raceInAQueuedCall(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int counter = 0;
    std::thread worker([&counter] {
        counter = 1;
        written.store(true, std::memory_order_relaxed);
    });
    QMetaObject::invokeMethod(
            &app,
            [&counter, &app] {
                awaitWrite();
                counter = 2;
                app.quit();
            },
            Qt::QueuedConnection);
    const int status = app.exec();
    worker.join();
    std::printf("counter %d\n", counter);
    return status;
}

// What a queued call holds, released by Qt as it deletes the call's event after running it: its
// destructor (ours) writes the counter a worker writes too.
struct WritesAsItGoes
{
    int *counter;
    ~WritesAsItGoes()
    {
        awaitWrite();
        *counter = 3;
    }
};

[[gnu::noinline]] int raceInAReleasedCapture(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int counter = 0;
    auto held = std::make_shared<WritesAsItGoes>(&counter);
    std::thread worker([&counter] {
        counter = 1;
        written.store(true, std::memory_order_relaxed);
    });
    QMetaObject::invokeMethod(
            &app, [held = std::move(held), &app] { app.quit(); }, Qt::QueuedConnection);
    const int status = app.exec();
    worker.join();
    std::printf("counter %d\n", counter);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    const char *which = argc > 1 ? argv[1] : "";
    if (std::strcmp(which, "qstring") == 0) {
        raceOnAString();
        return 0;
    }
    if (std::strcmp(which, "queued") == 0)
        return raceInAQueuedCall(argc, argv);
    if (std::strcmp(which, "released") == 0)
        return raceInAReleasedCapture(argc, argv);
    std::fprintf(stderr, "usage: %s qstring|queued|released\n", argv[0]);
    return 2;
}
