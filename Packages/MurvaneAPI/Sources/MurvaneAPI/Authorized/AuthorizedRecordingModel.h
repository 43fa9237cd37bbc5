// A recording as the backend returns it, its processing progress, and the short form of the
// list endpoints.
#pragma once

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/BoxedOptional.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingIdentifiers.h"
#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneAPI/Authorized/TemplateKind.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneFeatureFlags/Authorized/AIEngine.h"

namespace murvane {

namespace Authorized {

// Plain value types carry a recording between JSON and the rest of the program: static decode
// members build a value from a Decoder, and encode members, where a type has one, write it back.
// MurvaneRecording is the full record and RecordingPreview the list entry; both embed the same
// RecordingProgress, so questions about progress are answered by one set of methods. That progress
// holds three StageState values, each with its own status, error and optional re-analysis. The
// tables at the end, outside the Authorized namespace, pair the enumerators that travel as JSON
// with their strings.
enum class RecordingType {
    initial,
    general,
    autostart,
    reminder,
    notification,
    link,
    calendar,
    import,
    merge,
    unknown
};
// `other` is an ordinary value with its own string, not a table fallback as RecordingType::unknown
// is; meetingPlatform() is what turns an unlisted provider name into it. A new platform needs an
// enumerator here and a row in the table at the end.
enum class MeetingPlatform { around, bluejeans, google, jitsi, skype, teams, webex, whereby, workplace, zoom, other };

// The platform of a conferencing provider's name: lower-cased exact match, else `other`.
MeetingPlatform meetingPlatform(const std::optional<QString> &name);

struct CalendarMetadata
{
    std::optional<QString> eventId;
    std::optional<QString> recurringEventId;
    QString title;
    // Starts as `other` and cannot be absent, whereas RecordingPreview keeps an optional platform
    // and can tell "none given" from `other`.
    MeetingPlatform platform = MeetingPlatform::other;
    std::optional<QString> content;
    // An absent list and an empty list are different values and compare unequal.
    std::optional<QStringList> participants;
    std::optional<QDateTime> start;

    // Lenient field by field; only a value that is not an object fails.
    static CalendarMetadata decode(const json::Decoder &decoder);
    // The caller picks the date form: CreateRecordingReq takes the ISO 8601 default,
    // UploadRecordingReq asks for referenceDateSeconds. Changing the default changes the bodies of
    // callers that pass nothing.
    QJsonValue encode(DateEncoding dates = DateEncoding::iso8601) const;
    friend bool operator==(const CalendarMetadata &, const CalendarMetadata &) = default;
};

// Unlike CalendarMetadata it has no optional fields, so none of them can record that a value was
// absent; an empty string, an empty list or `other` is all a reader sees.
struct RecordingEventResponse
{
    QString id;
    QString title;
    MeetingPlatform vc = MeetingPlatform::other;
    QStringList participants;

    static RecordingEventResponse decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const RecordingEventResponse &, const RecordingEventResponse &) = default;
};

struct MurvaneRecording
{
    struct StageError
    {
        QString code;
        QString message;
        // Starts false, so an error built in code counts as not retryable until this is set.
        bool retryable = false;

        static StageError decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const StageError &, const StageError &) = default;
    };

    // Declared at this level because StageState and ReanalysisState share it. `unknown` is the
    // fallback of its string table, so code that switches on a status has to handle it beside the
    // five real ones.
    enum class StageStatus { notStarted, inFlight, completed, failed, skipped, unknown };

    // A repeated run of a stage, tracked beside the first one with its own status and pct. A stage
    // can therefore be `completed` and at the same time hold a re-analysis that is `inFlight`;
    // look at both before calling a stage idle.
    struct ReanalysisState
    {
        StageStatus status = StageStatus::notStarted;
        qint64 pct = 0;
        // A plain optional is enough here: StageState boxes the whole ReanalysisState, so this
        // error adds nothing to stages without a re-analysis.
        std::optional<StageError> error;
        std::optional<QString> attemptId;
        std::optional<QString> reason;
        std::optional<QDateTime> submittedAt;

