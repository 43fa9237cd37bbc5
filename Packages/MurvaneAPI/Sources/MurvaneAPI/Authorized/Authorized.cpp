// The signed-in client: sessions, the retry rule, the standard error handler and redirects.
#include "MurvaneAPI/Authorized/Authorized.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Activity/SystemActivity.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

#include <cmath>
#include <limits>

namespace murvane {

bool RetryCondition::matches(const CommonError &error) const
{
    // A built-in kind with a predicate matches only where the predicate holds as well.
    if (kind != Kind::custom && predicate && !predicate(error))
        return false;
    switch (kind) {
    case Kind::networkFailure: {
        const auto urlError = URLError::find(error);
        // A server that sends the request round in a circle does so again at once.
        return urlError && urlError->code() != URLError::cancelled
                && urlError->code() != URLError::httpTooManyRedirects;
    }
    case Kind::serverError: {
        const auto object = error.underlyingErrorOfType<ServerError::ErrorObject>();
        return object
                && (object->code == ServerError::ErrorObject::ApiErrorCode::internal_server_error
                    || object->code == ServerError::ErrorObject::ApiErrorCode::server_throttling);
    }
    case Kind::timeout: {
        const auto urlError = URLError::find(error);
        return urlError && urlError->code() == URLError::timedOut;
    }
    case Kind::custom: return predicate && predicate(error);
    }
    return false;
}

bool RetryConfiguration::shouldRetry(const CommonError &error) const
{
    for (const RetryCondition &condition : retryConditions) {
        if (condition.matches(error))
            return true;
    }
    return false;
}

double RetryConfiguration::delay(int attempt) const
{
    double seconds = retryDelay;
    switch (retryStrategy.kind) {
    case RetryStrategy::Kind::linear: break;
    case RetryStrategy::Kind::exponential: seconds = retryDelay * std::pow(2.0, attempt); break;
    case RetryStrategy::Kind::custom:
        seconds = retryStrategy.custom ? retryStrategy.custom(attempt) : retryDelay;
        break;
    }
    // A delay that is not a sane number of seconds waits not at all, or at most an hour.
    if (!(seconds > 0))
        return 0;
    return std::min(seconds, 3600.0);
}

namespace Authorized {

namespace detail {

namespace {

// The end of one attempt, on the main thread: success, a retry, or the final failure.
void afterAttempt(const std::shared_ptr<const Attempt> &attempt, int number, QDeadlineTimer deadline,
                  std::optional<CommonError> error)
{
    if (!error) {
        if (attempt->deleteUploadFileAfterUpload && attempt->uploadFileURL)
            QFile::remove(*attempt->uploadFileURL);
        attempt->finish(std::nullopt);
        return;
    }
    // A re-send goes only where the wait before it ends before the exchange's time does: a person
    // waits for an answer no longer than its time-out, however many sends it takes.
    const double delay = attempt->retryConfiguration.delay(number);
    if (attempt->request.httpMethod == "GET" && number < attempt->retryConfiguration.maxRetries
        && attempt->retryConfiguration.shouldRetry(*error) && double(deadline.remainingTime()) > delay * 1000) {
        // The file stays for the next attempt; the completion waits for the last one. What let the
        // request be sent again may have ended meanwhile (its client released at a sign-out).
        Scheduler::shared().schedule(delay, [attempt, number, deadline, error] {
            if (!attempt->retryConfiguration.shouldRetry(*error)) {
                attempt->finish(error);
                return;
            }
            makeAttemptTask(attempt, number + 1, deadline)->resume();
        });
        return;
    }
    // A failed upload keeps its file whatever the request asked: the recording must not be lost.
    attempt->finish(std::move(error));
}

} // namespace

URLSessionTask *makeAttemptTask(std::shared_ptr<const Attempt> attempt, int number,
                                std::optional<QDeadlineTimer> deadline)
{
    const double exchange = attempt->session.configuration().timeoutIntervalForResource;
    const QDeadlineTimer end = deadline.value_or(
            QDeadlineTimer(qint64(std::min(exchange * 1000.0, double(std::numeric_limits<qint64>::max() / 2)))));
    // The answer is decoded on the decoding pool; the rest runs on the main thread again.
    if (!attempt->uploadFileURL) {
        URLSessionTask *task = attempt->session.dataTask(attempt->request, [attempt, number, end](TaskOutcome outcome) {
            auto error = std::make_shared<std::optional<CommonError>>();
            ResponseHandling::decodeOffMainThread(
                    [attempt, error, outcome = std::move(outcome)] { *error = attempt->handle(outcome); },
                    [attempt, number, end, error] { afterAttempt(attempt, number, end, std::move(*error)); });
        });
        task->setTimeoutIntervalForResource(double(end.remainingTime()) / 1000.0);
        return task;
    }

    auto activity = std::make_shared<SystemActivity::Token>(
            SystemActivity::shared().begin(QStringLiteral("Uploading recording audio")));
    URLSessionTask *task = attempt->upload(*attempt, [attempt, number, end, activity](std::optional<CommonError> error) {
        activity->reset(); // ended before the result is handled
        afterAttempt(attempt, number, end, std::move(error));
    });
    task->setTimeoutIntervalForResource(double(end.remainingTime()) / 1000.0);
    if (attempt->onUploadProgress) {
        task->setUploadProgressHandler([handler = attempt->onUploadProgress](double fraction) {
            DispatchQueue::runOnMain(0, [handler, fraction] { handler(fraction); });
        });
    }
    return task;
}

} // namespace detail

URLSession linkUploadSession()
{
    static const URLSession session = [] {
        SessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 120;
        configuration.timeoutIntervalForResource = 21600;
        configuration.waitsForConnectivity = true;
        return URLSession(configuration);
    }();
    return session;
}

URLRequest directUploadRequest(const QUrl &url, const QString &contentType)
{
    URLRequest request = MurvaneAPI::makeRequest(url, HTTPMethod::put);
    request.setValue(contentType.toUtf8(), "Content-Type");
    return request;
}

std::optional<QUrl> integrationConnectURL(IntegrationProvider service, const std::optional<QString> &loginHint)
{
    QueryParams params;
    if (isAccountService(service))
        params.append({QStringLiteral("mode"), QStringLiteral("add")});
    params.append({QStringLiteral("login_hint"), loginHint});
    return MurvaneAPI::endpointURL(QStringList{QStringLiteral("oauth2"), rawValue(service)}, params);
}

Client::Client(const UserCredentials &credentials, std::shared_ptr<AuthorizedDelegate> delegate, QObject *parent)
    : QObject(parent)
    , m_token(credentials.accessToken)
    , m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_delegate(std::move(delegate))
{
    if (m_delegate) {
        m_retryConfiguration = m_delegate->retryConfiguration();
        m_timeoutConfiguration = m_delegate->timeoutConfiguration();
    }
    makeSessions(m_sessionId, m_timeoutConfiguration);
}

void Client::makeSessions(const QString &sessionId, const TimeoutConfiguration &timeouts)
{
    SessionConfiguration configuration;
    configuration.additionalHeaders = MurvaneAPI::clientHeaders();
    configuration.credentialHeaders.set("MurvaneSessionId", sessionId.toUtf8());
    configuration.credentialHeaders.set("Authorization", (QStringLiteral("Bearer ") + m_token.token).toUtf8());
    configuration.timeoutIntervalForRequest = timeouts.requestTimeout;
    configuration.timeoutIntervalForResource = timeouts.resourceTimeout;
    m_session = URLSession(configuration);

    configuration.timeoutIntervalForRequest = std::max(timeouts.requestTimeout, 120.0);
    configuration.timeoutIntervalForResource = std::max(timeouts.resourceTimeout, 1800.0);
    // The long allowance is for sending a large body; its answer comes within the usual time.
    configuration.timeoutIntervalForAnswer = timeouts.resourceTimeout;
    configuration.waitsForConnectivity = true;
    m_uploadSession = URLSession(configuration);
}

void Client::refreshSessions()
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    makeSessions(sessionId, m_delegate ? m_delegate->timeoutConfiguration() : TimeoutConfiguration{});
}

void Client::updateToken(const MurvaneToken &token)
{
    m_token = token;
    refreshSessions();
}

std::function<bool(const CommonError &)> Client::standardErrorHandler() const
{
    // The delegate is what the handler needs of the client, and it never changes: holding it keeps
    // a request that fails after the client was released reporting to it.
    return [delegate = m_delegate](const CommonError &error) {
        if (delegate) {
            if (const auto *object = dynamic_cast<const ServerError::ErrorObject *>(error.underlyingError().get()))
                delegate->handleServerError(*object);
        }
        return false;
    };
}

RetryConfiguration Client::currentRetryConfiguration() const
{
    RetryConfiguration configuration = m_delegate ? m_delegate->retryConfiguration() : RetryConfiguration{};
    // A request of a client that has gone (its user signed out) is not sent again with that user's
    // token: its failure is final.
    const QPointer<const Client> self(this);
    for (RetryCondition &condition : configuration.retryConditions) {
        if (condition.kind == RetryCondition::Kind::custom)
            condition.predicate = [self, predicate = condition.predicate](const CommonError &error) {
                return self && predicate && predicate(error);
            };
        else
            condition.predicate = [self](const CommonError &) { return bool(self); };
    }
    return configuration;
}

QUrl Client::endpoint(const QStringList &pieces, const QueryParams &params)
{
    return MurvaneAPI::endpointURL(pieces, params).value_or(QUrl());
}

void Client::resolveRedirect(const QUrl &url, std::function<void(RedirectResult)> completion) const
{
    SessionConfiguration configuration = m_session.configuration();
    configuration.followsRedirects = false;
    const URLSession session(std::move(configuration));
    URLRequest request;
    request.url = url;
    request.timeoutInterval = 60;
    session.dataTask(request,
                     [completion = std::move(completion)](TaskOutcome outcome) {
                         if (outcome.redirectURL)
                             completion(*outcome.redirectURL);
                         else if (outcome.error)
                             completion(tl::unexpected<PlatformError>(asPlatformError(*outcome.error)));
                         else
                             completion(tl::unexpected<PlatformError>(URLError::make(URLError::badServerResponse)));
                     })
            ->resume();
}

} // namespace Authorized

} // namespace murvane
