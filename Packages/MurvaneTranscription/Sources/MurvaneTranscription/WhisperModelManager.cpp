// Whisper model folders, downloads into a staging folder moved into place, and the prewarmed
// recognizer with its watchdog.
#include "MurvaneTranscription/WhisperModelManager.h"

#include "MurvaneTranscription/BackgroundWork.h"

#include <MurvaneCore/AppURLs.h>
#include <MurvaneExtensions/DispatchQueue+Additions.h>
#include <MurvaneExtensions/Task+Detached.h>
#include <MurvaneLog/Log.h>
#include <MurvaneLog/MurvaneError.h>
#include <MurvanePlatform/Clock/Clock.h>
#include <MurvanePlatform/NotificationCenter/NotificationCenter.h>
#include <MurvanePlatform/Preferences/PreferencesStore.h>
#include <MurvanePlatform/Scheduler/Scheduler.h>
#include <MurvaneWhisper/WhisperError.h>

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <malloc.h>

#include <unistd.h>

namespace murvane {

namespace {

using Variant = WhisperModelManager::ModelVariant;

// Transfers of one file, the first and those that go on after the network cut it off.
constexpr int maxDownloadAttempts = 4;

// Guesses from the wording of a load error whether the model folder itself is bad. The text is
// lowered first, so the words searched for must be lower case: "Permission denied" counts as
// damage, "out of memory" does not. prewarm asks this just for errors that are not a
// ModelDamagedError.
bool indicatesDamagedModel(const QString &description)
{
    const QString lower = description.toLower();
    return lower.contains(QLatin1String("corrupted")) || lower.contains(QLatin1String("metadata"))
            || lower.contains(QLatin1String("permission"));
}

// Ends a download step by throwing; the handler in downloadModel turns the text into the failed
// state's reason. Being noreturn, it lets callers go on without an else branch.
[[noreturn]] void downloadFailure(const QString &reason)
{
    throw CommonError(Log::message(reason), {.domain = Log::Domain::recognition});
}

} // namespace

// ---- variants ------------------------------------------------------------------------------------

const std::array<Variant, 4> &WhisperModelManager::allCases()
{
    static const std::array<Variant, 4> cases{Variant::tiny, Variant::base, Variant::small, Variant::medium};
    return cases;
}

// The root of the other names: folder, stored preference, repository, subtitle key and engine
// identifier are all built from it. Changing one of these words would orphan installed folders and
// saved selections.
QString WhisperModelManager::caseName(Variant variant)
{
    switch (variant) {
    case Variant::tiny: return QStringLiteral("tiny");
    case Variant::base: return QStringLiteral("base");
    case Variant::small: return QStringLiteral("small");
    case Variant::medium: return QStringLiteral("medium");
    }
    return {};
}

// Serves as the model's folder name, the stored selection and the suffix of the health keys. It
// has an underscore where repository has a slash: "openai_whisper-tiny" against
// "openai/whisper-tiny".
QString WhisperModelManager::rawValue(Variant variant)
{
    return QStringLiteral("openai_whisper-") + caseName(variant);
}

// Compares with each variant's rawValue, so the match is exact and case-sensitive; "tiny" alone
// gives nullopt.
std::optional<Variant> WhisperModelManager::fromRaw(const QString &raw)
{
    for (Variant variant : allCases())
        if (rawValue(variant) == raw)
            return variant;
    return std::nullopt;
}

QString WhisperModelManager::displayName(Variant variant)
{
    QString name = caseName(variant);
    // Needs a non-empty name, which caseName gives for each of the four variants: "tiny" becomes
    // "Tiny".
    name[0] = name[0].toUpper();
    return name;
}

qint64 WhisperModelManager::downloadBytes(Variant variant)
{
    // The five files of openai/whisper-<size> on the hub, added up (the weights are nearly all of it).
    switch (variant) {
    case Variant::tiny: return 153830551;
    case Variant::base: return 293172875;
    case Variant::small: return 969764064;
    case Variant::medium: return 3058313199;
    }
    return 0;
}

QString WhisperModelManager::sizeLabel(Variant variant)
{
    // Decimal units, not powers of 1024: 153830551 bytes give "~154 MB" and 3058313199 give "~3.1
    // GB".
    const double bytes = double(downloadBytes(variant));
    if (bytes >= 1e9)
        return QStringLiteral("~%1 GB").arg(bytes / 1e9, 0, 'f', 1);
    return QStringLiteral("~%1 MB").arg(qint64(std::llround(bytes / 1e6)));
}

QString WhisperModelManager::subtitleKey(Variant variant)
{
    return QStringLiteral("settings.recording.whisper.%1.subtitle").arg(caseName(variant));
}

QString WhisperModelManager::engineIdentifier(Variant variant)
{
    return QStringLiteral("whisper_") + caseName(variant);
}

// The limits are 24 GiB and 16 GiB, both inclusive, and are tested from the larger down. A machine
// with 8 GiB gets base; tiny is never recommended.
Variant WhisperModelManager::recommended(qint64 physicalMemoryBytes)
{
    if (physicalMemoryBytes >= 25769803776LL)
        return Variant::medium;
    if (physicalMemoryBytes >= 17179869184LL)
        return Variant::small;
    return Variant::base;
}

Variant WhisperModelManager::recommended()
{
    // The page count leaves out memory the kernel reserved at boot, so a 16 GiB machine reports a
    // little less than 16 GiB and would miss the limit for small. That is why it serves just as
    // the lower bound for installedMemoryBytes.
    const qint64 usable = static_cast<qint64>(sysconf(_SC_PHYS_PAGES)) * static_cast<qint64>(sysconf(_SC_PAGE_SIZE));
    return recommended(installedMemoryBytes(QStringLiteral("/sys/devices/system/memory"), usable));
}

// Adds up the memory blocks the kernel lists in the folder. With a block size of "8000000", which
// is hexadecimal for 128 MiB, 128 blocks make 16 GiB. The folder is a parameter, so the count can
// run on any tree laid out the same way.
qint64 WhisperModelManager::installedMemoryBytes(const QString &memoryFolder, qint64 usableBytes)
{
    const auto readText = [](const QString &path) {
        QFile file(path);
        // A file that cannot be opened reads as an empty string, which fails the number conversion
        // below and differs from "0" in the online check.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)).trimmed() : QString();
    };
    bool ok = false;
    const qint64 blockBytes
            = readText(QDir(memoryFolder).filePath(QStringLiteral("block_size_bytes"))).toLongLong(&ok, 16);
    // Without a usable block size the blocks cannot be counted, so the caller's figure stands.
    if (!ok || blockBytes <= 0)
        return usableBytes;
    // The folder holds other directories besides the blocks; the pattern takes names such as
    // "memory12" and no others.
    static const QRegularExpression blockName(QStringLiteral("^memory\\d+$"));
    qint64 installed = 0;
    const QDir folder(memoryFolder);
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A block without an "online" file cannot be taken offline: it is always present.
        if (blockName.match(name).hasMatch()
            && readText(folder.filePath(name + QStringLiteral("/online"))) != QLatin1String("0"))
            installed += blockBytes;
    }
    // Never goes below the usable amount, even when no block was found.
    return std::max(installed, usableBytes);
}

