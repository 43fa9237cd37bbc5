// The unauthenticated side of the backend client: credentials, sign-in bodies, the anonymous
// client and its prepared requests.
#pragma once

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAPI/URLSessionDecodableResponse.h"

namespace murvane {

// The result of every sign-in and token refresh.
struct UserCredentials
{
    MurvaneToken accessToken;
    MurvaneToken refreshToken;
    Authorized::MurvaneUser user;

    static UserCredentials decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const UserCredentials &, const UserCredentials &) = default;
};

enum class SignInMethod { apple, google, email };
MURVANE_ENUM_TABLE(SignInMethod, {SignInMethod::apple, "apple"}, {SignInMethod::google, "google"},
                   {SignInMethod::email, "email"})

namespace Anonymous {

struct BasicAuthRequest
{
    QString email;
    QString password;
    QJsonValue encode() const;
};

struct AppleSignInRequest
{
    QString authCode;
    QString appleUserId;
    std::optional<QString> email;
    std::optional<QString> name;
    QJsonValue encode() const;
};

struct GoogleSignInRequest
{
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    QString idToken;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> uid;
    QJsonValue encode() const;
};

struct EmailSignInRequest
{
    QString email;
    QJsonValue encode() const;
};

// A prepared request of the anonymous client: each run sends it once, unchanged.
template<typename T>
struct ApiRequest
{
    using Response = T;

    URLSession session;
    URLRequest request;

    URLSessionTask *task(std::function<void(Result<T>)> completion) const
    {
        return decodableDataTask<T>(session, request, std::move(completion));
    }
};

class Client
{
public:
    // One session with the client headers of this moment, a 30 s request time-out, waiting for
    // connectivity.
    Client();

    const URLSession &session() const { return m_session; }

    ApiRequest<UserCredentials> signin(const BasicAuthRequest &body) const;
    ApiRequest<UserCredentials> appleSignin(const AppleSignInRequest &body) const;
    ApiRequest<UserCredentials> googleSignin(const GoogleSignInRequest &body) const;
    ApiRequest<EmptyResponse> requestEmailSignIn(const EmailSignInRequest &body) const;
    ApiRequest<Authorized::MurvaneUser> fetchProfileWithToken(const QString &accessToken) const;

    // The browser sign-in page of a provider, or nothing when no URL can be formed.
    static std::optional<QUrl> oauthURL(SignInMethod provider);

private:
    template<typename T>
    ApiRequest<T> post(const QString &path, const QJsonValue &body) const;

    URLSession m_session;
};

} // namespace Anonymous

} // namespace murvane
