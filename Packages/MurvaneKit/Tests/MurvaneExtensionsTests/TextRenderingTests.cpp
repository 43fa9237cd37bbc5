// Attributed-text truncation, inline Markdown with its cache, and HTML to plain text.
#include "MurvaneExtensions/AttributedString.h"
#include "MurvaneExtensions/Markdown.h"

#include <QColor>
#include <QFont>
#include <QUrl>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

const QString ellipsisText = QStringLiteral(" ...");

TEST(AttributedString, Ranges)
{
    EXPECT_EQ(String::fullRange(QString()), (TextRange{0, 0}));
    EXPECT_EQ(String::fullRange(QString::fromUtf8("\U0001F600")), (TextRange{0, 2}));
    EXPECT_EQ(AttributedString(QStringLiteral("abc")).fullRange(), (TextRange{0, 3}));
}

TEST(AttributedString, TruncatesAtWordBoundary)
{
    struct Case
    {
        QString text;
        qsizetype limit;
        QString kept;
        bool ellipsis;
    };
    const QString twoEmoji = QString::fromUtf8("ab cd \U0001F600\U0001F600"); // 7 characters, 9 UTF-16 units
    const QList<Case> cases{
        {QStringLiteral("Hello world foo"), 12, QStringLiteral("Hello world"), true},
        {QStringLiteral("Hello world foo"), 11, QStringLiteral("Hello"), true},
        {QStringLiteral("Helloworld"), 5, QStringLiteral("Hello"), true},
        {QStringLiteral("Hello"), 0, QString(), true},
        {QStringLiteral("Hello"), 5, QStringLiteral("Hello"), false},
        {twoEmoji, 8, QStringLiteral("ab cd"), true},
        {QStringLiteral("one\ntwo three"), 6, QStringLiteral("one"), true},
    };
    for (const Case &c : cases) {
        const AttributedString result = AttributedString(c.text).truncated(c.limit);
        EXPECT_EQ(result.string(), c.kept + (c.ellipsis ? ellipsisText : QString())) << c.text.toStdString() << " " << c.limit;
    }
}

TEST(AttributedString, TruncationKeepsAttributesAndStylesTheEllipsis)
{
    AttributedString text(QStringLiteral("Bold words here"));
    text.addAttribute(QStringLiteral("custom"), 1, TextRange{0, 4});
    const AttributedString result = text.truncated(10);
    ASSERT_EQ(result.string(), QStringLiteral("Bold") + ellipsisText);
    EXPECT_EQ(result.attributes(0).value(QStringLiteral("custom")), QVariant(1));
    const QVariantMap ellipsis = result.attributes(5);
    EXPECT_EQ(ellipsis.size(), 2);
    EXPECT_EQ(ellipsis.value(AttributedString::Key::font).value<QFont>().pointSizeF(), 13);
    EXPECT_EQ(ellipsis.value(AttributedString::Key::foregroundColor).value<QColor>(), QColor::fromRgbF(1, 1, 1, 0.55f));
    EXPECT_FALSE(ellipsis.contains(QStringLiteral("custom")));
    // Within the limit the text comes back untouched.
    EXPECT_EQ(text.truncated(100), text);
}

struct Span
{
    QString text;
    int intent;
    QString link;
};

QList<Span> spans(const AttributedString &value)
{
    QList<Span> result;
    for (const auto &run : value.runs()) {
        result.append(Span{value.string().mid(run.range.location, run.range.length),
                           run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt(),
                           run.attributes.value(AttributedString::Key::link).toUrl().toString()});
    }
    return result;
}

void expectSpans(const QString &markdown, const QList<Span> &expected)
{
    const auto parsed = Markdown::parseInline(markdown);
    ASSERT_TRUE(parsed.value) << markdown.toStdString();
    const QList<Span> actual = spans(*parsed.value);
    ASSERT_EQ(actual.size(), expected.size()) << markdown.toStdString();
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].text, expected[i].text) << markdown.toStdString();
        EXPECT_EQ(actual[i].intent, expected[i].intent) << markdown.toStdString();
        EXPECT_EQ(actual[i].link, expected[i].link) << markdown.toStdString();
    }
}

constexpr int em = AttributedString::emphasized;
constexpr int strong = AttributedString::stronglyEmphasized;
constexpr int code = AttributedString::code;
constexpr int strike = AttributedString::strikethrough;

