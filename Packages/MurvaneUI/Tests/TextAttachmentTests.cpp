// Image attachments in rich text: inline icons, block images, their places and their relayout.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Controls/ImageTextAttachment.h"
#include "MurvaneUI/Extensions/LineMetrics.h"
#include "MurvaneUI/Extensions/RichTextAdditions.h"
#include "MurvaneUI/MurvaneStringStyle.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace murvane;
using namespace murvane::test;
using RichTextAdditions::TextRange;

namespace {

// One flat colour, so a single pixel read back later tells whether the image itself or a tint over
// it was drawn.
QImage square(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// QTextCursor::charFormat() gives the format of the character before the cursor, so the cursor
// goes one past the position asked for: position 0 is read with the cursor at 1. The const_cast is
// there because a cursor takes a non-const document; nothing is edited through it.
ImageTextAttachment *attachmentAt(const QTextDocument &document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(position + 1);
    return ImageTextAttachment::fromFormat(cursor.charFormat());
}

// Records the ranges the document asks to lay out again.
class RecordingLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    // Start positions in the order the reports came. Ordinary edits are recorded too, so tests
    // clear the list once the text is set up.
    QList<int> relaidFrom;

protected:
    // Reached both by edits and by a request to lay out a range again. The base call must stay:
    // without it the plain text layout would no longer follow the document's contents.
    void documentChanged(int from, int removed, int added) override
    {
        relaidFrom.append(from);
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }
};

} // namespace

using TextAttachmentTest = ViewsTest;

// Builds an icon before a label and one standing alone, each under another text size, then draws
// the first to see its tint. The source image is 40 pixels wide and red, so neither the expected
// sizes nor the expected colour can come from the image unchanged.
TEST_F(TextAttachmentTest, InlineIconsFollowTheTextSizeAndRaiseTheTextAfterThem)
{
    TextSizeSetting::setCurrent(TextSize::large);
    QTextDocument label;
    QFont font = testFont(13);
    QTextCursor(&label).insertText(QStringLiteral("Notes"), [&] { QTextCharFormat f; f.setFont(font); return f; }());
    const auto document = RichTextAdditions::icon(MurvaneImageResource::image(square(40, Qt::red)), ThemeColorName::brand, label);
    // The attachment is the one object replacement character at position 0, a space follows at 1,
    // and the label's own text starts at 2.
    EXPECT_EQ(document->toPlainText(), QStringLiteral("\uFFFC Notes"));
    ImageTextAttachment *icon = attachmentAt(*document, 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->options().imageWidth, 13);
    EXPECT_EQ(icon->options().imageHeight, 13);
    EXPECT_EQ(icon->options().padding, 0);
    EXPECT_EQ(icon->options().color, ThemeColorName::brand);
    EXPECT_EQ(icon->options().imageScaling, ImageTextAttachment::Scaling::scaleDown);
    EXPECT_TRUE(icon->isImageLoaded()); // an image resource shows at once
    // The 40 by 40 image is scaled down into the 13 by 13 box.
    EXPECT_EQ(icon->displaySize(), QSizeF(13, 13));
    QTextCursor cursor(document.get());
    // Cursor position 3 reads the character at 2, the N of Notes, past the icon and its space.
    cursor.setPosition(3);
    EXPECT_EQ(cursor.charFormat().property(MurvaneStringStyle::BaselineOffsetProperty).toDouble(), 3.0);
    // Qt takes this offset as a percentage of the font's height, which varies with the font, so
    // the test checks just that it is positive, meaning raised. The exact 3.0 is kept in the
    // separate property above.
    EXPECT_GT(cursor.charFormat().baselineOffset(), 0);

    TextSizeSetting::setCurrent(TextSize::small);
    const auto alone = RichTextAdditions::icon(MurvaneImageResource::image(square(40, Qt::red)), std::nullopt, QTextDocument());
    EXPECT_EQ(alone->toPlainText(), QStringLiteral("\uFFFC")); // no trailing space
    EXPECT_EQ(attachmentAt(*alone, 0)->options().imageWidth, 11);

    // Rendered: the icon is drawn tinted in the text's line.
    document->setDocumentMargin(0);
    // With no document margin the size is that of the text alone, and the icon starts at the left
    // edge. The pixel scan below relies on both.
    const QSizeF size = document->documentLayout()->documentSize();
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved and read.
        QPainter painter(&image);
        document->drawContents(&painter);
    }
    // Kept for looking at by eye. The result of save() is not checked, so a picture that cannot be
    // written does not fail the test.
    image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/inline-icon.png"));
    const QColor brand = Theme::current().color(ThemeColorName::brand).wrappedColor();
    bool foundTint = false;
    // The icon is 13 wide and starts at x 0, so columns 0 to 12 cover it. The full height is
    // searched because its vertical place depends on the font's metrics. One pixel of the exact
    // brand colour is enough, since the source is plain red.
    for (int x = 0; x < 13 && !foundTint; ++x)
        for (int y = 0; y < image.height() && !foundTint; ++y)
            foundTint = image.pixelColor(x, y).rgb() == brand.rgb();
    EXPECT_TRUE(foundTint);
}

