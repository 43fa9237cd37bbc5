// What the audio-file importer hands to the import flow: the result, its segments and the errors.
#pragma once

#include "MurvaneDiarization/DiarizationTypes.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace murvane {

// Equality compares each field, the times exactly: two segments whose start differs by a rounding
// error are not equal.
struct ImportedSegment
{
    QString text;
    double startTime = 0;
    double endTime = 0;
    // Absent when no speaker is known: no diarization ran, or no turn touches the segment.
    std::optional<QString> speakerId;
    std::optional<QString> language;
    // Absent and an empty list are different values, also for the comparison below.
    std::optional<QList<WordTimingInfo>> words;
    friend bool operator==(const ImportedSegment &, const ImportedSegment &) = default;
};

struct ImportResult
{
    QList<ImportedSegment> segments;
    QStringList speakers;
    double audioDuration = 0;
    QString audioURL; // a local file path
    std::optional<QString> engine;
    std::optional<DiarizationQualitySignal> diarizationQualitySignal;
};

// Every way an import is refused or fails, with the text the user sees.
class ImportError : public std::exception
{
public:
    // Each kind has a factory of the same name below and a case in ImportError::describe(); a new
    // one needs both.
    enum class Kind {
        fileTooLarge,
        sourceFileTooLarge,
        durationTooLong,
        durationTooShort,
        unsupportedFormat,
        audioExtractionFailed,
        transcriptionFailed,
        diarizationFailed,
        fileNotFound,
        fileEmpty,
        noAudioTrack,
        noSpeechDetected,
        cancelled
    };

    // The constructor is private, so these factories are how other code makes an error, and each
    // returns it with its texts already built.
    static ImportError fileTooLarge(qint64 size, qint64 maxBytes);
    static ImportError sourceFileTooLarge(qint64 size, qint64 maxBytes);
    static ImportError durationTooLong(double duration, int maxMinutes);
    static ImportError durationTooShort(double duration);
    static ImportError unsupportedFormat(const QString &fileExtension);
    static ImportError audioExtractionFailed(ErrorPtr error);
    static ImportError transcriptionFailed(ErrorPtr error);
    static ImportError diarizationFailed(ErrorPtr error);
    static ImportError fileNotFound(const QString &filePath);
    static ImportError fileEmpty();
    static ImportError noAudioTrack();
    static ImportError noSpeechDetected();
    static ImportError cancelled();

    Kind kind() const { return m_kind; }
    // Size and limit in bytes, set for fileTooLarge and sourceFileTooLarge; 0 for the other kinds.
    qint64 size() const { return m_size; }
    qint64 maxBytes() const { return m_maxBytes; }
    // In seconds, set for the two duration kinds; it may be infinite or NaN, since durationTooLong
    // takes such a value.
    double duration() const { return m_duration; }
    int maxMinutes() const { return m_maxMinutes; }
    // The extension of unsupportedFormat, the file path of fileNotFound.
    const QString &text() const { return m_text; }
    // Set by the extraction, transcription and diarization failures, and null for the other kinds.
    const ErrorPtr &underlyingError() const { return m_underlying; }

    const QString &localizedDescription() const { return m_description; }
    // The pointer belongs to this object: it must not be used once the error is destroyed or
    // assigned to.
    const char *what() const noexcept override { return m_what.constData(); }

private:
    // Leaves both texts empty; they are there only after describe() has run.
    explicit ImportError(Kind kind)
        : m_kind(kind)
    {
    }
    ImportError &describe();

    Kind m_kind;
    qint64 m_size = 0;
    qint64 m_maxBytes = 0;
    double m_duration = 0;
    int m_maxMinutes = 0;
    QString m_text;
    ErrorPtr m_underlying;
    QString m_description;
    // The UTF-8 form of m_description, kept for what().
    QByteArray m_what;
};

} // namespace murvane
