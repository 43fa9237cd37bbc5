// Grapheme segmentation through ICU (its rules cover emoji ZWJ sequences, which Qt 6.4's own
// boundary finder splits).
#include "MurvaneExtensions/Graphemes.h"

#include <QFile>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace murvane::Graphemes {

// Splits UTF-16 text into user-perceived characters and answers questions about them by offset.
// The boundary list made here by a per-thread ICU iterator is the base: characters, counts and cut
// positions are all read from it, so each such call walks the text again. The list starts with 0
// and rises strictly to the text's length, and an empty text gives the single entry 0. The scalar
// and surrogate helpers work on the code units directly and need no iterator.
QList<qsizetype> boundaries(QStringView text)
{
    QList<qsizetype> result;
    result.append(0);
    if (text.isEmpty())
        return result;
    // Break iterators are not safe for concurrent use: one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    if (iterator) {
        UErrorCode status = U_ZERO_ERROR;
        UText *utext = utext_openUChars(nullptr, reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
        if (U_SUCCESS(status)) {
            iterator->setText(utext, status);
            for (int32_t next = iterator->next(); next != icu::BreakIterator::DONE; next = iterator->next()) {
                if (next > result.last())
                    result.append(next);
            }
            // Leave no pointer to this text behind in the thread's iterator.
            iterator->setText(icu::UnicodeString());
        }
        utext_close(utext);
    }
    // Without a usable iterator the list holds only 0 here, so a non-empty text then counts as one
    // character.
    if (result.last() != text.size())
        result.append(text.size());
    return result;
}

// The views point into the caller's text, which must outlive them.
QList<QStringView> characters(QStringView text)
{
    const QList<qsizetype> bounds = boundaries(text);
    QList<QStringView> result;
    result.reserve(bounds.size() - 1);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        result.append(text.mid(bounds[i], bounds[i + 1] - bounds[i]));
    return result;
}

qsizetype count(QStringView text)
{
    return boundaries(text).size() - 1;
}

qsizetype offsetAfter(QStringView text, qsizetype n)
{
    const QList<qsizetype> bounds = boundaries(text);
    if (n < 0)
        return 0;
    // The last bound is the text's length, so n equal to the character count still indexes the
    // list. For "a👍🏽b", n = 2 gives 5 and n = 4 gives the length, 6.
    return n < bounds.size() ? bounds[n] : text.size();
}

qsizetype offsetFittingFileNameBytes(QStringView text, qsizetype maxBytes)
{
    if (QFile::encodeName(text.toString()).size() <= maxBytes)
        return text.size();
    const QList<qsizetype> bounds = boundaries(text);
    qsizetype keep = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        // Sizes add up character by character. With UTF-8 names and maxBytes 4, "a👍🏽b" reaches 1,
        // then 9, so the cut stays at offset 1.
        bytes += QFile::encodeName(text.mid(bounds[i], bounds[i + 1] - bounds[i]).toString()).size();
        if (bytes > maxBytes)
            break;
        keep = bounds[i + 1];
    }
    return keep;
}

char32_t firstScalar(QStringView character)
{
    if (character.isEmpty())
        return 0;
    const QChar first = character.front();
    if (first.isHighSurrogate() && character.size() > 1 && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, character[1]);
    // An unpaired surrogate comes back as its own code unit value.
    return first.unicode();
}

QList<char32_t> scalars(QStringView text)
{
    QList<char32_t> result;
    for (char32_t scalar : text.toUcs4())
        result.append(scalar);
    return result;
}

bool isWellFormed(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            // Steps over the low half, which the next pass would otherwise report as unpaired.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

bool isWhitespace(QStringView character)
{
    return !character.isEmpty() && u_isUWhiteSpace(UChar32(firstScalar(character)));
}

} // namespace murvane::Graphemes
