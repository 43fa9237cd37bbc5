// Bad input over real HTTP: unknown and hostile ids, malformed and oversized bodies, missing
// tokens, unknown endpoints, the media link's key and ranges, and the knobs for trying errors.
#include "DevBackendTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

using namespace murvane;
using namespace murvane::test;

namespace {

// A missing key or a body that isn't JSON reads as code 0, which matches neither of the codes
// checked below, so an answer without an error object fails the comparison instead of crashing the
// test.
int errorCode(const DevBackendTest::RawAnswer &answer)
{
    return answer.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
}

} // namespace

TEST_F(DevBackendTest, unknownAndHostileIdsAnswerNotFoundAndChangeNothing)
{
    ASSERT_TRUE(opened);
    // Counted before the requests so that the same count afterwards shows that neither the DROP
    // TABLE id nor a DELETE touched the table.
    const int previews = storedPreviewCount();
    struct Case
    {
        QByteArray method;
        QString path;
        QByteArray body;
    };
    // The ids are percent-encoded where a URL needs it: %20 is a space, %25 a lone percent sign (a
    // wildcard in an SQL LIKE), %2F a slash inside one segment and %2e%2e the parent directory.
    // The last two rows have no such endpoint, and they must look the same to the client as an
    // unknown id.
    const QList<Case> cases{
            {"GET", QStringLiteral("recording/nobody"), {}},
            {"GET", QStringLiteral("recording/x'%20OR%20'1'='1"), {}},
            {"DELETE", QStringLiteral("recording/x'%20OR%20'1'='1"), {}},
            {"DELETE", QStringLiteral("recording/%25"), {}},
            {"PUT", QStringLiteral("recording/rec-design';DROP%20TABLE%20previews;--"), "{\"title\":\"x\"}"},
            {"GET", QStringLiteral("recording/..%2F..%2Fetc%2Fpasswd"), {}},
            {"PUT", QStringLiteral("folder/%2e%2e"), "{\"name\":\"x\"}"},
            {"DELETE", QStringLiteral("template/nobody"), {}},
            {"GET", QStringLiteral("recap/nobody"), {}},
            {"GET", QStringLiteral("chat/nobody"), {}},
            {"GET", QStringLiteral("team/nobody/member"), {}},
            {"PATCH", QStringLiteral("task/nobody"), "{\"done\":true}"},
            {"POST", QStringLiteral("recording/nobody/note"), "{\"text\":\"hi\"}"},
            {"POST", QStringLiteral("media/nobody"), {}},
            {"PATCH", QStringLiteral("account/connectors/nobody"), "{}"},
            {"GET", QStringLiteral("recording/rec-design/nothing-here"), {}},
            {"GET", QStringLiteral("no/such/endpoint"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(QString::fromLatin1(c.method) + u' ' + c.path).toStdString());
        const RawAnswer answer = raw(c.method, c.path, c.body);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(errorCode(answer), 1001);
        EXPECT_FALSE(answer.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("error")).toString().isEmpty());
    }
    EXPECT_EQ(storedPreviewCount(), previews);
    // rec-design is the recording that the DROP TABLE id starts with. Its version still being 1
    // shows that the PUT did not match it by the part before the quote.
    EXPECT_EQ(backend.recording(QStringLiteral("rec-design"))->value(QStringLiteral("version")).toInt(), 1);
    // Four folders of the user, one of a team.
    EXPECT_EQ(backend.store().documents(QStringLiteral("folder")).size(), 5);
}

