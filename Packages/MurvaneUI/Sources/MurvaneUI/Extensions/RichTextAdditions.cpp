// Rich text colours and substitution.
#include "MurvaneUI/Extensions/RichTextAdditions.h"

#include "MurvaneUI/MurvaneStringStyle.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeColor.h"

#include <QTextBlock>
#include <QTextCursor>

namespace murvane::RichTextAdditions {

namespace {

// Strips or sets colours in a QTextDocument, swaps a first match for other text, and builds small
// documents that hold an image. applyColor() works through removeColors(), which limits the range
// and hands it to clearColorsIn(); both replaceFirstOccurrence() overloads share findFirst(). The
// icon builder that takes a following text starts from the plain icon's document and appends to
// it. Builders hand a new document to the caller, while the editing functions change the one they
// are given.
int documentLength(const QTextDocument &document)
{
    return std::max(0, document.characterCount() - 1); // without the closing paragraph separator
}

// The character formats of the range, each without its colours, written back run by run.
void clearColorsIn(QTextDocument &document, int start, int end)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Only the part of a run inside the range is touched: for the range 3 to 8, a run at 5
            // of length 10 gives 5 to 8, and a run starting at 8 is skipped.
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            // setCharFormat() below replaces the whole format, so the edit starts from a copy of
            // the run's own; fonts, links and other properties would be lost otherwise.
            QTextCharFormat format = fragment.charFormat();
            format.clearForeground();
            format.clearBackground();
            format.clearProperty(QTextFormat::TextUnderlineColor);
            format.clearProperty(QTextFormat::TextOutline);
            QTextCursor cursor(&document);
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

std::optional<QTextCursor> findFirst(QTextDocument &document, const QString &text)
{
    // An empty search text counts as no match, so the callers return false and change nothing.
    if (text.isEmpty())
        return std::nullopt;
    const QTextCursor found = document.find(text, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return std::nullopt;
    return found;
}

} // namespace

void removeColors(QTextDocument &document, std::optional<TextRange> range)
{
    const int length = documentLength(document);
    // Both ends are clamped to the text, and the end never falls below the start: with 10
    // characters, location 8 and length 5 give 8 to 10, and a negative length gives an empty
    // range.
    const int start = range ? std::clamp(range->location, 0, length) : 0;
    const int end = range ? std::clamp(range->location + range->length, start, length) : length;
    clearColorsIn(document, start, end);
}

void applyColor(QTextDocument &document, const ThemeColorName &name)
{
    // The merge below overrides the foreground alone, so old backgrounds, underline colours and
    // outlines would stay without this step.
    removeColors(document);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat colour;
    colour.setForeground(Theme::current().color(name).wrappedColor());
    cursor.mergeCharFormat(colour);
}

bool replaceFirstOccurrence(QTextDocument &document, const QString &text, const QString &replacement)
{
    auto found = findFirst(document, text);
    if (!found)
        return false;
    QTextCursor first(&document);
    // charFormat() reports the character before the cursor, hence the + 1: a match at 4 puts the
    // cursor at 5 to read character 4. This must come before insertText(), which removes the
    // match.
    first.setPosition(found->selectionStart() + 1); // the format of the first replaced character
    const QTextCharFormat format = first.charFormat();
    found->insertText(replacement, format);
    return true;
}

bool replaceFirstOccurrence(QTextDocument &document, const QString &text, const QTextDocumentFragment &replacement)
{
    auto found = findFirst(document, text);
    if (!found)
        return false;
    // The found cursor still selects the match, so the fragment takes its place and brings its own
    // formatting.
    found->insertFragment(replacement);
    return true;
}

qreal inlineIconSize()
{
    switch (TextSizeSetting::current()) {
    case TextSize::small: return 11;
    case TextSize::medium: return 12;
    case TextSize::large: return 13;
    }
    return 12;
}

qreal inlineIconBaselineOffset()
{
    switch (TextSizeSetting::current()) {
    case TextSize::small: return 1;
    case TextSize::medium: return 2;
    case TextSize::large: return 3;
    }
    return 2;
}

std::unique_ptr<QTextDocument> icon(const MurvaneImageResource &resource, const std::optional<ThemeColorName> &tintColorName)
{
    auto document = std::make_unique<QTextDocument>();
    const qreal side = inlineIconSize();
    auto *attachment = new ImageTextAttachment(document.get(), resource,
                                               {.padding = 0, .imageWidth = side, .imageHeight = side,
                                                .imageScaling = ImageTextAttachment::Scaling::scaleDown,
                                                .color = tintColorName});
    QTextCursor cursor(document.get());
    attachment->insert(cursor);
    return document;
}

std::unique_ptr<QTextDocument> icon(const MurvaneImageResource &resource, const std::optional<ThemeColorName> &tintColorName,
                                    const QTextDocument &followedBy)
{
    auto document = icon(resource, tintColorName);
    if (followedBy.isEmpty())
        return document;
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" "));
    // Taken after the space, so the raise below leaves the icon and the space where they are.
    const int start = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(&followedBy));
    // Raise the copied text: the toolkit's own offset (points) and Qt's (percent of the font size).
    const qreal offset = inlineIconBaselineOffset();
    for (QTextBlock block = document->findBlock(start); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(fragment.position(), start);
            const int to = fragment.position() + fragment.length();
            if (to <= from)
                continue;
            QTextCharFormat format = fragment.charFormat();
            format.setProperty(MurvaneStringStyle::BaselineOffsetProperty, offset);
            const QFont font = format.font();
            // pixelSize() is -1 for a font set in points, so the point size serves then. An offset
            // of 2 at size 16 gives Qt 2 / 16 * 100 = 12.5 percent; without a positive size, only
            // the toolkit's property is set.
            const qreal fontSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
            if (fontSize > 0)
                format.setBaselineOffset(offset / fontSize * 100.0);
            QTextCursor run(document.get());
            run.setPosition(from);
            run.setPosition(to, QTextCursor::KeepAnchor);
            run.setCharFormat(format);
        }
    }
    return document;
}

std::unique_ptr<QTextDocument> image(const QUrl &url, std::optional<qreal> width, std::optional<qreal> height,
                                     ImageTextAttachment::Scaling scaling, const std::optional<QString> &tooltip)
{
    auto document = std::make_unique<QTextDocument>();
    auto *attachment = new ImageTextAttachment(document.get(), MurvaneImageResource::url(url),
                                               {.imageURL = url, .padding = 4, .imageWidth = width, .imageHeight = height,
                                                .imageScaling = scaling});
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setTopMargin(24);
    block.setBottomMargin(16);
    block.setAlignment(Qt::AlignHCenter);
    // Formats the still empty first paragraph, so the image inserted below lands in one already
    // centred and spaced.
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    if (tooltip)
        format.setToolTip(*tooltip);
    attachment->insert(cursor, format);
    return document;
}

} // namespace murvane::RichTextAdditions
