// Signal handlers that pass the signal and its sender through a pipe to the event loop.
#include "MurvaneMenu/Main/QuitSignals.h"

#include "MurvanePlatform/Processes/ProcessTable.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace murvane {

namespace {

int g_quitSignalPipe[2] = {-1, -1};

struct QuitSignalMessage
{
    int signalNumber;
    pid_t senderPid;
};

void onQuitSignal(int signalNumber, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    QuitSignalMessage message{signalNumber, info && info->si_code <= 0 ? info->si_pid : 0};
    (void)!::write(g_quitSignalPipe[1], &message, sizeof message);
    errno = savedErrno;
}

constexpr std::array<int, 3> kQuitSignals{SIGTERM, SIGINT, SIGHUP};

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(g_quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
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
    if (g_quitSignalPipe[0] >= 0) {
        ::close(g_quitSignalPipe[0]);
        ::close(g_quitSignalPipe[1]);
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
