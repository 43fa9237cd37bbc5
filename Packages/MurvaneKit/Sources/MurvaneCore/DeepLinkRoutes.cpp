// Deep-link routes and parameters: building, reading and checking links.
#include "MurvaneCore/DeepLinkRoutes.h"

#include "MurvaneCore/Bundle.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <set>

namespace murvane::AppURLs {

namespace deeplink_detail {
// The longest link and value accepted from outside.
constexpr qsizetype maxLinkLength = 16384;
constexpr qsizetype maxTokenLength = 8192;
constexpr qsizetype maxValueLength = 1024;

// The parameters each route takes; the menu-bar helper adds the analytics parameters to any link.
std::set<DeeplinkParam> allowedParams(DeeplinkRoute route)
{
    using P = DeeplinkParam;
    std::set<P> params{P::analyticsPlacement, P::analyticsFeature, P::analyticsDetectedApps, P::analyticsSource};
    switch (route) {
    case DeeplinkRoute::toggleRecording: params.insert({P::recordingType, P::eventReference}); break;
    case DeeplinkRoute::showReminder:
        params.insert({P::reminderTitle, P::reminderSubtitle, P::reminderAutoDismissDuration, P::eventReference});
        break;
    case DeeplinkRoute::integrationComplete: params.insert(P::integrationProvider); break;
    case DeeplinkRoute::settings: params.insert(P::settingsTab); break;
    case DeeplinkRoute::recording: params.insert(P::recordingId); break;
    case DeeplinkRoute::recap: params.insert(P::recapId); break;
    case DeeplinkRoute::eventDetail: params.insert(P::eventReference); break;
    case DeeplinkRoute::auth: params.insert({P::accessToken, P::refreshToken, P::authMethod, P::errorMsg}); break;
    case DeeplinkRoute::snoozeAutorecording: params.insert(P::snoozeKind); break;
    default: break;
    }
    return params;
}

// Percent-decodes a query piece; nothing when the bytes are no valid UTF-8.
std::optional<QString> decodePiece(QStringView piece)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(piece.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool hasControlCharacter(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

// Why a value is refused, or nothing when it is fine.
std::optional<QString> problemWithValue(DeeplinkParam param, const QString &value)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    const bool isSecret = param == DeeplinkParam::accessToken || param == DeeplinkParam::refreshToken
                          || param == DeeplinkParam::errorMsg;
    if (value.size() > (isSecret ? maxTokenLength : maxValueLength))
        return QStringLiteral("value too long");
    if (hasControlCharacter(value))
        return QStringLiteral("control character in value");
    switch (param) {
    case DeeplinkParam::recordingId:
    case DeeplinkParam::recapId:
        if (!identifier.match(value).hasMatch())
            return QStringLiteral("malformed identifier");
        break;
    case DeeplinkParam::settingsTab:
        if (!word.match(value).hasMatch())
            return QStringLiteral("malformed settings tab");
        break;
    default: break;
    }
    return std::nullopt;
}

tl::unexpected<CommonError> refuse(const QString &why, std::source_location location = std::source_location::current())
{
    return failure(CommonError(Log::message("Refused deep link: ", why), {}, location));
}

// The raw query items, split at "&" and at the first "="; values still percent-encoded.
QList<std::pair<QStringView, std::optional<QStringView>>> rawItems(QStringView query)
{
    QList<std::pair<QStringView, std::optional<QStringView>>> items;
    if (query.isEmpty())
        return items;
    for (QStringView item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            items.append({item, std::nullopt});
        else
            items.append({item.left(equals), item.mid(equals + 1)});
    }
    return items;
}
} // namespace deeplink_detail


QString rawValue(DeeplinkRoute route) { return murvane::rawValue<DeeplinkRoute>(route); }
std::optional<DeeplinkRoute> deeplinkRouteFromRaw(const QString &raw) { return fromRaw<DeeplinkRoute>(raw); }
QString rawValue(DeeplinkParam param) { return murvane::rawValue<DeeplinkParam>(param); }
std::optional<DeeplinkParam> deeplinkParamFromRaw(const QString &raw) { return fromRaw<DeeplinkParam>(raw); }

QueryItem queryItem(DeeplinkParam param, std::optional<QString> value)
{
    return {rawValue(param), std::move(value)};
}

QUrl url(DeeplinkRoute route)
{
    return QUrl(Bundle::urlScheme() + QStringLiteral("://") + rawValue(route));
}

QUrl appendingDeeplinkParams(const QUrl &url, const std::map<DeeplinkParam, QString> &params)
{
    if (!url.isValid())
        return url;
    QString query = url.query(QUrl::FullyEncoded);
    for (const auto &[param, value] : params) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += QString::fromLatin1(QUrl::toPercentEncoding(rawValue(param))) + QLatin1Char('=')
                 + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    QUrl result = url;
    result.setQuery(query, QUrl::StrictMode);
    return result.isValid() ? result : url;
}

std::optional<QString> deeplinkValue(const QUrl &url, DeeplinkParam param)
{
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    const QString name = rawValue(param);
    for (const auto &[rawName, rawValue] : deeplink_detail::rawItems(query)) {
        if (deeplink_detail::decodePiece(rawName) != name)
            continue;
        if (!rawValue)
            return std::nullopt;
        return deeplink_detail::decodePiece(*rawValue);
    }
    return std::nullopt;
}

std::optional<QString> Deeplink::value(DeeplinkParam param) const
{
    const auto it = params.find(param);
    return it == params.end() ? std::nullopt : std::optional(it->second);
}

Result<Deeplink> parseDeeplink(const QString &text)
{
    using namespace deeplink_detail;
    if (text.size() > maxLinkLength)
        return refuse(QStringLiteral("link too long"));
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd <= 0)
        return refuse(QStringLiteral("not a link"));
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme != Bundle::urlScheme() && scheme != Bundle::alternateURLScheme().toLower())
        return refuse(QStringLiteral("unknown scheme"));

