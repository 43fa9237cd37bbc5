// A feature-flag provider for tests.
#pragma once

#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"

#include <map>
#include <mutex>

namespace murvane {

// Test double: payloads set by the test, a count of payload reads and reloads, and a way to deliver.
class FakeFeatureFlagProvider final : public FeatureFlagProvider
{
    Q_OBJECT

public:
    using FeatureFlagProvider::FeatureFlagProvider;

    std::optional<QJsonValue> featureFlagPayload(const QString &name) const override;
    void reloadFeatureFlags() override;

    void setPayload(const QString &name, const QJsonValue &payload);
    void removePayload(const QString &name);
    // Emits featureFlagsReceived on the calling thread.
    void deliverFlags() { Q_EMIT featureFlagsReceived(); }

    int payloadReads(const QString &name) const;
    int reloadCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<QString, QJsonValue> m_payloads;
    mutable std::map<QString, int> m_reads;
    int m_reloads = 0;
};

} // namespace murvane
