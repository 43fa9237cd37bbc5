// Named data or files that travel with an error report.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace murvane::Log {

class Attachment
{
public:
    enum class ContentType { appleScript, arbitraryData, png, json, svg, xml };
    struct Data
    {
        QByteArray bytes;
    };
    struct File
    {
        QUrl url;
    };
    using Source = std::variant<Data, File>;

    // Throws Log::Error "An attachment name cannot be empty".
    Attachment(QString name, QByteArray data, ContentType contentType);
    // An empty name takes the file's last path component; the file is not looked at.
    Attachment(QString name, QUrl fileUrl, ContentType contentType);
    // Throws Log::Error for an empty name, an empty text, or a text the encoding cannot hold.
    Attachment(QString name, const QString &text, ContentType contentType,
               QStringConverter::Encoding encoding = QStringConverter::Utf8);

    const Source &source() const { return m_source; }
    const QString &name() const { return m_name; }
    ContentType contentType() const { return m_contentType; }

private:
    Source m_source;
    QString m_name;
    ContentType m_contentType;
};

using AttachmentPtr = std::shared_ptr<const Attachment>;

} // namespace murvane::Log

namespace murvane {
MURVANE_ENUM_TABLE(Log::Attachment::ContentType, {Log::Attachment::ContentType::appleScript, "text/x-applescript"},
                   {Log::Attachment::ContentType::arbitraryData, "application/octet-stream"},
                   {Log::Attachment::ContentType::png, "image/png"},
                   {Log::Attachment::ContentType::json, "application/json"},
                   {Log::Attachment::ContentType::svg, "image/svg+xml"},
                   {Log::Attachment::ContentType::xml, "application/xml"})
} // namespace murvane
