/*
 * Renders a recording as one HTML string with its styles inside. htmlDocument puts the parts in
 * order, html renders each note block and calls itself for the blocks nested in lists and
 * callouts, and the segment functions render the formatted text within a block. Text is escaped at
 * the point where it is placed between tags, so the strings passed upwards are finished markup and
 * must not be escaped again. The opening tags from head are closed by the last part of
 * htmlDocument.
 */
#include "Murvane/Integrations/ExportHTML.h"

#include "Murvane/Integrations/RichTextAttributedText.h"

#include <QLocale>
#include <QUrl>

#include <variant>

namespace murvane::String {

// Reads each input character once, so the ampersands it writes are not escaped again, while text
// that already holds "&lt;" becomes "&amp;lt;" and shows as typed. As single quotes stay, an
// attribute that takes this text must be written in double quotes. The reserve leaves an eighth
// more room to spare some reallocation; longer results still grow.
QString htmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace murvane::String

namespace murvane::Authorized {

// The result goes into a style attribute without escaping, so it must keep to these fixed forms
// and never pass the input through.
std::optional<QString> cssAnnotationColor(const QString &value)
{
    const QString lower = value.toLower();
    if (lower == u"red" || lower == u"blue" || lower == u"green")
        return lower;
    // The colour is written anew from the parsed value, not copied from the input, and HexRgb
    // leaves out any alpha.
    if (const auto hex = AnnotationColor::fromHex(value))
        return hex->name(QColor::HexRgb);
    return std::nullopt;
}

// Escapes first and wraps afterwards, since the other order would escape the tags as well. Each
// later test wraps what is already there, so the nesting is fixed: bold code gives
// "<strong><code>x</code></strong>", and a colour goes outside them all. An unset annotation
// counts as off, and a colour that is not accepted leaves the text without a span.
QString segmentHTML(const MurvaneAnalysis::RichTextSegment &segment)
{
    QString s = String::htmlEscaped(segment.text);
    if (!segment.annotations)
        return s;
    const auto &a = *segment.annotations;
    if (a.strikethrough.value_or(false))
        s = QStringLiteral("<s>") + s + QStringLiteral("</s>");
    if (a.code.value_or(false))
        s = QStringLiteral("<code>") + s + QStringLiteral("</code>");
    if (a.underline.value_or(false))
        s = QStringLiteral("<u>") + s + QStringLiteral("</u>");
    if (a.italic.value_or(false))
        s = QStringLiteral("<em>") + s + QStringLiteral("</em>");
    if (a.bold.value_or(false))
        s = QStringLiteral("<strong>") + s + QStringLiteral("</strong>");
    if (a.color) {
        if (const auto color = cssAnnotationColor(*a.color))
            s = QStringLiteral("<span style=\"color:") + *color + QStringLiteral(";\">") + s + QStringLiteral("</span>");
    }
    return s;
}

// Nothing is put between segments, so spaces between words must come from the segments themselves.
// Each segment closes its own tags, which lets formatting change from one to the next.
QString joinedHTML(const QList<MurvaneAnalysis::RichTextSegment> &segments)
{
    QString out;
    for (const auto &segment : segments)
        out += segmentHTML(segment);
    return out;
}

} // namespace murvane::Authorized

namespace murvane::MurvaneModelsUI {

namespace export_html {

using Content = Authorized::MurvaneAnalysis::Content;
using TextSize = Authorized::MurvaneAnalysis::TextSize;

// Pairs of selector and declarations, which head writes in this order as "selector { declarations
// }". The class names must match those that html and htmlDocument write, or the styles no longer
// apply. The text is read as Latin-1 and inserted unescaped, so it should stay plain ASCII and
// free of markup.
const char *const styleRules[][2] = {
        {"body", "font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; font-size: 14px; "
                 "line-height: 1.5; color: #333333; margin: 20px; background-color: #ffffff;"},
        {"h1", "font-size: 22px; font-weight: 600; margin: 0 0 4px;"},
        {"h2", "font-size: 18px; font-weight: 600; margin: 24px 0 8px; border-bottom: 1px solid #eeeeee; "
               "padding-bottom: 4px;"},
        {"h3", "font-size: 15px; font-weight: 600; margin: 20px 0 6px;"},
        {"h4", "font-size: 14px; font-weight: 600; margin: 16px 0 4px;"},
        {"p", "margin: 0 0 10px;"},
        {"p.metadata", "color: #666666; font-size: 13px; margin-bottom: 10px;"},
        {"p.share-link", "font-size: 13px; margin-bottom: 16px;"},
        {"a", "color: #007aff; text-decoration: none;"},
        {"hr", "border: none; border-top: 1px solid #dddddd; margin: 24px 0;"},
        {"ul, ol", "margin: 0 0 12px 20px; padding: 0;"},
        {"li", "margin-bottom: 6px;"},
        {"li p", "margin: 0;"},
        {"blockquote", "border-left: 3px solid #cccccc; padding: 2px 12px; margin: 0 0 12px; color: #555555;"},
        {"blockquote p", "margin: 8px 0;"},
        {"code", "font-family: \"SF Mono\", \"Menlo\", monospace; background-color: #f5f5f5; padding: 2px 4px; "
                 "border-radius: 4px; font-size: 0.9em;"},
        {".callout", "border: 1px solid #e0e0e0; border-radius: 8px; padding: 12px; margin-bottom: 12px; width: 100%;"},
        {".callout .icon", "padding-right: 10px; font-size: 18px; vertical-align: top;"},
        {".note", "background-color: #fffbeB; border-left: 3px solid #ffca28; padding: 10px 14px; margin: 12px 0;"},
        {".task", "margin: 0 0 10px;"},
        {".task .context", "color: #666666; font-size: 0.9em;"},
        {".speaker", "font-weight: 600;"},
        {".transcript", "background-color: #f9f9f9; padding: 2px 12px; border-radius: 6px; margin-bottom: 10px;"},
};

// Built on the first call and shared by later documents, which is why nothing that depends on a
// recording may go in here.
const QString &head()
{
    static const QString text = [] {
        QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n    <style>\n");
        for (const auto &rule : styleRules)
            out += QStringLiteral("        ") + QLatin1String(rule[0]) + QStringLiteral(" { ") + QLatin1String(rule[1])
                    + QStringLiteral(" }\n");
        out += QStringLiteral("    </style>\n</head>\n<body>");
        return out;
    }();
    return text;
}

// A header without a size gets the smallest of the four levels, and the return after the switch
// gives the same for a value outside the enumeration.
QString headerTag(const std::optional<TextSize> &size)
{
    if (!size)
        return QStringLiteral("h4");
    switch (*size) {
    case TextSize::h1: return QStringLiteral("h1");
    case TextSize::h2: return QStringLiteral("h2");
    case TextSize::h3: return QStringLiteral("h3");
    case TextSize::h4: return QStringLiteral("h4");
    }
    return QStringLiteral("h4");
}

// Trims punctuation from both ends and asks whether a whole number is left: "1." and "(12)" leave
// digits and count as ordered, "-" leaves nothing, and "a)" leaves a letter. A point inside, as in
// "1.2", is not trimmed and makes the marker unordered.
bool isOrderedMarker(const QString &marker)
{
    qsizetype begin = 0, end = marker.size();
    while (begin < end && marker[begin].isPunct())
        ++begin;
    while (end > begin && marker[end - 1].isPunct())
        --end;
    const QStringView digits = QStringView(marker).mid(begin, end - begin);
    if (digits.isEmpty())
        return false;
    // A plus sign is a symbol, not punctuation, so it survives the trim: "+3" counts as a number,
    // while "+" alone has no digits after the sign and is refused by the next test.
    const qsizetype start = (digits.front() == u'+' || digits.front() == u'-') ? 1 : 0;
    if (start == digits.size())
        return false;
    for (qsizetype i = start; i < digits.size(); ++i)
        if (digits[i] < u'0' || digits[i] > u'9')
            return false;
    return true;
}

// The fallback covers a segment without a speaker id, an id that is not in the map and an entry
// without a value.
QString speakerName(const std::optional<QString> &speakerId, const Analysis::Speakers &speakers)
{
    if (speakerId) {
        const auto it = speakers.constFind(*speakerId);
        if (it != speakers.constEnd() && *it)
            return (*it)->name;
    }
    return QStringLiteral("Unknown Speaker");
}

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Uses this computer's time zone and the application's default locale, so the recipient reads the
// sender's local time, with no zone named.
QString formattedDate(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(", ")
            + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace export_html

// Picks the branch at compile time from the type the block holds; a type without a branch gives an
// empty string, which still takes a line when the caller joins the blocks.
QString html(const Authorized::MurvaneAnalysis::Block &block, const Analysis::Speakers &speakers, int depth)
{
    using namespace export_html;
    using String::htmlEscaped;
    return std::visit(
            [&](const auto &c) -> QString {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, Content::Header> || std::is_same_v<T, Content::Topic>) {
                    const QString tag = headerTag(c.value.size);
                    return QLatin1Char('<') + tag + QLatin1Char('>') + Authorized::joinedHTML(c.value.segments)
                            + QStringLiteral("</") + tag + QLatin1Char('>');
                } else if constexpr (std::is_same_v<T, Content::RichText>) {
                    return QStringLiteral("<p>") + Authorized::joinedHTML(c.value) + QStringLiteral("</p>");
                } else if constexpr (std::is_same_v<T, Content::List>) {
                    // The first element's marker decides for the whole list, and an empty list
                    // becomes "ul" without front() being called. The markers themselves are not
                    // written, so the mail program numbers an ordered list from 1 even if its
                    // first marker was "3.".
                    const QString tag = !c.value.isEmpty() && isOrderedMarker(c.value.front().marker)
                            ? QStringLiteral("ol")
                            : QStringLiteral("ul");
                    QStringList items;
                    for (const auto &element : c.value) {
                        QStringList children;
                        for (const auto &child : element.blocks)
                            children.append(html(child, speakers, depth + 1));
                        QString content = children.join(QLatin1Char('\n'));
                        if (content.startsWith(QStringLiteral("<p>")) && content.endsWith(QStringLiteral("</p>"))
                            && content.size() >= 7)
                            content = content.mid(3, content.size() - 7);
                        items.append(QStringLiteral("<li>") + content + QStringLiteral("</li>"));
                    }
                    return QLatin1Char('<') + tag + QStringLiteral(">\n") + items.join(QLatin1Char('\n'))
                            + QStringLiteral("\n</") + tag + QLatin1Char('>');
                } else if constexpr (std::is_same_v<T, Content::Transcript>) {
                    // The transcript text and the speaker's name are plain strings, not segments,
                    // so they are escaped here directly.
                    return QStringLiteral("<div class=\"transcript\">\n    <p>\n        <span class=\"speaker\">")
                            + htmlEscaped(speakerName(c.value.speakerId, speakers))
                            + QStringLiteral(":</span>\n        ") + htmlEscaped(c.value.text)
                            + QStringLiteral("\n    </p>\n</div>");
                } else if constexpr (std::is_same_v<T, Content::Note>) {
                    return QStringLiteral("<div class=\"note\"><p>") + htmlEscaped(c.value.text)
                            + QStringLiteral("</p></div>");
                } else if constexpr (std::is_same_v<T, Content::Task>) {
                    QString out = QStringLiteral("<div class=\"task\">[ ] <strong>") + htmlEscaped(c.value.name)
                            + QStringLiteral("</strong>");
                    // The owner is optional and the context may be empty; each is left out
                    // together with its surrounding markup, so no empty brackets or line break
                    // remain.
                    if (c.value.owner)
                        out += QStringLiteral(" (Owner: ") + htmlEscaped(*c.value.owner) + QLatin1Char(')');
                    if (!c.value.context.isEmpty())
                        out += QStringLiteral("<br/><span class=\"context\">") + htmlEscaped(c.value.context)
                                + QStringLiteral("</span>");
                    return out + QStringLiteral("</div>");
                } else if constexpr (std::is_same_v<T, Content::Quote>) {
                    return QStringLiteral("<blockquote><p>") + Authorized::joinedHTML(c.value)
                            + QStringLiteral("</p></blockquote>");
                } else if constexpr (std::is_same_v<T, Content::Callout>) {
                    // The children are finished HTML and are joined as they stand; only the icon
                    // is still plain text and needs escaping.
                    QStringList children;
                    for (const auto &child : c.value.blocks)
                        children.append(html(child, speakers, depth + 1));
                    return QStringLiteral("<table class=\"callout\">\n    <tr>\n        <td class=\"icon\">")
                            + htmlEscaped(c.value.icon) + QStringLiteral("</td>\n        <td>")
                            + children.join(QLatin1Char('\n')) + QStringLiteral("</td>\n    </tr>\n</table>");
                } else if constexpr (std::is_same_v<T, Content::Divider>) {
                    return QStringLiteral("<hr>");
                } else {
                    return QString();
                }
            },
            block.content.value);
}

QString htmlDocument(const Recording &recording)
{
    using namespace export_html;
    QStringList parts;
    parts.append(head());
    parts.append(QStringLiteral("<h1>") + String::htmlEscaped(recording.title()) + QStringLiteral("</h1>"));
    // Joined first and escaped as a whole afterwards. The attendee count appears only with an
    // event that has participants, so "0 attendees" is never written.
    QStringList metadata{formattedDate(recording.date()), Recording::formattedDuration(recording.duration())};
    if (recording.event() && !recording.event()->participants.isEmpty())
        metadata.append(QString::number(recording.event()->participants.size()) + QStringLiteral(" attendees"));
    parts.append(QStringLiteral("<p class=\"metadata\">") + String::htmlEscaped(metadata.join(QStringLiteral(" • ")))
                 + QStringLiteral("</p>"));
    // The address is percent-encoded and then escaped for the attribute: an "&" between query
    // values becomes "&amp;", which the mail program turns back when it follows the link. A link
    // that fails the test drops the whole paragraph.
    if (recording.webLink() && isWebLink(*recording.webLink()))
        parts.append(QStringLiteral("<p class=\"share-link\"><a href=\"")
                     + String::htmlEscaped(recording.webLink()->toString(QUrl::FullyEncoded))
                     + QStringLiteral("\">View full summary on Murvane 🔗</a></p>"));
    parts.append(QStringLiteral("<hr>"));
    if (const Analysis *analysis = recording.analysis(); analysis && analysis->aiNotes().size() >= 2) {
        QStringList blocks;
        blocks.reserve(analysis->aiNotes().size());
        for (const auto &block : analysis->aiNotes())
            blocks.append(html(block, analysis->speakers(), 0));
        parts.append(blocks.join(QLatin1Char('\n')));
    }
    parts.append(QStringLiteral("<br><hr>\n<p style=\"color:#999999;font-size:12px;\">From Murvane With Love ")
                 + QChar(0x2764) + QChar(0xFE0F) + QStringLiteral("</p>\n</body>\n</html>"));
    return parts.join(QLatin1Char('\n'));
}

} // namespace murvane::MurvaneModelsUI
