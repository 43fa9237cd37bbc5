// The signed-in user's session: credentials, sign-in, the signed-in backend client, token refresh,
// the backend's authorization errors and sign-out.
#pragma once

#include "Murvane/AppServices/CredentialStore.h"

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneCore/Throttler.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class SessionManagerDelegate
{
public:
    virtual ~SessionManagerDelegate() = default;
    virtual void sessionDidAuthorize(const UserCredentials &credentials, const std::shared_ptr<Authorized::Client> &api) = 0;
    virtual void sessionDidRefreshToken(const UserCredentials &credentials,
                                        const std::shared_ptr<Authorized::Client> &api) = 0;
    virtual void sessionDidLogout() = 0;
    virtual void sessionDidReceiveServerError(const QString &title, const QString &message) = 0;
};

class SessionManager : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Not owned; the in-memory store when null.
        CredentialStore *credentialStore = nullptr;
    };

    explicit SessionManager(QObject *parent = nullptr);
    explicit SessionManager(Options options, QObject *parent = nullptr);
    ~SessionManager() override;

    // The application's session; tests put their own in its place.
    static SessionManager &shared();
    static void setShared(SessionManager *manager);

    bool isAuthorized() const { return m_isAuthorized; }
    const std::optional<CommonError> &error() const { return m_error; }
    void setError(const std::optional<CommonError> &error);
    SessionManagerDelegate *delegate() const { return m_delegate; }
    // Held weakly: the delegate unsets itself before it goes.
    void setDelegate(SessionManagerDelegate *delegate) { m_delegate = delegate; }
    const std::shared_ptr<Authorized::Client> &authorizedAPI() const { return m_authorizedAPI; }
    const Anonymous::Client &anonymousAPI() const { return *m_anonymousAPI; }
    bool isRefreshingToken() const { return m_isRefreshingToken; }

    // The stored credentials, read from the credential store on first need; none while the read
    // begun below is still out.
    std::optional<UserCredentials> credentials();

    // What the start finds stored: credentials, none, or a store that could not be read (the item,
    // if any, stays for the next run).
    struct StoredSession
    {
        std::optional<UserCredentials> credentials;
        bool readFailed = false;
    };
    // The program's start: the stored credentials are read on the store's own thread while the
    // window is built and shown, since the desktop keyring may take long to answer, or never answer.
    void beginReadingStoredCredentials();
    // Runs `restore` once with what is stored: now, or when the read begun above answers. Not run
    // when someone signed in meanwhile.
    void restoreStoredSession(std::function<void(const StoredSession &)> restore);

    void login(const QString &email, const QString &password, std::function<void(Result<UserCredentials>)> completion);
    void fetchCredentials(const QString &accessToken, const QString &refreshToken,
                          std::function<void(Result<UserCredentials>)> completion);
    [[nodiscard]] Result<void> signIn(const UserCredentials &credentials, SignInMethod method);
    void authorize(const UserCredentials &credentials);
    // Ends the session; the stored item is deleted unless kept (a keyring that could not be read at
    // start: the user is signed out for this run only).
    enum class StoredItem { remove, keep };
    void logout(StoredItem stored = StoredItem::remove);
    void saveCredentials(const UserCredentials &credentials);
    void maybeRefreshAccessToken(bool force);

    // The backend client's hooks.
    RetryConfiguration retryConfiguration() const;
    TimeoutConfiguration timeoutConfiguration() const;
    void handleServerError(const ServerError::ErrorObject &error);
    // The backend's error object behind a failed request, if any.
    static std::optional<ServerError::ErrorObject> serverErrorObject(const CommonError &error);

Q_SIGNALS:
    void isAuthorizedChanged();
    void errorChanged();

private:
    void setIsAuthorized(bool authorized);
    void applyRefreshedCredentials(const UserCredentials &credentials);
    StoredSession takeStoredAnswer(const CredentialStore::ReadAnswer &stored);
    void finishReadingStoredCredentials();

    struct PendingRead;
    std::shared_ptr<PendingRead> m_pendingRead;
    std::function<void(const StoredSession &)> m_restore;

    bool m_isAuthorized = false;
    std::optional<CommonError> m_error;
    SessionManagerDelegate *m_delegate = nullptr;
    std::shared_ptr<Authorized::Client> m_authorizedAPI;
    std::unique_ptr<Anonymous::Client> m_anonymousAPI;
    std::optional<UserCredentials> m_credentials;
    bool m_isRefreshingToken = false;
    bool m_reportedKeyringReadFailure = false;
    std::optional<QDateTime> m_lastForcedRefresh;
    std::unique_ptr<CredentialStore> m_ownedStore;
    CredentialStore *m_credentialStore = nullptr;
    std::shared_ptr<Authorized::AuthorizedDelegate> m_clientDelegate;
    std::unique_ptr<Throttler> m_toastThrottler;
    std::unique_ptr<Throttler> m_logoutThrottler;
};

} // namespace murvane
