// Loopback HTTP/1.1 server over QTcpServer: request parsing, keep-alive and scripted answers.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace murvane::test {

namespace httpserver {

// Accepts loopback connections, turns the bytes on each into requests and answers them from routes
// keyed by method and path. A connection parses its buffer again from the start whenever data
// comes, until one whole request is there; it then records the request, emits the signal, asks the
// server for a reply and sends it at once, after a delay or when a hold is released. A busy flag
// keeps the next request waiting until the current answer is finished. Sockets and timers run on
// the event loop of the server's thread, so the shared counts and the request list have no lock.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool hasHeaderNamed(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

enum class Parse { NeedMore, Complete, Bad };

// What the connection needs beside the parse result. The first two fields are set once the header
// block is whole, even if the body is still short; consumed is set only on Complete.
struct ParseState
{
    bool headComplete = false;
    bool expectsContinue = false;
    qsizetype consumed = 0;
};

// Parses one chunked body starting at `pos`; on success appends the data to body and moves pos
// past the last chunk and its trailers.
Parse parseChunkedBody(const QByteArray &buffer, qsizetype &pos, QByteArray &body)
{
    // For "4\r\nWiki\r\n0\r\n\r\n" with pos 0, the size line ends at 1, the data starts at 3 and
    // pos moves to 9; the zero chunk's line ends at 10, the empty line is found at 12 and pos ends
    // at 14. On NeedMore the body may already hold earlier chunks, which does no harm because the
    // next attempt starts with a fresh request.
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return Parse::NeedMore;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        // A chunk extension after the semicolon is ignored: "1a;name=x" is a chunk of 26 bytes.
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Parse::Bad;
        if (size == 0) {
            // Trailers, if any, end with an empty line.
            qsizetype trailerPos = lineEnd + 2;
            for (;;) {
                const qsizetype end = buffer.indexOf("\r\n", trailerPos);
                if (end < 0)
                    return Parse::NeedMore;
                if (end == trailerPos) {
                    pos = end + 2;
                    return Parse::Complete;
                }
                trailerPos = end + 2;
            }
        }
        const qsizetype dataStart = lineEnd + 2;
        // The two extra bytes are the line break after the data, so a chunk is taken only once it
        // can be checked whole.
        if (buffer.size() < dataStart + size + 2)
            return Parse::NeedMore;
        if (buffer.mid(dataStart + size, 2) != "\r\n")
            return Parse::Bad;
        body.append(buffer.mid(dataStart, size));
        pos = dataStart + size + 2;
    }
}

// Works on the whole buffer without changing it, so it can be called again with more data after
// NeedMore. The caller removes the consumed bytes after Complete, and what follows them belongs to
// the next request.
Parse parseRequest(const QByteArray &buffer, HttpRequest &request, ParseState &state)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // The 64 KiB limit applies only while the end of the headers has not been found; it stops a
    // peer that never sends the empty line from growing the buffer for ever.
    if (headEnd < 0)
        return buffer.size() > 64 * 1024 ? Parse::Bad : Parse::NeedMore;
    state.headComplete = true;
    // Splitting at the line feed leaves a carriage return on the lines, which the trimming below
    // takes off.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return Parse::Bad;
    request = HttpRequest();
    request.method = requestLine[0];
    // The request target is normally just a path, so a scheme and host are put before it to let
    // QUrl separate and decode path and query.
    const QUrl target = QUrl::fromEncoded("http://localhost" + requestLine[1]);
    request.path = target.path();
    request.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Refuses both a line without a colon (-1) and one with an empty name (0).
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return Parse::Bad;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Set before the body is looked at: a client that waits for "100 Continue" has not sent its
    // body yet, so the result below is usually NeedMore.
    state.expectsContinue = request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;

    qsizetype pos = headEnd + 4;
    // Chunked encoding wins over Content-Length when both are given. With neither, the body is
    // empty and the request ends right after the headers.
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        const Parse result = parseChunkedBody(buffer, pos, request.body);
        if (result != Parse::Complete)
            return result;
    } else if (request.hasHeader("Content-Length")) {
        bool ok = false;
        const qlonglong length = request.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0)
            return Parse::Bad;
        if (buffer.size() - pos < length)
            return Parse::NeedMore;
        request.body = buffer.mid(pos, length);
        pos += length;
    }
    state.consumed = pos;
    return Parse::Complete;
}

} // namespace httpserver

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    return httpserver::hasHeaderNamed(headers, name);
}

HttpReply HttpReply::json(int status, const QByteArray &body)
{
    return empty(status).withHeader("Content-Type", "application/json").withBody(body);
}

HttpReply HttpReply::text(int status, const QByteArray &body)
{
    return empty(status).withHeader("Content-Type", "text/plain; charset=utf-8").withBody(body);
}

HttpReply HttpReply::empty(int status)
{
    HttpReply reply;
    reply.status = status;
    return reply;
}

HttpReply HttpReply::closeWithoutAnswer()
{
    HttpReply reply;
    reply.kind = Kind::CloseWithoutAnswer;
    return reply;
}

