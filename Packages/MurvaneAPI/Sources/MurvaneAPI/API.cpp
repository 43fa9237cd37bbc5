// Server modes, endpoint URLs, request builders, client headers, tokens and multipart bodies.
#include "MurvaneAPI/API.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/SystemInformation.h"
#include "MurvaneCore/Version.h"
#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneKit/DebugPreferences.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {

// A setting counts only when it is stored as a text and is not empty; a value of another type or a
// cleared setting gives the fallback, so no caller has to deal with an empty address.
QString preferenceText(const QString &key, const QString &fallback)
{
    const QVariant value = PreferencesStore::standard().value(key);
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        return value.toString();
    return fallback;
}

QString percentEncodedSegment(const QString &segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace

QUrl baseURL(ServerMode mode)
{
    // The addresses are deployment settings; the defaults are placeholders.
    switch (mode) {
    case ServerMode::dev:
        return QUrl(preferenceText(ApiSettings::devBaseURLKey, QStringLiteral("https://api.dev.murvane.invalid/api/")));
    case ServerMode::local:
        return QUrl(preferenceText(ApiSettings::localBaseURLKey, QStringLiteral("http://localhost:9000/api/")));
    // Prod leaves the switch for the return after it, so a value outside the enum also gets the
    // prod address instead of running off the end of the function.
    case ServerMode::prod: break;
    }
    return QUrl(preferenceText(ApiSettings::prodBaseURLKey, QStringLiteral("https://api.murvane.invalid/api/")));
}

ServerMode MurvaneAPI::serverMode()
{
    // A stored text that matches no mode in the enum table selects prod.
    return fromRaw<ServerMode>(DebugPreferences::stagingEnvironment().value()).value_or(ServerMode::prod);
}

QUrl MurvaneAPI::baseURL()
{
    return murvane::baseURL(serverMode());
}

std::optional<QUrl> MurvaneAPI::endpointURL(const QString &path, const QueryParams &params)
{
    return endpointURL(QStringList{path}, params);
}

std::optional<QUrl> MurvaneAPI::endpointURL(const QStringList &pieces, const QueryParams &params)
{
    QUrl url = baseURL();
    // The base can come from a preference, so it may be malformed or lack a scheme; neither can
    // carry an endpoint.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    // The path is read in its encoded form because encoded pieces are appended to it; decoding it
    // first would turn a "%2F" of the base into a separator.
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    // Even positions are fixed words (their "/" separators kept), odd positions identifiers.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        if (i > 0)
            path += u'/';
        // std::all_of is true for an empty range, so this one test turns away "", "." and "..",
        // while "a.b" passes.
        if (i % 2 == 1) {
            // An empty identifier would name the collection ("recording/") and one made of dots
            // a parent path: neither is the resource the caller meant.
            if (std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c == u'.'; }))
                return std::nullopt;
            // With the pieces {"recording", "a/b", "note"} the path gains "recording/a%2Fb/note":
            // the identifier stays one segment.
            path += percentEncodedSegment(piece);
        } else {
            // The "/" in the exclusion list stays as it is, so a fixed word such as "a/b" gives
            // two segments.
            path += QString::fromLatin1(QUrl::toPercentEncoding(piece, "/"));
        }
    }
    // StrictMode takes the text as already encoded. The default mode would read each "%" as a
    // literal character and escape it again, making "%2F" into "%252F".
    url.setPath(path, QUrl::StrictMode);
    QStringList items;
    for (const auto &[name, value] : params) {
        // Names and values are escaped before they are joined, so an "&" or "=" inside a value
        // cannot start another item: "a&b" is sent as "a%26b".
        if (value)
            items.append(percentEncodedSegment(name) + u'=' + percentEncodedSegment(*value));
    }
    // Without any item the query is left alone, so no bare "?" is added to the address.
    if (!items.isEmpty())
        url.setQuery(items.join(u'&'), QUrl::StrictMode);
    // The strict setters report a text they cannot accept by leaving the URL invalid, so the check
    // has to come after them.
    if (!url.isValid())
        return std::nullopt;
    return url;
}

URLRequest MurvaneAPI::makeRequest(const QUrl &url, HTTPMethod method)
{
    URLRequest request;
    request.url = url;
    request.timeoutInterval = 60;
    request.httpMethod = rawValue(method).toLatin1();
    request.setValue(appVersion().toUtf8(), "MurvaneAppVersion");
    return request;
}

URLRequest MurvaneAPI::makeJSONRequest(const QUrl &url, HTTPMethod method, const QJsonValue &body)
{
    URLRequest request = makeRequest(url, method);
    auto encoded = encode(body);
    if (encoded)
        request.httpBody = *encoded;
    else
        request.bodyEncodingError = makeErrorPtr(encoded.error());
    request.setValue("application/json", "Content-Type");
    return request;
}