// Checks formats and options, not the picture: the margins and the centring belong to the
// paragraph, the tooltip to the attachment's character.
TEST_F(TextAttachmentTest, BlockImagesAreCentredParagraphsWithTheirTooltip)
{
    const auto document = RichTextAdditions::image(QUrl(QStringLiteral("https://example.invalid/a.png")), 300, std::nullopt,
                                                   ImageTextAttachment::Scaling::scaleUpOrDown, QStringLiteral("Chart"));
    const QTextBlockFormat block = document->begin().blockFormat();
    EXPECT_EQ(block.topMargin(), 24);
    EXPECT_EQ(block.bottomMargin(), 16);
    // The mask drops the vertical alignment bits, so a vertical flag could not upset the
    // comparison.
    EXPECT_EQ(block.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    ImageTextAttachment *attachment = attachmentAt(*document, 0);
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->options().padding, 4);
    EXPECT_EQ(attachment->options().imageURL, QUrl(QStringLiteral("https://example.invalid/a.png")));
    EXPECT_FALSE(attachment->options().color);
    QTextCursor cursor(document.get());
    // Position 1 reads the format of the character at 0, the attachment itself.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().toolTip(), QStringLiteral("Chart"));
}

// One attachment is inserted twice and another not at all. The remote image is delivered by hand
// through setImage(), so the test waits for no network.
TEST_F(TextAttachmentTest, PlacesAreFoundInOrderAndAnArrivingImageRelaysThemOut)
{
    QTextDocument document;
    auto *layout = new RecordingLayout(&document);
    // Set before the text goes in, so the recording layout has followed the document from its
    // empty state.
    document.setDocumentLayout(layout);
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("abc"));
    auto *attachment = new ImageTextAttachment(&document, MurvaneImageResource::url(QUrl(QStringLiteral("https://example.invalid/x.png"))),
                                               {.imageWidth = 20, .imageHeight = 20});
    auto *other = new ImageTextAttachment(&document, MurvaneImageResource::image(square(4, Qt::blue)), {});
    attachment->insert(cursor);
    cursor.insertText(QStringLiteral("defghi"));
    attachment->insert(cursor);
    cursor.insertText(QStringLiteral("j"));
    // "abc" fills 0 to 2, the first place is 3, "defghi" fills 4 to 9, and the second place is 10.
    // Each place is one character long.
    EXPECT_EQ(LayoutManagerAdditions::ranges(&document, attachment), (QList<RichTextAdditions::TextRange>{{3, 1}, {10, 1}}));
    EXPECT_TRUE(LayoutManagerAdditions::ranges(&document, other).isEmpty());

    // The insertions above were recorded as changes too; from here the list holds what the
    // arriving image causes.
    layout->relaidFrom.clear();
    EXPECT_FALSE(attachment->isImageLoaded());
    attachment->setImage(std::nullopt); // ignored
    EXPECT_FALSE(attachment->isImageLoaded());
    attachment->setImage(square(80, Qt::green));
    EXPECT_TRUE(attachment->isImageLoaded());
    // One report for each place of the same attachment, so a single setImage() call reaches both.
    EXPECT_EQ(layout->relaidFrom, (QList<int>{10, 3})); // the last place first
    EXPECT_EQ(attachment->displaySize(), QSizeF(20, 20)); // scaled down into its box
}

