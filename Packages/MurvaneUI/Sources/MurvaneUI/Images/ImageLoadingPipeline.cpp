// The image-loading pipeline: network and inline loading, bounded decoding, processors and caches.
#include "MurvaneUI/Images/ImageLoadingPipeline.h"

#include "MurvaneUI/Images/ImageAdditions.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/UrlAdditions.h"
#include "MurvaneLog/MurvaneError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCache>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <mutex>

namespace murvane {

namespace imagepipeline_detail {

// Answers a memory-cache hit at once; otherwise the data loader gathers the bytes, a pool thread
// decodes them and runs the processors, and the result goes back to the GUI thread. loadImage ties
// these steps together through a shared State. Its cancelled flag marks both a cancelled and an
// answered load, so the completion runs at most once. The worker gets copies of the options and a
// weak pointer to the memory cache, so a decode may outlast the pipeline that started it.
const QString sizeHintKey = QStringLiteral("murvane_sizeHint");

CommonError loadingError(Log::Message reason, std::source_location location = std::source_location::current())
{
    return CommonError(std::move(reason), {.domain = Log::Domain::network}, location);
}

// Fetches addresses with the pipeline's network manager. The whole answer is handed over once it
// is complete; answers over the byte bound, with an error status or cut off are failures.
class NetworkImageDataLoader final : public ImageDataLoader
{
public:
    NetworkImageDataLoader(QNetworkAccessManager *manager, qint64 maxBytes) : m_manager(manager), m_maxBytes(maxBytes) {}

    // Both refusals below call the completion before this returns; loadImage checks for such an
    // early answer. After them the handlers share one finished flag, and whoever sets it first
    // decides the outcome: a size failure, the finished handler or a cancel. The network manager
    // may be used only on its own thread, so callers must be there.
    AnyCancellable loadData(const WebRequest &request, DidReceiveData didReceiveData, Completion completion) override
    {
        if (!request.url || !request.url->isValid()) {
            completion(makeErrorPtr(loadingError("The image request has no valid address")));
            return AnyCancellable::empty();
        }
        const QString scheme = request.url->scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            completion(makeErrorPtr(loadingError(Log::message("Images are not loaded from \"", scheme, "\" addresses"))));
            return AnyCancellable::empty();
        }
        QNetworkRequest networkRequest(*request.url);
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        // Seconds become milliseconds after the clamp: 0 gives 1000 ms, where a plain 0 would
        // switch Qt's timeout off, and 3600 gives 600000 ms.
        networkRequest.setTransferTimeout(int(std::clamp(request.timeoutInterval, 1.0, 600.0) * 1000));
        // Images rarely change under one address: a stored copy is used before the network.
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        networkRequest.setMaximumRedirectsAllowed(5);
        // Only plain GETs are cached by the network manager, so they are sent as such.
        QNetworkReply *reply = request.httpMethod() == QLatin1String("GET") && !request.body
                ? m_manager->get(networkRequest)
                : m_manager->sendCustomRequest(networkRequest, request.httpMethod().toLatin1(), request.body.value_or(QByteArray()));
        QPointer<QNetworkReply> guard(reply);
        auto finished = std::make_shared<bool>(false);
        auto buffer = std::make_shared<QByteArray>();
        const qint64 maxBytes = m_maxBytes;
        // The flag is set before abort(), because abort() makes the reply emit finished() and that
        // handler would otherwise report a second outcome. With the flag set it just schedules the
        // deletion.
        auto fail = [reply, finished, completion](CommonError error) {
            if (std::exchange(*finished, true))
                return;
            reply->abort();
            completion(makeErrorPtr(error));
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, fail] {
            // A missing length header reads as 0 and passes here, so the readyRead check is what
            // bounds answers that announce no length.
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > maxBytes)
                fail(loadingError(Log::message("The image is larger than ", maxBytes, " bytes")));
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, buffer, maxBytes, fail, finished] {
            if (*finished)
                return;
            // Counted before reading, so an oversized chunk is not added to the buffer. With the
            // default 41943040 bytes, 41900000 held and 50000 waiting make 41950000 and the load
            // fails.
            if (buffer->size() + reply->bytesAvailable() > maxBytes)
                return fail(loadingError(Log::message("The image is larger than ", maxBytes, " bytes")));
            buffer->append(reply->readAll());
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, buffer, finished, didReceiveData, completion, maxBytes] {
            reply->deleteLater();
            if (std::exchange(*finished, true))
                return;
            buffer->append(reply->readAll());
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Qt also reports statuses such as 404 as errors; the test for a status below 400
            // leaves those to the next check, which names the status. Without an answer, as on a
            // timeout, the status is 0 and Qt's error text is used.
            if (reply->error() != QNetworkReply::NoError && status < 400)
                return completion(makeErrorPtr(loadingError(Log::message("The image could not be loaded: ", reply->errorString()))));
            if (status >= 400)
                return completion(makeErrorPtr(loadingError(Log::message("The image server answered with status ", status))));
            if (buffer->size() > maxBytes)
                return completion(makeErrorPtr(loadingError(Log::message("The image is larger than ", maxBytes, " bytes"))));
            UrlResponse response{.url = reply->url(),
                                 .mimeType = reply->header(QNetworkRequest::ContentTypeHeader).toString().section(u';', 0, 0).trimmed(),
                                 .expectedContentLength = reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                         ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                         : -1};
            didReceiveData(*buffer, response);
            completion(nullptr);
        });
        // Setting the flag first keeps the completion silent: abort() still leads to the finished
        // handler, which then just deletes the reply. The guarded pointer is null once that
        // deletion has happened.
        return AnyCancellable([guard, finished] {
            // Cancelling runs on the GUI thread, where the reply lives.
            if (guard && !std::exchange(*finished, true))
                guard->abort();
        });
    }

