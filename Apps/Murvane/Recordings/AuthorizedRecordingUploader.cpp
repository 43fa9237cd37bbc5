// The uploader of a signed-in user's recording sessions.
#include "Murvane/Recordings/AuthorizedRecordingUploader.h"

#include "Murvane/Recordings/CalendarMetadataJSON.h"
#include "Murvane/Recordings/CallFailureLog.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneCore/SystemInformation.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <sys/sysinfo.h>

#include <cmath>

namespace murvane {

using Recordings::httpKind;
using Recordings::logCallFailure;

namespace {

// Carries a recording session to the backend: creating the recording, sending its chunks, then
// sending the full audio, either as media or directly to storage with a separate confirmation.
// Each step prepares a request, notes the start time and runs it asynchronously; the callback
// measures the call first, then logs, then completes. The callbacks hold copies of what they need
// and not the uploader. When audio is kept local, chunks travel without their audio and both
// full-audio uploads are refused. A refusal or a request that cannot be built completes before the
// method returns, so callers must be ready for a completion during the call itself.
ServerRecordingResult uploaderResult(const Authorized::MurvaneRecording &recording, bool withFullAudioLink)
{
    const auto link = [](const std::optional<QString> &text) -> std::optional<QUrl> {
        if (!text)
            return std::nullopt;
        // Strict parsing alone would accept a relative link such as "/upload/1", so a scheme is
        // required too. A link that fails either test is dropped, and the recording is still
        // handed on without it.
        const QUrl url(*text, QUrl::StrictMode);
        return url.isValid() && !url.scheme().isEmpty() ? std::optional(url) : std::nullopt;
    };
    ServerRecordingResult result{recording, recording.id, link(recording.uploadMediaLink), std::nullopt};
    if (withFullAudioLink)
        result.uploadFullAudioLink = link(recording.uploadFullAudioLink);
    return result;
}

// An empty field means the call has no such value; the full-audio uploads pass none at all.
struct UploaderCall
{
    std::optional<QString> recordingId;
    std::optional<QString> vcPlatform;
    std::optional<bool> isLastChunk;
};

// Every finished call is measured before it is logged and handed on.
template<typename T>
void trackUploaderCall(const QDateTime &startedAt, ClientSettings::ApiMethod method, const Result<T> &result,
                       const UploaderCall &call = {})
{
    // The error is lent by pointer into the result, so it is valid just while the result lives.
    ApiTracker::track(startedAt, method, std::nullopt, call.recordingId, call.vcPlatform, call.isLastChunk,
                      result ? nullptr : &result.error());
}

// Shared by both full-audio uploads, which return it before they build a request.
CommonError localRetentionRefusal()
{
    return CommonError(Log::message("Audio retention is local: no audio leaves this computer"),
                       {.domain = Log::Domain::recording});
}

} // namespace

// The client is kept as a plain pointer and used without a null check, so it must be non-null and
// outlive this object's use of it.
AuthorizedRecordingUploader::AuthorizedRecordingUploader(Authorized::Client *api,
                                                         Authorized::AudioRetention audioRetention)
    : m_api(api)
    , m_audioRetention(audioRetention)
{
}

QUrl AuthorizedRecordingUploader::loggableURL(const QUrl &url)
{
    // What remains is scheme, host, port and path: a path "/a/b?sig=x#t" is cut to "/a/b", and a
    // user name or password before the host goes too, so tokens carried in those places stay out
    // of a log.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

// Gathered afresh for each created recording. The model and the memory size stay unset when the
// system does not give a usable value.
Authorized::DeviceSpecs AuthorizedRecordingUploader::deviceSpecs()
{
    Authorized::DeviceSpecs specs;
    // The machine this program runs on, as the backend knows architectures.
    specs.arch = rawValue(SystemInformation::architecture());
    specs.chipFamily = rawValue(SystemInformation::chipFamily());
    const QString model = SystemInformation::hardwareModel();
    if (!model.isEmpty())
        specs.model = model;
    // The word struct is needed because the system call has the same name as its type; the braces
    // zero the fields.
    struct sysinfo info
    {
    };
    if (sysinfo(&info) == 0) {
        // totalram counts units of mem_unit bytes, so the product is made in 64 bits to keep it
        // from overflowing where long is 32 bits. The shift rounds down to whole GiB: 15.5 GiB
        // gives 15, and less than 1 GiB gives 0, which is left unset.
        const quint64 gib = (quint64(info.totalram) * info.mem_unit) >> 30;
        if (gib > 0)
            specs.ramGb = int(gib);
    }
    specs.osVersion = SystemInformation::osVersion();
    // "whisper_base" first, always; then the other Whisper models installed on this machine.
    specs.residentModels = {QStringLiteral("whisper_base")};
    // This order is the order reported after the leading entry. With tiny, base and small
    // installed the result is whisper_base, whisper_tiny, whisper_small.
    const QList<std::pair<WhisperModelManager::ModelVariant, QString>> variants{
            {WhisperModelManager::ModelVariant::tiny, QStringLiteral("tiny")},
            {WhisperModelManager::ModelVariant::base, QStringLiteral("base")},
            {WhisperModelManager::ModelVariant::small, QStringLiteral("small")},
            {WhisperModelManager::ModelVariant::medium, QStringLiteral("medium")}};
    for (const auto &[variant, name] : variants) {
        const std::optional<QString> folder = WhisperModelManager::shared().modelFolderPath(variant);
        const QString entry = QStringLiteral("whisper_") + name;
        // A path counts when a directory really stands there. The contains test keeps base,
        // already listed first, from appearing twice.
        if (folder && QFileInfo(*folder).isDir() && !specs.residentModels.contains(entry))
            specs.residentModels.append(entry);
    }
    return specs;
}

// The idempotency key is handed on unchanged and none is made here, so repeated attempts share a
// key just when the caller passes the same one.
void AuthorizedRecordingUploader::createRecording(const QString &type,
                                                  const std::optional<QByteArray> &calendarMetadata,
                                                  ClientTranscriptionEngine transcriptionEngine,
                                                  const QString &idempotencyKey,
                                                  Completion<ServerRecordingResult> completion)
{
    Authorized::CreateRecordingReq body;
    // Only an exact raw value names a type; anything else records a general meeting.
    const std::optional<Authorized::RecordingType> parsed = fromRaw<Authorized::RecordingType>(type);
    // The parsed value is turned back into text and compared with the input, so even a lenient
    // parse that accepted a near match would end as general.
    body.type = parsed && rawValue(*parsed) == type ? *parsed : Authorized::RecordingType::general;
    body.calendar = decodeCalendarMetadata(calendarMetadata);
    body.transcriptionEngine = ClientTranscriptionEngines::toAuthorized(transcriptionEngine);
    body.audioMime = QStringLiteral("audio/m4a");
    body.device = deviceSpecs();
    const QString engineText = rawValue(transcriptionEngine);
    // Taken from the decoded calendar, so metadata that does not decode yields no platform for the
    // measurement either.
    const UploaderCall call{.vcPlatform
                            = body.calendar ? std::optional(rawValue(body.calendar->platform)) : std::nullopt};
    const QDateTime startedAt = Clock::shared().now();
    const auto prepared = m_api->createRecording(body, idempotencyKey);
    // Kept for the callback, where a failure is logged with the kind of request that was sent.
    const URLRequest sent = prepared.request;
    executeAsync(
            prepared, [completion, engineText, call, startedAt, sent](Result<Authorized::MurvaneRecording> result) {
                trackUploaderCall(startedAt, ClientSettings::ApiMethod::create_recording, result, call);
                if (!result) {
                    logCallFailure(Log::Level::error, "Recording creation failed", result.error(),
                                   httpKind(sent, result.error()),
                                   Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recording"),
                                                             QStringLiteral("create")}));
                    completion(failure(result.error()));
                    return;
                }
                // The engine the backend chose may differ from the requested one or be absent;
                // both go into the debug line, and "nil" is used there alone.
                const QString resolved = result->transcript && result->transcript->resolvedEngine
                        ? rawValue(*result->transcript->resolvedEngine)
                        : QStringLiteral("nil");
                Log::debug(Log::message("Recording created (", result->id, ", engine=", engineText,
                                        ", resolved=", resolved, ")"),
                           {.domain = Log::Domain::recording});
                // The answer to creation is the one that passes on the link for the full audio.
                completion(uploaderResult(*result, true));
            });
}

