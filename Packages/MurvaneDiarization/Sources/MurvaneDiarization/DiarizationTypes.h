// The values a diarization run hands back (speaker turns, tuning, quality signal, output, errors)
// and the clean-up of a tuned run's raw turns: ghost-speaker absorption and same-speaker merging.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace murvane {

// One speaker turn, in seconds from the start of the audio file: the segment the recording upload
// carries (exactly the keys "speakerId" (string), "startTime" and "endTime" (numbers); a missing key
// or one of the wrong type throws json::DecodingError).
using DiarizationSegment = Authorized::OndeviceTranscript::Diarization::DiarizationSegment;

// Segment order: startTime, then endTime, then speakerId (plain text order).
[[nodiscard]] bool segmentOrderLess(const DiarizationSegment &a, const DiarizationSegment &b);

// The diarizer's production settings, or its tuned settings with ghost-speaker absorption.
class DiarizationTuning
{
public:
    enum class Kind { production, tuned };

    // production.
    DiarizationTuning() = default;
    // From the remote speaker setting "diarization_vbx": config exactly "tuned" gives tuned with
    // t5 (5.0 when absent; zero or negative becomes 0), anything else production.
    DiarizationTuning(const std::optional<QString> &config, std::optional<double> t5);

    static DiarizationTuning production() { return {}; }
    static DiarizationTuning tuned(double ghostSpeechSeconds);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isTuned() const { return m_kind == Kind::tuned; }
    // The payload of tuned; 0 for production.
    [[nodiscard]] double ghostSpeechSeconds() const { return m_ghostSpeechSeconds; }
    // "vbx=production", or "vbx=tuned t5=<g as %g>".
    [[nodiscard]] QString logLabel() const;

    friend bool operator==(const DiarizationTuning &, const DiarizationTuning &) = default;

private:
    Kind m_kind = Kind::production;
    double m_ghostSpeechSeconds = 0;
};

// How far a run can be trusted.
struct DiarizationQualitySignal
{
    std::optional<int> requestedSpeakers; // the caller's hint exactly as passed
    int achievedSpeakers = 0; // distinct labels of the final segments
    std::optional<double> silhouette; // duration-weighted mean of the raw segments' quality scores
    bool lowConfidence = false;

    friend bool operator==(const DiarizationQualitySignal &, const DiarizationQualitySignal &) = default;
};

// The result of one run.
struct DiarizationOutput
{
    QList<DiarizationSegment> segments;
    std::optional<DiarizationQualitySignal> qualitySignal;
    DiarizationTuning tuning;
    int absorbedLabels = 0;

    // The distinct speaker ids of `segments`, ascending.
    [[nodiscard]] QStringList speakerIds() const;

    friend bool operator==(const DiarizationOutput &, const DiarizationOutput &) = default;
};

// The errors of diarization; localizedDescription() (also what()) is always set.
class DiarizationError : public std::exception
{
public:
    enum class Kind {
        modelPreparationFailed,
        audioConversionFailed,
        diarizationFailed,
        audioFileNotFound,
        unsupportedAudioFormat
    };

    static DiarizationError modelPreparationFailed(ErrorPtr error);
    static DiarizationError audioConversionFailed(const QString &text);
    static DiarizationError diarizationFailed(ErrorPtr error);
    static DiarizationError audioFileNotFound(const QString &text);
    static DiarizationError unsupportedAudioFormat(const QString &text);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The text of audioConversionFailed, audioFileNotFound and unsupportedAudioFormat.
    [[nodiscard]] const QString &text() const { return m_text; }
    // The underlying error of modelPreparationFailed and diarizationFailed.
    [[nodiscard]] const ErrorPtr &underlyingError() const { return m_underlying; }
    [[nodiscard]] const QString &localizedDescription() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    DiarizationError(Kind kind, QString text, ErrorPtr underlying);
    Kind m_kind;
    QString m_text;
    ErrorPtr m_underlying;
    QString m_description;
    QByteArray m_what;
};

// Speakers whose total speech is below `ghostSpeechSeconds` and who are not among the two longest
// are given to the nearest retained speaker; then each speaker's touching turns are merged. A
// threshold that is not positive, an empty input or one without ghosts comes back unchanged.
[[nodiscard]] QList<DiarizationSegment> absorbGhostSpeakers(const QList<DiarizationSegment> &segments,
                                                            double ghostSpeechSeconds);

// Each speaker's touching or overlapping turns (within 1e-9 s) joined, in segment order. Turns of
// different speakers are never joined.
[[nodiscard]] QList<DiarizationSegment> mergeSameSpeakerSegments(const QList<DiarizationSegment> &segments);

} // namespace murvane
