// Editing helpers of rich text views and the navigation command style preference.
#include "UiTestFixture.h"

#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/Extensions/TextViewAdditions.h"
#include "MurvaneUI/ThemedControls.h"

#include <QTextEdit>

using namespace murvane;
using namespace murvane::test;
namespace TV = murvane::TextViewAdditions;

namespace {

// Gives each test an editor with a known text and selection, and reads both back after the helper
// under test has run. Selections are a start and a length, where length 0 is a bare caret.
class TextViewAdditionsTest : public UiTest
{
protected:
    // setPlainText() also clears the undo history, so an undo() in a test can reach only what was
    // done after this call.
    void setText(const QString &text, TV::TextRange selection)
    {
        view.setPlainText(text);
        QTextCursor cursor = view.textCursor();
        // The first call moves anchor and caret together; the second, with KeepAnchor, moves the
        // caret alone to the end of the range.
        cursor.setPosition(selection.location);
        cursor.setPosition(selection.location + selection.length, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
    }
    QString text() const { return view.toPlainText(); }
    TV::TextRange selection() const { return TV::selectedRange(&view); }

    QTextEdit view;
};

} // namespace

// Reading falls back to macOS when nothing is stored, for an unknown name such as "emacs", and for
// a wrong case such as "Vim".
TEST_F(TextViewAdditionsTest, NavigationStyleIsReadWithMacOSForMissingOrUnknownValues)
{
    EXPECT_EQ(NavigationCommandStyleSetting::read(store), NavigationCommandStyle::macOS);
    const struct { const char *stored; NavigationCommandStyle read; } cases[] = {
        {"vim", NavigationCommandStyle::vim}, {"legacy", NavigationCommandStyle::legacy},
        {"macos", NavigationCommandStyle::macOS}, {"emacs", NavigationCommandStyle::macOS},
        {"Vim", NavigationCommandStyle::macOS}};
    for (const auto &c : cases) {
        store.setValue(NavigationCommandStyleSetting::preferenceKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(NavigationCommandStyleSetting::read(store), c.read) << c.stored;
    }
    NavigationCommandStyleSetting::write(store, NavigationCommandStyle::legacy);
    // The key is spelled out here, so renaming it in the code, which would lose stored choices,
    // fails the test.
    EXPECT_EQ(store.value(QStringLiteral("navigationCommandStyleIdentifierKey")), QStringLiteral("legacy"));
    EXPECT_EQ(allCases<NavigationCommandStyle>(),
              (QList{NavigationCommandStyle::legacy, NavigationCommandStyle::macOS, NavigationCommandStyle::vim}));
    // Unlike read(), the plain conversion has no fallback and reports an unknown name as empty.
    EXPECT_FALSE(fromRaw<NavigationCommandStyle>(QStringLiteral("emacs")));
    EXPECT_EQ(displayText(NavigationCommandStyle::legacy), QStringLiteral("\u2013"));
    EXPECT_EQ(displayText(NavigationCommandStyle::vim), QStringLiteral("Vim Style (^J, ^K ^L, ^H)"));
}

// The caret is expected to keep its distance from the end when the whole text is replaced.
TEST_F(TextViewAdditionsTest, ReplacingTheWholeTextKeepsTheCaretBesideTheChange)
{
    setText(QStringLiteral("hello"), {2, 0});
    EXPECT_TRUE(TV::replaceText(&view, {0, 5}, QStringLiteral("hello world")));
    EXPECT_EQ(text(), QStringLiteral("hello world"));
    // The text grew by 6, from 5 to 11 characters, so the caret moves from 2 to 8. The shorter
    // text then takes it back to 2.
    EXPECT_EQ(selection(), (TV::TextRange{8, 0}));
    EXPECT_TRUE(TV::replaceText(&view, {0, 11}, QStringLiteral("hello")));
    EXPECT_EQ(selection(), (TV::TextRange{2, 0}));

    // A part of the text: the caret stays at its place.
    setText(QStringLiteral("one two"), {1, 0});
    EXPECT_TRUE(TV::replaceText(&view, {4, 3}, QStringLiteral("three")));
    EXPECT_EQ(text(), QStringLiteral("one three"));
    // The caret at 1 lies before the replaced range, so it does not move.
    EXPECT_EQ(selection(), (TV::TextRange{1, 0}));

    // The caret at the very end: where the text system left it.
    setText(QStringLiteral("hello"), {5, 0});
    const int before = view.textCursor().position();
    TV::replaceText(&view, {0, 5}, QStringLiteral("hi"));
    EXPECT_EQ(before, 5);
    EXPECT_EQ(selection(), (TV::TextRange{2, 0}));

    // One undo step brings the old text back.
    view.undo();
    EXPECT_EQ(text(), QStringLiteral("hello"));

    // A read-only view refuses; ranges past the text are cut to it.
    view.setReadOnly(true);
    EXPECT_FALSE(TV::replaceText(&view, {0, 2}, QStringLiteral("x")));
    EXPECT_EQ(text(), QStringLiteral("hello"));
    view.setReadOnly(false);
    // The range from 3 is cut to the 2 characters left, "lo", and "hel" with "p!" gives "help!".
    EXPECT_TRUE(TV::replaceText(&view, {3, 100}, QStringLiteral("p!")));
    EXPECT_EQ(text(), QStringLiteral("help!"));
}

// Checks the format itself, then that inserted text really gets it.
TEST_F(TextViewAdditionsTest, TheTypingStyleTakesTheThemeTextColourName)
{
    ThemedControls::setTextColorName(&view, ThemeColorName::secondaryText);
    const QTextCharFormat format = TV::styledFormat(&view);
    EXPECT_EQ(format.foreground().color(), Theme::current().color(ThemeColorName::secondaryText).wrappedColor());
    EXPECT_EQ(format.font().family(), view.font().family());
    setText(QStringLiteral("ab"), {1, 0});
    // An empty range inserts without removing: "ab" becomes "aXb".
    TV::replaceText(&view, {1, 0}, QStringLiteral("X"));
    QTextCursor cursor(view.document());
    // Reads the character at 1, the inserted X.
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().foreground().color(), Theme::current().color(ThemeColorName::secondaryText).wrappedColor());
}

// Goes through a bare caret, a selection, an opening mark alone, a whole line, and the cases where
// nothing may change.
TEST_F(TextViewAdditionsTest, WrappingPlacesTheCaretOrSelectsTheWrappedText)
{
    setText(QStringLiteral("abcdefgh"), {4, 0});
    TV::wrapSelection(&view, QStringLiteral("**"), QStringLiteral("**"));
    EXPECT_EQ(text(), QStringLiteral("abcd****efgh"));
    // The caret at 4 moves past the two opening characters to 6, between the marks.
    EXPECT_EQ(selection(), (TV::TextRange{6, 0}));

    setText(QStringLiteral("le café noir"), {3, 4});
    TV::wrapSelection(&view, QStringLiteral("_"), QStringLiteral("_"));
    EXPECT_EQ(text(), QStringLiteral("le _café_ noir"));
    // The new selection takes in both marks: 4 characters and 2 marks make 6.
    EXPECT_EQ(selection(), (TV::TextRange{3, 6}));

    setText(QStringLiteral("word"), {0, 4});
    TV::wrapSelection(&view, QStringLiteral("["), std::nullopt, false, false, 1);
    EXPECT_EQ(text(), QStringLiteral("[word"));
    EXPECT_EQ(selection().length, 0);

    setText(QStringLiteral("a\nline\nb"), {3, 0});
    // Both flags set: from a bare caret inside "line" the whole line is wrapped, its terminator
    // included, which puts the closing fence on its own line. A line break is also added before
    // the opening fence and after the closing one.
    TV::wrapSelection(&view, QStringLiteral("```"), QStringLiteral("```"), true, true);
    EXPECT_EQ(text(), QStringLiteral("a\n\n```line\n```\nb"));

    setText(QStringLiteral("same"), {1, 2});
    // With neither an opening nor a closing mark there is nothing to insert.
    TV::wrapSelection(&view, std::nullopt, std::nullopt);
    EXPECT_EQ(text(), QStringLiteral("same"));
    view.setReadOnly(true);
    TV::wrapSelection(&view, QStringLiteral("*"), QStringLiteral("*"));
    EXPECT_EQ(text(), QStringLiteral("same"));
}

// Both ranges are given in positions of the old text. Handling the first one first would remove
// two characters and shift the second from 10 to 8, so the order matters.
TEST_F(TextViewAdditionsTest, OccurrencesAreReplacedLastRangeFirstAndTheSelectionShrinks)
{
    setText(QStringLiteral("a*b*c12345d**ef"), {0, 15});
    TV::replaceOccurrences(&view, QStringLiteral("*"), QString(), {{0, 5}, {10, 5}});
    EXPECT_EQ(text(), QStringLiteral("abc12345def"));
    // Four asterisks were removed, so the selection shrinks from 15 to 11.
    EXPECT_EQ(selection(), (TV::TextRange{0, 11}));
    view.undo(); // one batch
    EXPECT_EQ(text(), QStringLiteral("a*b*c12345d**ef"));

    setText(QStringLiteral("**x"), {2, 1});
    TV::replaceOccurrences(&view, QStringLiteral("*"), QString(), {{0, 2}});
    // Two characters were removed but only one was selected, so 1 - 2 stops at 0.
    EXPECT_EQ(selection().length, 0); // never below 0
}

// The caret is put inside the line, not at its start, since the helpers find the line around it.
TEST_F(TextViewAdditionsTest, LinePrefixesAreRemovedAfterLeadingWhitespace)
{
    setText(QStringLiteral("top\n   - - item\nend"), {8, 0});
    EXPECT_EQ(TV::currentLineText(&view), QStringLiteral("   - - item\n"));
    // With the last argument true, the prefix is removed as often as it repeats, here twice, and
    // the leading spaces go too.
    EXPECT_TRUE(TV::removeLinePrefix(&view, QStringLiteral("- "), true));
    EXPECT_EQ(text(), QStringLiteral("top\nitem\nend"));

    setText(QStringLiteral("plain"), {2, 0});
    // The result tells whether anything was removed; here the line has no such prefix.
    EXPECT_FALSE(TV::removeLinePrefix(&view, QStringLiteral("- "), false));
    EXPECT_EQ(text(), QStringLiteral("plain"));
    EXPECT_FALSE(TV::removeLinePrefix(&view, QString(), true)); // an empty prefix stops at once
    EXPECT_EQ(TV::currentLineRange(&view).length, 5); // the last line has no terminator
}

// Compares the same text measured unwrapped and wrapped. The sizes depend on the font, so only
// their relation is checked.
TEST_F(TextViewAdditionsTest, WrappingModePlaceholderAndUsedSize)
{
    view.resize(200, 100);
    // Two long words with a single space between them, far wider than the 200 pixel view.
    setText(QString(60, u'x') + QStringLiteral(" ") + QString(60, u'y'), {0, 0});
    TV::setLineWrapping(&view, false);
    EXPECT_EQ(view.lineWrapMode(), QTextEdit::NoWrap);
    const QSizeF wide = TV::usedTextSize(&view);
    TV::setLineWrapping(&view, true);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Gives the document the viewport's width directly, so the lines are broken before the size is
    // read.
    view.document()->setTextWidth(view.viewport()->width());
    const QSizeF wrapped = TV::usedTextSize(&view);
    EXPECT_GT(wide.width(), wrapped.width());
    EXPECT_GT(wrapped.height(), wide.height());

    TV::setPlaceholder(&view, QStringLiteral("Write a note"));
    EXPECT_EQ(view.placeholderText(), QStringLiteral("Write a note"));
    // An empty string takes the placeholder away.
    TV::setPlaceholder(&view, QString());
    EXPECT_TRUE(view.placeholderText().isEmpty());

    setText(QStringLiteral("abc"), {1, 2});
    EXPECT_TRUE(TV::hasSelection(&view));
    EXPECT_EQ(TV::selectedText(&view), QStringLiteral("bc"));
}
