// The connector endpoints of the signed-in client. The connector's identifier is always one path
// segment: the endpoint builder escapes it and refuses one that is empty or only dots.
#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

namespace authorizedconnectors_detail {
const QString kConnectors = QStringLiteral("account/connectors");
} // namespace authorizedconnectors_detail

using namespace authorizedconnectors_detail;

ApiRequest<ConnectorsResponse> Client::fetchConnectors() const
{
    return standardRequest<ConnectorsResponse>(QStringList{kConnectors}, HTTPMethod::get);
}

ApiRequest<ConnectorsResponse> Client::updateConnector(const QString &connectorId,
                                                       const UpdateConnectorRequest &request) const
{
    return standardJSONRequest<ConnectorsResponse>(QStringList{kConnectors, connectorId}, HTTPMethod::patch,
                                                   request.encode());
}

ApiRequest<ConnectorsResponse> Client::removeConnectorFeature(const QString &connectorId,
                                                              std::optional<IntegrationProvider> feature) const
{
    return standardRequest<ConnectorsResponse>(QStringList{kConnectors, connectorId}, HTTPMethod::delete_,
                                               {{QStringLiteral("feature"), rawValue(feature)}});
}

ApiRequest<ConnectorsResponse> Client::refreshConnector(const QString &connectorId) const
{
    return standardRequest<ConnectorsResponse>(QStringList{kConnectors, connectorId, QStringLiteral("refresh")},
                                               HTTPMethod::post);
}

} // namespace murvane::Authorized
