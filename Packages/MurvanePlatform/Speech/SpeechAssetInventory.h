// The speech models of this device: which locales the recognizer supports, their install state and
// the application's reservations of them. The Linux implementation serves the pocketsphinx model
// folders that packages installed; a fake serves scripted answers to tests.
#pragma once

#include "MurvanePlatform/Shared/SharedService.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>

namespace murvane::Speech {

// "en-US" from "en_us", "en-us" or "en_US.UTF-8"; the text unchanged when it is no locale name.
[[nodiscard]] QString bcp47Identifier(const QString &identifier);
// The language code of a locale identifier ("en" of "en-US"); empty when it has none.
[[nodiscard]] QString languageCode(const QString &identifier);
// The user's locale as a BCP-47 identifier; the C and POSIX locales count as "en-US".
[[nodiscard]] QString currentLocaleIdentifier();

// Ordered: a state is usable when it is installed or better.
enum class AssetStatus { unsupported, supported, downloading, installed };
[[nodiscard]] QString assetStatusName(AssetStatus status);

// The files of one recognizer model. A model has a language model or a JSGF grammar.
struct SpeechModel
{
    QString locale; // BCP-47
    QString folder;
    QString acousticModel;
    QString dictionary;
    QString languageModel;
    QString grammar;
};

// Whether every file the recognizer reads is there and not empty.
[[nodiscard]] bool isCompleteModel(const SpeechModel &model);

// A reservation or an install that the inventory refused.
class SpeechAssetError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A running model install with its progress.
class AssetInstallationRequest
{
public:
    virtual ~AssetInstallationRequest() = default;
    [[nodiscard]] virtual double fractionCompleted() const = 0;
    // Blocks until the install ends; throws SpeechAssetError when it fails.
    virtual void downloadAndInstall() = 0;
};

class SpeechAssetInventory
{
public:
    virtual ~SpeechAssetInventory() = default;

    // Whether the recognizer can run at all here.
    [[nodiscard]] virtual bool isTranscriberAvailable() const = 0;
    // BCP-47 identifiers of the supported locales, in the inventory's order.
    [[nodiscard]] virtual QStringList supportedLocales() const = 0;
    // The supported locale that serves exactly this locale, if any.
    [[nodiscard]] virtual std::optional<QString> supportedLocale(const QString &equivalentTo) const = 0;
    [[nodiscard]] virtual AssetStatus status(const QString &locale) const = 0;
    // Reserved locales, oldest first.
    [[nodiscard]] virtual QStringList reservedLocales() const = 0;
    [[nodiscard]] virtual int maximumReservedLocales() const = 0;
    // Whether the locale is reserved for the application afterwards; throws SpeechAssetError when
    // the inventory refuses (its text holds "Too many allocated locales" when the limit is reached).
    virtual bool reserve(const QString &locale) = 0;
    virtual bool release(const QString &locale) = 0;
    // An install of the locale's model, or null when there is nothing to install.
    [[nodiscard]] virtual std::shared_ptr<AssetInstallationRequest> assetInstallationRequest(const QString &locale) = 0;
    // The model files of an installed locale.
    [[nodiscard]] virtual std::optional<SpeechModel> model(const QString &locale) const = 0;

    static SpeechAssetInventory &shared();
    static void setShared(SpeechAssetInventory *inventory);
};

using ScopedSpeechAssetInventory = ScopedService<SpeechAssetInventory>;

// The models that packages installed: every folder below a model root ("en-us" serves "en-US")
// that holds an acoustic model (a folder with "mdef"), a pronunciation dictionary (".dict" or
// ".dic") and a language model (".lm.bin", ".lm", ".DMP") or a JSGF grammar (".gram"). Nothing is
// downloaded: a locale without a model is unsupported. Reservations are kept in the process.
class PocketSphinxAssetInventory final : public SpeechAssetInventory
{
public:
    // The "pocketsphinx/model" folders of the XDG data directories (the packages' folder
    // /usr/share/pocketsphinx/model among them), the user's own first.
    [[nodiscard]] static QStringList defaultModelRoots();
    [[nodiscard]] static std::optional<SpeechModel> modelInFolder(const QString &folder);

    explicit PocketSphinxAssetInventory(QStringList modelRoots = defaultModelRoots(), int maximumReserved = 8);

    bool isTranscriberAvailable() const override;
    QStringList supportedLocales() const override;
    std::optional<QString> supportedLocale(const QString &equivalentTo) const override;
    AssetStatus status(const QString &locale) const override;
    QStringList reservedLocales() const override;
    int maximumReservedLocales() const override { return m_maximumReserved; }
    bool reserve(const QString &locale) override;
    bool release(const QString &locale) override;
    std::shared_ptr<AssetInstallationRequest> assetInstallationRequest(const QString &locale) override;
    std::optional<SpeechModel> model(const QString &locale) const override;

private:
    QList<SpeechModel> models() const;

    QStringList m_roots;
    int m_maximumReserved;
    mutable std::mutex m_mutex;
    mutable std::optional<QList<SpeechModel>> m_models; // scanned on first need
    mutable QList<qint64> m_rootStamps; // the roots' modification times at that scan
    QStringList m_reserved;
};

} // namespace murvane::Speech
