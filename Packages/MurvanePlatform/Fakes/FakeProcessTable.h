// Processes described by the test; exits happen when the test ends a process.
#pragma once

#include "MurvanePlatform/Processes/ProcessTable.h"

#include <QHash>

#include <mutex>

namespace murvane {

class FakeProcessTable final : public ProcessTable
{
public:
    struct Process
    {
        qint32 parent = 1;
        QString executable;
        QString flatpakId;
    };

    void add(qint32 pid, Process process);
    // Removes the process and runs its exit watches.
    void end(qint32 pid);

    QList<qint32> processIds() const override;
    std::optional<qint32> parentPid(qint32 pid) const override;
    std::optional<QString> executablePath(qint32 pid) const override;
    std::optional<QString> flatpakId(qint32 pid) const override;
    std::unique_ptr<ProcessExitWatch> watchExit(qint32 pid, QObject *context, std::function<void()> onExit) override;

    mutable int lookups = 0; // parent and executable reads

private:
    struct Watch;
    mutable std::mutex m_mutex;
    QHash<qint32, Process> m_processes;
    QList<Watch *> m_watches;
};

} // namespace murvane
