// The exact method, path, query, headers and body of every endpoint, and the uploads' layout.
#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// The two tokens have different texts, so a test can tell which one was sent: the access token
// belongs in the Authorization header, the refresh token in the body of the refresh call. The
// shared expiry has to lie ahead, because the tests count on a valid access token.
UserCredentials signedIn()
{
    const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    return {{QStringLiteral("access-secret"), expiry},
            {QStringLiteral("refresh-secret"), expiry},
            MurvaneUser::mockUser()};
}

// The reply body for calls that give a recording. Its progress mixes completed steps with one
// still in flight.
const QByteArray kRecordingJson = R"({"id":"r1","version":2,"time":"2025-03-05T14:00:00Z","progress":{
    "recording":{"status":"completed","pct":100},"transcript":{"status":"completed","pct":100},
    "summary":{"status":"in_flight","pct":10}}})";

// Gives the endpoint tests a signed-in client and a server that answers each kind of call with a
// body that decodes, so a table row needs its own route only where these defaults don't fit.
class EndpointTest : public ApiTest
{
public:
    EndpointTest()
    {
        // The order of these checks matters. The path of a deleted note and the one for calendar
        // notes both contain "/note", so the test for DELETE and "/notes" has to come before the
        // broader one, or these calls would get a note where they expect true. What matches none
        // of the checks gets the recording.
        server.setFallback([](const HttpRequest &request) {
            if (request.path.endsWith(QLatin1String("/preview")) || request.path.endsWith(QLatin1String("/for-event")))
                return HttpReply::json(200, dataEnvelope("[]"));
            if (request.method == "DELETE" || request.path.endsWith(QLatin1String("/notes")))
                return HttpReply::json(200, dataEnvelope("true"));
            if (request.path.contains(QLatin1String("/note")))
                return HttpReply::json(200, dataEnvelope(R"({"id":"n1","kind":"note","content":{"text":"Follow up"}})"));
            if (request.path.endsWith(QLatin1String("/audio/uploaded")))
                return HttpReply::empty(200);
            return HttpReply::json(200, dataEnvelope(kRecordingJson));
        });
    }

    // Runs the request and gives what the server received.
    template<typename T>
    HttpRequest received(const Authorized::ApiRequest<T> &request)
    {
        // Forgets earlier traffic, so the count below and the returned request belong to this call
        // only. Tests that look at older requests must do so before calling this again.
        server.clearRequests();
        const auto result = run(request);
        // On failure the message carries the client's own failure reason, which is read only when
        // there is an error to read it from.
        EXPECT_TRUE(result) << (result ? "" : result.error().failureReason().plainText().toStdString());
        EXPECT_EQ(server.requestCount(), 1);
        // A call that sent nothing has already failed the expectation above; the default request
        // keeps first() from being called on an empty list.
        return server.requestCount() ? server.requests().first() : HttpRequest{};
    }

    // Decodes names and values and drops their order, so a case fixes which parameters are sent
    // but not how they are arranged. If a name occurred twice, the later value would replace the
    // earlier one.
    static QMap<QString, QString> queryMap(const HttpRequest &request)
    {
        QMap<QString, QString> map;
        for (const auto &[name, value] : request.query.queryItems(QUrl::FullyDecoded))
            map.insert(name, value);
        return map;
    }

    Client client{signedIn(), nullptr};
};

struct EndpointCase
{
    const char *name;
    // Holds the call as a function so that the loop can run it against the fixture, and so that a
    // row can add a server route first.
    std::function<HttpRequest(EndpointTest &)> send;
    QByteArray method;
    QString path;
    // Decoded values, as queryMap gives them. An empty map demands that no parameter at all is
    // sent.
    QMap<QString, QString> query;
    std::optional<QByteArray> body; // nullopt: no body and no Content-Type
};

