// Report attachments.
#include "LogAttachment.h"

#include "MurvaneError.h"

#include <QFileInfo>

namespace murvane::Log {

namespace {
constexpr std::pair<Attachment::ContentType, const char *> kContentTypes[] = {
        {Attachment::ContentType::appleScript, "text/x-applescript"},
        {Attachment::ContentType::arbitraryData, "application/octet-stream"},
        {Attachment::ContentType::png, "image/png"},
        {Attachment::ContentType::json, "application/json"},
        {Attachment::ContentType::svg, "image/svg+xml"},
        {Attachment::ContentType::xml, "application/xml"},
};
}

Attachment::Attachment(QString name, QByteArray data, ContentType contentType)
    : m_source(Data{std::move(data)})
    , m_name(std::move(name))
    , m_contentType(contentType)
{
    if (m_name.isEmpty())
        throw Error("An attachment name cannot be empty");
}

Attachment::Attachment(QString name, QUrl fileUrl, ContentType contentType)
    : m_source(File{fileUrl})
    , m_name(std::move(name))
    , m_contentType(contentType)
{
    if (m_name.isEmpty())
        m_name = QFileInfo(fileUrl.path()).fileName();
}

Attachment::Attachment(QString name, const QString &text, ContentType contentType, QStringConverter::Encoding encoding)
    : m_name(std::move(name))
    , m_contentType(contentType)
{
    if (m_name.isEmpty())
        throw Error("An attachment name cannot be empty");
    if (text.isEmpty())
        throw Error("The given text attachment cannot be empty");
    QStringEncoder encoder(encoding);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        throw Error("The text couldn't be converted into data");
    m_source = Data{std::move(bytes)};
}

QString rawValue(Attachment::ContentType type)
{
    for (const auto &[candidate, raw] : kContentTypes) {
        if (candidate == type)
            return QString::fromLatin1(raw);
    }
    return QString();
}

std::optional<Attachment::ContentType> contentTypeFromRaw(const QString &raw)
{
    for (const auto &[candidate, text] : kContentTypes) {
        if (raw == QLatin1String(text))
            return candidate;
    }
    return std::nullopt;
}

} // namespace murvane::Log
