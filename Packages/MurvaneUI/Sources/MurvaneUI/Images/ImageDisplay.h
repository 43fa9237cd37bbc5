// Showing an image resource on a view: ready images with their transforms, remote images through
// the pipeline (placeholder, failure image, fade-in, proxy address for server-side resizing), image
// providers (in the background when they may block) and light/dark pairs that follow the theme.
// A view shows one resource at a time: each call cancels what the view loaded before, and a view
// destroyed while its image loads receives nothing.
#pragma once

#include "MurvaneUI/Images/ImageLoadingPipeline.h"
#include "MurvaneUI/Theme.h"

#include "MurvaneCore/ImageResource.h"

#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QObject;

namespace murvane {

// Something that shows one image. Labels (the image views) and buttons have ready-made adaptors;
// other holders of an image (text attachments) implement it themselves.
class MurvaneImageResourceDisplaying
{
public:
    virtual ~MurvaneImageResourceDisplaying() = default;
    // The object whose life the display follows; loads stop when it is destroyed.
    virtual QObject *displayObject() const = 0;
    // The image shown now.
    virtual std::optional<QImage> displayedImage() const = 0;
    // The size, in pixels, for which remote images are requested and cached.
    virtual std::optional<QSizeF> imageSizeHint() const = 0;
    // Shown while a remote or provided image loads when the resource has no placeholder.
    virtual std::optional<QImage> defaultPlaceholder() const = 0;
    // Puts an image on the view (none clears it).
    virtual void displayImage(const std::optional<QImage> &image) = 0;
    // Fades the view in over `seconds` after a loaded image arrived.
    virtual void fadeIn(double seconds) { Q_UNUSED(seconds) }
};

// Receives each image instead of the view: the image (or none) and whether it stands in for the
// real one (a placeholder or a fallback).
using ImageDisplayCompletion = std::function<void(const std::optional<QImage> &image, bool isPlaceholder)>;

namespace ImageDisplay {

// The user-info key of every request built here: the size hint (QSizeF, pixels).
inline const QString sizeHintKey = QStringLiteral("murvane_sizeHint");

// Shows `resource` on the target; `appearance` picks the variant of a light/dark pair (none: the
// current theme's appearance, followed as it changes).
void setImageResource(const std::shared_ptr<MurvaneImageResourceDisplaying> &target,
                      const std::optional<MurvaneImageResource> &resource,
                      std::optional<Theme::Appearance> appearance = std::nullopt, ImageDisplayCompletion completion = {});
void setImageResource(QLabel *label, const std::optional<MurvaneImageResource> &resource,
                      std::optional<Theme::Appearance> appearance = std::nullopt, ImageDisplayCompletion completion = {});
void setImageResource(QAbstractButton *button, const std::optional<MurvaneImageResource> &resource,
                      std::optional<Theme::Appearance> appearance = std::nullopt, ImageDisplayCompletion completion = {});

// The adaptors of labels and buttons (what the calls above use).
std::shared_ptr<MurvaneImageResourceDisplaying> displaying(QLabel *label);
std::shared_ptr<MurvaneImageResourceDisplaying> displaying(QAbstractButton *button);

// The transforms run here on an image: each processor in order, a failing one skipped; a tint
// clears the template flag, otherwise the result keeps the source's.
QImage applyTransforms(const QImage &image, const QList<ImageTransform> &transforms);

// The pipeline request for a web request with transforms, a cache key and a size hint: processors,
// the proxy address for a server-side resize, the size hint and the image's cache key.
ImageRequest makeImageRequest(const WebRequest &request, const QList<ImageTransform> &transforms,
                              const std::optional<QString> &cacheKey, const std::optional<QSizeF> &sizeHint);

} // namespace ImageDisplay

namespace ImageResources {
// The key under which a display at `size` caches the resource's image; none for resources that
// are not an address or a request.
std::optional<QString> cacheKey(const MurvaneImageResource &resource, const std::optional<QSizeF> &size);
// Removes what a display at (side, side) cached for an address or request resource, from the
// memory and the disk cache.
void removeCachedImages(const MurvaneImageResource &resource, qreal side);
} // namespace ImageResources

} // namespace murvane
