// The import errors' texts.
#include "MurvaneRecording/ImportTypes.h"

#include <QFileInfo>

#include <cmath>

namespace murvane {

namespace importtypes_detail {

// Sizes are divided as whole numbers, so the megabytes shown are rounded down: 27,000,000 bytes
// reads as 25 MB.
constexpr qint64 bytesPerMB = 1048576;

// A null error gives an empty text, so the message then ends right after its prefix, such as
// "Transcription failed: ".
QString underlyingText(const ErrorPtr &error)
{
    return error ? localizedDescription(*error) : QString();
}

} // namespace importtypes_detail

// Builds the user's text from the kind and from the fields that go with it, so a factory must set
// those fields before it calls this. Nothing updates the text afterwards. The switch has no
// default: a new kind without its own case would keep an empty description.
ImportError &ImportError::describe()
{
    using namespace importtypes_detail;
    switch (m_kind) {
    case Kind::fileTooLarge:
        m_description = QStringLiteral("File size (%1 MB) exceeds %2 MB upload limit")
                                .arg(m_size / bytesPerMB)
                                .arg(m_maxBytes / bytesPerMB);
        break;
    case Kind::sourceFileTooLarge:
        m_description = QStringLiteral("File is too large (%1 MB). Maximum supported: %2 MB.")
                                .arg(m_size / bytesPerMB)
                                .arg(m_maxBytes / bytesPerMB);
        break;
    // Minutes are cut, not rounded: 7,259 s is 120.98 min and reads as 120. The finite check also
    // guards the conversion to qint64, which is undefined for infinity and NaN.
    case Kind::durationTooLong:
        // A duration that is not a finite number has no minutes to show.
        m_description = std::isfinite(m_duration)
                ? QStringLiteral("Audio duration (%1 min) exceeds %2 min limit")
                          .arg(qint64(std::trunc(m_duration / 60)))
                          .arg(m_maxMinutes)
                : QStringLiteral("Audio duration (unknown) exceeds %1 min limit").arg(m_maxMinutes);
        break;
    case Kind::durationTooShort:
        // Two decimals keep a very short length from reading as zero: 0.254 s shows as 0.25 s.
        m_description = QString::asprintf("Audio is too short to transcribe (%.2f s).", m_duration);
        break;
    case Kind::unsupportedFormat: m_description = QStringLiteral("Unsupported file format: ") + m_text; break;
    case Kind::audioExtractionFailed:
        m_description = QStringLiteral("Failed to extract audio: ") + underlyingText(m_underlying);
        break;
    case Kind::transcriptionFailed:
        m_description = QStringLiteral("Transcription failed: ") + underlyingText(m_underlying);
        break;
    case Kind::diarizationFailed:
        m_description = QStringLiteral("Diarization failed: ") + underlyingText(m_underlying);
        break;
    // The message shows the bare file name, while text() still gives the whole path.
    case Kind::fileNotFound: m_description = QStringLiteral("File not found: ") + QFileInfo(m_text).fileName(); break;
    case Kind::fileEmpty: m_description = QStringLiteral("File is empty and cannot be processed."); break;
    case Kind::noAudioTrack: m_description = QStringLiteral("No audio track found in video file"); break;
    case Kind::noSpeechDetected:
        m_description = QStringLiteral("No speech detected — the file appears to be silent");
        break;
    case Kind::cancelled: m_description = QStringLiteral("Import cancelled"); break;
    }
    // what() hands out a raw pointer, so the UTF-8 bytes have to be stored in the object; a
    // temporary made there would be gone before the caller reads it.
    m_what = m_description.toUtf8();
    return *this;
}

// describe() returns a reference to the local `e`; the return type is a value, so the error is
// copied out before the local ends. The other factories rely on the same.
ImportError ImportError::fileTooLarge(qint64 size, qint64 maxBytes)
{
    ImportError e(Kind::fileTooLarge);
    e.m_size = size;
    e.m_maxBytes = maxBytes;
    return e.describe();
}

ImportError ImportError::sourceFileTooLarge(qint64 size, qint64 maxBytes)
{
    ImportError e(Kind::sourceFileTooLarge);
    e.m_size = size;
    e.m_maxBytes = maxBytes;
    return e.describe();
}

ImportError ImportError::durationTooLong(double duration, int maxMinutes)
{
    ImportError e(Kind::durationTooLong);
    e.m_duration = duration;
    e.m_maxMinutes = maxMinutes;
    return e.describe();
}

ImportError ImportError::durationTooShort(double duration)
{
    ImportError e(Kind::durationTooShort);
    e.m_duration = duration;
    return e.describe();
}

ImportError ImportError::unsupportedFormat(const QString &fileExtension)
{
    ImportError e(Kind::unsupportedFormat);
    e.m_text = fileExtension;
    return e.describe();
}

// A null `error` is accepted: the text is then the prefix alone, and underlyingError() returns
// that null.
ImportError ImportError::audioExtractionFailed(ErrorPtr error)
{
    ImportError e(Kind::audioExtractionFailed);
    e.m_underlying = std::move(error);
    return e.describe();
}

ImportError ImportError::transcriptionFailed(ErrorPtr error)
{
    ImportError e(Kind::transcriptionFailed);
    e.m_underlying = std::move(error);
    return e.describe();
}

ImportError ImportError::diarizationFailed(ErrorPtr error)
{
    ImportError e(Kind::diarizationFailed);
    e.m_underlying = std::move(error);
    return e.describe();
}

ImportError ImportError::fileNotFound(const QString &filePath)
{
    // The path is stored as given; no check is made here that the file is really absent.
    ImportError e(Kind::fileNotFound);
    e.m_text = filePath;
    return e.describe();
}

ImportError ImportError::fileEmpty()
{
    // The temporary lives until the end of the full expression, long enough for the reference from
    // describe() to be copied into the result.
    return ImportError(Kind::fileEmpty).describe();
}

ImportError ImportError::noAudioTrack()
{
    return ImportError(Kind::noAudioTrack).describe();
}

ImportError ImportError::noSpeechDetected()
{
    return ImportError(Kind::noSpeechDetected).describe();
}

ImportError ImportError::cancelled()
{
    return ImportError(Kind::cancelled).describe();
}

} // namespace murvane
