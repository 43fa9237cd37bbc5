// URL loading on QtNetwork.
#include "MurvaneAPI/Network/URLSession.h"

#include "MurvaneAPI/API.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneAPI/Network/StreamedUploadReply.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>

#include <cmath>

namespace murvane {

namespace URLError {

static QString standardDescription(qint64 code)
{
    switch (code) {
    case cancelled: return QStringLiteral("cancelled");
    case badURL: return QStringLiteral("unsupported URL");
    case timedOut: return QStringLiteral("The request timed out.");
    case cannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case cannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case networkConnectionLost: return QStringLiteral("The network connection was lost.");
    case httpTooManyRedirects: return QStringLiteral("too many HTTP redirects");
    case notConnectedToInternet: return QStringLiteral("The Internet connection appears to be offline.");
    case badServerResponse: return QStringLiteral("The server returned a bad response.");
    case cannotParseResponse: return QStringLiteral("The server's response could not be parsed.");
    case fileDoesNotExist: return QStringLiteral("The requested file does not exist.");
    case dataLengthExceedsMaximum: return QStringLiteral("The server's answer is larger than this request takes.");
    case secureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    default: return QStringLiteral("An unknown error occurred.");
    }
}

PlatformError make(qint64 code, const QString &description)
{
    return PlatformError(PlatformError::urlErrorDomain, code,
                         {{QStringLiteral("NSLocalizedDescription"),
                           description.isEmpty() ? standardDescription(code) : description}});
}

std::optional<PlatformError> find(const std::exception &error)
{
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error)) {
        if (platform->domain() == PlatformError::urlErrorDomain)
            return *platform;
    }
    if (const auto *system = dynamic_cast<const MurvaneError *>(&error)) {
        ErrorPtr found = system->firstUnderlyingError([](const std::exception &e) {
            const auto *platform = dynamic_cast<const PlatformError *>(&e);
            return platform && platform->domain() == PlatformError::urlErrorDomain;
        });
        if (found)
            return *std::dynamic_pointer_cast<const PlatformError>(found);
    }
    return std::nullopt;
}

} // namespace URLError

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
{
    for (const Field &field : fields)
        set(field.first, field.second);
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    for (Field &field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field.second = value;
            return;
        }
    }
    m_fields.append({name, value});
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_fields.removeIf([&](const Field &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray &name) const
{
    for (const Field &field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return std::nullopt;
}

namespace {

// The code of a body that did not stay what it was while it was sent.
constexpr qint64 requestBodyStreamExhausted = -1021;

// An upload's file, with what it was as this send opened it: an answer counts only for that content.
// Asked of the open file, which a rename of its folder meanwhile leaves alone.
class SentFile final : public QFile
{
public:
    using QFile::QFile;

    void noteOpened() { m_opened = state(); }
    qint64 sizeOpened() const { return m_opened ? qint64(m_opened->st_size) : 0; }
    bool changedSinceOpened() const
    {
        const std::optional<struct stat> now = state();
        return !m_opened || !now || now->st_size != m_opened->st_size || now->st_mtim.tv_sec != m_opened->st_mtim.tv_sec
                || now->st_mtim.tv_nsec != m_opened->st_mtim.tv_nsec;
    }

private:
    std::optional<struct stat> state() const
    {
        struct stat info = {};
        if (::fstat(handle(), &info) != 0)
            return std::nullopt;
        return info;
    }

    std::optional<struct stat> m_opened;
};

// One access manager per thread, released with its thread (or with the application).
QNetworkAccessManager *threadNetworkManager()
{
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            manager->setParent(app);
        else
            QObject::connect(QThread::currentThread(), &QThread::finished, manager, &QObject::deleteLater);
    }
    return manager;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
            && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
            && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
            == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

qint64 urlErrorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return URLError::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return URLError::networkConnectionLost;
    case QNetworkReply::HostNotFoundError: return URLError::cannotFindHost;
    case QNetworkReply::TimeoutError: return URLError::timedOut;
    case QNetworkReply::OperationCanceledError: return URLError::cancelled;
    case QNetworkReply::SslHandshakeFailedError: return URLError::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return URLError::notConnectedToInternet;
    case QNetworkReply::ProtocolUnknownError: return URLError::badURL;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError: return URLError::cannotParseResponse;
    default: return URLError::unknown;
    }
}

// Failures below HTTP (connection, TLS, proxy, protocol); HTTP error statuses are answers.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
}

// Methods that may be sent again without changing what the server holds (RFC 9110, 9.2.2).
bool isIdempotent(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

// Bodies from this size on are sent by the streamed upload rather than the access manager.
constexpr qsizetype streamedBodyMinimum = 256 * 1024;

int milliseconds(double seconds)
{
    if (!(seconds > 0))
        return 1;
    return int(std::min(std::ceil(seconds * 1000.0), double(std::numeric_limits<int>::max())));
}

} // namespace

