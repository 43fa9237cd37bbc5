// Additions to images: template flag, sizes, encoding, padded copies, ringed dot, thumbnails, downsampling.
#include "MurvaneUI/Images/ImageAdditions.h"

#include "MurvaneUI/Images/FileIcon.h"
#include "MurvaneUI/Theme.h"

#include "MurvaneLog/MurvaneError.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <charconv>
#include <cmath>

namespace murvane::NSImage {

namespace {
// The flag lives in the image's text entries, so plain QImage copies carry it. Functions here that
// make new pixels set it again themselves.
const QString templateTextKey = QStringLiteral("murvane-template");
}

bool isTemplate(const QImage &image)
{
    return image.text(templateTextKey) == QLatin1String("1");
}

// A null image has nowhere to keep the entry and is left as it is. Clearing writes an empty text,
// which isTemplate reads as not set because only "1" counts.
void setTemplate(QImage &image, bool isTemplate)
{
    if (image.isNull())
        return;
    image.setText(templateTextKey, isTemplate ? QStringLiteral("1") : QString());
}

QImage &asTemplate(QImage &image)
{
    setTemplate(image, true);
    return image;
}

// A null image gives the invalid QSizeF of -1 × -1. makeCanvas refuses that size, and so inset of
// a null image ends in a null image.
QSizeF pointSize(const QImage &image)
{
    return image.isNull() ? QSizeF() : image.deviceIndependentSize();
}

QImage makeCanvas(const QSizeF &size, qreal scale)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(scale > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return {};
    // Part pixels round up so the edge is not cut: 10.1 points at scale 2 is 20.2, which becomes
    // 21. The small subtraction keeps floating-point noise such as 20.0000000004 at 20 instead of
    // adding an empty row.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * scale - 1e-6))),
                       std::max(1, int(std::ceil(size.height() * scale - 1e-6))));
    // The limit is 67,108,864 pixels, about 256 MiB at four bytes each; 8192 × 8192 just passes.
    // The product is taken in 64 bits because two int sides could overflow.
    if (size.width() <= 0 || size.height() <= 0 || qint64(pixels.width()) * pixels.height() > 64 * 1024 * 1024)
        return {};
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels, so it has to be cleared before anything is drawn
    // over it.
    canvas.fill(Qt::transparent);
    return canvas;
}

QImage resized(const QImage &image, const QSizeF &size)
{
    if (image.isNull())
        return image;
    const qreal scale = image.devicePixelRatio();
    // The size is in points: 16 × 16 for an image at ratio 2 gives 32 × 32 pixels. The picture is
    // stretched to exactly that size, and each side keeps at least one pixel.
    QImage copy = image.scaled(QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    copy.setDevicePixelRatio(scale);
    setTemplate(copy, isTemplate(image));
    return copy;
}

QString sizeDescription(const QImage &image)
{
    const QSizeF size = pointSize(image);
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return {};
    return QString::number(qint64(std::trunc(size.width()))) + u'x' + QString::number(qint64(std::trunc(size.height())));
}

namespace {
std::optional<QByteArray> encoded(const QImage &image, const QByteArray &type)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type);
    writer.setQuality(100); // the compression factor 1.0: best quality
    // A format Qt has no writer for fails here and gives nothing, the same as a null image.
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
} // namespace

std::optional<QByteArray> pngData(const QImage &image)
{
    return encoded(image, "PNG");
}

QImage inset(const QImage &image, qreal amount)
{
    const QSizeF size = pointSize(image);
    QImage canvas = makeCanvas(size, image.isNull() ? defaultDrawingScale : image.devicePixelRatio());
    if (canvas.isNull())
        return canvas;
    {
        // The inner scope ends the painter before the canvas is changed and handed out. With 16 ×
        // 16 points and an amount of 2, the image is drawn 12 × 12 at (2, 2).
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size).adjusted(amount, amount, -amount, -amount), image);
    }
    setTemplate(canvas, isTemplate(image));
    return canvas;
}

