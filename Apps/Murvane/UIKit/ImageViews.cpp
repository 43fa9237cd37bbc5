// Image loading and image views.
#include "Murvane/UIKit/ImageViews.h"

#include "MurvaneUI/Views/Motion.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneUI/Images/NamedImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QThreadStorage>

namespace murvane {

// ---- Caches -------------------------------------------------------------------------------------

ImageCache &ImageCache::shared()
{
    // Built on the first call and shared by the loaders from then on.
    static ImageCache cache;
    return cache;
}

std::optional<QImage> ImageCache::image(const QString &key) const
{
    // The cache owns the pointed-to picture and a later insert may delete it, so a copy is handed
    // out; a QImage copy shares its pixels and costs little. The lookup also marks the entry as
    // recently used.
    if (const QImage *image = m_cache.object(key))
        return *image;
    return std::nullopt;
}

void ImageCache::insert(const QString &key, const QImage &image)
{
    // The cache takes ownership of the heap copy. Each entry costs 1 against the limit of 200, so
    // a 201st key pushes out the one used longest ago, and a known key has its picture replaced.
    m_cache.insert(key, new QImage(image));
}

void ImageCache::clear()
{
    m_cache.clear();
}

int ImageCache::count() const
{
    return int(m_cache.count());
}

ImageLoader::ImageLoader(std::optional<QUrl> url, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
{
}

ImageLoader::~ImageLoader()
{
    // The reply belongs to the network manager, not to the loader, so without the abort the
    // transfer would go on after the loader is gone.
    if (m_reply)
        m_reply->abort();
}

QNetworkAccessManager &ImageLoader::network()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    // A network manager may only be used on the thread it lives on, hence one per thread, made on
    // first use; the thread storage deletes it when its thread ends.
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}

void ImageLoader::setImage(const std::optional<QImage> &image)
{
    // Stored before the signal, because a connected slot such as AsyncImageView::refresh() reads
    // image() straight away. A failure is signalled too, as an empty picture.
    m_image = image;
    Q_EMIT imageChanged();
}

void ImageLoader::load()
{
    if (!m_url) {
        setImage(std::nullopt);
        return;
    }
    const QString key = m_url->toString(QUrl::FullyEncoded);
    // A hit is published before load() returns and starts no request, so isLoading() stays false.
    if (auto cached = ImageCache::shared().image(key)) {
        setImage(cached);
        return;
    }
    // Qt would also read file:, qrc: and data: addresses: a server's address must not name a
    // file of this machine.
    const QString scheme = m_url->scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || m_url->host().isEmpty()) {
        setImage(std::nullopt);
        return;
    }
    QNetworkRequest request(*m_url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = network().get(request);
    // The handlers below are tied to the reply, not to the loader, so they reach the loader only
    // through this guard, which turns null once it is deleted.
    QPointer<ImageLoader> self(this);
    QNetworkReply *reply = m_reply;
    // Each handler holds its own share of the buffer and of the flag, so both last until the reply
    // and its connections are gone.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // The flag is set before the abort because aborting brings on the finished handler, which must
    // already see that the body is to be discarded.
    const auto drop = [reply, tooLarge] {
        *tooLarge = true;
        reply->abort();
    };
    // Stops an oversized answer at its headers. A missing length reads as 0 and passes, which
    // leaves the limit to the count of received bytes below.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, drop] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxDownloadBytes)
            drop();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, drop] {
        if (*tooLarge)
            return;
        // Checked before the bytes are read, so the buffer stays within the limit: with 30 MiB
        // held and 11 MiB waiting the sum is 41 MiB and the download is dropped, while exactly 40
        // MiB passes.
        if (body->size() + reply->bytesAvailable() > maxDownloadBytes)
            return drop();
        body->append(reply->readAll());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, key, body, tooLarge] {
        // Deletion is deferred because this runs inside a signal of the reply itself.
        reply->deleteLater();
        // Collects the bytes that no readyRead handler has taken yet, under the same limit.
        if (!*tooLarge && body->size() + reply->bytesAvailable() <= maxDownloadBytes)
            body->append(reply->readAll());
        else
            *tooLarge = true;
        // No status check: a body that decodes as a picture is used whatever the status.
        QImage decoded;
        const bool ok = !*tooLarge && decoded.loadFromData(*body);
        // Cached before the loader is checked, so a finished picture is kept for later loaders
        // even when this one is gone.
        if (ok)
            ImageCache::shared().insert(key, decoded);
        if (!self)
            return;
        // Cleared before publishing, so that slots of imageChanged() find isLoading() false; the
        // reply still exists at this point and the pointer would not be null by itself.
        self->m_reply = nullptr;
        self->setImage(ok ? std::optional<QImage>(decoded) : std::nullopt);
    });
}

