// User-perceived characters (extended grapheme clusters) of a QString, and UTF-16 ranges.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace murvane {

// A range in UTF-16 code units, the unit of QString positions (location and length).
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    // Whether the range lies within a text of `size` units (checked without overflowing end()).
    bool fitsIn(qsizetype size) const { return location >= 0 && length >= 0 && length <= size - location; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

namespace Graphemes {

// Positions (UTF-16 offsets) where characters begin, followed by the text's length:
// "a👍🏽b" gives 0, 1, 5, 6.
QList<qsizetype> boundaries(QStringView text);
// The characters, in order.
QList<QStringView> characters(QStringView text);
qsizetype count(QStringView text);
// The UTF-16 offset after the first `n` characters (the length when the text is shorter).
qsizetype offsetAfter(QStringView text, qsizetype n);
// The UTF-16 offset after the most whole characters whose file-name form (the file system's
// encoding) takes at most `maxBytes` bytes: a name cut there never ends in part of a character.
qsizetype offsetFittingFileNameBytes(QStringView text, qsizetype maxBytes);
// The first Unicode scalar of a character (0 for an empty view).
char32_t firstScalar(QStringView character);
QList<char32_t> scalars(QStringView text);
// Whether the text has no unpaired surrogate (so it has a UTF-8 form).
bool isWellFormed(QStringView text);
// A character is whitespace when its first scalar is (line breaks included).
bool isWhitespace(QStringView character);

} // namespace Graphemes
} // namespace murvane