void write(const QImage &image, const QString &path, const QByteArray &type)
{
    // Encoding comes before the file is opened, so an image that cannot be encoded leaves an
    // existing file untouched.
    const auto bytes = encoded(image, type);
    if (!bytes)
        throw CommonError("Unable to generate data for the given image", {.domain = Log::Domain::ui});
    QSaveFile file(path);
    // The order matters: after a failed open or a short write, commit is not reached and QSaveFile
    // drops its temporary file, keeping the old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        throw CommonError(Log::message("Unable to write the image: ", file.errorString()), {.domain = Log::Domain::ui});
}

std::optional<QImage> thumbnail(const QUrl &fileURL, const QSizeF &size, bool iconMode)
{
    Q_UNUSED(iconMode) // no document previews on Linux beyond pictures: the icon is the preview
    if (!fileURL.isLocalFile())
        return std::nullopt;
    // The thumbnail request asks for twice the size, as previews are made for high-density screens.
    if (auto picture = downsampled(fileURL, size * 2)) {
        // Brings the doubled pixels back to the wanted points: for 64 × 64 the picture has at most
        // 128 × 128 pixels and shows at 64 points or less.
        picture->setDevicePixelRatio(2);
        return picture;
    }
    return NSWorkspace::fileIcon(fileURL.toLocalFile(), size);
}

QImage ringedDot(qreal diameter, const QColor &color, qreal ringWidth)
{
    QImage canvas = makeCanvas(QSizeF(diameter, diameter));
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF rect(0, 0, diameter, diameter);
    // The theme colour is painted into the pixels, so a dot made earlier keeps its ring colour
    // when the theme changes.
    painter.setBrush(QColor(Theme::current().color(Theme::ColorName::quaternaryText)));
    painter.drawEllipse(rect);
    painter.setBrush(color);
    // With a diameter of 10 and a ring width of 1, the inner oval is 6 wide and starts at (2, 2),
    // leaving 2 points of the outer oval visible around it.
    painter.drawEllipse(rect.adjusted(2 * ringWidth, 2 * ringWidth, -2 * ringWidth, -2 * ringWidth));
    return canvas;
}

std::optional<QImage> downsampled(const QUrl &fileURL, const QSizeF &maxSize, Qt::TransformationMode interpolation)
{
    if (!fileURL.isLocalFile() || !std::isfinite(maxSize.width()) || !std::isfinite(maxSize.height())
        || maxSize.width() < 1 || maxSize.height() < 1)
        return std::nullopt;
    QImageReader reader(fileURL.toLocalFile());
    reader.setAutoTransform(true);
    // The size is asked for without decoding the picture. A file that is no readable image, or
    // whose format cannot tell its size, stops here.
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty())
        return std::nullopt;
    // Fit the picture's aspect ratio into the target.
    double width = maxSize.width();
    double height = maxSize.height();
    // The side that would overshoot is shortened: 4000 × 3000 into 200 × 200 has ratio 1.33
    // against 1, so the height becomes 150. The source size sets no upper limit, so a smaller
    // picture is enlarged.
    const double ratio = double(source.width()) / source.height();
    const double target = width / height;
    if (ratio < target)
        width = height * ratio;
    else if (ratio > target)
        height = width / ratio;
    // Truncation keeps the result within the target. Very long pictures still get one pixel: 4000
    // × 10 into 100 × 100 would have a height of 0.25.
    const QSize pixels(std::max(1, int(width)), std::max(1, int(height)));
    // JPEG decodes straight at a reduced scale, so the full-size picture is never held.
    reader.setScaledSize(pixels);
    reader.setQuality(interpolation == Qt::SmoothTransformation ? 100 : 0);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, interpolation);
    return image;
}

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Whole numbers below 1e16 fit qint64 exactly and take ".0", so 32 gives "32.0". Larger ones
    // go on to the shortest form, which may use an exponent.
    if (value == std::trunc(value) && std::fabs(value) < 1e16)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same value and ignores the locale,
    // so keys built from it stay the same everywhere. The buffer is ample for any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString sizeText(const QSizeF &size)
{
    return u'(' + doubleText(size.width()) + QStringLiteral(", ") + doubleText(size.height()) + u')';
}

} // namespace murvane::NSImage
