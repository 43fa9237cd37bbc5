// File icon and thumbnail providers, and icons of applications, files and settings panes as resources.
#include "MurvaneUI/Images/FileImageProviders.h"

#include "MurvaneUI/Images/FileIcon.h"
#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/ImageLoadingPipeline.h"

#include "MurvaneLog/Log.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>

#include <mutex>

namespace murvane {

namespace fileimageproviders_detail {

// Supplies file icons and thumbnails through providers that can be written to JSON and rebuilt
// from it. Constructing a provider registers both kinds, so that stored data can be turned back
// into the right class. A load first asks the shared pipeline for an image under a key made of
// path and size, and on a miss draws the image and stores it; an icon provider can opt out of that
// cache. The resource functions at the end wrap icon providers for applications, files and
// settings panes.
std::optional<QJsonObject> parseObject(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QSizeF> sizeFrom(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    // toArray() returns an empty array for any other kind of value, so bad input ends here and not
    // in a crash. Exactly two numbers are accepted, width before height, as sizeJson() writes
    // them.
    if (!value.isArray() || array.size() != 2 || !array.at(0).isDouble() || !array.at(1).isDouble())
        return std::nullopt;
    return QSizeF(array.at(0).toDouble(), array.at(1).toDouble());
}

QJsonArray sizeJson(const QSizeF &size)
{
    return QJsonArray{size.width(), size.height()};
}

// Draws an image into a fresh canvas of `size`, so the main thread never rasterises it later.
QImage redrawn(const std::optional<QImage> &image, const QSizeF &size)
{
    QImage canvas = NSImage::makeCanvas(size);
    // Without a source image the canvas is returned with nothing drawn on it. A source image is
    // stretched to fill the whole size, whatever its proportions.
    if (!canvas.isNull() && image && !image->isNull()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), *image);
    }
    return canvas;
}

} // namespace fileimageproviders_detail

using namespace fileimageproviders_detail;

QString ImageProviders::cacheKey(const QString &filePath, const QSizeF &size)
{
    // The whole text is a path: the question mark belongs to it and is no query.
    return QUrl::fromLocalFile(filePath + QStringLiteral("?size=") + NSImage::sizeText(size)).toString(QUrl::FullyEncoded);
}

void ImageProviders::registerKinds()
{
    static std::once_flag once;
    // Both provider constructors come through here, and only the first call registers. Nothing
    // inside may construct a provider while registering, because its constructor would enter the
    // same once_flag again and deadlock.
    std::call_once(once, [] {
        ImageProvider::registerKind(QStringLiteral("MurvaneUI.FileIconImageProvider"),
                                    [](const QByteArray &data) -> std::shared_ptr<ImageProvider> { return FileIconImageProvider::fromData(data); });
        ImageProvider::registerKind(QStringLiteral("MurvaneUI.ThumbnailImageProvider"),
                                    [](const QByteArray &data) -> std::shared_ptr<ImageProvider> { return ThumbnailImageProvider::fromData(data); });
    });
}

FileIconImageProvider::FileIconImageProvider(Options options)
    : filePath(std::move(options.filePath)), size(options.size), useCache(options.useCache),
      alwaysLoadSynchronously(options.alwaysLoadSynchronously)
{
    ImageProviders::registerKinds();
}

std::shared_ptr<FileIconImageProvider> FileIconImageProvider::fromData(const QByteArray &data)
{
    const auto object = parseObject(data);
    if (!object)
        return nullptr;
    const QJsonValue path = object->value(QLatin1String("filePath"));
    const auto size = sizeFrom(object->value(QLatin1String("size")));
    const QJsonValue useCache = object->value(QLatin1String("useCache"));
    const QJsonValue synchronously = object->value(QLatin1String("alwaysLoadSynchronously"));
    // A missing key reads as an undefined value and fails these type checks just like a wrong
    // type, so incomplete data gives a null pointer and never a provider with default values.
    if (!path.isString() || !size || !useCache.isBool() || !synchronously.isBool())
        return nullptr;
    return std::make_shared<FileIconImageProvider>(Options{.filePath = path.toString(), .size = *size,
                                                           .useCache = useCache.toBool(), .alwaysLoadSynchronously = synchronously.toBool()});
}

QByteArray FileIconImageProvider::encodedData() const
{
    // The key names and value types must stay in step with fromData(), which rejects the data if
    // one of them is renamed here alone.
    return QJsonDocument(QJsonObject{{QStringLiteral("filePath"), filePath},
                                     {QStringLiteral("size"), sizeJson(size)},
                                     {QStringLiteral("useCache"), useCache},
                                     {QStringLiteral("alwaysLoadSynchronously"), alwaysLoadSynchronously}})
            .toJson(QJsonDocument::Compact);
}

bool FileIconImageProvider::shouldLoadAsynchronously() const
{
    // Tested first, so a synchronous provider skips the cache lookup. Otherwise loading goes to
    // the background only while the image is not cached yet.
    if (alwaysLoadSynchronously)
        return false;
    return !ImageLoadingPipeline::shared()->cachedImage(ImageProviders::cacheKey(filePath, size)).has_value();
}

