// The logging layer's lock: copies share one mutex that lives until the process ends.
#pragma once

#include <mutex>
#include <utility>

namespace murvane::Log {

class Lock
{
public:
    Lock()
        : m_mutex(new std::mutex)
    {
    } // never freed: locks live in process-wide objects

    // Runs `work` under the lock; the lock is released on every way out, also by an exception.
    template<typename F>
    decltype(auto) withLock(F &&work) const
    {
        std::lock_guard guard(*m_mutex);
        return std::forward<F>(work)();
    }

private:
    std::mutex *m_mutex;
};

// The one lock of both sinks: their set-up and the system log's logger cache.
Lock &sinksLock();

} // namespace murvane::Log
