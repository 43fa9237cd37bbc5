// Remote and embedded pictures of the application: a loader per URL shared through a cache of
// loaders, decoded pictures kept in memory, a circular view of a loader's picture with a
// placeholder, a circular view of a base64 picture, and the catalogue of fixed logo images.
#pragma once

#include <QCache>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>


namespace murvane {

// Decoded pictures by the URL's absolute string; at most 200.
class ImageCache
{
public:
    static ImageCache &shared();
    std::optional<QImage> image(const QString &key) const;
    void insert(const QString &key, const QImage &image);
    void clear();
    int count() const;

private:
    mutable QCache<QString, QImage> m_cache{200};
};

// Downloads one URL and publishes the decoded picture; any HTTP status whose body decodes counts.
// The URLs come from the backend: only http and https are fetched, and an answer larger than
// `maxDownloadBytes` (announced or received) is dropped unread, as a failure.
class ImageLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxDownloadBytes = 40ll * 1024 * 1024;

    explicit ImageLoader(std::optional<QUrl> url, QObject *parent = nullptr);
    ~ImageLoader() override;

    const std::optional<QImage> &image() const { return m_image; }
    const std::optional<QUrl> &url() const { return m_url; }
    // Starts the download, or takes the picture from the image cache.
    void load();
    bool isLoading() const { return m_reply != nullptr; }

    // The network access of the loaders (one per thread); tests count the requests it made.
    static QNetworkAccessManager &network();

Q_SIGNALS:
    void imageChanged();

private:
    void setImage(const std::optional<QImage> &image);

    std::optional<QImage> m_image;
    std::optional<QUrl> m_url;
    QPointer<QNetworkReply> m_reply;
};

// One loader per URL's absolute string (at most 200 kept); a cached loader is returned as it is,
// loading, loaded or failed.
class ImageLoaderCache
{
public:
    static ImageLoaderCache &shared();
    std::shared_ptr<ImageLoader> loader(const QUrl &url);
    int count() const;
    void clear();

private:
    QCache<QString, std::shared_ptr<ImageLoader>> m_loaders{200};
};

// A loader's picture fitted into a circle, or the placeholder widget until there is one (nothing
// without a placeholder).
class AsyncImageView : public QWidget
{
    Q_OBJECT

public:
    AsyncImageView(const QUrl &url, QWidget *placeholder = nullptr, QWidget *parent = nullptr);
    const std::shared_ptr<ImageLoader> &loader() const { return m_loader; }
    QWidget *placeholder() const { return m_placeholder; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    std::shared_ptr<ImageLoader> m_loader;
    QPointer<QWidget> m_placeholder;
    // A picture that arrives grows from the centre; one there at creation is shown at full size.
    bool m_showsImage = false;
    double m_insertionScale = 1.0;
};

// A picture given as strict base64 text, fitted into a circle; the grey person symbol (filling,
// not clipped) when the text is not base64 of a picture.
class Base64ImageView : public QWidget
{
    Q_OBJECT

public:
    explicit Base64ImageView(QString base64String, QWidget *parent = nullptr);
    // The decoded picture; nothing for text with characters outside the alphabet (line breaks
    // included) or bytes that are no picture.
    static std::optional<QImage> decode(const QString &base64String);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QImage> m_image;
};

// Fits an image into a rectangle with its aspect ratio kept, centred, clipped to the inscribed
// circle.
void drawCircularImage(QPainter &painter, const QImage &image, const QRectF &rect);

namespace AppImages {

// An asset of the application: a PNG or SVG file named after it in the program's asset folder
// (<program folder>/../share/murvane/Assets or <program folder>/Assets), else one of our own
// drawings (the application icons), else the interface's image of that name (NSImage::named: the
// brands' logo tiles); nothing when none of them has such an asset.
std::optional<QImage> named(const QString &assetName, int side = 256);
// The application icon of the running build flavour ("AppIcon", "AppIcon-Debug",
// "AppIcon-Internal"); the "app" symbol when the asset is missing.
QImage appLogo(int side = 256);
QImage appLogo(const QString &iconName, int side);

} // namespace AppImages

} // namespace murvane
