// Rich text colours and substitution.
#include "MurvaneUI/Extensions/RichTextAdditions.h"

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeColor.h"

#include <QTextBlock>
#include <QTextCursor>

namespace murvane::RichTextAdditions {

namespace {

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
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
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
    const int start = range ? std::clamp(range->location, 0, length) : 0;
    const int end = range ? std::clamp(range->location + range->length, start, length) : length;
    clearColorsIn(document, start, end);
}

void applyColor(QTextDocument &document, const ThemeColorName &name)
{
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
    found->insertFragment(replacement);
    return true;
}

} // namespace murvane::RichTextAdditions
