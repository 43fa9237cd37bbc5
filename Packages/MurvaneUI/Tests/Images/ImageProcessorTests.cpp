// Image processors, the transform mapping and inline SVG data addresses.
#include "ImageTestSupport.h"

#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Images/ImageProcessors.h"
#include "MurvaneUI/Images/NamedImages.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvaneTestSupport/Printers.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Runs the processors over small pictures and judges the results by sampled pixels, point sizes
// and cache keys. An equal cache key means that a processor handed back the very image it was
// given, which pixels alone could not show. pixelAt takes points rather than pixels, so the checks
// hold at any device pixel ratio. The SVG tests then feed data addresses first to loadSVGData
// directly and then to CustomDataLoader, with RecordingLoader behind it counting the requests that
// are passed on. Both SVG tests read their results right after the call, so the callbacks have to
// run before it returns.
TEST(ImageProcessorsTest, CircleCutsTheCentredSquare)
{
    // The centred 30 × 30 square starts at x = (40 − 30) / 2 = 5, so columns 0 to 4 are exactly
    // the part cut away on the left.
    QImage image = solidImage(QSize(40, 30), Qt::blue);
    // A red band on the left that the centred square leaves out.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelColor(x, y, Qt::red);
    const auto circle = ImageProcessor(ImageProcessors::Circle{}).process(image);
    ASSERT_TRUE(circle);
    EXPECT_EQ(NSImage::pointSize(*circle), QSizeF(30, 30));
    EXPECT_EQ(pixelAt(*circle, 15, 15), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(*circle, 0.5, 0.5).alpha(), 0); // outside the oval
    // The point is 13.5 from the centre and so inside the oval of radius 15. It shows source
    // column 6, which is blue; squeezing the whole width into 30 points would show column 2, which
    // is red.
    EXPECT_EQ(pixelAt(*circle, 1.5, 15).red(), 0); // the left band was cut off
    saveRendered(*circle, QStringLiteral("processor-circle"));
    // A null image has nothing to cut, so the result is an empty optional instead of an empty
    // picture.
    EXPECT_FALSE(ImageProcessor(ImageProcessors::Circle{}).process(QImage()));
}

TEST(ImageProcessorsTest, RoundedCornersClearTheCorners)
{
    const auto rounded = ImageProcessor(ImageProcessors::RoundedCorners{8}).process(solidImage(QSize(32, 32), Qt::green));
    ASSERT_TRUE(rounded);
    // The arc's centre is (8, 8), and this point lies about 10.6 away from it, beyond the radius
    // of 8. The middle of the top edge, sampled below, is out of reach of both corner arcs and
    // must stay filled.
    EXPECT_EQ(pixelAt(*rounded, 0.5, 0.5).alpha(), 0);
    EXPECT_EQ(pixelAt(*rounded, 16, 16), QColor(Qt::green));
    EXPECT_EQ(pixelAt(*rounded, 16, 0.5), QColor(Qt::green));
}

TEST(ImageProcessorsTest, ResizingFollowsTheScaling)
{
    const QImage wide = solidImage(QSize(200, 100), Qt::red);
    struct Case
    {
        ImageScaling scaling;
        QSizeF target;
        QPointF inside;
        // A negative x marks a scaling that covers the whole target, so there is no empty point to
        // sample.
        QPointF outside;
    };
    // aspectFit of 200 × 100 into 50 × 50 draws 50 × 25 at (0, 12.5).
    const Case cases[] = {
            {ImageScaling::aspectFit, QSizeF(50, 50), QPointF(25, 25), QPointF(25, 5)},
            {ImageScaling::scaleProportionallyDown, QSizeF(50, 50), QPointF(25, 25), QPointF(25, 45)},
            {ImageScaling::fill, QSizeF(50, 50), QPointF(25, 2), QPointF(-1, -1)},
            {ImageScaling::aspectFill, QSizeF(50, 50), QPointF(1, 1), QPointF(-1, -1)},
    };
    // For aspectFill the scale is the larger of 50 / 200 and 50 / 100, so the picture is drawn 100
    // × 50 and cut to 50 × 50. That is why even the point (1, 1) is red there.
    for (const Case &c : cases) {
        const auto result = ImageProcessor(ImageProcessors::MurvaneResizing{c.target, c.scaling}).process(wide);
        ASSERT_TRUE(result);
        // The result has the target size even where the picture covers only part of it; the rest
        // is transparent.
        EXPECT_EQ(NSImage::pointSize(*result), c.target) << int(c.scaling);
        EXPECT_EQ(pixelAt(*result, c.inside.x(), c.inside.y()), QColor(Qt::red)) << int(c.scaling);
        if (c.outside.x() >= 0) {
            EXPECT_EQ(pixelAt(*result, c.outside.x(), c.outside.y()).alpha(), 0) << int(c.scaling);
        }
    }
}

