// Scripted answers of the speech asset inventory for tests.
#pragma once

#include "MurvanePlatform/Speech/SpeechAssetInventory.h"

#include <QHash>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <variant>

namespace murvane::Speech {

// Scripted answers for tests; records every reservation call.
class FakeSpeechAssetInventory final : public SpeechAssetInventory
{
public:
    // A scripted answer of reserve(): a truth value, or an error text to throw.
    using ReserveAnswer = std::variant<bool, QString>;

    bool transcriberAvailable = true;
    QStringList supported;
    QHash<QString, QString> equivalents; // requested -> supported
    QHash<QString, AssetStatus> statuses; // missing: unsupported
    QStringList reserved;
    int maximumReserved = 3;
    std::deque<ReserveAnswer> reserveAnswers; // empty: true, and the locale joins `reserved`
    QStringList reserveCalls;
    QStringList releaseCalls;
    QHash<QString, SpeechModel> models;
    std::function<std::shared_ptr<AssetInstallationRequest>(const QString &)> installation;

    bool isTranscriberAvailable() const override { return transcriberAvailable; }
    QStringList supportedLocales() const override { return supported; }
    std::optional<QString> supportedLocale(const QString &equivalentTo) const override;
    AssetStatus status(const QString &locale) const override
    {
        return statuses.value(locale, AssetStatus::unsupported);
    }
    QStringList reservedLocales() const override { return reserved; }
    int maximumReservedLocales() const override { return maximumReserved; }
    bool reserve(const QString &locale) override;
    bool release(const QString &locale) override;
    std::shared_ptr<AssetInstallationRequest> assetInstallationRequest(const QString &locale) override;
    std::optional<SpeechModel> model(const QString &locale) const override;
};

} // namespace murvane::Speech
