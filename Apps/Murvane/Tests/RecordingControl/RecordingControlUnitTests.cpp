// The pieces of recording control one by one: the uploader's bodies and refusals, the error texts
// and the local-folder copy's names.
#include "../Recordings/RecordingsTestSupport.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingControl/RecordingController.h"
#include "Murvane/RecordingControl/SleepPreventer.h"
#include "Murvane/Recordings/ApiCallTracking.h"
#include "Murvane/Recordings/AuthorizedRecordingUploader.h"
#include "Murvane/Recordings/LocalAudioRename.h"
#include "Murvane/Recordings/LocalFolderCopy.h"
#include "Murvane/Recordings/RecordingErrorMapping.h"

#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace murvane;
using namespace murvane::test;

// The empty fixture gives these tests a suite name of their own, since TEST_F takes it from the
// class. The loopback `server` and the `client` they use come from RecordingsBackendTest.
class RecordingUploaderTest : public RecordingsBackendTest
{
};

TEST_F(RecordingUploaderTest, KeepingAudioLocallyRefusesEveryCallThatWouldSendAudio)
{
    // The server would answer any path with 200, so a failed result below can only come from the
    // uploader itself and not from a missing route.
    server.setFallback([](const HttpRequest &) { return HttpReply::empty(200); });
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'a'));
    // Closing flushes the buffered bytes, so that whoever opens the file by its name afterwards
    // finds all 4096 of them.
    file.close();
    AuthorizedRecordingUploader uploader(&client, Authorized::AudioRetention::local);
    // An empty optional means the callback has not run yet, which keeps "no answer" apart from
    // "answered with a failure". The wait below needs that difference.
    std::optional<bool> media;
    std::optional<bool> direct;
    uploader.uploadMedia(server.url(QStringLiteral("/upload/media")), file.fileName(), 3, QStringLiteral("audio/m4a"),
                         [&](Result<ServerRecordingResult> result) { media = bool(result); });
    uploader.uploadFullAudioDirect(server.url(QStringLiteral("/storage/full?X-Signature=s")), file.fileName(),
                                   QStringLiteral("audio/m4a"), [&](Result<void> result) { direct = bool(result); });
    // An assertion rather than an expectation, because the next lines dereference both optionals
    // and must not run while either is empty.
    ASSERT_TRUE(recordingsWaitUntil([&] { return media && direct; }));
    EXPECT_FALSE(*media);
    EXPECT_FALSE(*direct);
    // The refusals may be delivered before a request that was queued by mistake reaches the
    // server. Running the pending events first gives such a request the chance to be counted.
    recordingsDrainEvents();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(file.fileName())) << "a refused upload keeps its file";
}

// Every call of the uploader reports itself when its answer is in, as the analytics service
// receives it: the create with the meeting's platform, only the final chunk, and failures with
// the backend's error. The remote list here tracks all five methods.
TEST_F(RecordingUploaderTest, EveryFinishedCallIsReportedToTheApiTracker)
{
    ClientSettings::Testing::reset();
    FakeFeatureFlagProvider provider;
    // Declared after `provider`, so it is destroyed first and the provider is still alive for as
    // long as it is installed.
    ScopedFeatureFlagProvider scopedProvider(provider);
    // The uploader decides what to report from this payload. Five methods stand in its tracking
    // list; a method left out here would drop out of the expected event list further down.
    provider.setPayload(rawValue(ClientSettings::Setting::app_api_requests_configs),
                        QJsonDocument::fromJson(R"({"any": {
                "retry": {"max_retries": 3, "retry_delay": 1, "max_recording_creation_retries": 5,
                          "recording_creation_retry_delay": 2, "max_chunk_upload_retries": 5,
                          "chunk_upload_retry_delay": 2},
                "timeout": {"request": 60, "resource": 150},
                "tracking_list": ["create_recording", "upload_last_chunk", "upload_media", "upload_media_direct",
                                  "confirm_media_upload"]}})")
                                .object());
    LoopbackAnalytics analytics;
    // Routes by path, so that one server gives both good and bad endings: the create and the
    // chunks succeed, the media upload fails with 500 and the confirmation with 404. The direct
    // upload to "/storage/full" matches none of the branches and gets the empty 200 at the end.
    server.setFallback([this](const HttpRequest &request) {
        if (request.path.endsWith(QStringLiteral("/recording/new")))
            return createdRecordingReply(server, QStringLiteral("rec-1"));
        if (request.path == QLatin1String("/upload/chunk"))
            return HttpReply::json(
                    200,
                    recordingsEnvelope(
                            makeServerRecording(QStringLiteral("rec-1"), QDateTime::currentDateTimeUtc()).encode()));
        if (request.path == QLatin1String("/upload/media"))
            return HttpReply::json(500, errorBody(1000, "internal_server_error", "Storage down"));
        if (request.path.endsWith(QStringLiteral("/audio/uploaded")))
            return HttpReply::json(404, errorBody(1009, "storage_object_not_found"));
        return HttpReply::empty(200);
    });
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("full.m4a")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'a'));
    file.close();
    AuthorizedRecordingUploader uploader(&client, Authorized::AudioRetention::sevenDays);
    int answered = 0;
    // The methods answer with different Result types. A generic lambda that ignores its argument
    // serves them all, and `answered` counts the endings whether they are successes or failures.
    const auto done = [&](auto) { ++answered; };
    // Starts one call and waits for its answer.
    const auto call = [&](const std::function<void()> &start) {
        // The count is read before the call starts, because a callback might run inside `start`
        // itself. Read afterwards, it would already include that answer and the wait would run
        // out.
        const int before = answered;
        start();
        return recordingsWaitUntil([&] { return answered > before; });
    };

    // The meeting is handed to the create as encoded JSON, and its platform has to come out again
    // in the analytics event as "zoom".
    Authorized::CalendarMetadata meeting;
    meeting.title = QStringLiteral("Weekly");
    meeting.platform = Authorized::MeetingPlatform::zoom;
    // Each call is awaited before the next one starts. That fixes the order of the reported
    // events, which are compared as an ordered list below, and makes the create the first request
    // the server sees.
    ASSERT_TRUE(call([&] {
        uploader.createRecording(QStringLiteral("calendar"), QJsonDocument(meeting.encode().toObject()).toJson(),
                                 ClientTranscriptionEngine::whisperTiny, QStringLiteral("session-1"), done);
    }));
    // The create carries its recording's key: a backend answers it sent again with the same recording.
    EXPECT_EQ(server.requests().first().header("Idempotency-Key"), QByteArray("session-1"));
    // Chunk 0 is not final and chunk 1 is. Both reach the server, but only the second may produce
    // an "upload_last_chunk" event.
    for (const bool isFinal : {false, true}) {
        ChunkUploadRequest chunk;
        chunk.recordingId = QStringLiteral("rec-1");
        chunk.chunk.index = isFinal ? 1 : 0;
        chunk.chunk.isFinal = isFinal;
        chunk.chunk.duration = 4;
        chunk.uploadMediaLink = server.url(QStringLiteral("/upload/chunk"));
        ASSERT_TRUE(call([&] { uploader.uploadChunk(chunk, done); }));
    }
    ASSERT_TRUE(call([&] {
        uploader.uploadMedia(server.url(QStringLiteral("/upload/media")), file.fileName(), 3,
                             QStringLiteral("audio/m4a"), done);
    }));
    ASSERT_TRUE(call([&] {
        uploader.uploadFullAudioDirect(server.url(QStringLiteral("/storage/full?X-Signature=s")), file.fileName(),
                                       QStringLiteral("audio/m4a"), done);
    }));
    ASSERT_TRUE(call([&] { uploader.confirmFullAudioUpload(QStringLiteral("rec-1"), 3, done); }));

    // Six calls were made and five events are expected: the chunk that was not final adds none.
    // The comparison also fails on an extra event or on another order.
    EXPECT_EQ(analytics.infos(),
              (QStringList{"api_called:create_recording", "api_called:upload_last_chunk", "api_called:upload_media",
                           "api_called:upload_media_direct", "api_called:confirm_media_upload"}));
    // Keyed by method name. QMap::insert replaces an equal key, but the list above already showed
    // one event for each method, so nothing is lost here.
    QMap<QString, QJsonObject> byMethod;
    for (const LoopbackAnalytics::Event &event : analytics.events())
        byMethod.insert(event.properties.value(QStringLiteral("api_method")).toString(), event.properties);
    EXPECT_EQ(byMethod["create_recording"].value(QStringLiteral("vc_platform")).toString(), QStringLiteral("zoom"));
    // The kept event is the one of chunk 1, since chunk 0 reported nothing. Its flag and recording
    // id therefore come from the final upload.
    EXPECT_TRUE(byMethod["upload_last_chunk"].value(QStringLiteral("recording_last_chunk")).toBool());
    EXPECT_EQ(byMethod["upload_last_chunk"].value(QStringLiteral("recording_id")).toString(), QStringLiteral("rec-1"));
    EXPECT_FALSE(byMethod["upload_media_direct"].contains(QStringLiteral("error")));
    // The numeric code of the error body, 1000, arrives in analytics as the string "1000". The
    // confirmation below is checked by the error's name instead.
    EXPECT_EQ(byMethod["upload_media"].value(QStringLiteral("error_code")).toString(), QStringLiteral("1000"));
    EXPECT_EQ(byMethod["confirm_media_upload"].value(QStringLiteral("error_name")).toString(),
              QStringLiteral("storage_object_not_found"));
    EXPECT_EQ(byMethod["confirm_media_upload"].value(QStringLiteral("recording_id")).toString(),
              QStringLiteral("rec-1"));
    // Failed calls carry a latency too. The loop covers the media upload and the confirmation as
    // well as the three that succeeded.
    for (const QJsonObject &properties : byMethod)
        EXPECT_TRUE(properties.contains(QStringLiteral("latency")));
    // The settings are reset at the end as at the start, so that the tracking list of this test
    // does not reach the ones that run after it.
    ClientSettings::Testing::reset();
}

