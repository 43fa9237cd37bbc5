// Uploads from a file or from memory through a session: the whole body in order, the answer however
// it is framed, and connections that end early.
#include "MurvaneAPI/Network/URLSession.h"

#include <MurvaneTestSupport/HangGuard.h>
#include <MurvaneTestSupport/HttpServer.h>
#include <MurvaneTestSupport/Printers.h>

#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace murvane;

namespace {

class StreamedUpload : public ::testing::Test
{
protected:
    QString makeFile(const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral("upload_%1.m4a").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Uploads `path` to `url` with PUT and waits for the outcome.
    TaskOutcome upload(const QUrl &url, const QString &path, QList<double> *progress = nullptr)
    {
        URLRequest request;
        request.url = url;
        request.httpMethod = "PUT";
        request.setValue("audio/mp4", "Content-Type");
        std::optional<TaskOutcome> outcome;
        URLSessionTask *task = session.uploadTask(request, path, [&](TaskOutcome result) { outcome = std::move(result); });
        if (progress)
            task->setUploadProgressHandler([progress](double fraction) { progress->append(fraction); });
        task->resume();
        return awaited(outcome);
    }

    // Sends `body` from memory to `url` with POST and waits for the outcome.
    TaskOutcome post(const QUrl &url, const QByteArray &body)
    {
        URLRequest request;
        request.url = url;
        request.httpMethod = "POST";
        request.setValue("multipart/form-data; boundary=b", "Content-Type");
        request.httpBody = body;
        std::optional<TaskOutcome> outcome;
        session.dataTask(request, [&](TaskOutcome result) { outcome = std::move(result); })->resume();
        return awaited(outcome);
    }

    // The task's outcome, waited for as long as the task takes: a loaded machine moves megabytes
    // slowly, and only a hang ends the wait (the outcome is empty then).
    static TaskOutcome awaited(const std::optional<TaskOutcome> &outcome)
    {
        test::waitUntil([&] { return outcome.has_value(); });
        return outcome.value_or(TaskOutcome{std::nullopt, std::nullopt, nullptr});
    }

    // 0 for an answer, -1 for no outcome at all (the wait hung).
    static qint64 errorCode(const TaskOutcome &outcome)
    {
        if (!outcome.error)
            return outcome.response ? 0 : -1;
        const auto found = URLError::find(*outcome.error);
        return found ? found->code() : 1;
    }

    test::HttpServer server;
    URLSession session;
    QTemporaryDir dir;
    int files = 0;
};

// Bytes that differ at every position, so a piece sent twice or out of order shows.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xff);
    return bytes;
}

} // namespace

TEST_F(StreamedUpload, aLargeFileArrivesWholeWithItsHeadersAndProgressEndsAtOne)
{
    const QByteArray content = patterned(5 * 1024 * 1024 + 17);
    server.on("PUT", QStringLiteral("/bucket/a.m4a"), test::HttpReply::text(201, "stored").withHeader("ETag", "\"e1\""));
    QList<double> progress;
    const TaskOutcome outcome = upload(server.url("/bucket/a.m4a?sig=x%2By"), makeFile(content), &progress);
    ASSERT_EQ(errorCode(outcome), 0);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 201);
    EXPECT_EQ(outcome.response->headers.value("ETag"), QByteArray("\"e1\""));
    EXPECT_EQ(outcome.data, QByteArray("stored"));
    ASSERT_EQ(server.requestCount(), 1);
    const test::HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("PUT"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("sig"), QUrl::FullyDecoded), QStringLiteral("x+y"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("audio/mp4"));
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(content.size()));
    EXPECT_TRUE(request.body == content);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 1.0);
}

