// System activities counted for tests.
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"

namespace murvane {

SystemActivity::Token FakeSystemActivity::begin(const QString &reason)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_active;
        ++m_activeByReason[reason];
        ++m_began;
        m_lastReason = reason;
    }
    return std::shared_ptr<void>(nullptr, [this, reason](void *) {
        std::lock_guard lock(m_mutex);
        --m_active;
        --m_activeByReason[reason];
    });
}

int FakeSystemActivity::activeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

int FakeSystemActivity::activeCount(const QString &reason) const
{
    std::lock_guard lock(m_mutex);
    return m_activeByReason.value(reason);
}

int FakeSystemActivity::beganCount() const
{
    std::lock_guard lock(m_mutex);
    return m_began;
}

QString FakeSystemActivity::lastReason() const
{
    std::lock_guard lock(m_mutex);
    return m_lastReason;
}

} // namespace murvane
