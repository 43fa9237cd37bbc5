// Attributed text of rich-text segments: intents, display attributes, whitespace, links, colours.
#include "Murvane/Integrations/RichTextAttributedText.h"

#include "IntegrationsTestSupport.h"

#include <QGuiApplication>
#include <QPalette>
#include <QUrl>

#include <gtest/gtest.h>

namespace murvane::test::integrations {
namespace {

using Authorized::attributedText;
using Key = AttributedString::Key;

// Checks how annotated segments become one attributed string: markdown in the text is resolved,
// the annotation is laid over it, and the result is read back by character position. Emphasis is a
// bit mask, which this helper reads as an int; a missing attribute gives 0, so 0 stands for plain
// text. Positions count in the finished string, after the markdown marks are gone. Link parsing
// and colour parsing are also tested on their own.
int intentAt(const AttributedString &text, qsizetype position)
{
    return text.attributes(position).value(Key::inlinePresentationIntent).toInt();
}

TEST(RichTextAttributedText, EmptyAndWhitespace)
{
    EXPECT_EQ(attributedText({}).string(), QString());
    Annotation bold;
    bold.bold = true;
    const auto text = attributedText({seg("   ", bold)});
    EXPECT_EQ(text.string(), QStringLiteral("   "));
    EXPECT_TRUE(text.attributes(0).isEmpty());
}

TEST(RichTextAttributedText, EndsKeptPlainAroundTheSegment)
{
    Annotation bold;
    bold.bold = true;
    // Hello fills 0 to 4, so 5 is the bold segment's leading blank, 6 its w and 11 its trailing
    // blank: the emphasis covers the word but not the blanks at its ends.
    const auto text = attributedText({seg("Hello"), seg(" world ", bold), seg("!")});
    EXPECT_EQ(text.string(), QStringLiteral("Hello world !"));
    EXPECT_EQ(intentAt(text, 5), 0);
    EXPECT_EQ(intentAt(text, 6), int(AttributedString::stronglyEmphasized));
    EXPECT_EQ(intentAt(text, 11), 0);
}

TEST(RichTextAttributedText, IntentOnlyWhenUniform)
{
    Annotation italic;
    italic.italic = true;
    const auto whole = attributedText({seg("**all bold**", italic)});
    EXPECT_EQ(whole.string(), QStringLiteral("all bold"));
    // The asterisks bring strong and the annotation brings emphasis, so both bits must be set
    // together.
    EXPECT_EQ(intentAt(whole, 0), int(AttributedString::stronglyEmphasized | AttributedString::emphasized));
    EXPECT_EQ(intentAt(whole, 7), intentAt(whole, 0));

    // Only part of the segment is strong, so no intent is kept: even position 0, inside the marked
    // word, reads 0.
    const auto partial = attributedText({seg("**first** word")});
    EXPECT_EQ(partial.string(), QStringLiteral("first word"));
    EXPECT_EQ(intentAt(partial, 0), 0);
    EXPECT_EQ(intentAt(partial, 7), 0);
}

TEST(RichTextAttributedText, DisplayAttributesAndLinks)
{
    Annotation a;
    a.strikethrough = true;
    a.underline = true;
    a.color = QStringLiteral("#FF8800");
    const auto text = attributedText({seg("see [docs](https://murvane.test/d)", a)});
    EXPECT_EQ(text.string(), QStringLiteral("see docs"));
    const auto at = text.attributes(5);
    EXPECT_EQ(at.value(Authorized::RichTextKey::strikethroughStyle).toInt(), 1);
    EXPECT_EQ(at.value(Authorized::RichTextKey::underlineStyle).toInt(), 1);
    EXPECT_EQ(at.value(Key::foregroundColor).value<QColor>(), QColor(255, 136, 0));
    EXPECT_EQ(at.value(Key::link).toUrl(), QUrl(QStringLiteral("https://murvane.test/d")));
    EXPECT_EQ(intentAt(text, 5), 0);
    EXPECT_FALSE(text.attributes(0).contains(Key::link));
}

TEST(RichTextAttributedText, LinkFallback)
{
    // The blank in the second target makes it no link, so its brackets stay as text. Parsing goes
    // on after it, which puts the linked y at 23.
    const auto text = Authorized::linkedText(QStringLiteral("a [x](https://m.test/1) b [bad](ht tp://x) [y](https://m.test/2)"));
    EXPECT_EQ(text.string(), QStringLiteral("a x b [bad](ht tp://x) y"));
    EXPECT_EQ(text.attributes(2).value(Key::link).toUrl(), QUrl(QStringLiteral("https://m.test/1")));
    EXPECT_FALSE(text.attributes(7).contains(Key::link));
    EXPECT_EQ(text.attributes(23).value(Key::link).toUrl(), QUrl(QStringLiteral("https://m.test/2")));
    EXPECT_EQ(Authorized::linkedText(QStringLiteral("none")).string(), QStringLiteral("none"));
}

TEST(RichTextAttributedText, Colours)
{
    const QColor primary = QGuiApplication::palette().color(QPalette::Text);
    // Names match in any case, and trailing blanks are dropped. Hex needs the hash and six real
    // digits; a sign or 0x prefix, which number parsers often accept, must fall back to the
    // palette's text colour.
    const std::pair<const char *, QColor> cases[] = {
            {"RED", QColor(Qt::red)},    {"Green", QColor(Qt::green)}, {"blue", QColor(Qt::blue)},
            {"#FF8800", QColor(255, 136, 0)}, {"#ff8800 \t", QColor(255, 136, 0)}, {"FF8800", primary},
            {"#F80", primary},           {"#GG8800", primary},         {"#+F8800", primary},
            {"#0xF800", primary},        {"", primary},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(AnnotationColor::color(QString::fromUtf8(value)), expected) << value;
}

} // namespace
} // namespace murvane::test::integrations
