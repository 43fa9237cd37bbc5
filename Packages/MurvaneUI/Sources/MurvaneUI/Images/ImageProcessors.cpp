// Image processors and the inline SVG data loader.
#include "MurvaneUI/Images/ImageProcessors.h"

#include "MurvaneUI/Images/DrawnImages.h"
#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/NamedImages.h"

#include "MurvaneExtensions/UrlAdditions.h"
#include "MurvaneLog/MurvaneError.h"

#include <QPainter>
#include <QPainterPath>

namespace murvane {

namespace imageprocessors_detail {

// Applies processors to images, names them for cache keys and answers inline SVG addresses without
// the network. An ImageProcessor holds one variant, which process, identifier and identityKey
// visit with a set of lambdas; a new kind needs a case in the first two, while identityKey falls
// back to the identifier. Transforms reach the same code through ImageTransforms::processor.
// Settings that change the picture must appear in identityKey, since the memory cache tells
// results apart by it. CustomDataLoader::loadData hands SVG data addresses to loadSVGData and the
// rest to the default loader.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

QImage canvasLike(const QImage &source, const QSizeF &size)
{
    return NSImage::makeCanvas(size, source.isNull() ? 1.0 : source.devicePixelRatio());
}

// A picture that is not square is first cut to its middle square. With 400x300 pixels and a point
// size of 200x150, side is 300, the cut starts at x = 50, y = 0, pointsPerPixel is 0.5, and the
// square gets a pixel ratio of 2 and a size of 150x150 points. An empty result makes the pipeline
// keep the image it had.
std::optional<QImage> circle(const QImage &input)
{
    if (input.isNull())
        return std::nullopt;
    QImage image = input;
    QSizeF size = NSImage::pointSize(image);
    if (size.width() != size.height()) {
        const int side = std::min(image.width(), image.height());
        if (side <= 0)
            return std::nullopt;
        const qreal pointsPerPixel = size.width() / image.width();
        image = input.copy((input.width() - side) / 2, (input.height() - side) / 2, side, side);
        if (image.isNull())
            return std::nullopt;
        image.setDevicePixelRatio(1 / pointsPerPixel);
        size = QSizeF(pointsPerPixel * side, pointsPerPixel * side);
    }
    QImage canvas = canvasLike(image, size);
    if (canvas.isNull())
        return std::nullopt;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath oval;
    oval.addEllipse(QRectF(QPointF(0, 0), size));
    painter.setClipPath(oval);
    // Drawn one point beyond the oval's box on each side, so the image's own border falls outside
    // the clip.
    painter.drawImage(QRectF(-1, -1, size.width() + 2, size.height() + 2), image);
    return canvas;
}

// The radius is in points, like the size. QPainterPath limits it to half of each side, so 50 on a
// 60x60 image gives a circle of radius 30. Without a canvas the image comes back unrounded, not
// empty as in circle.
QImage roundedCorners(const QImage &image, double radius)
{
    const QSizeF size = NSImage::pointSize(image);
    QImage canvas = canvasLike(image, size);
    if (canvas.isNull())
        return image;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.setClipPath(path);
    painter.drawImage(QPointF(0, 0), image);
    return canvas;
}

// Draws centred onto a canvas of the requested size. For 200x100 into 100x100, aspectFit draws
// 100x50 at (0, 25), aspectFill draws 200x100 at (-50, 0) so that both ends are cut off, and a
// mode not handled below stretches to 100x100.
QImage resizing(const QImage &image, const ImageProcessors::MurvaneResizing &resizing)
{
    const QSizeF source = NSImage::pointSize(image);
    const double w = resizing.size.width();
    const double h = resizing.size.height();
    if (image.isNull() || source == resizing.size)
        return image;
    ImageScaling scaling = resizing.scaling;
    // This mode does not enlarge: when the target is at least as large both ways, the image is
    // returned at its own size rather than on a larger canvas. Otherwise it shrinks as aspectFit
    // does.
    if (scaling == ImageScaling::scaleProportionallyDown) {
        if (w >= source.width() && h >= source.height())
            return image;
        scaling = ImageScaling::aspectFit;
    }
    QSizeF drawn(w, h);
    if (scaling == ImageScaling::aspectFit && source.height() > 0) {
        const double ratio = source.width() / source.height();
        if (ratio < w / h)
            drawn = QSizeF(h * ratio, h);
        else if (ratio > w / h)
            drawn = QSizeF(w, w / ratio);
    } else if (scaling == ImageScaling::aspectFill && source.width() > 0 && source.height() > 0) {
        const double ratio = source.width() / source.height();
        if (ratio < w / h)
            drawn = QSizeF(w, w * source.height() / source.width());
        else if (ratio > w / h)
            drawn = QSizeF(h * source.width() / source.height(), h);
    }
    QImage canvas = canvasLike(image, resizing.size);
    if (canvas.isNull())
        return image;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF((w - drawn.width()) * 0.5, (h - drawn.height()) * 0.5), drawn), image);
    }
    // The canvas is a new image, so the template flag has to be carried over from the source.
    NSImage::setTemplate(canvas, NSImage::isTemplate(image));
    return canvas;
}

