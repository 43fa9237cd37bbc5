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

    // Posted (no sender) after a newly shown image changed the attachment's size.
    static inline const QString imageSizeChangedNotification = QStringLiteral("imageSizeChangedInTextAttachment");
    // The height kept for an image still loading when no height is requested.
    static constexpr qreal loadingHeight = 32;

    // Made in the document (which owns it); shows a ready or cached image at once and starts loading
    // the others.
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
    // Shows a loaded image (an absent one is ignored): the attachment's places are redrawn, and laid
    // out again with the size notification when the image's size differs from the one shown before.
    void setImage(const std::optional<QImage> &image);

    // While animated the text draws nothing in the attachment's places.
    bool isAnimated() const { return m_options.isAnimated; }
    void setAnimated(bool animated);

    // The size an image of `imageSize` takes for the requested width, height and scaling.
    QSizeF fittedSize(QSizeF imageSize) const;
    // The attachment's size in a line `lineWidth` wide: the fitted image narrowed to the line less
    // the padding on both sides and 2 points; before the image loads, the requested width (or the
    // whole line) and the requested height (or 32 points).
    QSizeF bounds(qreal lineWidth) const;
    // The size in its document: a line of the document's text width; a document that does not wrap
    // gives an unlimited line (and a loading attachment without a requested width no width).
    QSizeF displaySize() const;

    // Called when the text draws the attachment: a load that ended without an image starts again.
    void imageRequested();

private:
    QPointer<QTextDocument> m_document;
    MurvaneImageResource m_imageResource;
    Options m_options;
    void startLoading();

    bool m_isImageLoaded = false;
    bool m_isLoading = false;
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