// The time comes in as seconds since the epoch and is stamped on all segments of the chunk, so
// they share one value.
Authorized::UploadRecordingReq AuthorizedRecordingUploader::chunkBody(const ChunkUploadRequest &request, double now)
{
    const RecordedChunk &chunk = request.chunk;
    Authorized::UploadRecordingReq body;
    body.rid = request.recordingId;
    double total = request.totalDuration;
    double duration = chunk.duration;
    // Each value is judged on its own: a NaN total with a chunk of 10 sends 0 and 10. The warning
    // comes before the coercion so that it shows the values as they arrived.
    if (!std::isfinite(total) || !std::isfinite(duration)) {
        Log::warning(Log::message("Non-finite chunk duration coerced to 0 (total=", QString::number(total),
                                  ", chunk=", QString::number(duration), ")"),
                     {.domain = Log::Domain::recording});
        if (!std::isfinite(total))
            total = 0;
        if (!std::isfinite(duration))
            duration = 0;
    }
    body.duration = total;
    body.chunkDuration = duration;
    // Converting a double outside the range of qint64 is undefined, and the limit lies just below
    // its maximum of about 9.223e18. Fractions are cut off, so 1700.9 becomes 1700; anything not
    // finite or too large becomes 0.
    body.timestamp = std::isfinite(chunk.timestamp) && std::abs(chunk.timestamp) < 9.2e18 ? qint64(chunk.timestamp) : 0;
    body.index = chunk.index;
    body.device = request.microphoneDeviceName;
    body.isLast = chunk.isFinal;
    body.calendar = decodeCalendarMetadata(request.calendarMetadata);
    // Fixed figures, not read from the chunk: a change to the recorder's encoding has to be
    // repeated here.
    body.bitRate = 128000;
    body.sampleRate = 44100;
    // Without segments no transcript is attached at all, and then transcriptionComplete is not
    // sent even when it is true.
    if (!request.transcriptSegments.isEmpty()) {
        Authorized::OndeviceTranscript transcript;
        if (request.transcriptionEngine)
            transcript.engine = rawValue(*request.transcriptionEngine);
        QList<Authorized::OndeviceTranscript::Segment> segments;
        for (const TranscriptSegment &segment : request.transcriptSegments) {
            // Tried at each segment until it is set, so the first language that gives a value
            // stands for the whole transcript, while each segment below keeps its own.
            if (!transcript.language && segment.language)
                transcript.language = apiLangFromRawString(*segment.language);
            Authorized::OndeviceTranscript::Segment uploaded;
            // Made anew at each build, so building the same chunk twice gives its segments
            // different ids.
            uploaded.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            uploaded.text = segment.text;
            // Any channel other than system is sent as the microphone.
            uploaded.channel = segment.channel == AudioChannel::system ? Authorized::AudioChannel::system
                                                                       : Authorized::AudioChannel::microphone;
            // A time that is not finite stays unset rather than becoming 0, which would read as
            // the start of the recording.
            if (segment.startTime && std::isfinite(*segment.startTime))
                uploaded.startTime = segment.startTime;
            if (segment.endTime && std::isfinite(*segment.endTime))
                uploaded.endTime = segment.endTime;
            if (segment.language)
                uploaded.language = apiLangFromRawString(*segment.language);
            uploaded.time = now;
            if (segment.words && !segment.words->isEmpty()) {
                QStringList words;
                // Each word becomes "start-end word" with two decimals, and the words are joined
                // by a bar: "0.50-0.82 hello|0.82-1.10 world". asprintf ignores the locale, so the
                // decimal sign is a point everywhere.
                for (const WordTimingInfo &word : *segment.words)
                    words.append(QString::asprintf("%.2f-%.2f ", word.start, word.end) + word.word);
                uploaded.words = words.join(QLatin1Char('|'));
            }
            segments.append(uploaded);
        }
        transcript.segments = segments;
        transcript.transcriptionComplete = request.transcriptionComplete;
        body.ondeviceTranscript = transcript;
    }
    return body;
}