// The shape a model folder must have to count as this variant. It is checked when a download is
// about to be installed and is also handed to the recognizer on each load.
whisper::ExpectedDimensions WhisperModelManager::dimensions(Variant variant)
{
    switch (variant) {
    case Variant::tiny: return {.dModel = 384, .encoderLayers = 4, .decoderLayers = 4, .heads = 6, .numMelBins = 80};
    case Variant::base: return {.dModel = 512, .encoderLayers = 6, .decoderLayers = 6, .heads = 8, .numMelBins = 80};
    case Variant::small:
        return {.dModel = 768, .encoderLayers = 12, .decoderLayers = 12, .heads = 12, .numMelBins = 80};
    case Variant::medium:
        return {.dModel = 1024, .encoderLayers = 24, .decoderLayers = 24, .heads = 16, .numMelBins = 80};
    }
    return {};
}

// An upper limit for all files of a variant together, well above downloadBytes: tiny may take 400
// MiB for an expected 153830551 bytes. The factor is a qint64 because 6000 MiB does not fit in 32
// bits.
qint64 WhisperModelManager::downloadCap(Variant variant)
{
    constexpr qint64 mb = 1024 * 1024;
    switch (variant) {
    case Variant::tiny: return 400 * mb;
    case Variant::base: return 700 * mb;
    case Variant::small: return 2200 * mb;
    case Variant::medium: return 6000 * mb;
    }
    return 0;
}

QString WhisperModelManager::repository(Variant variant)
{
    return QStringLiteral("openai/whisper-") + caseName(variant);
}

