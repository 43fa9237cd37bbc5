// What the client does when the network or the server misbehaves around a request: a connection
// reset before any byte of the answer, a redirect that goes round in a circle, an answer that
// trickles in after an upload.
#include "ApiTestSupport.h"

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

#include <algorithm>

using namespace murvane;
using namespace murvane::test;

namespace {

// Reads each request whole, then resets its connection (RST, not a close) before any byte of an
// answer, as a proxy or a load balancer that drops a connection does.
class ResettingServer final : public QObject
{
public:
    ResettingServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto input = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, input] {
                    *input += socket->readAll();
                    const qsizetype head = input->indexOf("\r\n\r\n");
                    if (head < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray &line : input->left(head).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    if (input->size() < head + 4 + length)
                        return;
                    requests.append(input->left(head));
                    input->clear();
                    if (answered < answering) {
                        ++answered;
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      "11\r\n\r\n{\"data\":[]}");
                        return;
                    }
                    const linger reset{1, 0};
                    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // The head of each request received, in order.
    QList<QByteArray> requests;
    // Requests answered (on a connection kept open) before the resets begin.
    int answering = 0;
    int answered = 0;

private:
    QTcpServer m_server;
};

UserCredentials credentials()
{
    const QDateTime expiry(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    return {{QStringLiteral("access"), expiry},
            {QStringLiteral("refresh"), expiry},
            Authorized::MurvaneUser::mockUser()};
}

class ResetAndRedirectTest : public ApiTest
{
public:
    void pointAt(const QUrl &api) { store.setValue(ApiSettings::prodBaseURLKey, api.toString()); }

    Authorized::Client client{credentials(), nullptr};
};

QByteArray headerOf(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

// The create of a recording reaches the server once when the connection is reset before its
// answer (no re-send of the network stack's own), and carries the key that lets a backend tell
// a create sent again from a new one.
TEST_F(ResetAndRedirectTest, ACreateTheConnectionDropsIsSentOnceWithItsIdempotencyKey)
{
    ResettingServer resetting;
    pointAt(resetting.url(QStringLiteral("/api/")));
    const QString key = QStringLiteral("session-7f1c");
    const auto result = run(client.createRecording(Authorized::CreateRecordingReq{}, key));
    ASSERT_FALSE(result);
    ASSERT_EQ(resetting.requests.size(), 1) << "the create went out " << resetting.requests.size() << " times";
    EXPECT_TRUE(resetting.requests.first().startsWith("POST /api/recording/new "));
    EXPECT_EQ(headerOf(resetting.requests.first(), "Idempotency-Key"), key.toUtf8());
    EXPECT_EQ(result.error().failureReason().plainText(),
              QStringLiteral("Connection Error: The network connection was lost."));
}

// The list under the same reset tells the lost connection, not a decoding failure of an answer
// that never came; also on a connection an earlier answer kept open, where the create is sent once too.
TEST_F(ResetAndRedirectTest, AListTheConnectionDropsIsToldAsALostConnection)
{
    ResettingServer resetting;
    pointAt(resetting.url(QStringLiteral("/api/")));
    const auto result = run(client.getRecordingPreviews());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failureReason().plainText(),
              QStringLiteral("Connection Error: The network connection was lost."));
    resetting.answering = 1;
    resetting.requests.clear();
    ASSERT_TRUE(run(client.getRecordingPreviews()));
    const auto again = run(client.getRecordingPreviews());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().failureReason().plainText(),
              QStringLiteral("Connection Error: The network connection was lost."));
    const auto create = run(client.createRecording(Authorized::CreateRecordingReq{}));
    ASSERT_FALSE(create);
    EXPECT_EQ(create.error().failureReason().plainText(),
              QStringLiteral("Connection Error: The network connection was lost."));
    EXPECT_EQ(std::count_if(resetting.requests.cbegin(), resetting.requests.cend(),
                            [](const QByteArray &head) { return head.startsWith("POST "); }),
              1)
            << "the create went out again";
}

// A POST the server sends elsewhere again and again is told in words; a GET that goes round in a
// circle is given up once, not sent round again by the client's retries.
TEST_F(ResetAndRedirectTest, ARedirectLoopIsToldInWordsAndNotSentAgain)
{
    server.on("POST", QStringLiteral("/api/recording/new"),
              HttpReply::empty(302).withHeader("Location", server.url("/api/recording/new").toEncoded()));
    const auto created = run(client.createRecording(Authorized::CreateRecordingReq{}));
    ASSERT_FALSE(created);
    const QString reason = created.error().failureReason().plainText();
    EXPECT_FALSE(reason.startsWith(QStringLiteral("Server returned HTTP"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("another address"))) << reason.toStdString();
    EXPECT_TRUE(created.error().recoverySuggestion().has_value());
    EXPECT_EQ(server.requestCount(), 1);

    server.clearRequests();
    server.on("GET", QStringLiteral("/api/recording/preview"),
              HttpReply::empty(302).withHeader("Location", server.url("/api/recording/preview").toEncoded()));
    const auto listed = run(client.getRecordingPreviews());
    ASSERT_FALSE(listed);
    EXPECT_EQ(URLError::find(listed.error())->code(), URLError::httpTooManyRedirects);
    EXPECT_EQ(server.requestCount(), 17) << "the loop was sent round again";
    EXPECT_TRUE(scheduler.delays.isEmpty());
}

namespace {

class ShortTimeouts final : public Authorized::AuthorizedDelegate
{
public:
    RetryConfiguration retryConfiguration() override { return {}; }
    TimeoutConfiguration timeoutConfiguration() override { return {60, 1.5}; }
    void handleServerError(const ServerError::ErrorObject &) override {}
};

} // namespace

// A chunk's upload whose answer trickles in (a byte every 0.2 s, never idle long enough for the
// wait for more data) is given up at the resource time-out once the chunk is sent, not after the
// longer time an upload has to send its body.
TEST_F(ResetAndRedirectTest, ATricklingAnswerToAChunkUploadEndsAtTheResourceTimeout)
{
    server.on("POST", QStringLiteral("/upload/chunk"),
              HttpReply::chunked(200, QList<QByteArray>(1000, QByteArray("x")), 200, HttpReply::StreamEnd::Finish,
                                 "application/json"));
    Authorized::Client trickled(credentials(), std::make_shared<ShortTimeouts>());
    Authorized::UploadRecordingReq chunk;
    chunk.index = 0;
    chunk.duration = 4;
    const auto upload = trickled.uploadRecording(chunk, QByteArray(400 * 1024, 'a'), std::nullopt, std::nullopt,
                                                 server.url(QStringLiteral("/upload/chunk")));
    ASSERT_TRUE(upload.has_value());
    const auto result = run(*upload, std::chrono::seconds(60));
    ASSERT_FALSE(result);
    const auto urlError = URLError::find(result.error());
    ASSERT_TRUE(urlError) << result.error().failureReason().plainText().toStdString();
    EXPECT_EQ(urlError->code(), URLError::timedOut);
    EXPECT_EQ(server.requestCount(), 1);
}
