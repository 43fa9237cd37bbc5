// The on-device Whisper models: the four variants, the user's choice, downloads from the model hub,
// deletion, health verdicts and the one recognizer loaded for the selected variant while it is used.
#pragma once

#include <MurvaneWhisper/WhisperRecognizer.h>

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class NotificationCenter;
class PreferencesStore;

class WhisperModelManager : public QObject
{
    Q_OBJECT
public:
    enum class ModelVariant { tiny, base, small, medium };

    struct DownloadState
    {
        enum class Kind { downloading, failed, notDownloaded, downloaded };
        Kind kind = Kind::notDownloaded;
        double progress = 0; // downloading
        QString error; // failed

        static DownloadState downloading(double progress) { return {Kind::downloading, progress, {}}; }
        static DownloadState failed(const QString &error) { return {Kind::failed, 0, error}; }
        static DownloadState notDownloaded() { return {Kind::notDownloaded, 0, {}}; }
        static DownloadState downloaded() { return {Kind::downloaded, 0, {}}; }
        friend bool operator==(const DownloadState &, const DownloadState &) = default;
    };

    // Where the manager keeps its files and whom it tells; tests pass their own.
    struct Options
    {
        QString modelsDirectory; // one folder per installed variant
        QString hubCacheDirectory; // staging of downloads
        PreferencesStore *preferences = nullptr; // the standard store when none
        NotificationCenter *notificationCenter = nullptr; // the default centre when none
        // The shape a checkpoint must have to be installed or loaded as a variant.
        std::function<whisper::ExpectedDimensions(ModelVariant)> expectedDimensions;
        // Largest download of a variant, all files together; 0 = the variant's own cap.
        qint64 maxDownloadBytes = 0;
    };

    static constexpr double prewarmTimeoutSeconds = 90;
    // How long the loaded recognizer stays in memory once nothing uses it (no started provider, no
    // running transcription); the next use loads it again.
    static constexpr double idleReleaseSeconds = 300;
    // The setting that holds the model hub's base address, and its default.
    static inline const QString hubBaseURLKey = QStringLiteral("whisper_model_hub_url");
    static inline const QString defaultHubBaseURL = QStringLiteral("https://huggingface.co");
    static inline const QString selectedModelKey = QStringLiteral("whisper_selected_model");
    static inline const QString prewarmCompletedNotification = QStringLiteral("WhisperPrewarmCompleted");

    // The one manager, made on first use over the application's support folder.
    static WhisperModelManager &shared();

    explicit WhisperModelManager(Options options, QObject *parent = nullptr);
    ~WhisperModelManager() override;

    static const std::array<ModelVariant, 4> &allCases();
    static QString rawValue(ModelVariant variant);
    static std::optional<ModelVariant> fromRaw(const QString &raw);
    static QString displayName(ModelVariant variant);
    // What a download of the variant weighs: the hub's files added up, and that as a short label.
    static qint64 downloadBytes(ModelVariant variant);
    static QString sizeLabel(ModelVariant variant);
    static QString subtitleKey(ModelVariant variant);
    static QString engineIdentifier(ModelVariant variant);
    static QString caseName(ModelVariant variant);
    static ModelVariant recommended(qint64 physicalMemoryBytes);
    // From the memory installed in the machine (installedMemoryBytes).
    static ModelVariant recommended();
    // The memory installed in the machine: the online memory blocks that the kernel lists under
    // `memoryFolder` (/sys/devices/system/memory), added up. The kernel's own count of usable
    // memory (`usableBytes`) leaves out what firmware and kernel keep, so a 16 GiB machine reports
    // less than 16 GiB there; it stands in when the blocks cannot be read or add up to less.
    static qint64 installedMemoryBytes(const QString &memoryFolder, qint64 usableBytes);
    static whisper::ExpectedDimensions dimensions(ModelVariant variant);
    static qint64 downloadCap(ModelVariant variant);
    // The hub repository of a variant ("openai/whisper-base") and the files a variant folder holds.
    static QString repository(ModelVariant variant);
    static const QStringList &modelFiles();

    // Published state; read and written on the main thread.
    QHash<ModelVariant, DownloadState> downloadStates() const { return m_downloadStates; }
    ModelVariant selectedVariant() const { return m_selectedVariant; }
    void setSelectedVariant(ModelVariant variant);
    bool isPrewarming() const { return m_isPrewarming; }
    bool isSelectedModelDownloaded() const;
    std::shared_ptr<whisper::WhisperRecognizer> currentRecognizer() const;

    QString modelFolder(ModelVariant variant) const;
    std::optional<QString> modelFolderPath(ModelVariant variant) const;
    std::optional<bool> healthStatus(ModelVariant variant) const;
    QUrl hubBaseURL() const;

    QCoro::Task<void> prewarm();
    // Starts the quiet spell again: called when a use of the loaded recognizer ends (any thread).
    // After idleReleaseSeconds without another such call the recognizer is freed, unless something
    // still holds it then (that holder's end starts the spell again).
    void releaseWhenQuiet();
    // Frees the loaded recognizer at once where nothing but the manager holds it (no started
    // provider, no transcription under way): for a caller done with it that has other work to give
    // the memory to, as an import that tells the speakers apart next. The next use loads it again.
    // Main thread.
    void releaseNowIfUnused();
    QCoro::Task<void> downloadModel(ModelVariant variant, std::function<void(bool)> onComplete = {});
    void deleteModel(ModelVariant variant);
    void purgeHubCache(ModelVariant variant);
    void createModelDirectories();

Q_SIGNALS:
    void downloadStatesChanged();
    void selectedVariantChanged();
    void isPrewarmingChanged();

private:
    static DownloadState damagedState();
    void refreshDownloadStates();
    void setDownloadState(ModelVariant variant, const DownloadState &state);
    void setPrewarming(bool prewarming);
    void recordHealth(ModelVariant variant, bool healthy);
    void finishPrewarm(ModelVariant variant, std::shared_ptr<whisper::WhisperRecognizer> recognizer);
    void releaseIfUnused();
    // Frees the recognizer where only the cache holds it; `why` ends the log line. Whether it did.
    bool freeIfUnused(const QString &why);
    // Downloads every file of the variant into `staging`; throws CommonError.
    QCoro::Task<void> fetchVariant(ModelVariant variant, QString staging);
    PreferencesStore &preferences() const;
    NotificationCenter &notificationCenter() const;

    Options m_options;
    QHash<ModelVariant, DownloadState> m_downloadStates;
    ModelVariant m_selectedVariant = ModelVariant::base;
    std::shared_ptr<whisper::WhisperRecognizer> m_cachedRecognizer;
    std::optional<ModelVariant> m_cachedVariant;
    bool m_isPrewarming = false;
    std::optional<quint64> m_quietRelease; // the pending Scheduler work
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

inline size_t qHash(WhisperModelManager::ModelVariant variant, size_t seed = 0)
{
    return ::qHash(static_cast<int>(variant), seed);
}

} // namespace murvane
