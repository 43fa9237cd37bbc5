// Small text operations shared by both programs. Counts, prefixes and widths are in user-perceived
// characters (grapheme clusters); positions and ranges are UTF-16 offsets into the QString.
#pragma once

#include "MurvaneExtensions/Graphemes.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <concepts>
#include <optional>

namespace murvane {

namespace String {

// Search options; the raw values are those the stored options and callers use.
enum class CompareOption : unsigned {
    caseInsensitive = 1,
    literal = 2,
    backwards = 4,
    anchored = 8,
    diacriticInsensitive = 128,
    widthInsensitive = 256,
    regularExpression = 1024,
};
Q_DECLARE_FLAGS(CompareOptions, CompareOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(CompareOptions)

inline constexpr CompareOptions diacriticAndWidthInsensitive =
    CompareOptions::fromInt(unsigned(CompareOption::diacriticInsensitive) | unsigned(CompareOption::widthInsensitive));

inline constexpr QChar ellipsis = QChar(0x2026);

// Emptiness and whitespace
bool isBlank(QStringView text);
std::optional<QString> nilIfEmpty(const QString &text);
std::optional<QString> nilIfBlank(const QString &text);
QString trimmed(const QString &text);
QString trimmingLeadingWhitespace(const QString &text);
QString replacingNewlinesWithSpaces(const QString &text);
// UTF-16 positions where lines begin: 0, then after every LF, CR and CR LF pair.
QList<qsizetype> lineStartIndices(QStringView text);

// Case and comparison
bool containsIgnoringCase(const QString &text, const QString &needle);
bool containsIgnoringCaseAndDiacritics(const QString &text, const QString &needle);
// A search for `needle` with the options; the match must cover whole characters.
std::optional<TextRange> range(QStringView text, QStringView needle, CompareOptions options = {});
bool hasPrefix(const QString &text, const QString &prefix, CompareOptions options);
bool hasPrefixIgnoringCase(const QString &text, const QString &prefix);
bool hasPrefixIgnoringDiacritics(const QString &text, const QString &prefix);
bool hasPrefixIgnoringCaseAndDiacritics(const QString &text, const QString &prefix);
bool isEqualIgnoringDiacritics(const QString &text, const QString &other);
bool isEqualIgnoringCaseAndDiacritics(const QString &text, const QString &other);
// Character-wise prefix test (canonically equivalent characters match).
bool hasCharacterPrefix(QStringView text, QStringView prefix);
bool containsPrefix(const QStringList &prefixes, QStringView text);

// Prefixes, suffixes and shortening
QString removingPrefix(const QString &text, const QString &prefix);
QString removingSuffix(const QString &text, const QString &suffix);
QString prepending(const QString &text, const QString &prefix);
QString withEllipsis(const QString &text);
QString capitalizingFirstLetter(const QString &text);
QString capitalizedSentence(const QString &text);
QString capitalizingWords(const QString &text);
template<std::integral N>
QString pluralized(const QString &text, N count, const QString &suffix = QStringLiteral("s"))
{
    return count == 1 ? text : text + suffix;
}
QString joined(const QStringList &list, const QString &escapingSeparator);

// Encoding and escaping
QString percentDecoded(const QString &text);
std::optional<QString> urlEscaped(const QString &text);
std::optional<QUrl> queryEncodedURL(const QString &text);
QString base64Encoded(const QString &text);
QString escaped(const QString &text);
QString latinized(const QString &text);
std::optional<QString> slug(const QString &text);

// Regular expressions and ranges. An invalid pattern finds nothing; matches() also logs it.
QStringList matches(const QString &text, const QString &pattern);
std::optional<QString> firstMatch(const QString &text, const QString &pattern);
// Replaces every occurrence (literal, or a regular expression whose template may use $0..$9) within
// the range (the whole text when absent).
void replaceOccurrences(QString &text, const QString &target, const QString &replacement,
                        CompareOptions options = {}, std::optional<TextRange> range = std::nullopt);
QString replacingFirstOccurrence(const QString &text, const QString &target, const QString &replacement);
QString replacingHTMLTags(const QString &text, const QString &replacement);
std::optional<QString> substring(const QString &text, TextRange range);
std::optional<TextRange> range(QStringView text, QStringView word, QStringView openedBy, QStringView closedBy);
QString wrapped(const QString &text, qsizetype width);
bool isURLLike(const QString &text);

// Emoji
bool containsEmoji(QStringView text);
bool containsOnlyEmoji(QStringView text);
bool isSingleEmoji(QStringView text);
QList<QStringView> emojis(QStringView text);
QString emojiString(QStringView text);
QList<char32_t> emojiScalars(QStringView text);

} // namespace String

namespace Character {
bool isSimpleEmoji(QStringView character);
bool isCombinedIntoEmoji(QStringView character);
bool isEmoji(QStringView character);
} // namespace Character

} // namespace murvane
