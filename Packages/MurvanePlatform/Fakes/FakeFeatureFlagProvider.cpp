// The feature-flag provider of the tests.
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"

namespace murvane {

// Answers flag lookups from a map the test fills, and counts reads and reloads under one mutex. A
// name without a payload gives nullopt, whereas a stored JSON null comes back as a value.
std::optional<QJsonValue> FakeFeatureFlagProvider::featureFlagPayload(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    // Counted before the lookup, so reads of missing flags count too.
    ++m_reads[name];
    const auto it = m_payloads.find(name);
    if (it == m_payloads.end())
        return std::nullopt;
    return it->second;
}

void FakeFeatureFlagProvider::reloadFeatureFlags()
{
    std::lock_guard lock(m_mutex);
    // Only counts; the test announces new flags itself with deliverFlags().
    ++m_reloads;
}

void FakeFeatureFlagProvider::setPayload(const QString &name, const QJsonValue &payload)
{
    std::lock_guard lock(m_mutex);
    m_payloads[name] = payload;
}

void FakeFeatureFlagProvider::removePayload(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_payloads.erase(name);
}

int FakeFeatureFlagProvider::payloadReads(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    // Uses find, so asking about a name never read adds no entry.
    const auto it = m_reads.find(name);
    return it == m_reads.end() ? 0 : it->second;
}

int FakeFeatureFlagProvider::reloadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_reloads;
}

} // namespace murvane