HttpReply HttpReply::closeMidBody(int status, const QByteArray &body, int partialBytes)
{
    HttpReply reply = text(status, body);
    reply.kind = Kind::CloseMidBody;
    // Clamped to the body: with 10 bytes, a request for 50 sends 10 and a negative one sends none.
    // The headers still announce the full length.
    reply.partialBytes = qBound(0, partialBytes, int(body.size()));
    return reply;
}

HttpReply HttpReply::chunked(int status, const QList<QByteArray> &chunks, int intervalMs, StreamEnd end,
                             const QByteArray &contentType)
{
    HttpReply reply;
    reply.kind = Kind::Chunked;
    reply.status = status;
    reply.chunks = chunks;
    reply.chunkIntervalMs = intervalMs;
    reply.streamEnd = end;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return reply;
}

HttpReply &HttpReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

HttpReply &HttpReply::withBody(const QByteArray &content)
{
    body = content;
    return *this;
}

HttpReply &HttpReply::withDelay(int milliseconds)
{
    delayMs = milliseconds;
    return *this;
}

HttpReply &HttpReply::heldBy(std::shared_ptr<HttpHold> by)
{
    hold = std::move(by);
    return *this;
}

// The flag is set before the answers run, so that one handed over during the loop goes out at
// once. The list is emptied first, so a second release sends nothing twice and the loop does not
// walk a list that could change under it.
void HttpHold::release()
{
    m_released = true;
    for (const std::function<void()> &answer : std::exchange(m_waiting, {}))
        answer();
}

void HttpHold::keep(std::function<void()> answer)
{
    if (m_released)
        return answer();
    m_waiting.append(std::move(answer));
}

// One accepted connection: parses requests one after another (keep-alive, pipelining) and answers
// each before it reads the next.
class HttpServer::Connection : public QObject
{
public:
    Connection(HttpServer *server, QTcpSocket *socket)
        : QObject(server)
        , m_server(server)
        , m_socket(socket)
    {
        // The socket comes as a child of the QTcpServer; taking it over makes it go together with
        // this connection.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { processBuffer(); });
        ++server->m_openConnectionCount;
        // A connection closed while the server goes leaves no count to keep.
        connect(socket, &QTcpSocket::disconnected, this, [this, alive = QPointer<HttpServer>(server)] {
            if (alive)
                --alive->m_openConnectionCount;
            deleteLater();
        });
    }

private:
    void processBuffer()
    {
        // While an answer is under way the bytes stay in the socket; finish() comes back here to
        // read them, since readyRead is not repeated for data already announced.
        if (!m_socket || m_busy)
            return;
        m_buffer.append(m_socket->readAll());
        if (m_buffer.isEmpty())
            return;
        HttpRequest request;
        httpserver::ParseState state;
        const httpserver::Parse result = httpserver::parseRequest(m_buffer, request, state);
        if (result == httpserver::Parse::Bad) {
            m_socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_socket->disconnectFromHost();
            // Nothing after a malformed request can be told apart reliably, so the flag stays set
            // and the rest is ignored while the connection closes.
            m_busy = true;
            return;
        }
        // The parser reports the expectation again on every attempt at the same request; the flag
        // limits the interim answer to one, and is cleared once the request is whole.
        if (state.headComplete && state.expectsContinue && !m_continueSent) {
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            m_continueSent = true;
        }
        if (result == httpserver::Parse::NeedMore)
            return;

        m_buffer.remove(0, state.consumed);
        m_continueSent = false;
        // Set before the signal and the handler run, because either may spin the event loop and
        // let readyRead in again.
        m_busy = true;
        const QByteArray connectionHeader = request.header("Connection").toLower();
        m_keepAlive = connectionHeader != "close";
        m_headRequest = request.method == "HEAD";
        // Recorded before the signal and the reply, so a slot or handler that looks at requests()
        // finds this one already there.
        m_server->m_requests.append(request);
        Q_EMIT m_server->requestReceived(request);
        const HttpReply reply = m_server->replyFor(request);
        // A hold takes precedence over a delay: when both are set, the delay is not used.
        if (reply.hold) {
            // The connection may close while the answer waits: nothing is sent on it then.
            reply.hold->keep([connection = QPointer<Connection>(this), reply] {
                if (connection)
                    connection->answer(reply);
            });
        } else if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, [this, reply] { answer(reply); });
        else
            answer(reply);
    }

    // Builds the status line and headers up to the empty line. A scripted Content-Length is kept
    // in place of the computed one, so a test can announce a length that differs from the body.
    QByteArray head(const HttpReply &reply, bool chunked) const
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + httpserver::reasonPhrase(reply.status)
                + "\r\n";
        for (const auto &[name, value] : reply.headers)
            text += name + ": " + value + "\r\n";
        if (chunked) {
            text += "Transfer-Encoding: chunked\r\n";
        } else if (!httpserver::hasHeaderNamed(reply.headers, "Content-Length")) {
            text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        }
        text += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        return text + "\r\n";
    }

    void answer(const HttpReply &reply)
    {
        // The peer may have left during a delay or a hold, before the deferred deletion of this
        // object has run.
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        switch (reply.kind) {
        case HttpReply::Kind::Complete:
            // A HEAD answer announces the body's length but carries none.
            m_socket->write(head(reply, false) + (m_headRequest ? QByteArray() : reply.body));
            finish();
            return;
        // This and the next case leave the busy flag set, so no further request is taken from a
        // connection that is closing.
        case HttpReply::Kind::CloseWithoutAnswer: m_socket->disconnectFromHost(); return;
        case HttpReply::Kind::CloseMidBody:
            m_socket->write(head(reply, false) + reply.body.left(reply.partialBytes));
            m_socket->flush();
            m_socket->disconnectFromHost();
            return;
        case HttpReply::Kind::Chunked:
            m_socket->write(head(reply, true));
            sendChunk(reply, 0);
            return;
        }
    }

    // Sends one piece and schedules the next call, so the event loop runs between pieces. Three
    // pieces at 10 ms go out at about 0, 10 and 20 ms, and the end follows the last without a
    // further wait. An empty list goes straight to the end.
    void sendChunk(const HttpReply &reply, qsizetype index)
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (index < reply.chunks.size()) {
            const QByteArray &piece = reply.chunks[index];
            // The size line is hexadecimal: 26 bytes are announced as "1a". A skipped piece still
            // takes up its interval.
            if (!piece.isEmpty()) // an empty piece would end the body
                m_socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            // Pushes the piece out now, so that the client can see the pieces arrive apart.
            m_socket->flush();
            QTimer::singleShot(index + 1 < reply.chunks.size() ? reply.chunkIntervalMs : 0, this,
                               [this, reply, index] { sendChunk(reply, index + 1); });
            return;
        }
        switch (reply.streamEnd) {
        case HttpReply::StreamEnd::Finish:
            m_socket->write("0\r\n\r\n");
            finish();
            return;
        // Closes without the zero-size chunk, so the client sees a body that was cut off.
        case HttpReply::StreamEnd::Close:
            m_socket->flush();
            m_socket->disconnectFromHost();
            return;
        // The busy flag stays set here: the stream remains unfinished and later requests on this
        // connection are not answered.
        case HttpReply::StreamEnd::KeepOpen: return;
        }
    }

    void finish()
    {
        if (!m_keepAlive) {
            m_socket->disconnectFromHost();
            return;
        }
        // Cleared only once the whole answer is written, which keeps answers in the order of their
        // requests. Going through the event loop, instead of calling processBuffer() directly,
        // keeps a long run of pipelined requests from nesting ever deeper.
        m_busy = false;
        // A pipelined request may already be waiting in the buffer.
        QTimer::singleShot(0, this, [this] { processBuffer(); });
    }

    HttpServer *m_server;
    // Guarded because the socket can be destroyed before this object, which then finds null.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_keepAlive = true;
    bool m_continueSent = false;
    bool m_headRequest = false;
};

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, so tests can run side by side; port() tells which
    // it was. A failure ends the program, as no test could go on without the server.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("HttpServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all pending ones are taken.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connectionCount;
            new Connection(this, socket);
        }
    });
}

