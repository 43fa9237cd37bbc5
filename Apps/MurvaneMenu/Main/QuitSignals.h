// Termination requests by signal (SIGTERM, SIGINT, SIGHUP) delivered on the main thread together
// with the process that sent them.
#pragma once

#include <QObject>

#include <optional>

class QSocketNotifier;

namespace murvane {

class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers for the process (one instance at a time).
    explicit QuitSignals(QObject *parent = nullptr);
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
};

} // namespace murvane
