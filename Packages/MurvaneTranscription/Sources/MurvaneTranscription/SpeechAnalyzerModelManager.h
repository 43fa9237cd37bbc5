// Whether the speech analyzer's model for the chosen locale is usable here, its install on request,
// and the languages the analyzer supports. Lives on the main thread.
#pragma once

#include "MurvaneTranscription/TranscriptionTypes.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>

#include <optional>

namespace murvane {

class SpeechAnalyzerModelManager : public QObject
{
    Q_OBJECT

public:
    struct ModelStatus
    {
        enum class Kind { downloading, failed, notSupported, notInstalled, installed };
        Kind kind = Kind::notInstalled;
        double fraction = 0; // downloading
        QString message; // failed

        static ModelStatus downloading(double fraction) { return {Kind::downloading, fraction, {}}; }
        static ModelStatus failed(QString message) { return {Kind::failed, 0, std::move(message)}; }
        static ModelStatus notSupported() { return {Kind::notSupported, 0, {}}; }
        static ModelStatus notInstalled() { return {Kind::notInstalled, 0, {}}; }
        static ModelStatus installed() { return {Kind::installed, 0, {}}; }
        // The words the import screens show.
        [[nodiscard]] QString statusText() const;
        friend bool operator==(const ModelStatus &, const ModelStatus &) = default;
    };

    struct SupportedLanguage
    {
        QString id; // the language code, "unknown" for locales without one
        QString displayName;
        QStringList locales;
        friend bool operator==(const SupportedLanguage &a, const SupportedLanguage &b) { return a.id == b.id; }
    };

    static SpeechAnalyzerModelManager &shared();

    explicit SpeechAnalyzerModelManager(Speech::SpeechAssetInventory &inventory
                                        = Speech::SpeechAssetInventory::shared(),
                                        NotificationCenter &center = NotificationCenter::defaultCenter(),
                                        QObject *parent = nullptr);

    [[nodiscard]] ModelStatus status() const { return m_status; }
    // The locale whose model is meant (BCP-47); the system's locale at creation.
    [[nodiscard]] QString currentLocale() const { return m_currentLocale; }
    void setCurrentLocale(const QString &locale);

    QCoro::Task<void> refreshStatus();
    QCoro::Task<void> downloadModel();
    QCoro::Task<QList<SupportedLanguage>> supportedLanguages();
    // One state per supported language (its first locale); leaves status() alone.
    QCoro::Task<QMap<QString, ModelStatus>> languageStatuses();

    [[nodiscard]] QString currentLanguageDisplayName() const;
    [[nodiscard]] QString currentLocaleDisplayName() const;
    [[nodiscard]] QString currentLanguageID() const;

Q_SIGNALS:
    void statusChanged();
    void currentLocaleChanged();

private:
    void setStatus(const ModelStatus &status);
    // Runs an install on a pool thread while a watcher copies its progress into status().
    QCoro::Task<std::optional<QString>> install(std::shared_ptr<Speech::AssetInstallationRequest> request);
    QCoro::Task<bool> releaseOldestAndRetry(QString targetLocale);
    QStringList candidates(const QString &locale, bool withEquivalent) const;

    Speech::SpeechAssetInventory &m_inventory;
    NotificationCenter &m_center;
    ModelStatus m_status;
    QString m_currentLocale;
    std::optional<QList<SupportedLanguage>> m_cachedLanguages;
};

} // namespace murvane