// A chunk's upload is logged with the chunk it was: its recording, duration, index and whether it was
// the last, on success as on failure; a failure wraps the backend's error.
TEST_F(RecordingUploaderTest, ChunkUploadsAreLoggedWithTheChunkTheyCarried)
{
    // `message` is how the log line must begin and `fields` are the pieces it must contain, in no
    // fixed order. `status` is what the server answers, and it alone decides which of the two
    // lines is due.
    struct Case
    {
        const char *name;
        int status;
        QString message;
        QStringList fields;
    };
    // The same chunk is sent in both cases, yet the two lines label its values differently:
    // "chunk_index: 3" on success, "Index: 3" on failure. The failure must also hold the server's
    // own text, "Storage down".
    const QList<Case> cases{
            {"success",
             200,
             QStringLiteral("Audio successfully uploaded"),
             {QStringLiteral("chunk_rid: rec-1"), QStringLiteral("chunk_duration: 4.5"),
              QStringLiteral("chunk_index: 3"), QStringLiteral("chunk_is_final: true")}},
            {"failure",
             500,
             QStringLiteral("Error uploading recording"),
             {QStringLiteral("Recording Id: rec-1"), QStringLiteral("Chunk duration: 4.5"), QStringLiteral("Index: 3"),
              QStringLiteral("Is Final: true"), QStringLiteral("Storage down")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fallback of the previous case, so that each case gets the status of its own
        // row.
        server.setFallback([&c](const HttpRequest &) {
            if (c.status != 200)
                return HttpReply::json(c.status, errorBody(1000, "internal_server_error", "Storage down"));
            return HttpReply::json(
                    200,
                    recordingsEnvelope(
                            makeServerRecording(QStringLiteral("rec-1"), QDateTime::currentDateTimeUtc()).encode()));
        });
        AuthorizedRecordingUploader uploader(&client, Authorized::AudioRetention::sevenDays);
        ChunkUploadRequest chunk;
        chunk.recordingId = QStringLiteral("rec-1");
        chunk.chunk.index = 3;
        chunk.chunk.isFinal = true;
        chunk.chunk.duration = 4.5;
        chunk.uploadMediaLink = server.url(QStringLiteral("/upload/chunk"));
        // Created anew for each case and before the upload starts, so the success line of the
        // first case cannot be found while the second is checked.
        LogCapture log;
        std::optional<bool> succeeded;
        uploader.uploadChunk(chunk, [&](Result<ServerRecordingResult> result) { succeeded = bool(result); });
        ASSERT_TRUE(recordingsWaitUntil([&] { return succeeded.has_value(); }));
        EXPECT_EQ(*succeeded, c.status == 200);
        // The filter keeps the lines that contain the message anywhere. Exactly one of them means
        // the ending was logged, and not logged twice.
        const QStringList lines = log.texts().filter(c.message);
        ASSERT_EQ(lines.size(), 1) << "expected one line \"" << c.message.toStdString()
                                   << "\", saw: " << log.texts().join(QStringLiteral(" | ")).toStdString();
        // The filter would also accept the message in the middle of a line, for instance quoted
        // inside another error, so its place at the start is checked separately.
        EXPECT_TRUE(lines.first().startsWith(c.message)) << lines.first().toStdString();
        for (const QString &field : c.fields)
            EXPECT_TRUE(lines.first().contains(field))
                    << "expected \"" << field.toStdString() << "\" in: " << lines.first().toStdString();
    }
}

TEST(RecordingUploader, ChunkBodyTable)
{
    // `total` and `chunk` go into the request, and the two expected values are what the body must
    // hold. chunkBody is called directly, without a server or a client.
    struct Case
    {
        const char *name;
        double total;
        double chunk;
        double expectedTotal;
        double expectedChunk;
    };
    // JSON has no way to write NaN or infinity, so a duration that is not finite becomes 0. The
    // two fields are treated apart: a total of NaN with a chunk of 5 gives 0 and 5, and an
    // infinite chunk leaves the total of 10 alone.
    const QList<Case> cases{{"finite", 12, 4, 12, 4},
                            {"total not a number", std::nan(""), 5, 0, 5},
                            {"chunk infinite", 10, INFINITY, 10, 0}};
    for (const Case &c : cases) {
        ChunkUploadRequest request;
        request.recordingId = QStringLiteral("r1");
        request.totalDuration = c.total;
        request.chunk.duration = c.chunk;
        request.chunk.index = 2;
        // The fraction shows that the timestamp is cut and not rounded: 1700000000.9 must give
        // 1700000000, while rounding would give 1700000001.
        request.chunk.timestamp = 1700000000.9;
        // The second argument is 1700000001 on purpose different from the expected timestamp, so
        // the check below also shows that the chunk's own time is used when it has one.
        const Authorized::UploadRecordingReq body = AuthorizedRecordingUploader::chunkBody(request, 1700000001);
        EXPECT_EQ(body.duration, c.expectedTotal) << c.name;
        EXPECT_EQ(body.chunkDuration, c.expectedChunk) << c.name;
        EXPECT_EQ(body.timestamp, 1700000000) << c.name;
        // The request has no transcript segments, and then the body leaves the transcript out
        // altogether instead of sending an empty one.
        EXPECT_FALSE(body.ondeviceTranscript.has_value()) << c.name;
    }
    ChunkUploadRequest spoken;
    TranscriptSegment segment;
    segment.text = QStringLiteral("hello there");
    // An infinite end must be left out of the body, not turned into 0 as the durations are. The
    // start is not set in this test, and it has to be absent as well.
    segment.endTime = INFINITY;
    // The words are sent as one string: start and end with two decimals, a space, the word, and
    // "|" between entries. So 0.5 to 0.75 gives "0.50-0.75 hello", and 0.8 is padded to "0.80".
    segment.words = QList<WordTimingInfo>{{QStringLiteral("hello"), 0.5, 0.75, std::nullopt},
                                          {QStringLiteral("there"), 0.8, 1.1, std::nullopt}};
    spoken.transcriptSegments = {segment};
    const auto body = AuthorizedRecordingUploader::chunkBody(spoken, 5);
    // Guards the dereference two steps down, where the first segment is read without a further
    // check.
    ASSERT_TRUE(body.ondeviceTranscript.has_value());
    const auto &sent = body.ondeviceTranscript->segments->first();
    EXPECT_FALSE(sent.startTime.has_value());
    EXPECT_FALSE(sent.endTime.has_value());
    EXPECT_EQ(sent.words, QStringLiteral("0.50-0.75 hello|0.80-1.10 there"));
}

TEST(RecordingUploader, LogsNeverCarryTheQueryOfAPresignedLink)
{
    // The link has every part that must not reach a log: a user with a password, a signed query
    // and a fragment. Scheme, host and path remain, which is enough to tell which object was
    // meant.
    const QUrl link(QStringLiteral("https://user:pw@storage.example/bucket/full.m4a?X-Signature=secret&X-Expires=1#x"));
    EXPECT_EQ(AuthorizedRecordingUploader::loggableURL(link).toString(),
              QStringLiteral("https://storage.example/bucket/full.m4a"));
}

TEST(RecordingErrorMapping, EngineNames)
{
    // Some names cannot be derived from their identifier, such as those of the two "apple_"
    // entries. "_odd__name_" shows the treatment of an identifier with underscores: split there,
    // empty parts dropped, each word capitalised. "openai" has no underscore and comes back
    // unchanged, without a capital.
    const QList<std::pair<QString, QString>> cases{{QStringLiteral("whisper_small"), QStringLiteral("Whisper · Small")},
                                                   {QStringLiteral("apple_speech"), QStringLiteral("PocketSphinx")},
                                                   {QStringLiteral("apple_dictation"), QStringLiteral("PocketSphinx · Whole files")},
                                                   {QStringLiteral("eleven_labs"), QStringLiteral("Eleven Labs")},
                                                   {QStringLiteral("_odd__name_"), QStringLiteral("Odd Name")},
                                                   {QStringLiteral("openai"), QStringLiteral("openai")}};
    for (const auto &[identifier, name] : cases)
        EXPECT_EQ(Recordings::engineDisplayName(identifier), name);
}

TEST(RecordingErrorMapping, ServerErrorsBehindWrappingErrors)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    // Builds the shape the functions have to look through: a CommonError on the outside with the
    // server's error as its underlying error. An empty `message` becomes nullopt, so that "the
    // server sent no message" can be told from a message to show.
    const auto wrapped = [](Code code, const QString &text, const QString &message = {}) {
        return CommonError(Log::message("Request failed: ", text),
                           {.underlyingError = makeErrorPtr(ServerError::ErrorObject(
                                    code, text, message.isEmpty() ? std::nullopt : std::optional(message)))});
    };
    // Quiet depends on the code of the inner error: throttling is quiet and an internal server
    // error is not, although both are wrapped in the same way.
    EXPECT_TRUE(Recordings::isQuietServerError(wrapped(Code::server_throttling, QStringLiteral("slow down"))));
    EXPECT_FALSE(Recordings::isQuietServerError(wrapped(Code::internal_server_error, QStringLiteral("boom"))));
    // A blocked user gets no toast from here: the function answers with nullopt, and callers have
    // to expect that.
    EXPECT_FALSE(Recordings::reanalysisErrorToast(wrapped(Code::blocked_user, QStringLiteral("x"))).has_value());
    // The code invalid_request is shared by several refusals, so the text of the error has to
    // select the wording. The result is an optional pair whose first part is the title.
    EXPECT_EQ(Recordings::reanalysisErrorToast(
                      wrapped(Code::invalid_request, QStringLiteral("REANALYSIS_QUOTA_EXCEEDED")))
                      ->first,
              QStringLiteral("No transcriptions left"));
    // Again invalid_request, told apart by its text: "merge_too_long" selects the sentence about
    // the length.
    EXPECT_EQ(Recordings::mergeErrorMessage(wrapped(Code::invalid_request, QStringLiteral("merge_too_long"))),
              QStringLiteral("Together these recordings are too long to merge"));
    // The server's message, when there is one, is preferred to the error's text: "Shown" is
    // returned and not "x".
    EXPECT_EQ(Recordings::serverErrorMessage(
                      wrapped(Code::invalid_request, QStringLiteral("x"), QStringLiteral("Shown"))),
              QStringLiteral("Shown"));
}

TEST(LocalFolderCopy, MeetingTitlesBecomeOneSafeComponent)
{
    // Each pair is a raw title and the name part it must give. In "../../etc/passwd" the slashes
    // turn into gaps and the leading dots go, which leaves "etc passwd". A NUL between letters
    // becomes a space and a control character at the end disappears. "..." has nothing left and
    // gives nullopt, as a missing title does. Length is counted in whole characters: 300 become
    // 80.
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> cases{
            {QStringLiteral("Weekly sync"), QStringLiteral("Weekly sync")},
            {QStringLiteral("../../etc/passwd"), QStringLiteral("etc passwd")},
            {QStringLiteral("..."), std::nullopt},
            {QStringLiteral(".hidden"), QStringLiteral("hidden")},
            {QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01"), QStringLiteral("a b")},
            {QString(300, QLatin1Char('x')), QString(80, QLatin1Char('x'))},
            // The eightieth character an emoji with a skin tone: kept whole, never cut in two.
            {QString(79, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDyz"),
             QString(79, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
            {std::nullopt, std::nullopt}};
    for (const auto &[title, expected] : cases) {
        const std::optional<QString> safe = LocalFolderCopy::safeTitle(title);
        EXPECT_EQ(safe, expected) << title.value_or(QStringLiteral("(none)")).toStdString();
        // The two rules hold for any result there is: no slash, which would make a second path
        // component, and no leading dot, which would hide the file.
        if (safe) {
            EXPECT_FALSE(safe->contains(QLatin1Char('/')));
            EXPECT_FALSE(safe->startsWith(QLatin1Char('.')));
        }
    }
}

TEST(LocalFolderCopy, TwoCopiesInTheSameSecondNeverShareAFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Murvane Recordings"));
    QStringList sources;
    // Each source has its own length and its own letter: source 2 is 200002 times "c". A copy that
    // was mixed up, shared or cut short therefore shows when it is read back. The QFile closes at
    // the end of each round, so all sources are complete before the copying starts.
    for (int i = 0; i < 8; ++i) {
        QFile file(dir.filePath(QStringLiteral("full_%1.m4a").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(200000 + i, char('a' + i)));
        sources.append(file.fileName());
    }
    // Local time, because the name is written in the user's time: ten o'clock gives "100000"
    // whatever zone the machine is in.
    const QDateTime date(QDate(2026, 12, 17), QTime(10, 0), Qt::LocalTime);
    // The eight copies run on the thread pool with the same folder, date and title, so they all
    // want the same name at the same time. Looking for a free name and creating the file later
    // would let two of them choose alike. The folder does not exist yet either, so the copies also
    // compete to make it.
    QList<QFuture<LocalFolderCopy::Outcome>> copies;
    for (const QString &source : sources)
        copies.append(
                QtConcurrent::run([=] { return LocalFolderCopy::copy(source, folder, date, QStringLiteral("Sync")); }));
    QSet<QString> destinations;
    for (int i = 0; i < copies.size(); ++i) {
        // Waits for that copy to finish. The futures stand in the order of the sources, so the
        // expected content is known even though the name each one got depends on timing.
        const LocalFolderCopy::Outcome outcome = copies[i].result();
        ASSERT_TRUE(outcome.destination.has_value()) << outcome.error.toStdString();
        // A set, so two equal destinations would leave it with fewer than eight entries.
        destinations.insert(*outcome.destination);
        QFile copied(*outcome.destination);
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), QByteArray(200000 + i, char('a' + i)));
    }
    EXPECT_EQ(destinations.size(), 8);
    // Which source won the plain name is open, so only its presence is checked, together with that
    // of the first numbered one.
    EXPECT_TRUE(destinations.contains(QDir(folder).filePath(QStringLiteral("2026-12-17 100000 Sync.m4a"))));
    EXPECT_TRUE(destinations.contains(QDir(folder).filePath(QStringLiteral("2026-12-17 100000 Sync (2).m4a"))));
    // The source is already the destination: nothing is copied.
    const LocalFolderCopy::Outcome same = LocalFolderCopy::copy(
            QDir(folder).filePath(QStringLiteral("2026-12-17 100000 Sync.m4a")), folder, date, QStringLiteral("Sync"));
    EXPECT_TRUE(same.skipped);
}

// The log tells how each copy ended, naming the file the user finds in the folder.
TEST(LocalFolderCopy, TheLogSaysWhetherTheCopyWasMadeSkippedOrFailed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Murvane Recordings"));
    const QString source = dir.filePath(QStringLiteral("full.m4a"));
    {
        // The inner block closes the file, and so flushes it, before the first case copies it.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'a'));
    }
    // A plain file where the folder should be: the folder cannot be made.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    {
        // Opening for writing creates the file, which can stay empty: it only has to occupy the
        // path, so that no "inner" folder can be made below it.
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Without a title and with the dateTime format, the name is the date and time alone: 9:30
    // gives "093000" followed by the extension.
    const QDateTime date(QDate(2026, 1, 5), QTime(9, 30), Qt::LocalTime);
    const QString made = QStringLiteral("2026-01-05 093000.m4a");
    struct Case
    {
        const char *name;
        QString source;
        QString folder;
        QString expected;
    };
    // The order of the rows matters. The second uses the file that the first has just made as its
    // own source, so it can only be skipped if the first succeeded. The last row fixes only the
    // beginning of the line, as the reason follows it.
    const Case cases[] = {
            {"a new copy", source, folder, QStringLiteral("Copied full audio to local folder: ") + made},
            {"the source already is the copy", QDir(folder).filePath(made), folder,
             QStringLiteral("Source audio already in local folder, skipping copy: ") + made},
            {"no folder can be made", source, QDir(blocked).filePath(QStringLiteral("inner")),
             QStringLiteral("Failed to copy full audio to local folder: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One capture for each case, so a line left by an earlier row cannot satisfy a later one.
        LogCapture log;
        LocalFolderCopy::logOutcome(
                LocalFolderCopy::copy(c.source, c.folder, date, std::nullopt, LocalRecordingNameFormat::dateTime));
        const QStringList texts = log.texts();
        // Looks for one matching line among all that were captured, so other messages logged
        // during the copy do no harm.
        const bool found = std::any_of(texts.cbegin(), texts.cend(),
                                       [&](const QString &text) { return text.startsWith(c.expected); });
        EXPECT_TRUE(found) << "expected a line starting with \"" << c.expected.toStdString() << "\", saw \""
                           << texts.join(QStringLiteral(" | ")).toStdString() << "\"";
    }
}

TEST(LocalFolderCopy, ALongTitleOfManyByteCharactersFitsTheWholeName)
{
    // One source serves all the cases, since only the names are of interest here. The file is
    // closed before the first copy reads it.
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("full_0.m4a")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(QByteArray(1000, 'a'));
    source.close();
    const QDateTime date(QDate(2026, 12, 17), QTime(10, 0), Qt::LocalTime);
    // A file name may take 255 bytes on the usual Linux file systems. The CJK title has 80 times
    // 3, or 240 bytes, but the date and time with their spaces add 18 and ".m4a" adds 4, which
    // makes 262. The 80 emoji are over the limit by themselves with 320 bytes.
    struct Case
    {
        const char *what;
        QString title;
    } cases[] = {
            // 80 characters of 3 bytes each: the title alone fits, the whole name would not.
            {"CJK", QString(QChar(0x4F1A)).repeated(80)},
            // Emoji of 4 bytes and two UTF-16 units: never cut between the units.
            {"emoji", QString::fromUtf8("📅").repeated(80)},
            {"mixed", QStringLiteral("Quarterly review ") + QString(QChar(0x8B70)).repeated(70)},
    };
    for (const Case &c : cases) {
        // A folder for each case, so the numbering starts afresh and the second copy is the one
        // that gets " (2)".
        const QString own = dir.filePath(QString::fromLatin1(c.what));
        QStringList names;
        // The second copy has the same source, date and title as the first, so it is sure to
        // collide and needs a suffix inside the same limit.
        for (int copy = 0; copy < 2; ++copy) {
            const LocalFolderCopy::Outcome outcome = LocalFolderCopy::copy(source.fileName(), own, date, c.title);
            ASSERT_TRUE(outcome.destination.has_value()) << c.what << ": " << outcome.error.toStdString();
            names.append(QFileInfo(*outcome.destination).fileName());
        }
        for (const QString &name : names) {
            // encodeName gives the bytes that go to the file system. The size of the QString would
            // count UTF-16 units and let a name of 80 three-byte characters pass as short.
            EXPECT_LE(QFile::encodeName(name).size(), 255) << c.what;
            EXPECT_TRUE(Graphemes::isWellFormed(name)) << c.what;
            // Ten UTF-16 units of the title must survive the shortening. For the emoji title these
            // are five whole characters of two units each, so the comparison does not split one
            // either.
            EXPECT_TRUE(name.startsWith(QStringLiteral("2026-12-17 100000 ") + c.title.left(10))) << c.what;
        }
        EXPECT_TRUE(names.at(1).endsWith(QStringLiteral(" (2).m4a"))) << c.what;
        // Both names must shorten the title at the same place, so room for the suffix has to be
        // kept even when it is not needed. With 18 bytes of date, 4 of suffix and 4 of extension,
        // 229 are left for the title, which is at most 76 CJK characters.
        EXPECT_EQ(QFileInfo(names.at(1)).completeBaseName(), QFileInfo(names.at(0)).completeBaseName() + " (2)");
    }
}

// The fixture serves the controller's tests in general, not only those about the language:
// sessions, toasts and the main window are checked with it too.
class RecordingLanguageTest : public RecordingsBackendTest
{
protected:
    // A session of the controller that sends nothing anywhere.
    static std::shared_ptr<RecordingSession>
    quietSession(const std::shared_ptr<Recordings::RecordingController> &controller)
    {
        RecordingSession::Options options;
        options.uploader = std::make_shared<QuietRecordingUploader>();
        // The controller is the session's delegate, and the tests hand the same session to the
        // controller's delegate methods as the one that failed.
        options.delegate = controller;
        return RecordingSession::create(std::move(options));
    }
};

TEST_F(RecordingLanguageTest, AnAccountWithoutALanguageRecordsInTheDesktopsLanguageEnglishUnderACLocale)
{
    // The controller receives a bare pointer to the model. The model is declared first and so
    // destroyed last, and the pointer stays valid for the controller's whole life.
    auto model = makeModel();
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    auto controller = Recordings::RecordingController::create({.model = model.get()});

    // Two ways of having no language: nothing stored, and the literal value "unknown". Both must
    // fall back to the desktop's, and "unknown" must not be passed on as if it were a language.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional(QStringLiteral("unknown"))}) {
        user.settings.translationLanguage = none;
        const std::optional<QString> language = controller->sessionConfig(user).transcriptionLanguage;
        ASSERT_TRUE(language.has_value()) << "the on-device recognizers would all be skipped";
        EXPECT_EQ(*language, Speech::currentLocaleIdentifier());
        // Applies only where the tests run under the C locale, which names no language of its own.
        // Elsewhere the comparison above is the whole check.
        if (QLocale::system().language() == QLocale::C) {
            EXPECT_EQ(*language, QStringLiteral("en-US"));
        }
    }
    // Nobody signed in is a third way to have no language, and the fallback has to work there as
    // well.
    EXPECT_TRUE(controller->sessionConfig(std::nullopt).transcriptionLanguage.has_value());

    // A language the account names wins.
    user.settings.translationLanguage = QStringLiteral("de");
    EXPECT_EQ(controller->sessionConfig(user).transcriptionLanguage, QStringLiteral("de"));

    // Whisper detects the language itself.
    TranscriberDefaults::setTranscriptionProvider(TranscriptionProviderOption::whisper);
    user.settings.translationLanguage = std::nullopt;
    // With this provider an absent language is the right answer, although for the on-device
    // recognizers above it counts as a failure. The desktop's language must not be filled in here.
    EXPECT_FALSE(controller->sessionConfig(user).transcriptionLanguage.has_value());
}

// Every chunk names the microphone it was recorded with: the input the microphone service has
// selected.
TEST_F(RecordingLanguageTest, TheSessionNamesTheSelectedMicrophone)
{
    auto model = makeModel();
    auto controller = Recordings::RecordingController::create({.model = model.get()});
    MicrophoneService &microphones = MicrophoneService::shared();
    // The selection arrives some time after the service was first used, so it is awaited for up to
    // 20 seconds. The assertion also protects the dereference in the next step.
    ASSERT_TRUE(waitUntil([&] { return microphones.selectedInputDevice().has_value(); }, 20000))
            << "the sound server named no default input";
    const QString selected = microphones.selectedInputDevice()->name();
    // The placeholder turns a missing name into a readable mismatch instead of a dereference of an
    // empty optional.
    EXPECT_EQ(controller->sessionConfig(Authorized::MurvaneUser::mockUser()).microphoneDeviceName.value_or("(none)"),
              selected);
}

// A recording started for a calendar event uses up that occurrence's automatic start: once the
// person stops it, the helper does not record the meeting again.
TEST_F(RecordingLanguageTest, ARecordingOfAnEventUsesUpItsAutomaticStart)
{
    // The cases below really start recordings, so without a sound server the test reports itself
    // as skipped and not as failed.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the private sound server of scripts/run-tests";
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1767605400, Qt::UTC);
    // All events share the title and the start, so that only the ids decide what is stored. The
    // title appears again in the log line that is counted below.
    const auto event = [&](const char *id, std::optional<QString> recurring) {
        Authorized::CalendarMetadata metadata;
        metadata.eventId = QString::fromLatin1(id);
        metadata.recurringEventId = std::move(recurring);
        metadata.title = QStringLiteral("Weekly sync");
        metadata.start = start;
        return metadata;
    };
    // An entry is the id, "|" and the start in seconds since the epoch. The start is needed
    // because all occurrences of a series have the same series id: without it, one recording would
    // use up every later meeting as well.
    const QString key = QStringLiteral("|1767605400");
    // `before` and `after` are the stored list around the start. "ev2" adds two entries, one under
    // its own id and one under the series'. "ev3" has the same id in both places and adds only
    // one. "ev4" is already there and is not added again, and without an event the list keeps its
    // unrelated entry.
    struct Case
    {
        const char *what;
        QStringList before;
        std::optional<Authorized::CalendarMetadata> calendar;
        QStringList after;
    } cases[] = {
            {"a single event", {}, event("ev1", std::nullopt), {"ev1" + key}},
            {"an occurrence of a series", {}, event("ev2", QStringLiteral("series2")), {"ev2" + key, "series2" + key}},
            {"a series whose id is the event's", {}, event("ev3", QStringLiteral("ev3")), {"ev3" + key}},
            {"already used up", {"ev4" + key}, event("ev4", std::nullopt), {"ev4" + key}},
            {"no event", {"other"}, std::nullopt, {"other"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new model and controller for each case, so that a recording started by the previous
        // one does not count as still running.
        auto model = makeModel();
        auto controller = Recordings::RecordingController::create({.model = model.get()});
        // Overwrites the stored list before the start, which also clears away what the previous
        // case left in it.
        Notifications::Defaults::setAutorecordingEventIds(c.before);
        LogCapture log;
        controller->startRecordingMacOS(Authorized::RecordingType::calendar, {.placement = QStringLiteral("calendar")},
                                        c.calendar);
        // Read as soon as the call returns, without a wait and with the recording still going: the
        // entry must be written at the start and not when the recording ends.
        EXPECT_EQ(Notifications::Defaults::autorecordingEventIds(), c.after);
        // The log line is due only if the list changed. "already used up" and "no event" therefore
        // expect none, though both start a recording.
        const bool newlyUsed = c.after != c.before;
        EXPECT_EQ(
                log.texts().filter(QStringLiteral("Autostart: occurrence consumed at start for 'Weekly sync'")).size(),
                newlyUsed ? 1 : 0)
                << log.texts().filter(QStringLiteral("Autostart")).join(u'|').toStdString();
        // The sessions are ended by hand before the controller and the model go out of scope at
        // the end of the round.
        controller->tearDownAllSessions();
        // The recording held the shared sleep preventer's activity: let go while its fake lives.
        SleepPreventer::shared().end();
    }
}

namespace {
// Stands in for a listener behind the controller and notes which failures are passed on to it.
class FailureListener final : public RecordingSessionDelegate
{
public:
    void sessionDidFailWithError(RecordingSession &, const RecordingSessionError &error) override
    {
        kinds.append(error.kind);
    }
    // Keeps every call in order, so that a failure forwarded twice would show as one entry too
    // many.
    QList<RecordingSessionError::Kind> kinds;
};
} // namespace

// What a failed session tells the person, and which failures the live copilot hears of.
TEST_F(RecordingLanguageTest, AFailedSessionToastsByItsKindAndForwardsAllButTheFailedStarts)
{
    auto model = makeModel();
    auto controller = Recordings::RecordingController::create({.model = model.get()});
    auto listener = std::make_shared<FailureListener>();
    controller->addSessionDelegate(listener);
    const std::shared_ptr<RecordingSession> session = quietSession(controller);
    // Runs on every way out, also when an assertion returns early, and before the session and the
    // controller are released, as it was declared after them.
    const auto cancel = qScopeGuard([&] { session->cancel(); });
    const auto failure = std::make_shared<CommonError>("Connection refused");
    // `messageStart` is only the beginning of the message, so that details may follow it; when
    // empty, it accepts any message. `forwarded` is independent of the toast: the upload that gave
    // up is forwarded silently, the longest length is both shown and forwarded, and the two failed
    // starts are only shown.
    struct Case
    {
        const char *what;
        RecordingSessionError error;
        QString title; // empty: no toast
        QString messageStart;
        bool forwarded;
    } cases[] = {
            {"microphone could not be opened", RecordingSessionError::audioStartFailed(failure),
             localized("recording.mic_in_use_title"), localized("recording.mic_in_use_message"), false},
            {"no microphone", RecordingSessionError::noMicrophoneAvailable(),
             localized("recording.no_microphone_title"), localized("recording.no_microphone_message"), false},
            {"chunk upload gave up", RecordingSessionError::chunkUploadFailed(failure), {}, {}, true},
            {"longest length",
             RecordingSessionError::maxDurationReached(120),
             QStringLiteral("Recording stopped"),
             {},
             true},
    };
    for (const Case &c : cases) {
        // Toasts and heard failures pile up over the cases, so each case compares with the counts
        // taken just before it.
        const qsizetype toastsBefore = toasts->toasts.size();
        const qsizetype heardBefore = listener->kinds.size();
        // The delegate method is called directly, which tests the controller's reaction without
        // having to bring about the real failure.
        controller->sessionDidFailWithError(*session, c.error);
        if (c.title.isEmpty()) {
            EXPECT_EQ(toasts->toasts.size(), toastsBefore) << c.what << ": a toast where none was expected";
        } else {
            // Must stop the test when it fails, because the following checks read the last toast,
            // which would be an older one or none at all.
            ASSERT_EQ(toasts->toasts.size(), toastsBefore + 1) << c.what << ": no toast";
            EXPECT_EQ(toasts->toasts.last().title, c.title) << c.what;
            EXPECT_TRUE(toasts->toasts.last().message.value_or(QString()).startsWith(c.messageStart))
                    << c.what << ": " << qPrintable(toasts->toasts.last().message.value_or("(none)"));
        }
        EXPECT_EQ(listener->kinds.size(), heardBefore + (c.forwarded ? 1 : 0)) << c.what;
        // The expectation above does not stop the test, so the list may still be empty here and is
        // checked before its last entry is read.
        if (c.forwarded && !listener->kinds.isEmpty()) {
            EXPECT_EQ(listener->kinds.last(), c.error.kind) << c.what;
        }
    }
    // The expected texts in the table went through the same lookup as the toasts. If that gave
    // back bare keys, both sides would be equal and the cases would still pass, so the texts must
    // not look like keys.
    EXPECT_FALSE(localized("recording.mic_in_use_title").startsWith(QStringLiteral("recording.")));
    EXPECT_FALSE(localized("recording.no_microphone_message").startsWith(QStringLiteral("recording.")));
}

// A recording that starts puts the main window away, wherever it was started from, and only the
// main window: another window on screen (the copilot, a dialog) stays. A start that fails brings the
// main window back, where the person hears why; a recording that ran, or failed later, leaves it away.
TEST_F(RecordingLanguageTest, AStartPutsOnlyTheMainWindowAwayAndAFailedStartBringsItBack)
{
    auto model = makeModel();
    auto controller = Recordings::RecordingController::create({.model = model.get()});
    const std::shared_ptr<RecordingSession> session = quietSession(controller);
    // Besides the session, the shared sleep preventer has to be released: it outlives this test,
    // and the recordings below make it hold its activity.
    const auto cancel = qScopeGuard([&] {
        session->cancel();
        SleepPreventer::shared().end();
    });
    ApplicationManager &manager = ApplicationManager::shared();
    QWidget main;
    main.resize(900, 700);
    QWidget other; // shown first: the first visible window a search for "the" window would find
    other.resize(300, 200);
    other.show();
    main.show();
    // The manager keeps a pointer to a widget on this function's stack. The guard that follows
    // clears it again, and it runs before the widget is destroyed because it was declared later.
    manager.setMainWindow(&main);
    const auto unregister = qScopeGuard([&] { manager.setMainWindow(nullptr); });
    const auto failure = std::make_shared<CommonError>("Cut short");
    // `after` is run while the model is in the recording state, and `mainBack` tells whether the
    // main window must be visible again afterwards. The same flag decides whether a failed start
    // must have been announced.
    struct Case
    {
        const char *what;
        std::function<void()> after; // what happens once the recording started
        bool mainBack;
    } cases[] = {
            {"capture would not open",
             [&] {
                 // The state goes back to idle first and the failure is reported second. The end
                 // of the recording alone must not bring the window back, as "stopped after it
                 // ran" shows; the report that follows has to do it.
                 model->setState(RecordingState::idle);
                 controller->sessionDidFailWithError(*session, RecordingSessionError::audioStartFailed(failure));
             },
             true},
            {"no microphone",
             [&] {
                 model->setState(RecordingState::idle);
                 controller->sessionDidFailWithError(*session, RecordingSessionError::noMicrophoneAvailable());
             },
             true},
            {"nothing could be written",
             [&] {
                 model->setState(RecordingState::idle);
                 // This failure arrives through a different delegate method, with the id of the
                 // recording that is deleted. It has to count as a failed start just as the errors
                 // do.
                 controller->sessionDidFailToStartDeletingRecording(*session, QStringLiteral("r-empty"));
             },
             true},
            {"the backend refused the create before any audio",
             [&] {
                 model->setState(RecordingState::idle);
                 controller->sessionDidFailWithError(*session, RecordingSessionError::recordingCreationFailed(failure));
             },
             true},
            {"stopped after it ran", [&] { model->setState(RecordingState::idle); }, false},
            {"a chunk upload gave up while it ran",
             [&] {
                 // Here the order is reversed: the failure comes while the recording is running,
                 // and the stop follows. An upload that gave up is not a failed start, so the
                 // window stays away.
                 controller->sessionDidFailWithError(*session, RecordingSessionError::chunkUploadFailed(failure));
                 model->setState(RecordingState::idle);
             },
             false},
            {"interrupted, then stopped",
             [&] {
                 // The interruption must not make the controller forget that the recording ran:
                 // the idle that follows is an ordinary end.
                 model->setState(RecordingState::interrupted);
                 model->setState(RecordingState::idle);
             },
             false},
    };
    // The island hears of a failed start, so that it does not call the recording saved.
    QList<QUuid> failedStarts;
    // The ids are collected and not merely counted, so the cases can check both that the signal
    // came once and that it named the right session.
    QObject::connect(controller.get(), &Recordings::RecordingController::startFailed,
                     [&](const QUuid &sessionId) { failedStarts.append(sessionId); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        main.show();
        other.show();
        failedStarts.clear();
        // The change of the model's state is enough to put the window away. No start method of the
        // controller is called, which is why it works wherever the recording was started from.
        model->setState(RecordingState::recording);
        EXPECT_FALSE(main.isVisible()) << "the main window stayed on screen while recording";
        EXPECT_TRUE(other.isVisible()) << "a window other than the main window was put away";
        c.after();
        EXPECT_EQ(main.isVisible(), c.mainBack) << (c.mainBack ? "no main window after the failed start"
                                                               : "the main window came back without a failed start");
        // Comparing whole lists covers two errors at once: a signal that came twice, and one that
        // came for a recording that really ran.
        EXPECT_EQ(failedStarts, c.mainBack ? QList<QUuid>{session->sessionId()} : QList<QUuid>{})
                << (c.mainBack ? "the failed start was not told once, for its session"
                               : "a recording that ran was told as a failed start");
        EXPECT_TRUE(other.isVisible());
        // Brings every case back to idle, so that the next change to recording is a real change.
        // Where the case already ended in idle, this changes nothing.
        model->setState(RecordingState::idle);
    }

    // A start whose caller put the window away first (the helper's link) brings it back all the same.
    main.show();
    manager.hideMainWindow();
    // The window is already hidden when the recording starts, which looks the same as if the
    // person had hidden it. This call tells the controller the difference, and it has to come
    // before the state changes.
    controller->mainWindowPutAwayForStart();
    model->setState(RecordingState::recording);
    model->setState(RecordingState::idle);
    controller->sessionDidFailWithError(*session, RecordingSessionError::audioStartFailed(failure));
    EXPECT_TRUE(main.isVisible()) << "the window the link put away stayed away after the failed start";

    // A start while the person had put the window away leaves it away, also when it fails; a window
    // in full screen stays.
    main.hide();
    // This time nothing was announced beforehand, so the controller must take the hidden window as
    // the person's choice and leave it so after the failure.
    model->setState(RecordingState::recording);
    model->setState(RecordingState::idle);
    controller->sessionDidFailWithError(*session, RecordingSessionError::audioStartFailed(failure));
    EXPECT_FALSE(main.isVisible()) << "a failed start brought back a window the person had put away";
    main.showFullScreen();
    model->setState(RecordingState::recording);
    EXPECT_TRUE(main.isVisible()) << "the window in full screen was put away";
    model->setState(RecordingState::idle);

    // Without a registered main window nothing is put away.
    manager.setMainWindow(nullptr);
    // Leaves full screen first. Otherwise the window would stay visible for that reason, and the
    // check would say nothing about the missing registration.
    main.showNormal();
    model->setState(RecordingState::recording);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(other.isVisible());
    model->setState(RecordingState::idle);
}

// A copy named before its meeting had a title takes the title once: under the title naming only,
// never twice, beside the files already there, and never outside its folder.
TEST(LocalAudioRename, WaitingCopiesTakeTheirTitleOnce)
{
    // The naming format and the list of waiting copies are preferences. The store in memory keeps
    // this test's values away from the real ones and gives it an empty list to start with.
    MemoryPreferencesStore store;
    ScopedPreferences preferences(store);
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 30, 15), Qt::LocalTime).toUTC());
    ScopedClock scopedClock(clock);
    QTemporaryDir dir;
    // Makes a file named after its recording, with the id as content, and registers it as waiting
    // for a title. It uses EXPECT because the fatal assertions can only be used in functions that
    // return void.
    const auto waitingCopy = [&](const QString &id) {
        const QString path = dir.filePath(id + QStringLiteral(".m4a"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(id.toUtf8());
        file.close();
        LocalAudioRename::markAwaitingTitle(id, path);
        return path;
    };
    // Gives the date the new name should carry: the file's birth time, or the clock's where the
    // file system records none. Both possibilities are needed for the test to hold on different
    // file systems.
    const auto dateOf = [&](const QString &path) {
        const QDateTime birth = QFileInfo(path).birthTime();
        return birth.isValid() ? birth : clock.now();
    };
    const auto nameFor = [&](const QString &path, const std::optional<QString> &title) {
        return LocalRecordingNaming::fileName(LocalRecordingNameFormat::dateTimeTitle, dateOf(path), title,
                                              QStringLiteral("m4a"), {});
    };
    // Reads the preference again at each call, so the checks see the list as the last rename left
    // it.
    const auto waiting = [] { return RecordingPreferences::localAudioAwaitingTitle().value(); };

    // The default naming (date and time) leaves the waiting copy alone.
    const QString first = waitingCopy(QStringLiteral("r1"));
    // The copy keeps both its name and its entry. Had the entry been dropped here, the same call
    // under the other naming below would find nothing to rename.
    LocalAudioRename::renameWithTitle(QStringLiteral("r1"), QStringLiteral("Weekly sync"));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(waiting().contains(QStringLiteral("r1")));

    RecordingPreferences::setLocalRecordingNameFormat(LocalRecordingNameFormat::dateTimeTitle);
    // Worked out before the rename, because the date is read from the file at its old path, which
    // is gone afterwards.
    const QString expected = dir.filePath(nameFor(first, QStringLiteral("Weekly sync")));
    LocalAudioRename::renameWithTitle(QStringLiteral("r1"), QStringLiteral("Weekly sync"));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
    EXPECT_FALSE(waiting().contains(QStringLiteral("r1")));
    // A second title for the same recording finds no entry: nothing moves.
    LocalAudioRename::renameWithTitle(QStringLiteral("r1"), QStringLiteral("Other"));
    EXPECT_TRUE(QFileInfo::exists(expected));

    // Taken names get " (2)", then " (3)".
    const QString second = waitingCopy(QStringLiteral("r2"));
    const QString third = waitingCopy(QStringLiteral("r3"));
    // The names contain the second of the file's birth. If the clock moved on between two of the
    // files they do not collide and need no number, so the suffixes are only checked when all
    // three names are equal. This too must be computed while the old paths exist.
    const bool sameName = nameFor(second, QStringLiteral("Weekly sync")) == QFileInfo(expected).fileName()
            && nameFor(third, QStringLiteral("Weekly sync")) == QFileInfo(expected).fileName();
    LocalAudioRename::renameWithTitle(QStringLiteral("r2"), QStringLiteral("Weekly sync"));
    LocalAudioRename::renameWithTitle(QStringLiteral("r3"), QStringLiteral("Weekly sync"));
    const QString base = QFileInfo(expected).completeBaseName();
    if (sameName) {
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(base + QStringLiteral(" (2).m4a"))));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(base + QStringLiteral(" (3).m4a"))));
    }
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(QFileInfo::exists(third));

    // A hostile title names one file of the same folder.
    const QString fourth = waitingCopy(QStringLiteral("r4"));
    // The expected name is the one for the plain title "escape": the dots and slashes of
    // "../../escape" must be gone, and the file must lie beside the others.
    const QString escaped = nameFor(fourth, QStringLiteral("escape"));
    LocalAudioRename::renameWithTitle(QStringLiteral("r4"), QStringLiteral("../../escape"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(escaped)))
            << QDir(dir.path()).entryList(QDir::Files).join(u'|').toStdString();
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral(".."))).entryList({QStringLiteral("*escape*")}).size(), 0);

    // A copy named by the date of the file it was made from keeps that date, not its own birth.
    const QString dated = dir.filePath(QStringLiteral("2025-11-20 141502.m4a"));
    {
        QFile file(dated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("dated");
    }
    // The date stands only in the file's name; the file itself was born just now. The expected
    // name keeps "2025-11-20 141502" and adds the title after it.
    LocalAudioRename::markAwaitingTitle(QStringLiteral("r6"), dated);
    LocalAudioRename::renameWithTitle(QStringLiteral("r6"), QStringLiteral("Weekly sync"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("2025-11-20 141502 Weekly sync.m4a"))))
            << QDir(dir.path()).entryList(QDir::Files).join(u'|').toStdString();

    // A copy the user deleted: the entry goes, nothing else happens.
    const QString fifth = waitingCopy(QStringLiteral("r5"));
    QFile::remove(fifth);
    LocalAudioRename::renameWithTitle(QStringLiteral("r5"), QStringLiteral("Weekly sync"));
    // The entry must go although no file could be renamed; otherwise it would wait forever for a
    // copy that no longer exists.
    EXPECT_FALSE(waiting().contains(QStringLiteral("r5")));
    // Five files remain, the renamed copies of r1, r2, r3, r4 and r6. The deleted r5 must not have
    // been created again, and no copy may have overwritten another.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5);
}