        static ReanalysisState decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const ReanalysisState &, const ReanalysisState &) = default;
    };

    struct StageState
    {
        using Status = StageStatus;

        Status status = Status::notStarted;
        qint64 pct = 0;
        // Errors and re-analyses are rare: boxed, so that the list entries of thousands of
        // recordings stay small while they are absent.
        BoxedOptional<StageError> error;
        std::optional<QDateTime> updatedAt;
        BoxedOptional<ReanalysisState> reanalysis;

        // Takes a bare status and needs no object, so it can be asked about a ReanalysisState as
        // well.
        static bool isTerminal(Status status);
        // A copy with a fresh in-flight re-analysis.
        StageState markingReanalysing() const;
        bool isReanalysing() const;

        static StageState decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        // Compares updatedAt too: two states that differ only in their update time are unequal,
        // which matters to code that uses equality to detect a change.
        friend bool operator==(const StageState &, const StageState &) = default;
    };

    // The const questions below have only the three stages to work from. No overall status,
    // percentage or banner is stored, so replacing a stage changes the answers at once and there
    // is nothing else to keep in step.
    struct RecordingProgress
    {
        // Derived by bannerState() and not held in a field. It has no string table below, so it is
        // not part of the JSON.
        enum class BannerState { uploading, uploadFailed, transcribing, analysing, processing, failed, done };

        // A default-constructed progress has its three stages at `notStarted` with pct 0;
        // allCompleted() supplies the value for the opposite end.
        StageState recording;
        StageState transcript;
        StageState summary;

        bool isCompleted() const;
        bool isProcessing() const;
        bool isRetiredAfterCleanup() const;
        bool pipelineStoppedEarly() const;
        bool isTranscriptReanalysing() const;
        bool isTranscriptReanalysisFailed() const;
        bool isSummaryReanalysing() const;
        bool hasError() const;
        qint64 pct() const;
        // Converts the boxed error to a plain optional and returns it by value, so the caller's
        // copy stays valid after this progress is changed or destroyed.
        std::optional<StageError> transcribeError() const { return transcript.error; }
        std::optional<StageError> summarizeError() const { return summary.error; }
        std::optional<StageError> primaryError() const;
        BannerState bannerState() const;

        static RecordingProgress allCompleted();
        // Const, like markingSummaryReanalysing(): the change is in the returned progress, so a
        // call whose result is not stored has no effect.
        RecordingProgress markingTranscriptReanalysing() const;
        RecordingProgress markingSummaryReanalysing() const;

        static RecordingProgress decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const RecordingProgress &, const RecordingProgress &) = default;
    };

    struct AudioInfo
    {
        std::optional<QUrl> link;
        double duration = 0;
        // Has three states: absent, false and true. Test the contained value, for example with
        // value_or(false), because an optional that holds false still converts to true in a
        // condition.
        std::optional<bool> isDeleted;
        std::optional<QDateTime> expirationTime;

        static AudioInfo decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const AudioInfo &, const AudioInfo &) = default;
    };

    struct Transcript
    {
        // Has no fallback enumerator, unlike StageStatus: a string other than `local` or `server`
        // has no value of its own here.
        enum class Engine { local, server };

        QList<MurvaneAnalysis::Block> blocks;
        std::optional<QList<MurvaneAnalysis::Speaker>> speakers;
        std::optional<ApiLang> language;
        std::optional<Engine> engine;
        std::optional<ClientTranscriptionEngine> resolvedEngine;

        static Transcript decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Transcript &, const Transcript &) = default;
    };

    // Transcript, Summary and Notes hold their content in the same Block type, so code that walks
    // blocks can serve the three of them.
    struct Summary
    {
        QList<MurvaneAnalysis::Block> blocks;
        std::optional<SummaryLength> length;
        std::optional<ApiLang> language;
        std::optional<TemplateKind> kind;
        std::optional<AIEngine> engine;

        static Summary decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Summary &, const Summary &) = default;
    };

    struct Notes
    {
        QList<MurvaneAnalysis::Block> blocks;

        static Notes decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Notes &, const Notes &) = default;
    };

    // MurvaneRecording holds this struct as the optional `connections`, and each link inside is
    // optional again, so both levels have to be checked before a link is read.
    struct IntegrationLinks
    {
        std::optional<QUrl> notionLink;
        std::optional<QUrl> miroLink;
        std::optional<QUrl> docsLink;
        std::optional<QUrl> googleDriveLink;
        std::optional<QUrl> confluenceLink;

        static IntegrationLinks decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const IntegrationLinks &, const IntegrationLinks &) = default;
    };

    QString id;
    int version = 0;
    std::optional<QStringList> tags;
    RecordingProgress progress;
    std::optional<QString> title;
    // A default-constructed QDateTime is invalid, so a recording built in code needs its time set
    // before anything sorts by it or shows it.
    QDateTime time;
    std::optional<AudioInfo> audio;
    std::optional<QUrl> webLink;
    std::optional<RecordingEventResponse> event;
    std::optional<CalendarMetadata> calendar;
    // Nothing in the struct ties the transcript, summary or notes to a completed stage. Test the
    // optional itself before reading it, not just the progress.
    std::optional<Transcript> transcript;
    std::optional<Summary> summary;
    std::optional<Notes> notes;
    std::optional<QMap<QString, QString>> debugValues;
    std::optional<IntegrationLinks> connections;
    // Who else sees the recording; an unknown level reads as absent.
    std::optional<RecordingVisibility> visibility;
    std::optional<QString> folderId;
    std::optional<QString> templateId;
    std::optional<bool> starred;
    // Held as text, as is uploadFullAudioLink, while webLink is a QUrl; a caller that needs a URL
    // has to convert it.
    std::optional<QString> uploadMediaLink;
    std::optional<QString> uploadFullAudioLink;
    std::optional<QString> owner;
    std::optional<AppSource> source;

    static MurvaneRecording decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const MurvaneRecording &, const MurvaneRecording &) = default;
};

