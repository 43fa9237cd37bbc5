// Remote images on views against a loopback server: good, slow, oversized, cut-off and non-image
// answers, caches, cancellation and views destroyed while their image loads.
#include "MurvaneTestSupport/HangGuard.h"
#include "ImageTestSupport.h"
#include "ViewsTestFixture.h"

#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneTestSupport/HttpServer.h"
#include "MurvaneTestSupport/Printers.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Brings images from a loopback HTTP server onto labels and buttons and checks what the view shows
// and what its completion is told. Most tests register an answer, set a resource for that address
// on a view, wait, then read pixels or the recorded outcome. The server's request count tells a
// cached image from a fresh download. Some tests call the pipeline directly, to check decoding and
// the memory bound. The last fixture repeats the load with a fade-in, on a clock that the test
// advances by hand.
HttpReply imageReply(const QByteArray &bytes, const QByteArray &type = "image/png")
{
    return HttpReply().withBody(bytes).withHeader("Content-Type", type);
}

class ImageLoading : public testing::Test
{
protected:
    ImageLoading()
    {
        // The view's size becomes part of the cache key, so a second view must have the same size
        // to share a cached image.
        label.resize(32, 20);
        // Magenta is a colour no answer in these tests contains, so seeing it proves that the
        // failure image was shown.
        failure = solidImage(QSize(4, 4), Qt::magenta);
    }

    MurvaneImageResource remote(const QString &path, std::optional<QImage> fallback = std::nullopt,
                                std::optional<QImage> placeholder = std::nullopt)
    {
        MurvaneImageResource::Url url;
        url.url = server.url(path);
        url.fallback = std::move(fallback);
        url.placeholder = std::move(placeholder);
        return MurvaneImageResource(url);
    }

    // Waits until the completion reported a real (not standing-in) image or a fallback.
    struct Outcome
    {
        // Zero means that nothing was reported; the other two fields hold the latest call only.
        int calls = 0;
        std::optional<QImage> image;
        bool isPlaceholder = false;
    };
    // The returned completion keeps a reference, so the outcome must live as long as the load can
    // still report.
    ImageDisplayCompletion record(Outcome &outcome)
    {
        return [&outcome](const std::optional<QImage> &image, bool isPlaceholder) {
            ++outcome.calls;
            outcome.image = image;
            outcome.isPlaceholder = isPlaceholder;
        };
    }

    // Declared before the pipeline, which reads its path while being constructed and is destroyed
    // before the folder is removed.
    QTemporaryDir cacheDir;
    // The 64 KiB limit is what makes the 200 KiB answer among the bad answers oversized.
    ScopedPipeline pipeline{ImageLoadingPipeline::Options{.diskCacheFolder = cacheDir.path(), .maxDownloadBytes = 64 * 1024}};
    HttpServer server;
    QLabel label;
    QImage failure;
};

