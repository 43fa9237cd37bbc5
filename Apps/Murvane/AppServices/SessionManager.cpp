// The session: credentials, sign-in, the signed-in client, token refresh and sign-out.
#include "Murvane/AppServices/SessionManager.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>

namespace murvane {

namespace {

SessionManager *g_sharedSessionManager = nullptr;

// The client holds its delegate shared; the session manager lives on its own terms.
class SessionClientDelegate final : public Authorized::AuthorizedDelegate
{
public:
    explicit SessionClientDelegate(SessionManager *session) : m_session(session) {}
    RetryConfiguration retryConfiguration() override
    {
        return m_session ? m_session->retryConfiguration() : RetryConfiguration{};
    }
    TimeoutConfiguration timeoutConfiguration() override
    {
        return m_session ? m_session->timeoutConfiguration() : TimeoutConfiguration{};
    }
    void handleServerError(const ServerError::ErrorObject &error) override
    {
        if (m_session)
            m_session->handleServerError(error);
    }

private:
    QPointer<SessionManager> m_session;
};

} // namespace

// The answer of a read on the store's thread, handed to the main thread.
struct SessionManager::PendingRead
{
    std::mutex mutex;
    std::optional<CredentialStore::ReadAnswer> answer;
};

SessionManager::SessionManager(QObject *parent) : SessionManager(Options{}, parent) {}

SessionManager::SessionManager(Options options, QObject *parent)
    : QObject(parent),
      m_anonymousAPI(std::make_unique<Anonymous::Client>()),
      m_clientDelegate(std::make_shared<SessionClientDelegate>(this)),
      m_toastThrottler(std::make_unique<Throttler>(0.5, false)),
      m_logoutThrottler(std::make_unique<Throttler>(0.5, false))
{
    if (!options.credentialStore) {
        m_ownedStore = std::make_unique<MemoryCredentialStore>();
        options.credentialStore = m_ownedStore.get();
    }
    m_credentialStore = options.credentialStore;
}

SessionManager::~SessionManager()
{
    if (g_sharedSessionManager == this)
        g_sharedSessionManager = nullptr;
}

SessionManager &SessionManager::shared()
{
    if (!g_sharedSessionManager)
        g_sharedSessionManager = new SessionManager();
    return *g_sharedSessionManager;
}

void SessionManager::setShared(SessionManager *manager)
{
    g_sharedSessionManager = manager;
}

void SessionManager::setError(const std::optional<CommonError> &error)
{
    m_error = error;
    Q_EMIT errorChanged();
}

void SessionManager::setIsAuthorized(bool authorized)
{
    if (m_isAuthorized == authorized)
        return;
    m_isAuthorized = authorized;
    Q_EMIT isAuthorizedChanged();
}

std::optional<UserCredentials> SessionManager::credentials()
{
    if (m_credentials || m_pendingRead)
        return m_credentials;
    (void)takeStoredAnswer(m_credentialStore->readCredentials());
    return m_credentials;
}

SessionManager::StoredSession SessionManager::takeStoredAnswer(const CredentialStore::ReadAnswer &stored)
{
    StoredSession session;
    if (stored) {
        session.credentials = *stored;
        // A sign-in made while the read was out is newer than what was stored.
        if (session.credentials && !m_credentials)
            m_credentials = session.credentials;
        return session;
    }
    session.readFailed = true;
    if (!m_reportedKeyringReadFailure) {
        // Locked, missing or refusing: the user is signed out for this run and is told why once,
        // on the window (at the start, once its first frame is shown).
        m_reportedKeyringReadFailure = true;
        Log::warning(Log::message("Cannot read Murvane Account credentials: the desktop keyring could not be read: ",
                                  stored.error().failureReason()),
                     {.domain = Log::Domain::auth});
        QPointer<SessionManager> self(this);
        LaunchHold::afterFirstFrame([self] {
            if (self && self->m_delegate)
                self->m_delegate->sessionDidReceiveServerError(
                        localized(QStringLiteral("auth.signin.error.keyring_title")),
                        localized(QStringLiteral("auth.signin.error.keyring_read")));
        });
    }
    return session;
}

void SessionManager::beginReadingStoredCredentials()
{
    if (m_pendingRead || m_credentials)
        return;
    auto pending = std::make_shared<PendingRead>();
    m_pendingRead = pending;
    QPointer<SessionManager> self(this);
    m_credentialStore->readCredentialsInBackground([pending, self](CredentialStore::ReadAnswer answer) {
        {
            std::lock_guard lock(pending->mutex);
            pending->answer.emplace(std::move(answer));
        }
        // Taken in on the main thread (unless the program ended).
        if (!QCoreApplication::instance())
            return;
        DispatchQueue::runOnMain(0, [self, pending] {
            if (self && self->m_pendingRead == pending)
                self->finishReadingStoredCredentials();
        });
    });
}

void SessionManager::finishReadingStoredCredentials()
{
    const std::shared_ptr<PendingRead> pending = std::exchange(m_pendingRead, nullptr);
    std::optional<CredentialStore::ReadAnswer> answer;
    {
        std::lock_guard lock(pending->mutex);
        answer = std::move(pending->answer);
    }
    std::function<void(const StoredSession &)> restore = std::exchange(m_restore, {});
    // Someone signed in while the read was out: that session is newer than anything stored.
    if (!answer || m_isAuthorized)
        return;
    const StoredSession stored = takeStoredAnswer(*answer);
    if (restore)
        restore(stored);
}

void SessionManager::restoreStoredSession(std::function<void(const StoredSession &)> restore)
{
    if (m_pendingRead) {
        m_restore = std::move(restore);
        bool answered = false;
        {
            std::lock_guard lock(m_pendingRead->mutex);
            answered = m_pendingRead->answer.has_value();
        }
        // A store without a thread of its own has answered already.
        if (answered)
            finishReadingStoredCredentials();
        return;
    }
    StoredSession stored;
    if (m_credentials)
        stored.credentials = m_credentials;
    else
        stored = takeStoredAnswer(m_credentialStore->readCredentials());
    if (restore)
        restore(stored);
}

void SessionManager::login(const QString &email, const QString &password,
                           std::function<void(Result<UserCredentials>)> completion)
{
    setError(std::nullopt);
    QPointer<SessionManager> self(this);
    const QDateTime startedAt = Clock::shared().now();
    m_anonymousAPI->signin({email, password})
            .task([self, startedAt, completion = std::move(completion)](Result<UserCredentials> result) {
                DispatchQueue::runOnMain([self, startedAt, completion, result] {
                    ApiTracker::track(startedAt, ClientSettings::ApiMethod::signin, SignInMethod::email, std::nullopt,
                                      std::nullopt, std::nullopt, result ? nullptr : &result.error());
                    if (completion)
                        completion(result);
                    if (!self)
                        return;
                    if (!result) {
                        Log::error(Log::message("Failed to sign in user: ",
                                                result.error().toPlatformError().localizedDescription()),
                                   {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("signin")}});
                        self->setError(result.error());
                        return;
                    }
                    self->authorize(*result);
                });
            })
            ->resume();
}

