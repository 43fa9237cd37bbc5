// Reading and writing note markdown.
#include "MurvaneCore/NoteMarkdownTokenizer.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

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

// A link "[text](target)" starting at the opening bracket at `at`.
std::optional<Link> linkAt(const QStringList &chars, qsizetype at)
{
    qsizetype i = at + 1;
    QString text;
    while (i < chars.size() && chars[i] != QLatin1String("]")) {
        if (chars[i] == QLatin1String("["))
            return std::nullopt;
        text += chars[i++];
    }
    if (i >= chars.size() || text.isEmpty())
        return std::nullopt;
    ++i;
    if (i >= chars.size() || chars[i] != QLatin1String("("))
        return std::nullopt;
    ++i;
    QString target;
    while (i < chars.size() && chars[i] != QLatin1String(")"))
        target += chars[i++];
    if (i >= chars.size() || target.isEmpty())
        return std::nullopt;
    return Link{text, target, i + 1};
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
            if (const auto link = linkAt(chars, i)) {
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
QString written(const NoteInlineSpan &span)
{
    QString result = span.text;
    if (span.link && *span.link != span.text)
        result = QLatin1Char('[') + span.text + QStringLiteral("](") + *span.link + QLatin1Char(')');
    if (span.bold) {
        const QString marker = span.italic ? QStringLiteral("***") : QStringLiteral("**");
        result = marker + result + marker;
    } else if (span.italic) {
        result = QLatin1Char('*') + result + QLatin1Char('*');
    }
    if (span.strike)
        result = QStringLiteral("~~") + result + QStringLiteral("~~");
    return result;
}

QString written(const QList<NoteInlineSpan> &spans)
{
    QString result;
    for (const NoteInlineSpan &span : spans)
        result += written(span);
    return result;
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