TEST_F(ImageLoading, ALoadedImageAppearsOnTheLabelAndComesFromTheMemoryCacheAfterwards)
{
    server.on("GET", QStringLiteral("/photo.png"), imageReply(encodedImage(solidImage(QSize(64, 40), QColor(0x20, 0x80, 0xE0)))));
    ImageDisplay::setImageResource(&label, remote(QStringLiteral("/photo.png")));
    ASSERT_TRUE(waitUntil([&] { return !label.pixmap().isNull(); }, 5000));
    const QImage shown = label.pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(0x20, 0x80, 0xE0));
    label.show();
    saveRendered(label.grab().toImage(), QStringLiteral("loading-label"));

    // Same address and size: served from memory at once, without asking the server again.
    QLabel second;
    second.resize(32, 20);
    ImageDisplay::setImageResource(&second, remote(QStringLiteral("/photo.png")));
    EXPECT_FALSE(second.pixmap().isNull());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ImageLoading, SizeHintsAndCacheKeysFollowTheView)
{
    const auto resource = remote(QStringLiteral("/a.png"));
    const auto hint = ImageDisplay::displaying(&label)->imageSizeHint();
    ASSERT_TRUE(hint);
    // The hint is in device pixels: at a ratio of 2 the 32 × 20 label asks for 64 × 40.
    EXPECT_EQ(*hint, QSizeF(32, 20) * label.devicePixelRatioF());
    EXPECT_EQ(ImageResources::cacheKey(resource, QSizeF(64, 40)), server.url(QStringLiteral("/a.png")).toString() + QStringLiteral("(64.0, 40.0)"));
    EXPECT_NE(ImageResources::cacheKey(resource, QSizeF(64, 40)), ImageResources::cacheKey(resource, QSizeF(32, 32)));
    // With neither a size nor a key of its own, a remote image has no cache key at all.
    EXPECT_EQ(ImageResources::cacheKey(resource, std::nullopt), std::nullopt);
    MurvaneImageResource::Url keyed;
    keyed.url = server.url(QStringLiteral("/a.png"));
    keyed.cacheKey = QStringLiteral("avatar-7");
    // An explicit key replaces the address; it stands alone without a size and gets the size
    // appended when there is one.
    EXPECT_EQ(ImageResources::cacheKey(MurvaneImageResource(keyed), std::nullopt), QStringLiteral("avatar-7"));
    EXPECT_EQ(ImageResources::cacheKey(MurvaneImageResource(keyed), QSizeF(8, 8)), QStringLiteral("avatar-7(8.0, 8.0)"));
    // A ready image has no cache key, even when a size is given.
    EXPECT_EQ(ImageResources::cacheKey(MurvaneImageResource::image(failure), QSizeF(8, 8)), std::nullopt);
    QPushButton button;
    button.resize(32, 20);
    // The button's hint is square: a 32 × 20 button asks for 20 × 20, where the label of that size
    // asked for 32 × 20.
    EXPECT_EQ(*ImageDisplay::displaying(&button)->imageSizeHint(), QSizeF(20, 20) * button.devicePixelRatioF());
}

struct BadAnswer
{
    const char *name;
    HttpReply reply;
};

TEST_F(ImageLoading, BadAnswersShowTheFailureImage)
{
    const QByteArray png = encodedImage(solidImage(QSize(8, 8), Qt::red));
    // The answers fail at different stages: status, content, transfer, download limit and
    // decoding. All must end in the same failure image.
    const BadAnswer answers[] = {
            {"not-found", HttpReply::text(404, "missing")},
            {"html", HttpReply::text(200, "<html><body>Sign in</body></html>")},
            {"cut-off", HttpReply::closeMidBody(200, png, png.size() / 2)},
            {"closed", HttpReply::closeWithoutAnswer()},
            {"oversized", imageReply(QByteArray(200 * 1024, 'x'))},
            {"error-status-with-image", [&] {
                 // The body is a complete, decodable PNG, so the status alone has to cause the
                 // refusal.
                 HttpReply reply = imageReply(png);
                 reply.status = 500;
                 return reply;
             }()},
            {"truncated-png", imageReply(png.left(png.size() - 20))},
    };
    for (const BadAnswer &answer : answers) {
        // Each answer gets its own address, so nothing cached for an earlier one can take its
        // place.
        const QString path = u'/' + QString::fromLatin1(answer.name);
        server.on("GET", path, answer.reply);
        QLabel view;
        view.resize(16, 16);
        Outcome outcome;
        ImageDisplay::setImageResource(&view, remote(path, failure), std::nullopt, record(outcome));
        // A label without a placeholder gets no early report, so the first call already carries
        // the final result.
        ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }, 5000)) << answer.name;
        ASSERT_TRUE(outcome.image) << answer.name;
        EXPECT_EQ(outcome.image->pixelColor(1, 1), QColor(Qt::magenta)) << answer.name;
        // The failure image counts as a final result, unlike a placeholder shown in its stead.
        EXPECT_FALSE(outcome.isPlaceholder) << answer.name;
    }
}

