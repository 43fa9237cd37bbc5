// Inline Markdown rendering, its cache, and HTML to plain text.
#include "Markdown.h"

#include "MurvaneExtensions/StringAdditions.h"

#include <QRegularExpression>
#include <QUrl>

#include <cstdio>
#include <map>
#include <tuple>

namespace murvane {

namespace MarkdownDetail {

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 && std::ispunct(int(u));
}

bool isPunctuationAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return false;
    const QChar c = text[i];
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

bool isSpaceAt(QStringView text, qsizetype i)
{
    return i < 0 || i >= text.size() || text[i].isSpace();
}

struct DelimiterRun
{
    qsizetype length = 0;
    bool canOpen = false;
    bool canClose = false;
};

DelimiterRun delimiterRunAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    DelimiterRun run;
    while (i + run.length < text.size() && text[i + run.length] == c)
        ++run.length;
    const qsizetype before = i - 1, after = i + run.length;
    const bool leftFlanking = !isSpaceAt(text, after)
        && (!isPunctuationAt(text, after) || isSpaceAt(text, before) || isPunctuationAt(text, before));
    const bool rightFlanking = !isSpaceAt(text, before)
        && (!isPunctuationAt(text, before) || isSpaceAt(text, after) || isPunctuationAt(text, after));
    if (c == u'_') {
        run.canOpen = leftFlanking && (!rightFlanking || isPunctuationAt(text, before));
        run.canClose = rightFlanking && (!leftFlanking || isPunctuationAt(text, after));
    } else {
        run.canOpen = leftFlanking;
        run.canClose = rightFlanking;
    }
    return run;
}

// The end (exclusive) of the code span opening at i, or -1.
qsizetype codeSpanEnd(QStringView text, qsizetype i, qsizetype *ticks)
{
    qsizetype n = 0;
    while (i + n < text.size() && text[i + n] == u'`')
        ++n;
    *ticks = n;
    qsizetype j = i + n;
    while (j < text.size()) {
        if (text[j] != u'`') {
            ++j;
            continue;
        }
        qsizetype m = 0;
        while (j + m < text.size() && text[j + m] == u'`')
            ++m;
        if (m == n)
            return j + m;
        j += m;
    }
    return -1;
}

// Skips an escape or a code span at i; returns the next position to look at.
qsizetype skipOpaque(QStringView text, qsizetype i)
{
    if (text[i] == u'\\' && i + 1 < text.size())
        return i + 2;
    if (text[i] == u'`') {
        qsizetype ticks = 0;
        const qsizetype end = codeSpanEnd(text, i, &ticks);
        return end > 0 ? end : i + ticks;
    }
    return i + 1;
}

struct LinkMatch
{
    qsizetype textStart = 0, textEnd = 0, end = 0;
    QString destination;
};

std::optional<LinkMatch> linkAt(QStringView text, qsizetype i)
{
    int depth = 0;
    qsizetype j = i;
    while (j < text.size()) {
        const QChar c = text[j];
        if (c == u'\\' || c == u'`') {
            j = skipOpaque(text, j);
            continue;
        }
        if (c == u'[') {
            ++depth;
        } else if (c == u']') {
            if (--depth == 0)
                break;
        }
        ++j;
    }
    if (j >= text.size() || j + 1 >= text.size() || text[j + 1] != u'(')
        return std::nullopt;
    LinkMatch match{i + 1, j, 0, {}};
    qsizetype k = j + 2;
    while (k < text.size() && (text[k] == u' ' || text[k] == u'\t'))
        ++k;
    if (k < text.size() && text[k] == u'<') {
        const qsizetype close = text.indexOf(u'>', k + 1);
        if (close < 0 || text.mid(k + 1, close - k - 1).contains(u'\n'))
            return std::nullopt;
        match.destination = text.mid(k + 1, close - k - 1).toString();
        k = close + 1;
    } else {
        int parens = 0;
        const qsizetype start = k;
        while (k < text.size() && !text[k].isSpace() && !(text[k] == u')' && parens == 0)) {
            if (text[k] == u'\\' && k + 1 < text.size())
                ++k;
            else if (text[k] == u'(')
                ++parens;
            else if (text[k] == u')')
                --parens;
            ++k;
        }
        match.destination = text.mid(start, k - start).toString();
    }
    while (k < text.size() && text[k].isSpace())
        ++k;
    if (k < text.size() && (text[k] == u'"' || text[k] == u'\'')) {
        const QChar quote = text[k];
        const qsizetype close = text.indexOf(quote, k + 1);
        if (close < 0)
            return std::nullopt;
        k = close + 1;
        while (k < text.size() && text[k].isSpace())
            ++k;
    }
    if (k >= text.size() || text[k] != u')')
        return std::nullopt;
    match.end = k + 1;
    return match;
}

