// Small text operations on QString, counted in user-perceived characters.
#include "MurvaneExtensions/StringAdditions.h"

#include "MurvaneLog/Log.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace murvane {

namespace stringadditions_detail {

// The folded form of a text for option-aware searches: each character is folded on its own, so a
// match in the folded text maps back to whole characters.
struct FoldedText
{
    QString folded;
    // For "e" + U+0301 + "a" with diacritics dropped, `folded` is "ea", foldedStarts is {0, 1, 2}
    // and originalStarts is {0, 2, 3}. Both lists have the same length, so an index found in one
    // is valid in the other.
    QList<qsizetype> foldedStarts;   // per character, where it starts in `folded`, plus the end
    QList<qsizetype> originalStarts; // per character, where it starts in the original, plus the end
};

// The order matters: width mapping yields plain ASCII first, then marks are dropped, then case is
// folded. With no option set the result is still the composed form, so both spellings of an
// accented letter compare equal.
QString foldCharacter(QStringView character, String::CompareOptions options)
{
    QString result = character.toString();
    if (options & String::CompareOption::widthInsensitive) {
        for (QChar &c : result) {
            // U+FF01 to U+FF5E follow the order of ASCII 0x21 to 0x7E, so a constant shift
            // converts them: 0xFF21 - 0xFF01 + 0x21 is 0x41, "A". The ideographic space U+3000
            // lies outside that run and needs its own case.
            if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
                c = QChar(c.unicode() - 0xFF01 + 0x21);
            else if (c.unicode() == 0x3000)
                c = QChar(0x20);
        }
    }
    if (options & String::CompareOption::diacriticInsensitive) {
        // Decomposition splits "é" into "e" and a non-spacing mark, which the loop then leaves
        // out. A character made of such marks alone folds to an empty string.
        QString decomposed = result.normalized(QString::NormalizationForm_D);
        result.clear();
        for (QChar c : decomposed) {
            if (c.category() != QChar::Mark_NonSpacing)
                result.append(c);
        }
    }
    if (options & String::CompareOption::caseInsensitive)
        result = result.toCaseFolded();
    return result.normalized(QString::NormalizationForm_C);
}

FoldedText fold(QStringView text, String::CompareOptions options)
{
    FoldedText result;
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    // Two neighbouring boundaries delimit one character, so the loop stops one short of the list's
    // end.
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        result.foldedStarts.append(result.folded.size());
        result.originalStarts.append(bounds[i]);
        result.folded += foldCharacter(text.mid(bounds[i], bounds[i + 1] - bounds[i]), options);
    }
    // The closing entries let range() look up the end of a match that reaches the end of the text;
    // without them that lookup would fail.
    result.foldedStarts.append(result.folded.size());
    result.originalStarts.append(text.size());
    return result;
}

QString foldWhole(QStringView text, String::CompareOptions options)
{
    return fold(text, options).folded;
}

bool isUrlEscapedCharacter(char32_t c)
{
    static const QString escapedSet = QStringLiteral("=+&:,'\"#%/<>?@\\^`{|}[] ");
    // The ASCII test has to come first, since the cast to char16_t cuts larger values down:
    // U+10025 would become 0x25 and pass for "%".
    return c < 0x80 && escapedSet.contains(QChar(char16_t(c)));
}

QString percentEncode(const QString &text, const std::function<bool(uchar)> &isAllowed)
{
    QString result;
    // Works on UTF-8 bytes, so "é" (C3 A9) becomes "%C3%A9". The predicates passed in refuse bytes
    // from 0x80 up, because an accepted byte is appended as the code point of the same value,
    // which would garble a multi-byte character.
    for (uchar byte : text.toUtf8()) {
        if (isAllowed(byte))
            result.append(QChar(byte));
        else
            result += QStringLiteral("%%1").arg(int(byte), 2, 16, QChar(u'0')).toUpper();
    }
    return result;
}

