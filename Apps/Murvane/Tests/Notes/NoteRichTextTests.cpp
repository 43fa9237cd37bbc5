// Segments of AI notes as attributed text and as documents: edge spaces, annotations, the colour
// table, the link fallback, and what never becomes markup or a link.
#include "../Support/WindowTestFixture.h"
#include "NoteFixtures.h"

#include "Murvane/Notes/NoteRichText.h"

#include <QTextBlock>
#include <QTextDocument>

using namespace murvane;
using namespace murvane::NoteRenderer;
using namespace murvane::test::notes;

namespace note_rich_text_tests {

// The intent of the run that holds the position.
int intentAt(const AttributedString &text, qsizetype position)
{
    // A run without the key gives an empty value that converts to 0, so 0 means no emphasis of any
    // kind. Tests that look for one style mask the result with that style's flag.
    return text.attributes(position).value(AttributedString::Key::inlinePresentationIntent).toInt();
}

// Walks the blocks in order and lists their fragments, each a stretch of text with one character
// format. The fragments point back into the document, so it has to outlive the list.
QList<QTextFragment> fragments(const QTextDocument &document)
{
    QList<QTextFragment> found;
    // The block after the last one is invalid, which ends the walk. An empty block has no
    // fragments and adds nothing.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            found.append(it.fragment());
    }
    return found;
}

} // namespace note_rich_text_tests

using namespace note_rich_text_tests;

// A segment's style covers its text from the first to the last character that is not a space,
// while the spaces at its edges are kept without the style.
TEST(NoteRichText, SegmentsKeepEdgeSpacesUnstyledAndAnnotationsCoverTheWholeSegment)
{
    EXPECT_TRUE(attributedString({}).string().isEmpty());

    // Segments are joined with nothing between them. "plain " has six characters, so position 6 is
    // the "b" of the bold segment and position 0 lies in the unstyled one.
    const AttributedString two = attributedString({seg(QStringLiteral("plain ")), seg(QStringLiteral("bold"), bold())});
    EXPECT_EQ(two.string(), QStringLiteral("plain bold"));
    EXPECT_EQ(intentAt(two, 0) & AttributedString::stronglyEmphasized, 0);
    EXPECT_NE(intentAt(two, 6) & AttributedString::stronglyEmphasized, 0);

    MA::Annotation underline;
    underline.underline = true;
    const AttributedString spaced = attributedString({seg(QStringLiteral(" word "), underline)});
    EXPECT_EQ(spaced.string(), QStringLiteral(" word "));
    // In " word " the letters stand at 1 to 4, and 0 and 5 are the edge spaces, which must not be
    // underlined.
    EXPECT_FALSE(spaced.attributes(0).value(underlineKey).toBool());
    EXPECT_TRUE(spaced.attributes(1).value(underlineKey).toBool());
    EXPECT_FALSE(spaced.attributes(5).value(underlineKey).toBool());

    // With nothing but spaces there is no text to carry the style, so bold is dropped and the
    // three spaces stay.
    const AttributedString blank = attributedString({seg(QStringLiteral("   "), bold())});
    EXPECT_EQ(blank.string(), QStringLiteral("   "));
    EXPECT_EQ(intentAt(blank, 0), 0);

    // Emphasis over part of a segment gives way to the segment-wide set.
    const AttributedString partial = attributedString({seg(QStringLiteral("**first** second"))});
    // The asterisks are gone, so the markdown was parsed, yet the bold it asked for does not
    // survive in the result.
    EXPECT_EQ(partial.string(), QStringLiteral("first second"));
    EXPECT_EQ(intentAt(partial, 0), 0);
    MA::Annotation italic;
    italic.italic = true;
    const AttributedString italicWhole = attributedString({seg(QStringLiteral("**first** second"), italic)});
    // Position 0 lies in "first" and position 8 in "second": the annotation's italic reaches both,
    // whatever the markdown inside marked.
    EXPECT_NE(intentAt(italicWhole, 0) & AttributedString::emphasized, 0);
    EXPECT_NE(intentAt(italicWhole, 8) & AttributedString::emphasized, 0);

    // An annotation that says bold is false counts the same as one that does not mention it.
    MA::Annotation falseBold;
    falseBold.bold = false;
    EXPECT_EQ(intentAt(attributedString({seg(QStringLiteral("x"), falseBold)}), 0), 0);
}

TEST(NoteRichText, ColourTable)
{
    // The fallback colour is obtained by asking for "yellow", so the cases below compare with it
    // without fixing its value here.
    const QColor primary = segmentColor(QStringLiteral("yellow"));
    struct Case
    {
        QString name;
        QColor expected;
    };
    // Names match in any letter case. A hex colour needs "#" and exactly six hex digits, with
    // blanks around it ignored: "#12ab9F" gives 18, 171, 159. "#0x12ab", "#+12345" and "# 12345"
    // have the right length, but a lenient number parser would take the prefix, sign or blank, so
    // each character has to be a digit.
    const QList<Case> cases{
            {QStringLiteral("red"), QColor(255, 59, 48)},
            {QStringLiteral("ReD"), QColor(255, 59, 48)},
            {QStringLiteral("BLUE"), QColor(0, 122, 255)},
            {QStringLiteral("green"), QColor(52, 199, 89)},
            {QStringLiteral("#12ab9F"), QColor(0x12, 0xab, 0x9f)},
            {QStringLiteral(" \t#000000 "), QColor(0, 0, 0)},
            {QStringLiteral("#abc"), primary},
            {QStringLiteral("#12ab9g"), primary},
            {QStringLiteral("12ab9f"), primary},
            {QStringLiteral("#0x12ab"), primary},
            {QStringLiteral("#+12345"), primary},
            {QStringLiteral("# 12345"), primary},
            {QStringLiteral("purple"), primary},
    };
    for (const Case &c : cases)
        EXPECT_EQ(segmentColor(c.name), c.expected) << c.name.toStdString();
    // Seven digits give no colour at all, rather than one made from the first six.
    EXPECT_FALSE(hexColor(QStringLiteral("#1234567")));
}

