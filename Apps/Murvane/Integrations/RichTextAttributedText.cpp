/*
 * Turns rich-text segments into one attributed string. Each segment is trimmed, parsed as inline
 * Markdown (or scanned for links when that fails), given a single presentation intent and its
 * annotation's styles, and appended between its original outer whitespace. The intent comes from
 * uniformIntent, is widened by the annotation's flags and is written back by setIntent. Annotation
 * colours are resolved separately from a name, a hex value or the palette. No state is shared
 * between calls apart from the compiled link pattern.
 */
#include "Murvane/Integrations/RichTextAttributedText.h"

#include "MurvaneExtensions/Markdown.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QUrl>

namespace murvane::AnnotationColor {

std::optional<QColor> fromHex(const QString &hex)
{
    QStringView v(hex);
    while (!v.isEmpty() && (v.front() == u' ' || v.front() == u'\t'))
        v = v.mid(1);
    while (!v.isEmpty() && (v.back() == u' ' || v.back() == u'\t'))
        v.chop(1);
    if (!v.startsWith(u'#'))
        return std::nullopt;
    v = v.mid(1);
    // Six digits are exactly 24 bits, so the value cannot overflow and the shifts below split it
    // cleanly: "#1A2B3C" gives 26, 43 and 60.
    if (v.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = v.toUInt(&ok, 16);
    // toUInt accepts a sign or a "0x" prefix; six characters that are all hex digits only.
    for (const QChar c : v)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            ok = false;
    if (!ok)
        return std::nullopt;
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor color(const QString &annotationColor)
{
    const QString lower = annotationColor.toLower();
    if (lower == u"red")
        return QColor(Qt::red);
    if (lower == u"blue")
        return QColor(Qt::blue);
    if (lower == u"green")
        return QColor(Qt::green);
    if (auto hex = fromHex(annotationColor))
        return *hex;
    // Anything unrecognised ends here, so a caller gets a usable colour for every input. The
    // palette is read at the time of the call.
    return QGuiApplication::palette().color(QPalette::Text);
}

} // namespace murvane::AnnotationColor

namespace murvane::Authorized {

namespace rich_text_attributed {

// The intent that all runs share, or 0 when they differ or there are none. A text that is bold
// throughout keeps its bold, while a bold run next to a plain one yields 0. Runs without the
// attribute compare equal to each other and also give 0.
int uniformIntent(const AttributedString &text)
{
    const auto &runs = text.runs();
    if (runs.isEmpty())
        return 0;
    const QVariant first = runs.front().attributes.value(AttributedString::Key::inlinePresentationIntent);
    for (const auto &run : runs)
        if (run.attributes.value(AttributedString::Key::inlinePresentationIntent) != first)
            return 0;
    return first.toInt();
}

// The intent set on every run (replacing what the runs carried), other attributes kept.
void setIntent(AttributedString &text, int intent)
{
    AttributedString out;
    for (const auto &run : text.runs()) {
        // An intent of 0 removes the key instead of storing a zero, because uniformIntent would
        // see a stored 0 and a missing key as different values.
        QVariantMap attributes = run.attributes;
        if (intent)
            attributes.insert(AttributedString::Key::inlinePresentationIntent, intent);
        else
            attributes.remove(AttributedString::Key::inlinePresentationIntent);
        out.append(text.string().mid(run.range.location, run.range.length), attributes);
    }
    text = out;
}

bool isWhitespaceOnly(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

} // namespace rich_text_attributed

AttributedString linkedText(const QString &text)
{
    // The label ends at the first "]" and the address at the first ")", so neither can contain its
    // own closing character.
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\]]*)\\]\\(([^)]*)\\)"));
    AttributedString out;
    // The end of the last link accepted. For "a [b](c) d" the plain "a " goes out first, then "b"
    // as a link, position becomes 8, and the tail " d" follows after the loop.
    qsizetype position = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.lastCapturedIndex() < 2)
            continue;
        const QUrl url(match.captured(2), QUrl::StrictMode);
        // A rejected match leaves position where it is, so its source text, brackets included,
        // goes out with the next plain piece.
        if (!url.isValid() || match.captured(2).isEmpty())
            continue;
        if (match.capturedStart() > position)
            out.append(text.mid(position, match.capturedStart() - position));
        out.append(match.captured(1), QVariantMap{{AttributedString::Key::link, url}});
        position = match.capturedEnd();
    }
    if (position < text.size())
        out.append(text.mid(position));
    return out;
}

AttributedString attributedText(const QList<MurvaneAnalysis::RichTextSegment> &segments)
{
    using namespace rich_text_attributed;
    AttributedString result;
    for (const auto &segment : segments) {
        const QString &text = segment.text;
        // Blank segments bypass the parser and take no annotation, so the trimming below can rely
        // on at least one visible character.
        if (text.isEmpty() || isWhitespaceOnly(text)) {
            result.append(text);
            continue;
        }
        // For "  **hi** " begin is 2 and end is 8, leaving "**hi**" to parse. Underline,
        // strikethrough and colour therefore do not reach into the outer spaces.
        qsizetype begin = 0, end = text.size();
        while (begin < end && text[begin].isSpace())
            ++begin;
        while (end > begin && text[end - 1].isSpace())
            --end;
        // The parser keeps whitespace; the ends are added back plain around the parsed text.
        const QString body = text.mid(begin, end - begin);
        auto parsed = Markdown::parseInline(body);
        AttributedString part = parsed.value ? std::move(*parsed.value) : linkedText(body);

        // Annotation flags are only added to the parsed intent: a bold text with an italic
        // annotation becomes both, and a flag that is false takes nothing away.
        int intent = uniformIntent(part);
        if (segment.annotations) {
            const auto &a = *segment.annotations;
            if (a.bold.value_or(false))
                intent |= AttributedString::stronglyEmphasized;
            if (a.italic.value_or(false))
                intent |= AttributedString::emphasized;
            if (a.code.value_or(false))
                intent |= AttributedString::code;
            setIntent(part, intent);
            if (a.strikethrough.value_or(false))
                part.addAttribute(RichTextKey::strikethroughStyle, 1, part.fullRange());
            if (a.underline.value_or(false))
                part.addAttribute(RichTextKey::underlineStyle, 1, part.fullRange());
            if (a.color)
                part.addAttribute(AttributedString::Key::foregroundColor, AnnotationColor::color(*a.color),
                                  part.fullRange());
        } else {
            // Without an annotation the shared intent is still written to every run, so a segment
            // always ends up with one intent.
            setIntent(part, intent);
        }
        if (begin > 0)
            result.append(text.left(begin));
        result.append(part);
        if (end < text.size())
            result.append(text.mid(end));
    }
    return result;
}

} // namespace murvane::Authorized