// Expands $0..$9 of a replacement template; "\$" writes a dollar sign.
QString expandTemplate(const QRegularExpressionMatch &match, const QString &replacementTemplate)
{
    QString result;
    for (qsizetype i = 0; i < replacementTemplate.size(); ++i) {
        const QChar c = replacementTemplate[i];
        // A backslash copies the next character literally, so "\$1" writes "$1". A backslash at
        // the very end has nothing to escape and is copied by the last branch.
        if (c == u'\\' && i + 1 < replacementTemplate.size()) {
            result.append(replacementTemplate[++i]);
        } else if (c == u'$' && i + 1 < replacementTemplate.size() && replacementTemplate[i + 1].isDigit()) {
            // A single digit is read, so "$12" means group 1 followed by a literal "2". A group
            // above lastCapturedIndex() writes nothing.
            const int group = replacementTemplate[++i].digitValue();
            if (group <= match.lastCapturedIndex())
                result += match.captured(group);
        } else {
            result.append(c);
        }
    }
    return result;
}

// Patterns are read with Unicode's classes, as the platform's engine reads them: "\w" and "\d"
// take letters and digits of every script, not only ASCII ones.
QRegularExpression unicodeExpression(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
}

QStringList nonEmptySpacePieces(const QString &text)
{
    // Splits at U+0020 alone, so tabs and newlines stay inside a piece, and runs of spaces leave
    // no empty pieces behind.
    return text.split(QChar(u' '), Qt::SkipEmptyParts);
}

} // namespace stringadditions_detail

using namespace stringadditions_detail;

namespace String {

bool isBlank(QStringView text)
{
    // An empty text has no character to fail the test and so counts as blank, which makes
    // nilIfBlank() cover the empty case too.
    for (QStringView character : Graphemes::characters(text)) {
        if (!Graphemes::isWhitespace(character))
            return false;
    }
    return true;
}

std::optional<QString> nilIfEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> nilIfBlank(const QString &text)
{
    return isBlank(text) ? std::nullopt : std::optional<QString>(text);
}

QString trimmed(const QString &text)
{
    // Unicode White_Space (including line and paragraph separators), as the platform's set.
    qsizetype start = 0, end = text.size();
    // Testing single UTF-16 units is enough, as the White_Space characters lie in the basic plane.
    // For a text of whitespace alone, this loop stops at `end`, the next one does nothing, and the
    // result is empty.
    while (start < end && u_isUWhiteSpace(text[start].unicode()))
        ++start;
    while (end > start && u_isUWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

QString trimmingLeadingWhitespace(const QString &text)
{
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        // Judges whole characters where trimmed() judges code units, and cuts at the start of the
        // first one that is not whitespace.
        if (!Graphemes::isWhitespace(QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i])))
            return text.mid(bounds[i]);
    }
    return QString();
}

QString replacingNewlinesWithSpaces(const QString &text)
{
    QString result = text;
    result.replace(QChar(u'\n'), QChar(u' '));
    return result;
}

QList<qsizetype> lineStartIndices(QStringView text)
{
    // "a\r\nb\n" gives {0, 3, 5}: the pair "\r\n" counts as one break, and a break at the end adds
    // a start equal to the text's size. An empty text still has one line, at 0.
    QList<qsizetype> result{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            result.append(i + 1);
        } else if (text[i] == u'\n') {
            result.append(i + 1);
        }
    }
    return result;
}

bool containsIgnoringCase(const QString &text, const QString &needle)
{
    // An empty needle counts as contained here, whereas containsIgnoringCaseAndDiacritics()
    // answers false for one.
    return needle.isEmpty() || text.toLower().contains(needle.toLower());
}

bool containsIgnoringCaseAndDiacritics(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return false;
    return range(text, needle, CompareOption::caseInsensitive | diacriticAndWidthInsensitive).has_value();
}

