// The loopback HTTP fixture as the network stack sees it: recording, scripts, failures, streams.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace murvane::test;

namespace {

// Polls the state instead of waiting for the finished signal, so a reply that is already done
// counts at once. The result is false when the time runs out; callers assert on it.
bool waitFinished(QNetworkReply *reply, int timeoutMs = 5000)
{
    return waitUntil([reply] { return reply->isFinished(); }, timeoutMs);
}

// Sends raw bytes on a fresh socket and returns everything the server wrote until it went quiet.
QByteArray rawExchange(HttpServer &server, const QList<QByteArray> &pieces, const QByteArray &until)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    // EXPECT, because the fatal ASSERT macros need a function returning void; a failure is
    // recorded and the exchange goes on.
    EXPECT_TRUE(socket.waitForConnected(hangGuard(2000)));
    QByteArray received;
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.flush();
        // Runs the event loop between the pieces, so that one can be handled, and answered, before
        // the next is sent. This is how an interim answer gets in ahead of the body.
        QTest::qWait(20);
        received += socket.readAll();
    }
    // Reading stops as soon as `until` has appeared, possibly already in what the loop above
    // collected. Callers therefore pass the tail of the last answer they expect; bytes that come
    // later are not returned.
    EXPECT_TRUE(waitUntil(
            [&] {
                received += socket.readAll();
                return received.contains(until);
            },
            3000));
    return received;
}

} // namespace

// The three requests run strictly one after another, each finished before the next starts. Started
// together, they could make the client open parallel connections, and the connection count at the
// end would no longer be 1.
TEST(HttpServer, RecordsRequestsAndAnswersOverOneKeepAliveConnection)
{
    HttpServer server;
    server.on("POST", "/v1/items", HttpReply::json(201, R"({"id":"a1"})").withHeader("X-Trace", "t1"));
    QNetworkAccessManager manager;

    QNetworkRequest request(server.url("/v1/items?limit=5&q=a%20b"));
    request.setRawHeader("Authorization", "Bearer secret");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *first = manager.post(request, R"({"name":"x"})");
    ASSERT_TRUE(waitFinished(first));
    EXPECT_EQ(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    EXPECT_EQ(first->readAll(), R"({"id":"a1"})");
    EXPECT_EQ(first->rawHeader("X-Trace"), "t1");

    server.on("HEAD", "/v1/items", HttpReply::text(200, "not sent"));
    // Declared after the manager and so destroyed before it. The manager is the reply's parent and
    // would otherwise delete it first, leaving the pointer to delete it again.
    std::unique_ptr<QNetworkReply> head(manager.head(QNetworkRequest(server.url("/v1/items"))));
    ASSERT_TRUE(waitFinished(head.get()));
    // A HEAD answer carries the length of the body it leaves out: "not sent" is 8 bytes.
    EXPECT_EQ(head->header(QNetworkRequest::ContentLengthHeader).toInt(), 8);

    // No reply is registered for this path, so the server answers 404 itself; the request is still
    // recorded and makes the count 3.
    QNetworkReply *second = manager.get(QNetworkRequest(server.url("/missing")));
    ASSERT_TRUE(waitFinished(second));
    EXPECT_EQ(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    ASSERT_EQ(server.requestCount(), 3);
    const HttpRequest recorded = server.requests().at(0);
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.path, "/v1/items");
    EXPECT_EQ(recorded.query.queryItemValue("limit"), "5");
    // The query arrives as a%20b and is compared decoded.
    EXPECT_EQ(recorded.query.queryItemValue("q"), "a b");
    // Sent as "Authorization" and looked up in lower case: header names are matched without regard
    // to case.
    EXPECT_EQ(recorded.header("authorization"), "Bearer secret");
    EXPECT_EQ(recorded.body, R"({"name":"x"})");
    EXPECT_EQ(server.requests().at(1).method, "HEAD");
    EXPECT_EQ(server.requests().at(2).method, "GET");
    EXPECT_EQ(server.connectionCount(), 1);
    first->deleteLater();
    second->deleteLater();
}

TEST(HttpServer, ScriptedSequencesRepeatTheLastReplyAndHandlersSeeTheRequest)
{
    HttpServer server;
    // Two replies for three requests: the first gets 503, the second 200, and the third gets the
    // last reply again.
    server.on("GET", "/retry", QList<HttpReply>{HttpReply::empty(503), HttpReply::text(200, "ok")});
    server.on("PUT", "/echo",
              [](const HttpRequest &request) { return HttpReply::text(200, request.method + ":" + request.body); });
    QNetworkAccessManager manager;
    QList<int> statuses;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url("/retry"))));
        ASSERT_TRUE(waitFinished(reply.get()));
        statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }
    EXPECT_EQ(statuses, (QList<int>{503, 200, 200}));

    std::unique_ptr<QNetworkReply> echo(manager.put(QNetworkRequest(server.url("/echo")), "payload"));
    ASSERT_TRUE(waitFinished(echo.get()));
    EXPECT_EQ(echo->readAll(), "PUT:payload");
}

