// Recording resource, progress and list entries: decoding with its local leniency, encoding and
// the derived progress values.
#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

#include "MurvanePlatform/Clock/Clock.h"

namespace murvane::Authorized {

using Recording = MurvaneRecording;
using Status = MurvaneRecording::StageStatus;

namespace {

// A document's blocks: absent or null gives none, a non-list fails, and each block that cannot be
// read is dropped while the others keep their order.
QList<MurvaneAnalysis::Block> decodeBlocks(const json::Decoder &decoder)
{
    // Checked first, so that a value which is no object at all is not mistaken for a document
    // without blocks.
    requireObject(decoder);
    const json::Decoder blocks = decoder.nested(QStringLiteral("blocks"));
    QList<MurvaneAnalysis::Block> result;
    if (blocks.isNull())
        return result;
    for (const json::Decoder &element : blocks.elements()) {
        // The try sits inside the loop, so a failure costs one block and not the list. With three
        // blocks and an unreadable second, the result holds the first and third; a position in the
        // result is therefore not a position in the JSON. Exceptions of other types still leave
        // the function.
        try {
            result.append(MurvaneAnalysis::Block::decode(element));
        } catch (const json::DecodingError &) {
        }
    }
    return result;
}

// Keeps "no map" apart from "empty map": null gives nullopt, while an object without entries gives
// an engaged, empty map, which MurvaneRecording::encode writes out again.
std::optional<QMap<QString, QString>> optionalMap(const json::Decoder &decoder, const QString &key)
{
    const json::Decoder child = decoder.nested(key);
    if (child.isNull())
        return std::nullopt;
    return decodeStringMap(child);
}

} // namespace

// Never fails: a missing name and an unrecognised one both give other. The name is lowercased
// before the lookup, so case does not matter, but a platform whose table text has capitals could
// not be matched here.
MeetingPlatform meetingPlatform(const std::optional<QString> &name)
{
    if (!name)
        return MeetingPlatform::other;
    return fromRaw<MeetingPlatform>(name->toLower()).value_or(MeetingPlatform::other);
}

// Reads as much as it can. Once the value is known to be an object, a field that cannot be read
// falls back on its own: title to an empty text, platform to other, the rest to unset.
// RecordingEventResponse is the strict counterpart.
CalendarMetadata CalendarMetadata::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    CalendarMetadata metadata;
    metadata.eventId = decoder.lenient<QString>(QStringLiteral("eventId"));
    metadata.recurringEventId = decoder.lenient<QString>(QStringLiteral("recurringEventId"));
    metadata.title = decoder.lenient<QString>(QStringLiteral("title"), QString());
    metadata.platform
            = lenientEnum<MeetingPlatform>(decoder, QStringLiteral("platform")).value_or(MeetingPlatform::other);
    metadata.content = decoder.lenient<QString>(QStringLiteral("content"));
    // The list helper throws on bad input, so leniency is added here. When it throws, the
    // assignment does not happen, participants keeps its initial state and start is still read.
    try {
        metadata.participants = optionalStringList(decoder, QStringLiteral("participants"));
    } catch (const json::DecodingError &) {
    }
    // IsoDate is a wrapper used for parsing, and the date inside it is what gets stored. Without a
    // readable date, start is left as it was.
    if (auto start = decoder.lenient<IsoDate>(QStringLiteral("start")))
        metadata.start = start->value;
    return metadata;
}

// The dates argument affects the start field alone. Title and platform are always written, so
// metadata read without a title goes out again with an empty one, and an unrecognised platform
// goes out as other.
QJsonValue CalendarMetadata::encode(DateEncoding dates) const
{
    QJsonObject object;
    json::put(object, QStringLiteral("eventId"), eventId);
    json::put(object, QStringLiteral("recurringEventId"), recurringEventId);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("platform"), rawValue(platform));
    json::put(object, QStringLiteral("content"), content);
    json::put(object, QStringLiteral("participants"), participants);
    putDate(object, QStringLiteral("start"), start, dates);
    return object;
}

