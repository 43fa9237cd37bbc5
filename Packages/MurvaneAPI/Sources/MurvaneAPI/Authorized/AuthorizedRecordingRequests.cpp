// Encoding of the recordings API's request bodies.
#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"

namespace murvane::Authorized {

// Turns the request structs into JSON values and reads the on-device transcript back with the same
// keys. Mandatory fields go straight into a QJsonObject, while optional ones pass through
// json::put, putRaw or an explicit test. Keys are spelled out field by field and some differ from
// the member names, so renaming a member must leave its key alone. QJsonObject sorts its keys
// itself, which makes the order of the insertions irrelevant to the output. relabeled() stands
// apart: it edits speaker data and returns a changed copy, ready to be encoded.
QJsonValue RecordingVisibilityReq::encode() const
{
    QJsonObject object{{QStringLiteral("visibility"), rawValue(visibility)}};
    json::put(object, QStringLiteral("teamId"), teamId);
    return object;
}

QJsonValue UpdateRecordingRequest::Speaker::encode() const
{
    return QJsonObject{{QStringLiteral("speakerId"), speakerId}, {QStringLiteral("name"), name}};
}

QJsonValue UpdateRecordingRequest::SpeakingChunk::encode() const
{
    return QJsonObject{{QStringLiteral("chunkId"), chunkId}, {QStringLiteral("speakerId"), speakerId}};
}

// The keys repeat the member names exactly, including `templateId`, which CreateRecordingReq
// spells `template_id`.
QJsonValue UpdateRecordingRequest::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("title"), title);
    json::put(object, QStringLiteral("starred"), starred);
    json::put(object, QStringLiteral("deleteItems"), deleteItems);
    json::put(object, QStringLiteral("recoverItems"), recoverItems);
    json::put(object, QStringLiteral("speaker"), speaker);
    json::put(object, QStringLiteral("speakingChunk"), speakingChunk);
    json::put(object, QStringLiteral("addTag"), addTag);
    json::put(object, QStringLiteral("removeTag"), removeTag);
    json::put(object, QStringLiteral("setFolderId"), setFolderId);
    json::put(object, QStringLiteral("unsetFolderId"), unsetFolderId);
    json::put(object, QStringLiteral("deleteBlockId"), deleteBlockId);
    // A nested request with a `visibility` key of its own, so the level ends up one step deeper
    // than the name suggests: visibility, then visibility again, with teamId beside the inner one.
    json::put(object, QStringLiteral("visibility"), visibility);
    json::put(object, QStringLiteral("templateId"), templateId);
    return object;
}

// Four keys are required: id, text, channel and time. The start and end times may be missing, so
// `time` is the one position that a decoded segment is sure to have.
OndeviceTranscript::Segment OndeviceTranscript::Segment::decode(const json::Decoder &decoder)
{
    Segment segment;
    segment.id = decoder.required<QString>(QStringLiteral("id"));
    segment.text = decoder.required<QString>(QStringLiteral("text"));
    segment.channel = requiredEnum<AudioChannel>(decoder, QStringLiteral("channel"));
    segment.startTime = decoder.optional<double>(QStringLiteral("startTime"));
    segment.endTime = decoder.optional<double>(QStringLiteral("endTime"));
    segment.language = optionalEnum<ApiLang>(decoder, QStringLiteral("language"));
    segment.time = decoder.required<double>(QStringLiteral("time"));
    segment.words = decoder.optional<QString>(QStringLiteral("words"));
    return segment;
}

// Mirrors decode() with the same eight keys. A field added to one side has to be added to the
// other, or a segment that is encoded and decoded again no longer equals the original.
QJsonValue OndeviceTranscript::Segment::encode() const
{
    QJsonObject object{
            {QStringLiteral("id"), id}, {QStringLiteral("text"), text}, {QStringLiteral("channel"), rawValue(channel)}};
    json::put(object, QStringLiteral("startTime"), startTime);
    json::put(object, QStringLiteral("endTime"), endTime);
    putRaw(object, QStringLiteral("language"), language);
    // Inserted without a test, so a time of 0 is written as 0 and the key that decode() requires
    // is present.
    object.insert(QStringLiteral("time"), time);
    json::put(object, QStringLiteral("words"), words);
    return object;
}

