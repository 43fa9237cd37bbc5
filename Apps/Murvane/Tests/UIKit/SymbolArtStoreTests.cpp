// The symbols' artwork kept between runs: what a start reads back is what was drawn, a file of
// another theme or a damaged one is set aside (the symbols are drawn afresh), and a symbol drawn
// from the store is the theme's artwork in its tint.
#include "../Support/WindowTestFixture.h"

#include "Murvane/UIKit/SymbolArtStore.h"

#include <QFile>
#include <QIcon>
#include <QTemporaryDir>

#include <utility>

using namespace murvane;
using namespace murvane::test;

namespace {

QImage coverageOf(int side, int seed)
{
    QImage image(side, side, QImage::Format_Alpha8);
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            image.scanLine(row)[column] = uchar((row * 31 + column * 7 + seed) % 256);
    return image;
}

// The artwork's bytes row by row (an image's rows may be padded).
QByteArray bytesOf(const QImage &image)
{
    QByteArray bytes;
    for (int row = 0; row < image.height(); ++row)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(row)), image.width());
    return bytes;
}

} // namespace

using SymbolArtStore = WindowTest;

TEST_F(SymbolArtStore, WhatIsSavedIsReadBackUnderItsStampOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("symbols.cache"));
    Symbols::ArtStore store;
    // Odd sides: rows of an Alpha8 image are padded to four bytes.
    store.insert(Symbols::ArtStore::key(QStringLiteral("window-close"), 13), coverageOf(13, 1));
    store.insert(Symbols::ArtStore::key(QStringLiteral("go-home"), 32), coverageOf(32, 2));
    ASSERT_TRUE(store.save(path, QStringLiteral("Adwaita@1")));

    Symbols::ArtStore read;
    ASSERT_TRUE(read.load(path, QStringLiteral("Adwaita@1")));
    EXPECT_EQ(read.size(), 2);
    const std::optional<QImage> close = read.find(Symbols::ArtStore::key(QStringLiteral("window-close"), 13));
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->format(), QImage::Format_Alpha8);
    EXPECT_EQ(bytesOf(*close), bytesOf(coverageOf(13, 1)));
    EXPECT_EQ(bytesOf(*read.find(Symbols::ArtStore::key(QStringLiteral("go-home"), 32))), bytesOf(coverageOf(32, 2)));
    EXPECT_FALSE(read.find(Symbols::ArtStore::key(QStringLiteral("go-home"), 16)).has_value());

    // Another theme, or the same theme installed again: nothing of the file is used.
    Symbols::ArtStore stale;
    EXPECT_FALSE(stale.load(path, QStringLiteral("Adwaita@2")));
    EXPECT_EQ(stale.size(), 0);
}

TEST_F(SymbolArtStore, ADamagedFileIsSetAsideAndWrittenAfresh)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("symbols.cache"));
    const QString stamp = QStringLiteral("Adwaita@1");
    Symbols::ArtStore store;
    store.insert(Symbols::ArtStore::key(QStringLiteral("window-close"), 16), coverageOf(16, 3));
    ASSERT_TRUE(store.save(path, stamp));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();

    QByteArray longer = whole;
    longer.append("junk");
    // The entry's side said to be 17 where 16 x 16 bytes follow.
    QByteArray wrongSide = whole;
    const qsizetype sideAt = wrongSide.size() - 16 * 16 - 4 - 4;
    ASSERT_EQ(wrongSide.mid(sideAt, 4), QByteArray::fromHex("00000010"));
    wrongSide.replace(sideAt, 4, QByteArray::fromHex("00000011"));
    const std::pair<const char *, QByteArray> cases[] = {
            {"empty", QByteArray()},
            {"cut in its header", whole.left(6)},
            {"cut in its entry", whole.left(whole.size() - 40)},
            {"bytes after its entries", longer},
            {"an entry of another size", wrongSide},
            {"junk", QByteArray(300, '\x7f')},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        Symbols::ArtStore damaged;
        EXPECT_FALSE(damaged.load(path, stamp));
        EXPECT_EQ(damaged.size(), 0);
        // The next write replaces the damaged file whole.
        damaged.insert(Symbols::ArtStore::key(QStringLiteral("go-home"), 8), coverageOf(8, 4));
        ASSERT_TRUE(damaged.save(path, stamp));
        Symbols::ArtStore again;
        ASSERT_TRUE(again.load(path, stamp));
        EXPECT_EQ(again.size(), 1);
    }
}

TEST_F(SymbolArtStore, TheStampFollowsTheThemesIndex)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Kept")));
    QFile index(folder.filePath(QStringLiteral("Kept/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Kept\nDirectories=\n");
    index.close();
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({folder.path()});
    QIcon::setThemeName(QStringLiteral("Kept"));
    const QString before = Symbols::ArtStore::currentThemeStamp();
    // The theme installed again, a moment later.
    ASSERT_TRUE(index.open(QIODevice::ReadWrite));
    ASSERT_TRUE(index.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    index.close();
    const QString after = Symbols::ArtStore::currentThemeStamp();
    QIcon::setThemeName(QStringLiteral("Other"));
    const QString other = Symbols::ArtStore::currentThemeStamp();
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
    EXPECT_TRUE(before.contains(QStringLiteral("Kept/index.theme"))) << before.toStdString();
    EXPECT_NE(before, after);
    EXPECT_NE(after, other);
}

// The tint covers exactly the theme's artwork, as a template image: the symbol's every pixel is
// the tint at the artwork's coverage (drawn from the theme or from the store alike).
TEST_F(SymbolArtStore, ASymbolIsItsArtworkInItsTint)
{
    const QColor tint(200, 40, 90);
    const QImage symbol = Symbols::image(QStringLiteral("xmark"), 16, tint);
    ASSERT_EQ(symbol.size(), QSize(16, 16));
    QImage art(16, 16, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("window-close-symbolic"));
    if (icon.isNull())
        GTEST_SKIP() << "no symbolic icon theme on this machine";
    QPainter painter(&art);
    painter.drawPixmap(0, 0, icon.pixmap(16, 16));
    painter.end();
    int covered = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int alpha = qAlpha(art.pixel(x, y));
            const QRgb drawn = symbol.pixel(x, y);
            EXPECT_NEAR(qAlpha(drawn), alpha, 1) << x << "," << y;
            if (alpha == 255) {
                EXPECT_EQ(QColor(drawn).rgb(), tint.rgb()) << x << "," << y;
                ++covered;
            }
        }
    }
    EXPECT_GT(covered, 0) << "the artwork covers no pixel";
}
