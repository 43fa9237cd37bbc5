// Web requests: coding and curl command lines.
#include "MurvaneExtensions/WebRequest.h"

#include <QJsonObject>
#include <QStringDecoder>

namespace murvane {

QString shellQuoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QChar(u'\'') + escaped + QChar(u'\'');
}

namespace {

// The URL's text with a password in it masked, like the Authorization header.
QString maskingPassword(const QUrl &url)
{
    if (url.password().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    QString text = url.toString(QUrl::FullyEncoded | QUrl::RemovePassword);
    // The encoded user name holds no "@", so the first one after "//" ends it.
    const qsizetype at = text.indexOf(QChar(u'@'), text.indexOf(QStringLiteral("//")) + 2);
    if (at > 0)
        text.insert(at, QStringLiteral(":####"));
    return text;
}

} // namespace

WebRequest WebRequest::decode(const json::Decoder &decoder)
{
    WebRequest request;
    request.url = decoder.required<QUrl>(QStringLiteral("url"));
    request.method = decoder.lenient<QString>(QStringLiteral("method"));
    if (const auto headers = decoder.lenient<QJsonObject>(QStringLiteral("headers"))) {
        QMap<QString, QString> fields;
        bool allTexts = true;
        for (auto it = headers->begin(); it != headers->end() && allTexts; ++it) {
            allTexts = it.value().isString();
            fields.insert(it.key(), it.value().toString());
        }
        if (allTexts)
            request.headers = fields;
    }
    if (const auto body = decoder.lenient<QString>(QStringLiteral("body"))) {
        auto bytes = QByteArray::fromBase64Encoding(body->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes)
            request.body = *bytes;
    }
    return request;
}

QJsonValue WebRequest::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("url"), url ? json::encodeValue(*url) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("method"), method ? QJsonValue(*method) : QJsonValue(QJsonValue::Null));
    // A request without header fields has none to write (null), as a request never given any.
    QJsonObject fields;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        fields.insert(it.key(), it.value());
    object.insert(QStringLiteral("headers"), headers.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(fields));
    object.insert(QStringLiteral("body"), body ? QJsonValue(QString::fromLatin1(body->toBase64())) : QJsonValue(QJsonValue::Null));
    return object;
}

QString WebRequest::curlCommand() const
{
    if (!url)
        return QString();
    QString command = QStringLiteral("curl --location");
    if (method)
        command += QStringLiteral(" --request ") + shellQuoted(*method);
    command += QChar(u' ') + shellQuoted(maskingPassword(*url));
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QString name = it.key();
        if (name.compare(QStringLiteral("Cookie"), Qt::CaseInsensitive) == 0)
            continue;
        const bool secret = name.compare(QStringLiteral("Authorization"), Qt::CaseInsensitive) == 0
            || name.compare(QStringLiteral("Proxy-Authorization"), Qt::CaseInsensitive) == 0;
        command += QStringLiteral(" \\\n-H ") + shellQuoted(name + QStringLiteral(": ") + (secret ? QStringLiteral("####") : it.value()));
    }
    if (body) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(*body);
        if (!decoder.hasError())
            command += QStringLiteral(" \\\n-d ") + shellQuoted(text);
    }
    return command;
}

} // namespace murvane
