// The bodies that the recordings API sends: recording changes, the on-device transcript, the chunk
// upload's JSON part, recording creation, task export and the smaller bodies.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"

namespace murvane::Authorized {

// Each request body is a plain struct that a caller fills and then turns into JSON with encode().
// std::optional marks the fields that may be left unset, while plain members start from a default.
// OndeviceTranscript can also be decoded, and it is embedded in both the chunk upload and the
// transcript import. ExportTaskReq is built through a constructor and holds its provider part
// behind a polymorphic pointer. SubmitDiarizationRequest offers relabeled(), to be called before
// encode() when speakers were renamed or merged.
struct RecordingVisibilityReq
{
    RecordingVisibility visibility = RecordingVisibility::private_;
    std::optional<QString> teamId;
    QJsonValue encode() const;
};

// A set of changes: everything but the id starts unset, and the caller fills in what should
// change. For `starred`, an optional holding false is a change to false and not the same as
// leaving it unset.
struct UpdateRecordingRequest
{
    struct Speaker
    {
        QString speakerId;
        QString name;
        QJsonValue encode() const;
    };
    struct SpeakingChunk
    {
        QString chunkId;
        QString speakerId;
        QJsonValue encode() const;
    };

    QString id; // forms the path; never part of the body
    std::optional<QString> title;
    std::optional<bool> starred;
    std::optional<QStringList> deleteItems;
    std::optional<QStringList> recoverItems;
    std::optional<Speaker> speaker;
    std::optional<SpeakingChunk> speakingChunk;
    std::optional<QString> addTag;
    std::optional<QString> removeTag;
    // Setting and unsetting the folder are two fields, because an unset setFolderId already stands
    // for "no change". The struct does not rule out filling both, so the caller picks one.
    std::optional<QString> setFolderId;
    std::optional<bool> unsetFolderId;
    std::optional<QString> deleteBlockId;
    std::optional<RecordingVisibilityReq> visibility;
    std::optional<QString> templateId;

    QJsonValue encode() const;
};

struct OndeviceTranscript
{
    struct Segment
    {
        QString id;
        QString text;
        // The default serves segments built in code; decode() requires the key and replaces it.
        AudioChannel channel = AudioChannel::microphone;
        std::optional<double> startTime;
        std::optional<double> endTime;
        std::optional<ApiLang> language;
        double time = 0;
        std::optional<QString> words;

        static Segment decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Segment &, const Segment &) = default;
    };

    struct Diarization
    {
        // Keep the member order: decode() fills this struct by position, and with two QStrings a
        // swap would still compile while exchanging id and name.
        struct Speaker
        {
            QString speakerId;
            QString name;
            static Speaker decode(const json::Decoder &decoder);
            QJsonValue encode() const;
            friend bool operator==(const Speaker &, const Speaker &) = default;
        };
        // Filled by position as well, so startTime has to stay ahead of endTime; both are doubles
        // and the compiler would not notice a swap.
        struct DiarizationSegment
        {
            QString speakerId;
            double startTime = 0;
            double endTime = 0;
            static DiarizationSegment decode(const json::Decoder &decoder);
            QJsonValue encode() const;
            friend bool operator==(const DiarizationSegment &, const DiarizationSegment &) = default;
        };

        std::optional<QList<Speaker>> speakers;
        std::optional<QList<DiarizationSegment>> segments;

        static Diarization decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Diarization &, const Diarization &) = default;
    };

    std::optional<QString> engine;
    std::optional<ApiLang> language;
    // Absent and empty are different states and compare unequal, so a transcript with an empty
    // segment list does not equal one without a list.
    std::optional<QList<Segment>> segments;
    std::optional<Diarization> diarization;
    std::optional<QList<MurvaneAnalysis::Block>> blocks;
    std::optional<QList<MurvaneAnalysis::Speaker>> speakers;
    std::optional<bool> transcriptionComplete;

    static OndeviceTranscript decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const OndeviceTranscript &, const OndeviceTranscript &) = default;
};

// The JSON part of a chunk upload; its calendar start is written as seconds since 2001.
struct UploadRecordingReq
{
    QString rid; // kept for the caller; not encoded
    double duration = 0;
    qint64 timestamp = 0;
    double chunkDuration = 0;
    int index = 0;
    std::optional<QString> device;
    // Starts false, so the sender has to set it on the final chunk.
    bool isLast = false;
    std::optional<CalendarMetadata> calendar;
    std::optional<quint32> bitRate;
    std::optional<int> sampleRate;
    std::optional<OndeviceTranscript> ondeviceTranscript;

    QJsonValue encode() const;
};

struct DeviceSpecs
{
    std::optional<QString> arch;
    std::optional<QString> chipFamily;
    std::optional<QString> model;
    std::optional<int> ramGb;
    std::optional<QString> osVersion;
    QStringList residentModels;

    QJsonValue encode() const;
    friend bool operator==(const DeviceSpecs &, const DeviceSpecs &) = default;
};

struct CreateRecordingReq
{
    // Starts as `general`; a recording of another type has to set this before encoding.
    RecordingType type = RecordingType::general;
    std::optional<CalendarMetadata> calendar;
    std::optional<ClientTranscriptionEngine> transcriptionEngine;
    std::optional<QString> audioMime;
    std::optional<DeviceSpecs> device;
    std::optional<QString> templateId;