// Runs one 400 by 200 image through a table of requests, then covers a small image, an empty size
// and images that have not arrived.
TEST_F(TextAttachmentTest, ImagesAreFittedToTheRequestedSizeAndTheLine)
{
    QTextDocument document;
    // The pixels are left unset because only sizes are compared here.
    const QImage wide(400, 200, QImage::Format_ARGB32_Premultiplied);
    struct Case
    {
        ImageTextAttachment::Options options;
        // The size wanted by the options alone, before the line has a say.
        QSizeF fitted;
        qreal lineWidth;
        // The size after fitting to the line, which differs from the fitted size only in the
        // padded case.
        QSizeF bounds;
    };
    using S = ImageTextAttachment::Scaling;
    // One given side sets the other by the 2:1 ratio: width 100 gives 100 by 50. With both sides
    // given, scaleDown keeps the ratio and takes the smaller factor: for 400 by 100 that is min(1,
    // 0.5), so 200 by 100. scaleUpOrDown takes both sides as they are, so 30 by 30 distorts the
    // image. In the padded case a line of 300 leaves 300 - 2 * 4 - 2 = 290, and the height follows
    // to 145. Empty options keep the image's own size.
    const QList<Case> cases = {
            {{.imageWidth = 100, .imageScaling = S::scaleDown}, {100, 50}, 1000, {100, 50}},
            {{.imageWidth = 800, .imageScaling = S::scaleUpOrDown}, {800, 400}, 1000, {800, 400}},
            {{.padding = 4, .imageWidth = 800, .imageScaling = S::scaleUpOrDown}, {800, 400}, 300, {290, 145}},
            {{.imageHeight = 100, .imageScaling = S::scaleUpOrDown}, {200, 100}, 1000, {200, 100}},
            {{.imageWidth = 30, .imageHeight = 30, .imageScaling = S::scaleUpOrDown}, {30, 30}, 1000, {30, 30}},
            {{.imageWidth = 800, .imageHeight = 800, .imageScaling = S::scaleDown}, {400, 200}, 1000, {400, 200}},
            {{.imageWidth = 100, .imageHeight = 100, .imageScaling = S::scaleDown}, {100, 50}, 1000, {100, 50}},
            {{.imageWidth = 400, .imageHeight = 100, .imageScaling = S::scaleDown}, {200, 100}, 1000, {200, 100}},
            {{}, {400, 200}, 1000, {400, 200}},
    };
    for (const Case &c : cases) {
        // These attachments are not inserted: both sizes can be asked for without a place in the
        // text.
        auto *attachment = new ImageTextAttachment(&document, MurvaneImageResource::image(wide), c.options);
        EXPECT_EQ(attachment->fittedSize(wide.size()), c.fitted) << c.fitted.width() << "x" << c.fitted.height();
        EXPECT_EQ(attachment->bounds(c.lineWidth), c.bounds) << c.bounds.width() << "x" << c.bounds.height();
    }
    // A small image is never enlarged by scaling down.
    auto *small = new ImageTextAttachment(&document, MurvaneImageResource::image(square(50, Qt::red)),
                                          {.imageWidth = 100, .imageHeight = 100});
    EXPECT_EQ(small->bounds(300), QSizeF(50, 50));
    // A side of 0 gives no ratio to scale by, so the size comes back as it was.
    EXPECT_EQ(small->fittedSize(QSizeF(0, 20)), QSizeF(0, 20));

    // Before a remote image arrives: the requested width (or the line less padding) and 32 points.
    const MurvaneImageResource remote = MurvaneImageResource::url(QUrl(QStringLiteral("https://example.invalid/b.png")));
    auto *loading = new ImageTextAttachment(&document, remote, {.padding = 4});
    EXPECT_FALSE(loading->isImageLoaded());
    // 300 less 4 of padding on both sides and 2 more leaves 290.
    EXPECT_EQ(loading->bounds(300), QSizeF(290, 32));
    auto *narrow = new ImageTextAttachment(&document, remote, {.padding = 4, .imageWidth = 100});
    // 100 fits into the 290 available, so the requested width stands.
    EXPECT_EQ(narrow->bounds(300), QSizeF(100, 32));
    auto *tooWide = new ImageTextAttachment(&document, remote, {.padding = 4, .imageWidth = 500, .imageHeight = 60});
    // The width is cut from 500 to 290, but the requested height of 60 stays: with no image yet
    // there are no proportions to keep.
    EXPECT_EQ(tooWide->bounds(300), QSizeF(290, 60));
}

// Counts three effects of setImage() side by side: relayout, the size notification and the redraw.
// The first two must go together, while the third must also come when only the pixels change.
TEST_F(TextAttachmentTest, OnlyANewSizeRelaysOutAndAnnouncesTheChange)
{
    QTextDocument document;
    auto *layout = new RecordingLayout(&document);
    document.setDocumentLayout(layout);
    QTextCursor cursor(&document);
    auto *attachment = new ImageTextAttachment(&document, MurvaneImageResource::url(QUrl(QStringLiteral("https://example.invalid/c.png"))), {});
    attachment->insert(cursor);
    int announced = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("imageSizeChangedInTextAttachment"), nullptr, nullptr, [&](const Notification &) { ++announced; });
    int redrawn = 0;
    QObject::connect(layout, &QAbstractTextDocumentLayout::update, [&] { ++redrawn; });

    // Drops the report made by the insertion above.
    layout->relaidFrom.clear();
    attachment->setImage(square(40, Qt::red));
    // The first image replaces the loading size, so even this first arrival counts as a change of
    // size.
    EXPECT_EQ(layout->relaidFrom.size(), 1);
    EXPECT_EQ(announced, 1);
    // The relayout above may have asked for redraws already, so the next check compares with the
    // count at this point.
    const int redrawnBefore = redrawn;
    attachment->setImage(square(40, Qt::blue)); // same size: redrawn only
    EXPECT_EQ(layout->relaidFrom.size(), 1);
    EXPECT_EQ(announced, 1);
    EXPECT_GT(redrawn, redrawnBefore);
    // 60 instead of 40 is a new size, so both counters move again, by one each.
    attachment->setImage(square(60, Qt::blue));
    EXPECT_EQ(layout->relaidFrom.size(), 2);
    EXPECT_EQ(announced, 2);
}

