// The common ground of every backend call: server modes and base addresses, endpoint URLs, request
// builders, client headers, the bearer-token value, multipart bodies and prepared requests.
#pragma once

#include "MurvaneAPI/Coding.h"
#include "MurvaneAPI/Network/URLSession.h"
#include "MurvaneLog/Result.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDateTime>
#include <QUrl>

#include <concepts>
#include <functional>
#include <optional>

namespace murvane {

enum class HTTPMethod { get, post, put, patch, delete_ };
MURVANE_ENUM_TABLE(HTTPMethod, {HTTPMethod::get, "GET"}, {HTTPMethod::post, "POST"}, {HTTPMethod::put, "PUT"},
                   {HTTPMethod::patch, "PATCH"}, {HTTPMethod::delete_, "DELETE"})

enum class ServerMode { prod, dev, local };
MURVANE_ENUM_TABLE(ServerMode, {ServerMode::prod, "prod"}, {ServerMode::dev, "dev"}, {ServerMode::local, "local"})

// Failure to encode a value as JSON (a number that is not finite).
using JsonEncodingError = json::EncodingError;

// Query items by name; an item without a value is not sent.
using QueryParams = QList<std::pair<QString, std::optional<QString>>>;

// Preference keys of the backend's addresses (the "stagingEnvironment" debug preference picks one).
namespace ApiSettings {
inline const QString stagingEnvironmentKey = QStringLiteral("stagingEnvironment");
inline const QString prodBaseURLKey = QStringLiteral("apiBaseURL.prod");
inline const QString devBaseURLKey = QStringLiteral("apiBaseURL.dev");
inline const QString localBaseURLKey = QStringLiteral("apiBaseURL.local");
} // namespace ApiSettings

QUrl baseURL(ServerMode mode);

class MurvaneAPI
{
public:
    MurvaneAPI() = delete;

    // The base URL of the server mode that the "stagingEnvironment" preference selects, read anew
    // on every call. Every base URL ends in "/api/".
    static ServerMode serverMode();
    static QUrl baseURL();

    // The endpoint below the base URL, with the query items that have a value. `pieces` alternate
    // between fixed words (which may hold "/" separators) and identifiers: {"recording", id, "note",
    // noteId}. Each identifier is escaped as one path segment, so a "/" in it can never change the
    // endpoint; an identifier that is empty or made only of dots gives no URL.
    static std::optional<QUrl> endpointURL(const QString &path, const QueryParams &params = {});
    static std::optional<QUrl> endpointURL(const QStringList &pieces, const QueryParams &params);

    // Plain request: default cache policy, 60 s time-out, the method and "MurvaneAppVersion".
    static URLRequest makeRequest(const QUrl &url, HTTPMethod method);
    // Plain request plus the body as JSON and "Content-Type: application/json". A body that
    // cannot be encoded leaves the request without a body and with `bodyEncodingError` set, so
    // that sending it fails instead of sending nothing.
    static URLRequest makeJSONRequest(const QUrl &url, HTTPMethod method, const QJsonValue &body);

    // Encodes a JSON value compactly; non-finite numbers fail with an invalid-value error.
    [[nodiscard]] static tl::expected<QByteArray, JsonEncodingError> encode(const QJsonValue &value);

    static HttpHeaders clientHeaders();
    static HttpHeaders authorizationHeaders(const QString &token, const QString &sessionId);

    // Texts of the running build that the backend receives.
    static QString appVersion();
    static QString appFlavor();
    static QString apiSource();
    static QString osVersionDescription();
    static QString osName();

    // Deployment texts (build settings): the community channel and the support address.
    static QString communityURL();
    static QString supportEmail();
};

// A bearer token with its expiry.
struct MurvaneToken
{
    QString token;
    QDateTime expiration;

    bool isExpired() const;
    // Fewer than 7 whole days left (also true once expired).
    bool isExpiringSoon() const;

    static MurvaneToken decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const MurvaneToken &, const MurvaneToken &) = default;
};

// A multipart/form-data body under construction.
class MultipartRequest
{
public:
    explicit MultipartRequest(QString boundary);

    const QString &boundary() const { return m_boundary; }
    static constexpr const char *separator = "\r\n";
    const QByteArray &data() const { return m_data; }

    void add(const QString &key, const QString &value);
    void add(const QString &key, const QString &fileName, const QString &fileMimeType, const QByteArray &fileData);
    // The JSON of `value` as a text field; throws JsonEncodingError and appends nothing on failure.
    void addJson(const QJsonValue &value, const QString &key);

    QString httpContentTypeHeaderValue() const;
    QByteArray httpBody() const;

private:
    QString m_boundary;
    QByteArray m_data;
};

// A prepared request: makes its task on demand and reports exactly once.
template<typename B>
concept ApiTaskBuilder = requires(const B &builder, std::function<void(Result<typename B::Response>)> completion)
{
    typename B::Response;
    {
        builder.task(completion)
        } -> std::same_as<URLSessionTask *>;
};

// Makes the task with the completion and starts it at once.
template<ApiTaskBuilder B>
void executeAsync(const B &builder, std::function<void(Result<typename B::Response>)> completion)
{
    builder.task(std::move(completion))->resume();
}

namespace detail {
class CompletionSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void done();
};
} // namespace detail

// The same as a coroutine: the result of the run. (A run whose error handler claims the failure
// never completes.)
template<ApiTaskBuilder B>
[[nodiscard]] QCoro::Task<Result<typename B::Response>> execute(B builder)
{
    using R = Result<typename B::Response>;
    auto signal = std::make_shared<detail::CompletionSignal>();
    auto box = std::make_shared<std::optional<R>>();
    executeAsync(builder, [signal, box](R result) {
        *box = std::move(result);
        Q_EMIT signal->done();
    });
    if (!*box)
        co_await qCoro(signal.get(), &detail::CompletionSignal::done);
    co_return std::move(**box);
}

} // namespace murvane