const QStringList &WhisperModelManager::modelFiles()
{
    // The weights come last, so a missing small file ends the download before the large transfer
    // starts. fetchVariant also counts progress by position in this list.
    static const QStringList files = {QStringLiteral("config.json"), QStringLiteral("generation_config.json"),
                                      QStringLiteral("tokenizer.json"), QStringLiteral("tokenizer_config.json"),
                                      QStringLiteral("model.safetensors")};
    return files;
}

// ---- start-up and state --------------------------------------------------------------------------

WhisperModelManager &WhisperModelManager::shared()
{
    // The static pointer makes the set-up run once, even with several threads calling, and the
    // manager is never destroyed, so references to it hold until the process ends.
    static WhisperModelManager *manager = [] {
        // In our data folder; earlier versions kept the models under "ai.murvane", whose folders
        // move here once.
        Options options;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString support
                = AppURLs::applicationSupportDirectory().value_or(QDir(data).filePath(QStringLiteral("murvane")));
        options.modelsDirectory = QDir(support).filePath(QStringLiteral("WhisperModels"));
        options.hubCacheDirectory = QDir(support).filePath(QStringLiteral("WhisperHubCache"));
        const QString earlier = QDir(data).filePath(QStringLiteral("ai.murvane"));
        AppURLs::moveEarlierFolder(QDir(earlier).filePath(QStringLiteral("WhisperModels")), options.modelsDirectory);
        AppURLs::moveEarlierFolder(QDir(earlier).filePath(QStringLiteral("WhisperHubCache")),
                                   options.hubCacheDirectory);
        // rmdir removes a folder only when it is empty, so anything else still stored there keeps
        // it in place.
        QDir().rmdir(earlier);
        return new WhisperModelManager(std::move(options));
    }();
    return *manager;
}

WhisperModelManager::WhisperModelManager(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Has to be set before any load or download, since both call it without a check.
    if (!m_options.expectedDimensions)
        m_options.expectedDimensions = &WhisperModelManager::dimensions;
    // A missing or unknown stored name selects base.
    m_selectedVariant = fromRaw(preferences().value(selectedModelKey).toString()).value_or(Variant::base);
    // Each variant gets an entry first, because refreshDownloadStates touches just those that have
    // a folder.
    for (Variant variant : allCases())
        m_downloadStates.insert(variant, DownloadState::notDownloaded());
    createModelDirectories();
    // Earlier versions' folders and bundled models do not exist on Linux: nothing is migrated or
    // copied, and a variant is present only once it was downloaded.
    refreshDownloadStates();
}

WhisperModelManager::~WhisperModelManager()
{
    *m_alive = false;
}

PreferencesStore &WhisperModelManager::preferences() const
{
    return m_options.preferences ? *m_options.preferences : PreferencesStore::standard();
}

NotificationCenter &WhisperModelManager::notificationCenter() const
{
    return m_options.notificationCenter ? *m_options.notificationCenter : NotificationCenter::defaultCenter();
}

void WhisperModelManager::createModelDirectories()
{
    QDir().mkpath(m_options.modelsDirectory);
    QDir().mkpath(m_options.hubCacheDirectory);
}

// An installed model whose last load found it damaged is not downloaded for the user: its row says
// so and offers the download again, and the provider does not count on it.
WhisperModelManager::DownloadState WhisperModelManager::damagedState()
{
    return DownloadState::failed(
            QStringLiteral("The installed model is damaged and cannot be loaded. Download it again."));
}

// The presence of the folder counts as installed, which holds because downloads are moved into
// place complete. A stored verdict of false turns it into the damaged state, while no verdict
// counts as downloaded. Variants without a folder keep the state they had, and no signal is
// emitted.
void WhisperModelManager::refreshDownloadStates()
{
    for (Variant variant : allCases())
        if (modelFolderPath(variant))
            m_downloadStates[variant]
                    = healthStatus(variant) == std::optional(false) ? damagedState() : DownloadState::downloaded();
}

QString WhisperModelManager::modelFolder(Variant variant) const
{
    return QDir(m_options.modelsDirectory).filePath(rawValue(variant));
}

std::optional<QString> WhisperModelManager::modelFolderPath(Variant variant) const
{
    const QString folder = modelFolder(variant);
    if (QFileInfo(folder).isDir())
        return folder;
    return std::nullopt;
}

// Falls back to the default when the stored address is empty, invalid or neither https nor http;
// an ftp address, for instance, is ignored.
QUrl WhisperModelManager::hubBaseURL() const
{
    const QString stored = preferences().value(hubBaseURLKey).toString();
    const QUrl url(stored.isEmpty() ? defaultHubBaseURL : stored);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
            ? url
            : QUrl(defaultHubBaseURL);
}