namespace {
std::atomic<bool> connectivityInformationHeld = false;

// The desktop's network information, loaded on first use unless the program holds it back.
QNetworkInformation *connectivityInformation()
{
    if (connectivityInformationHeld.load())
        return QNetworkInformation::instance();
    return QNetworkInformation::loadDefaultBackend() ? QNetworkInformation::instance() : nullptr;
}
} // namespace

void URLSession::holdConnectivityInformation()
{
    connectivityInformationHeld = true;
}

void URLSession::releaseConnectivityInformation()
{
    connectivityInformationHeld = false;
}

bool mayCarryLinkCredentials(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

URLSession::URLSession(SessionConfiguration configuration)
    : m_state(std::make_shared<const State>(State{std::move(configuration)}))
{
}

URLSessionTask *URLSession::dataTask(const URLRequest &request, Completion completion) const
{
    return new URLSessionTask(std::shared_ptr<const SessionConfiguration>(m_state, &m_state->configuration), request,
                              std::nullopt, std::move(completion));
}

URLSessionTask *URLSession::uploadTask(const URLRequest &request, const QString &filePath, Completion completion) const
{
    return new URLSessionTask(std::shared_ptr<const SessionConfiguration>(m_state, &m_state->configuration), request,
                              filePath, std::move(completion));
}

URLSessionTask::URLSessionTask(std::shared_ptr<const SessionConfiguration> configuration, URLRequest request,
                               std::optional<QString> uploadFile, URLSession::Completion completion)
    : m_configuration(std::move(configuration))
    , m_request(std::move(request))
    , m_linkURL(m_request.isBackendLink ? std::optional<QUrl>(m_request.url) : std::nullopt)
    , m_uploadFile(std::move(uploadFile))
    , m_completion(std::move(completion))
{
    // Tasks live on the main thread whichever thread makes them: a worker thread may have no event
    // loop to send on, and callers expect their completions on the GUI thread.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && thread() != app->thread())
        moveToThread(app->thread());
}

URLSessionTask::~URLSessionTask()
{
    QObject::disconnect(m_reachability);
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void URLSessionTask::resume()
{
    if (!onTaskThread()) {
        DispatchQueue::runOnMain([task = QPointer<URLSessionTask>(this)] {
            if (task)
                task->resume();
        });
        return;
    }
    if (m_started || m_finished)
        return;
    m_started = true;

    m_totalTimer = new QTimer(this);
    m_totalTimer->setSingleShot(true);
    connect(m_totalTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
        else
            fail(URLError::make(URLError::timedOut));
    });
    m_totalTimer->start(milliseconds(std::min(m_configuration->timeoutIntervalForResource,
                                              m_resourceTimeout.value_or(m_configuration->timeoutIntervalForResource))));

    if (m_configuration->waitsForConnectivity) {
        QNetworkInformation *information = connectivityInformation();
        if (information && information->reachability() == QNetworkInformation::Reachability::Disconnected) {
            m_reachability = connect(information, &QNetworkInformation::reachabilityChanged, this,
                                     [this](QNetworkInformation::Reachability reachability) {
                                         if (reachability == QNetworkInformation::Reachability::Disconnected)
                                             return;
                                         QObject::disconnect(m_reachability);
                                         send();
                                     });
            return;
        }
    }
    // Send on the next turn of the event loop so that a completion never runs inside resume().
    QTimer::singleShot(0, this, [this] { send(); });
}

void URLSessionTask::cancel()
{
    if (!onTaskThread()) {
        DispatchQueue::runOnMain([task = QPointer<URLSessionTask>(this)] {
            if (task)
                task->cancel();
        });
        return;
    }
    if (m_finished)
        return;
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
    else
        fail(URLError::make(URLError::cancelled));
}

bool URLSessionTask::onTaskThread() const
{
    return QThread::currentThread() == thread();
}

void URLSessionTask::send()
{
    if (m_finished)
        return;
    if (m_request.bodyEncodingError) {
        complete({std::nullopt, std::nullopt, m_request.bodyEncodingError});
        return;
    }
    const QUrl &url = m_request.url;
    if (!url.isValid() || url.isRelative()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        fail(URLError::make(URLError::badURL));
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    HttpHeaders headers = m_configuration->additionalHeaders;
    if (sameOrigin(url, MurvaneAPI::baseURL())
        || (m_linkURL && sameOrigin(url, *m_linkURL) && mayCarryLinkCredentials(url))) {
        for (const auto &[name, value] : m_configuration->credentialHeaders.fields())
            headers.set(name, value);
    }
    for (const auto &[name, value] : m_request.headers.fields())
        headers.set(name, value);
    for (const auto &[name, value] : headers.fields())
        request.setRawHeader(name, value);

    QNetworkAccessManager *manager = threadNetworkManager();
    if (m_uploadFile) {
        delete m_file;
        auto *file = new SentFile(*m_uploadFile, this);
        m_file = file;
        if (!m_file->open(QIODevice::ReadOnly)) {
            fail(URLError::make(
                    URLError::fileDoesNotExist,
                    QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(*m_uploadFile).fileName())));
            return;
        }
        file->noteOpened();
        request.setHeader(QNetworkRequest::ContentLengthHeader, file->sizeOpened());
        // Streamed on our own socket: the manager's upload path is limited to small pieces.
        m_reply = new StreamedUploadReply(request, m_request.httpMethod, m_file, manager);
    } else if ((m_request.httpBody && m_request.httpBody->size() >= streamedBodyMinimum)
               || !isIdempotent(m_request.httpMethod)) {
        // A large body in memory (a chunk's audio) takes the same path: the manager would hand it
        // to its network thread 16 KiB at a time, a round trip between threads for every piece.
        // A POST or PATCH does too, whatever its size: the manager sends a request again by itself
        // when its connection drops before the answer, and a create sent twice makes two recordings.
        // The buffer shares the body's bytes and goes with the reply that reads it.
        auto *buffer = new QBuffer;
        buffer->setData(m_request.httpBody.value_or(QByteArray()));
        buffer->open(QIODevice::ReadOnly);
        request.setHeader(QNetworkRequest::ContentLengthHeader, buffer->size());
        m_reply = new StreamedUploadReply(request, m_request.httpMethod, buffer, manager);
        buffer->setParent(m_reply);
    } else if (m_request.httpBody) {
        m_reply = manager->sendCustomRequest(request, m_request.httpMethod, *m_request.httpBody);
    } else {
        m_reply = manager->sendCustomRequest(request, m_request.httpMethod);
    }

    // A redirect followed sends the body again: its answer's time starts once that is sent.
    if (m_answerTimer)
        m_answerTimer->stop();
    // The idle time-out: the longer of the request's own and the session's.
    const double idleSeconds = std::max(m_request.timeoutInterval, m_configuration->timeoutIntervalForRequest);
    if (!m_idleTimer)
        m_idleTimer = makeTimeOutTimer();
    m_idleTimer->setInterval(milliseconds(idleSeconds));
    m_idleTimer->start();

    connect(m_reply, &QNetworkReply::finished, this, &URLSessionTask::onReplyFinished);
    m_streamedResponse.reset();
    connect(m_reply, &QNetworkReply::readyRead, this, &URLSessionTask::onReadyRead);
    // An answer read whole into memory stops at its cap: announced longer, or grown past it.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        touch();
        if (m_reply && !m_bodyHandler
            && m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > m_request.maximumResponseBytes)
            refuseTooLarge();
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, &URLSessionTask::touch);
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        touch();
        if (m_progress && total > 0)
            m_progress(double(sent) / double(total));
        if (sent == total && total > 0)
            startAnswerTimer();
    });
}