// Searches the folded text, then translates the hit back through the two start lists. Looking for
// "a" in "e" + U+0301 + "a" without diacritics hits folded offset 1, which is entry 1, so the
// original location is 2 and the length 3 - 2 = 1.
std::optional<TextRange> range(QStringView text, QStringView needle, CompareOptions options)
{
    if (needle.isEmpty())
        return std::nullopt;
    const FoldedText haystack = fold(text, options);
    const QString foldedNeedle = foldWhole(needle, options);
    // A needle of combining marks alone can fold to nothing, and indexOf() would report an empty
    // string as found at once.
    if (foldedNeedle.isEmpty())
        return std::nullopt;
    const bool anchored = options.testFlag(CompareOption::anchored);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.folded.indexOf(foldedNeedle, from);
        if (at < 0 || (anchored && at != 0))
            return std::nullopt;
        // A character that folded to nothing shares its start with the next one, and indexOf()
        // returns the earlier entry. Such a character is thus included in front of a match and
        // left out behind it.
        const qsizetype startIndex = haystack.foldedStarts.indexOf(at);
        const qsizetype endIndex = haystack.foldedStarts.indexOf(at + foldedNeedle.size());
        // An index of -1 means that the hit cuts through a character, as when "\n" is sought and
        // "\r\n" is one character. Such a hit is passed over.
        if (startIndex >= 0 && endIndex >= 0) {
            const qsizetype location = haystack.originalStarts[startIndex];
            return TextRange{location, haystack.originalStarts[endIndex] - location};
        }
        if (anchored)
            return std::nullopt;
        // Moves on by one unit and not by the needle's length, so that a valid hit overlapping the
        // rejected one is still found.
        from = at + 1;
    }
}

bool hasPrefix(const QString &text, const QString &prefix, CompareOptions options)
{
    // The empty prefix is settled here because range() reports no match for an empty needle.
    return prefix.isEmpty() || range(text, prefix, options | CompareOption::anchored).has_value();
}

bool hasPrefixIgnoringCase(const QString &text, const QString &prefix)
{
    return hasPrefix(text, prefix, CompareOption::caseInsensitive);
}

bool hasPrefixIgnoringDiacritics(const QString &text, const QString &prefix)
{
    return hasPrefix(text, prefix, diacriticAndWidthInsensitive);
}

bool hasPrefixIgnoringCaseAndDiacritics(const QString &text, const QString &prefix)
{
    return hasPrefix(text, prefix, diacriticAndWidthInsensitive | CompareOption::caseInsensitive);
}

static bool isEqualWithOptions(const QString &text, const QString &other, CompareOptions options)
{
    if (other.isEmpty())
        return text.isEmpty();
    // An anchored match proves a common beginning, and the equal character counts rule out a
    // longer text: "Café" and "cafe" both have 4, while "cafes" has 5. The empty case is handled
    // above, as range() finds nothing for it.
    return range(text, other, options | CompareOption::anchored).has_value()
        && Graphemes::count(text) == Graphemes::count(other);
}

bool isEqualIgnoringDiacritics(const QString &text, const QString &other)
{
    return isEqualWithOptions(text, other, diacriticAndWidthInsensitive);
}

bool isEqualIgnoringCaseAndDiacritics(const QString &text, const QString &other)
{
    return isEqualWithOptions(text, other, diacriticAndWidthInsensitive | CompareOption::caseInsensitive);
}

bool hasCharacterPrefix(QStringView text, QStringView prefix)
{
    const QList<QStringView> textCharacters = Graphemes::characters(text);
    const QList<QStringView> prefixCharacters = Graphemes::characters(prefix);
    if (prefixCharacters.size() > textCharacters.size())
        return false;
    for (qsizetype i = 0; i < prefixCharacters.size(); ++i) {
        // The direct comparison settles the usual case without allocating. Normalizing follows on
        // a mismatch, so that composed and decomposed spellings are still equal.
        if (textCharacters[i] != prefixCharacters[i]
            && textCharacters[i].toString().normalized(QString::NormalizationForm_C)
                   != prefixCharacters[i].toString().normalized(QString::NormalizationForm_C))
            return false;
    }
    return true;
}