// Every finished call reaches its caller untouched; only tracked methods that did not fail for
// want of a network are measured.
TEST(ApiCallTracking, MeasuresTrackedCallsAndPassesEveryResultOn)
{
    // The time stands still unless the test advances it, so the measured latency can be compared
    // with an exact number.
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ScopedRecordingTracker tracker;
    using ClientSettings::ApiMethod;
    // The network error sits one level down as the underlying error, so the decision not to
    // measure it must look behind the outer one. `refused` has no underlying error and is measured
    // like any other failure.
    const CommonError offline(QStringLiteral("Offline"),
                              {.underlyingError = std::make_shared<PlatformError>(PlatformError::urlErrorDomain, -1009)});
    const CommonError refused(QStringLiteral("Refused"));
    struct Case
    {
        const char *name;
        Result<int> result;
        ApiMethod method;
        // Empty for methods that have nothing to do with chunks. For a chunk it decides: the last
        // two rows use the same method and result and differ only here.
        std::optional<bool> isLastChunk;
        bool tracked;
    };
    const QList<Case> cases{
            {"success", 7, ApiMethod::export_recording_task, {}, true},
            {"server failure", tl::unexpected(refused), ApiMethod::export_recording_task, {}, true},
            {"offline", tl::unexpected(offline), ApiMethod::export_recording_task, {}, false},
            {"not in the tracking list", 7, ApiMethod::update_recording, {}, false},
            {"chunk before the last", 1, ApiMethod::upload_last_chunk, false, false},
            {"last chunk", 1, ApiMethod::upload_last_chunk, true, true},
    };
    for (const Case &c : cases) {
        // The tracker gathers the calls of all cases, so each one is judged by the difference.
        const size_t before = tracker.tool->calls().size();
        const QDateTime start = clock.now();
        // The start was taken before this step, so the latency must be 0.25 seconds, a value that
        // a double holds exactly.
        clock.advance(0.25);
        // The outer optional tells whether the callback ran at all, and the inner Result holds
        // what it was given. A failure passed on is thus not mistaken for silence.
        std::optional<Result<int>> received;
        Recordings::trackApiCall(c.result,
                                 {.startedAt = start, .apiMethod = c.method, .recordingId = QStringLiteral("rec"),
                                  .isLastChunk = c.isLastChunk},
                                 [&](Result<int> result) { received = std::move(result); });
        // Checked at once, without running the event loop: the result has to be passed on before
        // trackApiCall returns, for tracked and untracked calls alike.
        ASSERT_TRUE(received.has_value()) << c.name;
        EXPECT_EQ(received->has_value(), c.result.has_value()) << c.name;
        if (c.result) {
            // The first star opens the optional, the second the Result.
            EXPECT_EQ(**received, *c.result) << c.name;
        } else {
            EXPECT_EQ(received->error().fullDescription(), c.result.error().fullDescription()) << c.name;
        }
        const auto calls = tracker.tool->calls();
        ASSERT_EQ(calls.size() - before, c.tracked ? 1u : 0u) << c.name;
        if (!c.tracked)
            continue;
        const QVariantMap p = calls.back().properties;
        EXPECT_EQ(calls.back().name, QStringLiteral("api_called")) << c.name;
        EXPECT_EQ(p.value(QStringLiteral("api_method")).toString(), rawValue(c.method)) << c.name;
        EXPECT_EQ(p.value(QStringLiteral("recording_id")).toString(), QStringLiteral("rec")) << c.name;
        EXPECT_DOUBLE_EQ(p.value(QStringLiteral("latency")).toDouble(), 0.25) << c.name;
        EXPECT_EQ(p.contains(QStringLiteral("error")), !c.result.has_value()) << c.name;
    }
}

