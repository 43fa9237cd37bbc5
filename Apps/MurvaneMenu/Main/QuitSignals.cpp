// Signal handlers that pass the signal and its sender through a pipe to the event loop.
#include "MurvaneMenu/Main/QuitSignals.h"

#include "MurvanePlatform/Processes/ProcessTable.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace murvane {

namespace {

// The write ends are read by the signal handler, on whichever thread the signal lands, while the
// main thread may be taking them down: each is taken out, and closed once no handler is still
// writing to it, so a late handler writes to no descriptor rather than to a closed one or to a file
// that reused its number.
int g_quitSignalPipe[2] = {-1, -1};
std::atomic<int> g_quitSignalWrite{-1};
// One byte (the signal's number) per request, read by the deadline watch.
int g_quitDeadlinePipe[2] = {-1, -1};
std::atomic<int> g_quitDeadlineWrite{-1};
// Handlers between reading a write end and the end of their writes (lock-free: safe in a handler).
std::atomic<int> g_quitHandlersWriting{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct QuitSignalMessage
{
    int signalNumber;
    pid_t senderPid;
};

void onQuitSignal(int signalNumber, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    g_quitHandlersWriting.fetch_add(1);
    QuitSignalMessage message{signalNumber, info && info->si_code <= 0 ? info->si_pid : 0};
    if (const int signalWrite = g_quitSignalWrite.load(); signalWrite >= 0)
        (void)!::write(signalWrite, &message, sizeof message);
    const char number = char(signalNumber);
    if (const int deadlineWrite = g_quitDeadlineWrite.load(); deadlineWrite >= 0)
        (void)!::write(deadlineWrite, &number, 1);
    g_quitHandlersWriting.fetch_sub(1);
    errno = savedErrno;
}

// Takes a write end out of the handlers' reach; a handler that read it before is let finish its
// (non-blocking) write first.
int takeOutWriteEnd(std::atomic<int> &writeEnd)
{
    const int taken = writeEnd.exchange(-1);
    while (g_quitHandlersWriting.load() != 0)
        std::this_thread::yield();
    return taken;
}

constexpr std::array<int, 3> kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// Waits for the first request, then for the program to end within the grace; one still running
// then ends by the signal's default action. Returns when the handlers are taken down (the write
// end closes) first.
void watchQuitDeadline(int readEnd, int graceMilliseconds)
{
    char signalNumber = 0;
    for (;;) {
        const ssize_t got = ::read(readEnd, &signalNumber, 1);
        if (got == 1)
            break;
        if (got == 0 || errno != EINTR)
            return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched{readEnd, POLLIN, 0};
        if (::poll(&watched, 1, int(left.count())) > 0) {
            char more[16];
            if (::read(readEnd, more, sizeof more) == 0)
                return;
        }
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

} // namespace

QuitSignals::QuitSignals(QObject *parent, int graceMilliseconds)
    : QObject(parent)
{
    if (::pipe2(g_quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_quitSignalWrite.store(g_quitSignalPipe[1]);
    if (::pipe2(g_quitDeadlinePipe, O_CLOEXEC) == 0) {
        // Requests past the pipe's room change nothing: the first one started the deadline.
        ::fcntl(g_quitDeadlinePipe[1], F_SETFL, O_NONBLOCK);
        g_quitDeadlineWrite.store(g_quitDeadlinePipe[1]);
        m_deadline = std::thread(watchQuitDeadline, g_quitDeadlinePipe[0], graceMilliseconds);
    }
    m_notifier = new QSocketNotifier(g_quitSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onQuitSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kQuitSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    for (int signalNumber : kQuitSignals)
        std::signal(signalNumber, SIG_DFL);
    // The program ended in time: closing the write end ends the deadline watch.
    if (const int deadlineWrite = takeOutWriteEnd(g_quitDeadlineWrite); deadlineWrite >= 0) {
        ::close(deadlineWrite);
        g_quitDeadlinePipe[1] = -1;
    }
    if (m_deadline.joinable())
        m_deadline.join();
    if (g_quitDeadlinePipe[0] >= 0) {
        ::close(g_quitDeadlinePipe[0]);
        g_quitDeadlinePipe[0] = -1;
    }
    if (g_quitSignalPipe[0] >= 0) {
        ::close(takeOutWriteEnd(g_quitSignalWrite));
        ::close(g_quitSignalPipe[0]);
        g_quitSignalPipe[0] = g_quitSignalPipe[1] = -1;
    }
}

void QuitSignals::readPipe()
{
    QuitSignalMessage message;
    while (::read(g_quitSignalPipe[0], &message, sizeof message) == sizeof message) {
        std::optional<qint32> sender;
        if (message.senderPid > 0)
            sender = message.senderPid;
        Q_EMIT quitRequested(message.signalNumber, sender);
    }
}

std::optional<QString> QuitSignals::processName(qint32 pid)
{
    ProcessTable &table = ProcessTable::shared();
    if (auto flatpak = table.flatpakId(pid); flatpak && !flatpak->isEmpty())
        return flatpak;
    if (auto executable = table.executablePath(pid); executable && !executable->isEmpty())
        return QFileInfo(*executable).fileName();
    return std::nullopt;
}

} // namespace murvane
