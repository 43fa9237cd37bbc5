// The formatted text of AI notes.
#include "Murvane/Notes/NoteRichText.h"

#include "Murvane/Integrations/RichTextAttributedText.h"

#include "MurvaneExtensions/Markdown.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace murvane::NoteRenderer {

namespace note_rich_text {

// Turns note segments into attributed text, and attributed text into a QTextDocument. On the first
// leg attributedString hands the segments to appendSegment, which sets the edge whitespace aside,
// parses the rest and lays the annotations over it. On the second leg textDocument maps each run's
// attributes to a character format and inserts the run's text with it. isOpenableLink is the
// shared gate: it decides which runs become anchors and which clicked links reach the workspace.
qsizetype leadingWhitespace(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

qsizetype trailingWhitespace(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(text.size() - 1 - i).isSpace())
        ++i;
    return i;
}

// The inline intent every run carries alike; 0 when they differ or carry none.
int uniformIntent(const AttributedString &text)
{
    // The first run sets the value and a later run that differs ends the search with 0, so bold
    // followed by plain gives 0 while bold followed by bold gives bold. A run without the
    // attribute reads as 0.
    std::optional<int> found;
    for (const AttributedString::Run &run : text.runs()) {
        const int intent = run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
        if (found && *found != intent)
            return 0;
        found = intent;
    }
    return found.value_or(0);
}

QColor linkColor()
{
    return QColor::fromRgbF(0.078f, 0.557f, 1.0f);
}

} // namespace note_rich_text

using namespace note_rich_text;

std::optional<QColor> hexColor(const QString &text)
{
    // The export's parser: "#" and exactly six hex digits (no sign, no "0x").
    return AnnotationColor::fromHex(text);
}

QColor segmentColor(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == u"red")
        return QColor(255, 59, 48);
    if (lower == u"blue")
        return QColor(0, 122, 255);
    if (lower == u"green")
        return QColor(52, 199, 89);
    // The name is already in lower case here, so "#FF8000" is looked up as "#ff8000". What does
    // not parse falls through to the palette colour, which is read on each call and so follows a
    // palette change.
    if (const std::optional<QColor> hex = hexColor(lower))
        return *hex;
    return QGuiApplication::palette().color(QPalette::WindowText);
}

AttributedString linkedPlainText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\[([^\]]*)\]\(([^)]*)\))"));
    AttributedString result;
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QUrl url(match.captured(2), QUrl::StrictMode);
        // A pair with an empty or invalid target is skipped without moving the cursor, so its
        // brackets are later copied as ordinary text: "[a]()" stays as typed.
        if (!url.isValid() || match.captured(2).isEmpty())
            continue;
        // In "go [docs](t) now" the match starts at 3, so "go " is copied first, then "docs" with
        // its link; the cursor moves to 12 and " now" follows after the loop.
        if (match.capturedStart() > cursor)
            result.append(text.mid(cursor, match.capturedStart() - cursor));
        result.append(match.captured(1), {{AttributedString::Key::link, url}});
        cursor = match.capturedEnd();
    }
    if (cursor < text.size())
        result.append(text.mid(cursor));
    return result;
}

void appendSegment(const Segment &segment, AttributedString &into)
{
    const QString &text = segment.text;
    // This must come before the two counts below: for a segment of two spaces both would be 2 and
    // the core length would be negative. Annotations have no effect on such a segment.
    if (text.trimmed().isEmpty()) {
        into.append(text);
        return;
    }
    // For "  hi " the counts are 2 and 1 and the core is "hi". The spaces go back in around the
    // body without attributes, so an underline or strike does not run past the words.
    const qsizetype leading = leadingWhitespace(text);
    const qsizetype trailing = trailingWhitespace(text);
    const QString core = text.mid(leading, text.size() - leading - trailing);
    const Markdown::ParseResult parsed = Markdown::parseInline(core);
    // When the inline parser gives no value, only the links are picked out and other Markdown
    // signs stay visible.
    AttributedString body = parsed.value ? *parsed.value : linkedPlainText(core);
    const int intent = uniformIntent(body);
    // Annotations can only add to the intent the whole core already has. A core that is bold
    // throughout stays bold when its bold annotation is false or absent, and an italic annotation
    // makes it both.
    int wholeIntent = intent;
    if (segment.annotations) {
        const auto &a = *segment.annotations;
        if (a.bold.value_or(false))
            wholeIntent |= AttributedString::stronglyEmphasized;
        if (a.italic.value_or(false))
            wholeIntent |= AttributedString::emphasized;
        if (a.code.value_or(false))
            wholeIntent |= AttributedString::code;
    }
    // Emphasis covering part of a segment gives way to the segment-wide set.
    body.addAttribute(AttributedString::Key::inlinePresentationIntent, wholeIntent, body.fullRange());
    if (segment.annotations) {
        const auto &a = *segment.annotations;
        if (a.strikethrough.value_or(false))
            body.addAttribute(strikethroughKey, true, body.fullRange());
        if (a.underline.value_or(false))
            body.addAttribute(underlineKey, true, body.fullRange());
        if (a.color)
            body.addAttribute(AttributedString::Key::foregroundColor, segmentColor(*a.color), body.fullRange());
    }
    if (leading > 0)
        into.append(text.left(leading));
    into.append(body);
    if (trailing > 0)
        into.append(text.right(trailing));
}

