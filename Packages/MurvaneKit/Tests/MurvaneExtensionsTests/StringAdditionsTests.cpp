// Text operations, counted in user-perceived characters.
#include "MurvaneExtensions/AttributedString.h"
#include "MurvaneExtensions/StringAdditions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace murvane;

namespace {

const QString thumbsUp = QString::fromUtf8("\U0001F44D");
const QString thumbsUpDark = QString::fromUtf8("\U0001F44D\U0001F3FD");
const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
const QString eAcute = QString::fromUtf8("e\u0301"); // e + combining acute

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    EXPECT_EQ(Graphemes::count(QString(thumbsUpDark + family + flag + eAcute + QStringLiteral("a"))), 5);
    EXPECT_EQ(Graphemes::boundaries(QString(QStringLiteral("a") + thumbsUpDark + QStringLiteral("b"))), (QList<qsizetype>{0, 1, 5, 6}));
    EXPECT_EQ(Graphemes::count(QString()), 0);
    EXPECT_EQ(Graphemes::count(QStringLiteral("a\r\nb")), 3);
}

TEST(StringAdditions, BlankAndTrimming)
{
    EXPECT_TRUE(String::isBlank(QString()));
    EXPECT_TRUE(String::isBlank(QString::fromUtf8(" \t\n\u00A0\u2028")));
    EXPECT_FALSE(String::isBlank(QStringLiteral(" x ")));
    EXPECT_EQ(String::nilIfEmpty(QString()), std::nullopt);
    EXPECT_EQ(String::nilIfBlank(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(String::nilIfBlank(QStringLiteral(" a")), QStringLiteral(" a"));
    EXPECT_EQ(String::trimmed(QString::fromUtf8("\u00A0 a b\n")), QStringLiteral("a b"));
    EXPECT_EQ(String::trimmingLeadingWhitespace(QStringLiteral(" \n a ")), QStringLiteral("a "));
    EXPECT_EQ(String::trimmingLeadingWhitespace(QStringLiteral("  ")), QString());
    EXPECT_EQ(String::replacingNewlinesWithSpaces(QStringLiteral("a\nb\r\nc")), QStringLiteral("a b\r c"));
}

TEST(StringAdditions, LineStartsTreatCrLfAsOneBreak)
{
    // "a", CR LF, "b": the second line starts after the pair (character offset 2).
    EXPECT_EQ(String::lineStartIndices(QStringLiteral("a\r\nb")), (QList<qsizetype>{0, 3}));
    EXPECT_EQ(String::lineStartIndices(QStringLiteral("a\rb\nc")), (QList<qsizetype>{0, 2, 4}));
    EXPECT_EQ(String::lineStartIndices(QString()), (QList<qsizetype>{0}));
}

TEST(StringAdditions, CaseAndDiacriticComparisons)
{
    EXPECT_TRUE(String::containsIgnoringCase(QStringLiteral("abc"), QString()));
    EXPECT_TRUE(String::containsIgnoringCase(QStringLiteral("Hello World"), QStringLiteral("wORLD")));
    EXPECT_FALSE(String::containsIgnoringCaseAndDiacritics(QStringLiteral("abc"), QString()));
    EXPECT_TRUE(String::containsIgnoringCaseAndDiacritics(QString::fromUtf8("Crème Brûlée"), QStringLiteral("brulee")));
    EXPECT_TRUE(String::containsIgnoringCaseAndDiacritics(QString::fromUtf8("ＡＢＣ"), QStringLiteral("abc")));

    const QString cafeAccent = QString::fromUtf8("Café");
    EXPECT_TRUE(String::isEqualIgnoringDiacritics(cafeAccent, QStringLiteral("Cafe")));
    EXPECT_FALSE(String::isEqualIgnoringDiacritics(QStringLiteral("Cafe"), QStringLiteral("cafe")));
    EXPECT_TRUE(String::isEqualIgnoringCaseAndDiacritics(cafeAccent, QStringLiteral("cafe")));
    EXPECT_TRUE(String::isEqualIgnoringCaseAndDiacritics(QStringLiteral("Cafe"), QStringLiteral("cafe")));
    EXPECT_FALSE(String::isEqualIgnoringDiacritics(QStringLiteral("Cafe!"), QStringLiteral("Cafe")));
    EXPECT_FALSE(String::isEqualIgnoringCaseAndDiacritics(QStringLiteral("Cafe!"), QStringLiteral("Cafe")));
    EXPECT_TRUE(String::isEqualIgnoringDiacritics(QString(), QString()));
    EXPECT_FALSE(String::isEqualIgnoringDiacritics(QStringLiteral("a"), QString()));
    // A decomposed accent is one character and matches its precomposed form.
    EXPECT_TRUE(String::isEqualIgnoringDiacritics(QStringLiteral("Caf") + eAcute, QStringLiteral("Cafe")));

    EXPECT_TRUE(String::hasPrefixIgnoringCase(QStringLiteral("Hello"), QString()));
    EXPECT_TRUE(String::hasPrefixIgnoringCase(QStringLiteral("Hello"), QStringLiteral("hE")));
    EXPECT_FALSE(String::hasPrefixIgnoringCase(QStringLiteral("xHello"), QStringLiteral("he")));
    EXPECT_TRUE(String::hasPrefixIgnoringDiacritics(QString::fromUtf8("Élan"), QStringLiteral("El")));
    EXPECT_FALSE(String::hasPrefixIgnoringDiacritics(QString::fromUtf8("Élan"), QStringLiteral("el")));
    EXPECT_TRUE(String::hasPrefixIgnoringCaseAndDiacritics(QString::fromUtf8("Élan"), QStringLiteral("el")));
    // A prefix may not end inside a character.
    EXPECT_FALSE(String::hasPrefix(eAcute + QStringLiteral("x"), QStringLiteral("e"), {}));
}

TEST(StringAdditions, CharacterPrefixes)
{
    EXPECT_TRUE(String::hasCharacterPrefix(QString(thumbsUpDark + QStringLiteral("x")), thumbsUpDark));
    EXPECT_FALSE(String::hasCharacterPrefix(thumbsUpDark, thumbsUp));
    EXPECT_FALSE(String::hasCharacterPrefix(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_TRUE(String::containsPrefix({QStringLiteral("zz"), QString()}, QStringLiteral("abc")));
    EXPECT_FALSE(String::containsPrefix({}, QStringLiteral("abc")));
    EXPECT_EQ(String::removingPrefix(family + QStringLiteral("x"), family), QStringLiteral("x"));
    EXPECT_EQ(String::removingPrefix(thumbsUpDark, thumbsUp), thumbsUpDark);
    EXPECT_EQ(String::removingSuffix(QStringLiteral("x") + flag, flag), QStringLiteral("x"));
    EXPECT_EQ(String::removingSuffix(QStringLiteral("abc"), QStringLiteral("x")), QStringLiteral("abc"));
}

TEST(StringAdditions, Ellipsis)
{
    const QString e = QString(String::ellipsis);
    EXPECT_EQ(String::withEllipsis(QString()), QString());
    EXPECT_EQ(String::withEllipsis(QStringLiteral("Open")), QStringLiteral("Open") + e);
    EXPECT_EQ(String::withEllipsis(QStringLiteral("Open..")), QStringLiteral("Open..") + e);
    EXPECT_EQ(String::withEllipsis(QStringLiteral("Open...")), QStringLiteral("Open") + e);
    EXPECT_EQ(String::withEllipsis(QStringLiteral("Open....")), QStringLiteral("Open.") + e);
    EXPECT_EQ(String::withEllipsis(QStringLiteral("Open") + e), QStringLiteral("Open") + e);
}

TEST(StringAdditions, Capitalisation)
{
    EXPECT_EQ(String::capitalizingFirstLetter(QStringLiteral("hello World")), QStringLiteral("Hello World"));
    EXPECT_EQ(String::capitalizingFirstLetter(QString()), QString());
    EXPECT_EQ(String::capitalizingFirstLetter(eAcute + QStringLiteral("t")), QString::fromUtf8("E\u0301t"));
    EXPECT_EQ(String::capitalizingFirstLetter(QString::fromUtf8("ßa")), QStringLiteral("SSa"));
    EXPECT_EQ(String::capitalizedSentence(QStringLiteral("hELLO wORLD")), QStringLiteral("Hello world"));
    EXPECT_EQ(String::capitalizedSentence(QString::fromUtf8("ǆemal")), QString::fromUtf8("ǅemal"));
    EXPECT_EQ(String::capitalizingWords(QStringLiteral("  hello   world ")), QStringLiteral("Hello World"));
    EXPECT_EQ(String::capitalizingWords(QStringLiteral("   ")), QString());
}

TEST(StringAdditions, PluralsAndEscapedJoin)
{
    EXPECT_EQ(String::pluralized(QStringLiteral("file"), 1), QStringLiteral("file"));
    for (int count : {0, 2, -1})
        EXPECT_EQ(String::pluralized(QStringLiteral("file"), count), QStringLiteral("files")) << count;
    EXPECT_EQ(String::pluralized(QStringLiteral("box"), qint64(3), QStringLiteral("es")), QStringLiteral("boxes"));
    EXPECT_EQ(String::joined({QStringLiteral("a"), QStringLiteral("|"), QStringLiteral("b")}, QStringLiteral("|")),
              QStringLiteral("a||b"));
}

TEST(StringAdditions, PercentEncodingAndEscaping)
{
    EXPECT_EQ(String::percentDecoded(QStringLiteral("a%20b%C3%A9")), QString::fromUtf8("a bé"));
    EXPECT_EQ(String::percentDecoded(QStringLiteral("100%")), QStringLiteral("100%"));
    EXPECT_EQ(String::percentDecoded(QStringLiteral("%zz")), QStringLiteral("%zz"));
    EXPECT_EQ(String::percentDecoded(QStringLiteral("%FF%FE")), QStringLiteral("%FF%FE")); // not UTF-8

    EXPECT_EQ(String::urlEscaped(QStringLiteral("a b=c&d/é")), QStringLiteral("a%20b%3Dc%26d%2F%C3%A9"));
    EXPECT_EQ(String::urlEscaped(QStringLiteral("=+&:,'\"#%/<>?@\\^`{|}[] ")),
              QStringLiteral("%3D%2B%26%3A%2C%27%22%23%25%2F%3C%3E%3F%40%5C%5E%60%7B%7C%7D%5B%5D%20"));
    EXPECT_EQ(String::urlEscaped(QStringLiteral("az-._~!$*()")), QStringLiteral("az-._~!$*()"));
    EXPECT_EQ(String::urlEscaped(QString(QChar(0xD800))), std::nullopt);

    const auto url = String::queryEncodedURL(QStringLiteral("https://example.com/search?q=a b"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), QStringLiteral("https://example.com/search?q=a%20b"));
    EXPECT_EQ(String::queryEncodedURL(QString()), std::nullopt);

    EXPECT_EQ(String::base64Encoded(QString::fromUtf8("hé")), QStringLiteral("aMOp"));
    EXPECT_EQ(String::escaped(QStringLiteral("a\n\"b\"\t\\c\r")), QStringLiteral("a\\n\\\"b\\\"\\t\\c\\r"));
}

TEST(StringAdditions, LatinizedAndSlug)
{
    EXPECT_EQ(String::latinized(QString::fromUtf8("Привет")), QStringLiteral("privet"));
    EXPECT_EQ(String::slug(QString::fromUtf8("Café au lait!")), QStringLiteral("cafe-au-lait"));
    EXPECT_EQ(String::slug(QStringLiteral("!?.")), std::nullopt);
    EXPECT_EQ(String::slug(QStringLiteral("a - b")), QStringLiteral("a---b"));
    EXPECT_EQ(String::slug(thumbsUp), std::nullopt);
}

TEST(StringAdditions, RegularExpressions)
{
    EXPECT_EQ(String::matches(QStringLiteral("a1 b22 C333"), QStringLiteral("[a-z]\\d+")),
              (QStringList{QStringLiteral("a1"), QStringLiteral("b22")}));
    // A pattern built from input that does not compile finds nothing (and is logged), never crashes.
    EXPECT_TRUE(String::matches(QStringLiteral("abc"), QStringLiteral("([a-")).isEmpty());
    EXPECT_EQ(String::firstMatch(QStringLiteral("abc"), QStringLiteral("(")), std::nullopt);
    EXPECT_EQ(String::firstMatch(QStringLiteral("x ABC abc"), QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(String::firstMatch(QStringLiteral("xyz"), QStringLiteral("abc")), std::nullopt);
    // Word and digit classes are Unicode's.
    EXPECT_EQ(String::matches(QString::fromUtf8("café au lait"), QStringLiteral("\\w+")),
              (QStringList{QString::fromUtf8("café"), QStringLiteral("au"), QStringLiteral("lait")}));
    EXPECT_EQ(String::firstMatch(QString::fromUtf8("Größe 12"), QStringLiteral("\\w+")), QString::fromUtf8("Größe"));
    QString words = QString::fromUtf8("naïve  idea");
    String::replaceOccurrences(words, QStringLiteral("\\w+"), QStringLiteral("w"),
                               String::CompareOption::regularExpression);
    EXPECT_EQ(words, QStringLiteral("w  w"));
    // A match that would split a character is skipped.
    EXPECT_TRUE(String::matches(thumbsUpDark, QStringLiteral("\\x{1F44D}")).isEmpty());

    QString text = QStringLiteral("one two one");
    String::replaceOccurrences(text, QStringLiteral("(o)ne"), QStringLiteral("[$1]"), String::CompareOption::regularExpression);
    EXPECT_EQ(text, QStringLiteral("[o] two [o]"));
    text = QStringLiteral("One one");
    String::replaceOccurrences(text, QStringLiteral("one"), QStringLiteral("1"), String::CompareOption::caseInsensitive,
                               TextRange{0, 3});
    EXPECT_EQ(text, QStringLiteral("1 one"));
    text = QStringLiteral("abc");
    String::replaceOccurrences(text, QStringLiteral("(("), QStringLiteral("x"), String::CompareOption::regularExpression);
    EXPECT_EQ(text, QStringLiteral("abc"));
    String::replaceOccurrences(text, QStringLiteral("b"), QStringLiteral("x"), {}, TextRange{2, 5});
    EXPECT_EQ(text, QStringLiteral("abc"));

    EXPECT_EQ(String::replacingFirstOccurrence(QStringLiteral("a-a-a"), QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("b-a-a"));
    EXPECT_EQ(String::replacingFirstOccurrence(QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("b")),
              QStringLiteral("abc"));
    EXPECT_EQ(String::replacingHTMLTags(QStringLiteral("<b>bold</b> <i>x</i>"), QString()), QStringLiteral("bold x"));
}

TEST(StringAdditions, SubstringByUtf16Range)
{
    const QString text = QStringLiteral("a") + thumbsUp + QStringLiteral("b");
    EXPECT_EQ(String::substring(text, TextRange{1, 2}), thumbsUp);
    EXPECT_EQ(String::substring(text, TextRange{1, 1}), std::nullopt); // half a surrogate pair
    EXPECT_EQ(String::substring(text, TextRange{3, 5}), std::nullopt);
    EXPECT_EQ(String::substring(text, TextRange{-1, 1}), std::nullopt);
}

// Ranges from outside whose end does not fit a qsizetype are out of range like any other: the text
// is left alone and nothing is cut.
TEST(StringAdditions, RangesBeyondTheEndOfTheNumberLineAreRejected)
{
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    for (const TextRange range : {TextRange{1, huge}, TextRange{2, huge - 1}, TextRange{huge, huge}, TextRange{huge, 1}}) {
        const QString original = QStringLiteral("abc");
        QString text = original;
        String::replaceOccurrences(text, QStringLiteral("c"), QStringLiteral("x"), {}, range);
        EXPECT_EQ(text, original) << range.location << " " << range.length;
        String::replaceOccurrences(text, QStringLiteral("c"), QStringLiteral("x"), String::CompareOption::regularExpression, range);
        EXPECT_EQ(text, original) << range.location << " " << range.length;
        EXPECT_EQ(String::substring(original, range), std::nullopt);

        AttributedString attributed(original);
        attributed.addAttribute(QStringLiteral("custom"), 1, range);
        EXPECT_EQ(attributed, AttributedString(original));
        EXPECT_EQ(attributed.attributedSubstring(range), AttributedString());
    }
}

TEST(StringAdditions, WordInDelimiters)
{
    const auto found = String::range(QStringLiteral("{{ name }}"), u"name", u"{", u"}");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (TextRange{1, 8}));
    EXPECT_EQ(String::range(QStringLiteral("Hi {"), u"name", u"{", u"}"), std::nullopt);
    EXPECT_EQ(String::range(QStringLiteral("{ name"), u"name", u"{", u"}"), std::nullopt);
    EXPECT_EQ(String::range(QString(), u"name", u"{", u"}"), std::nullopt);
    EXPECT_EQ(String::range(QStringLiteral("{other} {name}"), u"name", u"{", u"}"), (TextRange{8, 6}));
    // Characters count as wholes: an emoji before the placeholder moves it by two UTF-16 units.
    EXPECT_EQ(String::range(QString(thumbsUp + QStringLiteral("{name}")), u"name", u"{", u"}"), (TextRange{2, 6}));
}

TEST(StringAdditions, WordWrap)
{
    EXPECT_EQ(String::wrapped(QStringLiteral("aaaaa bbbb ccc"), 10), QStringLiteral("aaaaa bbbb\nccc"));
    EXPECT_EQ(String::wrapped(QStringLiteral("aaaaa bbbbb"), 10), QStringLiteral("aaaaa bbbbb"));
    EXPECT_EQ(String::wrapped(QStringLiteral("aaaaaaaaaaaa b"), 10), QStringLiteral("\naaaaaaaaaaaa\nb"));
    EXPECT_EQ(String::wrapped(QStringLiteral("   "), 10), QString());
    // Width counts characters: five flags fit in five.
    EXPECT_EQ(String::wrapped(flag.repeated(5) + QStringLiteral(" x"), 5), flag.repeated(5) + QStringLiteral("\nx"));
}

TEST(StringAdditions, UrlLikeTexts)
{
    EXPECT_TRUE(String::isURLLike(QStringLiteral("  example.com  ")));
    EXPECT_TRUE(String::isURLLike(QStringLiteral("https://example.com/path?q=1")));
    EXPECT_TRUE(String::isURLLike(QStringLiteral("docs.google.com/x")));
    EXPECT_FALSE(String::isURLLike(QStringLiteral("hello")));
    EXPECT_FALSE(String::isURLLike(QStringLiteral("-bad.com")));
    EXPECT_FALSE(String::isURLLike(QStringLiteral("two words")));
    EXPECT_FALSE(String::isURLLike(QString()));
}

TEST(StringAdditions, EmojiRule)
{
    struct Case
    {
        QString character;
        bool isEmoji;
    };
    const QList<Case> cases{
        {thumbsUp, true},
        {thumbsUpDark, true},
        {family, true},
        {flag, true},
        {QStringLiteral("1"), false},
        {QString::fromUtf8("1\uFE0F\u20E3"), true},
        {QString::fromUtf8("\u00A9"), false},
        {QString::fromUtf8("\u00A9\uFE0F"), true},
        {QString::fromUtf8("\u238C"), false},
        {QStringLiteral("a"), false},
        {eAcute, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Character::isEmoji(c.character), c.isEmoji) << c.character.toStdString();

    const QString mixed = QString(thumbsUp + QStringLiteral("a") + family);
    EXPECT_TRUE(String::containsEmoji(mixed));
    EXPECT_FALSE(String::containsOnlyEmoji(mixed));
    EXPECT_TRUE(String::containsOnlyEmoji(QString(thumbsUp + flag)));
    EXPECT_FALSE(String::containsEmoji(QString()));
    EXPECT_FALSE(String::containsOnlyEmoji(QString()));
    EXPECT_TRUE(String::isSingleEmoji(family));
    EXPECT_FALSE(String::isSingleEmoji(QString(thumbsUp + thumbsUp)));
    EXPECT_EQ(String::emojiString(mixed), thumbsUp + family);
    EXPECT_EQ(String::emojis(mixed).size(), 2);
    EXPECT_EQ(String::emojiScalars(QString(QStringLiteral("x") + thumbsUpDark)), (QList<char32_t>{0x1F44D, 0x1F3FD}));
}

} // namespace
