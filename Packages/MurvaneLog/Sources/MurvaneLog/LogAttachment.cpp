// Report attachments.
#include "LogAttachment.h"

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
    : m_source(Data{std::move(data)}), m_name(std::move(name)), m_contentType(contentType)
{
}

Attachment::Attachment(QString name, QUrl fileUrl, ContentType contentType)
    : m_source(File{std::move(fileUrl)}), m_name(std::move(name)), m_contentType(contentType)
{
}

Attachment::Attachment(QString name, const QString &text, ContentType contentType)
    : m_source(Data{text.toUtf8()}), m_name(std::move(name)), m_contentType(contentType)
{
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