TEST(ImageProcessorsTest, ResizingReturnsTheSameImageWhereNothingChanges)
{
    QImage image = solidImage(QSize(20, 20), Qt::red);
    NSImage::setTemplate(image, true);
    const auto same = ImageProcessor(ImageProcessors::MurvaneResizing{QSizeF(20, 20), ImageScaling::fill}).process(image);
    EXPECT_EQ(same->cacheKey(), image.cacheKey());
    // Scaling down never enlarges: a 20 × 20 picture with a 40 × 40 target comes back as it is,
    // without transparent padding.
    const auto larger = ImageProcessor(ImageProcessors::MurvaneResizing{QSizeF(40, 40), ImageScaling::scaleProportionallyDown}).process(image);
    EXPECT_EQ(larger->cacheKey(), image.cacheKey());
    const auto smaller = ImageProcessor(ImageProcessors::MurvaneResizing{QSizeF(10, 10), ImageScaling::fill}).process(image);
    EXPECT_EQ(NSImage::pointSize(*smaller), QSizeF(10, 10));
    // This resize makes a new image, so the template flag has to be carried over to it explicitly.
    EXPECT_TRUE(NSImage::isTemplate(*smaller));
}

TEST(ImageProcessorsTest, FaviconsOfSixteenPointsBecomeThePlaceholder)
{
    const ImageProcessor processor(ImageProcessors::GoogleFaviconProcessor{QStringLiteral("globe-01-16"), QStringLiteral("example.com")});
    const QImage placeholder = NSImage::named(NSImage::MurvaneName("globe-01-16"));
    // Guards the comparisons below: null images all have cache key 0, so a missing placeholder
    // could match another null result.
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(processor.process(solidImage(QSize(16, 16), Qt::red))->cacheKey(), placeholder.cacheKey());
    // One point above the limit is enough for the fetched icon to be kept.
    const QImage large = solidImage(QSize(17, 17), Qt::red);
    EXPECT_EQ(processor.process(large)->cacheKey(), large.cacheKey());
    EXPECT_EQ(processor.process(placeholder)->cacheKey(), placeholder.cacheKey());
}

TEST(ImageProcessorsTest, IdentifiersAndIdentities)
{
    const QString prefix = QStringLiteral("com.murvane.macos/imagePipeline/");
    EXPECT_EQ(ImageProcessor(ImageProcessors::RoundedCorners{8}).identifier(), prefix + QStringLiteral("roundedCorners?radius=8.0"));
    EXPECT_EQ(ImageProcessor(ImageProcessors::MurvaneResizing{QSizeF(64, 64), ImageScaling::fill}).identifier(),
              prefix + QStringLiteral("resize?size=(64.0, 64.0)"));
    const ImageProcessor red(ImageProcessors::Tint{QColor(Qt::red)});
    const ImageProcessor blue(ImageProcessors::Tint{QColor(Qt::blue)});
    // The identifier leaves out the colour, so it cannot tell two tints apart. Equality and the
    // hash have to take the colour in, or a container keyed by processors would mix up red and
    // blue results.
    EXPECT_EQ(red.identifier(), blue.identifier());
    EXPECT_NE(red, blue);
    EXPECT_NE(qHash(red), qHash(blue));
    const ImageProcessor fit(ImageProcessors::MurvaneResizing{QSizeF(8, 8), ImageScaling::aspectFit});
    const ImageProcessor fill(ImageProcessors::MurvaneResizing{QSizeF(8, 8), ImageScaling::aspectFill});
    // The scaling is missing from the identifier in the same way; identityKey is what separates
    // the two resizes.
    EXPECT_EQ(fit.identifier(), fill.identifier());
    EXPECT_NE(fit.identityKey(), fill.identityKey());
    EXPECT_EQ(ImageProcessor(ImageProcessors::Circle{}), ImageProcessor(ImageProcessors::Circle{}));
    // A server-side resize becomes a stretching local resize to the same size.
    EXPECT_EQ(ImageTransforms::processor(ImageTransform{ImageTransform::ResizeOnServer{QSizeF(32, 32)}}),
              ImageProcessor(ImageProcessors::MurvaneResizing{QSizeF(32, 32), ImageScaling::fill}));
}

TEST(ImageProcessorsTest, TintKeepsShapesAndClearsTheTemplateFlag)
{
    QImage shape = solidImage(QSize(10, 10), Qt::transparent);
    for (int x = 2; x < 8; ++x)
        shape.setPixelColor(x, 5, Qt::black);
    NSImage::setTemplate(shape, true);
    // A tint without a colour changes nothing and returns its input.
    EXPECT_EQ(ImageProcessor(ImageProcessors::Tint{}).process(shape)->cacheKey(), shape.cacheKey());
    // The colour goes only where the shape is opaque: (4, 5) lies on the black line from x = 2 to
    // 7, while (4, 2) is transparent and stays so.
    const QImage tinted = ImageDisplay::applyTransforms(shape, {ImageTransform{ImageTransform::Tint{QColor(Qt::red)}}});
    EXPECT_EQ(pixelAt(tinted, 4, 5), QColor(Qt::red));
    EXPECT_EQ(pixelAt(tinted, 4, 2).alpha(), 0);
    EXPECT_FALSE(NSImage::isTemplate(tinted));
    // Rounding leaves the picture's role as a template alone, unlike the tint, which gives it a
    // colour of its own.
    const QImage rounded = ImageDisplay::applyTransforms(shape, {ImageTransform{ImageTransform::RoundedCorners{2}}});
    EXPECT_TRUE(NSImage::isTemplate(rounded));
}

