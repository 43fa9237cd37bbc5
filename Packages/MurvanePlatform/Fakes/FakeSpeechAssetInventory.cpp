// Scripted answers of the speech asset inventory for tests.
#include "MurvanePlatform/Fakes/FakeSpeechAssetInventory.h"

namespace murvane::Speech {

std::optional<QString> FakeSpeechAssetInventory::supportedLocale(const QString &equivalentTo) const
{
    // An entry in `equivalents` wins over `supported`, and its target is returned without checking
    // that `supported` lists it.
    if (equivalents.contains(equivalentTo))
        return equivalents.value(equivalentTo);
    if (supported.contains(equivalentTo))
        return equivalentTo;
    return std::nullopt;
}

bool FakeSpeechAssetInventory::reserve(const QString &locale)
{
    reserveCalls << locale;
    // Without a script the reservation succeeds and a repeated locale is listed once.
    // `maximumReserved` is not enforced here.
    if (reserveAnswers.empty()) {
        if (!reserved.contains(locale))
            reserved << locale;
        return true;
    }
    // Copied, not referenced, because pop_front() destroys the element.
    const ReserveAnswer answer = reserveAnswers.front();
    reserveAnswers.pop_front();
    // By now the call is recorded and the answer used up, so a retry after the throw gets the next
    // scripted answer. `reserved` is unchanged.
    if (auto *text = std::get_if<QString>(&answer))
        throw SpeechAssetError(text->toStdString());
    if (std::get<bool>(answer) && !reserved.contains(locale))
        reserved << locale;
    return std::get<bool>(answer);
}

bool FakeSpeechAssetInventory::release(const QString &locale)
{
    releaseCalls << locale;
    // False when the locale was not reserved; the call is recorded either way.
    return reserved.removeOne(locale);
}

std::shared_ptr<AssetInstallationRequest> FakeSpeechAssetInventory::assetInstallationRequest(const QString &locale)
{
    return installation ? installation(locale) : nullptr;
}

std::optional<SpeechModel> FakeSpeechAssetInventory::model(const QString &locale) const
{
    if (models.contains(locale))
        return models.value(locale);
    return std::nullopt;
}

} // namespace murvane::Speech
