// The product-analytics client as the client settings see it: the payload of a named feature flag,
// a reload request, and a signal after flags were received. The HTTP client behind it is the
// analytics client's own; until one is installed no flag has a payload.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace murvane {

class FeatureFlagProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~FeatureFlagProvider() override = default;

    // The payload of the flag as parsed JSON (object, array, string, number or bool), or nothing when
    // the flag is unknown or has no payload. Called from any thread.
    virtual std::optional<QJsonValue> featureFlagPayload(const QString &name) const = 0;
    // Asks for fresh flags without waiting; featureFlagsReceived follows when they arrive.
    virtual void reloadFeatureFlags() = 0;

    // The process-wide client; a provider without flags until one is installed.
    static FeatureFlagProvider &shared();
    static void setShared(FeatureFlagProvider *provider);

Q_SIGNALS:
    // Emitted on the thread that received the flags; receivers run on that thread when connected
    // directly.
    void featureFlagsReceived();
};

// No flags at all: every payload is absent and reloading does nothing.
class NullFeatureFlagProvider final : public FeatureFlagProvider
{
    Q_OBJECT

public:
    using FeatureFlagProvider::FeatureFlagProvider;
    std::optional<QJsonValue> featureFlagPayload(const QString &) const override { return std::nullopt; }
    void reloadFeatureFlags() override {}
};

// Installs a provider as the shared one for the lifetime of the guard (tests).
using ScopedFeatureFlagProvider = ScopedService<FeatureFlagProvider>;

} // namespace murvane