void SessionManager::fetchCredentials(const QString &accessToken, const QString &refreshToken,
                                      std::function<void(Result<UserCredentials>)> completion)
{
    setError(std::nullopt);
    const QDateTime now = Clock::shared().now();
    UserCredentials credentials;
    credentials.accessToken = {accessToken, now.addSecs(3'888'000)};
    credentials.refreshToken = {refreshToken, now.addSecs(7'776'000)};
    QPointer<SessionManager> self(this);
    m_anonymousAPI->fetchProfileWithToken(accessToken)
            .task([self, credentials, completion = std::move(completion)](Result<Authorized::MurvaneUser> user) mutable {
                if (!user) {
                    const CommonError error = user.error();
                    DispatchQueue::runOnMain([self, error] {
                        if (self)
                            self->setError(error);
                    });
                    completion(failure(error));
                    return;
                }
                credentials.user = *user;
                completion(credentials);
            })
            ->resume();
}

Result<void> SessionManager::signIn(const UserCredentials &credentials, SignInMethod method)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount({.meta = {QStringLiteral("User Logged In"), Version(3, 0, 0)},
                                                             .feature = analytics::AppFeature::login,
                                                             .authMethod = method}));
    if (auto saved = m_credentialStore->saveCredentials(credentials); !saved)
        return saved;
    authorize(credentials);
    return {};
}

