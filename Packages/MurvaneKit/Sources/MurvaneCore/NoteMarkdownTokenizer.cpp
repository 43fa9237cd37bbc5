// Reading and writing note markdown.
#include "MurvaneCore/NoteMarkdownTokenizer.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace murvane::NoteMarkdownTokenizer {

namespace tokenizer_detail {
const QRegularExpression &checkboxPrefix()
{
    static const QRegularExpression expression(QStringLiteral("^- \\[([ x])\\] ?"));
    return expression;
}

QStringList graphemes(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (end > start)
            clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

struct Link
{
    QString text;
    QString target;
    qsizetype end; // index after ")"
};

// For every position, where the next "[", "]" and ")" stand (chars.size() when none): one pass from
// the end, so that looking for a link is a constant-time question at any bracket and a long line of
// unclosed links takes linear time.
struct LinkTable
{
    QList<qsizetype> nextOpenBracket;
    QList<qsizetype> nextCloseBracket;
    QList<qsizetype> nextCloseParenthesis;

    explicit LinkTable(const QStringList &chars)
    {
        const qsizetype size = chars.size();
        nextOpenBracket.resize(size + 1);
        nextCloseBracket.resize(size + 1);
        nextCloseParenthesis.resize(size + 1);
        nextOpenBracket[size] = nextCloseBracket[size] = nextCloseParenthesis[size] = size;
        for (qsizetype i = size - 1; i >= 0; --i) {
            nextOpenBracket[i] = chars[i] == QLatin1String("[") ? i : nextOpenBracket[i + 1];
            nextCloseBracket[i] = chars[i] == QLatin1String("]") ? i : nextCloseBracket[i + 1];
            nextCloseParenthesis[i] = chars[i] == QLatin1String(")") ? i : nextCloseParenthesis[i + 1];
        }
    }
};

QString joined(const QStringList &chars, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i)
        text += chars[i];
    return text;
}

// A link "[text](target)" starting at the opening bracket at `at`.
std::optional<Link> linkAt(const QStringList &chars, const LinkTable &table, qsizetype at)
{
    const qsizetype size = chars.size();
    const qsizetype textStart = at + 1;
    const qsizetype textEnd = table.nextCloseBracket[std::min(textStart, size)];
    // The text holds at least one character and no "[", and a "]" closes it.
    if (textEnd >= size || textEnd == textStart || table.nextOpenBracket[textStart] < textEnd)
        return std::nullopt;
    const qsizetype open = textEnd + 1;
    if (open >= size || chars[open] != QLatin1String("("))
        return std::nullopt;
    const qsizetype targetStart = open + 1;
    const qsizetype targetEnd = table.nextCloseParenthesis[std::min(targetStart, size)];
    if (targetEnd >= size || targetEnd == targetStart)
        return std::nullopt;
    return Link{joined(chars, textStart, textEnd), joined(chars, targetStart, targetEnd), targetEnd + 1};
}

bool runOf(const QStringList &chars, qsizetype at, const QString &marker, int count)
{
    if (at + count > chars.size())
        return false;
    for (int k = 0; k < count; ++k) {
        if (chars[at + k] != marker)
            return false;
    }
    return true;
}
} // namespace tokenizer_detail

QList<NoteInlineSpan> spans(const QString &line)
{
    using namespace tokenizer_detail;
    const QStringList chars = graphemes(line);
    const LinkTable links(chars);
    QList<NoteInlineSpan> result;
    bool bold = false, italic = false, strike = false;
    QString buffer;
    const auto flush = [&] {
        if (!buffer.isEmpty()) {
            result.append({buffer, bold, italic, strike, std::nullopt});
            buffer.clear();
        }
    };
    const QString star = QStringLiteral("*");
    const QString tilde = QStringLiteral("~");
    qsizetype i = 0;
    while (i < chars.size()) {
        if (runOf(chars, i, star, 3)) {
            flush();
            bold = !bold;
            italic = !italic;
            i += 3;
        } else if (runOf(chars, i, star, 2)) {
            flush();
            bold = !bold;
            i += 2;
        } else if (chars[i] == star) {
            flush();
            italic = !italic;
            i += 1;
        } else if (runOf(chars, i, tilde, 2)) {
            flush();
            strike = !strike;
            i += 2;
        } else if (chars[i] == QLatin1String("[")) {
            if (const auto link = linkAt(chars, links, i)) {
                flush();
                result.append({link->text, bold, italic, strike, link->target});
                i = link->end;
            } else {
                buffer += chars[i++];
            }
        } else {
            buffer += chars[i++];
        }
    }
    flush();
    return result;
}