TEST_F(ImageLoading, WithoutAFailureImageThePlaceholderStandsIn)
{
    server.on("GET", QStringLiteral("/missing.png"), HttpReply::text(404, "no"));
    const QImage placeholder = solidImage(QSize(4, 4), Qt::gray);
    // Keeps every call in order, because the test needs the first report as well as the last.
    QList<std::pair<std::optional<QImage>, bool>> calls;
    ImageDisplay::setImageResource(&label, remote(QStringLiteral("/missing.png"), std::nullopt, placeholder), std::nullopt,
                                   [&](const std::optional<QImage> &image, bool isPlaceholder) { calls.append({image, isPlaceholder}); });
    // The placeholder is reported twice, once while the image loads and again after the 404, and
    // is flagged as a placeholder both times.
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }, 5000));
    EXPECT_TRUE(calls[0].second);
    EXPECT_TRUE(calls[1].second);
    ASSERT_TRUE(calls[1].first);
    EXPECT_EQ(calls[1].first->pixelColor(0, 0), QColor(Qt::gray));
}

TEST_F(ImageLoading, AnImageOverThePixelBoundIsRefusedBeforeDecoding)
{
    // A PNG whose header claims 30000 × 30000 pixels: refused on its header, nothing allocated.
    QByteArray png = encodedImage(solidImage(QSize(1, 1), Qt::red));
    // PNG stores its numbers with the highest byte first: 30000 is 0x7530, written as 00 00 75 30.
    auto writeBigEndian = [&](int offset, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // In a PNG the header chunk's width starts at byte 16 and its height at byte 20.
    writeBigEndian(16, 30000);
    writeBigEndian(20, 30000);
    // The chunk's checksum covers its type and data, bytes 12 to 28, and must be recomputed after
    // the edit; otherwise the image could be refused for a bad checksum and not for its size.
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when that bit is set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The CRC ends with a complement and is stored right after the 13 data bytes, at offset 29.
    writeBigEndian(29, ~crc);
    const auto decoded = ImageLoadingPipeline::decode(png, QStringLiteral("image/png"), std::nullopt,
                                                      ImageLoadingPipeline::Options{});
    ASSERT_FALSE(decoded);
    // Checking the reason makes sure the refusal is about the size and not some other decoding
    // failure.
    EXPECT_TRUE(decoded.error().failureReason().plainText().contains(QStringLiteral("too large"))) << decoded.error().failureReason().plainText().toStdString();

    // The same bytes now take the whole route through the server and the view, where the refusal
    // has to surface as the failure image.
    server.on("GET", QStringLiteral("/bomb.png"), imageReply(png));
    Outcome outcome;
    ImageDisplay::setImageResource(&label, remote(QStringLiteral("/bomb.png"), failure), std::nullopt, record(outcome));
    ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }, 5000));
    EXPECT_EQ(outcome.image->pixelColor(0, 0), QColor(Qt::magenta));
}

TEST_F(ImageLoading, ALargePhotoIsDecodedAtTheSizeTheViewShows)
{
    const QByteArray jpeg = encodedImage(solidImage(QSize(1600, 1200), QColor(0x40, 0x90, 0x30)), "JPEG");
    const auto decoded = ImageLoadingPipeline::decode(jpeg, QStringLiteral("image/jpeg"), QSizeF(100, 100),
                                                      ImageLoadingPipeline::Options{});
    ASSERT_TRUE(decoded);
    // The decoded image must still cover the requested 100 × 100 on both sides, but may be larger:
    // an eighth of 1600 × 1200 is 200 × 150 and passes, while the full width fails the bound of
    // 400.
    EXPECT_GE(decoded->width(), 100);
    EXPECT_GE(decoded->height(), 100);
    EXPECT_LE(decoded->width(), 400);
}

TEST_F(ImageLoading, AnAnswerSlowerThanTheRequestTimeOutFails)
{
    server.on("GET", QStringLiteral("/stalled.png"), imageReply(encodedImage(solidImage(QSize(8, 8), Qt::red))).withDelay(2500));
    MurvaneImageResource::UrlRequest request;
    request.request.url = server.url(QStringLiteral("/stalled.png"));
    // One second, well under the server's delay of 2500 ms. The elapsed bound of 2400 ms then
    // shows that the failure came from the time-out and not from the late answer.
    request.request.timeoutInterval = 1;
    request.fallback = failure;
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    ImageDisplay::setImageResource(&label, MurvaneImageResource(request), std::nullopt, record(outcome));
    ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }, 5000));
    EXPECT_LT(timer.elapsed(), 2400);
    EXPECT_EQ(outcome.image->pixelColor(0, 0), QColor(Qt::magenta));
}