std::optional<QString> characterReferenceAt(QStringView text, qsizetype i, qsizetype *length)
{
    static const QRegularExpression reference(QStringLiteral("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|amp|lt|gt|quot|apos|nbsp);"));
    const QRegularExpressionMatch match = reference.match(text, i, QRegularExpression::NormalMatch,
                                                              QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch())
        return std::nullopt;
    *length = match.capturedLength();
    const QStringView body = text.mid(i + 1, *length - 2);
    if (body.startsWith(u'#')) {
        bool ok = false;
        const uint code = (body.size() > 1 && (body[1] == u'x' || body[1] == u'X')) ? body.mid(2).toUInt(&ok, 16)
                                                                                    : body.mid(1).toUInt(&ok, 10);
        const char32_t scalar = (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) ? 0xFFFD : code;
        return QString::fromUcs4(&scalar, 1);
    }
    static const QHash<QString, QString> named{{QStringLiteral("amp"), QStringLiteral("&")},
                                               {QStringLiteral("lt"), QStringLiteral("<")},
                                               {QStringLiteral("gt"), QStringLiteral(">")},
                                               {QStringLiteral("quot"), QStringLiteral("\"")},
                                               {QStringLiteral("apos"), QStringLiteral("'")},
                                               {QStringLiteral("nbsp"), QString(QChar(0xA0))}};
    return named.value(body.toString());
}

class InlineParser
{
public:
    static constexpr int maximumDepth = Markdown::maximumNesting;

    AttributedString parse(QStringView text, const QVariantMap &attributes)
    {
        ++m_depth;
        AttributedString result = parseLevel(text, attributes);
        --m_depth;
        return result;
    }

private:
    AttributedString parseLevel(QStringView text, const QVariantMap &attributes)
    {
        AttributedString out;
        QString pending;
        auto flush = [&] {
            if (!pending.isEmpty())
                out.append(pending, attributes);
            pending.clear();
        };
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
                pending.append(text[i + 1]);
                i += 2;
            } else if (c == u'`') {
                qsizetype ticks = 0;
                const qsizetype end = codeSpanEnd(text, i, &ticks);
                if (end < 0) {
                    pending += text.mid(i, ticks);
                    i += ticks;
                    continue;
                }
                QString code = text.mid(i + ticks, end - ticks - i - ticks).toString();
                code.replace(QChar(u'\n'), QChar(u' '));
                if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') && !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                flush();
                out.append(code, withIntent(attributes, AttributedString::code));
                i = end;
            } else if (c == u'[' && m_depth <= maximumDepth) {
                const auto link = linkAt(text, i);
                if (!link || link->textEnd <= link->textStart) {
                    pending.append(c);
                    ++i;
                    continue;
                }
                QVariantMap linkAttributes = attributes;
                linkAttributes.insert(AttributedString::Key::link, QUrl(link->destination));
                flush();
                out.append(parse(text.mid(link->textStart, link->textEnd - link->textStart), linkAttributes));
                i = link->end;
            } else if (c == u'<') {
                static const QRegularExpression autolink(
                    QStringLiteral("<([a-zA-Z][a-zA-Z0-9+.-]{1,31}:[^\\s<>]*|[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9-]+(?:\\.[a-zA-Z0-9-]+)*)>"));
                const QRegularExpressionMatch match = autolink.match(text, i, QRegularExpression::NormalMatch,
                                                                         QRegularExpression::AnchorAtOffsetMatchOption);
                if (!match.hasMatch()) {
                    pending.append(c);
                    ++i;
                    continue;
                }
                const QString target = match.captured(1);
                QVariantMap linkAttributes = attributes;
                linkAttributes.insert(AttributedString::Key::link,
                                      QUrl(target.contains(u':') ? target : QStringLiteral("mailto:") + target));
                flush();
                out.append(target, linkAttributes);
                i += match.capturedLength();
            } else if (c == u'&') {
                qsizetype length = 0;
                if (const auto decoded = characterReferenceAt(text, i, &length)) {
                    pending += *decoded;
                    i += length;
                } else {
                    pending.append(c);
                    ++i;
                }
            } else if ((c == u'*' || c == u'_' || c == u'~') && m_depth <= maximumDepth) {
                const DelimiterRun opener = delimiterRunAt(text, i);
                const qsizetype closerAt = opener.canOpen ? findCloser(text, i + opener.length, c) : -1;
                if (closerAt < 0 || (c == u'~' && opener.length > 2)) {
                    pending += text.mid(i, opener.length);
                    i += opener.length;
                    continue;
                }
                const DelimiterRun closer = delimiterRunAt(text, closerAt);
                const qsizetype used = std::min<qsizetype>({opener.length, closer.length, c == u'~' ? 2 : 3});
                int intent = 0;
                if (c == u'~')
                    intent = AttributedString::strikethrough;
                else
                    intent = used == 1 ? AttributedString::emphasized
                           : used == 2 ? AttributedString::stronglyEmphasized
                                       : AttributedString::emphasized | AttributedString::stronglyEmphasized;
                pending += text.mid(i, opener.length - used);
                flush();
                const qsizetype innerStart = i + opener.length;
                out.append(parse(text.mid(innerStart, closerAt - innerStart), withIntent(attributes, intent)));
                pending += text.mid(closerAt + used, closer.length - used);
                i = closerAt + closer.length;
            } else {
                pending.append(c);
                ++i;
            }
        }
        flush();
        return out;
    }

    static QVariantMap withIntent(QVariantMap attributes, int intent)
    {
        const int current = attributes.value(AttributedString::Key::inlinePresentationIntent).toInt();
        attributes.insert(AttributedString::Key::inlinePresentationIntent, current | intent);
        return attributes;
    }

    // The first run of `c` after `from` that can close, with something before it. Results are
    // remembered, so hostile runs of unclosed openers cost linear time per position.
    qsizetype findCloser(QStringView text, qsizetype from, QChar c)
    {
        const auto key = std::make_tuple(text.data() + from, text.size() - from, c.unicode());
        if (const auto known = m_closers.find(key); known != m_closers.end())
            return known->second;
        if (m_scanDepth > maximumDepth)
            return -1;
        ++m_scanDepth;
        const qsizetype found = scanForCloser(text, from, c);
        --m_scanDepth;
        m_closers.emplace(key, found);
        return found;
    }

    qsizetype scanForCloser(QStringView text, qsizetype from, QChar c)
    {
        qsizetype j = from;
        while (j < text.size()) {
            if (text[j] == c) {
                const DelimiterRun run = delimiterRunAt(text, j);
                if (run.canClose && j > from)
                    return j;
                // A nested opener of the same kind: its span is skipped as a whole.
                if (run.canOpen) {
                    const qsizetype nested = findCloser(text, j + run.length, c);
                    if (nested >= 0) {
                        j = nested + delimiterRunAt(text, nested).length;
                        continue;
                    }
                }
                j += run.length;
                continue;
            }
            if (text[j] == u'[') {
                if (const auto link = linkAt(text, j)) {
                    j = link->end;
                    continue;
                }
            }
            j = skipOpaque(text, j);
        }
        return -1;
    }

    std::map<std::tuple<const QChar *, qsizetype, char16_t>, qsizetype> m_closers;
    int m_depth = 0;
    int m_scanDepth = 0;
};

} // namespace MarkdownDetail