TEST_F(DevBackendTest, aMalformedOrOversizedBodyIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(opened);
    struct Case
    {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
    };
    // Covers JSON cut short, a trailing comma, plain text, valid JSON that is an array where an
    // object is needed, and a multipart body without its JSON part. The 413 row carries 5 * 1024 *
    // 1024 = 5,242,880 letters, while the full-disk test below gets a 3 MiB body accepted, so the
    // size limit has to lie between the two.
    const QList<Case> cases{
            {"PUT", QStringLiteral("recording/rec-design"), "{\"title\": \"half", 400},
            {"PUT", QStringLiteral("account"), "{\"name\": \"x\",}", 400},
            {"POST", QStringLiteral("folder"), "[1, 2", 400},
            {"POST", QStringLiteral("chat/message"), "not json", 400},
            {"PUT", QStringLiteral("recording/rec-design"), "[\"an array\"]", 400},
            {"POST", QStringLiteral("folder"), "{\"name\": \"" + QByteArray(5 * 1024 * 1024, 'a') + "\"}", 413},
            {"POST", QStringLiteral("media/rec-design"), "--x\r\nno json part\r\n--x--\r\n", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(QString::fromLatin1(c.method) + u' ' + c.path).toStdString());
        const RawAnswer answer = raw(c.method, c.path, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().isEmpty());
    }
    // Two of the refused requests were PUTs on this recording, so a version above 1 would mean
    // that one of them was stored in part.
    EXPECT_EQ(backend.recording(QStringLiteral("rec-design"))->value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(backend.store().documents(QStringLiteral("user")).first().value(QStringLiteral("name")).toString(), QStringLiteral("Sam Sample"));
    // Four folders of the user, one of a team.
    EXPECT_EQ(backend.store().documents(QStringLiteral("folder")).size(), 5);
    EXPECT_EQ(backend.store().documents(QStringLiteral("chat")).size(), 3);
}

// Every route that is not sign-in, refresh, a page a browser opens or the analytics service's (whose
// clients carry its project key in the body, no token) refuses a missing or wrong token.
TEST_F(DevBackendTest, everyRouteButSignInChecksTheAccessToken)
{
    ASSERT_TRUE(opened);
    // Patterns as the router joins them, with a star for one variable segment. The list is
    // compared in both directions: a route opened without being added here fails, and so does a
    // listed one that begins to ask for a token.
    const QStringList open{QStringLiteral("sign-in"), QStringLiteral("sign-in/google"), QStringLiteral("sign-in/apple"),
                           QStringLiteral("sign-in/email/request"), QStringLiteral("sign-in/oauth2/*"),
                           QStringLiteral("auth/refresh-token"), QStringLiteral("oauth2-page"), QStringLiteral("exported/*/*"),
                           QStringLiteral("media-file/*"), QStringLiteral("analytics/decide/"),
                           QStringLiteral("analytics/batch/")};
    int checked = 0;
    for (const dev::Router::Route &route : backend.router().routes()) {
        const QString pattern = route.pattern.join(u'/');
        SCOPED_TRACE(QString(QString::fromLatin1(route.method) + u' ' + pattern).toStdString());
        EXPECT_EQ(route.access == dev::Router::Access::open, open.contains(pattern));
        if (route.access == dev::Router::Access::open)
            continue;
        const QString path = QString(pattern).replace(u'*', QStringLiteral("rec-design"));
        // The empty optional sends no token at all, the other one a token the backend did not
        // issue. Both must give the same status and code.
        for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QStringLiteral("wrong"))}) {
            const RawAnswer answer = raw(route.method, path, "{}", token);
            EXPECT_EQ(answer.status, 401);
            EXPECT_EQ(errorCode(answer), 2002);
        }
        ++checked;
    }
    // Guards against a loop that passes because it had little to check, as it would if the routes
    // were not registered or most of them were marked open.
    EXPECT_GE(checked, 80);
    // Nothing was changed by any of them.
    EXPECT_EQ(backend.recording(QStringLiteral("rec-design"))->value(QStringLiteral("version")).toInt(), 1);
}