std::optional<HTTPURLResponse> URLSessionTask::responseOf(QNetworkReply *reply) const
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    HTTPURLResponse response;
    response.statusCode = status.toInt();
    response.url = reply->url();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.set(name, value);
    return response;
}

void URLSessionTask::onReadyRead()
{
    touch();
    if (!m_reply)
        return;
    if (!m_bodyHandler) {
        // Qt reports the download's progress at most every 100 ms; what it holds is read here.
        if (m_reply->bytesAvailable() > m_request.maximumResponseBytes)
            refuseTooLarge();
        return;
    }
    if (!m_streamedResponse) {
        m_streamedResponse = responseOf(m_reply);
        if (!m_streamedResponse)
            return;
    }
    // A redirect's body stays with the reply: it is either followed or ends the task whole.
    const int status = m_streamedResponse->statusCode;
    if (status >= 300 && status < 400 && status != 304)
        return;
    // The handler may cancel the task, which ends the reply; nothing of it is touched afterwards.
    const HTTPURLResponse response = *m_streamedResponse;
    m_bodyHandler(response, m_reply->readAll());
}

void URLSessionTask::refuseTooLarge()
{
    if (m_tooLarge || !m_reply)
        return;
    m_tooLarge = true;
    m_reply->abort();
}

QTimer *URLSessionTask::makeTimeOutTimer()
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
    return timer;
}

void URLSessionTask::startAnswerTimer()
{
    if (!m_configuration->timeoutIntervalForAnswer || m_finished || (m_answerTimer && m_answerTimer->isActive()))
        return;
    if (!m_answerTimer)
        m_answerTimer = makeTimeOutTimer();
    m_answerTimer->start(milliseconds(*m_configuration->timeoutIntervalForAnswer));
}

