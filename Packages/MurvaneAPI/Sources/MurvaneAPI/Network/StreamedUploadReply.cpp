// The streamed upload: request head, body pieces as the socket drains, and the answer parsed as it comes.
#include "MurvaneAPI/Network/StreamedUploadReply.h"

#include <QHash>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace murvane {

namespace {

constexpr qint64 kUploadPiece = 256 * 1024;     // read from the file and handed to the socket at once
// The test comes before a piece is added, so the buffer can pass this mark by almost one piece: up
// to about 1.25 MiB is queued. This bounds memory however large the file is.
constexpr qint64 kUploadInFlight = 1024 * 1024; // our socket buffer is refilled below this
// Limit for input that still lacks its line end, in status, header and chunk lines alike.
constexpr qsizetype kUploadHeadLimit = 64 * 1024;
// Counts the body stored so far together with input not yet parsed.
constexpr qsizetype kUploadAnswerLimit = 32 * 1024 * 1024;

// A line break inside a name or value would end the field early, and the rest would go out as a
// header line of its own.
bool uploadHeaderIsSafe(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// Translates socket errors into the codes that users of QNetworkReply expect. The three TLS errors
// share one code, and those without a counterpart become UnknownNetworkError.
QNetworkReply::NetworkError uploadNetworkError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::NetworkError: return QNetworkReply::TemporaryNetworkFailureError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

StreamedUploadReply::StreamedUploadReply(const QNetworkRequest &request, const QByteArray &method, QIODevice *body,
                                         QObject *parent)
    : QNetworkReply(parent)
    , m_method(method)
    , m_body(body)
{
    // No network manager fills in this reply, so it sets request, address and operation itself.
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::CustomOperation);
    // Unbuffered, because m_content already holds the answer; reads go straight to readData
    // without a second copy in QIODevice.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Queued, so that the caller gets the reply and can connect to its signals first. Started
    // directly, a bad address would emit finished before anyone listens.
    QMetaObject::invokeMethod(this, &StreamedUploadReply::start, Qt::QueuedConnection);
}

// The signals are cut before the abort, since abort can emit some and they would reach an object
// being destroyed. The socket is a child of this reply and is deleted with it.
StreamedUploadReply::~StreamedUploadReply()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void StreamedUploadReply::start()
{
    // abort may have been called between construction and this queued call.
    if (m_done)
        return;
    const QUrl target = url();
    const bool secure = target.scheme() == QLatin1String("https");
    if (!secure && target.scheme() != QLatin1String("http")) {
        finishWith(ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    if (target.host().isEmpty()) {
        finishWith(HostNotFoundError, QStringLiteral("No host name given"));
        return;
    }
    // Checked before a connection is opened, so a refused request sends nothing.
    for (const QByteArray &name : request().rawHeaderList()) {
        if (!uploadHeaderIsSafe(name) || !uploadHeaderIsSafe(request().rawHeader(name))) {
            finishWith(ProtocolInvalidOperationError, QStringLiteral("A request header holds a line break"));
            return;
        }
    }
    if (!m_body || !m_body->isReadable()) {
        finishWith(UnknownContentError, QStringLiteral("The upload body cannot be read"));
        return;
    }
    const QVariant length = request().header(QNetworkRequest::ContentLengthHeader);
    // A length set on the request wins. Otherwise the rest of the device counts from its current
    // position: a size of 1000 at position 200 gives 800. This number is announced in the head,
    // and pump sends exactly that many bytes or fails.
    m_total = length.isValid() ? length.toLongLong() : m_body->size() - m_body->pos();

    if (secure) {
        if (!QSslSocket::supportsSsl()) {
            finishWith(SslHandshakeFailedError, QStringLiteral("TLS is not available"));
            return;
        }
        auto *socket = new QSslSocket(this);
        socket->setSslConfiguration(request().sslConfiguration());
        m_socket = socket;
        // Waits for the end of the handshake and not just for the connection, so the head is
        // written once the channel is encrypted.
        connect(socket, &QSslSocket::encrypted, this, &StreamedUploadReply::sendHead);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &StreamedUploadReply::sendHead);
    }
    // All signals are connected before the connection is started, so an early error or answer is
    // not missed.
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &StreamedUploadReply::pump);
    connect(m_socket, &QAbstractSocket::readyRead, this, &StreamedUploadReply::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &StreamedUploadReply::onSocketError);
    const quint16 port = quint16(target.port(secure ? 443 : 80));
    if (secure)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(target.host(), port);
    else
        m_socket->connectToHost(target.host(), port);
}

// Builds the request head from the address and the request's headers, then starts the body. The
// check on m_headSent keeps a repeated signal from sending a second head.
void StreamedUploadReply::sendHead()
{
    if (m_done || m_headSent)
        return;
    const QUrl target = url();
    QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (path.isEmpty() || path.front() != '/')
        path.prepend('/');
    QByteArray host = target.host(QUrl::FullyEncoded).toUtf8();
    // QUrl returns an IPv6 address without brackets. They are put back, as in [::1], so that its
    // colons are not mistaken for the one before the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (target.port() != -1)
        host += ':' + QByteArray::number(target.port());

    QByteArray head = m_method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray &name : request().rawHeaderList()) {
        // These fields describe the host and the framing, which this class decides itself. Copied
        // from the request they could appear twice or contradict the length below.
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "transfer-encoding" || lower == "connection")
            continue;
        head += name + ": " + request().rawHeader(name) + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(m_total) + "\r\n\r\n";
    m_socket->write(head);
    // Must be set before the call to pump, which does nothing while it is false.
    m_headSent = true;
    pump();
}