RecordingEventResponse RecordingEventResponse::decode(const json::Decoder &decoder)
{
    // All four fields are required. They are matched by position, and id and title are both
    // strings, so swapping them would compile and mix up the values.
    return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("title")),
            requiredEnum<MeetingPlatform>(decoder, QStringLiteral("vc")),
            requiredList<QString>(decoder, QStringLiteral("participants"))};
}

QJsonValue RecordingEventResponse::encode() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("vc"), rawValue(vc)},
                       {QStringLiteral("participants"), json::encodeValue(participants)}};
}

// ---- Progress ------------------------------------------------------------------------------------

Recording::StageError Recording::StageError::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("code")), decoder.required<QString>(QStringLiteral("message")),
            decoder.required<bool>(QStringLiteral("retryable"))};
}

QJsonValue Recording::StageError::encode() const
{
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("retryable"), retryable}};
}

// Describes a repeat run, kept beside the stage's own status and not in place of it. A stage can
// thus stay completed while its reanalysis is in flight or has failed.
Recording::ReanalysisState Recording::ReanalysisState::decode(const json::Decoder &decoder)
{
    ReanalysisState state;
    state.status = requiredEnum<StageStatus>(decoder, QStringLiteral("status"));
    state.pct = decoder.required<qint64>(QStringLiteral("pct"));
    state.error = decoder.optional<StageError>(QStringLiteral("error"));
    state.attemptId = decoder.optional<QString>(QStringLiteral("attemptId"));
    state.reason = decoder.optional<QString>(QStringLiteral("reason"));
    state.submittedAt = optionalDate(decoder, QStringLiteral("submittedAt"));
    return state;
}

QJsonValue Recording::ReanalysisState::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("status"), rawValue(status));
    // Written as a double, which holds whole numbers exactly up to 2^53, far beyond any real
    // percentage.
    object.insert(QStringLiteral("pct"), double(pct));
    json::put(object, QStringLiteral("error"), error);
    json::put(object, QStringLiteral("attemptId"), attemptId);
    json::put(object, QStringLiteral("reason"), reason);
    putDate(object, QStringLiteral("submittedAt"), submittedAt);
    return object;
}

// Terminal means the stage has come to an end, not that it succeeded: failed and skipped count as
// much as completed.
bool Recording::StageState::isTerminal(Status status)
{
    return status == Status::completed || status == Status::failed || status == Status::skipped;
}

// Looks at the nested repeat run alone. A first run that is in flight gives false here.
bool Recording::StageState::isReanalysing() const
{
    return reanalysis && reanalysis->status == Status::inFlight;
}

// Returns a changed copy and leaves this object alone. The stage's own status, pct and error are
// carried over, so a completed stage still counts as completed while its new run is marked in
// flight.
Recording::StageState Recording::StageState::markingReanalysing() const
{
    StageState copy = *this;
    // Starts from an empty state and does not edit the old one, so the error, attempt id and
    // reason of an earlier repeat run do not linger in the new one.
    ReanalysisState fresh;
    fresh.status = Status::inFlight;
    fresh.pct = 0;
    // The time comes from the shared Clock of this client, not from the server.
    fresh.submittedAt = Clock::shared().now();
    copy.reanalysis = fresh;
    return copy;
}

Recording::StageState Recording::StageState::decode(const json::Decoder &decoder)
{
    StageState state;
    state.status = requiredEnum<StageStatus>(decoder, QStringLiteral("status"));
    state.pct = decoder.required<qint64>(QStringLiteral("pct"));
    state.error = decoder.optional<StageError>(QStringLiteral("error"));
    state.updatedAt = optionalDate(decoder, QStringLiteral("updatedAt"));
    state.reanalysis = decoder.optional<ReanalysisState>(QStringLiteral("reanalysis"));
    return state;
}

