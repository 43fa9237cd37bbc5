// An image inside rich text: an object character of a QTextDocument whose picture loads through the
// image display of any image resource and is drawn by the document's layout. The attachment object
// belongs to its document; the text refers to it by the format's attachment property.
#pragma once

#include "MurvaneCore/ImageResource.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QUrl>

#include <optional>

class QTextCursor;
class QTextDocument;

namespace murvane {

class ImageTextAttachment : public QObject
{
    Q_OBJECT

public:
    static constexpr int objectType = QTextFormat::UserObject + 17;
    static constexpr int attachmentProperty = QTextFormat::UserProperty + 170;

    enum class Scaling { scaleDown, scaleUpOrDown };

    struct Options
    {
        bool isAnimated = false;
        std::optional<QUrl> imageURL;
        qreal padding = 0;
        std::optional<qreal> imageWidth;
        std::optional<qreal> imageHeight;
        Scaling imageScaling = Scaling::scaleDown;
        std::optional<ThemeColorName> color;
    };

    // Made in the document (which owns it); starts loading the resource at once.
    ImageTextAttachment(QTextDocument *document, MurvaneImageResource imageResource, Options options);

    // Inserts the attachment's object character at the cursor (with `format`'s other properties).
    void insert(QTextCursor &cursor, QTextCharFormat format = {});
    // The attachment an object format refers to, if any.
    static ImageTextAttachment *fromFormat(const QTextFormat &format);

    QTextDocument *textContainer() const { return m_document; }
    const MurvaneImageResource &imageResource() const { return m_imageResource; }
    const Options &options() const { return m_options; }
    bool isImageLoaded() const { return m_isImageLoaded; }
    const QImage &image() const { return m_image; }
    // Sets the image (an absent image is ignored) and relays out the attachment's places.
    void setImage(const std::optional<QImage> &image);

    // The size the attachment takes in the text, padding included.
    QSizeF displaySize() const;

private:
    QPointer<QTextDocument> m_document;
    MurvaneImageResource m_imageResource;
    Options m_options;
    bool m_isImageLoaded = false;
    QImage m_image;
};

// Draws the image attachments of a document (registered on its layout by the first attachment).
class ImageTextAttachmentDrawer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};

} // namespace murvane