private:
    QNetworkAccessManager *m_manager;
    qint64 m_maxBytes;
};

// The decoded-image cache: bounded by the images' bytes, safe from any thread.
struct MemoryCache
{
    // The bound counts bytes of pixel data; a negative one becomes 0, which keeps nothing because
    // every entry costs at least 1.
    explicit MemoryCache(qint64 bytes) : cache(std::max<qint64>(bytes, 0)) {}
    mutable std::mutex mutex;
    QCache<QString, QImage> cache;
};

} // namespace imagepipeline_detail

using namespace imagepipeline_detail;

// Processor order is part of the key: rounding then tinting differs from tinting then rounding.
// The size hint is not, so requests that differ in the hint alone share an entry unless their
// imageId tells them apart.
QString ImageRequest::memoryCacheKey() const
{
    QString key = imageId.value_or(request.url ? request.url->toString(QUrl::FullyEncoded) : QString());
    for (const ImageProcessor &processor : processors)
        key += u'|' + processor.identityKey();
    return key;
}

// A hint that is missing, not convertible, not finite or not positive counts as no hint, so the
// decoders can scale to it without further checks.
std::optional<QSizeF> ImageRequest::sizeHint() const
{
    const QVariant value = userInfo.value(sizeHintKey);
    if (!value.isValid())
        return std::nullopt;
    const QSizeF size = value.toSizeF();
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

class ImageLoadingPipeline::Private
{
public:
    Options options;
    std::shared_ptr<MemoryCache> memory;
    QNetworkAccessManager *manager = nullptr;
    QNetworkDiskCache *diskCache = nullptr;
    std::shared_ptr<ImageDataLoader> loader;
};

ImageLoadingPipeline::ImageLoadingPipeline(Options options) : d(std::make_unique<Private>())
{
    d->options = std::move(options);
    d->memory = std::make_shared<MemoryCache>(d->options.memoryCacheBytes);
    // Created without a parent, since an object with a parent cannot be moved to another thread;
    // the destructor deletes it.
    d->manager = new QNetworkAccessManager();
    // Loads start and report on the GUI thread, wherever the pipeline was first asked for (a
    // provider loading in the background may be first).
    if (QCoreApplication *app = QCoreApplication::instance())
        d->manager->moveToThread(app->thread());
    if (!d->options.diskCacheFolder.isEmpty()) {
        d->diskCache = new QNetworkDiskCache(d->manager);
        d->diskCache->setCacheDirectory(d->options.diskCacheFolder);
        d->diskCache->setMaximumCacheSize(d->options.diskCacheBytes);
        d->manager->setCache(d->diskCache);
    }
    d->loader = std::make_shared<CustomDataLoader>(std::make_shared<NetworkImageDataLoader>(d->manager, d->options.maxDownloadBytes));
}

ImageLoadingPipeline::~ImageLoadingPipeline()
{
    delete d->manager;
}

namespace imagepipeline_detail {
std::mutex sharedMutex;
std::shared_ptr<ImageLoadingPipeline> sharedPipeline;
} // namespace imagepipeline_detail

// Built on first use under the lock, so two threads asking at once get the same pipeline. Without
// a cache directory the folder stays empty and downloads are not kept on disk.
std::shared_ptr<ImageLoadingPipeline> ImageLoadingPipeline::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedPipeline) {
        Options options;
        if (const auto caches = AppURLs::cacheDirectory())
            options.diskCacheFolder = QDir(*caches).filePath(QStringLiteral("images"));
        sharedPipeline = std::make_shared<ImageLoadingPipeline>(options);
    }
    return sharedPipeline;
}