bool containsPrefix(const QStringList &prefixes, QStringView text)
{
    for (const QString &prefix : prefixes) {
        // An empty string in the list matches any text, since it has no character to compare.
        if (hasCharacterPrefix(text, prefix))
            return true;
    }
    return false;
}

static bool hasCharacterSuffix(QStringView text, QStringView suffix)
{
    const QList<QStringView> textCharacters = Graphemes::characters(text);
    const QList<QStringView> suffixCharacters = Graphemes::characters(suffix);
    // Lines the suffix up with the end: 5 text characters and 2 suffix characters compare from
    // index 3. A negative offset means the suffix is longer than the text.
    const qsizetype offset = textCharacters.size() - suffixCharacters.size();
    if (offset < 0)
        return false;
    for (qsizetype i = 0; i < suffixCharacters.size(); ++i) {
        if (textCharacters[offset + i].toString().normalized(QString::NormalizationForm_C)
            != suffixCharacters[i].toString().normalized(QString::NormalizationForm_C))
            return false;
    }
    return true;
}

QString removingPrefix(const QString &text, const QString &prefix)
{
    if (!hasCharacterPrefix(text, prefix))
        return text;
    // The cut is counted in characters, since the matched part may differ from the prefix in code
    // units: a composed "é" is one unit but can match "e" + U+0301, which is two.
    return text.mid(Graphemes::offsetAfter(text, Graphemes::count(prefix)));
}

QString removingSuffix(const QString &text, const QString &suffix)
{
    if (!hasCharacterSuffix(text, suffix))
        return text;
    // Counts characters for the same reason as removingPrefix(): the suffix's length in code units
    // may not be that of the matched ending.
    const qsizetype keep = Graphemes::count(text) - Graphemes::count(suffix);
    return text.left(Graphemes::offsetAfter(text, keep));
}

QString prepending(const QString &text, const QString &prefix)
{
    return prefix + text;
}

QString withEllipsis(const QString &text)
{
    // Each result ends with the ellipsis constant or is empty, so applying the function twice
    // changes nothing more.
    if (text.isEmpty() || text.endsWith(ellipsis))
        return text;
    if (text.endsWith(QStringLiteral("...")))
        return text.chopped(3) + ellipsis;
    return text + ellipsis;
}

QString capitalizingFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Takes the whole first character, so combining marks stay with their letter. The rest keeps
    // its case: "hELLO" becomes "HELLO".
    const qsizetype first = Graphemes::offsetAfter(text, 1);
    return text.left(first).toUpper() + text.mid(first);
}

QString capitalizedSentence(const QString &text)
{
    if (text.isEmpty())
        return text;
    const qsizetype first = Graphemes::offsetAfter(text, 1);
    icu::UnicodeString head(reinterpret_cast<const UChar *>(text.utf16()), int32_t(first));
    // Title case differs from upper case for digraph letters: "ǆ" becomes "ǅ", not "Ǆ". The rest
    // is lowered, unlike in capitalizingFirstLetter(), so "hELLO World" becomes "Hello world".
    head.toTitle(nullptr);
    return QString(reinterpret_cast<const QChar *>(head.getBuffer()), head.length()) + text.mid(first).toLower();
}

QString capitalizingWords(const QString &text)
{
    // The split drops empty pieces, so the spacing is normalized as well: " a  b " becomes "A B".
    QStringList pieces = nonEmptySpacePieces(text);
    for (QString &piece : pieces)
        piece = capitalizingFirstLetter(piece);
    return pieces.join(QChar(u' '));
}