// Runs once after the head and again whenever the socket reports written bytes, which keeps the
// buffer filled without blocking. Before the head is sent it returns at once, so no body byte can
// come first. A total of 0 skips the loop.
void StreamedUploadReply::pump()
{
    if (m_done || !m_headSent)
        return;
    while (m_sent < m_total && m_socket->bytesToWrite() < kUploadInFlight) {
        // A fresh array per piece: the socket keeps it in its buffer as it is, without a copy.
        const QByteArray piece = m_body->read(std::min(kUploadPiece, m_total - m_sent));
        // Covers both a read failure and a body that is too short. The length has already gone out
        // in the head, so the request cannot be completed on this connection.
        if (piece.isEmpty()) {
            finishWith(UnknownNetworkError, QStringLiteral("The upload body ended before its announced length"));
            return;
        }
        m_socket->write(piece);
        m_sent += piece.size();
        // A slot connected to this signal may call abort, which sets m_done and closes the socket;
        // the test below then leaves the loop.
        Q_EMIT uploadProgress(m_sent, m_total);
        if (m_done)
            return;
    }
}

void StreamedUploadReply::onReadyRead()
{
    if (m_done)
        return;
    m_input += m_socket->readAll();
    // Tested on each arrival before parsing, so an answer without a length cannot grow without
    // bound either.
    if (m_content.size() + m_input.size() > kUploadAnswerLimit) {
        finishWith(ProtocolFailure, QStringLiteral("The server's answer is too large"));
        return;
    }
    if (parseResponse())
        finishAnswered();
}