void AuthorizedRecordingUploader::uploadChunk(const ChunkUploadRequest &request,
                                              Completion<ServerRecordingResult> completion)
{
    const Authorized::UploadRecordingReq body
            = chunkBody(request, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // Both tracks pass through here, so the retention rule holds for microphone and loopback
    // alike; an absent track and a withheld one look the same in the request.
    const auto data = [this](const std::optional<RecordedChunk::File> &file) -> std::optional<QByteArray> {
        // With audio kept locally only the transcript travels.
        if (!file || keepsAudioLocal())
            return std::nullopt;
        return file->data;
    };
    auto prepared = m_api->uploadRecording(body, data(request.chunk.microphone), data(request.chunk.loopback),
                                           std::nullopt, request.uploadMediaLink);
    // The request could not be encoded, so nothing was sent: there is no call to measure, and the
    // completion runs at once.
    if (!prepared) {
        Log::error("Failed to build chunk upload request (payload encode failed)",
                   {.domain = Log::Domain::api,
                    .submit = Log::Submission::withIds({QStringLiteral("app"), QStringLiteral("recording"),
                                                        QStringLiteral("chunk"), QStringLiteral("uploading")})});
        completion(failure(CommonError(Log::message("Upload request is nil"), {.domain = Log::Domain::recording})));
        return;
    }
    // The caller's request is a reference that may be gone when the answer arrives, so the
    // callback owns a copy.
    const ChunkUploadRequest kept = request;
    const QDateTime startedAt = Clock::shared().now();
    const URLRequest sent = prepared->request;
    executeAsync(*prepared, [completion, kept, startedAt, sent](Result<Authorized::MurvaneRecording> result) {
        // All chunks are measured under this one method name; isLastChunk tells the final one from
        // the rest.
        trackUploaderCall(startedAt, ClientSettings::ApiMethod::upload_last_chunk, result,
                          {.recordingId = kept.recordingId, .isLastChunk = kept.chunk.isFinal});
        // The chunk's duration as it came, not as it was sent.
        const QString chunkDuration = QString::number(kept.chunk.duration);
        if (!result) {
            logCallFailure(Log::Level::warning, "Error uploading recording", result.error(),
                           httpKind(sent, result.error()), false, [&kept, &chunkDuration](Log::Metadata &metadata) {
                               metadata.set(QStringLiteral("Recording Id"), kept.recordingId);
                               metadata.set(QStringLiteral("Is Final"), kept.chunk.isFinal);
                               metadata.set(QStringLiteral("Index"), qint64(kept.chunk.index));
                               metadata.set(QStringLiteral("Chunk duration"), chunkDuration);
                           });
            completion(failure(result.error()));
            return;
        }
        // The keys differ from those of the failure above ("chunk_index" here, "Index" there), so
        // a search over both outcomes needs both names.
        Log::debug("Audio successfully uploaded", {.domain = Log::Domain::recording},
                   [&kept, &chunkDuration](Log::Event &event) {
                       event.metadata.set(QStringLiteral("chunk_rid"), kept.recordingId);
                       event.metadata.set(QStringLiteral("chunk_duration"), chunkDuration);
                       event.metadata.set(QStringLiteral("chunk_index"), qint64(kept.chunk.index));
                       event.metadata.set(QStringLiteral("chunk_is_final"), kept.chunk.isFinal);
                   });
        // The false leaves the full-audio link empty even if the answer carries one; callers must
        // keep the link they got at creation.
        completion(uploaderResult(*result, false));
    });
}

void AuthorizedRecordingUploader::uploadMedia(const QUrl &uploadURL, const QString &audioFilePath, double duration,
                                              const QString &contentType, Completion<ServerRecordingResult> completion)
{
    // Checked before the file or the link is used, so a refused upload makes no request and no
    // measurement.
    if (keepsAudioLocal()) {
        completion(failure(localRetentionRefusal()));
        return;
    }
    auto prepared = m_api->uploadMedia(uploadURL, audioFilePath, duration, contentType);
    if (!prepared) {
        completion(failure(CommonError(
                Log::message("Failed to build media upload request for ", QFileInfo(audioFilePath).fileName()),
                {.domain = Log::Domain::recording})));
        return;
    }
    // The file belongs to the caller and has to outlast the upload, for instance for another
    // attempt after a failure.
    prepared->deleteUploadFileAfterUpload = false;
    const URLRequest sent = prepared->request;
    const QDateTime startedAt = Clock::shared().now();
    executeAsync(*prepared, [completion, sent, startedAt](Result<EmptyResponse> result) {
        // No recording id is measured, because this method is not given one.
        trackUploaderCall(startedAt, ClientSettings::ApiMethod::upload_media, result);
        if (!result) {
            logCallFailure(Log::Level::error, "Failed to upload full audio", result.error(),
                           httpKind(sent, result.error()));
            completion(failure(result.error()));
            return;
        }
        Log::debug("Full audio uploaded successfully", {.domain = Log::Domain::recording});
        // The backend answers with an empty body, so success brings no recording, id or links;
        // callers must not read them from this result.
        completion(ServerRecordingResult{EmptyResponse{}, std::nullopt, std::nullopt, std::nullopt});
    });
}

// Success means that the upload request succeeded and no more. Nothing here calls
// confirmFullAudioUpload, so that step is left to the caller, who knows the recording's id.
void AuthorizedRecordingUploader::uploadFullAudioDirect(const QUrl &uploadURL, const QString &audioFilePath,
                                                        const QString &contentType, Completion<void> completion)
{
    if (keepsAudioLocal()) {
        completion(failure(localRetentionRefusal()));
        return;
    }
    // Unlike uploadMedia, this preparation always yields a request, so there is no build failure
    // to handle.
    auto prepared = m_api->uploadFullAudioDirect(uploadURL, audioFilePath, contentType);
    prepared.deleteUploadFileAfterUpload = false;
    const URLRequest sent = prepared.request;
    const QDateTime startedAt = Clock::shared().now();
    executeAsync(prepared, [completion, sent, startedAt](Result<EmptyResponse> result) {
        trackUploaderCall(startedAt, ClientSettings::ApiMethod::upload_media_direct, result);
        if (!result) {
            logCallFailure(Log::Level::error, "Failed to upload full audio directly to storage", result.error(),
                           httpKind(sent, result.error()));
            completion(failure(result.error()));
            return;
        }
        // The empty braces build a success without a value.
        completion({});
    });
}

// Has no retention check, since it sends the id and the duration but no audio.
void AuthorizedRecordingUploader::confirmFullAudioUpload(const QString &recordingId, double duration,
                                                         ConfirmCompletion completion)
{
    const QDateTime startedAt = Clock::shared().now();
    // A duration that is not finite is sent as 0, here without the warning that chunkBody logs.
    executeAsync(m_api->confirmFullAudioUpload(recordingId, std::isfinite(duration) ? duration : 0),
                 [completion, recordingId, startedAt](Result<EmptyResponse> result) {
                     trackUploaderCall(startedAt, ClientSettings::ApiMethod::confirm_media_upload, result,
                                       {.recordingId = recordingId});
                     if (!result) {
                         // No copy of the request is kept in this method, so the failure is logged
                         // without a request kind.
                         logCallFailure(Log::Level::error, "Failed to confirm the direct full-audio upload",
                                        result.error(), std::nullopt);
                         // The completion takes a classified failure instead of the plain error,
                         // so the caller can decide by its class what to do next.
                         completion(tl::unexpected(FullAudioConfirmFailure::classify(makeErrorPtr(result.error()))));
                         return;
                     }
                     completion({});
                 });
}

} // namespace murvane
