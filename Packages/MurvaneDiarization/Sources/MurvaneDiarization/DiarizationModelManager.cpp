// The diarization manager: preparation, cache adoption, run configuration and the output of a run.
#include "MurvaneDiarization/DiarizationModelManager.h"

#include "MurvaneDiarization/VoiceEncoderDiarizer.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTranscription/BackgroundWork.h"
#include <MurvaneWhisper/Parallel.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace murvane {

namespace {

void logDiarization(Log::Message message)
{
    Log::info(std::move(message), {.domain = Log::Domain::recording});
}

// The exception being handled as an error value, keeping the types callers look for.
ErrorPtr diarizationCurrentError()
{
    // The bare throw raises the exception the caller is handling once more, so the clauses below
    // can sort it by type. Call this only from inside a catch block: with no exception in flight,
    // the throw ends the process through std::terminate.
    try {
        throw;
    } catch (const DiarizationError &error) {
        return makeErrorPtr(error);
    } catch (const CommonError &error) {
        return makeErrorPtr(error);
    } catch (const PlatformError &error) {
        return makeErrorPtr(error);
    } catch (const CancellationError &error) {
        return makeErrorPtr(error);
    } catch (const AudioFileError &error) {
        return makeErrorPtr(error);
    } catch (const std::exception &error) {
        // Other standard exceptions keep only their what() text. Clauses are tried in order, so
        // this one has to stay below the specific types, or it would take those that derive from
        // std::exception.
        return makeErrorPtr(
                CommonError(Log::message(QString::fromUtf8(error.what())), {.domain = Log::Domain::recording}));
    } catch (...) {
        return makeErrorPtr(CommonError("Unknown error", {.domain = Log::Domain::recording}));
    }
}

} // namespace

// Written into the marker file when an existing model cache is adopted.
const QString DiarizationModelManager::pinnedModelRevision = QStringLiteral("df2625ac79a7ac6b65ad868fee6d80f320da4232");

// The oldest modification time a cached model file may have for its cache to be adopted. A file
// modified exactly at this instant still qualifies.
QDateTime DiarizationModelManager::modelCacheCutoffDate()
{
    return QDateTime::fromSecsSinceEpoch(1761004800, Qt::UTC);
}

const QString DiarizationModelManager::voiceEncoderLocationKey = QStringLiteral("voice_encoder_location");

std::optional<QString> DiarizationModelManager::voiceEncoderLocation()
{
    // Trimming makes a value of spaces read the same as an empty one: both give nullopt.
    const QString location = PreferencesStore::standard().value(voiceEncoderLocationKey).toString().trimmed();
    return location.isEmpty() ? std::nullopt : std::optional<QString>(location);
}

void DiarizationModelManager::setVoiceEncoderLocation(const std::optional<QString> &location)
{
    // A blank location removes the key instead of storing blank text, which matches how the getter
    // reads it. Surrounding spaces are dropped before storing.
    if (location && !location->trimmed().isEmpty())
        PreferencesStore::standard().setValue(voiceEncoderLocationKey, location->trimmed());
    else
        PreferencesStore::standard().removeValue(voiceEncoderLocationKey);
}

DiarizationModelManager &DiarizationModelManager::shared()
{
    // Created on first use and never deleted, so no destructor runs during static teardown at
    // exit. The lambda reads the preference whenever the toolkit calls it, not once at
    // construction.
    static DiarizationModelManager *instance = [] {
        // Live recordings and imports diarize through this one manager, so both take the encoder.
        auto *manager = new DiarizationModelManager(
                std::make_shared<VoiceEncoderDiarizerToolkit>([] { return voiceEncoderLocation(); }));
        return manager;
    }();
    return *instance;
}

DiarizationModelManager::DiarizationModelManager(std::shared_ptr<DiarizerToolkit> toolkit, QObject *parent)
    : QObject(parent)
    , m_toolkit(std::move(toolkit))
{
}

