// File icon and thumbnail providers, their stored form and the icon resources.
#include "ImageTestSupport.h"

#include "MurvaneUI/Images/FileImageProviders.h"
#include "MurvaneUI/Images/ImageAdditions.h"

#include "MurvaneTestSupport/Printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Exercises the providers that turn a file path and a size into an icon or preview image. The
// tests start with the cache key built from path and size, then take the stored form through a
// round trip, both alone and inside an encoded image resource. Next they load under a scoped
// pipeline, where a thumbnail provider and an icon provider meet in one memory cache. The last
// test checks which paths the icon resources compose.
TEST(FileImageProvidersTest, CacheKeysNameThePathAndSize)
{
    // Either spelling of the question mark passes, plain or percent-encoded; the space inside the
    // size is %20 in both, so "%2032.0" reads as a space followed by 32.0.
    EXPECT_TRUE(ImageProviders::cacheKey(QStringLiteral("/tmp/a.txt"), QSizeF(32, 32)).endsWith(QStringLiteral("?size=(32.0,%2032.0)"))
                || ImageProviders::cacheKey(QStringLiteral("/tmp/a.txt"), QSizeF(32, 32)).endsWith(QStringLiteral("%3Fsize=(32.0,%2032.0)")));
    // Width and height keep their order in the key, otherwise a 16 × 32 image could be served for
    // a 32 × 16 request.
    EXPECT_NE(ImageProviders::cacheKey(QStringLiteral("/a"), QSizeF(16, 32)), ImageProviders::cacheKey(QStringLiteral("/a"), QSizeF(32, 16)));
    EXPECT_EQ(ImageProviders::cacheKey(QStringLiteral("/a"), QSizeF(16, 16.0)), ImageProviders::cacheKey(QStringLiteral("/a"), QSizeF(16.0, 16)));
}

TEST(FileImageProvidersTest, StoredFormRoundTripsAndRefusesIncompleteData)
{
    // The size is not square and the two flags differ, so fields swapped on the way through would
    // be noticed.
    const FileIconImageProvider provider({.filePath = QStringLiteral("/usr/share/applications"), .size = QSizeF(16, 32),
                                          .useCache = false, .alwaysLoadSynchronously = true});
    const auto restored = FileIconImageProvider::fromData(provider.encodedData());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->filePath, provider.filePath);
    EXPECT_EQ(restored->size, provider.size);
    EXPECT_EQ(restored->useCache, false);
    EXPECT_EQ(restored->alwaysLoadSynchronously, true);
    // Here alwaysLoadSynchronously is absent; the next input has a size with one number instead of
    // two.
    EXPECT_FALSE(FileIconImageProvider::fromData(R"({"filePath":"/a","size":[16,16],"useCache":true})"));
    EXPECT_FALSE(FileIconImageProvider::fromData(R"({"filePath":"/a","size":[16],"useCache":true,"alwaysLoadSynchronously":true})"));
    EXPECT_FALSE(FileIconImageProvider::fromData("not json"));
    // The thumbnail form needs just the path and size, and an unknown key is ignored.
    EXPECT_TRUE(ThumbnailImageProvider::fromData(R"({"filePath":"/a","size":[16,16],"extra":1})"));

    // Inside an image resource the provider travels with its module-qualified class name.
    const auto resource = ImageResources::fileIcon(QStringLiteral("/etc/hostname"), 24);
    const auto decoded = json::Decoder(resource.encode()).decode<MurvaneImageResource>();
    const auto *value = std::get_if<MurvaneImageResource::Provider>(&decoded.value());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->provider->className(), QStringLiteral("MurvaneUI.FileIconImageProvider"));
    // The cast succeeds only if decoding rebuilt the concrete class.
    const auto *icon = dynamic_cast<const FileIconImageProvider *>(value->provider.get());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size, QSizeF(24, 24));
    EXPECT_TRUE(icon->alwaysLoadSynchronously);
}

TEST(FileImageProvidersTest, ProvidersShareTheMemoryCache)
{
    ScopedPipeline pipeline;
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    solidImage(QSize(200, 100), QColor(0x30, 0x60, 0x90)).save(photo);

    ThumbnailImageProvider thumbnail(photo, QSizeF(32, 32));
    EXPECT_TRUE(thumbnail.shouldLoadAsynchronously());
    const QImage preview = thumbnail.loadImage();
    saveRendered(preview, QStringLiteral("provider-thumbnail"));
    EXPECT_EQ(NSImage::pointSize(preview), QSizeF(32, 32));
    EXPECT_EQ(pixelAt(preview, 16, 16), QColor(0x30, 0x60, 0x90));
    // The answer flips because loadImage() stored the preview: a cached image needs no background
    // load.
    EXPECT_FALSE(thumbnail.shouldLoadAsynchronously());

    // The icon provider of the same path and size gets what the thumbnail stored.
    const FileIconImageProvider icon({.filePath = photo, .size = QSizeF(32, 32), .useCache = true});
    EXPECT_FALSE(icon.shouldLoadAsynchronously());
    // Equal QImage cache keys mean shared pixel data, so this is the stored image itself and not
    // an identical redraw.
    EXPECT_EQ(icon.loadImage().cacheKey(), preview.cacheKey());

    // No notes.txt is created in the folder, yet an image of the requested size is still expected.
    const FileIconImageProvider uncached({.filePath = dir.filePath(QStringLiteral("notes.txt")), .size = QSizeF(48, 48), .useCache = false});
    EXPECT_TRUE(uncached.shouldLoadAsynchronously());
    const QImage fileIcon = uncached.loadImage();
    saveRendered(fileIcon, QStringLiteral("provider-file-icon"));
    EXPECT_EQ(NSImage::pointSize(fileIcon), QSizeF(48, 48));
    EXPECT_TRUE(uncached.shouldLoadAsynchronously());
    // No 8 × 8 image was loaded before, so the flag decides here and not the cache.
    const FileIconImageProvider synchronous({.filePath = photo, .size = QSizeF(8, 8), .alwaysLoadSynchronously = true});
    EXPECT_FALSE(synchronous.shouldLoadAsynchronously());
}

TEST(FileImageProvidersTest, IconResourcesBuildTheirPathsWithoutChecking)
{
    EXPECT_FALSE(ImageResources::applicationIcon(QStringLiteral("org.example.NotInstalled"), 32));
    EXPECT_FALSE(ImageResources::applicationIcon(QStringLiteral("../../etc/passwd"), 32));
    auto pathOf = [](const MurvaneImageResource &resource) {
        return dynamic_cast<const FileIconImageProvider &>(*std::get<MurvaneImageResource::Provider>(resource.value()).provider).filePath;
    };
    // The name is appended as it stands: its leading slash stays and gives a double slash.
    EXPECT_EQ(pathOf(ImageResources::systemApplicationIcon(QStringLiteral("/Notes.app"), 16)), QStringLiteral("/System/Applications//Notes.app"));
    EXPECT_EQ(pathOf(ImageResources::settingsPaneIcon(QStringLiteral("Bluetooth.prefPane"), 16)),
              QStringLiteral("/System/Library/PreferencePanes/Bluetooth.prefPane"));
}

} // namespace
