// A web request kept as data (URL, method, headers, body, cache policy, time-out), its keyed JSON
// coding ("url", "method", "headers", "body") and a shell-safe curl command line. The backend
// client sends its own `URLRequest` (MurvaneAPI); this one is stored, shown and repeated.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace murvane {

class WebRequest
{
public:
    static constexpr double defaultTimeoutInterval = 60;

    std::optional<QUrl> url;
    std::optional<QString> method;
    QMap<QString, QString> headers;
    std::optional<QByteArray> body;
    int cachePolicy = 0; // the protocol's own caching rules
    double timeoutInterval = defaultTimeoutInterval;

    // The method to send: the given one, else "GET".
    QString httpMethod() const { return method.value_or(QStringLiteral("GET")); }

    // "url" is required; a malformed "method", "headers" or "body" is ignored.
    static WebRequest decode(const json::Decoder &decoder);
    // All four keys, null for absent values; the body as Base64.
    QJsonValue encode() const;

    // A curl command line that repeats the request. Every value is single-quoted for the shell;
    // Authorization headers and a password in the URL are masked and cookies left out.
    QString curlCommand() const;

    friend bool operator==(const WebRequest &, const WebRequest &) = default;
};

// A text single-quoted for a POSIX shell ("it's" -> 'it'\''s').
QString shellQuoted(const QString &text);

} // namespace murvane
