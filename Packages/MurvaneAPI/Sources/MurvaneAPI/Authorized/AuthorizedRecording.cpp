// The recording endpoints and the audio uploads of the signed-in client.
#include "MurvaneAPI/Authorized/Authorized.h"

#include "MurvaneLog/Log.h"

#include <QUrlQuery>
#include <QUuid>

namespace murvane::Authorized {

namespace {

// An unset flag stays nullopt and does not turn into "false", so the query lists built below can
// tell "not given" from an explicit no: optional(false) gives "false", nullopt gives nullopt.
std::optional<QString> boolText(std::optional<bool> value)
{
    if (!value)
        return std::nullopt;
    return *value ? QStringLiteral("true") : QStringLiteral("false");
}

// Works like boolText for whole numbers. The template keeps the caller's type, so an int limit and
// a qint64 timestamp both print in full, and an explicit 0 becomes "0" and is not taken for a
// missing value.
template<typename N>
std::optional<QString> numberText(std::optional<N> value)
{
    if (!value)
        return std::nullopt;
    return QString::number(*value);
}

// First path segment of the endpoints that address one recording. The id follows it as its own
// list element, while fixed paths such as "recording/new" are written as one string.
const QString kRecording = QStringLiteral("recording");

// Shortest decimal text with at least one fractional digit: 12.5, 12.0.
QString durationText(double seconds)
{
    // Fallback that the loop replaces as soon as a shorter form matches; 17 significant digits are
    // enough to identify any finite double.
    QString text = QString::number(seconds, 'g', 17);
    // The shortest form that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        // Tries one more significant digit per round. For 12.5 one digit gives 1e+01, which reads
        // back as 10, and two digits cannot hold the value either; three give "12.5", which
        // matches and ends the loop.
        const QString candidate = QString::number(seconds, 'g', precision);
        if (candidate.toDouble() == seconds) {
            text = candidate;
            break;
        }
    }
    // The 'g' format switches to an exponent when the precision is smaller than the count of whole
    // digits. 3600 already matches at two digits as "3.6e+03", so it is written again in plain
    // form as "3600.000000". Values that take this branch are rounded to six decimals.
    if (text.contains(u'e') || text.contains(u'E'))
        text = QString::number(seconds, 'f', 6);
    // Whole numbers that escaped the exponent arrive as bare digits: 12 matches at two digits as
    // "12" and leaves as "12.0".
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Each filter is independent and may be unset. Nothing here checks how they combine, so passing
// both beforeRID and afterRID puts both into the query.
ApiRequest<QList<RecordingPreview>>
Client::getRecordingPreviews(std::optional<int> limit, const std::optional<QString> &beforeRID,
                             const std::optional<QString> &afterRID, const std::optional<QString> &content,
                             const std::optional<QString> &folderId, const std::optional<QStringList> &ids) const
{
    std::optional<QString> idsText;
    // Joins the ids into one query value, so {"a", "b"} becomes "a,b". The comma is not escaped
    // here, so an id must not contain one. An empty list still yields an engaged, empty text,
    // which is not the same as passing no list.
    if (ids)
        idsText = ids->join(u',');
    return standardRequest<QList<RecordingPreview>>(QStringList{QStringLiteral("recording/preview")}, HTTPMethod::get,
                                                    {{QStringLiteral("beforeRID"), beforeRID},
                                                     {QStringLiteral("afterRID"), afterRID},
                                                     {QStringLiteral("folderId"), folderId},
                                                     {QStringLiteral("limit"), numberText(limit)},
                                                     {QStringLiteral("content"), content},
                                                     {QStringLiteral("ids"), idsText}});
}

// Both event ids are optional and go out side by side. The method neither prefers one nor insists
// that at least one is set.
ApiRequest<QList<RecordingPreview>> Client::getRecordingsForEvent(const std::optional<QString> &eventId,
                                                                  const std::optional<QString> &recurringEventId,
                                                                  std::optional<int> limit) const
{
    return standardRequest<QList<RecordingPreview>>(QStringList{QStringLiteral("recording/for-event")}, HTTPMethod::get,
                                                    {{QStringLiteral("eventId"), eventId},
                                                     {QStringLiteral("recurringEventId"), recurringEventId},
                                                     {QStringLiteral("limit"), numberText(limit)}});
}

ApiRequest<MurvaneRecording> Client::getRecording(const QString &id, GetRecordingSource source,
                                                  std::optional<bool> withChatSuggestion,
                                                  std::optional<bool> chatCollapsed, std::optional<qint64> msgAfterTs,
                                                  const std::optional<QString> &ifNoneMatch) const
{
    ApiRequest<MurvaneRecording> request
            = standardRequest<MurvaneRecording>(QStringList{kRecording, id}, HTTPMethod::get,
                                                {{QStringLiteral("source"), rawValue(source)},
                                                 {QStringLiteral("withChat"), boolText(withChatSuggestion)},
                                                 {QStringLiteral("chatCollapsed"), boolText(chatCollapsed)},
                                                 {QStringLiteral("msgAfterTs"), numberText(msgAfterTs)}});
    // Makes the GET conditional: given the tag of an earlier answer, an HTTP server can reply 304
    // without a body when nothing has changed. The test is for presence alone, so an engaged but
    // empty tag is set too, unlike the key in createRecording.
    if (ifNoneMatch)
        request.request.setValue(ifNoneMatch->toUtf8(), "If-None-Match");
    return request;
}

// The idempotency key lets a server recognise a repeated create. A retry of the same create
// therefore has to pass the same key again, and a new recording needs a new one.
ApiRequest<MurvaneRecording> Client::createRecording(const CreateRecordingReq &body,
                                                     const std::optional<QString> &idempotencyKey) const
{
    ApiRequest<MurvaneRecording> request = standardJSONRequest<MurvaneRecording>(
            QStringList{QStringLiteral("recording/new")}, HTTPMethod::post, body.encode());
    // An empty key counts as no key. Otherwise unrelated creates could all carry the same empty
    // header value.
    if (idempotencyKey && !idempotencyKey->isEmpty())
        request.request.setValue(idempotencyKey->toUtf8(), "Idempotency-Key");
    return request;
}

ApiRequest<bool> Client::deleteRecording(const QString &id) const
{
    // Get, delete, patch and put share this path in getRecording, deleteRecording,
    // reanalyseRecording and updateRecording. The HTTP method alone selects the action, so a wrong
    // constant here would reach a different operation on the same recording.
    return standardRequest<bool>(QStringList{kRecording, id}, HTTPMethod::delete_);
}

ApiRequest<MurvaneRecording> Client::reanalyseRecording(const QString &id, std::optional<ApiLang> lang,
                                                        const std::optional<QString> &summaryLength,
                                                        const std::optional<QString> &summaryType,
                                                        const std::optional<QString> &templateId,
                                                        std::optional<AIEngine> engine) const
{
    // The options travel in the query and no JSON body is given, whereas reanalyseTranscription
    // posts its options as JSON. AIEngine offers rawValue() as a member, so its optional is
    // unwrapped by hand; wrapping the text in std::optional gives both branches of the conditional
    // a common type.
    return standardRequest<MurvaneRecording>(
            QStringList{kRecording, id}, HTTPMethod::patch,
            {{QStringLiteral("lang"), rawValue(lang)},
             {QStringLiteral("summaryLength"), summaryLength},
             {QStringLiteral("summaryType"), summaryType},
             {QStringLiteral("templateId"), templateId},
             {QStringLiteral("engine"), engine ? std::optional(engine->rawValue()) : std::nullopt}});
}

ApiRequest<MurvaneRecording> Client::reanalyseTranscription(const QString &id, std::optional<ApiLang> language,
                                                            std::optional<ReanalysisReason> reason,
                                                            std::optional<int> expectedSpeakers) const
{
    // The values are matched to the fields by position: language, reason, expected speakers. The
    // reason enters as its raw text, not as the enum constant.
    const ReanalyseTranscriptionReq body{language, rawValue(reason), expectedSpeakers};
    return standardJSONRequest<MurvaneRecording>(QStringList{kRecording, id, QStringLiteral("transcription/reanalyse")},
                                                 HTTPMethod::post, body.encode());
}

ApiRequest<MurvaneRecording> Client::exportMeetingSummary(const QString &id, MeetingSummaryExportProvider provider,
                                                          const std::optional<QString> &connector,
                                                          std::optional<bool>) const
{
    // The provider's raw text is the last path segment, so google_docs leads to
    // recording/<id>/google_docs. Changing that text in the enum table changes the endpoint that
    // is called.
    return standardRequest<MurvaneRecording>(QStringList{kRecording, id, rawValue(provider)}, HTTPMethod::patch,
                                             {{QStringLiteral("connector"), connector}});
}

// Passes the ids on in the caller's order, without checking for duplicates or for a minimum
// number. deleteSources has no default in this definition and goes into the body as given.
ApiRequest<MurvaneRecording> Client::mergeRecordings(const QStringList &recordingIds, bool deleteSources) const
{
    return standardJSONRequest<MurvaneRecording>(QStringList{QStringLiteral("recording/merge")}, HTTPMethod::post,
                                                 MergeRecordingsReq{recordingIds, deleteSources}.encode());
}

ApiRequest<MurvaneRecording> Client::exportTask(const QString &id, const ExportTaskReq &data) const
{
    return standardJSONRequest<MurvaneRecording>(QStringList{kRecording, id, QStringLiteral("task")}, HTTPMethod::patch,
                                                 data.encode());
}

ApiRequest<MurvaneRecording> Client::updateRecording(const UpdateRecordingRequest &body) const
{
    // The path takes its id from the request object itself, so a caller cannot pair one
    // recording's id with changes meant for another.
    return standardJSONRequest<MurvaneRecording>(QStringList{kRecording, body.id}, HTTPMethod::put, body.encode());
}

ApiRequest<MurvaneRecording> Client::submitImportTranscript(const QString &recordingId,
                                                            const SubmitImportTranscriptReq &request) const
{
    ApiRequest<MurvaneRecording> prepared = standardJSONRequest<MurvaneRecording>(
            QStringList{kRecording, recordingId, QStringLiteral("transcription/import")}, HTTPMethod::post,
            request.encode());
    // Set on this one request and not on a session, so other calls keep their own timeout.
    prepared.request.timeoutInterval = 300;
    return prepared;
}

ApiRequest<MurvaneRecording> Client::submitDiarization(const QString &id, const SubmitDiarizationRequest &data) const
{
    return standardJSONRequest<MurvaneRecording>(QStringList{kRecording, id, QStringLiteral("diarization")},
                                                 HTTPMethod::post, data.encode());
}

ApiRequest<MurvaneAnalysis::Block> Client::createNote(const QString &id, const QString &text) const
{
    // The answer is the single note block and not the whole recording. A caller that holds the
    // recording has to put the block into its notes itself.
    return standardJSONRequest<MurvaneAnalysis::Block>(QStringList{kRecording, id, QStringLiteral("note")},
                                                       HTTPMethod::post, CreateNoteRequest{text}.encode());
}

ApiRequest<MurvaneAnalysis::Block> Client::updateNote(const QString &id, const QString &noteId,
                                                      const QString &text) const
{
    // The note id extends the path used by createNote: POST on .../note adds a note, PATCH on
    // .../note/<noteId> changes that one, and deleteNote sends DELETE to the same address.
    return standardJSONRequest<MurvaneAnalysis::Block>(QStringList{kRecording, id, QStringLiteral("note"), noteId},
                                                       HTTPMethod::patch, UpdateNoteRequest{text}.encode());
}

ApiRequest<bool> Client::deleteNote(const QString &id, const QString &noteId) const
{
    return standardRequest<bool>(QStringList{kRecording, id, QStringLiteral("note"), noteId}, HTTPMethod::delete_);
}

// ---- Audio uploads -------------------------------------------------------------------------------

std::optional<ApiRequest<MurvaneRecording>> Client::uploadRecording(const UploadRecordingReq &request,
                                                                    const std::optional<QByteArray> &microphoneData,
                                                                    const std::optional<QByteArray> &loopbackData,
                                                                    const std::optional<QByteArray> &mergedData,
                                                                    const QUrl &uploadMediaLink) const
{
    // A multipart body needs a separator that does not occur inside its parts, and a new random
    // UUID per call makes a clash with audio bytes practically impossible. The braces are dropped
    // because they are not among the characters allowed in a boundary.
    MultipartRequest body(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    try {
        // The description of the upload goes in before any audio. If it cannot be encoded the
        // method ends in the handler below, so audio is never prepared without its JSON part.
        body.addJson(request.encode(), QStringLiteral("MurvaneJsonBody"));
    } catch (const JsonEncodingError &error) {
        Log::Metadata metadata;
        // Turns the path to the failing field into one dotted text, for example "a.b" for field b
        // inside a, so that the log entry says where the encoding stopped.
        metadata.set(QStringLiteral("coding_path"), error.codingPath().join(u'.'));
        metadata.set(QStringLiteral("encode_failure"), error.debugDescription());
        Log::error(
                CommonError("Failed to encode upload payload",
                            {.domain = Log::Domain::api, .underlyingError = makeErrorPtr(error), .metadata = metadata}),
                false);
        // Here nullopt means that no request was built. The caller has to test for it, since the
        // failure is logged and not thrown on.
        return std::nullopt;
    }
    const QString audioMime = QStringLiteral("audio/m4a");
    // Any subset of the three tracks is accepted, even none, which leaves a body with the JSON
    // part alone. The tracks share one MIME type, so the part name is what tells microphone,
    // device and merged audio apart.
    if (microphoneData)
        body.add(QStringLiteral("MurvaneMicAudio"), QStringLiteral("microphone.m4a"), audioMime, *microphoneData);
    if (loopbackData)
        body.add(QStringLiteral("MurvaneDeviceAudio"), QStringLiteral("loopback.m4a"), audioMime, *loopbackData);
    if (mergedData)
        body.add(QStringLiteral("MurvaneAudio"), QStringLiteral("audio.m4a"), audioMime, *mergedData);

    URLRequest urlRequest = MurvaneAPI::makeRequest(uploadMediaLink, HTTPMethod::post);
    // The header has to come from the same object as the body bytes, because it names the boundary
    // that separates the parts.
    urlRequest.setValue(body.httpContentTypeHeaderValue().toUtf8(), "Content-Type");
    // Taken after the last part was added. The whole upload, audio included, is held in memory
    // here, while uploadMedia hands over a file path.
    urlRequest.httpBody = body.httpBody();
    urlRequest.isBackendLink = true; // the upload-media link carries the client's credentials

    ApiRequest<MurvaneRecording> prepared = standardApiRequest<MurvaneRecording>(urlRequest);
    // Replaces the session after the request has been built, so that it runs on the upload session
    // that uploadMedia uses as well.
    prepared.session = m_uploadSession;
    return prepared;
}

std::optional<ApiRequest<EmptyResponse>> Client::uploadMedia(const QUrl &url, const QString &audioFilePath,
                                                             double duration, const QString &contentType,
                                                             std::function<void(double)> onProgress) const
{
    // A relative link has no host to send to, so it is refused along with an invalid one before
    // any other work. Callers get nullopt and no log entry.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    QUrl withDuration = url;
    // Reads the query in its encoded form, so escapes already present in the link stay as they are
    // when the text is put back. Decoding and encoding again could change them.
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += u'&';
    // Appends behind whatever the link already carries: "a=1" with 12.5 seconds becomes
    // "a=1&duration=12.5", and a link without a query gets "duration=12.5" with no leading
    // ampersand.
    query += QStringLiteral("duration=") + durationText(duration);
    // The text is already encoded, so strict parsing takes it literally and does not repair it.
    // Bad text makes the URL invalid, which the check after this line turns into nullopt.
    withDuration.setQuery(query, QUrl::StrictMode);
    if (!withDuration.isValid())
        return std::nullopt;

    ApiRequest<EmptyResponse> prepared;
    prepared.session = m_uploadSession;
    prepared.request = directUploadRequest(withDuration, contentType);
    prepared.request.isBackendLink = true; // the gateway, unlike a storage link, takes the credentials
    prepared.uploadFileURL = audioFilePath;
    // The file stays with the caller, who must keep it in place until the upload has ended and
    // remove it afterwards if it is no longer wanted.
    prepared.deleteUploadFileAfterUpload = false;
    prepared.onUploadProgress = std::move(onProgress);
    prepared.errorHandler = [](const CommonError &) { return false; };
    return prepared;
}

// Sends the file to the link as given, with no duration added and no check of the URL, so the
// caller has to bring a complete one. The length is reported separately through
// confirmFullAudioUpload.
ApiRequest<EmptyResponse> Client::uploadFullAudioDirect(const QUrl &url, const QString &audioFilePath,
                                                        const QString &contentType) const
{
    ApiRequest<EmptyResponse> prepared;
    prepared.session = linkUploadSession();
    // isBackendLink is deliberately not set to true as in uploadMedia: a storage link does not
    // take the client's credentials.
    prepared.request = directUploadRequest(url, contentType);
    prepared.uploadFileURL = audioFilePath;
    prepared.deleteUploadFileAfterUpload = false;
    prepared.errorHandler = [](const CommonError &) { return false; };
    return prepared;
}

// Second half of the direct upload. Call it after the request from uploadFullAudioDirect has
// succeeded, because it tells the backend that the audio is in place and how long it is.
ApiRequest<EmptyResponse> Client::confirmFullAudioUpload(const QString &id, double duration) const
{
    return standardJSONRequest<EmptyResponse>(QStringList{kRecording, id, QStringLiteral("audio/uploaded")},
                                              HTTPMethod::post, FullAudioUploadedReq{duration}.encode());
}

} // namespace murvane::Authorized