// Puts the placeholder in place of small icons: 16 points or less in either direction is too
// small, so 16x16 and 32x16 are replaced and 17x17 stays.
QImage favicon(const QImage &image, const ImageProcessors::GoogleFaviconProcessor &processor)
{
    const QImage placeholder = NSImage::named(NSImage::MurvaneName(processor.placeholderName));
    // The placeholder may be small itself, so it is recognised by its cache key and returned as it
    // is. Null images have the key 0, hence the null check.
    if (!image.isNull() && image.cacheKey() == placeholder.cacheKey())
        return image;
    const QSizeF size = NSImage::pointSize(image);
    if (size.width() <= 16 || size.height() <= 16)
        return NSImage::named(NSImage::MurvaneName(processor.placeholderName));
    return image;
}

// Thrown out of loadSVGData and caught in CustomDataLoader::loadData. The default argument records
// the calling line, so the refusals can be told apart although their text is the same.
[[noreturn]] void invalidSVG(std::source_location location = std::source_location::current())
{
    throw CommonError("URL is not valid SVG data", {.domain = Log::Domain::ui}, location);
}

} // namespace imageprocessors_detail

using namespace imageprocessors_detail;

std::optional<QImage> ImageProcessor::process(const QImage &image) const
{
    return std::visit(Overloaded{
                              [&](const ImageProcessors::Circle &) { return circle(image); },
                              [&](const ImageProcessors::RoundedCorners &p) -> std::optional<QImage> { return roundedCorners(image, p.radius); },
                              [&](const ImageProcessors::MurvaneResizing &p) -> std::optional<QImage> { return resizing(image, p); },
                              [&](const ImageProcessors::GoogleFaviconProcessor &p) -> std::optional<QImage> { return favicon(image, p); },
                              [&](const ImageProcessors::Tint &p) -> std::optional<QImage> {
                                  return p.color ? NSImage::tinted(image, *p.color) : image;
                              },
                      },
                      m_value);
}

// Leaves out the scaling mode, the tint colour and the favicon settings, so two different tints
// share an identifier; identityKey is the one to cache by.
QString ImageProcessor::identifier() const
{
    const QString tail = std::visit(Overloaded{
                                            [](const ImageProcessors::Circle &) -> QString { return QStringLiteral("circle"); },
                                            [](const ImageProcessors::RoundedCorners &p) -> QString {
                                                return QStringLiteral("roundedCorners?radius=") + NSImage::doubleText(p.radius);
                                            },
                                            [](const ImageProcessors::MurvaneResizing &p) -> QString {
                                                return QStringLiteral("resize?size=") + NSImage::sizeText(p.size);
                                            },
                                            [](const ImageProcessors::GoogleFaviconProcessor &) -> QString { return QStringLiteral("faviconFallbackResolver"); },
                                            [](const ImageProcessors::Tint &) -> QString { return QStringLiteral("tint"); },
                                    },
                                    m_value);
    return QString(ImageProcessors::identifierPrefix) + tail;
}

QString ImageProcessor::identityKey() const
{
    return std::visit(Overloaded{
                              [&](const ImageProcessors::MurvaneResizing &p) -> QString {
                                  return identifier() + QStringLiteral("&scaling=") + QString::number(int(p.scaling));
                              },
                              [&](const ImageProcessors::GoogleFaviconProcessor &p) -> QString {
                                  // Escaping turns an ampersand in a name into an entity, so a
                                  // placeholder name that contains "&host=" cannot be mistaken for
                                  // the separator.
                                  return identifier() + QStringLiteral("?placeholder=") + p.placeholderName.toHtmlEscaped()
                                          + QStringLiteral("&host=") + p.host.toHtmlEscaped();
                              },
                              [&](const ImageProcessors::Tint &p) -> QString {
                                  // HexArgb includes the alpha: half-transparent red is #80ff0000
                                  // and opaque red #ffff0000, so they get separate cache entries.
                                  return identifier() + (p.color ? u'?' + p.color->name(QColor::HexArgb) : QString());
                              },
                              [&](const auto &) -> QString { return identifier(); },
                      },
                      m_value);
}

