// Images inside rich text, loaded through the image display and drawn by the document's layout.
#include "MurvaneUI/Controls/ImageTextAttachment.h"

#include "MurvaneUI/Extensions/LineMetrics.h"
#include "MurvaneUI/Images/DrawnImages.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace murvane {

namespace {

// The image display's view of an attachment.
class AttachmentDisplay final : public MurvaneImageResourceDisplaying
{
public:
    explicit AttachmentDisplay(ImageTextAttachment *attachment) : m_attachment(attachment) {}
    QObject *displayObject() const override { return m_attachment.data(); }
    std::optional<QImage> displayedImage() const override
    {
        if (!m_attachment || m_attachment->image().isNull())
            return std::nullopt;
        return m_attachment->image();
    }
    std::optional<QSizeF> imageSizeHint() const override
    {
        if (!m_attachment)
            return std::nullopt;
        const auto &options = m_attachment->options();
        if (!options.imageWidth && !options.imageHeight)
            return std::nullopt;
        const qreal width = options.imageWidth.value_or(*options.imageHeight);
        const qreal height = options.imageHeight.value_or(*options.imageWidth);
        return QSizeF(width, height) * 2; // pixels at scale 2, as images are drawn here
    }
    std::optional<QImage> defaultPlaceholder() const override { return std::nullopt; }
    void displayImage(const std::optional<QImage> &image) override
    {
        if (m_attachment)
            m_attachment->setImage(image);
    }

private:
    QPointer<ImageTextAttachment> m_attachment;
};

void registerAttachmentDrawer(QTextDocument *document)
{
    auto *layout = document->documentLayout();
    if (layout->handlerForObject(ImageTextAttachment::objectType))
        return;
    auto *drawer = new ImageTextAttachmentDrawer;
    drawer->setParent(document);
    layout->registerHandler(ImageTextAttachment::objectType, drawer);
}

} // namespace

QSizeF ImageTextAttachmentDrawer::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const auto *attachment = ImageTextAttachment::fromFormat(format);
    return attachment ? attachment->displaySize() : QSizeF();
}

void ImageTextAttachmentDrawer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const auto *attachment = ImageTextAttachment::fromFormat(format);
    if (!attachment || attachment->image().isNull())
        return;
    QImage image = attachment->image();
    if (const auto &color = attachment->options().color)
        image = NSImage::tinted(image, Theme::current().color(*color).wrappedColor());
    const qreal padding = attachment->options().padding;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect.adjusted(padding, padding, -padding, -padding), image);
    painter->restore();
}

ImageTextAttachment::ImageTextAttachment(QTextDocument *document, MurvaneImageResource imageResource, Options options)
    : QObject(document), m_document(document), m_imageResource(std::move(imageResource)), m_options(std::move(options))
{
    registerAttachmentDrawer(document);
    auto display = std::make_shared<AttachmentDisplay>(this);
    ImageDisplay::setImageResource(display, m_imageResource, std::nullopt,
                                   [display](const std::optional<QImage> &image, bool) { display->displayImage(image); });
}

void ImageTextAttachment::insert(QTextCursor &cursor, QTextCharFormat format)
{
    format.setObjectType(objectType);
    format.setProperty(attachmentProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

ImageTextAttachment *ImageTextAttachment::fromFormat(const QTextFormat &format)
{
    if (format.objectType() != objectType)
        return nullptr;
    return qobject_cast<ImageTextAttachment *>(format.property(attachmentProperty).value<QObject *>());
}

void ImageTextAttachment::setImage(const std::optional<QImage> &image)
{
    if (!image || image->isNull())
        return;
    m_image = *image;
    m_isImageLoaded = true;
    if (m_document)
        LayoutManagerAdditions::invalidateLayoutAndDisplay(m_document, this);
}

QSizeF ImageTextAttachment::displaySize() const
{
    QSizeF natural = m_image.isNull() ? QSizeF(0, 0) : QSizeF(m_image.size()) / m_image.devicePixelRatio();
    QSizeF size = natural;
    const auto &o = m_options;
    if (o.imageWidth || o.imageHeight) {
        QSizeF box(o.imageWidth.value_or(o.imageHeight.value_or(0)), o.imageHeight.value_or(o.imageWidth.value_or(0)));
        if (natural.isEmpty()) {
            size = box;
        } else {
            const QSizeF fitted = natural.scaled(box, Qt::KeepAspectRatio);
            // Scaling down never enlarges a smaller picture.
            size = o.imageScaling == Scaling::scaleDown && fitted.width() > natural.width() ? natural : fitted;
        }
    }
    return size + QSizeF(2 * o.padding, 2 * o.padding);
}

} // namespace murvane