    // Split the rest ourselves, so that no lenient URL parsing changes what is checked.
    QStringView rest = QStringView(text).mid(schemeEnd + 3);
    if (rest.contains(QLatin1Char('#')))
        return refuse(QStringLiteral("fragment in link"));
    const qsizetype queryStart = rest.indexOf(QLatin1Char('?'));
    const QStringView authorityAndPath = queryStart < 0 ? rest : rest.left(queryStart);
    const QStringView query = queryStart < 0 ? QStringView() : rest.mid(queryStart + 1);
    QStringView host = authorityAndPath;
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const auto route = deeplinkRouteFromRaw(host.toString());
    if (!route)
        return refuse(QStringLiteral("unknown route"));
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return refuse(QStringLiteral("malformed link"));

    Deeplink link{*route, {}};
    const std::set<DeeplinkParam> allowed = allowedParams(*route);
    for (const auto &[rawName, rawValue] : rawItems(query)) {
        const auto name = decodePiece(rawName);
        const auto param = name ? deeplinkParamFromRaw(*name) : std::nullopt;
        if (!param)
            continue; // not ours (utm_source, a sign-in page's extra field): ignored, as every reader does
        if (!allowed.contains(*param))
            return refuse(QStringLiteral("parameter %1 does not belong to route %2").arg(*name, AppURLs::rawValue(*route)));
        if (link.params.contains(*param))
            return refuse(QStringLiteral("parameter %1 given twice").arg(*name));
        if (!rawValue)
            return refuse(QStringLiteral("parameter %1 without value").arg(*name));
        const auto value = decodePiece(*rawValue);
        if (!value)
            return refuse(QStringLiteral("parameter %1 is not UTF-8").arg(*name));
        if (const auto problem = problemWithValue(*param, *value))
            return refuse(QStringLiteral("parameter %1: %2").arg(*name, *problem));
        link.params.emplace(*param, *value);
    }
    return link;
}

Result<Deeplink> parseDeeplink(const QUrl &url)
{
    return parseDeeplink(url.toString(QUrl::FullyEncoded));
}

} // namespace murvane::AppURLs