OndeviceTranscript::Diarization::Speaker OndeviceTranscript::Diarization::Speaker::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("speakerId")), decoder.required<QString>(QStringLiteral("name"))};
}

QJsonValue OndeviceTranscript::Diarization::Speaker::encode() const
{
    return QJsonObject{{QStringLiteral("speakerId"), speakerId}, {QStringLiteral("name"), name}};
}

OndeviceTranscript::Diarization::DiarizationSegment
OndeviceTranscript::Diarization::DiarizationSegment::decode(const json::Decoder &decoder)
{
    // Filled by position in the order of declaration: speakerId "s1", startTime 1.5 and endTime 4
    // give {s1, 1.5, 4}.
    return {decoder.required<QString>(QStringLiteral("speakerId")),
            decoder.required<double>(QStringLiteral("startTime")), decoder.required<double>(QStringLiteral("endTime"))};
}

QJsonValue OndeviceTranscript::Diarization::DiarizationSegment::encode() const
{
    return QJsonObject{{QStringLiteral("speakerId"), speakerId},
                       {QStringLiteral("startTime"), startTime},
                       {QStringLiteral("endTime"), endTime}};
}

OndeviceTranscript::Diarization OndeviceTranscript::Diarization::decode(const json::Decoder &decoder)
{
    return {optionalList<Speaker>(decoder, QStringLiteral("speakers")),
            optionalList<DiarizationSegment>(decoder, QStringLiteral("segments"))};
}

QJsonValue OndeviceTranscript::Diarization::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("speakers"), speakers);
    json::put(object, QStringLiteral("segments"), segments);
    return object;
}

// None of the seven keys is required at this level. Strictness begins inside the lists, where for
// example a segment needs its id, text, channel and time.
OndeviceTranscript OndeviceTranscript::decode(const json::Decoder &decoder)
{
    OndeviceTranscript transcript;
    transcript.engine = decoder.optional<QString>(QStringLiteral("engine"));
    transcript.language = optionalEnum<ApiLang>(decoder, QStringLiteral("language"));
    transcript.segments = optionalList<Segment>(decoder, QStringLiteral("segments"));
    transcript.diarization = decoder.optional<Diarization>(QStringLiteral("diarization"));
    transcript.blocks = optionalList<MurvaneAnalysis::Block>(decoder, QStringLiteral("blocks"));
    // This list holds MurvaneAnalysis::Speaker values and accompanies `blocks`. The list of the
    // same name inside `diarization` holds a different Speaker type; the two are read separately
    // and not merged.
    transcript.speakers = optionalList<MurvaneAnalysis::Speaker>(decoder, QStringLiteral("speakers"));
    transcript.transcriptionComplete = decoder.optional<bool>(QStringLiteral("transcriptionComplete"));
    return transcript;
}

QJsonValue OndeviceTranscript::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("engine"), engine);
    putRaw(object, QStringLiteral("language"), language);
    json::put(object, QStringLiteral("segments"), segments);
    json::put(object, QStringLiteral("diarization"), diarization);
    json::put(object, QStringLiteral("blocks"), blocks);
    json::put(object, QStringLiteral("speakers"), speakers);
    json::put(object, QStringLiteral("transcriptionComplete"), transcriptionComplete);
    return object;
}

