#include "FreedMemory.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include <malloc.h>

namespace murvane::FreedMemory {

namespace {
// The main heap alone: with four, a decoder freed on one worker's arena left its pages there while
// the next decoder, on another worker, took new ones (after 50 recordings stopped in an outage, one
// decoder at a time: 367 MiB resident while the backend took them, 176 MiB with one arena). The
// threads that allocate much (the decoders, the encoders) allocate once per session, not per buffer.
constexpr int arenaLimit = 1;
// Long enough for the owners on other threads to let go, short against a session's length.
constexpr int releaseDelayMs = 2000;

bool releasePending = false;
} // namespace

void limitArenas()
{
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr)
        return;
    mallopt(M_ARENA_MAX, arenaLimit);
}

void releaseNow()
{
    malloc_trim(0);
}

void releaseSoon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        releaseNow();
        return;
    }
    if (releasePending)
        return;
    releasePending = true;
    QTimer::singleShot(releaseDelayMs, app, [] {
        releasePending = false;
        releaseNow();
    });
}

} // namespace murvane::FreedMemory