QJsonValue Recording::StageState::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("status"), rawValue(status));
    object.insert(QStringLiteral("pct"), double(pct));
    json::put(object, QStringLiteral("error"), error);
    putDate(object, QStringLiteral("updatedAt"), updatedAt);
    json::put(object, QStringLiteral("reanalysis"), reanalysis);
    return object;
}

// Answers whether all three first runs have ended, in whatever way; three failed stages give true.
// Repeat runs are ignored, so this and isProcessing can both be true during a reanalysis.
bool Recording::RecordingProgress::isCompleted() const
{
    return StageState::isTerminal(recording.status) && StageState::isTerminal(transcript.status)
            && StageState::isTerminal(summary.status);
}

// Includes repeat runs of transcript and summary. With all stages completed and a summary
// reanalysis in flight the answer is true.
bool Recording::RecordingProgress::isProcessing() const
{
    return recording.status == Status::inFlight || transcript.status == Status::inFlight
            || summary.status == Status::inFlight || transcript.isReanalysing() || summary.isReanalysing();
}

// Matches one exact pattern: recording completed, the other two not started. A skipped transcript
// does not fit it and is covered by pipelineStoppedEarly.
bool Recording::RecordingProgress::isRetiredAfterCleanup() const
{
    return recording.status == Status::completed && transcript.status == Status::notStarted
            && summary.status == Status::notStarted;
}

bool Recording::RecordingProgress::pipelineStoppedEarly() const
{
    // A running reanalysis suspends the answer. It becomes true again if that run ends and the
    // transcript's own status is still skipped.
    return transcript.status == Status::skipped && !transcript.isReanalysing();
}

bool Recording::RecordingProgress::isTranscriptReanalysing() const
{
    return transcript.isReanalysing();
}

// Concerns the repeat run alone. A transcript whose first run failed is reported by hasError,
// which in turn ignores repeat runs.
bool Recording::RecordingProgress::isTranscriptReanalysisFailed() const
{
    return transcript.reanalysis && transcript.reanalysis->status == Status::failed;
}

bool Recording::RecordingProgress::isSummaryReanalysing() const
{
    return summary.isReanalysing();
}

// A completed summary outweighs a failed transcript: transcript failed with summary completed
// gives false, with summary not started true. A failed recording stage always counts, and a failed
// summary alone does not.
bool Recording::RecordingProgress::hasError() const
{
    return recording.status == Status::failed
            || (transcript.status == Status::failed && summary.status != Status::completed);
}

// Weights the stages 10, 40 and 50 percent. Recording at 100, transcript at 50 and summary at 0
// give 10 + 20 + 0 = 30.
qint64 Recording::RecordingProgress::pct() const
{
    // Wider arithmetic so that absurd stage percentages cannot overflow.
    __extension__ using Wide = __int128;
    // Each share is cut to a whole number before adding, so 99, 99 and 99 give 9 + 39 + 49 = 97.
    // Multiplying before dividing keeps the precision of the transcript and summary shares.
    const Wide sum = Wide(recording.pct) / 10 + (Wide(transcript.pct) * 40) / 100 + (Wide(summary.pct) * 50) / 100;
    // Holds the total at 99 until each stage has ended, so 100 is not shown while something can
    // still run. It is a cap and not a target: a transcript that failed at 0 followed by a skipped
    // summary at 0 leaves the total at 10.
    const Wide cap = isCompleted() ? 100 : 99;
    const Wide result = std::min(sum, cap);
    // The cap already bounds the upper end, so only the lower end needs a check before narrowing
    // to 64 bits.
    return result < Wide(std::numeric_limits<qint64>::min()) ? std::numeric_limits<qint64>::min() : qint64(result);
}

// Returns the first error in pipeline order, whatever the stages' statuses are. It can therefore
// hold an error while hasError is false, for example a transcript error beside a completed
// summary. Errors of repeat runs are not considered.
std::optional<Recording::StageError> Recording::RecordingProgress::primaryError() const
{
    if (recording.error)
        return recording.error;
    if (transcript.error)
        return transcript.error;
    return summary.error;
}