tl::expected<QByteArray, JsonEncodingError> MurvaneAPI::encode(const QJsonValue &value)
{
    try {
        // The check reports by throwing and runs before anything is written. The exception becomes
        // a return value, which makeJSONRequest stores in the request and addJson throws again.
        json::requireEncodable(value);
    } catch (const JsonEncodingError &error) {
        return tl::unexpected<JsonEncodingError>(error);
    }
    return json::toBytes(value);
}

HttpHeaders MurvaneAPI::clientHeaders()
{
    HttpHeaders headers;
    headers.set("MurvaneApiSource", apiSource().toUtf8());
    headers.set("MurvaneAppFlavor", appFlavor().toUtf8());
    headers.set("MurvaneClientTimezone", QTimeZone::systemTimeZoneId());
    headers.set("MurvaneAppLocale", QLocale::system().name().toUtf8());
    headers.set("MurvaneAppOSVersion", osVersionDescription().toUtf8());
    headers.set("MurvaneAppOSName", osName().toUtf8());
    headers.set("MurvaneAppVersion", appVersion().toUtf8());
    headers.set("User-Agent", (QStringLiteral("Murvane ") + apiSource() + u' ' + appFlavor()).toUtf8());
    return headers;
}

HttpHeaders MurvaneAPI::authorizationHeaders(const QString &token, const QString &sessionId)
{
    // Starts from the client headers, so an authorized request carries those as well and callers
    // need not merge the two sets.
    HttpHeaders headers = clientHeaders();
    headers.set("MurvaneSessionId", sessionId.toUtf8());
    headers.set("Authorization", (QStringLiteral("Bearer ") + token).toUtf8());
    return headers;
}

QString MurvaneAPI::appVersion()
{
    return Version::current().withoutIdentifiers().description();
}

QString MurvaneAPI::appFlavor()
{
    return AppFlavor::current().rawValue();
}

QString MurvaneAPI::apiSource()
{
    return AppSource::current().rawValue();
}

QString MurvaneAPI::osVersionDescription()
{
    return SystemInformation::osVersion();
}

QString MurvaneAPI::osName()
{
    return SystemInformation::osName();
}

QString MurvaneAPI::communityURL()
{
    return AppURLs::communityURL().toString();
}

QString MurvaneAPI::supportEmail()
{
    // In a mailto URL the address is the path, so the scheme and any query such as a subject stay
    // out of the text.
    return AppURLs::supportMailURL().path();
}

bool MurvaneToken::isExpired() const
{
    // A token already counts as expired at the very instant of its expiration.
    return Clock::shared().now() >= expiration;
}

bool MurvaneToken::isExpiringSoon() const
{
    return Date::days(expiration, Clock::shared().now()) < 7;
}

MurvaneToken MurvaneToken::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("token")), requiredDate(decoder, QStringLiteral("expiration"))};
}

QJsonValue MurvaneToken::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("token"), token);
    object.insert(QStringLiteral("expiration"), encodeDate(expiration));
    return object;
}

MultipartRequest::MultipartRequest(QString boundary)
    : m_boundary(std::move(boundary))
{
}

void MultipartRequest::add(const QString &key, const QString &value)
{
    // Every part opens with its own delimiter line and ends with a line break, so parts can be
    // appended in any order without looking at what is already there.
    m_data += "--" + m_boundary.toUtf8() + separator;
    m_data += "Content-Disposition: form-data; name=\"" + key.toUtf8() + "\"" + separator;
    // The empty line ends the part's headers; without it the value would be read as another
    // header.
    m_data += separator;
    m_data += value.toUtf8() + separator;
}

void MultipartRequest::add(const QString &key, const QString &fileName, const QString &fileMimeType,
                           const QByteArray &fileData)
{
    m_data += "--" + m_boundary.toUtf8() + separator;
    m_data += "Content-Disposition: form-data; name=\"" + key.toUtf8() + "\"; filename=\"" + fileName.toUtf8() + "\""
            + separator;
    m_data += "Content-Type: " + fileMimeType.toUtf8() + separator;
    m_data += separator;
    // The file's bytes go in unconverted, so zero bytes and line breaks inside them survive.
    m_data += fileData;
    m_data += separator;
}

void MultipartRequest::addJson(const QJsonValue &value, const QString &key)
{
    auto encoded = MurvaneAPI::encode(value);
    if (!encoded)
        throw encoded.error();
    // The JSON goes through the plain text overload, so its part has no Content-Type of its own.
    add(key, QString::fromUtf8(*encoded));
}

QString MultipartRequest::httpContentTypeHeaderValue() const
{
    return QStringLiteral("multipart/form-data; boundary=") + m_boundary;
}

QByteArray MultipartRequest::httpBody() const
{
    // The closing delimiter goes on a copy, so the body can be read repeatedly and parts can still
    // be added afterwards. With boundary "b" and one field k=v the body is "--b", the disposition
    // line, an empty line, "v" and "--b--".
    return m_data + "--" + m_boundary.toUtf8() + "--";
}

} // namespace murvane
