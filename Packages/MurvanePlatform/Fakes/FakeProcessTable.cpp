/*
 * Keeps a table of made-up processes behind one mutex and answers lookups from it, with no real
 * process involved. Adding a process makes it visible to the lookups and lets a watch be placed on
 * it; ending it removes the entry and fires the handlers of its watches. The table lists watches
 * by raw pointer while the caller owns them, so a watch takes itself off the list when destroyed.
 * Handlers run with the mutex released, so they may call back into the table.
 */
#include "MurvanePlatform/Fakes/FakeProcessTable.h"

#include <QPointer>

namespace murvane {

// The table must outlive its watches, because the destructor locks the table's mutex and edits its
// list.
struct FakeProcessTable::Watch final : ProcessExitWatch
{
    FakeProcessTable *table;
    qint32 pid;
    QPointer<QObject> context;
    std::function<void()> onExit;
    ~Watch() override
    {
        std::lock_guard lock(table->m_mutex);
        table->m_watches.removeOne(this);
    }
};

void FakeProcessTable::add(qint32 pid, Process process)
{
    std::lock_guard lock(m_mutex);
    m_processes.insert(pid, std::move(process));
}

void FakeProcessTable::end(qint32 pid)
{
    // Handlers are collected under the lock and run after it. The mutex is not recursive, so a
    // handler that looks up a process or destroys its own watch would otherwise lock it twice.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> handlers;
    {
        std::lock_guard lock(m_mutex);
        m_processes.remove(pid);
        for (Watch *watch : std::as_const(m_watches)) {
            // The exchange empties onExit, so a watch fires at most once even if the same pid is
            // added and ended again.
            if (watch->pid == pid && watch->onExit)
                handlers.append({watch->context, std::exchange(watch->onExit, {})});
        }
    }
    for (auto &[context, handler] : handlers) {
        // A handler is dropped when its context has been destroyed, or was null to begin with.
        if (context)
            handler();
    }
}

QList<qint32> FakeProcessTable::processIds() const
{
    std::lock_guard lock(m_mutex);
    return m_processes.keys();
}

std::optional<qint32> FakeProcessTable::parentPid(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    ++lookups;
    const auto found = m_processes.constFind(pid);
    if (found == m_processes.constEnd())
        return std::nullopt;
    return found->parent;
}

std::optional<QString> FakeProcessTable::executablePath(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    ++lookups;
    const auto found = m_processes.constFind(pid);
    // A process added without an executable reads the same as an unknown pid.
    if (found == m_processes.constEnd() || found->executable.isEmpty())
        return std::nullopt;
    return found->executable;
}

std::optional<QString> FakeProcessTable::flatpakId(qint32 pid) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_processes.constFind(pid);
    if (found == m_processes.constEnd() || found->flatpakId.isEmpty())
        return std::nullopt;
    return found->flatpakId;
}

std::unique_ptr<ProcessExitWatch> FakeProcessTable::watchExit(qint32 pid, QObject *context,
                                                              std::function<void()> onExit)
{
    std::lock_guard lock(m_mutex);
    // An unknown or already ended pid gets no watch, and onExit is never called for it.
    if (!m_processes.contains(pid))
        return nullptr;
    auto watch = std::make_unique<Watch>();
    watch->table = this;
    watch->pid = pid;
    watch->context = context;
    watch->onExit = std::move(onExit);
    m_watches.append(watch.get());
    return watch;
}

} // namespace murvane