void WhisperModelManager::setSelectedVariant(Variant variant)
{
    const Variant previous = m_selectedVariant;
    m_selectedVariant = variant;
    preferences().setValue(selectedModelKey, rawValue(variant));
    // The preference is written even for an unchanged selection, but the cache is dropped and a
    // load started only for a new one.
    if (variant == previous)
        return;
    // Listeners run before the cache is emptied, yet they cannot pick up the old model, since
    // currentRecognizer compares the cached variant with the new selection.
    Q_EMIT selectedVariantChanged();
    // The cache follows the selection at once; the next load is started right behind it.
    m_cachedRecognizer.reset();
    m_cachedVariant.reset();
    // The task may run after the manager is gone, so it holds a guarded pointer and checks it
    // before the call.
    QPointer<WhisperModelManager> self(this);
    runDetached([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->prewarm();
    });
}

bool WhisperModelManager::isSelectedModelDownloaded() const
{
    const auto it = m_downloadStates.constFind(m_selectedVariant);
    return it != m_downloadStates.cend() && it->kind == DownloadState::Kind::downloaded;
}

// Gives null while the selected model is not loaded. The returned pointer shares ownership, and as
// long as a caller keeps it, freeIfUnused leaves the model in memory.
std::shared_ptr<whisper::WhisperRecognizer> WhisperModelManager::currentRecognizer() const
{
    return m_cachedVariant && *m_cachedVariant == m_selectedVariant ? m_cachedRecognizer : nullptr;
}

// Three answers: nullopt when no load has left a verdict, true after a good load, false after one
// that found damage. Callers compare with optional(false) so that a missing verdict is not taken
// for damage.
std::optional<bool> WhisperModelManager::healthStatus(Variant variant) const
{
    const QVariant stored = preferences().value(QStringLiteral("whisper_health_") + rawValue(variant));
    if (!stored.isValid())
        return std::nullopt;
    return stored.toBool();
}

void WhisperModelManager::recordHealth(Variant variant, bool healthy)
{
    preferences().setValue(QStringLiteral("whisper_health_") + rawValue(variant), healthy);
    preferences().setValue(QStringLiteral("whisper_health_date_") + rawValue(variant), Clock::shared().now());
}

void WhisperModelManager::setDownloadState(Variant variant, const DownloadState &state)
{
    // The contains check matters because value() gives a default state for a missing key, which
    // could equal the new one and keep it from being stored.
    if (m_downloadStates.value(variant) == state && m_downloadStates.contains(variant))
        return;
    m_downloadStates[variant] = state;
    Q_EMIT downloadStatesChanged();
}

void WhisperModelManager::setPrewarming(bool prewarming)
{
    // Signals only a real change, so clearing the flag again after the watchdog did so stays
    // silent.
    if (m_isPrewarming == prewarming)
        return;
    m_isPrewarming = prewarming;
    Q_EMIT isPrewarmingChanged();
}

// ---- loading -------------------------------------------------------------------------------------

