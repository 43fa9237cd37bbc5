// Image resources: equality by case and the coded JSON form.
#include "MurvaneCore/ImageResource.h"
#include "MurvaneLog/MurvaneError.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Builds small images and JSON objects, passes them through the encoding and decoding of
// resources, and checks what survives. A sample image becomes base64 PNG text for hand-written
// JSON, while a whole resource can be encoded and read back in one step. The hand-written objects
// show which keys are required and which error a bad value raises; the round trips cover
// transforms, nesting and requests. Decoding a provider also needs a factory registered under its
// name beforehand.
QImage sample(QColor color)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The buffer writes straight into the byte array and has to be open for writing before the image
// is saved to it. The result has the same form as the "data" value of an image object.
QString base64Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Goes through the JSON value without turning it into text, so a difference afterwards comes from
// encoding or decoding the resource.
MurvaneImageResource roundTrip(const MurvaneImageResource &resource)
{
    return json::Decoder(resource.encode()).decode<MurvaneImageResource>();
}

MurvaneImageResource decoded(const QJsonObject &object)
{
    return json::Decoder(object).decode<MurvaneImageResource>();
}

// Keeps its data as plain bytes so that a test can compare them after a round trip. The class name
// has to equal the name given to registerKind, because decoding finds the factory by that name.
class TestProvider final : public ImageProvider
{
public:
    explicit TestProvider(QByteArray data) : m_data(std::move(data)) {}
    QString className() const override { return QStringLiteral("MurvaneUI.FileIconImageProvider"); }
    QByteArray encodedData() const override { return m_data; }
    QByteArray m_data;
};

// Two URL resources are equal even when their addresses differ, so equality can't be used to tell
// whether the picture changed. The hashes have to agree as well, or equal values would break
// hashed containers.
TEST(ImageResourceTest, EqualityLooksAtTheCaseOnly)
{
    const auto a = MurvaneImageResource::url(QUrl(QStringLiteral("https://a.example/x.png")));
    const auto b = MurvaneImageResource::url(QUrl(QStringLiteral("https://b.example/y.png")));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == MurvaneImageResource::image(sample(Qt::red)));
    MurvaneImageResource::UrlRequest request;
    // A URL and a URL request are separate cases, so they differ even though both describe
    // something remote.
    EXPECT_FALSE(a == MurvaneImageResource(request));
}

TEST(ImageResourceTest, DecodingUrlsAndImages)
{
    const auto url = decoded({{"type", "url"}, {"link", "https://a.example/x.png"}, {"transforms", QJsonArray()}});
    const auto &remote = std::get<MurvaneImageResource::Url>(url.value());
    EXPECT_EQ(remote.url, QUrl(QStringLiteral("https://a.example/x.png")));
    EXPECT_FALSE(remote.placeholder || remote.fallback || remote.transition || remote.cacheKey || remote.imagePipeline);
    // Without "transforms" a URL object is rejected, while the other optional parts may be absent,
    // as the object above shows.
    EXPECT_THROW(decoded({{"type", "url"}, {"link", "https://a.example/x.png"}}), json::DecodingError);

    // A transition that can't be read is dropped and the rest of the resource still decodes; the
    // placeholder that isn't base64 doesn't make decoding throw either.
    const auto withBadTransition = decoded({{"type", "url"}, {"link", "https://a.example"}, {"transforms", QJsonArray()},
                                            {"transition", QJsonObject{{"fade", 1}}}, {"placeholder", "not base64!"}});
    EXPECT_FALSE(std::get<MurvaneImageResource::Url>(withBadTransition.value()).transition);

    // Unlike a URL object, an image object may leave out "transforms" and then gets an empty list.
    const auto image = decoded({{"type", "image"}, {"data", base64Png(sample(Qt::blue))}});
    EXPECT_TRUE(std::get<MurvaneImageResource::Image>(image.value()).transforms.isEmpty());
    // The text is valid base64 but its bytes are no image, which raises the resource's own error;
    // an unknown type raises a decoding error instead.
    EXPECT_THROW(decoded({{"type", "image"}, {"data", QString::fromLatin1(QByteArray("nope").toBase64())}}), MurvaneImageResourceError);
    EXPECT_THROW(decoded({{"type", "gif"}}), json::DecodingError);
}