// Five keys are written for every chunk whatever their value: duration, timestamp, chunkDuration,
// index and isLast. An index of 0 or an isLast of false therefore appears in the body instead of
// being left out.
QJsonValue UploadRecordingReq::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("duration"), duration);
    // A double holds whole numbers exactly up to 2^53, which is 9007199254740992; a timestamp
    // beyond that would be rounded.
    object.insert(QStringLiteral("timestamp"), double(timestamp));
    object.insert(QStringLiteral("chunkDuration"), chunkDuration);
    object.insert(QStringLiteral("index"), index);
    json::put(object, QStringLiteral("device"), device);
    object.insert(QStringLiteral("isLast"), isLast);
    // Calls encode() directly in order to choose the date form. The start becomes a number here,
    // so one minute into 2001 is written as 60, whereas CreateRecordingReq sends the same struct
    // with ISO 8601 dates.
    if (calendar)
        object.insert(QStringLiteral("calendar"), calendar->encode(DateEncoding::referenceDateSeconds));
    // QJsonValue has no constructor for quint32, and the int, qint64 and double ones would be
    // ambiguous, hence the cast. A double holds each quint32 exactly, up to 4294967295.
    if (bitRate)
        object.insert(QStringLiteral("bitRate"), double(*bitRate));
    json::put(object, QStringLiteral("sampleRate"), sampleRate);
    json::put(object, QStringLiteral("ondeviceTranscript"), ondeviceTranscript);
    return object;
}

// Multi-word keys are snake_case here: chipFamily goes out as `chip_family` and ramGb as `ram_gb`.
QJsonValue DeviceSpecs::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("arch"), arch);
    json::put(object, QStringLiteral("chip_family"), chipFamily);
    json::put(object, QStringLiteral("model"), model);
    json::put(object, QStringLiteral("ram_gb"), ramGb);
    json::put(object, QStringLiteral("os_version"), osVersion);
    // Not an optional, so it is inserted without a test, for an empty list as well.
    object.insert(QStringLiteral("resident_models"), json::encodeValue(residentModels));
    return object;
}

// The mixed key styles belong to the format: `transcription_engine` and `template_id` stand beside
// `audioMime`. Making them uniform would change the body.
QJsonValue CreateRecordingReq::encode() const
{
    QJsonObject object{{QStringLiteral("type"), rawValue(type)}};
    // Without a calendar the key is left out; with one, the dates take the default form of
    // CalendarMetadata::encode().
    if (calendar)
        object.insert(QStringLiteral("calendar"), calendar->encode());
    putRaw(object, QStringLiteral("transcription_engine"), transcriptionEngine);
    json::put(object, QStringLiteral("audioMime"), audioMime);
    json::put(object, QStringLiteral("device"), device);
    json::put(object, QStringLiteral("template_id"), templateId);
    return object;
}

// Gives the inner object alone, as the other providers do; ExportTaskReq::encode() puts it under
// the provider's key.
QJsonValue ExportTaskReq::Asana::encode() const
{
    return QJsonObject{{QStringLiteral("workspace_gid"), workspace_gid}};
}

QJsonValue ExportTaskReq::Jira::encode() const
{
    return QJsonObject{{QStringLiteral("project_id"), project_id}, {QStringLiteral("issue_type_id"), issue_type_id}};
}

QJsonValue ExportTaskReq::Todoist::encode() const
{
    return QJsonObject{{QStringLiteral("project_id"), project_id}};
}

QJsonValue ExportTaskReq::Clickup::encode() const
{
    return QJsonObject{{QStringLiteral("list_id"), list_id}};
}

// In `task_id(std::move(task_id))` the outer name is the member and the inner one the parameter.
// The parameter `provider` is stored as `integration`. Callers pass providerData before connector,
// while the members are declared the other way round.
ExportTaskReq::ExportTaskReq(QString provider, QString task_id, std::shared_ptr<const ProviderData> providerData,
                             std::optional<QString> connector)
    : integration(std::move(provider))
    , task_id(std::move(task_id))
    , connector(std::move(connector))
    , providerData(std::move(providerData))
{
}

// The nested key comes from providerData and not from `integration`, so the caller has to pair the
// two. Integration "jira", task "t1" and Jira("P1", "7") give integration: jira, task_id: t1 and
// jira: {project_id: P1, issue_type_id: 7}.
QJsonValue ExportTaskReq::encode() const
{
    QJsonObject object{{QStringLiteral("integration"), integration}, {QStringLiteral("task_id"), task_id}};
    json::put(object, QStringLiteral("connector"), connector);
    // A null pointer is a valid state and the constructor's default; the body then has no provider
    // object.
    if (providerData)
        object.insert(providerData->encodingKey(), providerData->encode());
    return object;
}