void ImageLoadingPipeline::setShared(std::shared_ptr<ImageLoadingPipeline> pipeline)
{
    std::lock_guard lock(sharedMutex);
    sharedPipeline = std::move(pipeline);
}

// Returns a copy that shares its pixels, not the pointer: the cache owns that and may delete it at
// the next insert from another thread. Reading needs the lock too, as QCache reorders its entries
// by use.
std::optional<QImage> ImageLoadingPipeline::cachedImage(const QString &key) const
{
    std::lock_guard lock(d->memory->mutex);
    if (const QImage *image = d->memory->cache.object(key))
        return *image;
    return std::nullopt;
}

void ImageLoadingPipeline::storeCachedImage(const QString &key, const QImage &image)
{
    std::lock_guard lock(d->memory->mutex);
    // An image larger than the whole bound is not kept (QCache refuses it).
    d->memory->cache.insert(key, new QImage(image), std::max<qsizetype>(image.sizeInBytes(), 1));
}

void ImageLoadingPipeline::removeCachedImage(const QString &key)
{
    std::lock_guard lock(d->memory->mutex);
    d->memory->cache.remove(key);
}

// The disk cache is keyed by address alone, so this drops the download for all size and processor
// variants, while memory loses just the entry under this exact key.
void ImageLoadingPipeline::removeCachedImages(const ImageRequest &request)
{
    removeCachedImage(request.memoryCacheKey());
    if (d->diskCache && request.request.url)
        d->diskCache->remove(*request.request.url);
}

namespace imagepipeline_detail {

// The type may be missing or generic, so the start of the data decides too. An XML prolog alone is
// not enough, as other XML starts the same way, hence the search for the svg tag within 1024
// bytes.
bool looksLikeSvg(const QByteArray &data, const QString &mimeType)
{
    if (mimeType == QLatin1String("image/svg+xml"))
        return true;
    const QByteArray head = data.left(256).trimmed();
    return head.startsWith("<svg") || (head.startsWith("<?xml") && data.left(1024).contains("<svg"));
}

// The size comes from the drawing, else from its view box, else 64x64. A hint then scales it up or
// down to fit inside the hinted box: 24x24 with a hint of 100x50 becomes 50x50.
Result<QImage> decodeSvg(const QByteArray &data, const std::optional<QSizeF> &sizeHint, const ImageLoadingPipeline::Options &options)
{
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return failure(loadingError("The SVG image could not be read"));
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = renderer.viewBoxF().size();
    if (size.isEmpty())
        size = QSizeF(64, 64);
    if (sizeHint)
        size = size.scaled(*sizeHint, Qt::KeepAspectRatio);
    // A drawing that asks for a huge canvas is drawn within the pixel bound.
    const double pixels = size.width() * size.height();
    // The area grows with the square of the side, hence the root. With the default options the
    // bound is 67108864 pixels: 16384x16384 has four times that, the factor is 0.5 and 8192x8192
    // is drawn.
    if (pixels > double(options.maxSourcePixels) || pixels > 64.0 * 1024 * 1024)
        size = size * std::sqrt(std::min<double>(options.maxSourcePixels, 64.0 * 1024 * 1024) / pixels);
    QImage image(QSize(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height())))),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return failure(loadingError("The SVG image is too large to draw"));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    return image;
}

} // namespace imagepipeline_detail