TEST(NoteRichText, LinkFallbackLinksLabelsWithAddressesOnly)
{
    // Only the first of the three has a usable address. An empty address and ":bad" leave their
    // brackets in the text exactly as written.
    const AttributedString linked = linkedPlainText(QStringLiteral("see [plan](https://example.com/p) and [x]() or [y](:bad)"));
    EXPECT_EQ(linked.string(), QStringLiteral("see plan and [x]() or [y](:bad)"));
    // "see " takes four characters, so position 4 is the first letter of the label "plan".
    EXPECT_EQ(linked.attributes(4).value(AttributedString::Key::link).toUrl(), QUrl(QStringLiteral("https://example.com/p")));
    EXPECT_FALSE(linked.attributes(0).contains(AttributedString::Key::link));
    EXPECT_EQ(linkedPlainText(QStringLiteral("no links")).string(), QStringLiteral("no links"));

    // Markdown links inside a segment are linked labels too.
    const AttributedString parsed = attributedString({seg(QStringLiteral("[plan](https://example.com/p)"))});
    EXPECT_EQ(parsed.string(), QStringLiteral("plan"));
    EXPECT_EQ(parsed.attributes(0).value(AttributedString::Key::link).toUrl(), QUrl(QStringLiteral("https://example.com/p")));
}

TEST(NoteRichText, MarkupImagesAndForeignLinksStayText)
{
    const TextStyle style{QFont(QStringLiteral("DejaVu Sans"), 13), Qt::black, 0};
    struct Case
    {
        QString source;
        bool anchor;
    };
    // Web and mail addresses become anchors. The app's own scheme is refused along with file and
    // javascript, so a note cannot offer a clickable command.
    const QList<Case> cases{
            {QStringLiteral("[site](https://example.com)"), true},
            {QStringLiteral("[site](http://example.com)"), true},
            {QStringLiteral("[mail](mailto:ana@example.com)"), true},
            {QStringLiteral("[file](file:///etc/hostname)"), false},
            {QStringLiteral("[ours](murvane://recording?recording_id=1)"), false},
            {QStringLiteral("[js](javascript:alert(1))"), false},
    };
    for (const Case &c : cases) {
        auto document = textDocument(attributedString({seg(c.source)}), style);
        // A document may hold several fragments, and one anchor among them is enough to count.
        bool anchored = false;
        for (const QTextFragment &fragment : fragments(*document))
            anchored = anchored || fragment.charFormat().isAnchor();
        EXPECT_EQ(anchored, c.anchor) << c.source.toStdString();
        // Checks that the label survives, but only for sources that contain "site"; for the others
        // the second half is already true.
        EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("site")) || !c.source.contains(QStringLiteral("site")));
    }

    // "<b>" is its characters; an image is never an image (nor a link to the file).
    auto markup = textDocument(attributedString({seg(QStringLiteral("a <b>bold</b> and ![x](file:///etc/hostname)"))}), style);
    EXPECT_TRUE(markup->toPlainText().contains(QStringLiteral("<b>bold</b>")));
    // Qt stores an embedded image as this character, so its absence shows that no image was
    // inserted.
    EXPECT_FALSE(markup->toPlainText().contains(QChar::ObjectReplacementCharacter));
    for (const QTextFragment &fragment : fragments(*markup)) {
        EXPECT_FALSE(fragment.charFormat().isImageFormat());
        EXPECT_FALSE(fragment.charFormat().isAnchor());
        EXPECT_NE(fragment.charFormat().fontWeight(), QFont::Bold);
    }
}

using NoteLinks = murvane::test::WindowTest;

TEST_F(NoteLinks, OnlyWebAndMailLinksReachTheDesktop)
{
    struct Case
    {
        QVariant value;
        bool opens;
    };
    // The value may arrive as a QUrl, as a string or empty. A string without a scheme is refused
    // just like a foreign one.
    const QList<Case> cases{
            {QUrl(QStringLiteral("https://example.com/a")), true},
            {QStringLiteral("http://example.com"), true},
            {QStringLiteral("mailto:ana@example.com"), true},
            {QUrl(QStringLiteral("file:///etc/passwd")), false},
            {QStringLiteral("murvane://toggle_recording"), false},
            {QStringLiteral("not a url at all"), false},
            {QVariant(), false},
    };
    for (const Case &c : cases) {
        // The list of opened addresses grows over the whole loop, so each case compares the growth
        // and not the total.
        const qsizetype before = workspace.opened().size();
        // The result is true even for refused and empty values, so it says that the click was
        // dealt with and not that anything was opened.
        EXPECT_TRUE(NoteRenderer::openNoteLink(c.value));
        EXPECT_EQ(workspace.opened().size() - before, c.opens ? 1 : 0) << c.value.toString().toStdString();
    }
}
