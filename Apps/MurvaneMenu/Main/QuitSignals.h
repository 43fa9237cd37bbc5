// Termination requests by signal (SIGTERM, SIGINT, SIGHUP) delivered on the main thread together
// with the process that sent them. A request also starts the quit deadline: a process still running
// `kQuitGraceSeconds` after it (its event loop blocked, its quit stuck in a teardown, or ending
// through a path that never reads the request) ends by the signal's default action, so a quit
// signal is never lost.
#pragma once

#include <QObject>

#include <optional>
#include <thread>

class QSocketNotifier;

namespace murvane {

class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // What the program finishes on a quit (its records, its bus name) takes well under a second;
    // the rest is room for a loaded machine.
    static constexpr int kQuitGraceSeconds = 20;

    // Installs the handlers for the process (one instance at a time). Kept until the program's
    // objects are gone, so the deadline also covers their teardown.
    explicit QuitSignals(QObject *parent = nullptr, int graceMilliseconds = kQuitGraceSeconds * 1000);
    ~QuitSignals() override;

    // The name of a process as the quit provenance gives it: its Flatpak application id, else the
    // file name of its executable; absent when the process is gone or cannot be read.
    static std::optional<QString> processName(qint32 pid);

Q_SIGNALS:
    // The sender's process id is absent when the kernel names none (sent by the kernel itself).
    void quitRequested(int signalNumber, std::optional<qint32> senderPid);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    std::thread m_deadline;
};

} // namespace murvane