QCoro::Task<void> WhisperModelManager::prewarm()
{
    if (!isSelectedModelDownloaded())
        co_return;
    // Kept in a local because the selection can change while the load is awaited; finishPrewarm
    // compares the two afterwards.
    const Variant variant = m_selectedVariant;
    if (m_cachedVariant == variant)
        co_return;
    const std::optional<QString> path = modelFolderPath(variant);
    if (!path)
        co_return;
    setPrewarming(true);
    Log::info(Log::message("WhisperModelManager: prewarming ", displayName(variant), "..."));

    // The watchdog stops callers from waiting for a load that hangs; it never stops the load.
    QPointer<WhisperModelManager> self(this);
    // Shared with the scheduled work, so the flag outlives this coroutine's frame and can still be
    // read if the work runs late.
    auto watchdogCancelled = std::make_shared<bool>(false);
    const Scheduler::WorkId watchdog = Scheduler::shared().schedule(
            prewarmTimeoutSeconds,
            [self, variant, watchdogCancelled] {
                if (*watchdogCancelled || !self)
                    return;
                if (self->m_isPrewarming) {
                    Log::warning(Log::message("WhisperModelManager: prewarm timed out for ", displayName(variant)));
                    // Clears just the flag. The load goes on, and its result is still cached when
                    // it arrives for the selected variant.
                    self->setPrewarming(false);
                }
            },
            this);

    const whisper::WhisperRecognizer::Configuration configuration{.modelName = rawValue(variant),
                                                                  .modelFolder = *path,
                                                                  .expectedDimensions
                                                                  = m_options.expectedDimensions(variant)};
    std::shared_ptr<whisper::WhisperRecognizer> recognizer;
    QString failure;
    bool damaged = false;
    // A copy of the shared flag that the destructor sets to false. After the wait it can be read
    // even if the manager no longer exists.
    const std::shared_ptr<bool> alive = m_alive;
    // Named, not temporary: g++ 12 mishandles temporaries inside a co_await expression.
    std::function<std::shared_ptr<whisper::WhisperRecognizer>()> load
            = [configuration] { return whisper::WhisperRecognizer::create(configuration); };
    try {
        QCoro::Task<std::shared_ptr<whisper::WhisperRecognizer>> loading = runInBackground(std::move(load));
        recognizer = co_await std::move(loading);
    } catch (const whisper::ModelDamagedError &error) {
        // The engine names a folder that can never load as it stands, whatever its words.
        failure = QString::fromUtf8(error.what());
        damaged = true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        damaged = indicatesDamagedModel(failure);
    }
    // No member may be touched before this check, since the manager can be destroyed while the
    // load runs.
    if (!*alive)
        co_return;
    *watchdogCancelled = true;
    Scheduler::shared().cancel(watchdog);
    if (recognizer) {
        recordHealth(variant, true);
        finishPrewarm(variant, recognizer);
        Log::info(Log::message("WhisperModelManager: prewarm complete for ", displayName(variant)));
        // Posted after finishPrewarm, so with an unchanged selection an observer already finds the
        // model through currentRecognizer.
        notificationCenter().post(prewarmCompletedNotification);
    } else {
        setPrewarming(false);
        // Damage takes the variant out of the downloaded state, and the stored verdict brings that
        // back at the next start. Any other failure leaves it downloaded, so a later prewarm tries
        // again.
        if (damaged) {
            recordHealth(variant, false);
            setDownloadState(variant, damagedState());
        }
        Log::warning(Log::message("WhisperModelManager: prewarm failed for ", displayName(variant), ": ", failure));
    }
}

void WhisperModelManager::finishPrewarm(Variant variant, std::shared_ptr<whisper::WhisperRecognizer> recognizer)
{
    // The selection may have moved on during the load; caching the old variant then would hold
    // memory for a model that currentRecognizer would not hand out.
    if (variant == m_selectedVariant) {
        m_cachedRecognizer = std::move(recognizer);
        m_cachedVariant = variant;
        // A load nobody takes (a new selection, a finished download) goes after the quiet spell too.
        releaseWhenQuiet();
    } else {
        Log::info(Log::message("WhisperModelManager: prewarm for ", displayName(variant),
                               " finished but variant changed to ", displayName(m_selectedVariant),
                               " \u2014 discarding"));
    }
    // Comes after the cache is filled, so a listener to the signal can already take the
    // recognizer.
    setPrewarming(false);
}

void WhisperModelManager::releaseWhenQuiet()
{
    // The spell is counted on the main thread's scheduler; a transcription ends on a worker.
    QMetaObject::invokeMethod(this, [this] {
        // Each call restarts the spell: the pending release is cancelled and a full one scheduled,
        // so at most one is waiting.
        if (m_quietRelease)
            Scheduler::shared().cancel(*m_quietRelease);
        m_quietRelease = Scheduler::shared().schedule(
                idleReleaseSeconds, [this] { releaseIfUnused(); }, this);
    });
}

void WhisperModelManager::releaseIfUnused()
{
    // This work has just run, so its id is dropped before anything could try to cancel it. If the
    // model is still in use, nothing is freed and the next spell begins with another
    // releaseWhenQuiet.
    m_quietRelease.reset();
    freeIfUnused(QStringLiteral("unused for %1 s, freed").arg(static_cast<int>(idleReleaseSeconds)));
}

void WhisperModelManager::releaseNowIfUnused()
{
    // A quiet spell still counting finds nothing to free when it ends.
    freeIfUnused(QStringLiteral("freed for the work after its transcription"));
}