// A file still written to while it is sent (a recording not yet closed): the server holds what was
// read, not what the file holds at the end, so its answer is no success of this upload. Written
// to as the whole announced body has arrived, before the answer goes: grown, or rewritten in place
// at the same size.
TEST_F(StreamedUpload, aFileThatChangesWhileItIsSentIsNotReportedSent)
{
    struct Case
    {
        const char *name;
        QByteArray (*change)(const QByteArray &content);
        bool sameSize; // its time stamp moves on (file times move in kernel ticks: set, not waited for)
    };
    const Case cases[] = {
            {"grown", [](const QByteArray &content) -> QByteArray { return content + patterned(4096); }, false},
            {"rewritten", [](const QByteArray &content) -> QByteArray { return QByteArray(content.size(), 'x'); },
             true},
    };
    for (const Case &change : cases) {
        SCOPED_TRACE(change.name);
        const QByteArray content = patterned(512 * 1024 + 3);
        const QString path = makeFile(content);
        QByteArray received;
        server.on("PUT", QStringLiteral("/bucket/growing.m4a"), [&](const test::HttpRequest &request) {
            received = request.body;
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            EXPECT_TRUE(file.write(change.change(content)) > 0);
            if (change.sameSize) {
                EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                                             QFileDevice::FileModificationTime));
            }
            file.close();
            return test::HttpReply::empty(200);
        });
        const TaskOutcome outcome = upload(server.url("/bucket/growing.m4a"), path);
        EXPECT_TRUE(received == content) << "the body sent is the file as it was opened";
        ASSERT_NE(errorCode(outcome), -1) << "the upload never ended";
        EXPECT_EQ(errorCode(outcome), -1021) << "the changed file was reported sent";
        EXPECT_FALSE(outcome.response.has_value());
    }
    // The same file, left alone, goes up as before.
    const QString path = makeFile(patterned(1000));
    server.on("PUT", QStringLiteral("/bucket/still.m4a"), test::HttpReply::empty(200));
    EXPECT_EQ(errorCode(upload(server.url("/bucket/still.m4a"), path)), 0);
}

TEST_F(StreamedUpload, aChunkedAnswerIsReadToItsEnd)
{
    server.on("PUT", QStringLiteral("/up"), test::HttpReply::chunked(200, {"{\"a\":", "1}"}, 5,
                                                                      test::HttpReply::StreamEnd::Finish, "application/json"));
    const TaskOutcome outcome = upload(server.url("/up"), makeFile("abc"));
    ASSERT_EQ(errorCode(outcome), 0);
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.data, QByteArray("{\"a\":1}"));
}

TEST_F(StreamedUpload, anAnswerCutShortIsALostConnection)
{
    server.on("PUT", QStringLiteral("/cut"), test::HttpReply::closeMidBody(200, "0123456789", 4));
    server.on("PUT", QStringLiteral("/silent"), test::HttpReply::closeWithoutAnswer());
    const QString path = makeFile(patterned(300 * 1024));
    EXPECT_EQ(errorCode(upload(server.url("/cut"), path)), URLError::networkConnectionLost);
    EXPECT_EQ(errorCode(upload(server.url("/silent"), path)), URLError::networkConnectionLost);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(StreamedUpload, nobodyListeningCannotConnect)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const TaskOutcome outcome = upload(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), makeFile("abc"));
    EXPECT_EQ(errorCode(outcome), URLError::cannotConnectToHost);
}

// Small bodies go through the access manager, large ones through the streamed upload: either way
// the server gets every byte once, in order, with its headers, and the answer comes back.
TEST_F(StreamedUpload, aBodyInMemoryArrivesWholeWhateverItsSize)
{
    server.on("POST", QStringLiteral("/chunk"), test::HttpReply::json(200, "{\"data\":{}}"));
    for (const qsizetype size : {qsizetype(0), qsizetype(10), qsizetype(256 * 1024 - 1), qsizetype(256 * 1024),
                                 qsizetype(3 * 1024 * 1024 + 5)}) {
        SCOPED_TRACE(size);
        const QByteArray body = patterned(size);
        const qsizetype before = server.requestCount();
        const TaskOutcome outcome = post(server.url("/chunk"), body);
        ASSERT_EQ(errorCode(outcome), 0);
        EXPECT_EQ(outcome.response->statusCode, 200);
        EXPECT_EQ(outcome.data, QByteArray("{\"data\":{}}"));
        ASSERT_EQ(server.requestCount(), before + 1);
        const test::HttpRequest request = server.requests().last();
        EXPECT_EQ(request.header("Content-Type"), QByteArray("multipart/form-data; boundary=b"));
        EXPECT_EQ(request.header("Content-Length"), QByteArray::number(size));
        EXPECT_TRUE(request.body == body);
    }
}

TEST_F(StreamedUpload, aLargeBodyInMemoryIsSentAgainWholeAfterATemporaryRedirect)
{
    server.on("POST", QStringLiteral("/old"),
              test::HttpReply::empty(307).withHeader("Location", server.url("/new").toString().toUtf8()));
    server.on("POST", QStringLiteral("/new"), test::HttpReply::text(200, "kept"));
    const QByteArray body = patterned(1024 * 1024 + 3);
    const TaskOutcome outcome = post(server.url("/old"), body);
    ASSERT_EQ(errorCode(outcome), 0);
    EXPECT_EQ(outcome.data, QByteArray("kept"));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(server.requests().at(0).body == body);
    EXPECT_EQ(server.requests().at(1).path, QStringLiteral("/new"));
    EXPECT_TRUE(server.requests().at(1).body == body);
}