HttpServer::~HttpServer() = default;

QUrl HttpServer::url() const
{
    QUrl base;
    base.setScheme("http");
    base.setHost("127.0.0.1");
    base.setPort(port());
    return base;
}

QUrl HttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(url().toString() + (pathAndQuery.startsWith('/') ? "" : "/") + pathAndQuery);
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

void HttpServer::on(const QByteArray &method, const QString &path, const HttpReply &reply)
{
    on(method, path, QList<HttpReply>{reply});
}

void HttpServer::on(const QByteArray &method, const QString &path, const QList<HttpReply> &replies)
{
    Q_ASSERT(!replies.isEmpty());
    // A new script replaces the old one under the same key and starts again at its first reply.
    // The path has to be given decoded and without a query, as the lookup uses it: a GET for
    // /items?n=2 looks for "GET /items".
    m_routes.insert(QString::fromLatin1(method) + ' ' + path, Route{replies, 0, {}});
}

void HttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(QString::fromLatin1(method) + ' ' + path, Route{{}, 0, std::move(handler)});
}

void HttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

// A handler, when the route has one, answers every time; otherwise the list is used in turn. With
// replies A, B and C, five requests get A, B, C, C, C, because the position stops at the last
// entry. The position belongs to the route, so it is shared by all connections.
HttpReply HttpServer::replyFor(const HttpRequest &request)
{
    auto it = m_routes.find(QString::fromLatin1(request.method) + ' ' + request.path);
    if (it == m_routes.end())
        return m_fallback ? m_fallback(request) : HttpReply::text(404, "no script for this request");
    Route &route = it.value();
    if (route.handler)
        return route.handler(request);
    const HttpReply reply = route.replies.at(route.next);
    if (route.next + 1 < route.replies.size())
        ++route.next;
    return reply;
}

bool HttpServer::waitForRequests(int count, int timeoutMs)
{
    // The hang guard raises short limits: the default 5000 ms becomes 240000 ms, so a false result
    // can take four minutes. The count includes requests that came before the call, unless they
    // were cleared.
    return waitUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

} // namespace murvane::test