// Frees the cached model when nobody else shares it and tells whether it did. The cached
// recognizer and variant are set and cleared together, which is why the variant can be read
// without a check of its own.
bool WhisperModelManager::freeIfUnused(const QString &why)
{
    // Only the cache holds it: no started provider, no transcription under way.
    if (!m_cachedRecognizer || m_cachedRecognizer.use_count() > 1)
        return false;
    // Logged before the reset because the name comes from the cached variant.
    Log::info(Log::message("WhisperModelManager: ", displayName(*m_cachedVariant), " ", why));
    m_cachedRecognizer.reset();
    // Has to go with the recognizer: a variant left behind would make prewarm believe the model is
    // still loaded and return early.
    m_cachedVariant.reset();
    // The recognizer's heap blocks go back to the system, not only to the allocator.
    malloc_trim(0);
    return true;
}

// ---- downloads -----------------------------------------------------------------------------------

QCoro::Task<void> WhisperModelManager::downloadModel(Variant variant, std::function<void(bool)> onComplete)
{
    const auto complete = [&onComplete](bool installed) {
        if (onComplete)
            onComplete(installed);
    };
    // Checked and marked in one step on the main thread, so that two downloads never interleave.
    const DownloadState state = m_downloadStates.value(variant, DownloadState::notDownloaded());
    if (state.kind == DownloadState::Kind::downloaded) {
        complete(true);
        co_return;
    }
    // A second request reports false at once and does not wait for the running download.
    if (state.kind == DownloadState::Kind::downloading) {
        complete(false);
        co_return;
    }
    // No suspension lies between reading the state and this mark, which is what keeps a second
    // call out.
    setDownloadState(variant, DownloadState::downloading(0.0));
    createModelDirectories();
    if (state.kind == DownloadState::Kind::failed)
        purgeHubCache(variant);

    const std::shared_ptr<bool> alive = m_alive;
    // For tiny this is models/openai/whisper-tiny/openai_whisper-tiny inside the cache folder.
    const QString staging
            = QDir(m_options.hubCacheDirectory)
                      .filePath(QStringLiteral("models/") + repository(variant) + u'/' + rawValue(variant));
    QString failure;
    try {
        // Leftovers of an interrupted run are removed, so the folder that is later moved holds
        // nothing but this download's files.
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging))
            downloadFailure(QStringLiteral("Cannot create the download folder %1").arg(staging));
        co_await fetchVariant(variant, staging);
        // Checked before the expected dimensions are read from a member. The files left in staging
        // are removed by the next download.
        if (!*alive)
            co_return;
        // Only a checkpoint that loads as this variant is installed.
        whisper::checkDimensions(whisper::ModelConfig::load(staging), m_options.expectedDimensions(variant),
                                 displayName(variant));
        // Run for its checks alone; the result is dropped, and an exception rejects the download.
        whisper::Tokenizer::load(staging);
        {
            // The inner block ends the object's life before the folder holding its file is moved.
            whisper::SafeTensors check(QDir(staging).filePath(QStringLiteral("model.safetensors")));
        }
        const QString destination = modelFolder(variant);
        // A damaged model still has its folder, and a rename does not replace a folder that has
        // content, so the old one goes first.
        if (QFileInfo::exists(destination) && !QDir(destination).removeRecursively())
            downloadFailure(QStringLiteral("Cannot remove the old model folder %1").arg(destination));
        // The folder appears under its final name only when complete, which modelFolderPath relies
        // on in taking mere presence as installed.
        if (!QDir().rename(staging, destination))
            downloadFailure(QStringLiteral("Cannot move the downloaded model into %1").arg(destination));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        // Uses just locals, so it works even if the manager has gone; the check that follows
        // guards the members.
        QDir(staging).removeRecursively();
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        setDownloadState(variant, DownloadState::failed(failure));
        Log::error(Log::message("WhisperModelManager: download failed for ", displayName(variant), ": ", failure));
        complete(false);
        co_return;
    }
    // A new copy: the verdict on the damaged one it replaces does not hold for it.
    if (healthStatus(variant) == std::optional(false))
        preferences().removeValue(QStringLiteral("whisper_health_") + rawValue(variant));
    // Set before the prewarm below, which returns at once for a model not marked as downloaded.
    setDownloadState(variant, DownloadState::downloaded());
    Log::info(Log::message("WhisperModelManager: downloaded ", displayName(variant)));
    if (variant == m_selectedVariant) {
        QPointer<WhisperModelManager> self(this);
        // Runs on its own, so onComplete reports the installation without waiting for the model to
        // load.
        runDetached([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->prewarm();
        });
    }
    complete(true);
}