TEST_F(ImageLoading, AViewDestroyedWhileItsImageLoadsReceivesNothing)
{
    server.on("GET", QStringLiteral("/slow.png"), imageReply(encodedImage(solidImage(QSize(8, 8), Qt::red))).withDelay(400));
    // Lives outside the inner scope, so a completion called after the view is gone would still be
    // counted.
    Outcome outcome;
    {
        QLabel view;
        view.resize(16, 16);
        ImageDisplay::setImageResource(&view, remote(QStringLiteral("/slow.png")), std::nullopt, record(outcome));
        // The request must have reached the server before the view goes, otherwise the test could
        // pass without any download to stop.
        ASSERT_TRUE(server.waitForRequests(1));
        EXPECT_EQ(server.openConnectionCount(), 1);
    }
    // The download was stopped with the view (its connection closed before the answer), and
    // nothing arrives afterwards.
    EXPECT_TRUE(waitUntil([&] { return server.openConnectionCount() == 0; }, 2000)) << "the download still runs";
    // Longer than the answer's 400 ms delay, so a late delivery would have happened by now.
    QTest::qWait(600);
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(ImageLoading, ANewResourceCancelsTheEarlierLoad)
{
    server.on("GET", QStringLiteral("/slow.png"), imageReply(encodedImage(solidImage(QSize(8, 8), Qt::red))).withDelay(300));
    server.on("GET", QStringLiteral("/fast.png"), imageReply(encodedImage(solidImage(QSize(8, 8), Qt::blue))));
    ImageDisplay::setImageResource(&label, remote(QStringLiteral("/slow.png")));
    // Makes sure the slow load is under way, so that there is something to cancel.
    ASSERT_TRUE(server.waitForRequests(1));
    ImageDisplay::setImageResource(&label, remote(QStringLiteral("/fast.png")));
    ASSERT_TRUE(waitUntil([&] { return !label.pixmap().isNull(); }, 5000));
    // Outlasts the slow answer's 300 ms delay; a load that was not cancelled would turn the label
    // red by then.
    QTest::qWait(500);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(2, 2), QColor(Qt::blue));

    // Showing nothing stops the load and clears the view.
    ImageDisplay::setImageResource(&label, remote(QStringLiteral("/slow.png")));
    ImageDisplay::setImageResource(&label, std::nullopt);
    EXPECT_TRUE(label.pixmap().isNull());
    // Again longer than the delay, to show that the cleared label is not filled afterwards.
    QTest::qWait(500);
    EXPECT_TRUE(label.pixmap().isNull());
}

TEST_F(ImageLoading, AButtonKeepsItsImageRoomWhileLoading)
{
    server.on("GET", QStringLiteral("/slow.png"), imageReply(encodedImage(solidImage(QSize(8, 8), Qt::red))).withDelay(300));
    QPushButton button;
    Outcome outcome;
    ImageDisplay::setImageResource(&button, remote(QStringLiteral("/slow.png")), std::nullopt, record(outcome));
    // Checked without waiting: the empty image must be reported inside the call itself.
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.image);
    EXPECT_TRUE(outcome.isPlaceholder);
    // Holds because the icon size is untouched; ImageDisplayTest expects 16 × 16 even for a plain
    // button whose icons are set to 32 × 32.
    EXPECT_EQ(outcome.image->size(), button.iconSize());
    // Withdraws the resource while its answer is still delayed, before the recorded outcome goes
    // out of scope.
    ImageDisplay::setImageResource(&button, std::nullopt);
    EXPECT_TRUE(button.icon().isNull());
}