TEST(Markdown, InlineStyles)
{
    expectSpans(QStringLiteral("**bold** and *it*"), {{"bold", strong, {}}, {" and ", 0, {}}, {"it", em, {}}});
    expectSpans(QStringLiteral("__b__ _i_ ~~s~~ ~t~"),
                {{"b", strong, {}}, {" ", 0, {}}, {"i", em, {}}, {" ", 0, {}}, {"s", strike, {}}, {" ", 0, {}}, {"t", strike, {}}});
    expectSpans(QStringLiteral("***both***"), {{"both", em | strong, {}}});
    expectSpans(QStringLiteral("*a **b** c*"), {{"a ", em, {}}, {"b", em | strong, {}}, {" c", em, {}}});
    expectSpans(QStringLiteral("use `a*b*c` here"), {{"use ", 0, {}}, {"a*b*c", code, {}}, {" here", 0, {}}});
    expectSpans(QStringLiteral("see [the *docs*](https://example.com/a_b) now"),
                {{"see ", 0, {}}, {"the ", 0, "https://example.com/a_b"}, {"docs", em, "https://example.com/a_b"}, {" now", 0, {}}});
    expectSpans(QStringLiteral("<https://example.com>"), {{"https://example.com", 0, "https://example.com"}});
}

TEST(Markdown, LiteralTextStaysLiteral)
{
    // Block syntax is not interpreted and whitespace survives.
    expectSpans(QStringLiteral("# Title\n- item\n  1. x"), {{"# Title\n- item\n  1. x", 0, {}}});
    expectSpans(QStringLiteral("snake_case_name and 2 * 3 * 4"), {{"snake_case_name and 2 * 3 * 4", 0, {}}});
    expectSpans(QStringLiteral("\\*not\\* &amp; &lt;b&gt; `unclosed"), {{"*not* & <b> `unclosed", 0, {}}});
    expectSpans(QStringLiteral("[no link] (x) **unclosed"), {{"[no link] (x) **unclosed", 0, {}}});
    expectSpans(QStringLiteral("a\n\n  b"), {{"a\n\n  b", 0, {}}});
}

TEST(Markdown, RejectedTextIsPlainAndUncached)
{
    const QString broken = QStringLiteral("*x*") + QChar(0xD800);
    testing::internal::CaptureStdout();
    const AttributedString first = Markdown::attributedString(broken);
    const AttributedString second = Markdown::attributedString(broken);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, AttributedString(broken));
    EXPECT_EQ(second, AttributedString(broken));
    EXPECT_FALSE(MarkdownCache::shared().contains(broken));
    // Reported each time.
    const std::string line = "Error parsing Markdown for string ";
    EXPECT_EQ(output.find(line), 0u);
    EXPECT_NE(output.find(line, 1), std::string::npos);
}

TEST(Markdown, RenderedTextsAreCached)
{
    // The cache lives as long as the process: a text no earlier run of this test rendered.
    static int runs = 0;
    const QString source = QStringLiteral("cached **text** %1").arg(++runs);
    EXPECT_FALSE(MarkdownCache::shared().contains(source));
    const AttributedString first = Markdown::attributedString(source);
    EXPECT_TRUE(MarkdownCache::shared().contains(source));
    EXPECT_EQ(Markdown::attributedString(source), first);
}