    QJsonValue encode() const;
};

struct ExportTaskReq
{
    // Provider-specific task data, nested under its own key.
    struct ProviderData
    {
        // Virtual so that deleting a provider through a ProviderData pointer also runs the derived
        // destructor and releases its strings.
        virtual ~ProviderData() = default;
        // Names the key under which ExportTaskReq::encode() inserts the result of encode(). A new
        // provider derives from ProviderData and overrides both; ExportTaskReq itself needs no
        // change.
        virtual QString encodingKey() const = 0;
        virtual QJsonValue encode() const = 0;
    };
    struct Asana : ProviderData
    {
        QString workspace_gid;
        explicit Asana(QString workspace_gid)
            : workspace_gid(std::move(workspace_gid))
        {
        }
        QString encodingKey() const override { return QStringLiteral("asana"); }
        QJsonValue encode() const override;
    };
    struct Jira : ProviderData
    {
        QString project_id;
        QString issue_type_id;
        // Takes two QStrings in a row, the project first and the issue type second; the compiler
        // cannot tell them apart.
        Jira(QString project_id, QString issue_type_id)
            : project_id(std::move(project_id))
            , issue_type_id(std::move(issue_type_id))
        {
        }
        QString encodingKey() const override { return QStringLiteral("jira"); }
        QJsonValue encode() const override;
    };
    struct Todoist : ProviderData
    {
        QString project_id;
        explicit Todoist(QString project_id)
            : project_id(std::move(project_id))
        {
        }
        QString encodingKey() const override { return QStringLiteral("todoist"); }
        QJsonValue encode() const override;
    };
    struct Clickup : ProviderData
    {
        QString list_id;
        explicit Clickup(QString list_id)
            : list_id(std::move(list_id))
        {
        }
        QString encodingKey() const override { return QStringLiteral("clickup"); }
        QJsonValue encode() const override;
    };

    // Leaving out the last two arguments gives a null providerData and no connector. To pass a
    // connector alone, give {} for providerData first.
    ExportTaskReq(QString provider, QString task_id, std::shared_ptr<const ProviderData> providerData = {},
                  std::optional<QString> connector = {});

    QString integration;
    QString task_id;
    std::optional<QString> connector;
    // Copies of the request share one provider object through this pointer. It is const, so no
    // copy can change it for the others.
    std::shared_ptr<const ProviderData> providerData;

    QJsonValue encode() const;
};

struct FullAudioUploadedReq
{
    double duration = 0;
    QJsonValue encode() const;
};

struct ReanalyseTranscriptionReq
{
    std::optional<ApiLang> language;
    std::optional<QString> reason;
    std::optional<int> expected_speakers;
    QJsonValue encode() const;
};

struct MergeRecordingsReq
{
    QStringList recordingIds;
    // Starts false, so deleting the sources has to be asked for explicitly.
    bool deleteSources = false;
    QJsonValue encode() const;
};

struct SubmitImportTranscriptReq
{
    // Held by value, so it is part of the body even when none of its fields are set.
    OndeviceTranscript transcript;
    std::optional<QString> title;
    std::optional<ApiLang> language;
    std::optional<double> duration;
    QJsonValue encode() const;
};

// Close in shape to OndeviceTranscript::Diarization, but both lists are mandatory here and quality
// figures are added. The two types do not convert into each other, nor do their speakers and
// segments, so values have to be copied field by field.
struct SubmitDiarizationRequest
{
    struct Speaker
    {
        QString speakerId;
        QString name;
        QJsonValue encode() const;
        friend bool operator==(const Speaker &, const Speaker &) = default;
    };
    struct Segment
    {
        QString speakerId;
        double startTime = 0;
        double endTime = 0;
        QJsonValue encode() const;
        friend bool operator==(const Segment &, const Segment &) = default;
    };

    // Segments refer to these entries by speakerId, and nothing checks that the id exists. Code
    // that removes a speaker has to redirect its segments too, as relabeled() does.
    QList<Speaker> speakers;
    QList<Segment> segments;
    std::optional<double> qualityScore;
    std::optional<int> requestedSpeakers;
    std::optional<int> achievedSpeakers;
    std::optional<bool> lowConfidence;

    // Names applied and merged speakers folded into their targets.
    SubmitDiarizationRequest relabeled(const QHash<QString, QString> &names,
                                       const QHash<QString, QString> &mergeInto) const;
    QJsonValue encode() const;
    friend bool operator==(const SubmitDiarizationRequest &, const SubmitDiarizationRequest &) = default;
};

// Encodes to the same single `text` key as UpdateNoteRequest but is a distinct type, so one cannot
// be passed where the other is expected.
struct CreateNoteRequest
{
    QString text;
    QJsonValue encode() const { return QJsonObject{{QStringLiteral("text"), text}}; }
};

// An empty text is encoded as an empty string and not rejected here.
struct UpdateNoteRequest
{
    QString text;
    QJsonValue encode() const { return QJsonObject{{QStringLiteral("text"), text}}; }
};

} // namespace murvane::Authorized
