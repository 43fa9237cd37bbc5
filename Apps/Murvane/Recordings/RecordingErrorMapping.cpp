// What a failed backend call or recording session tells the user.
#include "Murvane/Recordings/RecordingErrorMapping.h"

#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/APIDecoder.h"

namespace murvane::Recordings {

namespace {

// Finds the server error whether it was thrown itself or lies inside one of the application's own
// errors. The result is a copy, so it may outlive the exception.
std::optional<ServerError::ErrorObject> mappingServerError(const std::exception &error)
{
    if (const auto *object = dynamic_cast<const ServerError::ErrorObject *>(&error))
        return *object;
    if (const auto *own = dynamic_cast<const MurvaneError *>(&error)) {
        if (const auto found = own->underlyingErrorOfType<ServerError::ErrorObject>())
            return *found;
    }
    return std::nullopt;
}

// The application's own errors give their full description; other exceptions have only what(),
// read as UTF-8.
QString mappingDescription(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const MurvaneError *>(&error))
        return own->fullDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

QString localized(const char *key)
{
    // The qualification is needed: an unqualified call would find only this namespace's function,
    // which takes no QString.
    return murvane::localized(QString::fromUtf8(key));
}

bool isQuietServerError(const std::exception &error)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    const std::optional<ServerError::ErrorObject> server = mappingServerError(error);
    // A failure without a server error in it, such as a plain exception, is never quiet.
    if (!server)
        return false;
    switch (server->code) {
    case Code::update_required:
    case Code::server_throttling:
    case Code::action_not_allowed:
    case Code::invalid_refresh_token:
    case Code::blocked_user: return true;
    default: return false;
    }
}

std::optional<QString> serverErrorMessage(const std::exception &error)
{
    const std::optional<ServerError::ErrorObject> server = mappingServerError(error);
    // Empty in two cases: there is no server error, or there is one that carries no message.
    return server ? server->message : std::nullopt;
}

std::optional<QString> mergeErrorMessage(const std::exception &error)
{
    // The codes are searched for anywhere in the lower-cased description, so "MERGE_TOO_LONG"
    // inside a longer text matches too. The first match wins, and without one the caller gets
    // nothing.
    const QString text = mappingDescription(error).toLower();
    if (text.contains(QLatin1String("merge_source_unavailable")))
        return localized("recording.merge.error.source_unavailable");
    if (text.contains(QLatin1String("merge_in_progress")))
        return localized("recording.merge.error.in_progress");
    if (text.contains(QLatin1String("merge_too_long")))
        return localized("recording.merge.error.too_long");
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> reanalysisErrorToast(const std::exception &error)
{
    // Tested before the texts, so a quiet error gives no toast even if its description holds one
    // of the codes below.
    if (isQuietServerError(error))
        return std::nullopt;
    // Kept in its original case for the general toast at the end; only the copy used for matching
    // is lower-cased.
    const QString description = mappingDescription(error);
    const QString text = description.toLower();
    if (text.contains(QLatin1String("openai_token_required")))
        return std::pair(localized("recording.reanalyse_transcription.openai_required.title"),
                         localized("recording.reanalyse_transcription.openai_required.message"));
    if (text.contains(QLatin1String("reanalysis_quota_exceeded")))
        return std::pair(localized("recording.reanalyse_transcription.quota_exceeded.title"),
                         localized("recording.reanalyse_transcription.quota_exceeded.message"));
    if (text.contains(QLatin1String("reanalysis_in_progress")))
        return std::pair(localized("recording.reanalyse_transcription.in_progress.title"),
                         localized("recording.reanalyse_transcription.in_progress.message"));
    return std::pair(localized("recording.reanalyse_transcription.failed"), description);
}

QString engineDisplayName(const QString &identifier)
{
    static const QList<std::pair<QString, QString>> names{
            {QStringLiteral("whisper_tiny"), QStringLiteral("Whisper · Tiny")},
            {QStringLiteral("whisper_base"), QStringLiteral("Whisper · Base")},
            {QStringLiteral("whisper_small"), QStringLiteral("Whisper · Small")},
            {QStringLiteral("whisper_medium"), QStringLiteral("Whisper · Medium")},
            {QStringLiteral("whisper_large"), QStringLiteral("Whisper · Large")},
            // The two on-device speech engines keep the backend's identifiers; here PocketSphinx
            // serves both, the second on whole files.
            {QStringLiteral("apple_speech"), QStringLiteral("PocketSphinx")},
            {QStringLiteral("apple_dictation"), QStringLiteral("PocketSphinx · Whole files")}};
    // The comparison is exact, case included. An identifier that differs only in case falls
    // through to the general rule below.
    for (const auto &[id, name] : names) {
        if (id == identifier)
            return name;
    }
    // Without an underscore the identifier is shown unchanged, its first letter not raised either.
    if (!identifier.contains(QLatin1Char('_')))
        return identifier;
    // "my__new_engine" becomes "My New Engine". Skipping empty parts matters: the loop reads the
    // first character of each piece, and an empty piece has none.
    QStringList pieces = identifier.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString &piece : pieces)
        piece[0] = piece.at(0).toUpper();
    return pieces.join(QLatin1Char(' '));
}

std::optional<std::pair<QString, QString>> sessionErrorToast(const RecordingSessionError &error)
{
    // The underlying error is optional; without one the description is an empty string.
    const auto description = [&error] { return error.error ? mappingDescription(*error.error) : QString(); };
    switch (error.kind) {
    case RecordingSessionError::Kind::recordingCreationFailed:
        return std::pair(QStringLiteral("Couldn't start the recording"), description());
    case RecordingSessionError::Kind::audioStartFailed: {
        QString message = localized("recording.mic_in_use_message");
        // The cause goes on a line of its own, and only when there is one, so the message never
        // ends in a bare line break.
        if (const QString why = description(); !why.isEmpty())
            message += QLatin1Char('\n') + why;
        return std::pair(localized("recording.mic_in_use_title"), message);
    }
    case RecordingSessionError::Kind::noMicrophoneAvailable:
        return std::pair(localized("recording.no_microphone_title"), localized("recording.no_microphone_message"));
    // With a limit of 90 the message reads "The recording reached its limit of 90 minutes."
    case RecordingSessionError::Kind::maxDurationReached:
        return std::pair(QStringLiteral("Recording stopped"),
                         QStringLiteral("The recording reached its limit of %1 minutes.").arg(error.minutes));
    // The audio stopped being written: the recording ended, and the user must know why.
    case RecordingSessionError::Kind::diskFull:
        return std::pair(QStringLiteral("Recording stopped"),
                         QStringLiteral("The disk is full. Free some space before recording again."));
    case RecordingSessionError::Kind::audioWriteFailed:
        return std::pair(QStringLiteral("Recording stopped: its audio could not be saved"), description());
    // These two kinds leave the switch and give no toast.
    case RecordingSessionError::Kind::chunkUploadFailed:
    case RecordingSessionError::Kind::silentAudioAutoStop: break;
    }
    return std::nullopt;
}

} // namespace murvane::Recordings