struct SvgCase
{
    const char *address;
    const char *expected; // nothing: refused
};

TEST(InlineSvgTest, DataAddressesAreSplitAsDataAddresses)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    const QByteArray base64 = "data:image/svg+xml;base64," + svg.toBase64();
    const QByteArray base64WithCharset = "data:image/svg+xml;charset=utf-8;base64," + svg.toBase64();
    // The table stores bare pointers, so the byte arrays above must outlive it. The style sheet
    // case has ";" and ":" after the comma, which shows that parameters are looked for only before
    // the comma. An address that leaves no bytes after decoding is refused.
    const SvgCase cases[] = {
            {base64.constData(), "<svg xmlns='http://www.w3.org/2000/svg'/>"},
            {base64WithCharset.constData(), "<svg xmlns='http://www.w3.org/2000/svg'/>"},
            {"data:image/svg+xml,%3Csvg%20xmlns='http://www.w3.org/2000/svg'/%3E", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
            {"data:image/svg+xml;charset=utf-8,%3Csvg%3E%3Cstyle%3Ea%7Bb:c;d:e%7D%3C/style%3E%3C/svg%3E", "<svg><style>a{b:c;d:e}</style></svg>"},
            // "base64" must be the last parameter; here it is text.
            {"data:image/svg+xml;base64;charset=utf-8,%3Csvg/%3E", "<svg/>"},
            {"data:image/svg+xml,", nullptr},
            {"data:image/svg+xml;base64,", nullptr},
            {"data:image/svg+xml;base64,***", nullptr},
            {"data:image/png;base64,iVBORw0KGgo=", nullptr},
            {"https://example.com/a.svg", nullptr},
    };
    for (const SvgCase &c : cases) {
        // Stays empty unless the callback runs, which separates a refusal from data that was
        // delivered.
        std::optional<QByteArray> received;
        QString mimeType;
        try {
            loadSVGData(QUrl(QString::fromLatin1(c.address)), [&](const QByteArray &data, const UrlResponse &response) {
                received = data;
                mimeType = response.mimeType;
            });
        } catch (const CommonError &error) {
            // If the refusal is thrown, it must carry this reason; the checks after the block
            // decide whether data was due.
            EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("URL is not valid SVG data")) << c.address;
        }
        if (c.expected) {
            ASSERT_TRUE(received) << c.address;
            EXPECT_EQ(*received, QByteArray(c.expected)) << c.address;
            EXPECT_EQ(mimeType, QStringLiteral("image/svg+xml"));
        } else {
            EXPECT_FALSE(received) << c.address;
        }
    }
}

// Stands in for the network: it completes at once without an error and without sending data, and
// counts the calls. Nothing is left running, so the returned cancellable has no work to do.
class RecordingLoader final : public ImageDataLoader
{
public:
    AnyCancellable loadData(const WebRequest &, DidReceiveData, Completion completion) override
    {
        ++calls;
        completion(nullptr);
        return AnyCancellable([] {});
    }
    int calls = 0;
};

TEST(InlineSvgTest, TheLoaderServesOnlyInlineSvg)
{
    // Held here as well as by the loader, so that the count can still be read after the requests.
    auto fallback = std::make_shared<RecordingLoader>();
    CustomDataLoader loader(fallback);
    // Sends one request and returns the error it completed with, where null means success. The
    // locals are captured by reference and the cancellable is dropped at once, so completion has
    // to come before loadData returns.
    auto load = [&](const QString &address) {
        WebRequest request;
        request.url = QUrl(address);
        ErrorPtr error;
        bool completed = false;
        static_cast<void>(loader.loadData(request, [](const QByteArray &, const UrlResponse &) {}, [&](ErrorPtr e) {
            completed = true;
            error = e;
        }));
        EXPECT_TRUE(completed);
        return error;
    };
    EXPECT_EQ(load(QStringLiteral("data:image/svg+xml,%3Csvg/%3E")), nullptr);
    EXPECT_NE(load(QStringLiteral("data:image/svg+xml,")), nullptr);
    // Still zero after the empty SVG address: a faulty inline SVG fails in the loader itself and
    // is not retried through the fallback.
    EXPECT_EQ(fallback->calls, 0);
    // Being a data address is not enough; any type other than SVG goes to the fallback, just as a
    // web address does.
    static_cast<void>(load(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")));
    static_cast<void>(load(QStringLiteral("https://example.com/a.svg")));
    EXPECT_EQ(fallback->calls, 2);
}

} // namespace
