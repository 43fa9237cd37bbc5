// URL loading on QtNetwork: requests, sessions with their shared settings, and tasks that report
// body, HTTP response and transport error once, on the main thread.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkReply;
class QTimer;

namespace murvane {

// Codes of the URL-loading error domain (PlatformError::urlErrorDomain).
namespace URLError {
inline constexpr qint64 unknown = -1;
inline constexpr qint64 cancelled = -999;
inline constexpr qint64 badURL = -1000;
inline constexpr qint64 timedOut = -1001;
inline constexpr qint64 cannotFindHost = -1003;
inline constexpr qint64 cannotConnectToHost = -1004;
inline constexpr qint64 networkConnectionLost = -1005;
inline constexpr qint64 httpTooManyRedirects = -1007;
inline constexpr qint64 notConnectedToInternet = -1009;
inline constexpr qint64 badServerResponse = -1011;
inline constexpr qint64 cannotParseResponse = -1017;
inline constexpr qint64 fileDoesNotExist = -1100;
inline constexpr qint64 dataLengthExceedsMaximum = -1103;
inline constexpr qint64 secureConnectionFailed = -1200;

// A URL-loading error with the code's standard description.
PlatformError make(qint64 code, const QString &description = {});
// The URL-loading error that is the error itself or lies in its chain of underlying errors.
std::optional<PlatformError> find(const std::exception &error);
} // namespace URLError

// Header fields in order; names compare case-insensitively and setting one replaces it.
class HttpHeaders
{
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);
    std::optional<QByteArray> value(const QByteArray &name) const;
    bool contains(const QByteArray &name) const { return value(name).has_value(); }
    const QList<Field> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

    friend bool operator==(const HttpHeaders &, const HttpHeaders &) = default;

private:
    QList<Field> m_fields;
};

// The longest answer body read into memory, by kind of answer. A task whose body goes to a body
// handler (the chat's event stream, an audio download into a file) is not capped here: its reader
// keeps its own (an event's length, the disk). Upload answers are capped by the upload reply,
// images by the image pipeline.
namespace AnswerCap {
// The backend's JSON answers: the longest seen, a long recording list, is about 3 MB.
inline constexpr qint64 json = 64LL * 1024 * 1024;
} // namespace AnswerCap

struct URLRequest
{
    enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringLocalAndRemoteCacheData };

    QUrl url;
    QByteArray httpMethod = "GET";
    HttpHeaders headers;
    std::optional<QByteArray> httpBody;
    double timeoutInterval = 60;
    CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
    // Set when the body could not be encoded: sending fails with this error and sends nothing.
    ErrorPtr bodyEncodingError;
    // A link that the backend handed out (an upload link): the session's credentials also go to
    // the link's own origin when it is reached over https or at a loopback address, never to a
    // redirect's other origin.
    bool isBackendLink = false;
    // A longer answer ends the task with `URLError::dataLengthExceedsMaximum`, read no further.
    qint64 maximumResponseBytes = AnswerCap::json;

    void setValue(const QByteArray &value, const QByteArray &header) { headers.set(header, value); }
    std::optional<QByteArray> value(const QByteArray &header) const { return headers.value(header); }
};

struct HTTPURLResponse
{
    int statusCode = 0;
    QUrl url;
    HttpHeaders headers;
};

// What a finished task hands back: body bytes (present, maybe empty, whenever an answer came),
// the HTTP response, or the transport error.
struct TaskOutcome
{
    std::optional<QByteArray> data;
    std::optional<HTTPURLResponse> response;
    ErrorPtr error;
    // The target of a redirect the session refused (a session that follows none).
    std::optional<QUrl> redirectURL;
};

struct SessionConfiguration
{
    // Sent with every request; a header that the request sets itself wins.
    HttpHeaders additionalHeaders;
    // Sent only to the backend's own origin (scheme, host and port of the base URL) and to the
    // origin of a backend link (`URLRequest::isBackendLink`) that `mayCarryLinkCredentials`
    // allows: the bearer token and the session identifier never leave for another host.
    HttpHeaders credentialHeaders;
    // Longest wait for more data, and longest total time of one task (seconds).
    double timeoutIntervalForRequest = 60;
    double timeoutIntervalForResource = 7 * 24 * 3600;
    // Longest wait for the whole answer once the request's body is sent (seconds; none: the task's
    // own time alone): a session that gives a slow upload long to send its body need not wait as
    // long for an answer that trickles in.
    std::optional<double> timeoutIntervalForAnswer;
    // Wait for a network connection instead of failing at once while the system is offline.
    bool waitsForConnectivity = false;
    URLRequest::CachePolicy requestCachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;
    // Without it every HTTP redirect is refused: the task ends with the redirect answer itself and
    // its target in the outcome's redirectURL.
    bool followsRedirects = true;
};

