// The image-loading pipeline: fetches image data over the network (or from inline SVG addresses),
// decodes it off the GUI thread within an allocation limit, runs the request's processors and keeps
// the results in a bounded memory cache; downloads are kept in a disk cache. Loads are cancelled
// through their tokens, and a finished load reports on the GUI thread only while its context lives.
#pragma once

#include "MurvaneUI/Images/ImageProcessors.h"

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneCore/ImageResource.h"
#include "MurvaneLog/Result.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

// One image to load: where from, what to do with it, and under which key it is cached.
struct ImageRequest
{
    WebRequest request;
    QList<ImageProcessor> processors;
    QVariantMap userInfo; // "murvane_sizeHint": the size the image is shown at, in pixels (QSizeF)
    std::optional<QString> imageId; // the cache key; the address when absent

    // The memory-cache key: the image id (or address) and every processor's identity.
    QString memoryCacheKey() const;
    std::optional<QSizeF> sizeHint() const;
};

class ImageLoadingPipeline final : public ImagePipeline
{
public:
    struct Options
    {
        qint64 memoryCacheBytes = 96ll * 1024 * 1024; // decoded images held, by their bytes
        qint64 diskCacheBytes = 256ll * 1024 * 1024;
        QString diskCacheFolder; // none: no disk cache
        qint64 maxDownloadBytes = 40ll * 1024 * 1024; // larger answers are refused
        int decodeAllocationLimitMB = 256; // the decoder's own allocation limit
        qint64 maxSourcePixels = 120ll * 1000 * 1000; // larger pictures are refused before decoding
    };

    explicit ImageLoadingPipeline(Options options);
    ~ImageLoadingPipeline() override;

    // The pipeline of the program: memory cache, disk cache in the caches folder, inline SVG loader.
    static std::shared_ptr<ImageLoadingPipeline> shared();
    static void setShared(std::shared_ptr<ImageLoadingPipeline> pipeline);

    using Completion = std::function<void(Result<QImage>)>;
    // Loads the request: from the memory cache at once (the completion runs before this returns),
    // else from the data loader, decoded and processed on a worker thread. The completion runs on
    // the GUI thread, once, unless the token was cancelled or `context` destroyed first.
    [[nodiscard]] AnyCancellable loadImage(const ImageRequest &request, const QObject *context, Completion completion);

    // The memory cache, by key (thread-safe).
    std::optional<QImage> cachedImage(const QString &key) const;
    void storeCachedImage(const QString &key, const QImage &image);
    void removeCachedImage(const QString &key);
    // Removes the request's image from the memory cache and its download from the disk cache.
    void removeCachedImages(const ImageRequest &request);

    // Decodes image bytes (any format Qt reads, or SVG) on the calling thread, at no more than what
    // the size hint needs when the format can decode at a reduced size. Fails with a clear error
    // for data that is no image, a picture over the pixel bound or the allocation limit.
    [[nodiscard]] static Result<QImage> decode(const QByteArray &data, const QString &mimeType,
                                               const std::optional<QSizeF> &sizeHint, const Options &options);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace murvane
