// Images inside rich text, loaded through the image display and drawn by the document's layout.
#include "MurvaneUI/Controls/ImageTextAttachment.h"

#include "MurvaneUI/Extensions/LineMetrics.h"
#include "MurvaneUI/Images/DrawnImages.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Theme.h"

#include "MurvaneExtensions/StringAdditions.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <limits>

namespace murvane {

namespace {

// The image display's view of an attachment.
class AttachmentDisplay final : public MurvaneImageResourceDisplaying
{
public:
    // Adapts an attachment to the image display without owning it, so each method must cope with
    // an attachment that is already gone.
    explicit AttachmentDisplay(ImageTextAttachment *attachment) : m_attachment(attachment) {}
    QObject *displayObject() const override { return m_attachment.data(); }
    std::optional<QImage> displayedImage() const override
    {
        // A placeholder standing in is not the attachment's image.
        if (!m_attachment || !m_attachment->isImageLoaded() || m_attachment->image().isNull())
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
    // No placeholder is offered because the drawer paints its own plate while the attachment has
    // no image.
    std::optional<QImage> defaultPlaceholder() const override { return std::nullopt; }
    void displayImage(const std::optional<QImage> &image) override
    {
        // An absent image changes nothing, since setImage() ignores it; a picture already shown
        // stays.
        if (m_attachment)
            m_attachment->setImage(image);
    }

private:
    QPointer<ImageTextAttachment> m_attachment;
};

void registerAttachmentDrawer(QTextDocument *document)
{
    auto *layout = document->documentLayout();
    // One drawer serves all attachments of a document: the first registers it, later ones find it
    // here.
    if (layout->handlerForObject(ImageTextAttachment::objectType))
        return;
    auto *drawer = new ImageTextAttachmentDrawer;
    // The document owns the drawer and deletes it with itself.
    drawer->setParent(document);
    layout->registerHandler(ImageTextAttachment::objectType, drawer);
}

} // namespace

QSizeF ImageTextAttachmentDrawer::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    // The text format is the only link from the laid-out character back to its attachment. A
    // format of another kind gives an empty size.
    const auto *attachment = ImageTextAttachment::fromFormat(format);
    return attachment ? attachment->displaySize() : QSizeF();
}

namespace {

// The loading placeholder: a rounded plate with "Loading…" centred in it.
void drawAttachmentLoadingPlaceholder(QPainter *painter, const QRectF &rect)
{
    const Theme &theme = Theme::current();
    QPainterPath plate;
    plate.addRoundedRect(rect, 4, 4);
    painter->fillPath(plate, theme.color(ThemeColorName::richTextCodeBackground).wrappedColor());
    painter->setFont(Theme::currentFont(ThemeFontStyleName::richTextPrimaryText, true));
    painter->setPen(theme.color(ThemeColorName::tertiaryText).wrappedColor());
    QTextOption option(Qt::AlignHCenter | Qt::AlignVCenter); // a line taller than the inset room stays on the plate
    option.setWrapMode(QTextOption::WordWrap);
    painter->drawText(rect.adjusted(0, 10, 0, -10), String::withEllipsis(QStringLiteral("Loading")), option);
}

} // namespace

void ImageTextAttachmentDrawer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    auto *attachment = ImageTextAttachment::fromFormat(format);
    // An animated attachment is not painted here, yet intrinsicSize() still reserves its room in
    // the line.
    if (!attachment || attachment->isAnimated())
        return;
    painter->save();
    if (!attachment->isImageLoaded()) {
        // Drawing is what retries a failed load. It comes before the image is read, so a
        // placeholder delivered during this call is painted in the same pass.
        attachment->imageRequested();
        const QImage &placeholder = attachment->image();
        if (placeholder.isNull())
            drawAttachmentLoadingPlaceholder(painter, rect);
        else
            painter->drawImage(rect, placeholder);
        painter->restore();
        return;
    }
    QImage image = attachment->image();
    // The tint goes on a local copy at each draw, so the stored image keeps its colours and a
    // changed theme colour shows at the next paint.
    if (const auto &color = attachment->options().color)
        image = NSImage::tinted(image, Theme::current().color(*color).wrappedColor());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, image);
    painter->restore();
}

ImageTextAttachment::ImageTextAttachment(QTextDocument *document, MurvaneImageResource imageResource, Options options)
    : QObject(document), m_document(document), m_imageResource(std::move(imageResource)), m_options(std::move(options))
{
    // Comes before the load, which may answer within startLoading() and make the layout ask for
    // the attachment's size.
    registerAttachmentDrawer(document);
    startLoading();
}