TEST_F(DevBackendTest, theAudioLinkNeedsItsKeyAndServesRanges)
{
    ASSERT_TRUE(opened);
    const QJsonObject recording = backend.present(*backend.recording(QStringLiteral("rec-interview")));
    const QUrl link(recording.value(QStringLiteral("audio")).toObject().value(QStringLiteral("link")).toString());
    // Drops the five characters of the leading "/api/", since raw() takes paths without it, and
    // keeps the query encoded so that the key arrives as it was issued.
    const QString path = link.path().mid(5) + u'?' + link.query(QUrl::FullyEncoded);
    const RawAnswer whole = raw("GET", path, {}, std::nullopt);
    ASSERT_EQ(whole.status, 200);
    const qsizetype size = whole.bytes.size();
    // The table below needs room for its ranges: "100-" and "-10" must both be true parts of the
    // file, and an end of 99999999 must lie beyond it.
    ASSERT_GT(size, 1000);
    struct Case
    {
        QByteArray range;
        int status;
        QByteArray contentRange;
        qsizetype bytes;
    };
    const QByteArray total = QByteArray::number(size);
    const QList<Case> cases{
            {"bytes=0-99", 206, "bytes 0-99/" + total, 100},
            {"bytes=100-", 206, "bytes 100-" + QByteArray::number(size - 1) + '/' + total, size - 100},
            {"bytes=-10", 206, "bytes " + QByteArray::number(size - 10) + '-' + QByteArray::number(size - 1) + '/' + total, 10},
            {"bytes=0-99999999", 206, "bytes 0-" + QByteArray::number(size - 1) + '/' + total, size},
            {"bytes=" + QByteArray::number(size) + "-", 416, "bytes */" + total, 0},
            {"bytes=5-2", 416, "bytes */" + total, 0},
            {"pages=1-2", 416, "bytes */" + total, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        const RawAnswer answer = raw("GET", path, {}, std::nullopt, {{"Range", c.range}});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.header("Content-Range"), c.contentRange);
        EXPECT_EQ(answer.bytes.size(), c.bytes);
        if (c.status == 206) {
            // Compares the content too, since a slice from the wrong offset could still have the
            // right length. The offset is size - 10 for the suffix range, 100 for the open one and
            // 0 for the two that begin at the start.
            EXPECT_EQ(answer.bytes, whole.bytes.mid(c.range == "bytes=-10" ? size - 10 : c.range == "bytes=100-" ? 100 : 0, c.bytes));
        }
    }
    QString wrongKey = path;
    // Swaps the last four characters for zeros, so the link keeps its length and form and only the
    // key no longer fits. The request after it has the right key but an unknown recording, which
    // must be 404 and not 403.
    wrongKey.chop(4);
    EXPECT_EQ(raw("GET", wrongKey + QStringLiteral("0000"), {}, std::nullopt).status, 403);
    EXPECT_EQ(raw("GET", QStringLiteral("media-file/nobody?key=") + backend.mediaKey(), {}, std::nullopt).status, 404);
}

