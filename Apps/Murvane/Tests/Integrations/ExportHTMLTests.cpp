// The e-mail document: structure, and that backend texts can add no markup, style or remote load.
#include "Murvane/Integrations/ExportHTML.h"

#include "IntegrationsTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace murvane::test::integrations {
namespace {

using MurvaneModelsUI::html;

// Compares the generated e-mail HTML with literal text at three levels: a formatted segment, a
// block and the whole document. Segments and blocks go through tables of input and exact output,
// so blanks and line breaks count as well. Documents also hold a stylesheet and a date, so they
// are checked by their beginning, their end and the pieces between. Texts carrying markup, style
// or script are mixed into the inputs, and a missing escape shows up as a difference.
Annotation colored(QString color, bool bold = false, bool italic = false)
{
    Annotation a;
    a.bold = bold;
    a.italic = italic;
    a.color = std::move(color);
    return a;
}

// A colour is accepted as a name or as six hex digits, with letter case and outer blanks evened
// out: "#FF8800 " gives #ff8800. A refused value, such as the short #F80 or one with a url in it,
// loses the span but keeps the text.
TEST(ExportHTMLInline, FlagsNestInOrderAndColoursAreChecked)
{
    Annotation all;
    // The nesting is fixed, from strong on the outside to s on the inside, whatever order the
    // flags are set in.
    all.strikethrough = all.code = all.underline = all.italic = all.bold = true;
    struct Case
    {
        Segment segment;
        const char *expected;
    } cases[] = {
            {seg("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c'"},
            {seg("x", all), "<strong><em><u><code><s>x</s></code></u></em></strong>"},
            {seg("x", colored("Red", true, true)), "<span style=\"color:red;\"><strong><em>x</em></strong></span>"},
            {seg("x", colored("#FF8800 ")), "<span style=\"color:#ff8800;\">x</span>"},
            {seg("x", colored("red;background:url(https://evil.test/t.png)")), "x"},
            {seg("x", colored("\"><script>")), "x"},
            {seg("x", colored("#F80")), "x"},
            {seg("x", colored("expression(alert(1))")), "x"},
    };
    // In text the ampersand, both angle brackets and the double quote are escaped, while the
    // apostrophe stays as it is.
    for (const auto &c : cases)
        EXPECT_EQ(Authorized::segmentHTML(c.segment), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ExportHTMLBlocks, EveryKind)
{
    // The name contains an ampersand to show that speaker names are escaped too. An id that is not
    // in this map, such as x, is shown as Unknown Speaker.
    const MurvaneModelsUI::Analysis::Speakers speakers{
            {QStringLiteral("s1"), std::make_shared<MurvaneModelsUI::Speaker>(QStringLiteral("s1"), QStringLiteral("A&n"), 0)}};
    struct Case
    {
        // A header without a size becomes h4. A list takes its kind from its elements' markers:
        // "1." gives ol and "•" gives ul, as does a list with no elements. A button produces
        // nothing.
        Block block;
        const char *expected;
    } cases[] = {
            {header("H", std::nullopt), "<h4>H</h4>"},
            {header("H", TextSize::h2), "<h2>H</h2>"},
            {paragraph("p"), "<p>p</p>"},
            {quote("q"), "<blockquote><p>q</p></blockquote>"},
            {list({element("1.", {paragraph("a")}), element("2.", {paragraph("b"), paragraph("c")})}),
             "<ol>\n<li>a</li>\n<li>b</p>\n<p>c</li>\n</ol>"},
            {list({element("•", {paragraph("a")})}), "<ul>\n<li>a</li>\n</ul>"},
            {list({}), "<ul>\n\n</ul>"},
            {utterance(QStringLiteral("s1"), 0, "<hi>"),
             "<div class=\"transcript\">\n    <p>\n        <span class=\"speaker\">A&amp;n:</span>\n        &lt;hi&gt;\n"
             "    </p>\n</div>"},
            {utterance(QStringLiteral("x"), 0, "t"),
             "<div class=\"transcript\">\n    <p>\n        <span class=\"speaker\">Unknown Speaker:</span>\n        t\n"
             "    </p>\n</div>"},
            {note("<n>"), "<div class=\"note\"><p>&lt;n&gt;</p></div>"},
            {task("<t>", "c&", QStringLiteral("\"o\"")),
             "<div class=\"task\">[ ] <strong>&lt;t&gt;</strong> (Owner: &quot;o&quot;)<br/><span class=\"context\">c&amp;</span></div>"},
            {callout("<img src=https://evil.test/p>", {paragraph("x")}),
             "<table class=\"callout\">\n    <tr>\n        <td class=\"icon\">&lt;img src=https://evil.test/p&gt;</td>\n"
             "        <td><p>x</p></td>\n    </tr>\n</table>"},
            {divider(), "<hr>"},
            {button(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(html(c.block, speakers, 0), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ExportHTMLDocument, HeadTitleMetadataLinkNotesFooter)
{
    // Two paragraphs are needed here, because a single one is left out of the document, as the
    // next test shows.
    auto recording = makeRecording(QStringLiteral("Q&A <draft>"), 3725, {paragraph("one"), paragraph("two")});
    setParticipants(*recording, {QStringLiteral("Ann"), QStringLiteral("Bo")});
    // The ampersand between the parameters must appear as &amp; inside the href.
    recording->setWebLink(QUrl(QStringLiteral("https://murvane.test/r/1?a=1&b=2")));
    const QString doc = MurvaneModelsUI::htmlDocument(*recording);
    EXPECT_TRUE(doc.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n    <style>\n"
                                              "        body { font-family: -apple-system")));
    EXPECT_TRUE(doc.contains(QStringLiteral("        .note { background-color: #fffbeB;")));
    EXPECT_TRUE(doc.contains(QStringLiteral("    </style>\n</head>\n<body>\n<h1>Q&amp;A &lt;draft&gt;</h1>\n<p class=\"metadata\">")));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, of which the metadata shows just the hour.
    EXPECT_TRUE(doc.contains(QStringLiteral(" • 1 hr • 2 attendees</p>\n")));
    EXPECT_TRUE(doc.contains(QStringLiteral(
            "<p class=\"share-link\"><a href=\"https://murvane.test/r/1?a=1&amp;b=2\">View full summary on Murvane 🔗</a></p>\n<hr>\n"
            "<p>one</p>\n<p>two</p>\n<br><hr>\n")));
    // The heart is U+2764 followed by the invisible selector U+FE0F, given as code points so that
    // the second cannot get lost unnoticed.
    EXPECT_TRUE(doc.endsWith(QStringLiteral("From Murvane With Love ") + QChar(0x2764) + QChar(0xFE0F)
                             + QStringLiteral("</p>\n</body>\n</html>")));
}

TEST(ExportHTMLDocument, FewNotesNoLinkNoParticipants)
{
    // A fifth of a second is too short to show, so the duration text is empty, but its separator
    // remains in the metadata.
    auto recording = makeRecording(QStringLiteral("T"), 0.2, {paragraph("alone")});
    const QString doc = MurvaneModelsUI::htmlDocument(*recording);
    // One paragraph counts as too few notes, so its text must not appear.
    EXPECT_FALSE(doc.contains(QStringLiteral("alone")));
    EXPECT_FALSE(doc.contains(QStringLiteral("share-link\"><a")));
    // Two items, the empty duration last; the rule is followed directly by the footer.
    EXPECT_TRUE(doc.contains(QRegularExpression(QStringLiteral("<p class=\"metadata\">[^•<]+ • </p>\n<hr>\n<br><hr>\n"))))
            << doc.toStdString();
}

TEST(ExportHTMLDocument, OnlyWebLinksBecomeLinks)
{
    const char *refused[] = {"javascript:alert(1)", "data:text/html,<b>x</b>", "file:///etc/passwd", "https://",
                             "murvane://x"};
    for (const char *link : refused) {
        auto recording = makeRecording(QStringLiteral("T"), 60);
        recording->setWebLink(QUrl(QString::fromUtf8(link)));
        const QString doc = MurvaneModelsUI::htmlDocument(*recording);
        // Looks through the whole document, so a refused link cannot turn up in another place
        // either.
        EXPECT_FALSE(doc.contains(QStringLiteral("<a href"))) << link;
    }
    auto recording = makeRecording(QStringLiteral("T"), 60);
    // A raw quote would end the href attribute and let onmouseover become an attribute of its own.
    // It has to arrive as %22, which also shows that plain http links are accepted.
    recording->setWebLink(QUrl(QStringLiteral("http://murvane.test/\"onmouseover=x")));
    const QString doc = MurvaneModelsUI::htmlDocument(*recording);
    EXPECT_TRUE(doc.contains(QStringLiteral("<a href=\"http://murvane.test/%22onmouseover=x\">"))) << doc.toStdString();
}

} // namespace
} // namespace murvane::test::integrations