void URLSessionTask::touch()
{
    if (m_idleTimer && !m_finished)
        m_idleTimer->start();
}

void URLSessionTask::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || m_finished)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    // Still written to while it was read (a recording not yet closed): the server holds a part of
    // it, or another state of it, whatever it answers.
    const bool fileChanged = m_file && static_cast<SentFile *>(m_file)->changedSinceOpened();
    if (m_file)
        m_file->close();

    if (m_tooLarge) {
        fail(URLError::make(URLError::dataLengthExceedsMaximum,
                            QStringLiteral("The server's answer is larger than %1 bytes, the most this request takes.")
                                    .arg(m_request.maximumResponseBytes)));
        return;
    }
    if (m_timedOut) {
        fail(URLError::make(URLError::timedOut));
        return;
    }
    if (m_cancelled) {
        fail(URLError::make(URLError::cancelled));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports the statuses 400 and 407 as protocol and proxy failures; with a status they are
    // answers like any other, and their bodies carry the backend's error object.
    const bool statusAsFailure = status.isValid()
            && (reply->error() == QNetworkReply::ProtocolInvalidOperationError
                || reply->error() == QNetworkReply::ProxyAuthenticationRequiredError);
    if ((isTransportFailure(reply->error()) && !statusAsFailure) || !status.isValid()) {
        fail(URLError::make(urlErrorCode(reply->error())));
        return;
    }

    HTTPURLResponse response = *responseOf(reply);
    if (fileChanged && response.statusCode >= 200 && response.statusCode <= 299) {
        fail(URLError::make(
                requestBodyStreamExhausted,
                QStringLiteral("The file “%1” changed while it was sent.").arg(QFileInfo(*m_uploadFile).fileName())));
        return;
    }

    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    std::optional<QUrl> refusedRedirect;
    if (response.statusCode >= 300 && response.statusCode < 400 && response.statusCode != 304 && location.isValid()) {
        const QUrl target = reply->url().resolved(location);
        if (!m_configuration->followsRedirects) {
            refusedRedirect = target;
        } else if (followRedirect(target, response.statusCode)) {
            return;
        }
    }
    if (m_bodyHandler) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty())
            m_bodyHandler(response, rest);
        complete({QByteArray(), response, nullptr, refusedRedirect});
        return;
    }
    complete({reply->readAll(), response, nullptr, refusedRedirect});
}

bool URLSessionTask::followRedirect(const QUrl &target, int status)
{
    constexpr int maximumRedirects = 16;
    if (++m_redirects > maximumRedirects) {
        // A loop of redirects (or one too long to be anything else) ends the task as a failure of
        // its own, not as the last redirect's answer.
        fail(URLError::make(URLError::httpTooManyRedirects,
                            QStringLiteral("The server sent the request on to another address more than %1 times.")
                                    .arg(maximumRedirects)));
        return true;
    }
    if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
        return false;
    const bool keepsMethod = m_request.httpMethod == "GET" || m_request.httpMethod == "HEAD";
    // A POST, PUT or upload follows only 307 and 308 (sent again with its body) and 303 ("see
    // other": the body was taken, the answer lies elsewhere). A moved resource (301, 302) would
    // turn it into a body-less GET whose answer is no success of this request: the body never
    // reached anyone, so the redirect answer itself ends the request as a failure.
    if (!keepsMethod && status != 303 && status != 307 && status != 308)
        return false;
    if (!sameOrigin(target, m_request.url)) {
        // Credentials set on the request itself stay with the origin they were meant for.
        m_request.headers.remove("Authorization");
        m_request.headers.remove("MurvaneSessionId");
    }
    if (status == 303 && !keepsMethod) {
        m_request.httpMethod = "GET";
        m_request.httpBody.reset();
        m_request.headers.remove("Content-Type");
        m_uploadFile.reset();
    }
    m_request.url = target;
    send();
    return true;
}

void URLSessionTask::fail(const PlatformError &error)
{
    complete({std::nullopt, std::nullopt, makeErrorPtr(error)});
}

void URLSessionTask::complete(TaskOutcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_idleTimer)
        m_idleTimer->stop();
    if (m_totalTimer)
        m_totalTimer->stop();
    if (m_answerTimer)
        m_answerTimer->stop();
    QObject::disconnect(m_reachability);
    auto completion = std::move(m_completion);
    if (completion) {
        try {
            completion(std::move(outcome));
        } catch (const std::exception &) {
            // Completions report through their own results; nothing may escape into the event loop.
        }
    }
    Q_EMIT finished();
    deleteLater();
}

} // namespace murvane