namespace Markdown {

ParseResult parseInline(const QString &source)
{
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c.isHighSurrogate() && i + 1 < source.size() && source[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return {std::nullopt, QStringLiteral("Invalid Unicode: unpaired surrogate at offset %1").arg(i)};
        }
    }
    return {MarkdownDetail::InlineParser().parse(source, {}), QString()};
}

AttributedString attributedString(const QString &markdownString)
{
    if (auto cached = MarkdownCache::shared().value(markdownString))
        return *cached;
    ParseResult result = parseInline(markdownString);
    if (!result.value) {
        std::fprintf(stdout, "Error parsing Markdown for string %s: %s\n", markdownString.toUtf8().constData(),
                     result.error.toUtf8().constData());
        std::fflush(stdout);
        return AttributedString(markdownString);
    }
    MarkdownCache::shared().insert(*result.value, markdownString);
    return *result.value;
}

} // namespace Markdown

MarkdownCache &MarkdownCache::shared()
{
    static MarkdownCache cache;
    return cache;
}

std::optional<AttributedString> MarkdownCache::value(const QString &key)
{
    std::lock_guard guard(m_lock);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    found->lastUsed = ++m_clock;
    return found->value;
}

void MarkdownCache::insert(const AttributedString &value, const QString &key)
{
    std::lock_guard guard(m_lock);
    m_entries.insert(key, Entry{value, ++m_clock});
    if (m_entries.size() <= capacity)
        return;
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->lastUsed < oldest->lastUsed)
            oldest = it;
    }
    m_entries.erase(oldest);
}

qsizetype MarkdownCache::count() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

bool MarkdownCache::contains(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return m_entries.contains(key);
}

namespace String {

QString plainTextFromHTML(const QString &html)
{
    if (!html.contains(u'<') && !html.contains(u'&'))
        return html;
    QString text = html;
    const auto regex = CompareOption::regularExpression;
    replaceOccurrences(text, QStringLiteral("<br\\s*/?>"), QStringLiteral("\n"), regex);
    replaceOccurrences(text, QStringLiteral("</p>"), QStringLiteral("\n"));
    replaceOccurrences(text, QStringLiteral("</h[1-6]>"), QStringLiteral("\n"), regex);
    replaceOccurrences(text, QStringLiteral("</li>"), QStringLiteral("\n"));
    replaceOccurrences(text, QStringLiteral("<[^>]+>"), QString(), regex);
    replaceOccurrences(text, QStringLiteral("&amp;"), QStringLiteral("&"));
    replaceOccurrences(text, QStringLiteral("&lt;"), QStringLiteral("<"));
    replaceOccurrences(text, QStringLiteral("&gt;"), QStringLiteral(">"));
    replaceOccurrences(text, QStringLiteral("&quot;"), QStringLiteral("\""));
    replaceOccurrences(text, QStringLiteral("&#39;"), QStringLiteral("'"));
    replaceOccurrences(text, QStringLiteral("&nbsp;"), QStringLiteral(" "));
    replaceOccurrences(text, QStringLiteral("\n{3,}"), QStringLiteral("\n\n"), regex);
    return trimmed(text);
}

} // namespace String
} // namespace murvane
