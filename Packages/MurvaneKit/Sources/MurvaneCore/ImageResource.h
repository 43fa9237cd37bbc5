// What an image to show is: an image in memory, a web address or a prepared web request (with
// transforms, placeholder and fallback, a transition, a cache key and a loading pipeline), an image
// provider, or a light and dark pair. Resources compare by case only and are coded as JSON with a
// "type" key. Loading and the meaning of the transforms belong to the image loading.
#pragma once

#include "MurvaneExtensions/WebRequest.h"
#include "MurvanePlatform/Json/JsonCoding.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QSizeF>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace murvane {

enum class ImageScaling { aspectFill, aspectFit, fill, scaleProportionallyDown };

struct ImageTransition
{
    double fadeInDuration = 0;
    friend bool operator==(const ImageTransition &, const ImageTransition &) = default;
    static ImageTransition decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

struct ImageTransform
{
    struct RoundedCorners { double cornerRadius = 0; friend bool operator==(const RoundedCorners &, const RoundedCorners &) = default; };
    struct Resize { QSizeF size; ImageScaling scaling = ImageScaling::aspectFit; friend bool operator==(const Resize &, const Resize &) = default; };
    struct ResizeOnServer { QSizeF size; friend bool operator==(const ResizeOnServer &, const ResizeOnServer &) = default; };
    struct Tint { std::optional<QColor> color; friend bool operator==(const Tint &, const Tint &) = default; };
    struct ProcessGoogleFavicon { QString placeholderImageName; QString host; friend bool operator==(const ProcessGoogleFavicon &, const ProcessGoogleFavicon &) = default; };
    struct Circle { friend bool operator==(const Circle &, const Circle &) = default; };

    std::variant<RoundedCorners, Resize, ResizeOnServer, Tint, ProcessGoogleFavicon, Circle> value;

    friend bool operator==(const ImageTransform &, const ImageTransform &) = default;
    static ImageTransform decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

// An object that produces an image on demand; it can be written as data and rebuilt from it.
class ImageProvider
{
public:
    virtual ~ImageProvider() = default;
    // The module-qualified class name under which the kind is registered ("MurvaneUI.FileIconImageProvider").
    virtual QString className() const = 0;
    // Its own coded data; may throw.
    virtual QByteArray encodedData() const = 0;
    // Whether producing the image may block, so the display code should call loadImage() off the
    // GUI thread.
    virtual bool shouldLoadAsynchronously() const { return false; }
    // Produces the image on the calling thread (never a null result from a real provider); may block.
    virtual QImage loadImage() const { return {}; }

    using Factory = std::function<std::shared_ptr<ImageProvider>(const QByteArray &data)>;
    // Makes a kind findable by name; the factory gives nothing for data it rejects.
    static void registerKind(const QString &className, Factory factory);
};

// A loading pipeline, carried as an opaque handle.
class ImagePipeline
{
public:
    virtual ~ImagePipeline() = default;
};

struct ImageProviderCoder
{
    QString className;
    QByteArray data;

    explicit ImageProviderCoder(const ImageProvider &provider);
    ImageProviderCoder(QString className, QByteArray data) : className(std::move(className)), data(std::move(data)) {}
    // Rebuilds the provider; an unknown kind or rejected data is logged, reported and thrown.
    std::shared_ptr<ImageProvider> decodeImageProvider() const;

    static ImageProviderCoder decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

class MurvaneImageResourceError : public std::exception
{
public:
    enum class Kind { invalidData, invalidType };
    explicit MurvaneImageResourceError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override
    {
        return m_kind == Kind::invalidData ? "The image data is invalid." : "The image resource type is invalid.";
    }

private:
    Kind m_kind;
};

class MurvaneImageResource
{
public:
    enum class ResourceType { image, url, urlRequest, imageProvider, themedImage };

    struct Image
    {
        QImage image;
        QList<ImageTransform> transforms;
    };
    struct Remote
    {
        QList<ImageTransform> transforms;
        std::optional<QImage> placeholder;
        std::optional<QImage> fallback;
        std::optional<ImageTransition> transition;
        std::optional<QString> cacheKey;
        std::shared_ptr<ImagePipeline> imagePipeline;
    };
    struct Url : Remote { QUrl url; };
    struct UrlRequest : Remote { murvane::WebRequest request; }; // coded as a web request ("url", "method", "headers", "body")
    struct Provider
    {
        std::shared_ptr<ImageProvider> provider;
        std::optional<QImage> placeholder;
    };
    struct Themed
    {
        std::shared_ptr<const MurvaneImageResource> light;
        std::shared_ptr<const MurvaneImageResource> dark;
    };

    using Value = std::variant<Image, Url, UrlRequest, Provider, Themed>;

    MurvaneImageResource(Value value) : m_value(std::move(value)) {}
    template<typename Case>
        requires(!std::is_same_v<std::decay_t<Case>, Value> && std::is_constructible_v<Value, Case>)
    MurvaneImageResource(Case resource) : m_value(std::move(resource)) {}
    static MurvaneImageResource image(QImage image, QList<ImageTransform> transforms = {});
    static MurvaneImageResource url(QUrl url, QList<ImageTransform> transforms = {});
    static MurvaneImageResource themed(MurvaneImageResource light, MurvaneImageResource dark);

    const Value &value() const { return m_value; }
    ResourceType type() const { return ResourceType(m_value.index()); }

    // Equal when of the same case, whatever the payloads.
    friend bool operator==(const MurvaneImageResource &lhs, const MurvaneImageResource &rhs) { return lhs.type() == rhs.type(); }

    static MurvaneImageResource decode(const json::Decoder &decoder);
    QJsonValue encode() const;

private:
    Value m_value;
};

MURVANE_ENUM_TABLE(MurvaneImageResource::ResourceType, {MurvaneImageResource::ResourceType::image, "image"},
                   {MurvaneImageResource::ResourceType::url, "url"},
                   {MurvaneImageResource::ResourceType::urlRequest, "urlRequest"},
                   {MurvaneImageResource::ResourceType::imageProvider, "provider"},
                   {MurvaneImageResource::ResourceType::themedImage, "themed"})

inline size_t qHash(const MurvaneImageResource &resource, size_t seed = 0)
{
    return qHash(rawValue(resource.type()), seed);
}

} // namespace murvane