// "recording/new" describes the machine it runs on: its own architecture, and "whisper_base" first,
// then the other Whisper models whose folders are installed, in the order tiny, small, medium.
TEST(RecordingDeviceSpecs, ArchitectureAndResidentModelsAreThisMachines)
{
    // The shared manager looks at the real model folders of this machine, so the expected list
    // cannot be fixed and is built from what is installed.
    const WhisperModelManager &models = WhisperModelManager::shared();
    // A tiny model installed here (when none is), so that the order shows.
    const QString tiny = models.modelFolder(WhisperModelManager::ModelVariant::tiny);
    // True only when the folder was missing and this test made it. An installed model ends the
    // expression early and is neither touched here nor removed below.
    const bool madeTiny = !QFileInfo(tiny).isDir() && QDir().mkpath(tiny);
    const auto removeTiny = qScopeGuard([&] {
        if (madeTiny)
            QDir(tiny).removeRecursively();
    });
    const Authorized::DeviceSpecs specs = AuthorizedRecordingUploader::deviceSpecs();
#if defined(__aarch64__)
    EXPECT_EQ(specs.arch, QStringLiteral("arm64"));
#else
    EXPECT_EQ(specs.arch, QStringLiteral("x86_64"));
#endif
    QStringList expected{QStringLiteral("whisper_base")};
    // Follows the order of allCases and takes the variants that have a folder. "whisper_base" is
    // already in front, so it is not added a second time at its own place.
    for (WhisperModelManager::ModelVariant variant : WhisperModelManager::allCases()) {
        const QString entry = QStringLiteral("whisper_") + WhisperModelManager::caseName(variant);
        if (models.modelFolderPath(variant) && !expected.contains(entry))
            expected.append(entry);
    }
    // Makes sure the list has a second entry. If the folder could not be made, a list with
    // "whisper_base" alone would match without showing any order.
    ASSERT_TRUE(expected.contains(QStringLiteral("whisper_tiny")));
    EXPECT_EQ(specs.residentModels, expected);
}