TEST_F(ImageLoading, InlineSvgIsDrawnWithoutTheNetwork)
{
    // The number sign in the colour is written as %23, since a bare one would start the URL's
    // fragment and cut the drawing short. The fill comes from the style element, so the red circle
    // also depends on that being applied.
    const QString svg = QStringLiteral("data:image/svg+xml;charset=utf-8,%3Csvg xmlns='http://www.w3.org/2000/svg' width='20' "
                                       "height='20'%3E%3Cstyle%3Ecircle%7Bfill:%23e02020;stroke:none%7D%3C/style%3E%3Ccircle cx='10' cy='10' r='8'/%3E%3C/svg%3E");
    MurvaneImageResource::Url url;
    url.url = QUrl(svg);
    QLabel view;
    view.resize(40, 40);
    ImageDisplay::setImageResource(&view, MurvaneImageResource(url));
    ASSERT_TRUE(waitUntil([&] { return !view.pixmap().isNull(); }, 5000));
    const QImage shown = view.pixmap().toImage();
    saveRendered(shown, QStringLiteral("loading-inline-svg"));
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0xE0, 0x20, 0x20));
    // The circle has a radius of 8 in a 20 × 20 drawing and does not reach the corners, which stay
    // transparent.
    EXPECT_EQ(shown.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ImageLoading, RemovingCachedImagesLoadsAgain)
{
    // The answer may be reused for an hour, so a second request can only mean that the stored
    // copies were really removed.
    server.on("GET", QStringLiteral("/avatar.png"), imageReply(encodedImage(solidImage(QSize(8, 8), Qt::red))).withHeader("Cache-Control", "max-age=3600"));
    QLabel view;
    view.resize(24, 24);
    const auto resource = remote(QStringLiteral("/avatar.png"));
    ImageDisplay::setImageResource(&view, resource);
    ASSERT_TRUE(waitUntil([&] { return !view.pixmap().isNull(); }, 5000));
    EXPECT_EQ(server.requestCount(), 1);
    // The side is given in device pixels to match the size in the cache key: 24 at a ratio of 1,
    // 48 at a ratio of 2.
    ImageResources::removeCachedImages(resource, 24 * view.devicePixelRatioF());
    // Without this the old pixmap would satisfy the wait below before anything had loaded.
    view.clear();
    ImageDisplay::setImageResource(&view, resource);
    ASSERT_TRUE(waitUntil([&] { return !view.pixmap().isNull(); }, 5000));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(ImageLoading, DownloadsAreKeptOnDiskAcrossPipelines)
{
    // The max-age lets the copy on disk be used without asking the server again, which the final
    // count of one request relies on.
    server.on("GET", QStringLiteral("/kept.png"), imageReply(encodedImage(solidImage(QSize(8, 8), Qt::red))).withHeader("Cache-Control", "max-age=3600"));
    ImageDisplay::setImageResource(&label, remote(QStringLiteral("/kept.png")));
    ASSERT_TRUE(waitUntil([&] { return !label.pixmap().isNull(); }, 5000));
    // A new pipeline over the same folder (the next start of the program) has an empty memory cache.
    ScopedPipeline next{ImageLoadingPipeline::Options{.diskCacheFolder = cacheDir.path()}};
    QLabel view;
    view.resize(32, 20);
    ImageDisplay::setImageResource(&view, remote(QStringLiteral("/kept.png")));
    ASSERT_TRUE(waitUntil([&] { return !view.pixmap().isNull(); }, 5000));
    EXPECT_EQ(view.pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ImageLoading, TheMemoryCacheStaysWithinItsBound)
{
    // At 64 × 64 × 4 = 16384 bytes an image, six fit into 100 KiB (96 KiB) and a seventh would not
    // (112 KiB).
    ImageLoadingPipeline small(ImageLoadingPipeline::Options{.memoryCacheBytes = 100 * 1024});
    for (int i = 0; i < 20; ++i)
        small.storeCachedImage(QString::number(i), solidImage(QSize(64, 64), Qt::red)); // 16 KiB each
    int kept = 0;
    for (int i = 0; i < 20; ++i)
        kept += small.cachedImage(QString::number(i)) ? 1 : 0;
    EXPECT_LE(kept * 64 * 64 * 4, 100 * 1024) << kept << " images kept";
    // The image stored last must survive and the one stored first must have made room.
    EXPECT_TRUE(small.cachedImage(QStringLiteral("19")));
    EXPECT_FALSE(small.cachedImage(QStringLiteral("0")));
    // This image takes 512 × 512 × 4 bytes, 1 MiB, which is more than the whole bound, so it is
    // not kept even as the newest entry.
    small.storeCachedImage(QStringLiteral("huge"), solidImage(QSize(512, 512), Qt::red));
    EXPECT_FALSE(small.cachedImage(QStringLiteral("huge")));
}

} // namespace

namespace {

// Remote images with a fade-in transition, on the test clock.
class ImageTransitionTest : public ViewsTest
{
protected:
    ImageTransitionTest()
    {
        window.resize(60, 40);
        // Owned by the window, which deletes it as its child.
        label = new QLabel(&window);
        label->setGeometry(10, 10, 32, 20);
        window.show();
        // Each test has a new folder and pipeline, so its first load has to come from this answer
        // and not from a cache.
        server.on("GET", QStringLiteral("/photo.png"), imageReply(encodedImage(solidImage(QSize(32, 20), QColor(0x20, 0x80, 0xE0)))));
    }

    MurvaneImageResource fadingIn(double seconds)
    {
        MurvaneImageResource::Url url;
        url.url = server.url(QStringLiteral("/photo.png"));
        url.transition = ImageTransition{seconds};
        return MurvaneImageResource(url);
    }

    QTemporaryDir cacheDir;
    ScopedPipeline pipeline{ImageLoadingPipeline::Options{.diskCacheFolder = cacheDir.path()}};
    HttpServer server;
    // Declared after the pipeline and the server, so the window and its labels are destroyed
    // before either of them.
    QWidget window;
    QLabel *label = nullptr;
};

} // namespace

// A loaded image fades in from nothing over its transition: part-way at its middle, whole at its
// end; from the memory cache, or under reduced motion, it is there at once.
TEST_F(ImageTransitionTest, ALoadedImageFadesInOverItsTransitionOrAppearsAtOnce)
{
    ImageDisplay::setImageResource(label, fadingIn(0.4));
    ASSERT_TRUE(waitUntil([&] { return !label->pixmap().isNull(); }, 5000)) << "the image never arrived";
    // The test clock has not moved since the image arrived, so the fade is still at its first
    // value.
    EXPECT_EQ(Motion::opacity(label), 0.0) << "a fading image should start from nothing";
    scheduler.advance(0.2);
    const double partWay = Motion::opacity(label);
    // Half of 0.4 seconds should give about 0.5; the wide band leaves room for the fade advancing
    // in frames.
    EXPECT_TRUE(partWay > 0.3 && partWay < 0.7) << "half-way through a linear fade, opacity " << partWay;
    render(window, QStringLiteral("image-fading-in-half-way"));
    // One extra sixtieth of a second carries the clock past the end, so the last step does not
    // hang on rounding or on a frame falling exactly there.
    scheduler.advance(0.2 + 1.0 / 60);
    EXPECT_EQ(Motion::opacity(label), 1.0) << "the fade should end with the image whole";
    EXPECT_FALSE(label->graphicsEffect()) << "an image at rest is drawn without an effect";
    render(window, QStringLiteral("image-faded-in"));

    // Now in the memory cache: shown inside the call, without a fade.
    auto *cached = new QLabel(&window);
    cached->setGeometry(10, 10, 32, 20);
    cached->show();
    ImageDisplay::setImageResource(cached, fadingIn(0.4));
    ASSERT_FALSE(cached->pixmap().isNull()) << "a cached image should be shown at once";
    EXPECT_EQ(Motion::opacity(cached), 1.0) << "a cached image should not fade";
}

TEST_F(ImageTransitionTest, UnderReducedMotionALoadedImageAppearsWhole)
{
    appearance.setReducedMotion(true);
    ImageDisplay::setImageResource(label, fadingIn(0.4));
    ASSERT_TRUE(waitUntil([&] { return !label->pixmap().isNull(); }, 5000)) << "the image never arrived";
    // The clock was never advanced, so full opacity cannot be the end of a fade that ran.
    EXPECT_EQ(Motion::opacity(label), 1.0) << "reduced motion should show the image whole at once";
    EXPECT_FALSE(label->graphicsEffect());
}
