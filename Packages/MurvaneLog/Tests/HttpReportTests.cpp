// Reports travel as JSON over real HTTP to a loopback server, scrubbed of tokens.
#include "LogSinkFixture.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace murvane;

class HttpReporting : public test::LogSinkFixture
{
};

namespace {
// Records each request (head and body) and answers 200.
class LoopbackServer : public QObject
{
public:
    struct Request
    {
        QByteArray head;
        QByteArray body;
    };

    LoopbackServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const QByteArray head = buffer->left(headEnd);
                    qsizetype length = 0;
                    for (const QByteArray &line : head.split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < headEnd + 4 + length)
                        return;
                    requests.append({head, buffer->mid(headEnd + 4, length)});
                    buffer->clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<Request> requests;

private:
    QTcpServer m_server;
};

} // namespace

TEST_F(HttpReporting, ScrubbedReportReachesTheServer)
{
    LoopbackServer server;
    errorreport::ErrorReportClient httpClient; // no transport: HTTP made from the DSN
    errorreport::ScopedErrorReportClient scoped(httpClient);
    const QString dsn = QStringLiteral("http://publickey@127.0.0.1:%1/api/7/store").arg(server.port());
    Log::setUp(Log::SentryConfiguration(dsn, "2.3.0 (45)", {"u1", "ana", {}}));

    Log::info(Log::message("GET /notes?access_token=secret123&page=2"));
    Log::error(CommonError("Sign-in failed with eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.c2lnbmF0dXJlLXg"), true,
               [](Log::Event &event) { event.metadata.set("callback", "murvane://auth?refresh_token=r3fr3sh"); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.isEmpty(); }, 10000));
    const auto request = server.requests.first();
    EXPECT_TRUE(request.head.startsWith("POST /api/7/store HTTP/1.1"));
    EXPECT_TRUE(request.head.toLower().contains("x-murvane-report-key: publickey"));
    EXPECT_TRUE(request.head.toLower().contains("content-type: application/json"));
    EXPECT_FALSE(request.head.contains("publickey@"));
    EXPECT_FALSE(request.body.contains("secret123"));
    EXPECT_FALSE(request.body.contains("eyJhbGciOiJIUzI1"));
    EXPECT_FALSE(request.body.contains("r3fr3sh"));

    const QJsonObject report = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(report["message"].toObject()["formatted"].toString(), "Sign-in failed with [Filtered]");
    EXPECT_EQ(report["extra"].toObject()["callback"].toString(), "murvane://auth?refresh_token=[Filtered]");
    EXPECT_EQ(report["release"].toString(), "2.3.0 (45)");
    const QJsonArray crumbs = report["breadcrumbs"].toObject()["values"].toArray();
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].toObject()["message"].toString(), "GET /notes?access_token=[Filtered]&page=2");
}

TEST(ErrorReportClientTest, WithoutAnAddressItKeepsAndSendsNothing)
{
    errorreport::ErrorReportClient client;
    errorreport::Options options;
    options.dsn = QString();
    client.start(options);
    EXPECT_FALSE(client.isStarted());
    client.addBreadcrumb({errorreport::Level::info, "app", QString("x"), {}, "info", std::nullopt});
    EXPECT_TRUE(client.breadcrumbs().isEmpty());
    options.dsn = "not a url";
    client.start(options);
    EXPECT_FALSE(client.isStarted());
}

TEST(ErrorReportClientTest, BreadcrumbRingKeepsTheMostRecent)
{
    auto transport = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient client(transport);
    errorreport::Options options;
    options.dsn = "http://k@h/1";
    options.maxBreadcrumbs = 3;
    client.start(options);
    for (int i = 0; i < 5; ++i)
        client.addBreadcrumb({errorreport::Level::info, "app", QString::number(i), {}, "info", std::nullopt});
    client.capture(errorreport::Event());
    const QJsonArray crumbs = transport->payloads().at(0)["breadcrumbs"].toObject()["values"].toArray();
    ASSERT_EQ(crumbs.size(), 3);
    EXPECT_EQ(crumbs[0].toObject()["message"].toString(), "2");
    EXPECT_EQ(crumbs[2].toObject()["message"].toString(), "4");
}
