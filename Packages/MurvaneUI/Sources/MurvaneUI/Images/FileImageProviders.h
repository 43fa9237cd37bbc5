// Image providers for files: the icon the desktop shows for a file, folder or application, and a
// preview of a file's content. Both keep what they make in the shared pipeline's memory cache and
// are stored as JSON inside image resources.
#pragma once

#include "MurvaneCore/ImageResource.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace murvane {

class FileIconImageProvider final : public ImageProvider
{
public:
    struct Options
    {
        QString filePath;
        QSizeF size;
        bool useCache = true;
        bool alwaysLoadSynchronously = false;
    };
    explicit FileIconImageProvider(Options options);
    // Nothing for data that is not the provider's JSON with every key of the right type.
    static std::shared_ptr<FileIconImageProvider> fromData(const QByteArray &data);

    QString className() const override { return QStringLiteral("MurvaneUI.FileIconImageProvider"); }
    QByteArray encodedData() const override;
    bool shouldLoadAsynchronously() const override;
    QImage loadImage() const override;

    const QString filePath;
    const QSizeF size;
    const bool useCache;
    const bool alwaysLoadSynchronously;

private:
    QImage makeImage() const;
    std::optional<QImage> customIcon() const;
};

class ThumbnailImageProvider final : public ImageProvider
{
public:
    ThumbnailImageProvider(QString filePath, QSizeF size);
    static std::shared_ptr<ThumbnailImageProvider> fromData(const QByteArray &data);

    QString className() const override { return QStringLiteral("MurvaneUI.ThumbnailImageProvider"); }
    QByteArray encodedData() const override;
    bool shouldLoadAsynchronously() const override;
    QImage loadImage() const override;

    const QString filePath;
    const QSizeF size;
};

namespace ImageProviders {
// The memory-cache key of a file at a size (shared by both providers).
QString cacheKey(const QString &filePath, const QSizeF &size);
// Makes both kinds findable by their class names when image resources are decoded; start-up calls
// it once (making a provider does it too).
void registerKinds();
} // namespace ImageProviders

namespace ImageResources {
// Icons as image resources (file icon providers at `size` × `size`, cached, made synchronously).
// The application is a desktop entry id ("org.gnome.Nautilus" or "firefox-esr.desktop"); nothing
// when no such entry is installed.
std::optional<MurvaneImageResource> applicationIcon(const QString &bundleIdentifier, qreal size);
MurvaneImageResource fileIcon(const QString &path, qreal size);
MurvaneImageResource systemApplicationIcon(const QString &name, qreal size);
MurvaneImageResource settingsPaneIcon(const QString &name, qreal size);
} // namespace ImageResources

} // namespace murvane