// Works through m_input stage by stage and keeps its place in members, so an answer may arrive cut
// at arbitrary points. True means the answer is complete. False means that more input is needed or
// that the reply has ended, and callers tell these apart by m_done.
bool StreamedUploadReply::parseResponse()
{
    for (;;) {
        // Tested on every round, because signals emitted further down may lead to abort.
        if (m_done)
            return false;
        switch (m_stage) {
        case Stage::status:
        case Stage::headers:
        case Stage::chunkSize:
        case Stage::chunkEnd:
        case Stage::trailers: {
            // These stages all consume one whole line. An incomplete line stays in m_input and is
            // searched again when more arrives.
            const qsizetype end = m_input.indexOf("\r\n");
            if (end < 0) {
                if (m_input.size() > kUploadHeadLimit)
                    finishWith(ProtocolFailure, QStringLiteral("The server's answer has an overlong line"));
                return false;
            }
            const QByteArray line = m_input.left(end);
            m_input.remove(0, end + 2);
            if (m_stage == Stage::status) {
                // "HTTP/1.1 200 OK"
                const QList<QByteArray> parts = line.split(' ');
                bool valid = false;
                const int code = parts.size() >= 2 ? parts.at(1).toInt(&valid) : 0;
                if (!line.startsWith("HTTP/1.") || !valid || code < 100 || code > 999) {
                    finishWith(ProtocolFailure, QStringLiteral("The server's answer is not HTTP"));
                    return false;
                }
                m_statusCode = code;
                // Drops the fields of an interim answer, which would otherwise mix with those of
                // the final one.
                m_headerLines.clear();
                // Finds the second space. In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12,
                // so the reason starts at 13 and keeps its own space. It may be missing, which
                // leaves it empty.
                const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
                m_reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1);
                m_stage = Stage::headers;
            } else if (m_stage == Stage::headers) {
                if (!line.isEmpty()) {
                    const qsizetype colon = line.indexOf(':');
                    // Rejects a line without a colon and also one with an empty name, where the
                    // colon is at 0.
                    if (colon <= 0) {
                        finishWith(ProtocolFailure, QStringLiteral("The server's answer has a malformed header"));
                        return false;
                    }
                    m_headerLines.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                    if (m_headerLines.size() > 1000) {
                        finishWith(ProtocolFailure, QStringLiteral("The server's answer has too many headers"));
                        return false;
                    }
                    continue;
                }
                if (m_statusCode < 200) { // an interim answer ("100 Continue"): the real one follows
                    m_stage = Stage::status;
                    continue;
                }
                // applyHeaders picks the next stage from the fields, or ends the reply.
                if (!applyHeaders())
                    return false;
            } else if (m_stage == Stage::chunkSize) {
                // Anything after a semicolon is an extension and is ignored. The size is
                // hexadecimal: "1A;name=x" announces 26 bytes.
                const qsizetype extension = line.indexOf(';');
                bool valid = false;
                const qint64 size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&valid, 16);
                if (!valid || size < 0) {
                    finishWith(ProtocolFailure, QStringLiteral("The server's answer has a malformed chunk"));
                    return false;
                }
                m_bodyLeft = size;
                // A chunk of size 0 carries no data and marks the end of the body, with optional
                // trailer lines after it.
                m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
            } else if (m_stage == Stage::chunkEnd) {
                // The data of a chunk is followed by a line break of its own, so the line read
                // here must be empty. Text here means that size and data do not agree.
                if (!line.isEmpty()) {
                    finishWith(ProtocolFailure, QStringLiteral("The server's answer has a malformed chunk"));
                    return false;
                }
                m_stage = Stage::chunkSize;
            } else if (line.isEmpty()) { // the end of the trailers
                // Trailer lines with text match no branch and are dropped; the empty line ends the
                // answer.
                m_stage = Stage::complete;
            }
            break;
        }
        case Stage::body:
        case Stage::chunkData: {
            // A negative m_bodyLeft means the length is unknown, and everything received belongs
            // to the body.
            const qint64 take = m_bodyLeft < 0 ? m_input.size() : std::min<qint64>(m_bodyLeft, m_input.size());
            if (take > 0) {
                m_content += m_input.left(take);
                m_input.remove(0, take);
                // Emitted after the bytes have moved to m_content, so a slot can read them at
                // once.
                Q_EMIT readyRead();
            }
            if (m_bodyLeft < 0)
                return false; // until the connection closes
            // If 10 bytes of a 26-byte chunk are here, 16 remain and parsing waits for the next
            // arrival.
            m_bodyLeft -= take;
            if (m_bodyLeft > 0)
                return false;
            // A plain body is finished now, while a chunk still has its closing line break to
            // come.
            m_stage = m_stage == Stage::body ? Stage::complete : Stage::chunkEnd;
            break;
        }
        case Stage::complete:
            return true;
        }
    }
}

