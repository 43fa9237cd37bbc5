// Sign-in and the anonymous client.
#include "MurvaneAPI/Anonymous/AnonymousAuth.h"

namespace murvane {

UserCredentials UserCredentials::decode(const json::Decoder &decoder)
{
    return {decoder.required<MurvaneToken>(QStringLiteral("accessToken")),
            decoder.required<MurvaneToken>(QStringLiteral("refreshToken")),
            decoder.required<Authorized::MurvaneUser>(QStringLiteral("user"))};
}

QJsonValue UserCredentials::encode() const
{
    return QJsonObject{{QStringLiteral("accessToken"), accessToken.encode()},
                       {QStringLiteral("refreshToken"), refreshToken.encode()},
                       {QStringLiteral("user"), user.encode()}};
}

namespace Anonymous {

QJsonValue BasicAuthRequest::encode() const
{
    return QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
}

QJsonValue AppleSignInRequest::encode() const
{
    QJsonObject object{{QStringLiteral("authCode"), authCode}, {QStringLiteral("appleUserId"), appleUserId}};
    json::put(object, QStringLiteral("email"), email);
    json::put(object, QStringLiteral("name"), name);
    return object;
}

QJsonValue GoogleSignInRequest::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("accessToken"), accessToken);
    json::put(object, QStringLiteral("refreshToken"), refreshToken);
    object.insert(QStringLiteral("idToken"), idToken);
    json::put(object, QStringLiteral("email"), email);
    json::put(object, QStringLiteral("name"), name);
    json::put(object, QStringLiteral("uid"), uid);
    return object;
}

QJsonValue EmailSignInRequest::encode() const
{
    return QJsonObject{{QStringLiteral("email"), email}};
}

namespace {
URLSession makeAnonymousSession()
{
    SessionConfiguration configuration;
    configuration.additionalHeaders = MurvaneAPI::clientHeaders();
    configuration.waitsForConnectivity = true;
    configuration.timeoutIntervalForRequest = 30;
    return URLSession(configuration);
}
} // namespace

Client::Client()
    : m_session(makeAnonymousSession())
{
}

template<typename T>
ApiRequest<T> Client::post(const QString &path, const QJsonValue &body) const
{
    // A URL that cannot be formed fails the request when it runs.
    const QUrl url = MurvaneAPI::endpointURL(path).value_or(QUrl());
    return {m_session, MurvaneAPI::makeJSONRequest(url, HTTPMethod::post, body)};
}

ApiRequest<UserCredentials> Client::signin(const BasicAuthRequest &body) const
{
    return post<UserCredentials>(QStringLiteral("sign-in"), body.encode());
}

ApiRequest<UserCredentials> Client::appleSignin(const AppleSignInRequest &body) const
{
    return post<UserCredentials>(QStringLiteral("sign-in/apple"), body.encode());
}

ApiRequest<UserCredentials> Client::googleSignin(const GoogleSignInRequest &body) const
{
    return post<UserCredentials>(QStringLiteral("sign-in/google"), body.encode());
}

ApiRequest<EmptyResponse> Client::requestEmailSignIn(const EmailSignInRequest &body) const
{
    return post<EmptyResponse>(QStringLiteral("sign-in/email/request"), body.encode());
}

ApiRequest<Authorized::MurvaneUser> Client::fetchProfileWithToken(const QString &accessToken) const
{
    URLRequest request;
    request.url = MurvaneAPI::endpointURL(QStringLiteral("account")).value_or(QUrl());
    request.timeoutInterval = 60;
    request.httpMethod = "GET";
    request.setValue((QStringLiteral("Bearer ") + accessToken).toUtf8(), "Authorization");
    return {m_session, request};
}

std::optional<QUrl> Client::oauthURL(SignInMethod provider)
{
    return MurvaneAPI::endpointURL(QStringList{QStringLiteral("sign-in/oauth2"), rawValue(provider)},
                                   {{QStringLiteral("MurvaneApiSource"), MurvaneAPI::apiSource()},
                                    {QStringLiteral("MurvaneAppFlavor"), MurvaneAPI::appFlavor()},
                                    {QStringLiteral("MurvaneAppVersion"), MurvaneAPI::appVersion()}});
}

} // namespace Anonymous

} // namespace murvane