// Downloads the files one after another into staging and throws on the first that fails. The
// folder is taken by value so that it lives in the coroutine's frame across the waits.
QCoro::Task<void> WhisperModelManager::fetchVariant(Variant variant, QString staging)
{
    // A positive option overrides the variant's own limit.
    const qint64 cap = m_options.maxDownloadBytes > 0 ? m_options.maxDownloadBytes : downloadCap(variant);
    // The coroutine resumes inside the reply's finished() signal: the reply and its manager are
    // released through the event loop, never while that signal is being delivered.
    const auto later = [](QObject *object) { object->deleteLater(); };
    std::unique_ptr<QNetworkAccessManager, decltype(later)> network(new QNetworkAccessManager, later);
    network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // In milliseconds: a transfer that stalls for a minute is aborted and, if the hub had begun to
    // answer, is treated below as cut off.
    network->setTransferTimeout(60000);
    QUrl base = hubBaseURL();
    QString basePath = base.path();
    // Keeps a path in the base address: "/mirror" becomes "/mirror/", and the repository is
    // appended to it.
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
    // Counts across all files, because the limit is for the whole variant.
    qint64 received = 0;
    const QStringList &files = modelFiles();
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QString &name = files[index];
        QUrl url = base;
        url.setPath(basePath + repository(variant) + QStringLiteral("/resolve/main/") + name);
        QFile file(QDir(staging).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            downloadFailure(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        // Lives outside the attempt loop, as the file does, so a resumed transfer continues the
        // same hash.
        QCryptographicHash sha256(QCryptographicHash::Sha256);
        QByteArray tag;
        // A transfer the network cuts off goes on from the bytes already written, when the hub
        // serves ranges; a hub that answers a range with the whole file starts it over.
        for (int attempt = 1;; ++attempt) {
            // Zero on the first attempt. After a cut at 1000 bytes the next request asks for
            // "bytes=1000-".
            const qint64 resumeAt = file.size();
            QNetworkRequest request(url);
            if (resumeAt > 0)
                request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeAt) + '-');
            QString writeError;
            bool overCap = false;
            bool acceptsRanges = false;
            qint64 expectedSize = -1;
            std::unique_ptr<QNetworkReply, decltype(later)> reply(network->get(request), later);
            // Moves what has arrived into the hash and the file. Once the limit is passed or a
            // write fails it does nothing more, and the abort ends the wait; the cause is read
            // from the two flags afterwards.
            const auto drain = [&] {
                const QByteArray chunk = reply->readAll();
                if (chunk.isEmpty() || !writeError.isEmpty() || overCap)
                    return;
                // Counted before writing, so a chunk that passes the limit never reaches the file.
                received += chunk.size();
                if (received > cap) {
                    overCap = true;
                    reply->abort();
                    return;
                }
                sha256.addData(chunk);
                if (file.write(chunk) != chunk.size()) {
                    writeError = file.errorString();
                    reply->abort();
                }
            };
            QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
            QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                acceptsRanges = reply->rawHeader("Accept-Ranges").trimmed().toLower() == "bytes" || status == 206;
                // Status 200 to a range request means the hub ignored the range. Without taking
                // the old bytes out of file, hash and count, the new copy would be appended to
                // them and counted twice.
                if (resumeAt > 0 && status == 200 && file.size() > 0) {
                    // The whole file again: what was written goes.
                    received -= file.size();
                    file.resize(0);
                    file.seek(0);
                    sha256.reset();
                }
                const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                if (announced > 0) {
                    // A 206 announces just the remainder: resuming at 400 with 600 announced gives
                    // a full size of 1000.
                    expectedSize = (status == 206 ? resumeAt : 0) + announced;
                    // Stops an oversized file on its announced length, before its data is taken
                    // in.
                    if (received + announced > cap) {
                        overCap = true;
                        reply->abort();
                    }
                }
            });
            QPointer<WhisperModelManager> self(this);
            QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                             [&, self, index](qint64, qint64) {
                                 // Without an announced length there is no fraction to show, so
                                 // the state stays as it was.
                                 if (!self || expectedSize <= 0)
                                     return;
                                 const double done = static_cast<double>(file.size()) / static_cast<double>(expectedSize);
                                 // Each file counts the same whatever its size: half of the fifth
                                 // file gives (4 + 0.5) / 5 = 0.9. The weights therefore cover the
                                 // range from 0.8 to 1.
                                 const double fraction = (static_cast<double>(index) + std::min(done, 1.0))
                                         / static_cast<double>(files.size());
                                 self->setDownloadState(variant,
                                                        DownloadState::downloading(std::clamp(fraction, 0.0, 1.0)));
                             });
            // A reply that has already finished does not signal again, and waiting for it would
            // never end.
            if (!reply->isFinished())
                co_await qCoro(reply.get(), &QNetworkReply::finished);
            // Takes up bytes that arrived without a further readyRead, so that the size checks see
            // the whole file.
            drain();
            // Both causes are tested before the reply's error, since the abort they triggered
            // would otherwise look like a network failure.
            if (overCap)
                downloadFailure(QStringLiteral("The download of %1 is larger than its limit of %2 bytes")
                                        .arg(displayName(variant))
                                        .arg(cap));
            if (!writeError.isEmpty())
                downloadFailure(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), writeError));
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A 206 counts just when a range was asked for.
            const bool answered = status == 200 || (status == 206 && resumeAt > 0);
            // The hub did answer, but the transfer ended with an error or fell short of the
            // announced size. A 404 is not cut off and fails below without another attempt.
            const bool cutOff = answered && (reply->error() != QNetworkReply::NoError
                                             || (expectedSize > 0 && file.size() < expectedSize));
            // The fourth attempt is the last; a cut there, or on a hub without ranges, ends as
            // truncated.
            if (cutOff && acceptsRanges && file.size() > 0 && attempt < maxDownloadAttempts) {
                Log::info(Log::message("WhisperModelManager: resuming ", name, " of ", displayName(variant), " at ",
                                       file.size(), " bytes"));
                // File, hash and count are kept, and the next round resumes from the file's size.
                continue;
            }
            if (reply->error() != QNetworkReply::NoError && !cutOff)
                downloadFailure(QStringLiteral("The model hub did not deliver %1 (%2)")
                                        .arg(name, status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
            if (!answered)
                downloadFailure(QStringLiteral("The model hub did not deliver %1 (HTTP %2)").arg(name).arg(status));
            // Also catches a file longer than announced. With no announced length the size cannot
            // be checked.
            if (cutOff || (expectedSize > 0 && file.size() != expectedSize))
                downloadFailure(QStringLiteral("The download of %1 is truncated").arg(name));
            // Hubs name a large file's SHA-256 in its entity tag; check it when they do.
            tag = reply->rawHeader("X-Linked-ETag");
            if (tag.isEmpty())
                tag = reply->rawHeader("ETag");
            break;
        }
        tag = tag.trimmed();
        // Entity tags come quoted and may carry a weak mark, so W/"abc" is reduced to abc.
        if (tag.startsWith("W/"))
            tag = tag.mid(2);
        tag.replace('"', "");
        static const QRegularExpression sha256Form(QStringLiteral("^[0-9a-fA-F]{64}$"));
        // A tag that is not 64 hexadecimal digits is no SHA-256 and is passed over. The tag is
        // lowered because toHex gives lower-case digits.
        if (sha256Form.match(QString::fromLatin1(tag)).hasMatch() && sha256.result().toHex() != tag.toLower())
            downloadFailure(QStringLiteral("The download of %1 does not match its checksum").arg(name));
        // Written bytes can still be buffered; flushing here makes a late failure, such as a full
        // disk, stop the download.
        if (!file.flush())
            downloadFailure(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        file.close();
    }
}

