// The offline diarizer the manager drives: its configuration, its raw result, and the toolkit
// interface (prepare, load, run). `ClassicalDiarizerToolkit` is our own diarizer behind it.
#pragma once

#include "MurvaneDiarization/SpectralFeatures.h"
#include "MurvaneTranscription/TranscriptionProvider.h" // CancellationFlag

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace murvane {

// Every setting a run passes. The defaults are the diarizer's default configuration.
struct OfflineDiarizerConfig
{
    double segmentationWindowLength = 10.0; // seconds
    int sampleRate = 16000;
    double minSpeechDuration = 0; // seconds
    double minSilenceDuration = 0; // seconds
    double stepRatio = 0.2; // step between windows as a fraction of the window
    double onsetThreshold = 0.5;
    double offsetThreshold = 0.5;
    int embeddingBatchSize = 32;
    bool excludeOverlapFromEmbeddings = true;
    double minSegmentDurationForEmbedding = 1.0; // seconds
    bool skipSimilarSpeakerMasks = false;
    double clusteringThreshold = 0.6;
    // VBx settings: accepted and kept, but our clustering is not VBx and does not read them.
    double vbxFa = 0.07;
    double vbxFb = 0.8;
    int vbxMaxIterations = 20;
    double vbxConvergenceTolerance = 0.0001;
    std::optional<int> minSpeakers;
    std::optional<int> maxSpeakers;
    std::optional<int> numSpeakers; // exact count
    bool constrainedAssignment = true;
    double postProcessingMinGap = 0.1; // seconds
    bool exclusiveSegments = true;
    bool reembedZeroVoteSegments = false;
    double reembedMinDuration = 0.4; // seconds
    std::optional<QString> embeddingExportPath;
    bool exposeChunkEmbeddings = false;

    friend bool operator==(const OfflineDiarizerConfig &, const OfflineDiarizerConfig &) = default;
};

// One raw turn as the diarizer gives it.
struct RawDiarizationSegment
{
    QString speakerLabel;
    float startTime = 0;
    float endTime = 0;
    float qualityScore = 0; // 0..1, how clearly the turn belongs to its speaker

    friend bool operator==(const RawDiarizationSegment &, const RawDiarizationSegment &) = default;
};

// Loaded models handed to a diarizer. Ours has no trained weights, so the value is only a token.
struct OfflineDiarizerModels
{
    QString baseFolder;
};

// The speech toolkit's offline diarizer, as the manager uses it. Implementations are shared and
// may be called from any thread; `run` blocks (the manager calls it off the GUI thread).
class DiarizerToolkit
{
public:
    virtual ~DiarizerToolkit() = default;

    [[nodiscard]] virtual OfflineDiarizerConfig defaultConfiguration() const { return {}; }
    // Makes the models available and loadable. Throws on failure.
    virtual void prepareModels() = 0;
    // The model folder of the diarization repository and the entries it must hold; no folder for
    // a diarizer without model files (then no cache is adopted).
    [[nodiscard]] virtual std::optional<QString> modelFolder() const = 0;
    [[nodiscard]] virtual QStringList requiredModelEntries() const = 0;
    // The hidden revision marker's name inside the model folder.
    [[nodiscard]] virtual QString revisionMarkerName() const { return QStringLiteral(".revision"); }
    // Loads the models from the toolkit's base folder. Throws on failure.
    [[nodiscard]] virtual OfflineDiarizerModels loadModels() = 0;
    // Reads the file, converts it to the configuration's sample rate and diarizes it. Throws on a
    // file that cannot be read, and CancellationError when `cancellation` is set.
    [[nodiscard]] virtual std::vector<RawDiarizationSegment>
    run(const OfflineDiarizerConfig &config, const OfflineDiarizerModels &models, const QString &audioFilePath,
        const CancellationFlag &cancellation)
            = 0;
};

// Our classical diarizer: energy-based speech activity over the 16 kHz signal, log-mel statistics
// embeddings per window, agglomerative clustering with the configuration's threshold and counts.
// It needs no model files: preparing always succeeds.
class ClassicalDiarizerToolkit : public DiarizerToolkit
{
public:
    void prepareModels() override {}
    [[nodiscard]] std::optional<QString> modelFolder() const override { return std::nullopt; }
    [[nodiscard]] QStringList requiredModelEntries() const override { return {}; }
    [[nodiscard]] OfflineDiarizerModels loadModels() override { return {}; }
    [[nodiscard]] std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config,
                                                         const OfflineDiarizerModels &models,
                                                         const QString &audioFilePath,
                                                         const CancellationFlag &cancellation) override;

protected:
    // The front end's reading of the file (diarization::readFrameFeatures, SpeechRuns.h), for the
    // toolkits built on this one.
    [[nodiscard]] static diarization::FrameFeatures
    readFrameFeatures(const OfflineDiarizerConfig &config, const QString &audioFilePath,
                      const CancellationFlag &cancellation,
                      const std::function<void(std::span<const float>)> &keepSamples = {});
};

} // namespace murvane
