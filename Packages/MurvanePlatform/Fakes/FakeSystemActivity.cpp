// System activities counted for tests.
#include "MurvanePlatform/Fakes/FakeSystemActivity.h"

namespace murvane {

SystemActivity::Token FakeSystemActivity::begin(const QString &reason)
{
    {
        std::lock_guard lock(m_counts->mutex);
        ++m_counts->active;
        ++m_counts->activeByReason[reason];
        ++m_counts->began;
        m_counts->lastReason = reason;
    }
    // The token points to nothing; it exists for its deleter, which shared_ptr runs even for a
    // null pointer once the last copy is gone. Capturing the counts by value keeps them alive
    // until then.
    return std::shared_ptr<void>(nullptr, [counts = m_counts, reason](void *) {
        std::lock_guard lock(counts->mutex);
        --counts->active;
        // The reason stays in the hash with a count of 0, and `began` is never lowered.
        --counts->activeByReason[reason];
    });
}

int FakeSystemActivity::activeCount() const
{
    std::lock_guard lock(m_counts->mutex);
    return m_counts->active;
}

int FakeSystemActivity::activeCount(const QString &reason) const
{
    std::lock_guard lock(m_counts->mutex);
    // A reason never begun reads as 0 and is not inserted.
    return m_counts->activeByReason.value(reason);
}

int FakeSystemActivity::beganCount() const
{
    std::lock_guard lock(m_counts->mutex);
    return m_counts->began;
}

QString FakeSystemActivity::lastReason() const
{
    std::lock_guard lock(m_counts->mutex);
    return m_counts->lastReason;
}

} // namespace murvane