AttributedString attributedString(const QList<Segment> &segments)
{
    // Segments are joined with nothing between them, so the gaps between words have to come from
    // the segments' own edge whitespace.
    AttributedString result;
    for (const Segment &segment : segments)
        appendSegment(segment, result);
    return result;
}

bool isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mail link has no host; its address is the path, so that is the part that must not be
    // empty. Web links need a host instead.
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool openNoteLink(const QVariant &value)
{
    QUrl url;
    // The exact type test matters because a string can convert to QUrl as well. Without it,
    // strings would take this branch and miss the strict parsing of the next one.
    if (value.canConvert<QUrl>() && value.metaType() == QMetaType::fromType<QUrl>())
        url = value.toUrl();
    else if (value.canConvert<QString>())
        url = QUrl(value.toString(), QUrl::StrictMode);
    // A value of another kind leaves the URL empty, which fails this check, so nothing is opened.
    if (isOpenableLink(url))
        murvane::Workspace::shared().openUrl(url);
    return true;
}

std::unique_ptr<QTextDocument> textDocument(const AttributedString &text, const TextStyle &style)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(style.font);
    QTextCursor cursor(document.get());
    // The spacing is set on the document's first block before text goes in. Line feeds are turned
    // into line separators below, so they stay inside this block and keep its spacing.
    if (style.lineSpacing > 0) {
        QTextBlockFormat block;
        block.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(block);
    }
    const QString &string = text.string();
    for (const AttributedString::Run &run : text.runs()) {
        QTextCharFormat format;
        format.setFont(style.font);
        format.setForeground(style.color);
        const int intent = run.attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
        // The code face has to be chosen before weight, italics and lines are set: setFont writes
        // the font's properties anew and would wipe them out.
        if (intent & AttributedString::code) {
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // A QFont is sized in points or in pixels, and the unused one reads as -1. For a 13
            // pixel style font the point size is -1, so the system size is kept here and then
            // replaced by 13 pixels.
            fixed.setPointSizeF(style.font.pointSizeF() > 0 ? style.font.pointSizeF() : fixed.pointSizeF());
            if (style.font.pixelSize() > 0)
                fixed.setPixelSize(style.font.pixelSize());
            format.setFont(fixed);
        }
        if (intent & AttributedString::stronglyEmphasized)
            format.setFontWeight(QFont::Bold);
        if (intent & AttributedString::emphasized)
            format.setFontItalic(true);
        if ((intent & AttributedString::strikethrough) || run.attributes.value(strikethroughKey).toBool())
            format.setFontStrikeOut(true);
        if (run.attributes.value(underlineKey).toBool())
            format.setFontUnderline(true);
        // Later colours win: the style's colour gives way to the segment's, and both give way to
        // the link colour set below.
        const QVariant color = run.attributes.value(AttributedString::Key::foregroundColor);
        if (color.canConvert<QColor>())
            format.setForeground(color.value<QColor>());
        const QUrl link = run.attributes.value(AttributedString::Key::link).toUrl();
        if (isOpenableLink(link)) {
            format.setAnchor(true);
            format.setAnchorHref(link.toString(QUrl::FullyEncoded));
            format.setForeground(linkColor());
            format.setFontUnderline(true);
        }
        QString piece = string.mid(run.range.location, run.range.length);
        // A line feed inside a run is a line break of the same paragraph, as the text reads.
        piece.replace(u'\n', QChar::LineSeparator);
        cursor.insertText(piece, format);
    }
    return document;
}

std::unique_ptr<QTextDocument> plainDocument(const QString &text, const TextStyle &style)
{
    // Nothing is parsed on this path, so "**a**" keeps its asterisks, while line feeds and spacing
    // are treated as in formatted text.
    return textDocument(AttributedString(text), style);
}

} // namespace murvane::NoteRenderer