// One entry of the recording lists.
struct RecordingPreview
{
    QString id;
    QDateTime time;
    int version = 0;
    std::optional<QStringList> tags;
    // The same type as in the full recording, so a list row and the opened recording answer
    // progress questions by the same rules.
    MurvaneRecording::RecordingProgress progress;
    double duration = 0;
    std::optional<QString> title;
    std::optional<QString> preview;
    // Absent and 0 differ: 0 is a count that was given, absent means there was none. The same goes
    // for tasks and participants.
    std::optional<int> topics;
    std::optional<int> tasks;
    std::optional<ApiLang> lang;
    std::optional<MeetingPlatform> platform;
    std::optional<int> participants;
    std::optional<QString> folderId;
    std::optional<bool> starred;
    std::optional<RecordingVisibility> visibility;
    std::optional<QString> teamId;
    std::optional<QString> owner;
    std::optional<AppSource> source;

    // There is no encode() beside it: list entries are read and not sent back.
    static RecordingPreview decode(const json::Decoder &decoder);
    // The entry read straight from its JSON text, as decode() reads it from the parsed entry, for
    // the entries of a long list (thousands, each decoded member by member otherwise). Nothing when
    // the text holds anything it does not read as plainly as the parser would (escapes, numbers
    // the parser might round otherwise, members of another kind, a member given twice, progress
    // with stage errors or re-analyses, a value that would not decode): decode() then gives the
    // value or the error.
    static std::optional<RecordingPreview> decodeText(QByteArrayView text);
    // Covers the fields one by one, with durations compared exactly, so it can confirm that
    // decodeText() and decode() give the same entry for the same text.
    friend bool operator==(const RecordingPreview &, const RecordingPreview &) = default;
};

} // namespace Authorized

// Two table forms are used: the one with a fallback also names the value for strings that are not
// listed. The strings are the wire format, so an enumerator may be renamed as long as its string
// stays; StageStatus::inFlight, for instance, travels as `in_flight`.
MURVANE_ENUM_TABLE_WITH_FALLBACK(
        Authorized::RecordingType, Authorized::RecordingType::unknown, {Authorized::RecordingType::initial, "initial"},
        {Authorized::RecordingType::general, "general"}, {Authorized::RecordingType::autostart, "autostart"},
        {Authorized::RecordingType::reminder, "reminder"}, {Authorized::RecordingType::notification, "notification"},
        {Authorized::RecordingType::link, "link"}, {Authorized::RecordingType::calendar, "calendar"},
        {Authorized::RecordingType::import, "import"}, {Authorized::RecordingType::merge, "merge"},
        {Authorized::RecordingType::unknown, "unknown"})
MURVANE_ENUM_TABLE(Authorized::MeetingPlatform, {Authorized::MeetingPlatform::around, "around"},
                   {Authorized::MeetingPlatform::bluejeans, "bluejeans"},
                   {Authorized::MeetingPlatform::google, "google"}, {Authorized::MeetingPlatform::jitsi, "jitsi"},
                   {Authorized::MeetingPlatform::skype, "skype"}, {Authorized::MeetingPlatform::teams, "teams"},
                   {Authorized::MeetingPlatform::webex, "webex"}, {Authorized::MeetingPlatform::whereby, "whereby"},
                   {Authorized::MeetingPlatform::workplace, "workplace"}, {Authorized::MeetingPlatform::zoom, "zoom"},
                   {Authorized::MeetingPlatform::other, "other"})
MURVANE_ENUM_TABLE_WITH_FALLBACK(Authorized::MurvaneRecording::StageStatus,
                                 Authorized::MurvaneRecording::StageStatus::unknown,
                                 {Authorized::MurvaneRecording::StageStatus::notStarted, "not_started"},
                                 {Authorized::MurvaneRecording::StageStatus::inFlight, "in_flight"},
                                 {Authorized::MurvaneRecording::StageStatus::completed, "completed"},
                                 {Authorized::MurvaneRecording::StageStatus::failed, "failed"},
                                 {Authorized::MurvaneRecording::StageStatus::skipped, "skipped"},
                                 {Authorized::MurvaneRecording::StageStatus::unknown, "unknown"})
MURVANE_ENUM_TABLE(Authorized::MurvaneRecording::Transcript::Engine,
                   {Authorized::MurvaneRecording::Transcript::Engine::local, "local"},
                   {Authorized::MurvaneRecording::Transcript::Engine::server, "server"})

} // namespace murvane
