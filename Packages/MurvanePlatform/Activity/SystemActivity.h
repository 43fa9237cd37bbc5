// User-initiated system activities: while one is held the computer does not fall into idle sleep.
#pragma once

#include <QString>

#include <memory>
#include <mutex>

namespace murvane {

class SystemActivity
{
public:
    // Ends the activity when released.
    using Token = std::shared_ptr<void>;

    virtual ~SystemActivity() = default;
    virtual Token begin(const QString &reason) = 0;

    // The process-wide service (logind inhibitor locks); tests put a fake in its place.
    static SystemActivity &shared();
    static void setShared(SystemActivity *activity);
};

// Takes an "idle:sleep" inhibitor lock from logind on the system bus; without one it does nothing.
class LogindSystemActivity final : public SystemActivity
{
public:
    Token begin(const QString &reason) override;
};

class ScopedSystemActivity
{
public:
    explicit ScopedSystemActivity(SystemActivity &activity) { SystemActivity::setShared(&activity); }
    ~ScopedSystemActivity() { SystemActivity::setShared(nullptr); }
    ScopedSystemActivity(const ScopedSystemActivity &) = delete;
    ScopedSystemActivity &operator=(const ScopedSystemActivity &) = delete;
};

} // namespace murvane
