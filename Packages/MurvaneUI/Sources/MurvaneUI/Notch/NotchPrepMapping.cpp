// Prep note to prep lines: headings lose their marker, empty lines and items are skipped, items are
// numbered over every checklist line of the note.
#include "MurvaneUI/Notch/NotchPrepMapping.h"

#include "MurvaneCore/NoteMarkdownTokenizer.h"

#include <QRegularExpression>
#include <QUrl>

namespace murvane {

namespace {

// Joins the spans into one text, each keeping its own attributes. Styles are flags in one integer,
// so a bold and italic span carries both under a single key, and a plain span gets no such key.
AttributedString prepAttributedText(const QList<NoteInlineSpan> &spans)
{
    AttributedString result;
    for (const NoteInlineSpan &span : spans) {
        QVariantMap attributes;
        int intent = 0;
        if (span.bold)
            intent |= AttributedString::stronglyEmphasized;
        if (span.italic)
            intent |= AttributedString::emphasized;
        if (span.strike)
            intent |= AttributedString::strikethrough;
        if (intent)
            attributes.insert(AttributedString::Key::inlinePresentationIntent, intent);
        if (span.link) {
            // Strict parsing rejects a malformed address instead of repairing it; the span's text
            // is still appended, just without a link.
            const QUrl url(*span.link, QUrl::StrictMode);
            if (url.isValid() && !url.isEmpty())
                attributes.insert(AttributedString::Key::link, url);
        }
        result.append(span.text, attributes);
    }
    return result;
}

// Trims white space at both ends, keeping the attributes of what remains.
AttributedString prepTrimmed(const AttributedString &text)
{
    const QString &s = text.string();
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && s.at(start).isSpace())
        ++start;
    // Stopping at start matters for text that is all white space: the first loop has then reached
    // the end, and the range comes out empty.
    while (end > start && s.at(end - 1).isSpace())
        --end;
    return text.attributedSubstring(TextRange{start, end - start});
}

} // namespace

QList<NotchPrepLine> NotchPrepMapping::lines(const QString &markdown)
{
    // White space must follow the one to six marks, so "#tag" and a run of seven marks stay as
    // ordinary text.
    static const QRegularExpression heading(QStringLiteral("^\\s*#{1,6}\\s+"));
    QList<NotchPrepLine> result;
    int checkboxCounter = 0;
    const QList<NoteToken> tokens = NoteMarkdownTokenizer::tokenize(markdown);
    for (qsizetype position = 0; position < tokens.size(); ++position) {
        const NoteToken &token = tokens.at(position);
        AttributedString text = prepAttributedText(token.spans);
        if (token.kind == NoteToken::Kind::line) {
            const auto match = heading.match(text.string());
            if (match.hasMatch()) {
                // The match ran on the joined text of the spans, so its end is also a valid offset
                // into the attributed text: "## Goals" is cut at 3, leaving five characters with
                // their styles.
                const qsizetype cut = match.capturedEnd();
                text = text.attributedSubstring(TextRange{cut, text.length() - cut});
            }
            text = prepTrimmed(text);
            if (!text.string().isEmpty())
                result.append(NotchPrepLine::text(QString::number(position), text));
        } else {
            text = prepTrimmed(text);
            if (!text.string().isEmpty())
                result.append(NotchPrepLine::item(NotchPrepItem{QString::number(checkboxCounter), text, token.checked}));
            // Counted even when the item was empty and skipped: of three items with a blank second
            // one, the others get "0" and "2".
            ++checkboxCounter;
        }
    }
    return result;
}

} // namespace murvane