void DiarizationModelManager::setState(const ModelState &state)
{
    // The manager may be destroyed before the block runs on the main thread. The QPointer then
    // reads as null and the update is dropped.
    QPointer<DiarizationModelManager> self(this);
    DispatchQueue::runOnMain([self, state] {
        // The comparison happens on the main thread, next to the write, so setting the same state
        // twice emits one signal. The member is assigned before the signal, so slots already see
        // the new state.
        if (!self || self->m_state == state)
            return;
        self->m_state = state;
        Q_EMIT self->stateChanged();
    });
}

void DiarizationModelManager::configureForImport(int minSpeakers)
{
    Q_UNUSED(minSpeakers) // the diarizer's own defaults stay in force
    logDiarization(
            Log::message("DiarizationModelManager: configured for import (using the diarizer's default settings)"));
}

QCoro::Task<void> DiarizationModelManager::prepareIfNeeded()
{
    // The flag is set only after a successful preparation, so a failed attempt can be repeated by
    // calling again.
    if (m_modelsPrepared.load())
        co_return;
    setState(ModelState::preparing());

    // Adoption comes before prepareModels, so the marker is already in place when the toolkit
    // prepares. A false result is not an error; preparation continues either way.
    if (const std::optional<QString> folder = m_toolkit->modelFolder()) {
        if (adoptExistingModelCache(*folder, pinnedModelRevision, m_toolkit->requiredModelEntries(),
                                    m_toolkit->revisionMarkerName()))
            logDiarization(
                    Log::message("DiarizationModelManager: marked the existing model cache as the pinned revision"));
    }

    ErrorPtr failure;
    try {
        // The task captures its own shared pointer rather than the manager, which keeps the
        // toolkit alive until the background work ends.
        std::shared_ptr<DiarizerToolkit> toolkit = m_toolkit;
        QCoro::Task<bool> preparation = runInBackground<bool>([toolkit] {
            toolkit->prepareModels();
            // The value carries no information; it only gives the bool task a result, which is
            // discarded below.
            return true;
        });
        static_cast<void>(co_await std::move(preparation));
    } catch (...) {
        failure = diarizationCurrentError();
    }
    if (failure) {
        // Observers get the failed state and the awaiting caller gets the exception, with the
        // original error kept as its cause. A cancellation here is wrapped too, unlike one raised
        // during the run in diarize.
        setState(ModelState::failed(asPlatformError(*failure).localizedDescription()));
        throw DiarizationError::modelPreparationFailed(failure);
    }
    // Set before the ready state is announced, so a listener that reacts by starting a diarization
    // skips preparation.
    m_modelsPrepared.store(true);
    setState(ModelState::ready());
    logDiarization(Log::message("DiarizationModelManager: models ready"));
}

OfflineDiarizerConfig DiarizationModelManager::makeDiarizerConfiguration(std::optional<int> expectedSpeakers,
                                                                         const DiarizationTuning &tuning) const
{
    if (tuning.isTuned())
        return tunedDiarizerConfiguration(expectedSpeakers);
    OfflineDiarizerConfig config = m_toolkit->defaultConfiguration();
    // A missing, zero or negative hint leaves a range of 2 to 10 speakers. A hint of 3 sets
    // numSpeakers to 3 and leaves the minimum and maximum at the toolkit's defaults.
    if (!expectedSpeakers || *expectedSpeakers < 1) {
        config.minSpeakers = 2;
        config.maxSpeakers = 10;
    } else {
        config.minSegmentDurationForEmbedding = 0.5;
        config.clusteringThreshold = 0.5;
        config.numSpeakers = *expectedSpeakers;
    }
    return config;
}