TEST(MarkdownCache, EvictsTheLeastRecentlyUsed)
{
    MarkdownCache cache;
    for (int i = 0; i < 64; ++i)
        cache.insert(AttributedString(QString::number(i)), QString::number(i));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_EQ(cache.value(QStringLiteral("0")), AttributedString(QStringLiteral("0"))); // now the most recent
    cache.insert(AttributedString(QStringLiteral("new")), QStringLiteral("new"));
    EXPECT_EQ(cache.count(), 64);
    EXPECT_TRUE(cache.contains(QStringLiteral("0")));
    EXPECT_FALSE(cache.contains(QStringLiteral("1")));

    // Re-inserting a key does not grow the cache and refreshes it.
    cache.insert(AttributedString(QStringLiteral("2b")), QStringLiteral("2"));
    EXPECT_EQ(cache.count(), 64);
    cache.insert(AttributedString(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_TRUE(cache.contains(QStringLiteral("2")));
    EXPECT_FALSE(cache.contains(QStringLiteral("3")));
    EXPECT_EQ(cache.value(QStringLiteral("2")), AttributedString(QStringLiteral("2b")));
    EXPECT_EQ(cache.value(QStringLiteral("missing")), std::nullopt);
}

TEST(PlainTextFromHTML, Conversions)
{
    struct Case
    {
        QString html;
        QString text;
    };
    const QList<Case> cases{
        {QStringLiteral("  plain text  "), QStringLiteral("  plain text  ")},
        {QStringLiteral("a<br/>b"), QStringLiteral("a\nb")},
        {QStringLiteral("a<br >b"), QStringLiteral("a\nb")},
        {QStringLiteral("a<BR>b"), QStringLiteral("ab")},
        {QStringLiteral("one</p><p></p><p></p><p></p>two"), QStringLiteral("one\n\ntwo")},
        {QStringLiteral("<h1>Title</h1><ul><li>x</li><li>y</li></ul>"), QStringLiteral("Title\nx\ny")},
        {QStringLiteral("&amp;lt; &quot;q&quot; &#39;s&#39;&nbsp;x"), QStringLiteral("< \"q\" 's' x")},
        {QStringLiteral(" <p>Hi</p> "), QStringLiteral("Hi")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(String::plainTextFromHTML(c.html), c.text) << c.html.toStdString();
}

} // namespace

namespace {

TEST(Markdown, HostileNestingStaysCheap)
{
    // Thousands of unclosed openers, and deep nesting, parse quickly and keep every character.
    const QString openers = QStringLiteral("**a ").repeated(5000);
    const auto flat = Markdown::parseInline(openers);
    ASSERT_TRUE(flat.value);
    EXPECT_EQ(flat.value->string(), openers);
    const QString nested = QStringLiteral("*a ").repeated(2000) + QStringLiteral("b") + QStringLiteral(" c*").repeated(2000);
    const auto deep = Markdown::parseInline(nested);
    ASSERT_TRUE(deep.value);
    EXPECT_LT(deep.value->string().size(), nested.size());
    EXPECT_GE(deep.value->string().size(), nested.size() - 2 * (Markdown::maximumNesting + 1));
}

TEST(Markdown, NestingPastTheLimitIsLiteralAndOpenersKeepTheirClosers)
{
    // 36 levels: the outer 32 pair from the outside in, the inner 4 stay literal, and every closer
    // still belongs to its own opener (the literal ones are the innermost on both sides).
    const int levels = Markdown::maximumNesting + 4;
    const QString nested = QStringLiteral("*a ").repeated(levels) + QStringLiteral("b") + QStringLiteral(" c*").repeated(levels);
    expectSpans(nested, {{QStringLiteral("a ").repeated(Markdown::maximumNesting) + QStringLiteral("*a ").repeated(4) + QStringLiteral("b")
                              + QStringLiteral(" c*").repeated(4) + QStringLiteral(" c").repeated(Markdown::maximumNesting),
                          em, {}}});
    // Text after the nest is not drawn into it.
    expectSpans(nested + QStringLiteral(" *x*"),
                {{QStringLiteral("a ").repeated(Markdown::maximumNesting) + QStringLiteral("*a ").repeated(4) + QStringLiteral("b")
                      + QStringLiteral(" c*").repeated(4) + QStringLiteral(" c").repeated(Markdown::maximumNesting),
                  em, {}},
                 {QStringLiteral(" "), 0, {}},
                 {QStringLiteral("x"), em, {}}});
}

TEST(Markdown, LinksAndCodeSpansInsideEmphasis)
{
    // Closer searches skip links, code spans and escapes; a link destination may hold balanced parentheses.
    expectSpans(QStringLiteral("*a [b*](u) \\*c* `*`"),
                {{"a ", em, {}}, {"b*", em, "u"}, {" *c", em, {}}, {" ", 0, {}}, {"*", code, {}}});
    expectSpans(QStringLiteral("[x](a(b)c \"t\") [y]( <d e> ) [z](f"),
                {{"x", 0, "a(b)c"}, {" ", 0, {}}, {"y", 0, "d e"}, {" [z](f", 0, {}}});
}

} // namespace
