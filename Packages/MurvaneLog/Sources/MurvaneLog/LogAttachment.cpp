// Report attachments.
#include "MurvaneLog/LogAttachment.h"

#include "MurvaneLog/MurvaneError.h"

#include <QFileInfo>

namespace murvane::Log {

// Builds attachments from bytes, a file address or text, and rejects unusable input by throwing
// from the constructor. Bytes and text need a name, while a file can take its name from its
// address.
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
    if (m_name.isEmpty()) {
        // The last path component: a folder's address may end with a slash, the root is "/".
        QString path = fileUrl.path();
        // "/tmp/logs/" is cut to "/tmp/logs" and named "logs"; without the cut, fileName() would
        // be empty. The size check keeps the root's only slash.
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        m_name = path == QLatin1String("/") ? path : QFileInfo(path).fileName();
    }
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
    // The encoder records characters the encoding cannot represent, so this check must follow
    // encode().
    if (encoder.hasError())
        throw Error("The text couldn't be converted into data");
    m_source = Data{std::move(bytes)};
}

} // namespace murvane::Log