TEST(ImageResourceTest, WritingAndReadingBack)
{
    MurvaneImageResource::Url url;
    url.url = QUrl(QStringLiteral("https://a.example/x.png"));
    url.placeholder = sample(Qt::red);
    url.fallback = sample(Qt::green);
    url.transition = ImageTransition{0.3};
    url.cacheKey = QStringLiteral("k");
    url.imagePipeline = std::make_shared<ImagePipeline>();
    // The order matters below: index 1 is the tint with a colour and index 2 the tint without one.
    url.transforms = {ImageTransform{ImageTransform::Resize{QSizeF(20, 10), ImageScaling::fill}},
                      ImageTransform{ImageTransform::Tint{QColor(255, 128, 0)}}, ImageTransform{ImageTransform::Tint{}},
                      ImageTransform{ImageTransform::ProcessGoogleFavicon{QStringLiteral("globe"), QStringLiteral("example.com")}},
                      ImageTransform{ImageTransform::Circle{}}, ImageTransform{ImageTransform::RoundedCorners{4}}};
    const QJsonObject coded = MurvaneImageResource(url).encode().toObject();
    // Colours are written as red, green, blue and alpha in that order, so 255, 128, 0 with full
    // alpha becomes FF, 80, 00, FF.
    EXPECT_EQ(coded.value("transforms").toArray()[1].toObject().value("color").toString(), QStringLiteral("#FF8000FF"));
    EXPECT_FALSE(coded.value("transforms").toArray()[2].toObject().contains("color"));

    const auto back = std::get<MurvaneImageResource::Url>(roundTrip(url).value());
    ASSERT_TRUE(back.placeholder && back.fallback);
    EXPECT_EQ(back.placeholder->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(back.fallback->pixelColor(0, 0), QColor(Qt::green));
    // The pipeline is a live object and isn't carried through the JSON, so a reader has to supply
    // it again.
    EXPECT_FALSE(back.imagePipeline);
    EXPECT_EQ(back.transforms, url.transforms);
    EXPECT_EQ(back.transition, url.transition);

    // The light side is itself a themed resource, which makes encoding and decoding recurse into
    // both sides.
    const auto nested = MurvaneImageResource::themed(MurvaneImageResource::themed(MurvaneImageResource::url(url.url), MurvaneImageResource::image(sample(Qt::black))),
                                                     MurvaneImageResource::url(url.url));
    const auto nestedBack = roundTrip(nested);
    const auto &themed = std::get<MurvaneImageResource::Themed>(nestedBack.value());
    EXPECT_EQ(themed.light->type(), MurvaneImageResource::ResourceType::themedImage);
    EXPECT_EQ(std::get<MurvaneImageResource::Themed>(themed.light->value()).dark->type(), MurvaneImageResource::ResourceType::image);

    MurvaneImageResource::UrlRequest request;
    request.request.url = QUrl(QStringLiteral("https://api.example/img"));
    request.request.method = QStringLiteral("POST");
    request.request.headers.insert(QStringLiteral("Accept"), QStringLiteral("image/png"));
    request.request.body = QByteArray("{}");
    const auto requestBack = std::get<MurvaneImageResource::UrlRequest>(roundTrip(request).value());
    EXPECT_EQ(requestBack.request.method, QStringLiteral("POST"));
    EXPECT_EQ(requestBack.request.headers.value(QStringLiteral("Accept")), QStringLiteral("image/png"));
    EXPECT_EQ(requestBack.request.body, QByteArray("{}"));
}

TEST(ImageResourceTest, ScalingObjects)
{
    // The scaling mode is the single key of an object, with an empty object as its value, rather
    // than a plain string.
    const auto transform = [](QJsonObject scaling) {
        return json::Decoder(QJsonObject{{"type", "resize"}, {"size", QJsonArray{1, 2}}, {"scaling", scaling}}).decode<ImageTransform>();
    };
    EXPECT_EQ(std::get<ImageTransform::Resize>(transform({{"fill", QJsonObject()}}).value).scaling, ImageScaling::fill);
    // No key, two known keys and one unknown key end in the same message, so an unknown key
    // doesn't count as a found one.
    for (const QJsonObject &bad : {QJsonObject(), QJsonObject{{"fill", QJsonObject()}, {"aspectFit", QJsonObject()}}, QJsonObject{{"stretch", QJsonObject()}}}) {
        try {
            transform(bad);
            // FAIL returns from the test and throws nothing, so the catch below sees decoding
            // errors alone.
            FAIL();
        } catch (const json::DecodingError &error) {
            EXPECT_EQ(error.debugDescription(), QStringLiteral("Invalid number of keys found, expected one."));
        }
    }
}

TEST(ImageResourceTest, Providers)
{
    // Registration has to come before decoding. The factory may return null to refuse its data,
    // which the last check of this test relies on.
    ImageProvider::registerKind(QStringLiteral("MurvaneUI.FileIconImageProvider"), [](const QByteArray &data) -> std::shared_ptr<ImageProvider> {
        return data == "reject" ? nullptr : std::make_shared<TestProvider>(data);
    });
    MurvaneImageResource::Provider provider{std::make_shared<TestProvider>("icon:/a.pdf"), std::nullopt};
    const auto back = std::get<MurvaneImageResource::Provider>(roundTrip(provider).value());
    EXPECT_EQ(back.provider->encodedData(), QByteArray("icon:/a.pdf"));

    // No factory is registered under this name, so decoding fails with an error whose help text
    // describes the coder.
    const QJsonObject unknown{{"type", "provider"}, {"provider", ImageProviderCoder(QStringLiteral("Nope.Provider"), "x").encode()}};
    try {
        decoded(unknown);
        FAIL();
    } catch (const CommonError &error) {
        EXPECT_EQ(error.failureReason().redactedText(), QStringLiteral("Unable to decode image"));
        EXPECT_TRUE(error.helpAnchor()->redactedText().startsWith(QStringLiteral("Image provider coder: ")));
    }
    // A null provider from the factory becomes an error for the caller instead of being passed on.
    EXPECT_THROW(ImageProviderCoder(QStringLiteral("MurvaneUI.FileIconImageProvider"), "reject").decodeImageProvider(), CommonError);
}

TEST(ImageResourceTest, ColourTexts)
{
    EXPECT_EQ(hexRGBAString(QColor::fromRgbF(1, 0.5, 0, 1)), QStringLiteral("#FF8000FF"));
    // Surrounding spaces and a missing "#" are accepted, and without an alpha part the colour is
    // opaque. The short form doubles each digit, so f80 is read as ff8800, or 255, 136, 0. An
    // alpha of 0.5 becomes 128.
    const std::pair<const char *, QColor> cases[] = {
        {"#FF8000FF", QColor(255, 128, 0, 255)}, {" ff8000 ", QColor(255, 128, 0)}, {"#f80", QColor(255, 136, 0)},
        {"rgb(255, 0, 0)", QColor(255, 0, 0)}, {"rgba(0, 0, 255, 0.5)", QColor(0, 0, 255, 128)}, {"red", QColor(Qt::red)},
    };
    for (const auto &[text, color] : cases) {
        const auto parsed = colorFromText(QString::fromUtf8(text));
        ASSERT_TRUE(parsed) << text;
        // Comparing the packed 8-bit values avoids QColor's own equality, which also looks at the
        // colour spec and the finer 16-bit components.
        EXPECT_EQ(parsed->rgba(), color.rgba()) << text;
    }
    EXPECT_FALSE(colorFromText(QStringLiteral("not a colour")));
    // An unreadable colour doesn't reject the tint; it decodes as a tint with no colour.
    const auto tint = json::Decoder(QJsonObject{{"type", "tint"}, {"color", "???"}}).decode<ImageTransform>();
    EXPECT_FALSE(std::get<ImageTransform::Tint>(tint.value).color);
}

} // namespace
