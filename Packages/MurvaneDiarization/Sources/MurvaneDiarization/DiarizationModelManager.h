// The one diarization manager: makes sure the diarizer is ready and splits finished audio files
// into speaker turns with a quality signal.
#pragma once

#include "MurvaneDiarization/DiarizationTypes.h"
#include "MurvaneDiarization/OfflineDiarizer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

namespace murvane {

class DiarizationModelManager : public QObject
{
    Q_OBJECT

public:
    struct ModelState
    {
        enum class Kind { notReady, preparing, ready, failed };
        Kind kind = Kind::notReady;
        QString message; // failed: the error's localised description

        static ModelState notReady() { return {Kind::notReady, {}}; }
        static ModelState preparing() { return {Kind::preparing, {}}; }
        static ModelState ready() { return {Kind::ready, {}}; }
        static ModelState failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const ModelState &, const ModelState &) = default;
    };

    // "df2625ac79a7ac6b65ad868fee6d80f320da4232"
    static const QString pinnedModelRevision;
    // 2025-10-21 00:00:00 UTC
    static QDateTime modelCacheCutoffDate();

    // The preference naming the voice encoder's checkpoint (pretrained.pt, the package's wheel, or
    // a folder holding either): "voice_encoder_location".
    static const QString voiceEncoderLocationKey;
    // The chosen checkpoint, read from the standard preferences at each call; nothing when none is.
    [[nodiscard]] static std::optional<QString> voiceEncoderLocation();
    static void setVoiceEncoderLocation(const std::optional<QString> &location);

    // Made on first use (thread-safe), over our diarizer with the voice encoder of the preference
    // above, read at every run (the classical diarizer without one).
    static DiarizationModelManager &shared();

    explicit DiarizationModelManager(std::shared_ptr<DiarizerToolkit> toolkit
                                     = std::make_shared<ClassicalDiarizerToolkit>(),
                                     QObject *parent = nullptr);

    // Published; changed only on the main thread, by prepareIfNeeded().
    [[nodiscard]] ModelState state() const { return m_state; }
    [[nodiscard]] bool modelsPrepared() const { return m_modelsPrepared.load(); }

    // Logs that the import uses the diarizer's default settings; changes nothing.
    void configureForImport(int minSpeakers);

    // Returns at once once prepared. Throws DiarizationError::modelPreparationFailed.
    QCoro::Task<void> prepareIfNeeded();

    // Diarizes a local audio file (any format FFmpeg reads). `expectedSpeakers` is the caller's hint
    // (none = automatic). Throws DiarizationError (modelPreparationFailed, diarizationFailed), the
    // toolkit's own error when its models cannot load, and CancellationError when `cancellation` is
    // set while it runs. The heavy work runs on a pool thread; await it on a thread with an event loop.
    // `besideOtherWork`: on that thread alone, the engine's workers left to the work it runs beside
    // (a transcription).
    QCoro::Task<DiarizationOutput> diarize(QString audioFilePath, std::optional<int> expectedSpeakers,
                                           DiarizationTuning tuning, CancellationFlag cancellation = {},
                                           bool besideOtherWork = false);

    // The complete configuration of a run.
    [[nodiscard]] OfflineDiarizerConfig makeDiarizerConfiguration(std::optional<int> expectedSpeakers,
                                                                  const DiarizationTuning &tuning) const;
    [[nodiscard]] OfflineDiarizerConfig tunedDiarizerConfiguration(std::optional<int> expectedSpeakers) const;

    // Writes the revision marker into a complete model folder whose files are all recent enough,
    // so the toolkit uses it without a new download. True when the marker was written.
    [[nodiscard]] static bool adoptExistingModelCache(const QString &folder, const QString &revision,
                                                      const QStringList &requiredFiles, const QString &markerName);
    // Whether every regular file at or below `location` was modified at or after `date`.
    [[nodiscard]] static bool allRegularFilesModified(const QDateTime &date, const QString &location);

    // Turns the diarizer's raw turns into the output of a run (steps after the run itself).
    [[nodiscard]] static DiarizationOutput makeOutput(const std::vector<RawDiarizationSegment> &raw,
                                                      std::optional<int> expectedSpeakers,
                                                      const DiarizationTuning &tuning);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(const ModelState &state);

    std::shared_ptr<DiarizerToolkit> m_toolkit; // `manager`: the diarizer used only to prepare
    ModelState m_state;
    std::atomic<bool> m_modelsPrepared{false};
};

} // namespace murvane