OfflineDiarizerConfig DiarizationModelManager::tunedDiarizerConfiguration(std::optional<int> expectedSpeakers) const
{
    OfflineDiarizerConfig config = m_toolkit->defaultConfiguration();
    config.minSegmentDurationForEmbedding = 0.5;
    config.clusteringThreshold = 0.6;
    config.vbxFa = 0.12;
    config.vbxFb = 0.6;
    config.minSpeakers = 2;
    // In a tuned run the hint is a ceiling, not an exact count: 4 gives a range of 2 to 4. Hints
    // outside 2 to 10, such as 1 or 12, are ignored and the toolkit's default maximum stays.
    if (expectedSpeakers && *expectedSpeakers >= 2 && *expectedSpeakers <= 10)
        config.maxSpeakers = *expectedSpeakers;
    // Clears any fixed count the defaults carry, leaving the range set above.
    config.numSpeakers.reset();
    config.constrainedAssignment = false;
    return config;
}

bool DiarizationModelManager::allRegularFilesModified(const QDateTime &date, const QString &location)
{
    const auto recentEnough = [&](const QFileInfo &info) {
        // Only regular files count (symbolic links are looked at as themselves, not followed).
        if (info.isSymLink() || !info.isFile())
            return true;
        const QDateTime modified = info.lastModified();
        // A file without a modification date counts as the distant past.
        return modified.isValid() && modified >= date;
    };
    // The location can be a single file, which the directory iterator would not report, so it is
    // checked on its own. A missing path or an empty directory passes as true; callers that need
    // the entry must check that it exists.
    const QFileInfo top(location);
    if (top.exists() && !recentEnough(top))
        return false;
    // Hidden and system entries are not listed by default, so they are requested here; otherwise
    // an old dotfile would go unnoticed.
    QDirIterator it(location, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!recentEnough(it.fileInfo()))
            return false;
    }
    return true;
}

