// Named data or files that travel with an error report.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>

namespace murvane::Log {

class Attachment
{
public:
    enum class ContentType { appleScript, arbitraryData, png, json, svg, xml };
    struct Data { QByteArray bytes; };
    struct File { QUrl url; };
    using Source = std::variant<Data, File>;

    Attachment(QString name, QByteArray data, ContentType contentType);
    Attachment(QString name, QUrl fileUrl, ContentType contentType);
    Attachment(QString name, const QString &text, ContentType contentType);

    const Source &source() const { return m_source; }
    const QString &name() const { return m_name; }
    ContentType contentType() const { return m_contentType; }

private:
    Source m_source;
    QString m_name;
    ContentType m_contentType;
};

using AttachmentPtr = std::shared_ptr<const Attachment>;

QString rawValue(Attachment::ContentType type);
std::optional<Attachment::ContentType> contentTypeFromRaw(const QString &raw);

} // namespace murvane::Log
