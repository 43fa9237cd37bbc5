// The process-wide instance of a replaceable service: the one start-up or a test installed, else a
// built-in default made on first use; and the guard that installs one for a scope (tests).
#pragma once

#include <atomic>

namespace murvane {

template<typename Service>
class SharedService
{
public:
    // The installed instance, else the built-in `Default` (made once, on first need).
    template<typename Default>
    Service &get()
    {
        if (Service *installed = m_installed.load(std::memory_order_acquire))
            return *installed;
        static Default builtIn;
        return builtIn;
    }

    // As get(), with a built-in default that is never destroyed: for a service that threads still
    // running while the process exits call (a detached thread is never joined).
    template<typename Default>
    Service &getLasting()
    {
        if (Service *installed = m_installed.load(std::memory_order_acquire))
            return *installed;
        static Default *const builtIn = new Default;
        return *builtIn;
    }

    // Safe from any thread; nullptr goes back to the built-in default. The caller keeps an installed
    // instance alive while it is installed.
    void install(Service *service) { m_installed.store(service, std::memory_order_release); }

private:
    std::atomic<Service *> m_installed{nullptr};
};

// Installs a service for the lifetime of the guard through its installer, and the built-in default
// again afterwards.
template<typename Service, void (*Install)(Service *) = &Service::setShared>
class ScopedService
{
public:
    explicit ScopedService(Service &service) { Install(&service); }
    ~ScopedService() { Install(nullptr); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;
};

} // namespace murvane
