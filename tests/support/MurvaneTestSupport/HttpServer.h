// A loopback HTTP/1.1 server for tests: records every request and answers from scripted replies.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace murvane::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method;
    QString path; // decoded path, without the query
    QUrlQuery query;
    HttpHeaders headers; // in the order received, names as sent
    QByteArray body; // de-chunked

    // Value of the first header with this name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// Holds the answers given to it until the test releases them: a request on its way for as long
// as the test needs, without a delay to guess.
class HttpHold
{
public:
    bool isReleased() const { return m_released; }
    // How many answers wait now.
    int waiting() const { return int(m_waiting.size()); }
    // Sends the answers held so far and every later one at once.
    void release();
    // Keeps one answer until the release (at once when released already).
    void keep(std::function<void()> answer);

private:
    bool m_released = false;
    QList<std::function<void()>> m_waiting;
};

struct HttpReply
{
    enum class Kind {
        Complete, // status, headers and the whole body with Content-Length
        CloseWithoutAnswer, // read the request, then close the connection without a byte
        CloseMidBody, // headers announcing the whole body, `partialBytes` of it, then close
        Chunked, // Transfer-Encoding: chunked, one piece of `chunks` every `chunkIntervalMs`
    };
    // What a chunked reply does after its last piece.
    enum class StreamEnd { Finish, Close, KeepOpen };

    Kind kind = Kind::Complete;
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    int delayMs = 0; // before the first byte of the answer
    int partialBytes = 0;
    QList<QByteArray> chunks;
    int chunkIntervalMs = 10;
    StreamEnd streamEnd = StreamEnd::Finish;
    std::shared_ptr<HttpHold> hold; // answered once it is released

    static HttpReply json(int status, const QByteArray &body);
    static HttpReply text(int status, const QByteArray &body);
    static HttpReply empty(int status);
    static HttpReply closeWithoutAnswer();
    static HttpReply closeMidBody(int status, const QByteArray &body, int partialBytes);
    // Server-sent events and other streamed answers.
    static HttpReply chunked(int status, const QList<QByteArray> &chunks, int intervalMs = 10,
                             StreamEnd end = StreamEnd::Finish, const QByteArray &contentType = "text/event-stream");

    HttpReply &withHeader(const QByteArray &name, const QByteArray &value);
    HttpReply &withBody(const QByteArray &content);
    HttpReply &withDelay(int milliseconds);
    HttpReply &heldBy(std::shared_ptr<HttpHold> hold);
};

// Listens on 127.0.0.1 on a free port from construction on. Runs on the event loop of the thread
// that made it, so a test drives it by spinning that loop (runTask, QSignalSpy::wait, ...).
// Unscripted requests get 404.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // Base URL, "http://127.0.0.1:<port>".
    QUrl url() const;
    // url() with the given path (and optional query) appended.
    QUrl url(const QString &pathAndQuery) const;
    quint16 port() const;

    // Answers every request for method and path with this reply (replacing an earlier script).
    void on(const QByteArray &method, const QString &path, const HttpReply &reply);
    // Answers the requests in turn with these replies; the last one repeats.
    void on(const QByteArray &method, const QString &path, const QList<HttpReply> &replies);
    // Lets the handler answer (it runs on the server's thread).
    void on(const QByteArray &method, const QString &path, Handler handler);
    // Answers every request no script matches.
    void setFallback(Handler handler);

    QList<HttpRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }
    // Spins the event loop until `count` requests have arrived in all; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Connections accepted so far (keep-alive reuses one connection for several requests).
    int connectionCount() const { return m_connectionCount; }
    // Connections open now (a client that stops a download closes its connection).
    int openConnectionCount() const { return m_openConnectionCount; }

Q_SIGNALS:
    void requestReceived(const murvane::test::HttpRequest &request);

private:
    struct Route
    {
        QList<HttpReply> replies;
        int next = 0;
        Handler handler;
    };
    class Connection;
    friend class Connection;

    HttpReply replyFor(const HttpRequest &request);

    QTcpServer *m_server = nullptr;
    QHash<QString, Route> m_routes; // key: method + ' ' + path
    Handler m_fallback;
    QList<HttpRequest> m_requests;
    int m_connectionCount = 0;
    int m_openConnectionCount = 0;
};

} // namespace murvane::test