ImageLoaderCache &ImageLoaderCache::shared()
{
    static ImageLoaderCache cache;
    return cache;
}

std::shared_ptr<ImageLoader> ImageLoaderCache::loader(const QUrl &url)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (auto *existing = m_loaders.object(key))
        return *existing;
    // load() may finish at once, on a cached picture or a refused address, before the caller can
    // connect to imageChanged(). Callers therefore have to look at image() as well as listen.
    auto created = std::make_shared<ImageLoader>(url);
    created->load();
    // The cache holds one share of the loader. Eviction gives up only that share: a view still
    // holding the loader keeps it working, while a loader nobody else holds is destroyed and its
    // download aborted.
    m_loaders.insert(key, new std::shared_ptr<ImageLoader>(created));
    return created;
}

int ImageLoaderCache::count() const
{
    return int(m_loaders.count());
}

void ImageLoaderCache::clear()
{
    m_loaders.clear();
}

// ---- Views --------------------------------------------------------------------------------------

void drawCircularImage(QPainter &painter, const QImage &image, const QRectF &rect)
{
    if (image.isNull() || rect.isEmpty())
        return;
    // A 200 by 100 picture in a 50 by 50 rectangle becomes 50 by 25, placed 12.5 from the top, and
    // the circle below gets a diameter of 25.
    const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    // The shorter side of the fitted picture, not of the rectangle, so the circle holds no empty
    // bands.
    const qreal side = qMin(target.width(), target.height());
    QPainterPath circle;
    circle.addEllipse(QRectF(target.center().x() - side / 2, target.center().y() - side / 2, side, side));
    // Keeps the clip and the render hint from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(circle);
    painter.drawImage(target, image);
    painter.restore();
}

AsyncImageView::AsyncImageView(const QUrl &url, QWidget *placeholder, QWidget *parent)
    : QWidget(parent)
    , m_loader(ImageLoaderCache::shared().loader(url))
    , m_placeholder(placeholder)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The view becomes the placeholder's parent and so deletes it with itself.
    if (m_placeholder)
        m_placeholder->setParent(this);
    connect(m_loader.get(), &ImageLoader::imageChanged, this, &AsyncImageView::refresh);
    // Set before refresh(), so that a picture already loaded does not count as an arrival and is
    // shown without the growing motion.
    m_showsImage = m_loader->image().has_value();
    refresh();
}

void AsyncImageView::refresh()
{
    const bool showsImage = m_loader->image().has_value();
    if (m_placeholder)
        m_placeholder->setVisible(!showsImage);
    // Only the change from no picture to a picture starts the motion; a repeated signal just
    // repaints.
    if (showsImage && !m_showsImage) {
        // Inserted with a scale from almost nothing, eased in and out.
        m_insertionScale = 0.00001;
        Motion::animate(this, "imageInsertion", 0.35, QEasingCurve::InOutQuad, [this](double progress) {
            // The scale runs from 0.00001 to 1 and stays above zero, since a transform scaled to
            // zero cannot be inverted.
            m_insertionScale = 0.00001 + (1 - 0.00001) * progress;
            update();
        });
    }
    m_showsImage = showsImage;
    update();
}

void AsyncImageView::resizeEvent(QResizeEvent *)
{
    // The placeholder is in no layout, so its size has to follow the view by hand.
    if (m_placeholder)
        m_placeholder->setGeometry(rect());
}

void AsyncImageView::paintEvent(QPaintEvent *)
{
    if (!m_loader->image())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Moving to the centre, scaling and moving back scales about the centre: at 0.5 in a view 40
    // wide, the left edge 0 lands on 10 and the right edge 40 on 30.
    painter.translate(centre);
    painter.scale(m_insertionScale, m_insertionScale);
    painter.translate(-centre);
    drawCircularImage(painter, *m_loader->image(), QRectF(rect()));
}

