// Re-colouring and substitution inside rich text (a QTextDocument, Qt's attributed string).
#pragma once

#include "MurvaneCore/ImageResource.h"
#include "MurvaneUI/Controls/ImageTextAttachment.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QTextDocument>
#include <QTextDocumentFragment>

#include <memory>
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

// Inline icons follow the text size: 11, 12 or 13 points, and the text after one is raised by 1, 2
// or 3 points.
qreal inlineIconSize();
qreal inlineIconBaselineOffset();

// One inline icon (an image attachment of the inline size, scaled down, tinted by the name when
// given) whose image starts loading at once.
std::unique_ptr<QTextDocument> icon(const MurvaneImageResource &resource, const std::optional<ThemeColorName> &tintColorName);
// The icon, then (for a non-empty text) a space and the text raised by the inline offset.
std::unique_ptr<QTextDocument> icon(const MurvaneImageResource &resource, const std::optional<ThemeColorName> &tintColorName,
                                    const QTextDocument &followedBy);
// A block image of the address: padding 4, centred, 24 points before and 16 after its paragraph,
// with the tooltip when given.
std::unique_ptr<QTextDocument> image(const QUrl &url, std::optional<qreal> width, std::optional<qreal> height,
                                     ImageTextAttachment::Scaling scaling, const std::optional<QString> &tooltip);

} // namespace murvane::RichTextAdditions