class URLSessionTask;

// Whether a link on another host than the backend may receive credentials: over https, or at a
// loopback address, where nobody on the network can read them.
bool mayCarryLinkCredentials(const QUrl &url);

class URLSession
{
public:
    using Completion = std::function<void(TaskOutcome)>;

    explicit URLSession(SessionConfiguration configuration = {});

    // A program's start holds the desktop's network information back (its plugin asks the system
    // bus, a second's wait where that bus is absent): until released, a task that waits for
    // connectivity asks it only if somebody has already loaded it, and is sent at once otherwise.
    static void holdConnectivityInformation();
    static void releaseConnectivityInformation();

    const SessionConfiguration &configuration() const { return m_state->configuration; }

    // Tasks are made suspended; resume() starts them. They delete themselves once finished. A task
    // runs and reports on the main thread, whichever thread made or resumed it.
    URLSessionTask *dataTask(const URLRequest &request, Completion completion) const;
    // Sends the file's content as the body, streamed from disk.
    URLSessionTask *uploadTask(const URLRequest &request, const QString &filePath, Completion completion) const;

    // Sessions compare by identity: copies share one session.
    friend bool operator==(const URLSession &a, const URLSession &b) { return a.m_state == b.m_state; }

private:
    struct State
    {
        SessionConfiguration configuration;
    };
    std::shared_ptr<const State> m_state;
};

class URLSessionTask : public QObject
{
    Q_OBJECT
public:
    ~URLSessionTask() override;

    // Both may be called from any thread until the task has finished (it then deletes itself).
    void resume();
    // Ends the task with the URL-loading "cancelled" error (unless it already finished).
    void cancel();
    // Called with the completed fraction (0 to 1) of the upload whenever it changes.
    void setUploadProgressHandler(std::function<void(double)> handler) { m_progress = std::move(handler); }
    // Hands the body of the final answer over piece by piece as it arrives, with the answer's status
    // and headers, instead of keeping it: the completion then carries an empty body. The body of a
    // redirect that is followed is not handed over. Set it before resume().
    using BodyHandler = std::function<void(const HTTPURLResponse &, const QByteArray &)>;
    void setBodyHandler(BodyHandler handler) { m_bodyHandler = std::move(handler); }
    // A longest total time shorter than the session's, for this task (what is left of an exchange
    // that began with an earlier task). Set it before resume().
    void setTimeoutIntervalForResource(double seconds) { m_resourceTimeout = seconds; }

Q_SIGNALS:
    void finished();

private:
    friend class URLSession;
    URLSessionTask(std::shared_ptr<const SessionConfiguration> configuration, URLRequest request,
                   std::optional<QString> uploadFile, URLSession::Completion completion);

    bool onTaskThread() const;
    void send();
    void onReplyFinished();
    void onReadyRead();
    // The answer as far as it is known; none before its status arrives.
    std::optional<HTTPURLResponse> responseOf(QNetworkReply *reply) const;
    void touch();
    void startAnswerTimer();
    // A single-shot timer that ends the task as timed out.
    QTimer *makeTimeOutTimer();
    // Ends an answer that grew past its cap; the task fails with dataLengthExceedsMaximum.
    void refuseTooLarge();
    void fail(const PlatformError &error);
    void complete(TaskOutcome outcome);
    bool followRedirect(const QUrl &target, int status);

    std::shared_ptr<const SessionConfiguration> m_configuration;
    URLRequest m_request;
    // The address a backend link was made for; credentials stay with its origin.
    std::optional<QUrl> m_linkURL;
    std::optional<QString> m_uploadFile;
    URLSession::Completion m_completion;
    std::function<void(double)> m_progress;
    BodyHandler m_bodyHandler;
    std::optional<HTTPURLResponse> m_streamedResponse;
    QPointer<QNetworkReply> m_reply;
    QFile *m_file = nullptr;
    QTimer *m_idleTimer = nullptr;
    QTimer *m_totalTimer = nullptr;
    QTimer *m_answerTimer = nullptr;
    std::optional<double> m_resourceTimeout;
    int m_redirects = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_tooLarge = false;
    QMetaObject::Connection m_reachability;
};

} // namespace murvane
