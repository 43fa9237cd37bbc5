// Image attachments in rich text: inline icons, block images, their places and their relayout.
#include "ViewsTestFixture.h"

#include "MurvaneUI/Controls/ImageTextAttachment.h"
#include "MurvaneUI/Extensions/LineMetrics.h"
#include "MurvaneUI/Extensions/RichTextAdditions.h"
#include "MurvaneUI/MurvaneStringStyle.h"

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

QImage square(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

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
    QList<int> relaidFrom;

protected:
    void documentChanged(int from, int removed, int added) override
    {
        relaidFrom.append(from);
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }
};

} // namespace

using TextAttachmentTest = ViewsTest;

TEST_F(TextAttachmentTest, InlineIconsFollowTheTextSizeAndRaiseTheTextAfterThem)
{
    TextSizeSetting::setCurrent(TextSize::large);
    QTextDocument label;
    QFont font = testFont(13);
    QTextCursor(&label).insertText(QStringLiteral("Notes"), [&] { QTextCharFormat f; f.setFont(font); return f; }());
    const auto document = RichTextAdditions::icon(MurvaneImageResource::image(square(40, Qt::red)), ThemeColorName::brand, label);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("\uFFFC Notes"));
    ImageTextAttachment *icon = attachmentAt(*document, 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->options().imageWidth, 13);
    EXPECT_EQ(icon->options().imageHeight, 13);
    EXPECT_EQ(icon->options().padding, 0);
    EXPECT_EQ(icon->options().color, ThemeColorName::brand);
    EXPECT_EQ(icon->options().imageScaling, ImageTextAttachment::Scaling::scaleDown);
    EXPECT_TRUE(icon->isImageLoaded()); // an image resource shows at once
    EXPECT_EQ(icon->displaySize(), QSizeF(13, 13));
    QTextCursor cursor(document.get());
    cursor.setPosition(3);
    EXPECT_EQ(cursor.charFormat().property(MurvaneStringStyle::BaselineOffsetProperty).toDouble(), 3.0);
    EXPECT_GT(cursor.charFormat().baselineOffset(), 0);

    TextSizeSetting::setCurrent(TextSize::small);
    const auto alone = RichTextAdditions::icon(MurvaneImageResource::image(square(40, Qt::red)), std::nullopt, QTextDocument());
    EXPECT_EQ(alone->toPlainText(), QStringLiteral("\uFFFC")); // no trailing space
    EXPECT_EQ(attachmentAt(*alone, 0)->options().imageWidth, 11);

    // Rendered: the icon is drawn tinted in the text's line.
    document->setDocumentMargin(0);
    const QSizeF size = document->documentLayout()->documentSize();
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        document->drawContents(&painter);
    }
    image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/inline-icon.png"));
    const QColor brand = Theme::current().color(ThemeColorName::brand).wrappedColor();
    bool foundTint = false;
    for (int x = 0; x < 13 && !foundTint; ++x)
        for (int y = 0; y < image.height() && !foundTint; ++y)
            foundTint = image.pixelColor(x, y).rgb() == brand.rgb();
    EXPECT_TRUE(foundTint);
}

TEST_F(TextAttachmentTest, BlockImagesAreCentredParagraphsWithTheirTooltip)
{
    const auto document = RichTextAdditions::image(QUrl(QStringLiteral("https://example.invalid/a.png")), 300, std::nullopt,
                                                   ImageTextAttachment::Scaling::scaleUpOrDown, QStringLiteral("Chart"));
    const QTextBlockFormat block = document->begin().blockFormat();
    EXPECT_EQ(block.topMargin(), 24);
    EXPECT_EQ(block.bottomMargin(), 16);
    EXPECT_EQ(block.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    ImageTextAttachment *attachment = attachmentAt(*document, 0);
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->options().padding, 4);
    EXPECT_EQ(attachment->options().imageURL, QUrl(QStringLiteral("https://example.invalid/a.png")));
    EXPECT_FALSE(attachment->options().color);
    QTextCursor cursor(document.get());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().toolTip(), QStringLiteral("Chart"));
}

TEST_F(TextAttachmentTest, PlacesAreFoundInOrderAndAnArrivingImageRelaysThemOut)
{
    QTextDocument document;
    auto *layout = new RecordingLayout(&document);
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
    EXPECT_EQ(LayoutManagerAdditions::ranges(&document, attachment), (QList<TextRange>{{3, 1}, {10, 1}}));
    EXPECT_TRUE(LayoutManagerAdditions::ranges(&document, other).isEmpty());

    layout->relaidFrom.clear();
    EXPECT_FALSE(attachment->isImageLoaded());
    attachment->setImage(std::nullopt); // ignored
    EXPECT_FALSE(attachment->isImageLoaded());
    attachment->setImage(square(80, Qt::green));
    EXPECT_TRUE(attachment->isImageLoaded());
    EXPECT_EQ(layout->relaidFrom, (QList<int>{10, 3})); // the last place first
    EXPECT_EQ(attachment->displaySize(), QSizeF(20, 20)); // scaled down into its box
}