void ImageTextAttachment::startLoading()
{
    // One load at a time: the text draws the attachment often (every caret blink), and restarting
    // the load at each draw would cancel a slow download for ever. A load that ends without an
    // image lets the next draw try again.
    m_isLoading = true;
    auto display = std::make_shared<AttachmentDisplay>(this);
    // The answer can come after the attachment was deleted with its document; the guarded pointer
    // turns that into a no-op.
    QPointer<ImageTextAttachment> self(this);
    // Tells an answer given during the call below from a later one. It is shared because the
    // callback can outlive this function. A placeholder during the call leaves m_isLoading true,
    // as the real image is still due; a later one clears it, so the next draw starts a new load.
    auto starting = std::make_shared<bool>(true);
    ImageDisplay::setImageResource(display, m_imageResource, std::nullopt,
                                   [self, starting](const std::optional<QImage> &image, bool isPlaceholder) {
                                       if (!self)
                                           return;
                                       if (isPlaceholder) {
                                           // Stands in while loading: shown, not loaded. One arriving
                                           // after the start is a failed load's answer.
                                           if (image && !image->isNull() && !self->m_isImageLoaded)
                                               self->m_image = *image;
                                           if (!*starting)
                                               self->m_isLoading = false;
                                           return;
                                       }
                                       // Cleared here as well because setImage() returns early for
                                       // an absent image, which would otherwise block every retry.
                                       self->m_isLoading = false;
                                       self->setImage(image);
                                   });
    *starting = false;
}

void ImageTextAttachment::imageRequested()
{
    if (!m_isImageLoaded && !m_isLoading)
        startLoading();
}

void ImageTextAttachment::setAnimated(bool animated)
{
    m_options.isAnimated = animated;
    // A repaint is enough, because the size does not depend on this option.
    if (m_document)
        LayoutManagerAdditions::invalidateDisplay(m_document, this);
}

void ImageTextAttachment::insert(QTextCursor &cursor, QTextCharFormat format)
{
    format.setObjectType(objectType);
    // Stored as a QObject pointer because fromFormat() reads that exact type before casting it
    // back.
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
    // A placeholder in m_image doesn't count as the same size: until the load ends, the line was
    // laid out with the loading size, so the first real image needs a new layout.
    const bool sameSize = m_isImageLoaded && !m_image.isNull() && m_image.size() == image->size()
                          && m_image.devicePixelRatio() == image->devicePixelRatio();
    m_image = *image;
    m_isImageLoaded = true;
    m_isLoading = false;
    if (!m_document)
        return;
    if (sameSize) {
        LayoutManagerAdditions::invalidateDisplay(m_document, this);
        return;
    }
    LayoutManagerAdditions::invalidateLayoutAndDisplay(m_document, this);
    // Posted only when the layout had to change, the first loaded image included.
    NotificationCenter::defaultCenter().post(imageSizeChangedNotification, nullptr);
}

QSizeF ImageTextAttachment::fittedSize(QSizeF imageSize) const
{
    const qreal w = imageSize.width(), h = imageSize.height();
    const auto &o = m_options;
    // Also keeps zero out of the divisions below.
    if (w == 0 || h == 0 || (!o.imageWidth && !o.imageHeight))
        return imageSize;
    if (o.imageScaling == Scaling::scaleUpOrDown) {
        // With both sides given the image is stretched to them, whatever its proportions; with
        // one, the other follows, so 200 x 100 at width 50 becomes 50 x 25.
        if (o.imageWidth && o.imageHeight)
            return QSizeF(*o.imageWidth, *o.imageHeight);
        if (o.imageWidth)
            return QSizeF(*o.imageWidth, h * *o.imageWidth / w);
        return QSizeF(w * *o.imageHeight / h, *o.imageHeight);
    }
    // A missing limit becomes the image's own side and so doesn't constrain it.
    const qreal widthLimit = o.imageWidth.value_or(w), heightLimit = o.imageHeight.value_or(h);
    if (widthLimit >= w && heightLimit >= h)
        return imageSize; // never enlarged
    // The tighter side decides. An image of 400 x 100 within 200 x 100 has aspect 4 against 2, so
    // the width rules and the result is 200 x 50.
    const qreal aspect = w / h, limitsAspect = widthLimit / heightLimit;
    if (aspect < limitsAspect)
        return QSizeF(aspect * heightLimit, heightLimit);
    if (aspect > limitsAspect)
        return QSizeF(widthLimit, widthLimit / aspect);
    return QSizeF(widthLimit, heightLimit);
}

QSizeF ImageTextAttachment::bounds(qreal lineWidth) const
{
    const qreal available = lineWidth - 2 * m_options.padding - 2;
    if (m_isImageLoaded && !m_image.isNull()) {
        const QSizeF fitted = fittedSize(m_image.deviceIndependentSize());
        // Shrinks to the line in proportion: with 290 available, a fitted 580 x 200 becomes 290 x
        // 100.
        if (available < fitted.width())
            return QSizeF(available, available * fitted.height() / fitted.width());
        return fitted;
    }
    const auto &width = m_options.imageWidth;
    // Before the image is there, an attachment without a width takes the whole line; a given width
    // is capped to the line while the height stays as it is.
    return QSizeF(!width || *width > available ? available : *width, m_options.imageHeight.value_or(loadingHeight));
}

QSizeF ImageTextAttachment::displaySize() const
{
    // Qt reports -1 for a document without a wrapping width, so there is no line to fit into.
    const qreal textWidth = m_document ? m_document->textWidth() : -1;
    if (textWidth > 0)
        return bounds(textWidth);
    // Without this case bounds() would return the huge line width passed below as the attachment's
    // own width.
    if (!m_isImageLoaded && !m_options.imageWidth)
        return QSizeF(0, m_options.imageHeight.value_or(loadingHeight));
    return bounds(std::numeric_limits<qreal>::max());
}

} // namespace murvane