bool DiarizationModelManager::adoptExistingModelCache(const QString &folder, const QString &revision,
                                                      const QStringList &requiredFiles, const QString &markerName)
{
    const QDir dir(folder);
    const QString markerPath = dir.filePath(markerName);
    // exists() follows symbolic links and reports false for a dangling one, hence the second test.
    // Any marker stops adoption, whatever revision it names.
    if (QFileInfo::exists(markerPath) || QFileInfo(markerPath).isSymLink())
        return false;
    for (const QString &name : requiredFiles) {
        const QString entry = dir.filePath(name);
        // Needed because the date check below returns true for a path that does not exist.
        if (!QFileInfo::exists(entry))
            return false;
        if (!allRegularFilesModified(modelCacheCutoffDate(), entry))
            return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so an early return or
    // failed write leaves no partial marker behind.
    QSaveFile marker(markerPath);
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = revision.toUtf8() + '\n';
    if (marker.write(text) != text.size())
        return false;
    return marker.commit();
}

DiarizationOutput DiarizationModelManager::makeOutput(const std::vector<RawDiarizationSegment> &raw,
                                                      std::optional<int> expectedSpeakers,
                                                      const DiarizationTuning &tuning)
{
    QList<DiarizationSegment> rawList;
    rawList.reserve(qsizetype(raw.size()));
    for (const RawDiarizationSegment &segment : raw)
        rawList.append({segment.speakerLabel, double(segment.startTime), double(segment.endTime)});

    // Ghost speakers are absorbed only when the run is tuned and no count was requested. Otherwise
    // the segments pass through unchanged.
    const QList<DiarizationSegment> finalList = tuning.isTuned() && !expectedSpeakers
            ? absorbGhostSpeakers(rawList, tuning.ghostSpeechSeconds())
            : rawList;

    const auto distinctLabels = [](const QList<DiarizationSegment> &segments) {
        QSet<QString> labels;
        for (const DiarizationSegment &segment : segments)
            labels.insert(segment.speakerId);
        return int(labels.size());
    };
    const int achieved = distinctLabels(finalList);
    // Five labels before absorption and three after give 2; without absorption this is 0.
    const int absorbed = distinctLabels(rawList) - achieved;

    // Quality is averaged by duration: 8 seconds at 0.9 and 2 seconds at 0.4 give 8.0 / 10 = 0.8.
    // It uses the raw segments, so absorption does not affect it.
    float total = 0;
    float weighted = 0;
    for (const RawDiarizationSegment &segment : raw) {
        const float length = segment.endTime - segment.startTime;
        total += length;
        weighted += segment.qualityScore * length;
    }
    // With no segments the total is zero, and quality becomes 0 instead of a division by zero.
    const float quality = total > 0 ? weighted / total : 0.0f;

    // Finding 2 speakers when 3 were requested is low confidence in either mode; finding more than
    // requested is not. A quality of 0.45 counts only in untuned runs.
    const bool lowConfidence
            = (expectedSpeakers && achieved < *expectedSpeakers) || (!tuning.isTuned() && quality < 0.5f);

    DiarizationOutput output;
    output.segments = finalList;
    output.qualitySignal = DiarizationQualitySignal{
            .requestedSpeakers = expectedSpeakers,
            .achievedSpeakers = achieved,
            .silhouette = double(quality),
            .lowConfidence = lowConfidence,
    };
    output.tuning = tuning;
    output.absorbedLabels = absorbed;
    return output;
}

// The parameters are taken by value because the coroutine outlives its suspension points, where
// references to a caller's temporaries could dangle.
QCoro::Task<DiarizationOutput> DiarizationModelManager::diarize(QString audioFilePath,
                                                                std::optional<int> expectedSpeakers,
                                                                DiarizationTuning tuning, CancellationFlag cancellation,
                                                                bool besideOtherWork)
{
    if (!m_modelsPrepared.load()) {
        QCoro::Task<void> preparation = prepareIfNeeded();
        co_await std::move(preparation);
    }

    const QString hintText
            = expectedSpeakers ? QStringLiteral("hint=") + QString::number(*expectedSpeakers) : QStringLiteral("auto");
    logDiarization(Log::message("DiarizationModelManager: starting diarization for ",
                                QFileInfo(audioFilePath).fileName(), " (", hintText, ")"));

    const OfflineDiarizerConfig config = makeDiarizerConfiguration(expectedSpeakers, tuning);
    std::shared_ptr<DiarizerToolkit> toolkit = m_toolkit;

    // The models load with the toolkit's own error, unwrapped.
    QCoro::Task<OfflineDiarizerModels> loading
            = runInBackground<OfflineDiarizerModels>([toolkit] { return toolkit->loadModels(); });
    const OfflineDiarizerModels models = co_await std::move(loading);

    std::vector<RawDiarizationSegment> raw;
    ErrorPtr failure;
    try {
        QCoro::Task<std::vector<RawDiarizationSegment>> running = runInBackground<std::vector<RawDiarizationSegment>>(
                [toolkit, config, models, audioFilePath, cancellation, besideOtherWork] {
                    // Constructed inside the task so that it is created on the background thread
                    // that calls run, and held until run returns.
                    std::optional<whisper::OnCallingThreadOnly> alone;
                    if (besideOtherWork)
                        alone.emplace();
                    return toolkit->run(config, models, audioFilePath, cancellation);
                });
        raw = co_await std::move(running);
    } catch (const CancellationError &) {
        // Cancellation leaves unwrapped so callers can tell it from a failed diarization. This
        // clause must stay ahead of the catch-all.
        throw;
    } catch (...) {
        failure = diarizationCurrentError();
    }
    if (failure)
        throw DiarizationError::diarizationFailed(failure);

    DiarizationOutput output = makeOutput(raw, expectedSpeakers, tuning);
    // Dereferencing is valid because makeOutput fills in the quality signal and its silhouette on
    // every path, even for an empty result.
    const DiarizationQualitySignal &signal = *output.qualitySignal;
    logDiarization(Log::message("DiarizationModelManager: ", hintText, " ", tuning.logLabel(),
                                " achieved=", signal.achievedSpeakers, " absorbed=", output.absorbedLabels,
                                ", avgQuality=", QString::asprintf("%.2f", *signal.silhouette),
                                ", lowConfidence=", signal.lowConfidence ? "true" : "false"));
    logDiarization(Log::message("DiarizationModelManager: diarization complete \u2014 ", output.segments.size(),
                                " segments, ", signal.achievedSpeakers, " speakers"));
    co_return output;
}

} // namespace murvane