QJsonValue FullAudioUploadedReq::encode() const
{
    return QJsonObject{{QStringLiteral("duration"), duration}};
}

QJsonValue ReanalyseTranscriptionReq::encode() const
{
    QJsonObject object;
    putRaw(object, QStringLiteral("language"), language);
    json::put(object, QStringLiteral("reason"), reason);
    json::put(object, QStringLiteral("expected_speakers"), expected_speakers);
    return object;
}

// deleteSources is written in both cases, so keeping the sources is stated as false and not by a
// missing key.
QJsonValue MergeRecordingsReq::encode() const
{
    return QJsonObject{{QStringLiteral("recordingIds"), json::encodeValue(recordingIds)},
                       {QStringLiteral("deleteSources"), deleteSources}};
}

// A language can be given inside the transcript and again beside it. They are separate fields, and
// nothing here copies one to the other.
QJsonValue SubmitImportTranscriptReq::encode() const
{
    QJsonObject object{{QStringLiteral("transcript"), transcript.encode()}};
    json::put(object, QStringLiteral("title"), title);
    putRaw(object, QStringLiteral("language"), language);
    json::put(object, QStringLiteral("duration"), duration);
    return object;
}

QJsonValue SubmitDiarizationRequest::Speaker::encode() const
{
    return QJsonObject{{QStringLiteral("speakerId"), speakerId}, {QStringLiteral("name"), name}};
}

QJsonValue SubmitDiarizationRequest::Segment::encode() const
{
    return QJsonObject{{QStringLiteral("speakerId"), speakerId},
                       {QStringLiteral("startTime"), startTime},
                       {QStringLiteral("endTime"), endTime}};
}

// With speakers S1, S2 and S3, names {S1: "Host"} and mergeInto {S3: S1}, the result lists S1 as
// "Host" and S2 unchanged, and the segments of S3 now belong to S1. Ids found in neither map stay
// as they are.
SubmitDiarizationRequest SubmitDiarizationRequest::relabeled(const QHash<QString, QString> &names,
                                                             const QHash<QString, QString> &mergeInto) const
{
    // Starting from a full copy carries qualityScore, both speaker counts and lowConfidence over
    // unchanged.
    SubmitDiarizationRequest result = *this;
    result.speakers.clear();
    // Reads this object's list, since the copy's list was just cleared. Each speaker is taken by
    // value, so renaming it leaves the source alone.
    for (Speaker speaker : speakers) {
        // Tested before the names, so a name given for a speaker that is merged away is dropped
        // with it.
        if (mergeInto.contains(speaker.speakerId))
            continue;
        if (names.contains(speaker.speakerId))
            speaker.name = names.value(speaker.speakerId);
        result.speakers.append(speaker);
    }
    // Each segment is looked up once and the target is not looked up again, so mergeInto has to
    // map straight to ids that remain in the speaker list.
    for (Segment &segment : result.segments) {
        if (mergeInto.contains(segment.speakerId))
            segment.speakerId = mergeInto.value(segment.speakerId);
    }
    return result;
}

// Both lists are written even when empty; the quality figures are optional.
QJsonValue SubmitDiarizationRequest::encode() const
{
    QJsonObject object{{QStringLiteral("speakers"), json::encodeValue(speakers)},
                       {QStringLiteral("segments"), json::encodeValue(segments)}};
    json::put(object, QStringLiteral("qualityScore"), qualityScore);
    json::put(object, QStringLiteral("requestedSpeakers"), requestedSpeakers);
    json::put(object, QStringLiteral("achievedSpeakers"), achievedSpeakers);
    json::put(object, QStringLiteral("lowConfidence"), lowConfidence);
    return object;
}

} // namespace murvane::Authorized