// Reduces the three stages to one state; the first matching test wins, so the order of the tests
// sets the priority.
Recording::RecordingProgress::BannerState Recording::RecordingProgress::bannerState() const
{
    // Has to come before hasError, which is also true for a failed recording stage and would hide
    // uploadFailed behind failed.
    if (recording.status == Status::failed)
        return BannerState::uploadFailed;
    // Failure outranks activity: a failed transcript with the summary in flight shows failed, not
    // analysing.
    if (hasError())
        return BannerState::failed;
    if (recording.status == Status::inFlight)
        return BannerState::uploading;
    // A repeat run shows the same state as a first run. Transcription is tested before the
    // summary, so when both are running the banner says transcribing.
    if (transcript.status == Status::inFlight || transcript.isReanalysing())
        return BannerState::transcribing;
    if (summary.status == Status::inFlight || summary.isReanalysing())
        return BannerState::analysing;
    // Takes whatever is left, which is wider than "all completed": skipped stages and the pattern
    // of isRetiredAfterCleanup end here too.
    return BannerState::done;
}

// With 100 in each stage the weighted total is 10 + 40 + 50 = 100, and since all are terminal the
// cap lets it through.
Recording::RecordingProgress Recording::RecordingProgress::allCompleted()
{
    StageState done;
    done.status = Status::completed;
    done.pct = 100;
    return {done, done, done};
}

// Marks the transcript alone; the summary keeps its state. On a fully completed recording
// bannerState moves from done to transcribing, while isCompleted stays true.
Recording::RecordingProgress Recording::RecordingProgress::markingTranscriptReanalysing() const
{
    RecordingProgress copy = *this;
    copy.transcript = transcript.markingReanalysing();
    return copy;
}

Recording::RecordingProgress Recording::RecordingProgress::markingSummaryReanalysing() const
{
    RecordingProgress copy = *this;
    // On a fully completed recording this turns bannerState to analysing. With an upload or
    // transcription still running, that earlier stage keeps the banner.
    copy.summary = summary.markingReanalysing();
    return copy;
}

Recording::RecordingProgress Recording::RecordingProgress::decode(const json::Decoder &decoder)
{
    // Three values of the same type, matched by position. Their order must follow the fields
    // recording, transcript, summary, because a swap would compile unnoticed.
    return {decoder.required<StageState>(QStringLiteral("recording")),
            decoder.required<StageState>(QStringLiteral("transcript")),
            decoder.required<StageState>(QStringLiteral("summary"))};
}

QJsonValue Recording::RecordingProgress::encode() const
{
    return QJsonObject{{QStringLiteral("recording"), recording.encode()},
                       {QStringLiteral("transcript"), transcript.encode()},
                       {QStringLiteral("summary"), summary.encode()}};
}

// ---- Documents -----------------------------------------------------------------------------------

Recording::AudioInfo Recording::AudioInfo::decode(const json::Decoder &decoder)
{
    AudioInfo audio;
    audio.link = decoder.optional<QUrl>(QStringLiteral("link"));
    // The one required field. Link, deletion flag and expiry may be missing, so an entry without a
    // link still tells how long the audio was.
    audio.duration = decoder.required<double>(QStringLiteral("duration"));
    audio.isDeleted = decoder.optional<bool>(QStringLiteral("isDeleted"));
    audio.expirationTime = optionalDate(decoder, QStringLiteral("expirationTime"));
    return audio;
}

QJsonValue Recording::AudioInfo::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("link"), link);
    object.insert(QStringLiteral("duration"), duration);
    json::put(object, QStringLiteral("isDeleted"), isDeleted);
    putDate(object, QStringLiteral("expirationTime"), expirationTime);
    return object;
}