TEST(HttpServer, MultipartUploadArrivesWhole)
{
    HttpServer server;
    server.on("POST", "/upload", HttpReply::json(200, "{}"));
    QNetworkAccessManager manager;
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="file"; filename="a.m4a")");
    // 204800 bytes, more than a single TCP segment can carry, so the server has to gather the body
    // over several arrivals.
    const QByteArray audio(200 * 1024, 'a');
    part.setBody(audio);
    multiPart->append(part);
    std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(server.url("/upload")), multiPart));
    // The upload reads from the multipart while it is being sent, so it must live as long as the
    // reply; as its child it is deleted together with it.
    multiPart->setParent(reply.get());
    ASSERT_TRUE(waitFinished(reply.get()));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    ASSERT_EQ(server.requestCount(), 1);
    const QByteArray body = server.requests().at(0).body;
    // Contained, not equal: the body also holds the boundaries and the part's header. The length
    // check below covers the whole of it.
    EXPECT_TRUE(body.contains(audio));
    EXPECT_EQ(body.size(), server.requests().at(0).header("Content-Length").toLongLong());
}

// Written on raw sockets, since the chunk borders, the interim answer and pipelining have to be
// controlled byte by byte. The handler echoes the decoded body, so each answer shows what the
// server understood.
TEST(HttpServer, ChunkedRequestBodiesAndExpectContinueAreHandled)
{
    HttpServer server;
    server.on("POST", "/chunks", [](const HttpRequest &request) { return HttpReply::text(200, request.body); });
    // The first write ends after the 4-byte chunk "Wiki", the second brings the 5-byte "pedia" and
    // the closing zero chunk. The body must be joined across both writes, with sizes and the
    // ";ext=1" extension left out.
    const QByteArray chunked
            = rawExchange(server,
                          {"POST /chunks HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n",
                           "5;ext=1\r\npedia\r\n0\r\n\r\n"},
                          "Wikipedia");
    EXPECT_TRUE(chunked.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(chunked.endsWith("\r\n\r\nWikipedia"));

    const QByteArray continued = rawExchange(
            server, {"POST /chunks HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", "abc"},
            "\r\n\r\nabc");
    // The interim answer comes first and has no body; the final status line follows its blank line
    // directly.
    EXPECT_TRUE(continued.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"));
    // Index 1, as the chunked request above was recorded first on the same server.
    EXPECT_EQ(server.requests().at(1).body, "abc");

    // Two pipelined requests in one write are answered in order on the same connection.
    const QByteArray pipelined = rawExchange(
            server,
            {"POST /chunks HTTP/1.1\r\nContent-Length: 3\r\n\r\none"
             "POST /chunks HTTP/1.1\r\nContent-Length: 3\r\n\r\ntwo"},
            "\r\n\r\ntwo");
    EXPECT_LT(pipelined.indexOf("one"), pipelined.indexOf("two"));
    EXPECT_EQ(pipelined.count("HTTP/1.1 200 OK"), 2);
}

TEST(HttpServer, ClosedConnectionsReachTheClientAsErrors)
{
    HttpServer server;
    server.on("GET", "/silent", HttpReply::closeWithoutAnswer());
    server.on("GET", "/cut", HttpReply::closeMidBody(200, QByteArray(1000, 'x'), 100));
    QNetworkAccessManager manager;

    std::unique_ptr<QNetworkReply> silent(manager.get(QNetworkRequest(server.url("/silent"))));
    ASSERT_TRUE(waitFinished(silent.get()));
    EXPECT_NE(silent->error(), QNetworkReply::NoError);
    // The connection closed before any status line, so the reply has no status at all, unlike the
    // cut one below.
    EXPECT_FALSE(silent->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());

    std::unique_ptr<QNetworkReply> cut(manager.get(QNetworkRequest(server.url("/cut"))));
    ASSERT_TRUE(waitFinished(cut.get()));
    EXPECT_EQ(cut->error(), QNetworkReply::RemoteHostClosedError);
    // The status line arrived before the cut, so a client sees 200 and an error together; checking
    // the status alone would miss the failure.
    EXPECT_EQ(cut->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

TEST(HttpServer, DelayedRepliesArriveAfterTheScriptedDelay)
{
    HttpServer server;
    server.on("GET", "/slow", HttpReply::text(200, "late").withDelay(300));
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url("/slow"))));
    // Waits for the request to arrive first, so that the unfinished reply below shows the delay
    // and not a request still on its way.
    ASSERT_TRUE(server.waitForRequests(1));
    // Far shorter than the 300 ms delay, which leaves room for a slow machine.
    QTest::qWait(20);
    EXPECT_FALSE(reply->isFinished());
    ASSERT_TRUE(waitFinished(reply.get()));
    EXPECT_EQ(reply->readAll(), "late");
}

// Covers the three ways a stream can go on after its last piece: ended properly, held open, or
// closed without the end chunk.
TEST(HttpServer, StreamsChunkedBodiesPieceByPiece)
{
    HttpServer server;
    const QList<QByteArray> events{"data: one\n\n", "data: two\n\n", "data: three\n\n"};
    server.on("GET", "/events", HttpReply::chunked(200, events, 20));
    server.on("GET", "/open", HttpReply::chunked(200, events, 20, HttpReply::StreamEnd::KeepOpen));
    server.on("GET", "/dropped", HttpReply::chunked(200, {"data: a\n\n"}, 10, HttpReply::StreamEnd::Close));
    QNetworkAccessManager manager;

    std::unique_ptr<QNetworkReply> finished(manager.get(QNetworkRequest(server.url("/events"))));
    ASSERT_TRUE(waitFinished(finished.get()));
    EXPECT_EQ(finished->error(), QNetworkReply::NoError);
    EXPECT_EQ(finished->readAll(), events.join());

    // Every event reaches the client while the stream is still open.
    std::unique_ptr<QNetworkReply> open(manager.get(QNetworkRequest(server.url("/open"))));
    QByteArray received;
    // Drains the reply as data comes in, since a stream held open never finishes and waiting for
    // that would time out.
    QObject::connect(open.get(), &QNetworkReply::readyRead, [&] { received += open->readAll(); });
    ASSERT_TRUE(waitUntil([&] { return received == events.join(); }, 5000));
    EXPECT_FALSE(open->isFinished());
    // Ends the stream while `received` still exists: it is destroyed before the reply, and the
    // lambda writes to it.
    open->abort();

    // A dropped stream closes the connection after its pieces, without the terminating chunk. It is
    // read on the wire: Qt's client calls the cut a lost connection only when it reads the close
    // after the data, and finishes the reply as whole when the close comes first.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("GET /dropped HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray wire;
    ASSERT_TRUE(waitUntil([&] {
        wire += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    // Takes whatever was still buffered when the socket turned unconnected; a closed socket's
    // received data stays readable.
    wire += socket.readAll();
    EXPECT_TRUE(wire.startsWith("HTTP/1.1 200 ")) << wire.toStdString();
    EXPECT_TRUE(wire.contains("\r\nTransfer-Encoding: chunked\r\n")) << wire.toStdString();
    EXPECT_TRUE(wire.endsWith("\r\n\r\n9\r\ndata: a\n\n\r\n")) << wire.toStdString();
}
