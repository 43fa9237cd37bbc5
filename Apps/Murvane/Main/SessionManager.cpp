// The session: credentials, sign-in, the signed-in client, token refresh and sign-out.
#include "Murvane/Main/SessionManager.h"

#include "MurvaneLog/Log.h"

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
    if (m_credentials)
        return m_credentials;
    auto stored = m_credentialStore->readCredentials();
    if (stored && *stored)
        m_credentials = **stored;
    return m_credentials;
}

void SessionManager::login(const QString &, const QString &, std::function<void(Result<UserCredentials>)>)
{
}

void SessionManager::fetchCredentials(const QString &, const QString &, std::function<void(Result<UserCredentials>)>)
{
}

Result<void> SessionManager::signIn(const UserCredentials &credentials, SignInMethod)
{
    if (auto saved = m_credentialStore->saveCredentials(credentials); !saved)
        return saved;
    authorize(credentials);
    return {};
}

void SessionManager::authorize(const UserCredentials &credentials)
{
    saveCredentials(credentials);
    m_authorizedAPI = std::make_shared<Authorized::Client>(credentials, m_clientDelegate);
    setIsAuthorized(true);
    if (m_delegate)
        m_delegate->sessionDidAuthorize(credentials, m_authorizedAPI);
}

void SessionManager::logout()
{
    Log::debug("Log Out performed");
    if (m_delegate)
        m_delegate->sessionDidLogout();
    m_authorizedAPI.reset();
    setIsAuthorized(false);
    m_credentials.reset();
    m_credentialStore->deleteCredentials();
}

void SessionManager::saveCredentials(const UserCredentials &credentials)
{
    m_credentials = credentials;
    (void)m_credentialStore->saveCredentials(credentials);
}

void SessionManager::maybeRefreshAccessToken(bool)
{
}

void SessionManager::applyRefreshedCredentials(const UserCredentials &)
{
}

RetryConfiguration SessionManager::retryConfiguration() const
{
    return {};
}

TimeoutConfiguration SessionManager::timeoutConfiguration() const
{
    return {60, 150};
}

void SessionManager::handleServerError(const ServerError::ErrorObject &)
{
}

} // namespace murvane