Base64ImageView::Base64ImageView(QString base64String, QWidget *parent)
    : QWidget(parent)
    , m_image(decode(base64String))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<QImage> Base64ImageView::decode(const QString &base64String)
{
    // The abort option makes one bad character fail the whole text; by default such characters
    // would be skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64String.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 cannot be base64 either.
    if (!decoded || base64String.toLatin1().size() != base64String.size())
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*decoded))
        return std::nullopt;
    return image;
}

void Base64ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_image) {
        drawCircularImage(painter, *m_image, QRectF(rect()));
        return;
    }
    // In a 60 by 40 widget the symbol is 60 square and starts at y = -10, so its top and bottom
    // fall outside the widget.
    const qreal side = qMax(width(), height()); // scaled to fill, not clipped
    Symbols::draw(painter, QStringLiteral("person.crop.circle.fill"),
                  QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), QColor(Qt::gray));
}

// ---- Catalogue ----------------------------------------------------------------------------------

namespace AppImages {

namespace {

// The order is the search order of named(): the shared folder first, then the one beside the
// program.
QStringList assetFolders()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + QStringLiteral("/../share/murvane/Assets"), programDir + QStringLiteral("/Assets")};
}

// Our own drawing of the application icon: a rounded square in the flavour's colours with a
// sound wave.
QImage drawnAppIcon(const QColor &top, const QColor &bottom, int side)
{
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // All measures are fractions of `side`, so the drawing scales: at 100 the square runs from 6
    // to 94 with corners of radius 20.
    const QRectF square(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
    QPainterPath shape;
    shape.addRoundedRect(square, side * 0.2, side * 0.2);
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillPath(shape, fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    const double heights[] = {0.18, 0.34, 0.5, 0.34, 0.18};
    const qreal bar = side * 0.08;
    for (int index = 0; index < 5; ++index) {
        const qreal h = side * heights[index];
        // Bars stand 1.7 bar widths apart around the middle one. At side 100 a bar is 8 wide and
        // the step 13.6, so the first starts at 18.8 and the last ends at 81.2.
        const qreal x = side * 0.5 + (index - 2) * bar * 1.7 - bar / 2;
        painter.drawRoundedRect(QRectF(x, side * 0.5 - h / 2, bar, h), bar / 2, bar / 2);
    }
    return canvas;
}

} // namespace

std::optional<QImage> named(const QString &assetName, int side)
{
    // A file that exists but cannot be read does not end the search. The folder outranks the
    // format: an SVG in the first folder wins over a PNG in the second.
    for (const QString &folder : assetFolders()) {
        const QString png = folder + QLatin1Char('/') + assetName + QStringLiteral(".png");
        if (QFileInfo::exists(png)) {
            // A PNG comes back at its own pixel size; `side` applies to the SVG and to the drawn
            // icons.
            QImage image(png);
            if (!image.isNull())
                return image;
        }
        const QString svg = folder + QLatin1Char('/') + assetName + QStringLiteral(".svg");
        if (QFileInfo::exists(svg)) {
            QSvgRenderer renderer(svg);
            if (renderer.isValid()) {
                QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                renderer.render(&painter);
                return image;
            }
        }
    }
    // Reached only when no folder gave a picture, so an asset file of the same name replaces the
    // drawing.
    if (assetName == QLatin1String("AppIcon"))
        return drawnAppIcon(QColor(0xF5, 0xC5, 0x18), QColor(0xE0, 0x7A, 0x10), side);
    if (assetName == QLatin1String("AppIcon-Debug"))
        return drawnAppIcon(QColor(0x5B, 0xC0, 0xEB), QColor(0x2E, 0x6B, 0xD9), side);
    if (assetName == QLatin1String("AppIcon-Internal"))
        return drawnAppIcon(QColor(0xA7, 0x8B, 0xFA), QColor(0x6D, 0x28, 0xD9), side);
    // The interface's image catalogue: the integrations' and AI engines' logos ("notion-logo-16",
    // "openai-logo16") are our own tiles there, as on the Integrations page; the program ships no
    // asset files for them.
    if (NSImage::namedImageEntry(assetName)) {
        const QImage image = NSImage::named(NSImage::MurvaneName(assetName));
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

QImage appLogo(const QString &iconName, int side)
{
    // Callers get an image without having to check for a missing asset.
    if (auto image = named(iconName, side))
        return *image;
    return Symbols::image(QStringLiteral("app"), side, QColor(Qt::gray));
}

QImage appLogo(int side)
{
    return appLogo(AppFlavor::current().appIconName(), side);
}

} // namespace AppImages

} // namespace murvane
