// Slack channels, integration connect addresses and the token refresh.
#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

ApiRequest<SlackChannelsResponse> Client::slackChannels() const
{
    return standardRequest<SlackChannelsResponse>(QStringList{QStringLiteral("account/connectors/slack/channels")},
                                                  HTTPMethod::get);
}

void Client::resolveIntegrationConnectURL(IntegrationProvider service, const std::optional<QString> &loginHint,
                                          std::function<void(RedirectResult)> completion) const
{
    const std::optional<QUrl> url = integrationConnectURL(service, loginHint);
    if (!url) {
        completion(tl::unexpected<PlatformError>(URLError::make(URLError::badURL)));
        return;
    }
    resolveRedirect(*url, std::move(completion));
}

ApiRequest<UserCredentials> Client::refreshToken(const RefreshTokenRequest &data) const
{
    ApiRequest<UserCredentials> request = standardJSONRequest<UserCredentials>(
            QStringList{QStringLiteral("auth/refresh-token")}, HTTPMethod::post, data.encode());
    // A session of its own: no bearer token, no session identifier, no client headers, no cache.
    SessionConfiguration configuration;
    configuration.requestCachePolicy = URLRequest::CachePolicy::reloadIgnoringLocalAndRemoteCacheData;
    request.session = URLSession(configuration);
    return request;
}

} // namespace murvane::Authorized