TEST(DevBackendKnob, readsMethodPathPrefixAndCount)
{
    struct Case
    {
        const char *text;
        std::optional<dev::Knob> knob;
    };
    // The form is METHOD:path=number. The method is read in upper case and a leading "/api/" is
    // dropped, so "get:/api/recording/preview=250" becomes GET, recording/preview, 250. The path
    // may be empty, as in "*:=1", but the method, the colon and a number that is not negative are
    // required.
    const QList<Case> cases{
            {"POST:recording/new=3", dev::Knob{"POST", QStringLiteral("recording/new"), 3}},
            {"get:/api/recording/preview=250", dev::Knob{"GET", QStringLiteral("recording/preview"), 250}},
            {"*:=1", dev::Knob{"*", QString(), 1}},
            {"POST:media=-1", std::nullopt},
            {"POST:media", std::nullopt},
            {"media=2", std::nullopt},
            {"POST:media=x", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<dev::Knob> knob = dev::Knob::parse(QString::fromLatin1(c.text));
        // An ASSERT, because the comparisons below dereference both optionals and may only run
        // when the two agree.
        ASSERT_EQ(knob.has_value(), c.knob.has_value());
        if (knob) {
            EXPECT_EQ(knob->method, c.knob->method);
            EXPECT_EQ(knob->pathPrefix, c.knob->pathPrefix);
            EXPECT_EQ(knob->value, c.knob->value);
        }
    }
}

TEST(DevBackendKnob, aStarSegmentMatchesAnyOneSegment)
{
    // The segments after the star still count: a path that stops before "import" and one with
    // "audio" in place of "transcription" are both refused.
    const dev::Knob knob = *dev::Knob::parse(QStringLiteral("POST:recording/*/transcription/import=1"));
    EXPECT_TRUE(knob.matches("POST", QStringLiteral("recording/abc/transcription/import")));
    EXPECT_FALSE(knob.matches("GET", QStringLiteral("recording/abc/transcription/import")));
    EXPECT_FALSE(knob.matches("POST", QStringLiteral("recording/abc/transcription")));
    EXPECT_FALSE(knob.matches("POST", QStringLiteral("recording/abc/audio/import")));
    EXPECT_FALSE(knob.matches("POST", QStringLiteral("recording/new")));
    // Without a star the prefix rule holds as before.
    EXPECT_TRUE(dev::Knob::parse(QStringLiteral("POST:recording/n=1"))->matches("POST", QStringLiteral("recording/new")));
}

TEST_F(DevBackendTest, theKnobsFailAndSlowTheMatchingRequests)
{
    ASSERT_TRUE(opened);
    // The number of a failure knob is how many matching requests it fails, so the third POST goes
    // through. For a slowness knob it is a delay in milliseconds.
    backend.addFailure(*dev::Knob::parse(QStringLiteral("POST:folder=2")));
    backend.addSlowness(*dev::Knob::parse(QStringLiteral("GET:account=300")));
    const QByteArray body = "{\"name\":\"Tried\"}";
    EXPECT_EQ(raw("POST", QStringLiteral("folder"), body).status, 500);
    EXPECT_EQ(raw("POST", QStringLiteral("folder"), body).status, 500);
    EXPECT_EQ(raw("POST", QStringLiteral("folder"), body).status, 200);
    // The failures kept nothing: one folder more, not three.
    EXPECT_EQ(backend.store().documents(QStringLiteral("folder")).size(), 6);
    // A dropped request. Qt's network access sends a request whose connection closed before any
    // answer once more by itself, so two drops are what the client sees as one lost request.
    backend.addDrop(*dev::Knob::parse(QStringLiteral("*:folder=2")));
    // Status 0 means that no HTTP answer came. This one call uses up both drops, which is why the
    // next POST succeeds.
    EXPECT_EQ(raw("POST", QStringLiteral("folder"), body).status, 0);
    EXPECT_EQ(backend.store().documents(QStringLiteral("folder")).size(), 6);
    EXPECT_EQ(raw("POST", QStringLiteral("folder"), body).status, 200);
    // Handed straight to the backend instead of going over HTTP, so the delay can be read as a
    // number without timing a real wait. The token has to be added by hand here.
    test::HttpRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/api/account");
    request.headers.append({"Authorization", "Bearer " + backend.accessToken().toUtf8()});
    EXPECT_EQ(backend.answer(request).delayMs, 300);
    request.path = QStringLiteral("/api/folder");
    EXPECT_EQ(backend.answer(request).delayMs, 0);
}

TEST_F(DevBackendTest, aFullDiskIsToldAndTakesBackTheWholeChange)
{
    ASSERT_TRUE(opened);
    // The database may grow no further: as a full disk does, SQLite refuses the next page.
    QSqlQuery pages(backend.store().database());
    ASSERT_TRUE(pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next());
    const int count = pages.value(0).toInt();
    ASSERT_TRUE(pages.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(count)));
    // About 3 MiB, so that it can't fit into free space on existing pages and needs new ones, yet
    // is small enough to pass the body size check. The same body is accepted further down once the
    // limit is raised.
    const QByteArray big = "{\"name\":\"Archive\",\"description\":\"" + QByteArray(3 * 1024 * 1024, 'x') + "\"}";
    const RawAnswer answer = raw("POST", QStringLiteral("folder"), big);
    EXPECT_EQ(answer.status, 507);
    EXPECT_TRUE(answer.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().contains(QStringLiteral("could not be kept")));
    EXPECT_EQ(backend.store().documents(QStringLiteral("folder")).size(), 5);
    // Reads go on; once there is room again, so do changes.
    EXPECT_EQ(raw("GET", QStringLiteral("folder")).status, 200);
    ASSERT_TRUE(pages.exec(QStringLiteral("PRAGMA max_page_count = 1000000")));
    EXPECT_EQ(raw("POST", QStringLiteral("folder"), big).status, 200);
    EXPECT_EQ(backend.store().documents(QStringLiteral("folder")).size(), 6);
}

TEST(DevBackendProgram, refusesAnyAddressButLoopbackAndMalformedKnobs)
{
    const QString program = qEnvironmentVariable("MURVANE_PROGRAM_DIR") + QStringLiteral("/murvane-dev-backend");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "murvane-dev-backend is not built";
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("backend.sqlite"));
    // In order: an address that other machines could reach, a knob without its number, a knob with
    // a negative number, and a run without a database.
    const QList<QStringList> cases{
            {QStringLiteral("--database"), database, QStringLiteral("--listen"), QStringLiteral("0.0.0.0")},
            {QStringLiteral("--database"), database, QStringLiteral("--fail"), QStringLiteral("POST:recording")},
            {QStringLiteral("--database"), database, QStringLiteral("--slow"), QStringLiteral("GET:x=-5")},
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1")},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess backend;
        backend.start(program, arguments);
        ASSERT_TRUE(backend.waitForStarted());
        // A program that accepted the arguments would go on serving, so this wait fails after a
        // minute instead of hanging. The QProcess is made anew for each case, and its destructor
        // kills a process that is still running.
        ASSERT_TRUE(waitUntil([&] { return backend.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(backend.exitCode(), 2);
        EXPECT_FALSE(backend.readAllStandardError().isEmpty());
    }
    // None of them seeded anything.
    EXPECT_FALSE(QFileInfo::exists(database));
}
