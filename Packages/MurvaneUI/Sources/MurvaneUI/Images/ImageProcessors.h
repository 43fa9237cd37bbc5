// The image processors that carry out the transforms of an image resource (circle, rounded corners,
// resizing, favicon fallback, tint), and the data loader that serves inline SVG "data:" addresses.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneCore/ImageResource.h"
#include "MurvaneLog/MurvaneError.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

namespace murvane {

namespace ImageProcessors {

// The identifiers' prefix; the data cache keys processed images by these identifiers.
inline constexpr QLatin1StringView identifierPrefix{"com.murvane.macos/imagePipeline/"};

struct Circle
{
    friend bool operator==(const Circle &, const Circle &) = default;
};
struct RoundedCorners
{
    double radius = 0;
    friend bool operator==(const RoundedCorners &, const RoundedCorners &) = default;
};
struct MurvaneResizing
{
    QSizeF size;
    ImageScaling scaling = ImageScaling::aspectFit;
    friend bool operator==(const MurvaneResizing &, const MurvaneResizing &) = default;
};
struct GoogleFaviconProcessor
{
    QString placeholderName;
    QString host;
    friend bool operator==(const GoogleFaviconProcessor &, const GoogleFaviconProcessor &) = default;
};
struct Tint
{
    std::optional<QColor> color;
    friend bool operator==(const Tint &, const Tint &) = default;
};

} // namespace ImageProcessors

// One processor: its work, its identifier (shared by processors that differ only in fields the
// identifier leaves out) and its identity (equality and hash over every field).
class ImageProcessor
{
public:
    using Value = std::variant<ImageProcessors::Circle, ImageProcessors::RoundedCorners, ImageProcessors::MurvaneResizing,
                               ImageProcessors::GoogleFaviconProcessor, ImageProcessors::Tint>;

    ImageProcessor(Value value) : m_value(std::move(value)) {}
    template<typename P>
        requires std::is_constructible_v<Value, P>
    ImageProcessor(P processor) : m_value(std::move(processor)) {}

    const Value &value() const { return m_value; }
    // Nothing when the processor fails (a circle of an image without pixels).
    std::optional<QImage> process(const QImage &image) const;
    QString identifier() const;
    // A text that differs whenever the identity differs (memory-cache keys use it).
    QString identityKey() const;

    friend bool operator==(const ImageProcessor &, const ImageProcessor &) = default;

private:
    Value m_value;
};

size_t qHash(const ImageProcessor &processor, size_t seed = 0);

namespace ImageTransforms {
// The processor that carries out one transform.
ImageProcessor processor(const ImageTransform &transform);
} // namespace ImageTransforms

// What a loaded address answered with, as far as image loading cares.
struct UrlResponse
{
    QUrl url;
    QString mimeType;
    qint64 expectedContentLength = -1;
    std::optional<QString> textEncodingName;
};

// The pipeline's data-loading step: starts loading the address, hands the bytes over (possibly in
// pieces) and then completes with an error or none; the token stops it.
class ImageDataLoader
{
public:
    using DidReceiveData = std::function<void(const QByteArray &data, const UrlResponse &response)>;
    using Completion = std::function<void(ErrorPtr error)>;
    virtual ~ImageDataLoader() = default;
    virtual AnyCancellable loadData(const WebRequest &request, DidReceiveData didReceiveData, Completion completion) = 0;
};

// Serves inline SVG "data:" addresses itself, synchronously; hands everything else to `defaultLoader`.
class CustomDataLoader final : public ImageDataLoader
{
public:
    explicit CustomDataLoader(std::shared_ptr<ImageDataLoader> defaultLoader) : defaultLoader(std::move(defaultLoader)) {}
    AnyCancellable loadData(const WebRequest &request, DidReceiveData didReceiveData, Completion completion) override;

    std::shared_ptr<ImageDataLoader> defaultLoader;
};

// Decodes an inline SVG address ("data:image/svg+xml[;charset=…][;base64],payload") and hands the
// bytes over with the MIME type "image/svg+xml". Throws CommonError "URL is not valid SVG data".
void loadSVGData(const QUrl &url, const ImageDataLoader::DidReceiveData &didReceiveData);

} // namespace murvane