// The automatic stop is armed by every change to recording and disarmed by every end, also by an
// end that follows an interruption (it stayed armed, and offered to stop a recording long over).
TEST(RecordingStateReactions, EveryEndDisarmsTheAutomaticStopAlsoAfterAnInterruption)
{
    // Declared before the controller, which keeps a pointer to it, and therefore destroyed after
    // it.
    Recordings::Model recordings{{}};
    // The probe and the remote switch are replaced with fixed answers, so the result does not
    // depend on which meeting apps are running or on any remote setting.
    const std::shared_ptr<Recordings::RecordingController> controller = Recordings::RecordingController::create(
            {.model = &recordings,
             .autoStop
             = {.probe = [] { return Recordings::MeetingAppProbe{}; }, .remoteEnabled = [] { return true; }}});
    const auto letGo = qScopeGuard([] { SleepPreventer::shared().end(); });
    // `path` lists the states in the order they are set. Each path ends in idle or failed, the two
    // states that count as an end.
    const struct
    {
        const char *name;
        QList<RecordingState> path;
    } cases[] = {
            {"recording, idle", {RecordingState::recording, RecordingState::idle}},
            {"recording, interrupted, idle",
             {RecordingState::recording, RecordingState::interrupted, RecordingState::idle}},
            {"recording, interrupted, failed",
             {RecordingState::recording, RecordingState::interrupted, RecordingState::failed}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The check comes after every state that is not an end, so an interruption must leave the
        // stop armed: in the second path it is armed after recording and after interrupted, and
        // disarmed only by idle.
        for (const RecordingState state : c.path) {
            recordings.setState(state);
            if (state != RecordingState::idle && state != RecordingState::failed) {
                EXPECT_TRUE(controller->autoStop().isArmed()) << "not armed while the recording runs";
            }
        }
        EXPECT_FALSE(controller->autoStop().isArmed()) << "still armed after the recording ended";
        // The third path ends in failed. Going to idle gives the next path the same starting
        // point, so that its change to recording arms the stop anew.
        recordings.setState(RecordingState::idle);
    }
}
