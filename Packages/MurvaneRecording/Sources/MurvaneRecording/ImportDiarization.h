// The importer's view of speaker diarization: the values a run hands back and the manager calls the
// importer makes. The diarization module supplies the real manager; tests supply their own.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace murvane {

struct DiarizationSegment
{
    QString speakerId;
    double startTime = 0;
    double endTime = 0;
    friend bool operator==(const DiarizationSegment &, const DiarizationSegment &) = default;
};

struct DiarizationQualitySignal
{
    std::optional<int> requestedSpeakers;
    int achievedSpeakers = 0;
    std::optional<double> silhouette;
    bool lowConfidence = false;
    friend bool operator==(const DiarizationQualitySignal &, const DiarizationQualitySignal &) = default;
};

struct DiarizationTuning
{
    // Absent: the production settings; present: the tuned settings with this ghost threshold.
    std::optional<double> ghostSpeechSeconds;
    static DiarizationTuning production() { return {}; }
    static DiarizationTuning tuned(double ghostSpeechSeconds) { return {ghostSpeechSeconds}; }
    friend bool operator==(const DiarizationTuning &, const DiarizationTuning &) = default;
};

struct DiarizationOutput
{
    QList<DiarizationSegment> segments;
    std::optional<DiarizationQualitySignal> qualitySignal;
    DiarizationTuning tuning;
    int absorbedLabels = 0;

    // The distinct speaker ids of the segments, ascending.
    [[nodiscard]] QStringList speakerIds() const;
};

// What the importer asks of the diarization manager.
class ImportDiarizer
{
public:
    virtual ~ImportDiarizer() = default;
    virtual void configureForImport(int minSpeakers) = 0;
    virtual QCoro::Task<void> prepareIfNeeded() = 0;
    virtual QCoro::Task<DiarizationOutput> diarize(QString audioFilePath, std::optional<int> expectedSpeakers,
                                                   DiarizationTuning tuning)
            = 0;
};

} // namespace murvane
