// Reading and writing note markdown.
#include "MurvaneCore/NoteMarkdownTokenizer.h"

#include <gtest/gtest.h>

using namespace murvane;
namespace T = murvane::NoteMarkdownTokenizer;

namespace {

NoteInlineSpan plain(const char *text) { return {QString::fromUtf8(text)}; }
NoteInlineSpan styled(const char *text, bool bold, bool italic, bool strike = false, std::optional<QString> link = std::nullopt)
{
    return {QString::fromUtf8(text), bold, italic, strike, std::move(link)};
}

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
    EXPECT_EQ(T::tokenize(QString()).size(), 1);
}

TEST(NoteMarkdownTokenizerTest, Writing)
{
    EXPECT_EQ(T::markdown({NoteToken::checkbox(true, {})}), QStringLiteral("- [x]"));
    EXPECT_EQ(T::markdown({NoteToken::checkbox(false, {plain("a")}), NoteToken::line({styled("t", true, true, true)})}),
              QStringLiteral("- [ ] a\n~~***t***~~"));
    EXPECT_EQ(T::markdown({NoteToken::line({styled("u", false, false, false, QStringLiteral("u"))})}), QStringLiteral("u"));
    EXPECT_EQ(T::markdown({NoteToken::line({styled("t", false, true, false, QStringLiteral("https://x"))})}), QStringLiteral("*[t](https://x)*"));
    const QString note = QStringLiteral("- [x] done **now**\n[link](https://a.b) and ~~gone~~");
    EXPECT_EQ(T::markdown(T::tokenize(note)), note);
}

TEST(NoteMarkdownTokenizerTest, TogglingAndAppending)
{
    const QString text = QStringLiteral("- [ ] a\ntext\n- [x] b\n- [ ] c");
    EXPECT_EQ(T::toggleCheckbox(1, text), QStringLiteral("- [ ] a\ntext\n- [ ] b\n- [ ] c"));
    EXPECT_EQ(T::toggleCheckbox(0, text), QStringLiteral("- [x] a\ntext\n- [x] b\n- [ ] c"));
    EXPECT_FALSE(T::toggleCheckbox(3, text));
    EXPECT_FALSE(T::toggleCheckbox(-1, text));
    EXPECT_EQ(T::appendCheckbox(QStringLiteral("new\nitem"), QStringLiteral("x")), QStringLiteral("x\n- [ ] new item"));
    EXPECT_EQ(T::appendCheckbox(QStringLiteral("new\nitem"), QString()), QStringLiteral("- [ ] new item"));
    EXPECT_EQ(T::appendCheckbox(QStringLiteral("i"), QStringLiteral("x\n")), QStringLiteral("x\n- [ ] i"));
    EXPECT_EQ(T::appendCheckbox(QString(), QString()), QStringLiteral("- [ ] "));
}

} // namespace