void SessionManager::authorize(const UserCredentials &credentials)
{
    saveCredentials(credentials);
    AnalyticsTracker::trackLoginEvent(credentials.user.id);
    m_authorizedAPI = std::make_shared<Authorized::Client>(credentials, m_clientDelegate);
    setIsAuthorized(true);
    if (m_delegate)
        m_delegate->sessionDidAuthorize(credentials, m_authorizedAPI);
    // The remote settings may differ per user: their error-report sampling is applied again.
    DispatchQueue::runOnMain(0.5, [] { ClientSettings::refresh(); });
}

void SessionManager::logout(StoredItem stored)
{
    Log::debug("Log Out performed");
    if (m_delegate)
        m_delegate->sessionDidLogout();
    m_authorizedAPI.reset();
    setIsAuthorized(false);
    AnalyticsTracker::resetTracker();
    m_credentials.reset();
    if (stored == StoredItem::remove)
        m_credentialStore->deleteCredentials();
}

void SessionManager::saveCredentials(const UserCredentials &credentials)
{
    // Only the expiration dates are logged, never the tokens.
    const QString accessExpiration = credentials.accessToken.expiration.toString(Qt::ISODate);
    const QString refreshExpiration = credentials.refreshToken.expiration.toString(Qt::ISODate);
    Log::debug("Saving new credentials", {.configure = [&](Log::Event &event) {
                   event.metadata.set(QStringLiteral("Access Token Exp"), accessExpiration);
                   event.metadata.set(QStringLiteral("Refresh Token Exp"), refreshExpiration);
               }});
    m_credentials = credentials;
    // Stored without waiting: the cache holds the new credentials either way.
    m_credentialStore->saveCredentialsInBackground(credentials, [](Result<void> saved) {
        if (!saved)
            Log::error(Log::message("Failed to save credentials: ",
                                    saved.error().toPlatformError().localizedDescription()),
                       {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("credentials"),
                                                  QStringLiteral("read")}});
    });
}

void SessionManager::maybeRefreshAccessToken(bool force)
{
    if (m_isRefreshingToken)
        return;
    const QDateTime now = Clock::shared().now();
    if (!m_authorizedAPI)
        return;
    if (force) {
        if (m_lastForcedRefresh && m_lastForcedRefresh->secsTo(now) < 30)
            return;
    } else if (!m_authorizedAPI->token().isExpiringSoon()) {
        // Seven whole calendar days or more left; an expired token has none.
        return;
    }
    const auto stored = credentials();
    if (!stored)
        return;
    if (force)
        m_lastForcedRefresh = now;
    m_isRefreshingToken = true;
    Log::debug("Refreshing user token");
    QPointer<SessionManager> self(this);
    const QDateTime startedAt = Clock::shared().now();
    const QDateTime refreshExpiration = stored->refreshToken.expiration;
    m_authorizedAPI->refreshToken({stored->refreshToken.token})
            .task([self, startedAt, refreshExpiration](Result<UserCredentials> result) {
                ApiTracker::track(startedAt, ClientSettings::ApiMethod::refresh_token, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, result ? nullptr : &result.error());
                if (!self)
                    return;
                self->m_isRefreshingToken = false;
                if (result) {
                    self->saveCredentials(*result);
                    self->applyRefreshedCredentials(*result);
                    // The new expirations, never the tokens.
                    const UserCredentials received = *result;
                    Log::debug("Received new token", {.configure = [&received](Log::Event &event) {
                                   event.metadata.set(QStringLiteral("new_date"), received.accessToken.expiration);
                                   event.metadata.set(QStringLiteral("new_refresh_date"),
                                                      received.refreshToken.expiration);
                               }});
                    return;
                }
                Log::error(Log::message("Failed to refresh access token: ", result.error().toPlatformError().localizedDescription()),
                           {.submit = Log::Submission{QStringLiteral("app"), QStringLiteral("sign_in")},
                            .configure = [refreshExpiration](Log::Event &event) {
                                event.metadata.set(QStringLiteral("expiration_date"), refreshExpiration);
                            }});
                if (auto object = serverErrorObject(result.error())) {
                    using Code = ServerError::ErrorObject::ApiErrorCode;
                    if (object->code == Code::invalid_refresh_token || object->code == Code::invalid_access_token
                        || object->code == Code::blocked_user)
                        self->logout();
                }
            })
            ->resume();
}