size_t qHash(const ImageProcessor &processor, size_t seed)
{
    return qHash(processor.identityKey(), seed);
}

ImageProcessor ImageTransforms::processor(const ImageTransform &transform)
{
    return std::visit(Overloaded{
                              [](const ImageTransform::RoundedCorners &t) -> ImageProcessor {
                                  return ImageProcessors::RoundedCorners{t.cornerRadius};
                              },
                              [](const ImageTransform::Resize &t) -> ImageProcessor {
                                  return ImageProcessors::MurvaneResizing{t.size, t.scaling};
                              },
                              // The proxy already produced this size; a local pass only stretches what differs.
                              [](const ImageTransform::ResizeOnServer &t) -> ImageProcessor {
                                  // If the image already has this size, resizing returns it
                                  // without drawing.
                                  return ImageProcessors::MurvaneResizing{t.size, ImageScaling::fill};
                              },
                              [](const ImageTransform::Tint &t) -> ImageProcessor { return ImageProcessors::Tint{t.color}; },
                              [](const ImageTransform::ProcessGoogleFavicon &t) -> ImageProcessor {
                                  return ImageProcessors::GoogleFaviconProcessor{t.placeholderImageName, t.host};
                              },
                              [](const ImageTransform::Circle &) -> ImageProcessor { return ImageProcessors::Circle{}; },
                      },
                      transform.value);
}

// Calls didReceiveData once, at the end, so a refused address passes on no bytes. For
// "data:image/svg+xml;charset=utf-8;base64," plus a payload, parameters holds the media type, the
// charset and "base64", and the last one selects Base64.
void loadSVGData(const QUrl &url, const ImageDataLoader::DidReceiveData &didReceiveData)
{
    if (url.scheme() != QLatin1String("data"))
        invalidSVG();
    // A data address is "data:" header "," payload: the header ends at the first comma, its
    // parameters are split by ";", and the payload is Base64 only when "base64" is the last
    // parameter. A "charset" parameter or a ";" inside the payload changes nothing else.
    const QString text = url.toString(QUrl::FullyEncoded).mid(5); // without "data:"
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        invalidSVG();
    const QStringList parameters = text.left(comma).split(u';');
    const QString mediaType = QUrl::fromPercentEncoding(parameters.first().toLatin1()).trimmed();
    if (!mediaType.startsWith(QLatin1String("image/svg+xml"), Qt::CaseInsensitive))
        invalidSVG();
    // The fully encoded address is plain ASCII, other characters being percent-encoded, so
    // toLatin1 loses nothing.
    const QByteArray payload = text.mid(comma + 1).toLatin1();
    if (payload.isEmpty())
        invalidSVG();
    QByteArray bytes;
    if (parameters.size() > 1 && parameters.last().trimmed().compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0) {
        // Percent-decoding comes first, as "=", "+" and "/" may arrive as %3D, %2B and %2F, which
        // are not Base64. Aborting on errors keeps a damaged payload from being decoded in part.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            invalidSVG();
        bytes = *decoded;
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
        // The SVG text must be UTF-8.
        if (QString::fromUtf8(bytes).toUtf8() != bytes)
            invalidSVG();
    }
    if (bytes.isEmpty())
        invalidSVG();
    didReceiveData(bytes, UrlResponse{.url = url, .mimeType = QStringLiteral("image/svg+xml")});
}

// For an inline SVG the callbacks run before this returns, data first, and nothing is left to
// cancel. A refusal arrives as an error through the completion, so callers need not catch it.
AnyCancellable CustomDataLoader::loadData(const WebRequest &request, DidReceiveData didReceiveData, Completion completion)
{
    if (request.url && Url::isSVG(*request.url) && request.url->scheme() == QLatin1String("data")) {
        try {
            loadSVGData(*request.url, didReceiveData);
            completion(nullptr);
        } catch (const CommonError &error) {
            completion(makeErrorPtr(error));
        }
        return AnyCancellable::empty();
    }
    return defaultLoader->loadData(request, std::move(didReceiveData), std::move(completion));
}

} // namespace murvane
