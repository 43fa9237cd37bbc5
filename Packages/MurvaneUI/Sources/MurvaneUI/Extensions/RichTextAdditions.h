// Re-colouring and substitution inside rich text (a QTextDocument, Qt's attributed string).
#pragma once

#include "MurvaneUI/ThemeColorName.h"

#include <QTextDocument>
#include <QTextDocumentFragment>

#include <optional>

namespace murvane::RichTextAdditions {

// A run of characters: start and length.
struct TextRange
{
    int location = 0;
    int length = 0;

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// Removes the text, background, underline and outline colours over the range (the whole text
// without one).
void removeColors(QTextDocument &document, std::optional<TextRange> range = std::nullopt);
// Removes every colour, then colours the whole text with the current theme's colour for the name.
void applyColor(QTextDocument &document, const ThemeColorName &name);

// Replaces the first occurrence of the text (case-sensitive); a plain replacement takes the
// formatting of the first replaced character. False when the text does not occur.
bool replaceFirstOccurrence(QTextDocument &document, const QString &text, const QString &replacement);
bool replaceFirstOccurrence(QTextDocument &document, const QString &text, const QTextDocumentFragment &replacement);

} // namespace murvane::RichTextAdditions
