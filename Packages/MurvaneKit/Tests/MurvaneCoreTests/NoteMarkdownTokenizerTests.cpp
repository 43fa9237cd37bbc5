// Reading and writing note markdown.
#include "MurvaneCore/NoteMarkdownTokenizer.h"

#include <gtest/gtest.h>

using namespace murvane;
namespace T = murvane::NoteMarkdownTokenizer;

namespace {

// Checks how note text is split into checkbox and plain lines, how each line becomes styled spans,
// and how both are written back. Style marks act as switches that stay on until they are met
// again, so the writer has to choose marks that the reader will split the same way. Many cases
// therefore write spans, read them again and compare, then save once more to see that the text has
// settled. Toggling and appending checkboxes work on the note's text.
NoteInlineSpan plain(const char *text) { return {QString::fromUtf8(text)}; }
NoteInlineSpan styled(const char *text, bool bold, bool italic, bool strike = false, std::optional<QString> link = std::nullopt)
{
    return {QString::fromUtf8(text), bold, italic, strike, std::move(link)};
}

// Three asterisks are taken before two, and two before one. "****x" is thus a bold and italic
// switch followed by an italic switch, which leaves bold. A switch that is never closed lasts to
// the end of the line, and switches with no text between them give no span. Link text is taken
// literally, so asterisks inside the square brackets stay, while a style switched on outside
// applies to the link. A backslash escapes nothing.
TEST(NoteMarkdownTokenizerTest, InlineSpans)
{
    const std::pair<const char *, QList<NoteInlineSpan>> cases[] = {
        {"a**b**c", {plain("a"), styled("b", true, false), plain("c")}},
        {"***x***", {styled("x", true, true)}},
        {"****x", {styled("x", true, false)}},
        {"**x", {styled("x", true, false)}},
        {"a*b", {plain("a"), styled("b", false, true)}},
        {"~a~~b~~", {plain("~a"), styled("b", false, false, true)}},
        {"[t](u)", {styled("t", false, false, false, QStringLiteral("u"))}},
        {"[t](u))", {styled("t", false, false, false, QStringLiteral("u")), plain(")")}},
        {"[t] (u)", {plain("[t] (u)")}},
        {"[](u)", {plain("[](u)")}},
        {"[t]()", {plain("[t]()")}},
        {"[t](u", {plain("[t](u")}},
        {"[a[b](c)", {plain("[a"), styled("b", false, false, false, QStringLiteral("c"))}},
        {"*[t](u)*", {styled("t", false, true, false, QStringLiteral("u"))}},
        {"[**t**](u)", {styled("**t**", false, false, false, QStringLiteral("u"))}},
        {"", {}},
        {"**", {}},
        {"back\\*slash", {plain("back\\"), styled("slash", false, true)}},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(T::spans(QString::fromUtf8(line)), expected) << line;
}

TEST(NoteMarkdownTokenizerTest, Lines)
{
    // A checkbox needs the exact start "- [ ]" or "- [x]", with no indent and a lower-case x. One
    // space after the bracket is dropped if present, so two spaces leave one in the text. In the
    // line starting with "*", the asterisk is read as an italic switch.
    const auto tokens = T::tokenize(QStringLiteral("- [ ] a\n- [x]b\n- [ ]\n- [x]  two\n- [X] c\n-[ ] c\n  - [ ] c\n- [ x] c\n* [ ] c\n\nz"));
    const QList<NoteToken> expected{
        NoteToken::checkbox(false, {plain("a")}),
        NoteToken::checkbox(true, {plain("b")}),
        NoteToken::checkbox(false, {}),
        NoteToken::checkbox(true, {plain(" two")}),
        NoteToken::line({plain("- [X] c")}),
        NoteToken::line({plain("-[ ] c")}),
        NoteToken::line({plain("  - [ ] c")}),
        NoteToken::line({plain("- [ x] c")}),
        NoteToken::line({styled(" [ ] c", false, true)}),
        NoteToken::line({}),
        NoteToken::line({plain("z")}),
    };
    EXPECT_EQ(tokens, expected);
    // Empty text still counts as one empty line.
    EXPECT_EQ(T::tokenize(QString()).size(), 1);
}

TEST(NoteMarkdownTokenizerTest, Writing)
{
    // A checkbox without text is written with no space at its end.
    EXPECT_EQ(T::markdown({NoteToken::checkbox(true, {})}), QStringLiteral("- [x]"));
    // Strike marks go outside the bold and italic ones.
    EXPECT_EQ(T::markdown({NoteToken::checkbox(false, {plain("a")}), NoteToken::line({styled("t", true, true, true)})}),
              QStringLiteral("- [ ] a\n~~***t***~~"));
    // A link whose text equals its address is written as bare text, so reading it again gives a
    // span without a link.
    EXPECT_EQ(T::markdown({NoteToken::line({styled("u", false, false, false, QStringLiteral("u"))})}), QStringLiteral("u"));
    EXPECT_EQ(T::markdown({NoteToken::line({styled("t", false, true, false, QStringLiteral("https://x"))})}), QStringLiteral("*[t](https://x)*"));
    const QString note = QStringLiteral("- [x] done **now**\n[link](https://a.b) and ~~gone~~");
    EXPECT_EQ(T::markdown(T::tokenize(note)), note);
}

TEST(NoteMarkdownTokenizerTest, WritingThenReadingGivesTheSameSpans)
{
    const QString u = QStringLiteral("u");
    // Neighbouring spans here share some styles and differ in others, which is where closing and
    // reopening marks could run together and be read as another switch.
    const QList<NoteInlineSpan> cases[] = {
            {styled("a ", false, true), styled("b", false, true, false, u)},
            {styled("a", true, false), styled("b", true, false, false, u)},
            {styled("a", true, true), styled("b", true, false), styled("c", false, true), plain("d")},
            {styled("a", false, true), styled("b", true, false), styled("c", true, true, true),
             styled("d", false, false, true)},
            {styled("a", true, false, true), styled("b", false, true, true), styled("c", false, true)},
            {plain("a"), styled("b", true, true, true, u), styled("c", true, true, true)},
            {styled("a", false, true, true), styled("b", true, false), plain("c"), styled("d", true, true)},
    };
    for (const auto &spans : cases) {
        const QString written = T::markdown({NoteToken::line(spans)});
        EXPECT_EQ(T::spans(written), spans) << written.toStdString();
        // Saving again changes nothing.
        EXPECT_EQ(T::markdown(T::tokenize(written)), written);
    }
    // The italic switch stays on across the link. Closing and reopening it would put two asterisks
    // side by side, which read as bold.
    EXPECT_EQ(T::markdown({NoteToken::line({styled("a ", false, true), styled("b", false, true, false, u)})}),
              QStringLiteral("*a [b](u)*"));
    // After the bold "a", three asterisks switch bold off and italic on at once, and the last one
    // ends the italic.
    EXPECT_EQ(T::markdown({NoteToken::line({styled("a", true, false), styled("b", false, true)})}),
              QStringLiteral("**a***b*"));
}

TEST(NoteMarkdownTokenizerTest, LoneTildesBesideTheStrikeSwitchStayWhereTheyAre)
{
    // A lone "~" ending a text used to meet the "~~" after it: saved again, it moved past the
    // switch, and "~" "~~" "~" read as two switches, both tildes lost.
    const std::pair<QList<NoteInlineSpan>, const char *> cases[] = {
            {{plain("~"), styled("~x~", false, false, true)}, "~*~~*~x~*~~*"},
            {{plain("a~"), styled("b", false, true, true)}, "a~*~~b*~~"},
            {{styled("a~", true, false), plain("~b")}, "**a~**~b"},
            {{plain("a~"), styled("~b", false, false, false, QStringLiteral("u"))}, "a~[~b](u)"},
            {{plain("a~"), plain("~b")}, "a~******~b"},
            {{styled("~a", false, false, true), plain("~")}, "~~~a~~~"},
    };
    // In the first case the italic switches keep the tildes apart: after the plain "~", italic
    // goes on, strike on and italic off, and then comes the struck "~x~". No text is ever italic.
    // In "a~******~b" two triple switches cancel out, leaving both sides plain but separate.
    for (const auto &[spans, expected] : cases) {
        const QString written = T::markdown({NoteToken::line(spans)});
        EXPECT_EQ(written, QString::fromUtf8(expected));
        EXPECT_EQ(T::spans(written), spans) << written.toStdString();
        EXPECT_EQ(T::markdown(T::tokenize(written)), written);
    }
    // The text the fuzzer found: the second save is the last one that changes it.
    const QString once = T::markdown(T::tokenize(QString::fromUtf8("~*~~*~\xef\xbf\xbd~")));
    const QString twice = T::markdown(T::tokenize(once));
    EXPECT_EQ(T::markdown(T::tokenize(twice)), twice);
    EXPECT_EQ(twice.count(QLatin1Char('~')) - 4, 3); // the text's three tildes, beside the strike's two switches
}

TEST(NoteMarkdownTokenizerTest, ALongLineOfUnclosedLinksIsReadInLinearTime)
{
    // Looking for each link's end afresh made this take minutes; it takes well under a second.
    const QString line = QStringLiteral("[a](").repeated(100'000);
    const QList<NoteInlineSpan> spans = T::spans(line);
    // No closing bracket exists anywhere, so the 400,000 characters stay literal and form one
    // span.
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0], NoteInlineSpan{line});
    const QString closed = QStringLiteral("[a](b").repeated(50'000) + QLatin1Char(')');
    ASSERT_EQ(T::spans(closed).size(), 1);
    // The first link's address runs to the first closing bracket, which is at the very end. It
    // therefore swallows the other 49,999 repeats as plain address text.
    EXPECT_EQ(T::spans(closed)[0].link, QStringLiteral("b") + QStringLiteral("[a](b").repeated(49'999));
}

TEST(NoteMarkdownTokenizerTest, TogglingAndAppending)
{
    const QString text = QStringLiteral("- [ ] a\ntext\n- [x] b\n- [ ] c");
    // The index counts checkboxes and not lines, so 1 is the box on the third line.
    EXPECT_EQ(T::toggleCheckbox(1, text), QStringLiteral("- [ ] a\ntext\n- [ ] b\n- [ ] c"));
    EXPECT_EQ(T::toggleCheckbox(0, text), QStringLiteral("- [x] a\ntext\n- [x] b\n- [ ] c"));
    // Three checkboxes make 0 to 2 the valid indexes; outside them nothing is returned, rather
    // than the unchanged text.
    EXPECT_FALSE(T::toggleCheckbox(3, text));
    EXPECT_FALSE(T::toggleCheckbox(-1, text));
    // Line breaks in the new item become spaces, because a checkbox takes up one line.
    EXPECT_EQ(T::appendCheckbox(QStringLiteral("new\nitem"), QStringLiteral("x")), QStringLiteral("x\n- [ ] new item"));
    EXPECT_EQ(T::appendCheckbox(QStringLiteral("new\nitem"), QString()), QStringLiteral("- [ ] new item"));
    // A line break is added before the item only if the text isn't empty and doesn't already end
    // in one.
    EXPECT_EQ(T::appendCheckbox(QStringLiteral("i"), QStringLiteral("x\n")), QStringLiteral("x\n- [ ] i"));
    // An empty item keeps the space after the brackets here, unlike the form markdown() writes.
    EXPECT_EQ(T::appendCheckbox(QString(), QString()), QStringLiteral("- [ ] "));
}

} // namespace