Result<QImage> ImageLoadingPipeline::decode(const QByteArray &data, const QString &mimeType,
                                            const std::optional<QSizeF> &sizeHint, const Options &options)
{
    if (data.isEmpty())
        return failure(loadingError("The image data is empty"));
    if (looksLikeSvg(data, mimeType))
        return decodeSvg(data, sizeHint, options);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Also covers formats whose size is unknown before decoding, for which the pixel check below
    // is skipped.
    reader.setAllocationLimit(options.decodeAllocationLimitMB);
    if (!reader.canRead())
        return failure(loadingError(Log::message("The data is not an image (", mimeType.isEmpty() ? QStringLiteral("no type") : mimeType, ")")));
    const QSize source = reader.size();
    // Multiplied as qint64: 50000x50000 is 2500000000, which overflows an int.
    if (source.isValid() && qint64(source.width()) * source.height() > options.maxSourcePixels)
        return failure(loadingError(Log::message("The image is too large to show: ", source.width(), "x", source.height())));
    // A 4000x3000 photo with a 200x200 hint gives a cover of 266x200, and that is what gets
    // decoded. Unless the cover is smaller in both directions, the picture is read at full size.
    if (sizeHint && source.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Decode only as many pixels as the view shows: the smallest size that still covers the hint.
        const QSize cover = source.scaled(QSize(std::max(1, int(std::ceil(sizeHint->width()))), std::max(1, int(std::ceil(sizeHint->height())))),
                                          Qt::KeepAspectRatioByExpanding);
        if (cover.width() < source.width() && cover.height() < source.height())
            reader.setScaledSize(cover);
    }
    QImage image = reader.read();
    if (image.isNull())
        return failure(loadingError(Log::message("The image could not be decoded: ", reader.errorString())));
    return image;
}

// A failed load stores nothing, so the next call tries again. The loader must pass its data before
// it calls the completion without an error, since that completion starts the decode on what was
// gathered.
AnyCancellable ImageLoadingPipeline::loadImage(const ImageRequest &request, const QObject *context, Completion completion)
{
    const QString key = request.memoryCacheKey();
    if (auto cached = cachedImage(key)) {
        completion(std::move(*cached));
        return AnyCancellable::empty();
    }
    struct State
    {
        // Atomic because the worker reads it while another thread may set it.
        std::atomic<bool> cancelled = false;
        QByteArray data;
        UrlResponse response;
        QPointer<const QObject> context;
        // Tells a load without a context from one whose context was destroyed: the pointer is null
        // in both cases.
        bool hasContext = false;
        Completion completion;
        AnyCancellable loadToken;
    };
    auto state = std::make_shared<State>();
    state->context = context;
    state->hasContext = context != nullptr;
    state->completion = std::move(completion);
    auto deliver = [state](Result<QImage> result) {
        if (state->cancelled || (state->hasContext && !state->context))
            return;
        state->cancelled = true; // once
        auto completion = std::move(state->completion);
        completion(std::move(result));
    };
    std::weak_ptr<MemoryCache> memory = d->memory;
    const Options options = d->options;
    const QList<ImageProcessor> processors = request.processors;
    const std::optional<QSizeF> sizeHint = request.sizeHint();
    auto token = d->loader->loadData(
            request.request,
            [state](const QByteArray &data, const UrlResponse &response) {
                state->data.append(data);
                state->response = response;
            },
            [state, deliver, memory, options, processors, sizeHint, key](ErrorPtr error) {
                if (state->cancelled)
                    return;
                if (error) {
                    const auto *common = dynamic_cast<const CommonError *>(error.get());
                    deliver(failure(common ? *common : loadingError(Log::message("The image could not be loaded: ", error->what()))));
                    return;
                }
                QThreadPool::globalInstance()->start([state, deliver, memory, options, processors, sizeHint, key] {
                    if (state->cancelled)
                        return;
                    Result<QImage> result = decode(std::exchange(state->data, {}), state->response.mimeType, sizeHint, options);
                    if (result) {
                        for (const ImageProcessor &processor : processors) {
                            if (auto processed = processor.process(*result))
                                *result = std::move(*processed);
                        }
                        // A load cancelled during the decode still gets here, so its image is
                        // ready for the next request. If the pipeline is gone the lock fails, and
                        // the image is delivered without being stored.
                        if (auto cache = memory.lock()) {
                            std::lock_guard lock(cache->mutex);
                            cache->cache.insert(key, new QImage(*result), std::max<qsizetype>(result->sizeInBytes(), 1));
                        }
                    }
                    DispatchQueue::runOnMain([deliver, result = std::move(result)]() mutable { deliver(std::move(result)); });
                });
            });
    if (state->cancelled) // answered synchronously (an inline SVG or a refused address) and delivered
        return AnyCancellable::empty();
    state->loadToken = token;
    return AnyCancellable([state] {
        // The exchange makes a second cancel, or one after the delivery, do nothing. The
        // completion is dropped so that what it captured is released without waiting for a running
        // decode.
        if (!state->cancelled.exchange(true)) {
            state->completion = nullptr;
            state->loadToken.cancel();
        }
    });
}

} // namespace murvane