void SessionManager::applyRefreshedCredentials(const UserCredentials &credentials)
{
    if (m_authorizedAPI) {
        m_authorizedAPI->updateToken(credentials.accessToken);
        if (m_delegate)
            m_delegate->sessionDidRefreshToken(credentials, m_authorizedAPI);
        return;
    }
    m_authorizedAPI = std::make_shared<Authorized::Client>(credentials, m_clientDelegate);
    if (m_delegate)
        m_delegate->sessionDidAuthorize(credentials, m_authorizedAPI);
}

RetryConfiguration SessionManager::retryConfiguration() const
{
    // The remote values are held to sane bounds: a wrong setting must neither hammer the backend nor
    // leave a request waiting for hours.
    const ClientSettings::ApiRequestsConfigs::RetryPolicy policy = ClientSettings::retryPolicy();
    RetryConfiguration configuration;
    configuration.maxRetries = int(std::clamp<qint64>(policy.max_retries, 0, 10));
    configuration.retryDelay = std::isfinite(policy.retry_delay) ? std::clamp(policy.retry_delay, 0.1, 60.0) : 1.0;
    return configuration;
}

TimeoutConfiguration SessionManager::timeoutConfiguration() const
{
    const ClientSettings::ApiRequestsConfigs::Timeouts timeouts = ClientSettings::timeouts();
    const double request = std::isfinite(timeouts.request) ? std::clamp(timeouts.request, 5.0, 600.0) : 60.0;
    const double resource = std::isfinite(timeouts.resource) ? std::clamp(timeouts.resource, 10.0, 3600.0) : 150.0;
    return {request, std::max(request, resource)};
}

void SessionManager::handleServerError(const ServerError::ErrorObject &error)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    if (error.reason)
        return;
    QPointer<SessionManager> self(this);
    if (auto texts = error.showOnError()) {
        const QString title = texts->first;
        const QString message = error.message.value_or(texts->second);
        m_toastThrottler->throttle([self, title, message] {
            if (self && self->m_delegate)
                self->m_delegate->sessionDidReceiveServerError(title, message);
        });
    }
    switch (error.code) {
    case Code::app_restart_needed:
        // The backend asks for a fresh start of the program.
        QMetaObject::invokeMethod(
                this, [] { ApplicationManager::shared().restartApp(); }, Qt::QueuedConnection);
        return;
    case Code::invalid_refresh_token:
    case Code::blocked_user:
        m_logoutThrottler->throttle([self] {
            if (self)
                self->logout();
        });
        return;
    case Code::invalid_access_token: {
        const auto stored = credentials();
        if (stored && Clock::shared().now() < stored->refreshToken.expiration) {
            maybeRefreshAccessToken(true);
            return;
        }
        handleServerError(ServerError::ErrorObject(Code::invalid_refresh_token, QString()));
        return;
    }
    default:
        return;
    }
}

std::optional<ServerError::ErrorObject> SessionManager::serverErrorObject(const CommonError &error)
{
    const ErrorPtr underlying = error.underlyingError();
    if (auto *object = dynamic_cast<const ServerError::ErrorObject *>(underlying.get()))
        return *object;
    return std::nullopt;
}

} // namespace murvane