// Keeps the text readable even when its details are not: blocks are decoded first under the rules
// of decodeBlocks, and speakers, language and engines can each be lost without failing the
// transcript.
Recording::Transcript Recording::Transcript::decode(const json::Decoder &decoder)
{
    Transcript transcript;
    transcript.blocks = decodeBlocks(decoder);
    // A speaker list that fails to decode is dropped as a whole, unlike blocks, where a single bad
    // entry is skipped.
    try {
        transcript.speakers = optionalList<MurvaneAnalysis::Speaker>(decoder, QStringLiteral("speakers"));
    } catch (const json::DecodingError &) {
    }
    transcript.language = lenientEnum<ApiLang>(decoder, QStringLiteral("language"));
    transcript.engine = lenientEnum<Engine>(decoder, QStringLiteral("engine"));
    transcript.resolvedEngine = lenientEnum<ClientTranscriptionEngine>(decoder, QStringLiteral("resolvedEngine"));
    return transcript;
}

QJsonValue Recording::Transcript::encode() const
{
    QJsonObject object;
    // Inserted directly and not through put, so a transcript without blocks still carries an empty
    // list under the key.
    object.insert(QStringLiteral("blocks"), json::encodeValue(blocks));
    json::put(object, QStringLiteral("speakers"), speakers);
    putRaw(object, QStringLiteral("language"), language);
    putRaw(object, QStringLiteral("engine"), engine);
    putRaw(object, QStringLiteral("resolvedEngine"), resolvedEngine);
    return object;
}

Recording::Summary Recording::Summary::decode(const json::Decoder &decoder)
{
    Summary summary;
    summary.blocks = decodeBlocks(decoder);
    summary.length = lenientEnum<SummaryLength>(decoder, QStringLiteral("length"));
    summary.language = lenientEnum<ApiLang>(decoder, QStringLiteral("language"));
    summary.kind = lenientEnum<TemplateKind>(decoder, QStringLiteral("kind"));
    // AIEngine is read as a type of its own and not through lenientEnum, but with the same
    // tolerance as the fields above it.
    summary.engine = decoder.lenient<AIEngine>(QStringLiteral("engine"));
    return summary;
}

QJsonValue Recording::Summary::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("blocks"), json::encodeValue(blocks));
    putRaw(object, QStringLiteral("length"), length);
    putRaw(object, QStringLiteral("language"), language);
    putRaw(object, QStringLiteral("kind"), kind);
    json::put(object, QStringLiteral("engine"), engine);
    return object;
}

Recording::Notes Recording::Notes::decode(const json::Decoder &decoder)
{
    return {decodeBlocks(decoder)};
}

QJsonValue Recording::Notes::encode() const
{
    return QJsonObject{{QStringLiteral("blocks"), json::encodeValue(blocks)}};
}

Recording::IntegrationLinks Recording::IntegrationLinks::decode(const json::Decoder &decoder)
{
    // None of the links is required, so this check is what makes a value of the wrong kind fail.
    requireObject(decoder);
    // Five links of one type, matched by position: Notion, Miro, Docs, Google Drive, Confluence. A
    // new link has to be placed where its field stands, or links would silently change places.
    return {decoder.optional<QUrl>(QStringLiteral("notionLink")), decoder.optional<QUrl>(QStringLiteral("miroLink")),
            decoder.optional<QUrl>(QStringLiteral("docsLink")),
            decoder.optional<QUrl>(QStringLiteral("googleDriveLink")),
            decoder.optional<QUrl>(QStringLiteral("confluenceLink"))};
}

QJsonValue Recording::IntegrationLinks::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("notionLink"), notionLink);
    json::put(object, QStringLiteral("miroLink"), miroLink);
    json::put(object, QStringLiteral("docsLink"), docsLink);
    json::put(object, QStringLiteral("googleDriveLink"), googleDriveLink);
    json::put(object, QStringLiteral("confluenceLink"), confluenceLink);
    return object;
}

