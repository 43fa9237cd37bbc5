// Drawn images (avatars, rings, masks), the named-image catalogue and the image additions.
#include "ImageTestSupport.h"
#include "UiTestFixture.h"

#include "MurvaneUI/Images/DrawnImages.h"
#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Images/Pictograms.h"
#include "MurvaneUI/Views/SmallViews.h"

#include "MurvaneLog/MurvaneError.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// The initials come from the first and last words of a name, in the case they were typed in. Each
// table row fixes one rule of the splitting, and colours and font sizes are checked on their own
// below.
TEST(AvatarTest, InitialsColoursAndFontSizes)
{
    struct Case
    {
        QString name;
        QString initials;
    };
    // Repeated and outer spaces add no initials, a bracket is passed over for the letter behind
    // it, and a middle word is dropped ("Kito\tvan Marr" gives KM). A line break does not start a
    // second word here, so "Kito\nMarr" gives one letter. A name of spaces gives an empty string.
    const Case cases[] = {
            {QStringLiteral("  kito   marr  "), QStringLiteral("km")},
            {QStringLiteral("Kito"), QStringLiteral("K")},
            {QStringLiteral("(Kito) [Marr]"), QStringLiteral("KM")},
            {QStringLiteral("Kito\tvan Marr"), QStringLiteral("KM")},
            {QStringLiteral("Kito\nMarr"), QStringLiteral("K")},
            {QStringLiteral("   "), QString()},
            {QStringLiteral("Élodie Ünal"), QStringLiteral("ÉÜ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NSImage::avatarInitials(c.name), c.initials) << c.name.toStdString();
    // The colour depends on the exact initials: the same two letters in another case get another
    // colour, so they must not be folded to one case before the lookup.
    EXPECT_EQ(NSImage::avatarColor(QStringLiteral("KM")), QColor(0xBD, 0x95, 0x00));
    EXPECT_EQ(NSImage::avatarColor(QStringLiteral("km")), QColor(0x70, 0x92, 0x0F));
    // Size does not map to font size by one ratio. A third rounded down fits 40 (13) and 20 (6),
    // but would give 5 for 16, where 7 is expected: the smaller avatar has the larger type.
    EXPECT_EQ(NSImage::avatarFontSize(16), 7);
    EXPECT_EQ(NSImage::avatarFontSize(40), 13);
    EXPECT_EQ(NSImage::avatarFontSize(20), 6);
}

TEST(AvatarTest, DrawsAColouredDiscWithWhiteInitials)
{
    const QImage avatar = NSImage::initialsAvatar({.name = QStringLiteral("Kito Marr"), .size = 40});
    saveRendered(avatar, QStringLiteral("drawn-avatar"));
    EXPECT_EQ(NSImage::pointSize(avatar), QSizeF(40, 40));
    // The centre is (20, 20) and the radius 20, so (1, 1) lies about 27 points away, outside the
    // disc. The next point, (6, 20), is 14 points left of the centre: inside the disc, near its
    // edge.
    EXPECT_EQ(pixelAt(avatar, 1, 1).alpha(), 0);
    EXPECT_EQ(pixelAt(avatar, 6, 20), QColor(0xBD, 0x95, 0x00)); // "KM": palette 12
    // The match is with exact white, so it takes a pixel wholly covered by a letter; blended edge
    // pixels do not count. Both loops stop at the first hit.
    bool hasWhite = false;
    for (int y = 0; y < avatar.height() && !hasWhite; ++y)
        for (int x = 0; x < avatar.width() && !hasWhite; ++x)
            hasWhite = avatar.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(hasWhite);
    // A name without initials still draws its disc, here in a given colour instead of the one
    // derived from the initials. With no letters there must be no white pixel at all.
    const QImage blank = NSImage::initialsAvatar({.name = QStringLiteral("  "), .color = QColor(Qt::blue), .size = 20});
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            ASSERT_NE(blank.pixelColor(x, y), QColor(Qt::white));
}

TEST(ProgressRingTest, ArcsStartAtTheTopAndRunClockwise)
{
    // Radius 20 makes a 40-point image with its centre at (20, 20). The 4-point line lies inside
    // that radius, between 16 and 20 points from the centre, so the sample points sit at 18, in
    // the middle of the line.
    auto ring = [](double progress) {
        return NSImage::progressRing({.radius = 20, .progress = progress, .lineWidth = 4, .trackColor = QColor(Qt::gray), .progressColor = QColor(Qt::red)});
    };
    // Points on the ring: right (3 o'clock), bottom, left.
    const QPointF right(38, 20), bottom(20, 38), left(2, 20);
    const QImage quarter = ring(0.25);
    saveRendered(quarter, QStringLiteral("drawn-progress-quarter"));
    // This point is 10 right of and 16 above the centre: about 18.9 points out, so on the line,
    // and about 32 degrees clockwise from the top, inside the 90 degrees of a quarter. An arc
    // running the other way would leave it grey.
    EXPECT_EQ(pixelAt(quarter, 30, 4), QColor(Qt::red)); // between the top and the right
    EXPECT_EQ(pixelAt(quarter, bottom.x(), bottom.y()), QColor(Qt::gray));
    EXPECT_EQ(pixelAt(quarter, left.x(), left.y()), QColor(Qt::gray));
    const QImage none = ring(-0.5);
    EXPECT_EQ(pixelAt(none, right.x(), right.y()), QColor(Qt::gray));
    // Progress above 1 counts as a full ring. Wrapped round to 0.7 it would end at 252 degrees,
    // and the left point, at 270, would stay grey.
    const QImage full = ring(1.7);
    EXPECT_EQ(pixelAt(full, left.x(), left.y()), QColor(Qt::red));
    EXPECT_EQ(pixelAt(full, bottom.x(), bottom.y()), QColor(Qt::red));
}

TEST(DrawnImagesTest, MasksSolidsLinesAndTints)
{
    // The mask is as wide and high as twice its radius. Its corner sample is about 10.6 points
    // from the centre, beyond the radius of 8, and so clear.
    const QImage mask = NSImage::roundedCornerMask({.radius = 8, .fillColor = QColor(Qt::black), .isTemplate = true});
    EXPECT_EQ(NSImage::pointSize(mask), QSizeF(16, 16));
    EXPECT_TRUE(NSImage::isTemplate(mask));
    EXPECT_EQ(pixelAt(mask, 0.5, 0.5).alpha(), 0);
    EXPECT_EQ(pixelAt(mask, 8, 8), QColor(Qt::black));
    // Cap insets are optional and absent unless the mask was asked to be resizable, so a caller
    // has to test for them before use.
    EXPECT_FALSE(NSImage::capInsets(mask));
    // A resizable mask stretches its middle and keeps its round corners.
    const QImage resizable = NSImage::roundedCornerMask({.radius = 8, .fillColor = QColor(Qt::black), .resizable = true});
    EXPECT_EQ(NSImage::capInsets(resizable), QMarginsF(8, 8, 8, 8));
    // Shown in an image view that stretches it by its caps, as the factory's round views do.
    ImageView view;
    view.setImageScaling(ImageView::ImageScaling::axesIndependently);
    view.setCapInsets(NSImage::capInsets(resizable)->toMargins());
    view.setPixmap(QPixmap::fromImage(resizable));
    view.setGeometry(0, 0, 100, 40);
    QImage stretched = solidImage(QSize(100, 40), Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out of the
    // picture. With it painted in, the corners could not be checked for being clear.
    view.render(&stretched, QPoint(), QRegion(), QWidget::DrawChildren);
    saveRendered(stretched, QStringLiteral("drawn-resizable-mask"));
    EXPECT_EQ(stretched.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(stretched.pixelColor(99, 39).alpha(), 0);
    // With caps of 8 these three samples fall in the top edge, the left edge and the middle, the
    // parts that are stretched.
    EXPECT_EQ(stretched.pixelColor(50, 3), QColor(Qt::black));
    EXPECT_EQ(stretched.pixelColor(3, 20), QColor(Qt::black));
    EXPECT_EQ(stretched.pixelColor(50, 20), QColor(Qt::black));
    // Without a colour the fill is black.
    EXPECT_EQ(pixelAt(NSImage::solidColor(std::nullopt, 4, 4), 2, 2), QColor(Qt::black));
    const QImage line = NSImage::dashedVerticalLine({.width = 2, .height = 20, .dash = 4, .gap = 4, .color = QColor(Qt::blue)});
    // Dashes start at the top: 0 to 4 is drawn and 4 to 8 is a gap, so y = 2 is blue and y = 6 is
    // clear.
    EXPECT_EQ(pixelAt(line, 1, 2), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(line, 1, 6).alpha(), 0);
    // The description is in points, not pixels, and cuts off fractions: 159 by 82 pixels at ratio
    // 10 are 15.9 by 8.2 points, written 15x8. Rounding would give 16x8.
    QImage fine = solidImage(QSize(159, 82), Qt::red);
    fine.setDevicePixelRatio(10);
    EXPECT_EQ(NSImage::sizeDescription(fine), QStringLiteral("15x8"));
    EXPECT_EQ(NSImage::pointSize(NSImage::resized(line, QSizeF(6, 10))), QSizeF(6, 10));
    // Resizing returned a new image; the source keeps its size.
    EXPECT_EQ(NSImage::pointSize(line), QSizeF(2, 20));
}

TEST(ImageAdditionsTest, DownsamplingKeepsTheAspectRatio)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    const QString tall = dir.filePath(QStringLiteral("tall.jpg"));
    solidImage(QSize(4000, 2000), Qt::red).save(wide);
    solidImage(QSize(1000, 4000), Qt::red).save(tall);
    // The longer side is fitted to the box and the other follows. Both pictures shrink by 10: 4000
    // by 2000 becomes 400 by 200, and 1000 by 4000 becomes 100 by 400.
    EXPECT_EQ(NSImage::downsampled(QUrl::fromLocalFile(wide), QSizeF(400, 400))->size(), QSize(400, 200));
    EXPECT_EQ(NSImage::downsampled(QUrl::fromLocalFile(tall), QSizeF(400, 400))->size(), QSize(100, 400));
    // A missing file, a box with an infinite side and a web address each give an empty result
    // instead of an exception.
    EXPECT_FALSE(NSImage::downsampled(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.png"))), QSizeF(4, 4)));
    EXPECT_FALSE(NSImage::downsampled(QUrl::fromLocalFile(wide), QSizeF(qInf(), 4)));
    EXPECT_FALSE(NSImage::thumbnail(QUrl(QStringLiteral("https://example.com/a.png")), QSizeF(32, 32), true));
    // notes.txt is not written to the directory, yet an image of the requested size comes back, so
    // this result does not depend on the file's contents.
    const auto icon = NSImage::thumbnail(QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt"))), QSizeF(32, 32), true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(NSImage::pointSize(*icon), QSizeF(32, 32));
}

TEST(ImageAdditionsTest, WritingAnEmptyImageFailsAndWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.png"));
    try {
        NSImage::write(QImage(), path);
        FAIL() << "no error";
    } catch (const CommonError &error) {
        EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Unable to generate data for the given image"));
    }
    // The failure must come before the file is created, or an empty file would be left at the
    // path.
    EXPECT_FALSE(QFile::exists(path));
    // The format passed in differs from the suffix of the path. Qt can still read the file back,
    // because it looks at the contents when the suffix does not fit.
    NSImage::write(solidImage(QSize(2, 2), Qt::red), path, "JPEG");
    EXPECT_FALSE(QImage(path).isNull());
}

TEST(NamedImagesTest, TeamPlaceholdersFollowTheByteSum)
{
    // The numbers fit the sum of the UTF-8 bytes modulo 9, plus 1. Nothing sums to 0 and gives 1;
    // "a" is 97, remainder 7, giving 8; "ab" is 195, remainder 6, giving 7. "é" is two bytes, 195
    // + 169 = 364, remainder 4, giving 5; its single Latin-1 byte, 233, would give 9.
    EXPECT_EQ(NSImage::MurvaneName::teamPlaceholder(QString()).rawValue, QStringLiteral("team-placeholder-1"));
    EXPECT_EQ(NSImage::MurvaneName::teamPlaceholder(QStringLiteral("a")).rawValue, QStringLiteral("team-placeholder-8"));
    EXPECT_EQ(NSImage::MurvaneName::teamPlaceholder(QStringLiteral("ab")).rawValue, QStringLiteral("team-placeholder-7"));
    EXPECT_EQ(NSImage::MurvaneName::teamPlaceholder(QStringLiteral("é")).rawValue, QStringLiteral("team-placeholder-5"));
    EXPECT_EQ(NSImage::MurvaneName("book-16"), NSImage::MurvaneName(QStringLiteral("book-16")));
}

// Adds nothing to UiTest; it gives the catalogue tests a suite name of their own on that fixture.
class NamedImagesRendering : public UiTest
{
};

TEST_F(NamedImagesRendering, EveryNameDrawsAndUnknownNamesGiveEmptyImages)
{
    const auto &table = NSImage::namedImageTable();
    // The count is exact, so adding or removing an entry means changing this sum, now 676.
    EXPECT_EQ(table.size(), 645 + 9 + 22); // 22: the integrations' logo tiles
    // A contact sheet of the whole catalogue for a person to look at.
    const int columns = 24;
    // Rounds up so that a part-filled last row has room: 676 entries in 24 columns need 29 rows,
    // the last holding 4.
    const int rows = int((table.size() + columns - 1) / columns);
    QImage sheet(QSize(columns * 40, rows * 40), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xF4, 0xF4, 0xF4));
    QPainter painter(&sheet);
    int index = 0;
    for (const NSImage::NamedImageEntry &entry : table) {
        const NSImage::MurvaneName name(QString::fromUtf8(entry.name));
        const bool symbol = entry.kind == NSImage::NamedImageEntry::Kind::systemSymbol;
        const QImage image = symbol ? NSImage::systemSymbol(name) : NSImage::named(name);
        EXPECT_FALSE(image.isNull()) << entry.name;
        // The two lookups do not overlap: a name found by one must give an empty image from the
        // other. That is why "book" and "book-16" below each work in one of them.
        EXPECT_TRUE((symbol ? NSImage::named(name) : NSImage::systemSymbol(name)).isNull()) << entry.name;
        painter.drawImage(QRectF((index % columns) * 40 + 8, (index / columns) * 40 + 8, 24, 24), image);
        ++index;
    }
    painter.end();
    saveRendered(sheet, QStringLiteral("named-images-sheet"));
    EXPECT_TRUE(NSImage::named(NSImage::MurvaneName("no-such-image-16")).isNull());
    EXPECT_TRUE(NSImage::systemSymbol(NSImage::MurvaneName("no.such.symbol")).isNull());
    EXPECT_FALSE(NSImage::systemSymbol(NSImage::MurvaneName("book")).isNull());
    EXPECT_TRUE(NSImage::named(NSImage::MurvaneName("book")).isNull());
    EXPECT_FALSE(NSImage::named(NSImage::MurvaneName("book-16")).isNull());
    EXPECT_EQ(NSImage::pointSize(NSImage::named(NSImage::MurvaneName("jira-32"))), QSizeF(32, 32));
}

TEST_F(NamedImagesRendering, ShapesObjectsAndNumbersAreDrawingsInTheTextColourAndOnlyBrandsAreTiles)
{
    struct Case
    {
        const char *name;
        bool tile;
    };
    const Case cases[] = {
        {"circle-16", false},           {"circle-progress-50-16", false}, {"american-football-16", false},
        {"anchor-16", false},           {"number-07-16", false},          {"uppercase-16", false},
        {"airpods-16", false},          {"party-pop", false},             {"zoom-logo-16", true},
        {"google-drive-16", true},
    };
    for (const bool dark : {false, true}) {
        // The switch comes before the text colour is read and before any image is drawn, so that
        // both belong to the same appearance.
        appearance.setDark(dark);
        const QColor text = Theme::current().color(Theme::ColorName::text).wrappedColor();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            const auto *entry = NSImage::namedImageEntry(QString::fromUtf8(c.name));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->kind == NSImage::NamedImageEntry::Kind::monogram, c.tile);
            const QImage image = NSImage::named(NSImage::MurvaneName(c.name));
            ASSERT_FALSE(image.isNull());
            // A drawing leaves its ground clear and every mark in it is the text colour; a tile
            // fills the square with its own grey.
            int marks = 0;
            bool allText = true;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() < 128)
                        continue;
                    ++marks;
                    // rgb() leaves alpha out, so a text colour that is itself partly transparent
                    // is compared by its colour alone.
                    if (pixel.alpha() == 255) // edges are the colour premultiplied: compare solid ones
                        allText = allText && pixel.rgb() == text.rgb();
                }
            }
            // The limits are shares of the pixel area, so they hold at any pixel ratio. For 16 by
            // 16 pixels the area is 256: a tile needs more than 192 marks, a drawing between 7 and
            // 191. The lower limit matters because allText starts out true and a blank image would
            // pass it.
            const int area = image.width() * image.height();
            if (c.tile) {
                EXPECT_GT(marks, area * 3 / 4);
            } else {
                EXPECT_TRUE(allText);
                EXPECT_GT(marks, area / 40);
                EXPECT_LT(marks, area * 3 / 4);
            }
        }
        // Our own drawings as drawn, and enlarged, on the window colour, for a person to look at.
        QList<const NSImage::NamedImageEntry *> drawings;
        // Every drawing is taken, but a glyph joins only while the list, drawings included, is
        // shorter than 66, which is six rows of 11. The list holds pointers into the table, so the
        // table must stay in place until the sheet is painted.
        for (const NSImage::NamedImageEntry &entry : NSImage::namedImageTable()) {
            if (entry.kind == NSImage::NamedImageEntry::Kind::drawing ||
                (entry.kind == NSImage::NamedImageEntry::Kind::glyph && drawings.size() < 66))
                drawings.append(&entry);
        }
        const int columns = 11;
        const int cell = 88;
        QImage sheet(QSize(columns, int(drawings.size() + columns - 1) / columns) * cell, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Theme::current().palette().color(QPalette::Window));
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (qsizetype i = 0; i < drawings.size(); ++i) {
            const QImage image = NSImage::named(NSImage::MurvaneName(drawings[i]->name));
            const QPoint origin(int(i % columns) * cell, int(i / columns) * cell);
            // The small copy covers 4 to 20 in its cell and the large one starts at 20 and ends at
            // 84, so the two do not overlap and 4 pixels of the 88 stay free.
            painter.drawImage(QRect(origin + QPoint(4, 4), QSize(16, 16)), image);
            // The list holds just these two kinds, and each turns its value into SVG through its
            // own function.
            const QByteArray svg = drawings[i]->kind == NSImage::NamedImageEntry::Kind::drawing
                    ? NSImage::pictograms::svg(QString::fromUtf8(drawings[i]->value))
                    : NSImage::pictograms::glyphSvg(QString::fromUtf8(drawings[i]->value));
            QImage large(64, 64, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined contents, so it is cleared first; the clear ground also
            // lets the tint colour the marks alone.
            large.fill(Qt::transparent);
            QPainter largePainter(&large);
            QSvgRenderer(svg).render(&largePainter, QRectF(0, 0, 64, 64));
            largePainter.end();
            painter.drawImage(origin + QPoint(20, 20), NSImage::tinted(large, text));
        }
        painter.end();
        // The appearance is part of the name, so the dark sheet does not replace the light one.
        saveRendered(sheet, QStringLiteral("named-drawings-%1").arg(dark ? "dark" : "light"));
    }
}

} // namespace