// Draws three states into images and probes single pixels: loading, tinted, and hidden while
// animated.
TEST_F(TextAttachmentTest, DrawnLoadingTintedOrNotAtAllWhileAnimated)
{
    // Lays the document out with no margin, so pixel positions in the returned image are positions
    // in the text. It also saves the image under the given name for viewing.
    const auto draw = [](QTextDocument &document, const QString &name) {
        document.setDocumentMargin(0);
        const QSizeF size = document.documentLayout()->documentSize();
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            document.drawContents(&painter);
        }
        image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/") + name + QStringLiteral(".png"));
        return image;
    };
    // Still loading: the rounded plate with "Loading…" over the line less padding, 32 points high.
    QTextDocument loadingText;
    loadingText.setDefaultFont(testFont(13));
    loadingText.setTextWidth(200);
    QTextCursor cursor(&loadingText);
    auto *loading = new ImageTextAttachment(&loadingText, MurvaneImageResource::url(QUrl(QStringLiteral("https://example.invalid/d.png"))),
                                            {.padding = 4});
    loading->insert(cursor);
    const QImage placeholder = draw(loadingText, QStringLiteral("attachment-loading"));
    EXPECT_GE(placeholder.height(), 32);
    const QColor plate = Theme::current().color(ThemeColorName::richTextCodeBackground).wrappedColor();
    // Row 2 is near the plate's top edge, above the label, so plain plate colour is expected
    // there.
    EXPECT_EQ(placeholder.pixelColor(20, 2).rgb(), plate.rgb());
    EXPECT_EQ(placeholder.pixelColor(150, 2).rgb(), plate.rgb());
    EXPECT_NE(placeholder.pixelColor(195, 2).rgb(), plate.rgb()); // the padding and 2 points stay free
    const QColor label = Theme::current().color(ThemeColorName::tertiaryText).wrappedColor();
    int labelPixels = 0;
    // Counts the pixels left of x 190 in rows 10 to 27 that differ from the plate. Smoothed glyph
    // edges blend two colours, so the label's exact colour is not looked for; it appears in the
    // failure message instead.
    for (int x = 0; x < placeholder.width(); ++x)
        for (int y = 10; y < 28; ++y)
            labelPixels += placeholder.pixelColor(x, y).rgb() != plate.rgb() && x < 190 ? 1 : 0;
    EXPECT_GT(labelPixels, 10) << label.name().toStdString(); // the text is drawn on the plate

    // A tinted image takes the colour where it is opaque; while animated nothing is drawn.
    QImage ring(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before half of it is painted.
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        // The left half is opaque, the right half stays transparent.
        painter.fillRect(QRect(0, 0, 10, 20), Qt::black);
    }
    QTextDocument tintedText;
    QTextCursor tintedCursor(&tintedText);
    auto *tinted = new ImageTextAttachment(&tintedText, MurvaneImageResource::image(ring), {.color = ThemeColorName::brand});
    tinted->insert(tintedCursor);
    const QImage shown = draw(tintedText, QStringLiteral("attachment-tinted"));
    const QColor brand = Theme::current().color(ThemeColorName::brand).wrappedColor();
    // No size was requested, so the 20 by 20 image is drawn at its own size: x 4 falls in the
    // opaque half and x 15 in the transparent one, where the white page must show through.
    EXPECT_EQ(shown.pixelColor(4, 10).rgb(), brand.rgb());
    EXPECT_EQ(shown.pixelColor(15, 10).rgb(), QColor(Qt::white).rgb());
    // The attachment stays in the text and only its drawing stops, so the same pixel that was
    // tinted must now be white.
    tinted->setAnimated(true);
    const QImage hidden = draw(tintedText, QStringLiteral("attachment-animated"));
    EXPECT_EQ(hidden.pixelColor(4, 10).rgb(), QColor(Qt::white).rgb());
}
