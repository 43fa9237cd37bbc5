#include "FreedMemory.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdlib>

#include <malloc.h>

namespace murvane::FreedMemory {

namespace {
// The main heap and three more: enough for the GUI thread, the capture and transcription workers
// and the network, few enough that their free memory is shared.
constexpr int arenaLimit = 4;
// Long enough for the owners on other threads to let go, short against a session's length.
constexpr int releaseDelayMs = 2000;

std::atomic<int> releases{0};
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
    ++releases;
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

int releaseCount()
{
    return releases.load();
}

} // namespace murvane::FreedMemory