// Publishes status and headers, then decides how the end of the body is found. The order matters:
// answers that have no body come first, then chunked coding, then a stated length, and last the
// end of the connection.
bool StreamedUploadReply::applyHeaders()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_statusCode);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reason));
    // Repeated fields are joined as the network manager joins them.
    QList<QByteArray> names;
    // Keyed by lower-case name, since field names ignore case. The list beside it keeps the first
    // spelling and the order of arrival.
    QHash<QByteArray, QByteArray> values;
    for (const auto &[name, value] : std::as_const(m_headerLines)) {
        const QByteArray key = name.toLower();
        if (!values.contains(key)) {
            names.append(name);
            values.insert(key, value);
        } else {
            // Cookies are joined by a line break because a cookie can contain a comma itself, for
            // example in its expiry date.
            values[key] += (key == "set-cookie" ? "\n" : ", ") + value;
        }
    }
    for (const QByteArray &name : std::as_const(names))
        setRawHeader(name, values.value(name.toLower()));

    // The target is recorded as sent, possibly relative, and is not followed here.
    const QByteArray location = values.value("location");
    if (m_statusCode >= 300 && m_statusCode < 400 && !location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));

    const QByteArray transfer = values.value("transfer-encoding").toLower();
    const QByteArray length = values.value("content-length");
    // These answers carry no body even when they state a length; waiting for one would hang.
    if (m_method == "HEAD" || m_statusCode == 204 || m_statusCode == 304) {
        m_bodyLeft = 0;
        m_stage = Stage::complete;
    } else if (transfer.contains("chunked")) {
        m_stage = Stage::chunkSize;
    } else if (!length.isEmpty()) {
        bool valid = false;
        // Repeated lengths were joined above, so "5, 5" does not parse as a number and fails.
        m_bodyLeft = length.toLongLong(&valid);
        if (!valid || m_bodyLeft < 0) {
            finishWith(ProtocolFailure, QStringLiteral("The server's answer has a malformed length"));
            return false;
        }
        m_stage = m_bodyLeft == 0 ? Stage::complete : Stage::body;
    } else {
        m_bodyLeft = -1;
        m_stage = Stage::body;
    }
    // Sent after the stage is set, so a slot sees a consistent reply. It may also abort, which is
    // why the result depends on m_done.
    Q_EMIT metaDataChanged();
    return !m_done;
}

void StreamedUploadReply::onSocketError()
{
    if (m_done)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // Whatever arrived before the connection ended may already be the whole answer.
    m_input += m_socket->readAll();
    if (parseResponse()) {
        finishAnswered();
        return;
    }
    // The parser may have found the answer malformed and reported that already.
    if (m_done)
        return;
    // A closed connection is a normal end in this one case. With 10 bytes of a stated length still
    // due, it is reported as RemoteHostClosedError.
    if (error == QAbstractSocket::RemoteHostClosedError && m_stage == Stage::body && m_bodyLeft < 0) {
        finishAnswered(); // an answer without a length ends with its connection
        return;
    }
    finishWith(uploadNetworkError(error), m_socket->errorString());
}

// The single way out for failures. m_done is set first, so signals raised by the steps below
// cannot end the reply twice. The error and the finished state are stored before the signals, so
// slots can query them.
void StreamedUploadReply::finishWith(NetworkError error, const QString &text)
{
    if (m_done)
        return;
    m_done = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    setError(error, text);
    setFinished(true);
    Q_EMIT errorOccurred(error);
    Q_EMIT finished();
}

// A status such as 404 or 500 also ends here, with no error set; the caller reads it from the
// status attribute. An answer can be complete before the upload is, and the rest of the body is
// then not sent.
void StreamedUploadReply::finishAnswered()
{
    if (m_done)
        return;
    m_done = true;
    if (m_socket) {
        // One request per connection: the answer is complete, so the connection has done its work.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    setFinished(true);
    Q_EMIT finished();
}

// Does nothing once the reply has ended. Before start has run there is no socket yet, and the
// reply simply finishes as cancelled.
void StreamedUploadReply::abort()
{
    finishWith(OperationCanceledError, QStringLiteral("Operation canceled"));
}

// m_content keeps bytes that were already read, so the offset is subtracted.
qint64 StreamedUploadReply::bytesAvailable() const
{
    return (m_content.size() - m_readOffset) + QIODevice::bytesAvailable();
}

qint64 StreamedUploadReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, m_content.size() - m_readOffset);
    // 0 says that nothing is there yet and more may follow; -1 says that the reply has ended and
    // all of it was read.
    if (count <= 0)
        return m_done ? -1 : 0;
    std::memcpy(data, m_content.constData() + m_readOffset, size_t(count));
    m_readOffset += count;
    return count;
}

} // namespace murvane
