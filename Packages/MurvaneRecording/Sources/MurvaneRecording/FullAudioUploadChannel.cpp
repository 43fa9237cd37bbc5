// The channel rule of the full-audio upload and the judgement of its failures.
#include "FullAudioUploadChannel.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAPI/Network/URLSession.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QFileInfo>

namespace murvane {

// A null error gives an empty chain, so the loops over it below run zero times and their callers
// need no null check of their own.
QList<ErrorPtr> errorChainOf(const ErrorPtr &error)
{
    if (!error)
        return {};
    if (dynamic_cast<const MurvaneError *>(error.get()))
        return LazyMurvaneErrorChain(error).toList();
    return {error};
}

std::optional<int> httpStatusOf(const ErrorPtr &error)
{
    // The cast looks at the outermost error alone: a CommonError wrapped in another type gives no
    // status here. A null error fails the cast too and ends in nullopt.
    if (const auto *common = dynamic_cast<const CommonError *>(error.get()))
        return common->httpStatusCode();
    return std::nullopt;
}

bool FullAudioUploadChannel::fileExceedsGatewayCap(const QString &filePath, qint64 gatewayMaxBytes)
{
    const QFileInfo info(filePath);
    // A missing file counts as 0 bytes and so stays under any cap of zero or more. With the
    // default cap, a file of exactly 104857600 bytes still fits and one byte more does not.
    const qint64 size = info.exists() ? info.size() : 0;
    return size > gatewayMaxBytes;
}

FullAudioUploadChannel FullAudioUploadChannel::choose(const QString &filePath,
                                                      const std::optional<QUrl> &directUploadLink,
                                                      qint64 gatewayMaxBytes)
{
    // Size is judged before the link, so a file within the cap takes the gateway even when a
    // direct link is at hand.
    if (!fileExceedsGatewayCap(filePath, gatewayMaxBytes))
        return gateway();
    if (directUploadLink)
        return direct(*directUploadLink);
    return overCap();
}

std::optional<FullAudioUploadChannel::GatewayRefusal> FullAudioUploadChannel::gatewayRefusal(const ErrorPtr &error)
{
    const QList<ErrorPtr> chain = errorChainOf(error);
    // The whole chain is searched for a time-out before the status is read, so an error that
    // carries both is a timeout, however deep the time-out lies.
    for (const ErrorPtr &e : chain) {
        const auto *platform = dynamic_cast<const PlatformError *>(e.get());
        if (platform && platform->domain() == PlatformError::urlErrorDomain && platform->code() == -1001)
            return GatewayRefusal::timeout;
    }
    if (httpStatusOf(error) == 413)
        return GatewayRefusal::tooLarge;
    for (const ErrorPtr &e : chain) {
        if (dynamic_cast<const json::DecodingError *>(e.get()))
            return GatewayRefusal::undecodableResponse;
    }
    return std::nullopt;
}

bool FullAudioUploadChannel::isStaleLinkFailure(const ErrorPtr &error)
{
    for (const ErrorPtr &e : errorChainOf(error)) {
        const auto *platform = dynamic_cast<const PlatformError *>(e.get());
        if (platform && platform->domain() == PlatformError::urlErrorDomain
            && (platform->code() == URLError::cannotFindHost || platform->code() == URLError::cannotConnectToHost))
            return true;
        const auto *server = dynamic_cast<const ServerError::ErrorObject *>(e.get());
        if (server && server->error == QLatin1String("invalid_jwt"))
            return true;
    }
    const std::optional<int> status = httpStatusOf(error);
    // An empty status equals none of these numbers, so an error without one gives false.
    return status == 401 || status == 403 || status == 404 || status == 410;
}

bool FullAudioUploadChannel::isPermanentDirectUploadFailure(const ErrorPtr &error)
{
    const std::optional<int> status = httpStatusOf(error);
    // 401, 403, 404 and 410 pass this test and isStaleLinkFailure alike, so a caller that treats
    // the two differently must mind which it asks first.
    return status && *status >= 400 && *status <= 499 && *status != 408 && *status != 429;
}

FullAudioConfirmFailure FullAudioConfirmFailure::classify(const ErrorPtr &error)
{
    using Code = ServerError::ErrorObject::ApiErrorCode;
    // Every branch of the switch returns, so a storage_object_not_found behind an outer object
    // with another code is never reached. The result carries the error passed in, not the chain
    // element that matched.
    for (const ErrorPtr &e : errorChainOf(error)) {
        const auto *object = dynamic_cast<const ServerError::ErrorObject *>(e.get());
        if (!object)
            continue;
        switch (object->code) {
        case Code::storage_object_not_found:
            return {Kind::objectMissing, error};
        case Code::entity_not_found:
        case Code::invalid_request:
            return {Kind::rejected, error};
        default:
            return {Kind::transient, error};
        }
    }
    // No backend object in the chain, as with a plain network failure or a null error.
    return {Kind::transient, error};
}

} // namespace murvane
