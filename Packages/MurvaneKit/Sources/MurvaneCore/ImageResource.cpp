// Image resources and their coded form.
#include "MurvaneCore/ImageResource.h"

#include "MurvaneExtensions/ColorCss.h"
#include "MurvaneLog/Log.h"

#include <QBuffer>
#include <QRegularExpression>

#include <cmath>
#include <mutex>

namespace murvane {

namespace imageresource_detail {
// Converts image resources, their transforms, transitions and providers to and from JSON.
// Resources and transforms are variants: encode visits the held alternative and writes a "type"
// string, and decode picks its branch by that same string. Themed resources nest two complete
// resources, so both directions recurse. Providers are rebuilt through a process-wide table from
// class name to factory, guarded by this mutex, and a kind has to be registered before data naming
// it can be decoded. A resource's main content is read strictly, while placeholder and fallback
// images are optional extras whose decoding errors are dropped.
std::mutex kindsMutex;
// Being a local static, the table is created on first use, so a registration made during static
// initialisation finds it ready. The function takes no lock itself: callers must hold kindsMutex
// while they use the reference.
QHash<QString, ImageProvider::Factory> &kinds()
{
    static QHash<QString, ImageProvider::Factory> table;
    return table;
}

// Images are written as PNG bytes (Base64 in JSON); any image format Qt reads is accepted back.
std::optional<QByteArray> imageBytes(const QImage &image)
{
    // A null image has no PNG form. Returning nothing lets the caller choose the outcome: putImage
    // leaves the key out, and a resource's main image is written as null.
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> bytesOf(const json::Decoder &decoder, const QString &key)
{
    const auto text = decoder.optional<QString>(key);
    if (!text)
        return std::nullopt;
    // By default Qt skips characters that are not Base64; this option makes them fail the
    // decoding, so damaged text is reported instead of yielding altered bytes.
    auto result = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Absent text has already returned nothing above, so only text that is present but malformed
    // is an error. The dereference below relies on this call not returning.
    if (!result)
        decoder.nested(key).throwDataCorrupted(QStringLiteral("Encountered Data is not valid Base64."));
    return *result;
}

// A lenient image: missing, null, unreadable bytes or bytes that form no image give nothing.
std::optional<QImage> lenientImage(const json::Decoder &decoder, const QString &key)
{
    try {
        const auto bytes = bytesOf(decoder, key);
        if (!bytes)
            return std::nullopt;
        QImage image = QImage::fromData(*bytes);
        return image.isNull() ? std::nullopt : std::optional(image);
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
}

void putImage(QJsonObject &object, const QString &key, const std::optional<QImage> &image)
{
    if (!image)
        return;
    // An image that cannot be coded is left out, and lenientImage reads a missing key as no image.
    if (const auto bytes = imageBytes(*image))
        object.insert(key, QString::fromLatin1(bytes->toBase64()));
}

QJsonArray sizeArray(const QSizeF &size)
{
    // Width comes first: 32 by 16 is written as [32, 16], the order in which sizeOf reads it back.
    return QJsonArray{size.width(), size.height()};
}

QSizeF sizeOf(const json::Decoder &decoder, const QString &key)
{
    const json::Decoder child = decoder.nested(key);
    // Called only for its check, with the result discarded, so a missing key is dealt with before
    // the array's elements are examined.
    if (!decoder.contains(key))
        decoder.required<QJsonValue>(key);
    const QList<json::Decoder> elements = child.elements();
    // Exactly two elements are accepted; [10] and [10, 20, 30] are both rejected.
    if (elements.size() != 2)
        child.throwDataCorrupted(QStringLiteral("Expected two numbers, width and height."));
    return {elements[0].decode<double>(), elements[1].decode<double>()};
}

QString scalingName(ImageScaling scaling)
{
    // These names are the JSON keys that scalingOf searches for, so changing one makes data
    // already written with it unreadable.
    switch (scaling) {
    case ImageScaling::aspectFill: return QStringLiteral("aspectFill");
    case ImageScaling::aspectFit: return QStringLiteral("aspectFit");
    case ImageScaling::fill: return QStringLiteral("fill");
    case ImageScaling::scaleProportionallyDown: return QStringLiteral("scaleProportionallyDown");
    }
    return {};
}

ImageScaling scalingOf(const json::Decoder &decoder)
{
    const QStringList keys = decoder.keys();
    std::optional<ImageScaling> found;
    int known = 0;
    for (ImageScaling scaling : {ImageScaling::aspectFill, ImageScaling::aspectFit, ImageScaling::fill, ImageScaling::scaleProportionallyDown}) {
        if (keys.contains(scalingName(scaling))) {
            found = scaling;
            ++known;
        }
    }
    // Both tests are needed. {"fill": {}, "aspectFit": {}} fails on the key count, and {"other":
    // {}} has one key but none that is known. Once both pass, found is set and can be
    // dereferenced. The value under the key is not looked at.
    if (keys.size() != 1 || known != 1)
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, decoder.codingPath(),
                                  QStringLiteral("Invalid number of keys found, expected one."));
    return *found;
}

QList<ImageTransform> transformsOf(const json::Decoder &decoder)
{
    return decoder.nested(QStringLiteral("transforms")).decodeArray<ImageTransform>();
}

void readRemote(const json::Decoder &decoder, MurvaneImageResource::Remote &remote)
{
    // Remote resources insist on this key, unlike plain images, where decode skips missing or null
    // transforms. The returned value is discarded.
    decoder.required<QJsonValue>(QStringLiteral("transforms"));
    remote.transforms = transformsOf(decoder);
    remote.transition = decoder.lenient<ImageTransition>(QStringLiteral("transition"));
    remote.cacheKey = decoder.lenient<QString>(QStringLiteral("cacheKey"));
}

void readRemoteImages(const json::Decoder &decoder, MurvaneImageResource::Remote &remote)
{
    // Read apart from readRemote so that decode can take the link or request in between. Bad image
    // data here leaves the field empty and does not fail the resource.
    remote.placeholder = lenientImage(decoder, QStringLiteral("placeholder"));
    remote.fallback = lenientImage(decoder, QStringLiteral("fallback"));
}

void writeRemote(QJsonObject &object, const MurvaneImageResource::Remote &remote)
{
    json::put(object, QStringLiteral("transforms"), remote.transforms);
    // A missing transition is written as an explicit null, whereas missing images leave no key at
    // all.
    object.insert(QStringLiteral("transition"), remote.transition ? remote.transition->encode() : QJsonValue(QJsonValue::Null));
    json::put(object, QStringLiteral("cacheKey"), remote.cacheKey);
    putImage(object, QStringLiteral("placeholder"), remote.placeholder);
    putImage(object, QStringLiteral("fallback"), remote.fallback);
}

QString describe(const ImageProviderCoder &coder)
{
    // Gives the payload's size, not its contents, since the text ends up in a logged error
    // message.
    return QStringLiteral("ImageProviderCoder(className: \"%1\", data: %2 bytes)").arg(coder.className).arg(coder.data.size());
}
} // namespace imageresource_detail

// ---- Transitions and transforms --------------------------------------------------------------------

ImageTransition ImageTransition::decode(const json::Decoder &decoder)
{
    // The duration is mandatory; a transition without it is a decoding error, which callers that
    // read transitions leniently have to absorb.
    return {decoder.required<double>(QStringLiteral("fadeInDuration"))};
}

QJsonValue ImageTransition::encode() const
{
    return QJsonObject{{QStringLiteral("fadeInDuration"), fadeInDuration}};
}

ImageTransform ImageTransform::decode(const json::Decoder &decoder)
{
    using namespace imageresource_detail;
    const QString type = decoder.required<QString>(QStringLiteral("type"));
    if (type == QLatin1String("makeCircle"))
        return {Circle{}};
    if (type == QLatin1String("roundCorners"))
        return {RoundedCorners{decoder.required<double>(QStringLiteral("cornerRadius"))}};
    if (type == QLatin1String("resize")) {
        const QSizeF size = sizeOf(decoder, QStringLiteral("size"));
        // Checks that an object is present under the key before scalingOf goes through its keys.
        decoder.required<QJsonObject>(QStringLiteral("scaling"));
        return {Resize{size, scalingOf(decoder.nested(QStringLiteral("scaling")))}};
    }
    if (type == QLatin1String("resizeOnServer"))
        return {ResizeOnServer{sizeOf(decoder, QStringLiteral("size"))}};
    if (type == QLatin1String("tint")) {
        const auto text = decoder.optional<QString>(QStringLiteral("color"));
        // A missing colour gives a tint without one, not an error, which matches encode leaving
        // the key out when no colour is set.
        return {Tint{text ? NSColor::fromString(*text) : std::nullopt}};
    }
    if (type == QLatin1String("googleFaviconProcessor"))
        return {ProcessGoogleFavicon{decoder.required<QString>(QStringLiteral("placeholderImageName")),
                                     decoder.required<QString>(QStringLiteral("host"))}};
    // An unrecognised tag is an error, raised on the "type" key. No return follows, so the
    // function depends on this call throwing.
    decoder.nested(QStringLiteral("type")).throwDataCorrupted(QStringLiteral("Cannot initialize TransformType from invalid String value %1").arg(type));
}

QJsonValue ImageTransform::encode() const
{
    using namespace imageresource_detail;
    QJsonObject object;
    // A new alternative in the variant needs its own branch here and a matching tag in decode: the
    // chain has no final else, so without one it would compile and produce an empty object.
    std::visit(
        [&](const auto &transform) {
            using T = std::decay_t<decltype(transform)>;
            if constexpr (std::is_same_v<T, Circle>) {
                object.insert(QStringLiteral("type"), QStringLiteral("makeCircle"));
            } else if constexpr (std::is_same_v<T, RoundedCorners>) {
                object.insert(QStringLiteral("type"), QStringLiteral("roundCorners"));
                object.insert(QStringLiteral("cornerRadius"), transform.cornerRadius);
            } else if constexpr (std::is_same_v<T, Resize>) {
                object.insert(QStringLiteral("type"), QStringLiteral("resize"));
                object.insert(QStringLiteral("size"), sizeArray(transform.size));
                // The scaling is an object whose single key is the name, such as {"aspectFit":
                // {}}, which is the shape scalingOf demands.
                object.insert(QStringLiteral("scaling"), QJsonObject{{scalingName(transform.scaling), QJsonObject()}});
            } else if constexpr (std::is_same_v<T, ResizeOnServer>) {
                object.insert(QStringLiteral("type"), QStringLiteral("resizeOnServer"));
                object.insert(QStringLiteral("size"), sizeArray(transform.size));
            } else if constexpr (std::is_same_v<T, Tint>) {
                object.insert(QStringLiteral("type"), QStringLiteral("tint"));
                if (transform.color)
                    object.insert(QStringLiteral("color"), NSColor::hexStringWithAlpha(*transform.color));
            } else if constexpr (std::is_same_v<T, ProcessGoogleFavicon>) {
                object.insert(QStringLiteral("type"), QStringLiteral("googleFaviconProcessor"));
                object.insert(QStringLiteral("placeholderImageName"), transform.placeholderImageName);
                object.insert(QStringLiteral("host"), transform.host);
            }
        },
        value);
    return object;
}

// ---- Requests and providers ------------------------------------------------------------------------

void ImageProvider::registerKind(const QString &className, Factory factory)
{
    std::lock_guard lock(imageresource_detail::kindsMutex);
    // Registering a class name again replaces its earlier factory.
    imageresource_detail::kinds().insert(className, std::move(factory));
}

// Captures the name and the encoded bytes at construction, so decoding needs only these two. The
// name has to equal the one given to registerKind, or the lookup finds no factory.
ImageProviderCoder::ImageProviderCoder(const ImageProvider &provider)
    : className(provider.className())
    , data(provider.encodedData())
{
}

std::shared_ptr<ImageProvider> ImageProviderCoder::decodeImageProvider() const
{
    ImageProvider::Factory factory;
    {
        // The lock covers just the lookup. The factory is copied out and run after the release, so
        // one that itself registers or decodes a provider does not block on this non-recursive
        // mutex.
        std::lock_guard lock(imageresource_detail::kindsMutex);
        // For an unknown name, value() returns a default-constructed Factory and adds nothing to
        // the table.
        factory = imageresource_detail::kinds().value(className);
    }
    // An unregistered name and a factory that returns null end in the same error, so a provider
    // returned from here is never null.
    if (factory) {
        if (auto provider = factory(data))
            return provider;
    }
    throw Log::error(CommonError("Unable to decode image",
                                 {.helpAnchor = Log::message("Image provider coder: ", imageresource_detail::describe(*this)),
                                  .recoverySuggestion = Log::Message("Ensure the class name is added to ImageProviderTypes array")}),
                     Log::Submission{QStringLiteral("kit"), QStringLiteral("image"), QStringLiteral("imageProvider"),
                                     QStringLiteral("coder"), QStringLiteral("decode")});
}

ImageProviderCoder ImageProviderCoder::decode(const json::Decoder &decoder)
{
    const QString className = decoder.required<QString>(QStringLiteral("className"));
    // Makes sure the text is present, because the next line dereferences the optional that bytesOf
    // leaves empty for an absent value.
    decoder.required<QString>(QStringLiteral("data"));
    return {className, *imageresource_detail::bytesOf(decoder, QStringLiteral("data"))};
}

QJsonValue ImageProviderCoder::encode() const
{
    return QJsonObject{{QStringLiteral("className"), className}, {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}};
}

// ---- Resources -------------------------------------------------------------------------------------

MurvaneImageResource MurvaneImageResource::image(QImage image, QList<ImageTransform> transforms)
{
    return Image{std::move(image), std::move(transforms)};
}

MurvaneImageResource MurvaneImageResource::url(QUrl url, QList<ImageTransform> transforms)
{
    // Only the address and transforms are set; the other fields shared by remote resources, such
    // as the placeholder and cache key, keep their defaults.
    Url resource;
    resource.url = std::move(url);
    resource.transforms = std::move(transforms);
    return resource;
}

MurvaneImageResource MurvaneImageResource::themed(MurvaneImageResource light, MurvaneImageResource dark)
{
    // A resource cannot contain itself by value, so the two halves are held through pointers. They
    // are const, so copies of a themed resource can share them without one changing the other.
    return Themed{std::make_shared<const MurvaneImageResource>(std::move(light)), std::make_shared<const MurvaneImageResource>(std::move(dark))};
}

QString MurvaneImageResource::rawValue(ResourceType type)
{
    // Both decode and encode take their tags from here, which keeps them in step. Two tags differ
    // from their enumerators: imageProvider is "provider" and themedImage is "themed".
    switch (type) {
    case ResourceType::image: return QStringLiteral("image");
    case ResourceType::url: return QStringLiteral("url");
    case ResourceType::urlRequest: return QStringLiteral("urlRequest");
    case ResourceType::imageProvider: return QStringLiteral("provider");
    case ResourceType::themedImage: return QStringLiteral("themed");
    }
    return {};
}

MurvaneImageResource MurvaneImageResource::decode(const json::Decoder &decoder)
{
    using namespace imageresource_detail;
    const QString type = decoder.required<QString>(QStringLiteral("type"));
    if (type == rawValue(ResourceType::image)) {
        Image resource;
        // Transforms may be missing or null for a plain image, which leaves the list at its
        // default.
        if (decoder.contains(QStringLiteral("transforms")) && !decoder.nested(QStringLiteral("transforms")).isNull())
            resource.transforms = transformsOf(decoder);
        decoder.required<QString>(QStringLiteral("data"));
        resource.image = QImage::fromData(*bytesOf(decoder, QStringLiteral("data")));
        // Valid Base64 can still hold bytes that form no image. For the main image this is fatal
        // and has its own error type, while lenientImage treats the same case as no image.
        if (resource.image.isNull())
            throw MurvaneImageResourceError(MurvaneImageResourceError::Kind::invalidData);
        return resource;
    }
    if (type == rawValue(ResourceType::url)) {
        Url resource;
        readRemote(decoder, resource);
        resource.url = decoder.required<QUrl>(QStringLiteral("link"));
        readRemoteImages(decoder, resource);
        return resource;
    }
    if (type == rawValue(ResourceType::urlRequest)) {
        UrlRequest resource;
        readRemote(decoder, resource);
        resource.request = decoder.required<murvane::WebRequest>(QStringLiteral("request"));
        readRemoteImages(decoder, resource);
        return resource;
    }
    if (type == rawValue(ResourceType::imageProvider)) {
        Provider resource;
        // Fails if the coded provider is malformed, and also if its class name has no registered
        // factory.
        resource.provider = decoder.required<ImageProviderCoder>(QStringLiteral("provider")).decodeImageProvider();
        resource.placeholder = lenientImage(decoder, QStringLiteral("placeholder"));
        return resource;
    }
    if (type == rawValue(ResourceType::themedImage)) {
        // Each half is a complete tagged resource and may be themed itself. C++ does not fix the
        // order in which the two arguments are evaluated, so when both are bad, either error may
        // surface.
        return themed(decoder.required<MurvaneImageResource>(QStringLiteral("lightResource")),
                      decoder.required<MurvaneImageResource>(QStringLiteral("darkResource")));
    }
    decoder.nested(QStringLiteral("type")).throwDataCorrupted(QStringLiteral("Cannot initialize ResourceType from invalid String value %1").arg(type));
}

QJsonValue MurvaneImageResource::encode() const
{
    using namespace imageresource_detail;
    QJsonObject object;
    object.insert(QStringLiteral("type"), rawValue(type()));
    std::visit(
        [&](const auto &resource) {
            using T = std::decay_t<decltype(resource)>;
            if constexpr (std::is_same_v<T, Image>) {
                const auto bytes = imageBytes(resource.image);
                // The key stays, with null as its value, when the image cannot be coded.
                object.insert(QStringLiteral("data"), bytes ? QJsonValue(QString::fromLatin1(bytes->toBase64())) : QJsonValue(QJsonValue::Null));
                json::put(object, QStringLiteral("transforms"), resource.transforms);
                object.insert(QStringLiteral("transition"), QJsonValue(QJsonValue::Null));
            } else if constexpr (std::is_same_v<T, Url>) {
                object.insert(QStringLiteral("link"), resource.url.toString(QUrl::FullyEncoded));
                writeRemote(object, resource);
            } else if constexpr (std::is_same_v<T, UrlRequest>) {
                object.insert(QStringLiteral("request"), resource.request.encode());
                writeRemote(object, resource);
            } else if constexpr (std::is_same_v<T, Provider>) {
                // The provider is dereferenced, so it must not be null; decodeImageProvider
                // guarantees that for decoded resources.
                object.insert(QStringLiteral("provider"), ImageProviderCoder(*resource.provider).encode());
                // The empty transforms and null transition are written for providers too, though
                // the provider branch of decode reads neither.
                object.insert(QStringLiteral("transforms"), QJsonArray());
                object.insert(QStringLiteral("transition"), QJsonValue(QJsonValue::Null));
                putImage(object, QStringLiteral("placeholder"), resource.placeholder);
            } else if constexpr (std::is_same_v<T, Themed>) {
                // Recurses into each half, so both pointers must be set, as themed() does.
                object.insert(QStringLiteral("lightResource"), resource.light->encode());
                object.insert(QStringLiteral("darkResource"), resource.dark->encode());
            }
        },
        m_value);
    return object;
}

} // namespace murvane