// Id, version, progress and time are required. The rest may be absent, so a caller must test
// transcript, summary, notes and audio before use. Encode writes the same keys, and a field added
// here has to be added there to survive a round trip.
MurvaneRecording MurvaneRecording::decode(const json::Decoder &decoder)
{
    MurvaneRecording r;
    r.id = decoder.required<QString>(QStringLiteral("id"));
    r.version = decoder.required<int>(QStringLiteral("version"));
    r.tags = optionalStringList(decoder, QStringLiteral("tags"));
    r.progress = decoder.required<RecordingProgress>(QStringLiteral("progress"));
    r.title = decoder.optional<QString>(QStringLiteral("title"));
    r.time = requiredDate(decoder, QStringLiteral("time"));
    r.audio = decoder.optional<AudioInfo>(QStringLiteral("audio"));
    r.webLink = decoder.optional<QUrl>(QStringLiteral("webLink"));
    r.event = decoder.optional<RecordingEventResponse>(QStringLiteral("event"));
    r.calendar = decoder.optional<CalendarMetadata>(QStringLiteral("calendar"));
    r.transcript = decoder.optional<Transcript>(QStringLiteral("transcript"));
    r.summary = decoder.optional<Summary>(QStringLiteral("summary"));
    r.notes = decoder.optional<Notes>(QStringLiteral("notes"));
    r.debugValues = optionalMap(decoder, QStringLiteral("debugValues"));
    r.connections = decoder.optional<IntegrationLinks>(QStringLiteral("connections"));
    // Read leniently, so an unrecognised visibility does not cost the recording.
    // RecordingPreview::decode uses optionalEnum for the same key.
    r.visibility = lenientEnum<RecordingVisibility>(decoder, QStringLiteral("visibility"));
    r.folderId = decoder.optional<QString>(QStringLiteral("folderId"));
    r.templateId = decoder.optional<QString>(QStringLiteral("templateId"));
    r.starred = decoder.optional<bool>(QStringLiteral("starred"));
    // Both upload links are kept as text, unlike webLink, whereas the upload methods of Client
    // take a QUrl. The caller converts them.
    r.uploadMediaLink = decoder.optional<QString>(QStringLiteral("uploadMediaLink"));
    r.uploadFullAudioLink = decoder.optional<QString>(QStringLiteral("uploadFullAudioLink"));
    r.owner = decoder.optional<QString>(QStringLiteral("owner"));
    r.source = decoder.optional<AppSource>(QStringLiteral("source"));
    return r;
}

QJsonValue MurvaneRecording::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("version"), version);
    json::put(object, QStringLiteral("tags"), tags);
    object.insert(QStringLiteral("progress"), progress.encode());
    json::put(object, QStringLiteral("title"), title);
    object.insert(QStringLiteral("time"), encodeDate(time));
    json::put(object, QStringLiteral("audio"), audio);
    json::put(object, QStringLiteral("webLink"), webLink);
    json::put(object, QStringLiteral("event"), event);
    // Written by hand because CalendarMetadata::encode takes a date encoding; the call relies on
    // its default.
    if (calendar)
        object.insert(QStringLiteral("calendar"), calendar->encode());
    json::put(object, QStringLiteral("transcript"), transcript);
    json::put(object, QStringLiteral("summary"), summary);
    json::put(object, QStringLiteral("notes"), notes);
    // Present but empty debug values are still written as an object; only nullopt leaves the key
    // out.
    if (debugValues)
        object.insert(QStringLiteral("debugValues"), encodeStringMap(*debugValues));
    json::put(object, QStringLiteral("connections"), connections);
    putRaw(object, QStringLiteral("visibility"), visibility);
    json::put(object, QStringLiteral("folderId"), folderId);
    json::put(object, QStringLiteral("templateId"), templateId);
    json::put(object, QStringLiteral("starred"), starred);
    json::put(object, QStringLiteral("uploadMediaLink"), uploadMediaLink);
    json::put(object, QStringLiteral("uploadFullAudioLink"), uploadFullAudioLink);
    json::put(object, QStringLiteral("owner"), owner);
    json::put(object, QStringLiteral("source"), source);
    return object;
}