QImage FileIconImageProvider::loadImage() const
{
    // Without the cache nothing is read or stored, so each call draws the icon again.
    if (!useCache)
        return makeImage();
    const QString key = ImageProviders::cacheKey(filePath, size);
    if (auto cached = ImageLoadingPipeline::shared()->cachedImage(key))
        return *cached;
    QImage image = makeImage();
    ImageLoadingPipeline::shared()->storeCachedImage(key, image);
    return image;
}

std::optional<QImage> FileIconImageProvider::customIcon() const
{
    // Only the last path component is compared, so the pane is recognised in any folder.
    if (QFileInfo(filePath).fileName() != QLatin1String("Bluetooth.prefPane"))
        return std::nullopt;
    QImage icon(filePath + QStringLiteral("/Contents/Resources/Bluetooth.icns"));
    if (icon.isNull()) {
        Log::error("Unexpected missing Bluetooth preference icon",
                   {.domain = Log::Domain::ui, .submit = Log::Submission{"ui", "icon", "custom", "bluetooth"}});
        // Returning nothing sends makeImage() on to the ordinary icon lookup, so a missing file
        // costs a log entry but still gives a picture.
        return std::nullopt;
    }
    return icon;
}

QImage FileIconImageProvider::makeImage() const
{
    // The icon file is loaded at its own pixel size, so it is scaled to the requested one here.
    if (auto custom = customIcon())
        return redrawn(custom, size);
    // The icon lookup already draws at the requested size, so the synchronous and the redrawn
    // results are the same picture.
    return NSWorkspace::fileIcon(filePath, size);
}

ThumbnailImageProvider::ThumbnailImageProvider(QString filePath, QSizeF size) : filePath(std::move(filePath)), size(size)
{
    ImageProviders::registerKinds();
}

std::shared_ptr<ThumbnailImageProvider> ThumbnailImageProvider::fromData(const QByteArray &data)
{
    const auto object = parseObject(data);
    if (!object)
        return nullptr;
    const QJsonValue path = object->value(QLatin1String("filePath"));
    const auto size = sizeFrom(object->value(QLatin1String("size")));
    if (!path.isString() || !size)
        return nullptr;
    return std::make_shared<ThumbnailImageProvider>(path.toString(), *size);
}

QByteArray ThumbnailImageProvider::encodedData() const
{
    // Unlike the icon provider, this one has no cache or synchronous setting to store.
    return QJsonDocument(QJsonObject{{QStringLiteral("filePath"), filePath}, {QStringLiteral("size"), sizeJson(size)}})
            .toJson(QJsonDocument::Compact);
}

bool ThumbnailImageProvider::shouldLoadAsynchronously() const
{
    return !ImageLoadingPipeline::shared()->cachedImage(ImageProviders::cacheKey(filePath, size)).has_value();
}

QImage ThumbnailImageProvider::loadImage() const
{
    const QString key = ImageProviders::cacheKey(filePath, size);
    if (auto cached = ImageLoadingPipeline::shared()->cachedImage(key))
        return *cached;
    // redrawn() also covers an absent thumbnail by returning an empty canvas, so the caller gets
    // an image of the requested size either way.
    QImage image = redrawn(NSImage::thumbnail(QUrl::fromLocalFile(filePath), size, true), size);
    ImageLoadingPipeline::shared()->storeCachedImage(key, image);
    return image;
}

namespace fileimageproviders_detail {
MurvaneImageResource iconResource(const QString &path, qreal side)
{
    // The icon is square and loaded synchronously, so it is there when first shown and needs no
    // placeholder. Caching keeps the repeated loads cheap.
    return MurvaneImageResource(MurvaneImageResource::Provider{
            .provider = std::make_shared<FileIconImageProvider>(FileIconImageProvider::Options{
                    .filePath = path, .size = QSizeF(side, side), .useCache = true, .alwaysLoadSynchronously = true}),
            .placeholder = std::nullopt});
}
} // namespace fileimageproviders_detail

std::optional<MurvaneImageResource> ImageResources::applicationIcon(const QString &bundleIdentifier, qreal size)
{
    // An identifier is a single file name; a slash would turn the lookup below into one for a path
    // inside subfolders.
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(u'/'))
        return std::nullopt;
    // "org.example.App" becomes "org.example.App.desktop", while a name that already has the
    // ending is kept.
    const QString entry = bundleIdentifier.endsWith(QLatin1String(".desktop")) ? bundleIdentifier : bundleIdentifier + QStringLiteral(".desktop");
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    if (path.isEmpty())
        return std::nullopt;
    // The path of the desktop entry is passed on, not that of an icon: the file icon lookup reads
    // the entry's Icon key itself.
    return iconResource(path, size);
}

MurvaneImageResource ImageResources::fileIcon(const QString &path, qreal size)
{
    return iconResource(path, size);
}

MurvaneImageResource ImageResources::systemApplicationIcon(const QString &name, qreal size)
{
    // The name is appended as it is, so it must carry its own extension. Existence is not checked
    // here; for a missing file the icon lookup goes by the extension.
    return iconResource(QStringLiteral("/System/Applications/") + name, size);
}

MurvaneImageResource ImageResources::settingsPaneIcon(const QString &name, qreal size)
{
    // The name "Bluetooth.prefPane" leads to the special case in customIcon().
    return iconResource(QStringLiteral("/System/Library/PreferencePanes/") + name, size);
}

} // namespace murvane