// Runs each row through received(), which checks for success and for exactly one request, and then
// compares that request with the row.
TEST_F(EndpointTest, recordingEndpointsAskExactlyWhatTheBackendExpects)
{
    const QString r = QStringLiteral("/api/recording/");
    // The id is used for the path only: the expected body holds just the title, the one field that
    // was changed. The slash in the id shows decoded in the expected path.
    UpdateRecordingRequest update;
    update.id = QStringLiteral("r/1");
    update.title = QStringLiteral("T");
    // Only speakers are set, yet the expected body also has segments, as an empty list.
    SubmitDiarizationRequest diarization;
    diarization.speakers = {{"A", "Ann"}};
    const EndpointCase cases[] = {
            {"previews, nothing set",
             [](EndpointTest &t) { return t.received(t.client.getRecordingPreviews()); },
             "GET",
             "/api/recording/preview",
             {},
             std::nullopt},
            {"previews, all set",
             [](EndpointTest &t) {
                 // The arguments in order become limit, beforeRID, afterRID, content, folderId and
                 // ids, and the list of ids is joined with a comma into one parameter.
                 return t.received(t.client.getRecordingPreviews(20, QStringLiteral("b"), QStringLiteral("a"),
                                                                 QStringLiteral("q w"), QStringLiteral("f"),
                                                                 QStringList{"x", "y"}));
             },
             "GET",
             "/api/recording/preview",
             {{"limit", "20"},
              {"beforeRID", "b"},
              {"afterRID", "a"},
              {"content", "q w"},
              {"folderId", "f"},
              {"ids", "x,y"}},
             std::nullopt},
            {"previews, one id",
             [](EndpointTest &t) {
                 // Arguments given as {} are left out of the query instead of being sent empty,
                 // and a single id has no trailing comma.
                 return t.received(t.client.getRecordingPreviews({}, {}, {}, {}, {}, QStringList{"x"}));
             },
             "GET",
             "/api/recording/preview",
             {{"ids", "x"}},
             std::nullopt},
            {"for event",
             [](EndpointTest &t) {
                 // The unset middle argument disappears, while the limit after it still gets its
                 // own name.
                 return t.received(t.client.getRecordingsForEvent(QStringLiteral("e"), std::nullopt, 5));
             },
             "GET",
             "/api/recording/for-event",
             {{"eventId", "e"}, {"limit", "5"}},
             std::nullopt},
            {"fetch",
             [](EndpointTest &t) {
                 // An explicit false is sent as "false"; only the argument left as {} is missing
                 // from the query.
                 return t.received(t.client.getRecording("r1", GetRecordingSource::context_menu, false, {}, 17));
             },
             "GET",
             r + "r1",
             {{"source", "context_menu"}, {"withChat", "false"}, {"msgAfterTs", "17"}},
             std::nullopt},
            {"create",
             [](EndpointTest &t) { return t.received(t.client.createRecording({RecordingType::calendar})); },
             "POST",
             "/api/recording/new",
             {},
             QByteArray(R"({"type":"calendar"})")},
            {"delete",
             [](EndpointTest &t) { return t.received(t.client.deleteRecording("r1")); },
             "DELETE",
             r + "r1",
             {},
             std::nullopt},
            {"reanalyse with engine",
             [](EndpointTest &t) {
                 // The engine travels in the query, so this PATCH has no body and no Content-Type.
                 return t.received(t.client.reanalyseRecording("r1", {}, {}, {}, {}, AIEngine::claude));
             },
             "PATCH",
             r + "r1",
             {{"engine", "claude"}},
             std::nullopt},
            {"reanalyse transcription",
             [](EndpointTest &t) {
                 // The expected body lists its keys alphabetically, not in the order of the
                 // arguments, because QJsonObject sorts them. The same holds for the other bodies
                 // in this table, which are compared byte for byte.
                 return t.received(
                         t.client.reanalyseTranscription("r1", ApiLang::de, ReanalysisReason::poor_quality, 3));
             },
             "POST",
             r + "r1/transcription/reanalyse",
             {},
             QByteArray(R"({"expected_speakers":3,"language":"de","reason":"poor_quality"})")},
            {"export summary",
             [](EndpointTest &t) {
                 // The provider becomes the last path segment, and nothing is sent in the body.
                 return t.received(t.client.exportMeetingSummary("r1", MeetingSummaryExportProvider::google_drive));
             },
             "PATCH",
             r + "r1/google_drive",
             {},
             std::nullopt},
            {"merge",
             [](EndpointTest &t) {
                 return t.received(t.client.mergeRecordings({"a", "b"}, true));
             },
             "POST",
             "/api/recording/merge",
             {},
             QByteArray(R"({"deleteSources":true,"recordingIds":["a","b"]})")},
            {"export task",
             [](EndpointTest &t) {
                 // The provider's own options are nested under a key equal to the integration's
                 // name, next to the common integration and task_id.
                 return t.received(t.client.exportTask(
                         "r1",
                         ExportTaskReq("clickup", "t1",
                                       std::make_shared<ExportTaskReq::Clickup>(QStringLiteral("L")))));
             },
             "PATCH",
             r + "r1/task",
             {},
             QByteArray(R"({"clickup":{"list_id":"L"},"integration":"clickup","task_id":"t1"})")},
            {"update (slash in id stays in one segment)",
             [update](EndpointTest &t) { return t.received(t.client.updateRecording(update)); },
             "PUT",
             r + "r/1",
             {},
             QByteArray(R"({"title":"T"})")},
            {"diarization",
             [diarization](EndpointTest &t) { return t.received(t.client.submitDiarization("r1", diarization)); },
             "POST",
             r + "r1/diarization",
             {},
             QByteArray(R"({"segments":[],"speakers":[{"name":"Ann","speakerId":"A"}]})")},
            {"create note",
             [](EndpointTest &t) { return t.received(t.client.createNote("r1", "hi")); },
             "POST",
             r + "r1/note",
             {},
             QByteArray(R"({"text":"hi"})")},
            {"update note",
             [](EndpointTest &t) { return t.received(t.client.updateNote("r1", "n1", "yo")); },
             "PATCH",
             r + "r1/note/n1",
             {},
             QByteArray(R"({"text":"yo"})")},
            {"delete note",
             [](EndpointTest &t) { return t.received(t.client.deleteNote("r1", "n1")); },
             "DELETE",
             r + "r1/note/n1",
             {},
             std::nullopt},
            {"confirm full audio",
             [](EndpointTest &t) { return t.received(t.client.confirmFullAudioUpload("r1", 12.5)); },
             "POST",
             r + "r1/audio/uploaded",
             {},
             QByteArray(R"({"duration":12.5})")},
            {"prep notes",
             [](EndpointTest &t) { return t.received(t.client.updateCalendarEventNote("e1", "")); },
             "PUT",
             "/api/account/calendar/notes",
             {},
             QByteArray(R"({"content":"","eventId":"e1"})")},
            {"calendars",
             [](EndpointTest &t) {
                 // The calendar calls expect a list, which the fallback wouldn't give for this
                 // path, so the row registers its own reply before sending.
                 t.server.on("GET", "/api/account/calendar", HttpReply::json(200, dataEnvelope("[]")));
                 // The start is exactly zero milliseconds and must still be sent, as fromMs=0, and
                 // not be taken for unset. Without an end there is no toMs.
                 return t.received(t.client.fetchUserCalendars(false, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
             },
             "GET",
             "/api/account/calendar",
             {{"withEvents", "false"}, {"fromMs", "0"}},
             std::nullopt},
            {"calendars with end",
             [](EndpointTest &t) {
                 t.server.on("GET", "/api/account/calendar", HttpReply::json(200, dataEnvelope("[]")));
                 // A start before the epoch stays negative, and the end keeps its milliseconds:
                 // 1704067200 seconds and 999 ms give 1704067200999.
                 return t.received(
                         t.client.fetchUserCalendars(true, QDateTime::fromMSecsSinceEpoch(-2, Qt::UTC),
                                                     QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 999), Qt::UTC)));
             },
             "GET",
             "/api/account/calendar",
             {{"withEvents", "true"}, {"fromMs", "-2"}, {"toMs", "1704067200999"}},
             std::nullopt},
            {"sync",
             [](EndpointTest &t) {
                 t.server.on("POST", "/api/account/calendar/sync", HttpReply::json(200, dataEnvelope("[]")));
                 // A default request still has a body, an empty object, so it also carries the
                 // JSON Content-Type.
                 return t.received(t.client.syncLocalEvents({}));
             },
             "POST",
             "/api/account/calendar/sync",
             {},
             QByteArray("{}")},
    };
    for (const EndpointCase &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequest request = c.send(*this);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(queryMap(request), c.query);
        // Checked for each row, so none of these endpoints may go out without the access token.
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer access-secret"));
        EXPECT_EQ(request.header("MurvaneAppVersion"), MurvaneAPI::appVersion().toUtf8());
        if (c.body) {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
            EXPECT_EQ(request.body, *c.body);
        } else {
            // An empty body alone isn't enough: the header must be missing as well.
            EXPECT_FALSE(request.hasHeader("Content-Type"));
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

// An identifier becomes a path segment, so one that could change which path is addressed must
// either be refused or stay inside its segment.
TEST_F(EndpointTest, hostileIdentifierNeverReachesAnotherEndpoint)
{
    const auto result = run(client.deleteRecording(QStringLiteral("..")));
    ASSERT_FALSE(result);
    // The refusal is a badURL error found within the result's error, and the request count shows
    // that it comes before any network traffic.
    EXPECT_EQ(URLError::find(result.error())->code(), URLError::badURL);
    EXPECT_EQ(server.requestCount(), 0);
    // An empty identifier would delete "recording/" or "recording/r1/note/" instead.
    for (const auto &prepared :
         {client.deleteRecording(QString()), client.deleteNote(QStringLiteral("r1"), QString())}) {
        const auto empty = run(prepared);
        ASSERT_FALSE(empty);
        EXPECT_EQ(URLError::find(empty.error())->code(), URLError::badURL);
    }
    EXPECT_EQ(server.requestCount(), 0);
    server.clearRequests();
    // Only an identifier that is ".." as a whole is refused. Here the slash belongs to the
    // identifier, so the call is sent, and the decoded path still begins with the recording
    // endpoint.
    ASSERT_TRUE(run(client.deleteRecording(QStringLiteral("../account"))));
    EXPECT_EQ(server.requests().first().path, QStringLiteral("/api/recording/../account"));
}

TEST_F(EndpointTest, conditionalFetchOfAnUnchangedRecording)
{
    server.on("GET", "/api/recording/r1", HttpReply::empty(304));
    // The tag is given with its quotation marks, and the header must carry it unchanged, quotes
    // included.
    auto request = client.getRecording("r1", GetRecordingSource::sync, {}, {}, {}, QStringLiteral("\"v2\""));
    // Read from the prepared request before it runs. The import of a transcript, at the end of
    // this test, has a limit five times as long.
    EXPECT_EQ(request.request.timeoutInterval, 60);
    const auto result = run(request);
    ASSERT_FALSE(result);
    // A 304 has no recording to decode, so it arrives as a failure. Callers recognise it by the
    // NotModifiedError underneath, which tells it apart from a real error.
    EXPECT_TRUE(result.error().underlyingErrorOfType<NotModifiedError>());
    EXPECT_EQ(server.requests().first().header("If-None-Match"), QByteArray("\"v2\""));
    // Only prepared, not run: the timeout is fixed when the request is built.
    EXPECT_EQ(client.submitImportTranscript("r1", {}).request.timeoutInterval, 300);
}

TEST_F(EndpointTest, accountEndpoints)
{
    // Carries a null role and empty settings, so a user has to decode with both.
    const QByteArray user
            = R"({"id":"u1","name":"N","email":"e@x","joined":"2024-01-01T00:00:00Z","profile":{"role":null},"settings":{}})";
    server.on("GET", "/api/account", HttpReply::json(200, dataEnvelope(user)));
    server.on("PUT", "/api/account", HttpReply::json(200, dataEnvelope(user)));
    HttpRequest fetch = received(client.fetchUserProfile());
    EXPECT_EQ(fetch.method, QByteArray("GET"));
    EXPECT_TRUE(fetch.query.isEmpty());

    // Just the three fields set here may reach the body. False and an empty string count as values
    // to send, not as unset, and off is written as "none".
    UpdateProfileRequest update;
    update.summaryEmail = false;
    update.webhookSecret = QString();
    update.participantsEmail = ParticipantsEmail::off;
    const HttpRequest put = received(client.updateUserProfile(update));
    // Compares parsed objects, so the order of the keys doesn't matter here.
    EXPECT_EQ(jsonObject(put.body),
              (QJsonObject{{"summaryEmail", false}, {"webhookSecret", ""}, {"participantsEmail", "none"}}));

    // The replies are served one after another: the first call below gets an empty channel list,
    // the second an object without the channels member.
    server.on("GET", "/api/account/connectors/slack/channels",
              QList<HttpReply>{HttpReply::json(200, dataEnvelope(R"({"channels":[]})")),
                               HttpReply::json(200, dataEnvelope("{}"))});
    EXPECT_TRUE(run(client.slackChannels())->channels.isEmpty());
    // A missing channels member is a decoding failure and is not read as an empty list.
    EXPECT_FALSE(run(client.slackChannels()));

    // The refresh carries no credentials and no client headers, even with a valid access token.
    const QByteArray credentials
            = "{\"accessToken\":{\"token\":\"a2\",\"expiration\":\"2030-01-01T00:00:00Z\"},"
              "\"refreshToken\":{\"token\":\"r2\",\"expiration\":\"2030-01-01T00:00:00Z\"},\"user\":"
            + user + "}";
    server.on("POST", "/api/auth/refresh-token", HttpReply::json(200, dataEnvelope(credentials)));
    // received() also confirms that the reply, a full set of credentials with its user, decodes.
    const HttpRequest refresh = received(client.refreshToken({QStringLiteral("refresh-secret")}));
    EXPECT_FALSE(refresh.hasHeader("Authorization"));
    EXPECT_FALSE(refresh.hasHeader("MurvaneSessionId"));
    EXPECT_FALSE(refresh.hasHeader("MurvaneAppFlavor"));
    EXPECT_EQ(refresh.body, QByteArray(R"({"token":"refresh-secret"})"));

    // Deletion and refresh are never retried; the Slack list is.
    server.on("DELETE", "/api/account", HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"));
    // Clears the count so that a repeated deletion would show up as more than one request.
    server.clearRequests();
    EXPECT_FALSE(run(client.deleteUser()));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(IntegrationConnectTest, addressesAndQuery)
{
    // Must be declared before the ScopedPreferences that refers to it, so that it is destroyed
    // after it.
    MemoryPreferencesStore store;
    ScopedPreferences preferences(store);
    // The configured address ends in a slash, and the path is appended without doubling it.
    store.setValue(ApiSettings::prodBaseURLKey, QStringLiteral("https://backend.test/api/"));
    // Without an account hint the address has no query at all.
    EXPECT_EQ(integrationConnectURL(IntegrationProvider::notion, std::nullopt)->toString(),
              QStringLiteral("https://backend.test/api/oauth2/notion"));
    // A hint adds two parameters: mode=add and the hint itself as login_hint.
    const QUrl calendar = *integrationConnectURL(IntegrationProvider::google_calendar, QStringLiteral("a@b.c"));
    EXPECT_EQ(calendar.path(), QStringLiteral("/api/oauth2/google_calendar"));
    const QUrlQuery query(calendar);
    EXPECT_EQ(query.queryItemValue("mode"), QStringLiteral("add"));
    // Read decoded, so the check holds whether or not the @ is escaped in the address.
    EXPECT_EQ(query.queryItemValue("login_hint", QUrl::FullyDecoded), QStringLiteral("a@b.c"));
    // Fixes the end of the path and the number of query items, but not what the items contain.
    const QUrl oauth = *Anonymous::Client::oauthURL(SignInMethod::apple);
    EXPECT_TRUE(oauth.path().endsWith(QStringLiteral("sign-in/oauth2/apple")));
    EXPECT_EQ(QUrlQuery(oauth).queryItems().size(), 3);
}

// Adds nothing to the fixture; it only groups the upload tests under a name of their own.
class ChunkUploadTest : public EndpointTest
{
};

// Checks the body byte by byte at its start and end, and parses the JSON part in between.
TEST_F(ChunkUploadTest, multipartLayoutWithJsonPartFirst)
{
    server.on("POST", "/upload/media", HttpReply::json(200, dataEnvelope(kRecordingJson)));
    UploadRecordingReq chunk;
    chunk.rid = QStringLiteral("r1");
    chunk.duration = 30;
    chunk.chunkDuration = 15;
    chunk.index = 1;
    CalendarMetadata calendar;
    calendar.title = QStringLiteral("Sync");
    // One minute past the midnight from which the encoded start is counted in seconds, hence the
    // 60.0 expected below.
    calendar.start = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    chunk.calendar = calendar;
    // Only the third argument holds audio, and it is sent as the loopback part. The absent ones
    // must not leave empty parts behind.
    const auto first = client.uploadRecording(chunk, std::nullopt, QByteArray("LOOP"), std::nullopt,
                                              server.url("/upload/media"));
    // The same chunk without any audio still gives a request. It is never sent and serves only to
    // compare the two boundaries.
    const auto second
            = client.uploadRecording(chunk, std::nullopt, std::nullopt, std::nullopt, server.url("/upload/media"));
    ASSERT_TRUE(first && second);
    // The boundary is the only part of this header that varies, so different values mean that each
    // request gets a fresh one.
    EXPECT_NE(first->request.value("Content-Type"), second->request.value("Content-Type"));
    EXPECT_EQ(first->session, client.uploadSession());

    const HttpRequest request = received(*first);
    const QByteArray contentType = request.header("Content-Type");
    // The boundary has the length and characters of an upper-case UUID: 36 hexadecimal digits and
    // hyphens. The capture is used below to build the expected bytes.
    const QRegularExpression pattern(QStringLiteral("^multipart/form-data; boundary=([0-9A-F-]{36})$"));
    const auto match = pattern.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.toStdString();
    const QByteArray boundary = match.captured(1).toLatin1();
    // The JSON part comes first and has a Content-Disposition but no Content-Type of its own.
    const QByteArray expectedStart
            = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"MurvaneJsonBody\"\r\n\r\n";
    ASSERT_TRUE(request.body.startsWith(expectedStart));
    // The first line break after the part's headers ends the JSON. That works because the JSON is
    // a single line: a line break within a string would be escaped.
    const qsizetype jsonEnd = request.body.indexOf("\r\n", expectedStart.size());
    const QJsonObject json = jsonObject(request.body.mid(expectedStart.size(), jsonEnd - expectedStart.size()));
    // The recording's id is set on the chunk but must not appear in the JSON part.
    EXPECT_FALSE(json.contains("rid"));
    EXPECT_EQ(json.value("calendar").toObject().value("start").toDouble(), 60.0);
    // The audio is the last part, and the closing boundary ends the body with no line break after
    // it. A wrong number of line breaks around the four audio bytes would fail here.
    const QByteArray expectedEnd = QByteArray("\r\n--") + boundary
            + "\r\nContent-Disposition: form-data; name=\"MurvaneDeviceAudio\"; filename=\"loopback.m4a\""
              "\r\nContent-Type: audio/m4a\r\n\r\nLOOP\r\n--"
            + boundary + "--";
    EXPECT_TRUE(request.body.endsWith(expectedEnd));
    // Counts the header by hand, ignoring case, because a lookup by name wouldn't reveal that it
    // was sent twice. Each match adds one.
    int versions = 0;
    for (const auto &[name, value] : request.headers)
        versions += name.compare("MurvaneAppVersion", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(versions, 1);
}

TEST_F(ChunkUploadTest, payloadThatCannotBeEncodedGivesNoRequest)
{
    UploadRecordingReq chunk;
    // JSON has no way to write a NaN, so encoding fails and the caller gets an empty result in
    // place of a request, even though there is audio to send.
    chunk.duration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(client.uploadRecording(chunk, QByteArray("m"), std::nullopt, std::nullopt, server.url("/upload")));
}

// Compares the two ways to send a finished file: through the gateway, with credentials and a
// duration, and directly to storage, with neither.
TEST_F(ChunkUploadTest, fullAudioUploadsStreamTheFileAndKeepIt)
{
    QTemporaryDir dir;
    // The block that follows closes the file before any upload reads it, so that all 100000 bytes
    // are on disk.
    const QString path = dir.filePath(QStringLiteral("full.m4a"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100000, 'z'));
    }
    // A second server, so that the direct upload's requests are kept apart from those of the
    // gateway.
    HttpServer storage;
    storage.on("PUT", "/bucket/obj", HttpReply::empty(200));
    server.on("PUT", "/gateway", HttpReply::empty(200));

    // The link already has a query with an escaped plus sign. The duration has to be appended
    // without decoding and rewriting what is there, since a%2Bb and a+b don't mean the same in a
    // query.
    const auto gateway
            = client.uploadMedia(server.url("/gateway?sig=a%2Bb&x=1"), path, 12.0, QStringLiteral("audio/mp4"));
    ASSERT_TRUE(gateway);
    const HttpRequest viaGateway = received(*gateway);
    // A whole number of seconds keeps one decimal: 12.0 is written as "12.0", not "12".
    EXPECT_EQ(viaGateway.query.toString(QUrl::FullyEncoded), QStringLiteral("sig=a%2Bb&x=1&duration=12.0"));
    EXPECT_EQ(viaGateway.header("Content-Type"), QByteArray("audio/mp4"));
    EXPECT_EQ(viaGateway.body.size(), 100000);
    EXPECT_TRUE(QFile::exists(path));
    // These two requests are only built and their addresses read. With no earlier query, the
    // duration is the whole query, and zero is written as 0.0 instead of being left out.
    EXPECT_EQ(client.uploadMedia(server.url("/gateway"), path, 0, "audio/mp4")->request.url.query(),
              QStringLiteral("duration=0.0"));
    EXPECT_EQ(client.uploadMedia(server.url("/gateway"), path, 12.5, "audio/mp4")->request.url.query(),
              QStringLiteral("duration=12.5"));

    const auto direct = client.uploadFullAudioDirect(storage.url("/bucket/obj"), path, QStringLiteral("audio/mp4"));
    // Direct uploads run in the session shared for links, whereas the chunk uploads above use the
    // client's own upload session.
    EXPECT_EQ(direct.session, linkUploadSession());
    ASSERT_TRUE(run(direct));
    const HttpRequest stored = storage.requests().first();
    // The storage link is used as given: no token is added to the headers and no duration to the
    // query.
    EXPECT_FALSE(stored.hasHeader("Authorization"));
    EXPECT_FALSE(stored.query.hasQueryItem("duration"));
    EXPECT_EQ(stored.body.size(), 100000);
    EXPECT_TRUE(QFile::exists(path));

    // A failed direct upload keeps the file and does not bother the delegate.
    storage.on("PUT", "/bucket/obj", HttpReply::json(500, R"({"error":{"code":1000,"error":"boom"}})"));
    // The route now answers 500, so the result has to be a failure with the file still in place
    // for another attempt.
    EXPECT_FALSE(run(client.uploadFullAudioDirect(storage.url("/bucket/obj"), path, QStringLiteral("audio/mp4"))));
    EXPECT_TRUE(QFile::exists(path));
}

// Sends one upload of each kind to the same host, compares their headers, and then follows a
// redirect to a different host.
TEST_F(ChunkUploadTest, uploadLinksOfTheBackendCarryTheCredentialsOnlyToTheirOwnOrigin)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.m4a"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
    }
    // The upload host the backend hands out links to, and a host that is nobody's.
    HttpServer uploads;
    // A separate server counts as a separate origin, which the redirect below depends on.
    HttpServer elsewhere;
    uploads.on("POST", "/media", HttpReply::json(200, dataEnvelope(kRecordingJson)));
    uploads.on("PUT", "/gateway", HttpReply::empty(200));
    uploads.on("PUT", "/bucket", HttpReply::empty(200));
    // A 307 keeps the method and the body, so the PUT must be repeated at the new place with the
    // file sent again.
    uploads.on("PUT", "/moved", HttpReply::empty(307).withHeader("Location", elsewhere.url("/gateway").toEncoded()));
    elsewhere.on("PUT", "/gateway", HttpReply::empty(200));

    // A default chunk is enough here, since only the headers are examined.
    const auto chunk = client.uploadRecording(UploadRecordingReq{}, QByteArray("m"), std::nullopt, std::nullopt,
                                              uploads.url("/media"));
    ASSERT_TRUE(chunk);
    ASSERT_TRUE(run(*chunk));
    const auto gateway = client.uploadMedia(uploads.url("/gateway"), path, 3.0, QStringLiteral("audio/mp4"));
    ASSERT_TRUE(gateway);
    ASSERT_TRUE(run(*gateway));
    ASSERT_TRUE(run(client.uploadFullAudioDirect(uploads.url("/bucket"), path, QStringLiteral("audio/mp4"))));
    // The loop reads the requests by position, so there must be three, in the order chunk,
    // gateway, direct. The table below follows that order.
    ASSERT_EQ(uploads.requestCount(), 3);
    const struct
    {
        const char *what;
        bool credentials;
    } expected[] = {{"chunk upload", true}, {"gateway upload", true}, {"direct upload", false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].what);
        const HttpRequest request = uploads.requests().at(i);
        // A header that is absent reads as an empty value, which is what the direct upload must
        // give.
        EXPECT_EQ(request.header("Authorization"),
                  expected[i].credentials ? QByteArray("Bearer access-secret") : QByteArray());
        EXPECT_EQ(request.hasHeader("MurvaneSessionId"), expected[i].credentials);
        EXPECT_EQ(request.hasHeader("MurvaneAppFlavor"), expected[i].credentials);
        // The app version isn't tied to the credentials: it goes with all three uploads, the
        // direct one included.
        EXPECT_TRUE(request.hasHeader("MurvaneAppVersion"));
    }

    // A redirect to another origin takes the upload there without the credentials.
    const auto moved = client.uploadMedia(uploads.url("/moved"), path, 3.0, QStringLiteral("audio/mp4"));
    ASSERT_TRUE(moved);
    ASSERT_TRUE(run(*moved));
    ASSERT_EQ(elsewhere.requestCount(), 1);
    // The last request at the first host is the one that was redirected; it still carried the
    // token, so the token was dropped on the way to the second host.
    EXPECT_EQ(uploads.requests().last().header("Authorization"), QByteArray("Bearer access-secret"));
    EXPECT_FALSE(elsewhere.requests().first().hasHeader("Authorization"));
    EXPECT_FALSE(elsewhere.requests().first().hasHeader("MurvaneSessionId"));
    // The whole file arrived again, even though the first host had already been sent it.
    EXPECT_EQ(elsewhere.requests().first().body, QByteArray("audio"));
}

// With https any host will do, and the case of the scheme doesn't matter. Plain http is accepted
// for loopback only: localhost, the IPv6 loopback and the whole 127 range. The host has to be
// judged as a whole, since a name that merely begins like a loopback address is refused. So are a
// private network address and a loopback address under another scheme.
TEST(LinkCredentialsTest, onlyEncryptedOrLoopbackLinksMayCarryCredentials)
{
    const struct
    {
        const char *url;
        bool allowed;
    } cases[] = {
            {"https://uploads.example.com/media", true},
            {"HTTPS://uploads.example.com/media", true},
            {"http://uploads.example.com/media", false},
            {"http://127.0.0.1:8080/media", true},
            {"http://127.9.9.9/media", true},
            {"http://localhost/media", true},
            {"http://[::1]:9000/media", true},
            {"http://127.0.0.1.example.com/media", false},
            {"http://10.0.0.1/media", false},
            {"ftp://127.0.0.1/media", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mayCarryLinkCredentials(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

} // namespace

namespace {

// The client is built without any credentials, so a token can reach a request only as an argument
// of a call.
class AnonymousTest : public ApiTest
{
public:
    Anonymous::Client client;
};

TEST_F(AnonymousTest, signInCallsPostTheirBodiesWithoutCredentials)
{
    const QByteArray user
            = R"({"id":"u1","name":"N","email":"e@x","joined":"2024-01-01T00:00:00Z","profile":{"role":"user"},"settings":{}})";
    // Used for both tokens, as this test doesn't need to tell them apart.
    const QByteArray token = R"({"token":"t","expiration":"2030-01-01T00:00:00Z"})";
    const QByteArray credentials
            = "{\"accessToken\":" + token + ",\"refreshToken\":" + token + ",\"user\":" + user + "}";
    server.on("POST", "/api/sign-in", HttpReply::json(200, dataEnvelope(credentials)));
    // This reply has an access token but neither a refresh token nor a user, for the decoding
    // failure below.
    server.on(
            "POST", "/api/sign-in/google",
            HttpReply::json(200, dataEnvelope(R"({"accessToken":{"token":"t","expiration":"2030-01-01T00:00:00Z"}})")));
    server.on("POST", "/api/sign-in/email/request", HttpReply::empty(200));
    server.on("GET", "/api/account", HttpReply::json(200, dataEnvelope(user)));

    // The quotation mark in the password must be escaped in the JSON body, or the body would end
    // the string early.
    const auto signedIn = run(client.signin({QStringLiteral("e@x"), QStringLiteral("pa\"ss")}));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->user.id, QStringLiteral("u1"));
    const HttpRequest signin = server.requests().at(0);
    EXPECT_EQ(signin.body, QByteArray(R"({"email":"e@x","password":"pa\"ss"})"));
    EXPECT_FALSE(signin.hasHeader("Authorization"));
    // The client headers are sent even though there is no Authorization.
    EXPECT_TRUE(signin.hasHeader("MurvaneAppFlavor"));
    EXPECT_EQ(signin.header("Content-Type"), QByteArray("application/json"));

    // Credentials without a user fail to decode.
    const auto partial = run(client.googleSignin({{}, {}, QStringLiteral("id-token")}));
    ASSERT_FALSE(partial);
    // Both refreshToken and user are missing, and the message names the first of them. The path is
    // data, because the credentials sit inside the reply's envelope.
    EXPECT_EQ(partial.error().recoverySuggestion()->plainText(),
              QStringLiteral("Missing field: refreshToken in JSON path: data"));

    // The server answers with an empty body here, and the call must still count as a success.
    EXPECT_TRUE(run(client.requestEmailSignIn({QStringLiteral("e@x")})));

    server.clearRequests();
    // The token handed to the call is used for this one request, and no session id goes with it.
    ASSERT_TRUE(run(client.fetchProfileWithToken(QStringLiteral("fresh-token"))));
    EXPECT_EQ(server.requests().first().header("Authorization"), QByteArray("Bearer fresh-token"));
    EXPECT_FALSE(server.requests().first().hasHeader("MurvaneSessionId"));

    // The same prepared request runs twice and reports twice.
    server.clearRequests();
    // An empty token doesn't suppress the header: it is still sent and starts with Bearer.
    const auto profile = client.fetchProfileWithToken(QString());
    ASSERT_TRUE(run(profile));
    ASSERT_TRUE(run(profile));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(server.requests().first().header("Authorization").startsWith("Bearer"));
}

} // namespace