// ---- List entries --------------------------------------------------------------------------------

RecordingPreview RecordingPreview::decode(const json::Decoder &decoder)
{
    // A list entry is flatter than a recording: duration is a required field of its own and not
    // part of audio, and topics, tasks and participants are numbers, not lists. Progress has the
    // same type as in MurvaneRecording, so its derived states work for list rows too.
    RecordingPreview p;
    p.id = decoder.required<QString>(QStringLiteral("id"));
    p.time = requiredDate(decoder, QStringLiteral("time"));
    p.version = decoder.required<int>(QStringLiteral("version"));
    p.tags = optionalStringList(decoder, QStringLiteral("tags"));
    p.progress = decoder.required<MurvaneRecording::RecordingProgress>(QStringLiteral("progress"));
    p.duration = decoder.required<double>(QStringLiteral("duration"));
    p.title = decoder.optional<QString>(QStringLiteral("title"));
    p.preview = decoder.optional<QString>(QStringLiteral("preview"));
    p.topics = decoder.optional<int>(QStringLiteral("topics"));
    p.tasks = decoder.optional<int>(QStringLiteral("tasks"));
    p.lang = optionalEnum<ApiLang>(decoder, QStringLiteral("lang"));
    p.platform = optionalEnum<MeetingPlatform>(decoder, QStringLiteral("platform"));
    p.participants = decoder.optional<int>(QStringLiteral("participants"));
    p.folderId = decoder.optional<QString>(QStringLiteral("folderId"));
    p.starred = decoder.optional<bool>(QStringLiteral("starred"));
    p.visibility = optionalEnum<RecordingVisibility>(decoder, QStringLiteral("visibility"));
    p.teamId = decoder.optional<QString>(QStringLiteral("teamId"));
    p.owner = decoder.optional<QString>(QStringLiteral("owner"));
    p.source = decoder.optional<AppSource>(QStringLiteral("source"));
    return p;
}

// ---- Identifiers ---------------------------------------------------------------------------------

bool isLocal(ClientTranscriptionEngine engine)
{
    using E = ClientTranscriptionEngine;
    // Lists the engines one by one, so a constant added to the enum counts as not local until it
    // is named here.
    return engine == E::whisperTiny || engine == E::whisperBase || engine == E::whisperSmall
            || engine == E::whisperMedium || engine == E::appleSpeech || engine == E::appleDictation;
}

bool isServer(ClientTranscriptionEngine engine)
{
    using E = ClientTranscriptionEngine;
    return engine == E::openai || engine == E::elevenlabs || engine == E::mistral;
}

QString displayName(ReanalysisReason reason)
{
    // There is no default label, so compilers that check enum switches can point out a constant
    // without a case. The return after the switch serves other as well as any such constant.
    switch (reason) {
    case ReanalysisReason::wrong_language: return QStringLiteral("Wrong language");
    case ReanalysisReason::poor_quality: return QStringLiteral("Poor quality");
    case ReanalysisReason::speaker_errors: return QStringLiteral("Speaker errors");
    case ReanalysisReason::other: break;
    }
    return QStringLiteral("Other");
}

QString emoji(ReanalysisReason reason)
{
    // Built like displayName, with the speech balloon as the fallback. Each of these symbols lies
    // above U+FFFF and takes two UTF-16 units, so the returned QString has size 2, not 1.
    switch (reason) {
    case ReanalysisReason::wrong_language: return QStringLiteral("\U0001F310");
    case ReanalysisReason::poor_quality: return QStringLiteral("\U0001F4DD");
    case ReanalysisReason::speaker_errors: return QStringLiteral("\U0001F3A4");
    case ReanalysisReason::other: break;
    }
    return QStringLiteral("\U0001F4AC");
}

} // namespace murvane::Authorized