// Clears both places a variant can occupy in the cache, with and without the "models" folder. A
// failure is logged and does not stop the download that follows.
void WhisperModelManager::purgeHubCache(Variant variant)
{
    const QDir cache(m_options.hubCacheDirectory);
    const QString inRepository = repository(variant) + u'/' + rawValue(variant);
    for (const QString &relative : QStringList{QStringLiteral("models/") + inRepository, inRepository}) {
        const QString path = cache.filePath(relative);
        if (!QFileInfo::exists(path))
            continue;
        if (QDir(path).removeRecursively())
            Log::info(Log::message("WhisperModelManager: cleared stale hub cache for ", displayName(variant)));
        else
            Log::warning(Log::message("WhisperModelManager: could not clear hub cache for ", displayName(variant), ": ",
                                      QStringLiteral("cannot remove ") + path));
    }
}

void WhisperModelManager::deleteModel(Variant variant)
{
    // Base cannot be deleted; it is also the variant the constructor falls back to.
    if (variant == Variant::base)
        return;
    QDir(modelFolder(variant)).removeRecursively();
    // The stored health verdict stays, but it is read at start-up only for variants with a folder,
    // and a verdict of false is removed after a new download.
    setDownloadState(variant, DownloadState::notDownloaded());
    Log::info(Log::message("WhisperModelManager: deleted ", displayName(variant)));
}

} // namespace murvane