QString joined(const QStringList &list, const QString &escapingSeparator)
{
    QStringList escaped = list;
    for (QString &element : escaped) {
        // Only an element equal to the separator is emptied; one that merely contains it stays as
        // it is. {"a", ",", "b"} joined with "," gives "a,,b".
        if (element == escapingSeparator)
            element.clear();
    }
    return escaped.join(escapingSeparator);
}

QString percentDecoded(const QString &text)
{
    // Collects raw bytes before decoding, because one character may be spread over several
    // escapes, as in "%C3%A9".
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // Decoding is all or nothing: a "%" without two hex digits after it returns the input
        // unchanged. The size test comes first and keeps the two look-ahead reads in range.
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8[i + 1])) || !isxdigit(uchar(utf8[i + 2])))
            return text;
        bytes.append(char(QByteArray(utf8.constData() + i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end count as an error, so bytes that are not
    // complete UTF-8, such as "%C3" alone, also give back the input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? text : decoded;
}

std::optional<QString> urlEscaped(const QString &text)
{
    if (!Graphemes::isWellFormed(text))
        return std::nullopt;
    // isUrlEscapedCharacter() answers false from 0x80 up, so those bytes need their own test here
    // or they would pass through unescaped.
    return percentEncode(text, [](uchar byte) { return byte >= 0x80 ? false : !isUrlEscapedCharacter(byte); });
}

std::optional<QUrl> queryEncodedURL(const QString &text)
{
    if (!Graphemes::isWellFormed(text))
        return std::nullopt;
    // "%" is not in this set, so an escape already present is encoded again: "%20" becomes
    // "%2520". "#" is missing too and becomes "%23", so it does not start a fragment.
    static const QByteArray allowed = QByteArrayLiteral("!$&'()*+,-./:;=?@_~");
    const QString encoded = percentEncode(text, [](uchar byte) {
        return byte < 0x80 && (isalnum(byte) || allowed.contains(char(byte)));
    });
    if (encoded.isEmpty())
        return std::nullopt;
    QUrl url(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString base64Encoded(const QString &text)
{
    if (!Graphemes::isWellFormed(text))
        return QString();
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString escaped(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    result.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    result.replace(QStringLiteral("\t"), QStringLiteral("\\t"));
    result.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
    return result;
}

QString latinized(const QString &text)
{
    // ICU transliterators are not safe for concurrent use: one per thread.
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII; Any-Lower"), UTRANS_FORWARD, status));
        // A failed creation leaves a null pointer that this thread keeps, and the text then comes
        // back as it was. Otherwise the three transforms run in sequence, turning "Ärger" into
        // "arger".
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    if (!transliterator)
        return text;
    icu::UnicodeString value(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(value);
    return QString(reinterpret_cast<const QChar *>(value.getBuffer()), value.length());
}

std::optional<QString> slug(const QString &text)
{
    const QString latin = latinized(text);
    QStringList pieces;
    QString current;
    for (QChar c : latin) {
        const char16_t u = c.unicode();
        // Other characters end the current piece, and a run of them makes no empty pieces. A
        // hyphen is a piece character, so "a - b" yields "a", "-", "b" and joins to "a---b".
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'-') {
            current.append(c);
        } else if (!current.isEmpty()) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    const QString result = pieces.join(QChar(u'-'));
    // A text without usable characters, such as "!!!", has no slug.
    return result.isEmpty() ? std::nullopt : std::optional<QString>(result);
}

QStringList matches(const QString &text, const QString &pattern)
{
    const QRegularExpression expression = unicodeExpression(pattern);
    // A bad pattern is an expected input here, so it is logged and gives an empty list instead of
    // stopping the program as regularExpression() does.
    if (!expression.isValid()) {
        const PlatformError compileError(
            QStringLiteral("QRegularExpression"), expression.patternErrorOffset(),
            {{QStringLiteral("NSLocalizedDescription"), expression.errorString()}});
        Log::error(CommonError("Invalid regex", {.underlyingError = makeErrorPtr(compileError)}), false);
        return {};
    }
    QStringList result;
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    auto iterator = expression.globalMatch(text);
    while (iterator.hasNext()) {
        const QRegularExpressionMatch match = iterator.next();
        // The engine works below the level of user-perceived characters, so a match that starts or
        // ends inside one is dropped.
        if (!bounds.contains(match.capturedStart()) || !bounds.contains(match.capturedEnd()))
            continue;
        result.append(match.captured());
    }
    return result;
}

std::optional<QString> firstMatch(const QString &text, const QString &pattern)
{
    // Takes the first hit as the engine reports it, without the boundary filter of matches() and
    // without a log entry for a bad pattern.
    const QRegularExpression expression = unicodeExpression(pattern);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured();
}

void replaceOccurrences(QString &text, const QString &target, const QString &replacement, CompareOptions options,
                        std::optional<TextRange> range)
{
    TextRange scope = range.value_or(TextRange{0, text.size()});
    // A scope outside the text or an empty target leaves the text untouched.
    if (!scope.fitsIn(text.size()) || target.isEmpty())
        return;
    // Only the middle part is searched and rewritten, so no match can reach over the edges of the
    // scope, and "^" or "$" in a pattern refers to those edges.
    const QString head = text.left(scope.location);
    const QString tail = text.mid(scope.end());
    QString middle = text.mid(scope.location, scope.length);

    if (options & CompareOption::regularExpression) {
        QRegularExpression::PatternOptions patternOptions;
        if (options & CompareOption::caseInsensitive)
            patternOptions |= QRegularExpression::CaseInsensitiveOption;
        const QRegularExpression expression = unicodeExpression(target, patternOptions);
        if (!expression.isValid())
            return;
        QString result;
        qsizetype last = 0;
        // AnchorAtOffset holds the first match to offset 0, but the iterator would go on with
        // matches directly behind it; the break in the loop limits an anchored call to one
        // replacement.
        auto iterator = expression.globalMatch(middle, 0,
                                               QRegularExpression::NormalMatch,
                                               (options & CompareOption::anchored)
                                                   ? QRegularExpression::AnchorAtOffsetMatchOption
                                                   : QRegularExpression::NoMatchOption);
        while (iterator.hasNext()) {
            const QRegularExpressionMatch match = iterator.next();
            // Copies the gap since the previous match, then the expanded template. With pattern
            // "\d" and replacement "<$0>", "a1b2" grows as "a", "<1>", "b", "<2>".
            result += QStringView(middle).mid(last, match.capturedStart() - last);
            result += expandTemplate(match, replacement);
            last = match.capturedEnd();
            if (options & CompareOption::anchored)
                break;
        }
        result += QStringView(middle).mid(last);
        middle = result;
    } else if ((options & (CompareOption::diacriticInsensitive | CompareOption::widthInsensitive)) == 0) {
        if (options & CompareOption::anchored) {
            if (middle.startsWith(target, (options & CompareOption::caseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive))
                middle.replace(0, target.size(), replacement);
        } else {
            middle.replace(target, replacement,
                           (options & CompareOption::caseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive);
        }
    } else {
        QString result;
        // `rest` is a view into `middle`, so `middle` must stay unchanged until the loop ends; the
        // output is gathered in `result` for that reason.
        QStringView rest(middle);
        // The qualified name is needed because the parameter `range` hides the function.
        while (auto found = String::range(rest, target, options)) {
            result += rest.left(found->location);
            result += replacement;
            // Positions are relative to `rest`, which now begins behind the match. Inserted text
            // is therefore not searched again, and as a match is not empty, the loop ends.
            rest = rest.mid(found->end());
            if (options & CompareOption::anchored)
                break;
        }
        result += rest;
        middle = result;
    }
    text = head + middle + tail;
}

QString replacingFirstOccurrence(const QString &text, const QString &target, const QString &replacement)
{
    // indexOf() finds an empty target at 0, which would insert the replacement in front; -1 avoids
    // that.
    const qsizetype at = target.isEmpty() ? -1 : text.indexOf(target);
    if (at < 0)
        return text;
    QString result = text;
    result.replace(at, target.size(), replacement);
    return result;
}

QString replacingHTMLTags(const QString &text, const QString &replacement)
{
    QString result = text;
    // The replacement is read as a template, so "$0" and backslashes in it have their special
    // meaning. The pattern needs at least one character between the brackets, so "<>" stays.
    replaceOccurrences(result, QStringLiteral("<[^>]+>"), replacement, CompareOption::regularExpression);
    return result;
}

std::optional<QString> substring(const QString &text, TextRange range)
{
    if (!range.fitsIn(text.size()))
        return std::nullopt;
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    // Both ends must fall between characters; a range that would split a surrogate pair or a
    // combined character gives nothing.
    if (!bounds.contains(range.location) || !bounds.contains(range.end()))
        return std::nullopt;
    return text.mid(range.location, range.length);
}

// Finds the opening character, the word and the closing character, with spaces allowed between
// them, and returns the span including both delimiters. In "x { name }" the opening is at 2 and
// the closing at 9, giving location 2 and length 8. Each delimiter is compared with one character,
// so a longer one such as "{{" does not match.
std::optional<TextRange> range(QStringView text, QStringView word, QStringView openedBy, QStringView closedBy)
{
    const QList<QStringView> characters = Graphemes::characters(text);
    const QList<QStringView> wordCharacters = Graphemes::characters(word);
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    const qsizetype n = characters.size();
    if (n == 0)
        return std::nullopt;
    auto skipSpaces = [&](qsizetype i) {
        while (i < n && characters[i] == u" ")
            ++i;
        return i;
    };
    qsizetype p = 0;
    while (p < n) {
        qsizetype open = p;
        while (open < n && characters[open] != openedBy)
            ++open;
        if (open >= n)
            return std::nullopt;
        const qsizetype q = skipSpaces(open + 1);
        if (q >= n)
            return std::nullopt;
        // The length test guards the indexing in the loop, which `wordFollows` also ends at the
        // first difference.
        bool wordFollows = q + wordCharacters.size() <= n;
        for (qsizetype i = 0; wordFollows && i < wordCharacters.size(); ++i)
            wordFollows = characters[q + i] == wordCharacters[i];
        if (wordFollows) {
            const qsizetype r = skipSpaces(q + wordCharacters.size());
            if (r >= n)
                return std::nullopt;
            // bounds[r + 1] exists because the boundaries include the end of the text, one more
            // entry than there are characters.
            if (characters[r] == closedBy)
                return TextRange{bounds[open], bounds[r + 1] - bounds[open]};
            // Resumes at the character that was not the closing one, as it may itself be an
            // opening: in "{name {name}" the second attempt starts at 6 and succeeds.
            p = r;
        } else {
            // Steps past this opening alone, so the second brace of "{{name}" gets its own attempt
            // and the result starts at 1.
            p = open + 1;
        }
    }
    return std::nullopt;
}

QString wrapped(const QString &text, qsizetype width)
{
    QString output;
    qsizetype lineLength = 0;
    for (const QString &word : nonEmptySpacePieces(text)) {
        const qsizetype length = Graphemes::count(word);
        // With width 5, "aa bb cc" puts "bb" on the first line, making lineLength 2 + 1 + 2 = 5;
        // then 5 + 2 exceeds 5 and "cc" starts a new line. Words are kept whole.
        if (lineLength + length > width) {
            output.append(QChar(u'\n'));
            lineLength = 0;
        } else if (lineLength > 0) {
            output.append(QChar(u' '));
            lineLength += 1;
        }
        output += word;
        lineLength += length;
    }
    return output;
}

static bool isLinkLike(const QString &text)
{
    // Stands in for the platform's link detector: an address with a scheme, a "www." host or an
    // e-mail address, at the start of the text.
    static const QRegularExpression detector(
        QStringLiteral("^(?:[a-z][a-z0-9+.-]*://[^\\s/?#]+|www\\.[a-z0-9-]+\\.[a-z0-9.-]+|mailto:[^\\s@]+@[^\\s@]+"
                       "|[a-z0-9._%+-]+@[a-z0-9-]+(?:\\.[a-z0-9-]+)*\\.[a-z]{2,})"),
        QRegularExpression::CaseInsensitiveOption);
    return detector.isValid() && detector.match(text).hasMatch();
}

bool isURLLike(const QString &text)
{
    const QString t = trimmed(text);
    // Strict parsing rejects malformed text before the patterns run; they look at the start of the
    // text and would not notice a problem further on.
    if (t.isEmpty() || !QUrl(t, QUrl::StrictMode).isValid())
        return false;
    if (isLinkLike(t))
        return true;
    // Each label has 1 to 63 characters and no hyphen at either end, and the last part must be 2
    // to 6 letters, so "1.25" is refused.
    static const QRegularExpression domain(
        QStringLiteral("((?:[a-z]+://)?(?!-)[a-z0-9-]{1,63}(?<!-)\\.)+[a-z]{2,6}"),
        QRegularExpression::CaseInsensitiveOption);
    if (!domain.isValid())
        return false;
    // The match must begin at offset 0 but need not reach the end, so a bare host followed by a
    // path passes.
    return domain.match(t, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
}

bool containsEmoji(QStringView text)
{
    for (QStringView character : Graphemes::characters(text)) {
        if (Character::isEmoji(character))
            return true;
    }
    return false;
}

bool containsOnlyEmoji(QStringView text)
{
    const QList<QStringView> characters = Graphemes::characters(text);
    // Without this test an empty text would pass, as the loop would find nothing to object to.
    if (characters.isEmpty())
        return false;
    for (QStringView character : characters) {
        if (!Character::isEmoji(character))
            return false;
    }
    return true;
}

bool isSingleEmoji(QStringView text)
{
    const QList<QStringView> characters = Graphemes::characters(text);
    return characters.size() == 1 && Character::isEmoji(characters.front());
}

QList<QStringView> emojis(QStringView text)
{
    // The views point into the caller's buffer, so the text must outlive the returned list.
    QList<QStringView> result;
    for (QStringView character : Graphemes::characters(text)) {
        if (Character::isEmoji(character))
            result.append(character);
    }
    return result;
}

QString emojiString(QStringView text)
{
    QString result;
    for (QStringView character : emojis(text))
        result += character;
    return result;
}

QList<char32_t> emojiScalars(QStringView text)
{
    QList<char32_t> result;
    // A combined emoji adds each of its scalars, joiners included: U+1F469 U+200D U+1F4BB is one
    // character but three entries.
    for (QStringView character : emojis(text))
        result.append(Graphemes::scalars(character));
    return result;
}

} // namespace String

namespace Character {

bool isSimpleEmoji(QStringView character)
{
    const char32_t first = Graphemes::firstScalar(character);
    // Unicode gives the Emoji property to digits, "#" and "©" as well; the lower limit keeps these
    // from counting on their own.
    return u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI) && first > 0x238C;
}

bool isCombinedIntoEmoji(QStringView character)
{
    // Covers characters below the limit of isSimpleEmoji() that become an emoji through what
    // follows: the keycap "5" U+FE0F U+20E3 has three scalars and starts with one that has the
    // property, while a plain "5" fails both tests.
    return Graphemes::scalars(character).size() >= 2
        && u_hasBinaryProperty(UChar32(Graphemes::firstScalar(character)), UCHAR_EMOJI);
}

bool isEmoji(QStringView character)
{
    return isSimpleEmoji(character) || isCombinedIntoEmoji(character);
}

} // namespace Character
} // namespace murvane