QList<NoteToken> tokenize(const QString &text)
{
    QList<NoteToken> tokens;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = tokenizer_detail::checkboxPrefix().match(line);
        if (match.hasMatch())
            tokens.append(NoteToken::checkbox(match.captured(1) == QLatin1String("x"), spans(line.mid(match.capturedLength()))));
        else
            tokens.append(NoteToken::line(spans(line)));
    }
    return tokens;
}

namespace tokenizer_detail {
struct Style
{
    bool bold = false;
    bool italic = false;
    bool strike = false;
};

// Asterisks that switch bold and italic: "***" both, "**" bold, "*" italic, as the reader takes them.
QString stars(bool bold, bool italic)
{
    return QString(int(bold) * 2 + int(italic), QLatin1Char('*'));
}

// The markers that take the reader's flags from one style to the next. Styles that end close
// before those that begin, and asterisks stand inside tildes, so a lone span is written
// "~~***t***~~"; between two spans at most one run of asterisks (never more than three) and one
// pair of tildes stand, which the reader takes back as exactly these switches. Writing each span
// with its own opening and closing markers instead lets neighbours fuse: "*a *" and "*[b](u)*"
// meet as "**", which reads back as bold.
QString switching(const Style &from, const Style &to)
{
    QString markers = stars(from.bold && !to.bold, from.italic && !to.italic);
    if (from.strike != to.strike)
        markers += QStringLiteral("~~");
    return markers + stars(!from.bold && to.bold, !from.italic && to.italic);
}

// The markers between a text that ends in a lone "~" and the next text. The reader takes the
// first two tildes of a run as the strike's switch, so that "~" and a following "~~" would read as
// the switch and a "~" moved past it (and "~" "~~" "~" as two switches, the tildes lost), and two
// lone tildes that meet as a switch: the asterisks go first where there are some, and otherwise
// asterisk switches with no text between them, which change nothing, keep the tildes apart.
QString apartFromTilde(const QString &before, const QString &markers, const QString &next)
{
    if (!before.endsWith(QLatin1Char('~')))
        return markers;
    if (markers.startsWith(QLatin1Char('~'))) {
        const QString opening = markers.mid(2);
        return opening.isEmpty() ? QStringLiteral("*~~*") : opening + QStringLiteral("~~");
    }
    if (markers.isEmpty() && next.startsWith(QLatin1Char('~')))
        return QStringLiteral("******");
    return markers;
}

QString written(const QList<NoteInlineSpan> &spans)
{
    QString result;
    Style current;
    for (const NoteInlineSpan &span : spans) {
        QString text = span.text;
        if (span.link && *span.link != span.text)
            text = QLatin1Char('[') + span.text + QStringLiteral("](") + *span.link + QLatin1Char(')');
        if (text.isEmpty())
            continue; // nothing to style
        const Style style{span.bold, span.italic, span.strike};
        result += apartFromTilde(result, switching(current, style), text) + text;
        current = style;
    }
    return result + apartFromTilde(result, switching(current, Style{}), QString());
}
} // namespace tokenizer_detail

QString markdown(const QList<NoteToken> &tokens)
{
    QStringList lines;
    for (const NoteToken &token : tokens) {
        const QString content = tokenizer_detail::written(token.spans);
        if (token.kind == NoteToken::Kind::line) {
            lines.append(content);
        } else {
            QString line = token.checked ? QStringLiteral("- [x]") : QStringLiteral("- [ ]");
            if (!content.isEmpty())
                line += QLatin1Char(' ') + content;
            lines.append(line);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> toggleCheckbox(qsizetype index, const QString &text)
{
    static const QRegularExpression checklist(QStringLiteral("^- \\[[ x]\\]"));
    QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype count = 0;
    for (QString &line : lines) {
        if (!checklist.match(line).hasMatch())
            continue;
        if (count++ == index) {
            line[3] = line[3] == QLatin1Char(' ') ? QLatin1Char('x') : QLatin1Char(' ');
            return lines.join(QLatin1Char('\n'));
        }
    }
    return std::nullopt;
}

QString appendCheckbox(const QString &item, const QString &text)
{
    QString flattened = item;
    flattened.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = QStringLiteral("- [ ] ") + flattened;
    if (text.isEmpty())
        return line;
    if (text.endsWith(QLatin1Char('\n')))
        return text + line;
    return text + QLatin1Char('\n') + line;
}

} // namespace murvane::NoteMarkdownTokenizer
