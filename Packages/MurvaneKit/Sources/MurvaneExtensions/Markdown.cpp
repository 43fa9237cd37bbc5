// Inline Markdown rendering, its cache, and HTML to plain text.
#include "MurvaneExtensions/Markdown.h"

#include "MurvaneExtensions/StringAdditions.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace murvane {

namespace markdown_detail {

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
    if (c.unicode() < 0x80)
        return isAsciiPunctuation(c);
    return c.isPunct() || c.isSymbol();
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

struct LinkMatch
{
    qsizetype textStart = 0, textEnd = 0, end = 0;
    qsizetype destinationStart = 0, destinationLength = 0;
};

// Matches at the offset only. The parsed text is checked for unpaired surrogates before parsing, and
// nested texts are cut at ASCII characters, so the regular expression engine need not check the text
// again (which it would do to its end on every match).
constexpr QRegularExpression::MatchOptions anchoredMatch =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

std::optional<QString> characterReferenceAt(QStringView text, qsizetype i, qsizetype *length)
{
    static const QRegularExpression reference(QStringLiteral("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|amp|lt|gt|quot|apos|nbsp);"));
    const QRegularExpressionMatch match = reference.match(text, i, QRegularExpression::NormalMatch, anchoredMatch);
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

// A table with one position per character of a text, filled by the code that creates it.
template<typename Position>
using PositionTable = std::unique_ptr<Position[]>;

template<typename Position>
PositionTable<Position> makeTable(qsizetype size)
{
    return PositionTable<Position>(new Position[std::size_t(size) + 1]);
}

// What the parser needs to know about the whole source, so that no search walks the same stretch
// twice: where each run of equal characters (or of whitespace) ends, the backtick runs by length,
// and, gathered on first use, where a few characters occur. The text of a nested level begins
// after a delimiter or "[" and ends at one, so it never cuts a backtick run.
template<typename Position>
class SourceFacts
{
public:
    explicit SourceFacts(QStringView source) : m_source(source), m_runEnds(makeTable<Position>(source.size()))
    {
        for (qsizetype p = source.size() - 1; p >= 0; --p) {
            const QChar c = source[p];
            const bool continues = p + 1 < source.size()
                && (c.isSpace() ? source[p + 1].isSpace() : source[p + 1] == c);
            m_runEnds[p] = continues ? m_runEnds[p + 1] : Position(p + 1);
            if (c == u'`' && (p == 0 || source[p - 1] != u'`'))
                m_tickRuns[m_runEnds[p] - p].push_back(Position(p));
        }
        for (auto &[length, starts] : m_tickRuns)
            std::reverse(starts.begin(), starts.end());
    }

    // The end of the run that holds `position`: of whitespace for a whitespace character, else of
    // equal characters.
    qsizetype runEnd(qsizetype position) const { return m_runEnds[position]; }

    // The start of the first run of exactly `length` backticks that starts after `position`, or -1.
    qsizetype nextTickRun(qsizetype position, qsizetype length) const
    {
        const auto runs = m_tickRuns.find(length);
        if (runs == m_tickRuns.end())
            return -1;
        const auto next = std::upper_bound(runs->second.begin(), runs->second.end(), position);
        return next == runs->second.end() ? -1 : *next;
    }

    // The first `c` at or after `position`, or -1.
    qsizetype indexOf(char16_t c, qsizetype position)
    {
        auto found = m_occurrences.find(c);
        if (found == m_occurrences.end()) {
            std::vector<Position> positions;
            for (qsizetype p = 0; p < m_source.size(); ++p) {
                if (m_source[p] == c)
                    positions.push_back(Position(p));
            }
            found = m_occurrences.emplace(c, std::move(positions)).first;
        }
        const auto next = std::lower_bound(found->second.begin(), found->second.end(), position);
        return next == found->second.end() ? -1 : *next;
    }

private:
    QStringView m_source;
    PositionTable<Position> m_runEnds;
    std::unordered_map<qsizetype, std::vector<Position>> m_tickRuns;
    std::unordered_map<char16_t, std::vector<Position>> m_occurrences;
};

// The text of one nesting level (a stretch of the source) and the tables its searches use. A search
// (for the "]" of a link text, the end of a link destination, the closer of a delimiter run) steps
// from a position to a later one, and where it goes from there depends only on that position, so
// each table is filled by one pass from the end of the text and every search becomes a look-up.
template<typename Position>
struct LevelText
{
    QStringView text;
    qsizetype offset = 0; // of `text` in the source
    int depth = 0;
    // The tables live in the parser's storage for the level's depth; null until built.
    // Per position: the first "]" from there that no "[" after the position pairs with, or -1; at a
    // "]", the end of the link whose text it closes, or -1.
    Position *brackets = nullptr;
    // Per position: the end of a link destination (one without angle brackets) that starts there.
    Position *destinationEnds = nullptr;
    // Per delimiter ("*", "_", "~") and position: the closer a search from there finds, or -1.
    std::array<Position *, 3> closers{};
};

template<typename Position>
class InlineParser
{
public:
    static constexpr int maximumDepth = Markdown::maximumNesting;
    using Level = LevelText<Position>;

    explicit InlineParser(QStringView source) : m_source(source), m_facts(source) {}

    AttributedString parse() { return parse(m_source, {}); }

private:
    AttributedString parse(QStringView text, const QVariantMap &attributes)
    {
        ++m_depth;
        Level level{text, text.data() - m_source.data(), m_depth};
        AttributedString result = parseLevel(level, attributes);
        --m_depth;
        return result;
    }

    AttributedString parseLevel(Level &level, const QVariantMap &attributes)
    {
        const QStringView text = level.text;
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
                const qsizetype end = codeSpanEnd(level, i, &ticks);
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
                const auto link = linkAt(level, i);
                if (!link || link->textEnd <= link->textStart) {
                    pending.append(c);
                    ++i;
                    continue;
                }
                QVariantMap linkAttributes = attributes;
                linkAttributes.insert(AttributedString::Key::link,
                                      QUrl(text.mid(link->destinationStart, link->destinationLength).toString()));
                flush();
                out.append(parse(text.mid(link->textStart, link->textEnd - link->textStart), linkAttributes));
                i = link->end;
            } else if (c == u'<') {
                static const QRegularExpression autolink(
                    QStringLiteral("<([a-zA-Z][a-zA-Z0-9+.-]{1,31}:[^\\s<>]*|[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9-]+(?:\\.[a-zA-Z0-9-]+)*)>"));
                const QRegularExpressionMatch match = autolink.match(text, i, QRegularExpression::NormalMatch, anchoredMatch);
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
                const DelimiterRun opener = delimiterRunAt(level, i);
                const qsizetype closerAt = opener.canOpen ? findCloser(level, i + opener.length, c) : -1;
                if (closerAt < 0 || (c == u'~' && opener.length > 2)) {
                    pending += text.mid(i, opener.length);
                    i += opener.length;
                    continue;
                }
                const DelimiterRun closer = delimiterRunAt(level, closerAt);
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

    // The length of the run of equal characters at i (not whitespace), up to the end of the level's text.
    qsizetype runLength(const Level &level, qsizetype i) const
    {
        return std::min(m_facts.runEnd(level.offset + i) - level.offset, level.text.size()) - i;
    }

    DelimiterRun delimiterRunAt(const Level &level, qsizetype i) const
    {
        const QStringView text = level.text;
        const QChar c = text[i];
        DelimiterRun run;
        run.length = runLength(level, i);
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

    // The end (exclusive) of the code span opening at i (at the next run of as many backticks), or -1.
    qsizetype codeSpanEnd(const Level &level, qsizetype i, qsizetype *ticks) const
    {
        const qsizetype n = runLength(level, i);
        *ticks = n;
        const qsizetype next = m_facts.nextTickRun(level.offset + i, n);
        if (next < 0)
            return -1;
        const qsizetype end = next - level.offset + n;
        return end <= level.text.size() ? end : -1;
    }

    // Skips an escape or a code span at i; returns the next position to look at.
    qsizetype skipOpaque(const Level &level, qsizetype i) const
    {
        const QStringView text = level.text;
        if (text[i] == u'\\' && i + 1 < text.size())
            return i + 2;
        if (text[i] == u'`') {
            qsizetype ticks = 0;
            const qsizetype end = codeSpanEnd(level, i, &ticks);
            return end > 0 ? end : i + ticks;
        }
        return i + 1;
    }

    // The first position at or after i that is not whitespace.
    qsizetype skipWhitespace(const Level &level, qsizetype i) const
    {
        if (i >= level.text.size() || !level.text[i].isSpace())
            return i;
        return std::min(m_facts.runEnd(level.offset + i) - level.offset, level.text.size());
    }

    // The first `c` at or after i in the level's text, or -1.
    qsizetype indexOf(const Level &level, char16_t c, qsizetype i)
    {
        const qsizetype found = m_facts.indexOf(c, level.offset + i);
        return found >= 0 && found - level.offset < level.text.size() ? found - level.offset : -1;
    }

    // The first "]" at or after p that no "[" from p on pairs with, or -1.
    qsizetype bracketCloseFrom(const Level &level, qsizetype p) const
    {
        if (p >= level.text.size())
            return -1;
        return level.text[p] == u']' ? p : qsizetype(level.brackets[p]);
    }

    void buildLinkTables(Level &level)
    {
        if (level.brackets)
            return;
        const QStringView text = level.text;
        const qsizetype size = text.size();
        level.brackets = tableFor(level, 0);
        level.destinationEnds = tableFor(level, 1);
        Position *brackets = level.brackets;
        Position *ends = level.destinationEnds;
        ends[size] = Position(size);
        for (qsizetype p = size - 1; p >= 0; --p) {
            const QChar c = text[p];
            // A destination ends at whitespace or at a ")" that closes no "(" of its own; a
            // backslash takes the next character with it.
            if (c.isSpace() || c == u')') {
                ends[p] = Position(p);
            } else if (c == u'\\') {
                ends[p] = p + 1 < size ? ends[p + 2] : Position(size);
            } else if (c == u'(') {
                const qsizetype inner = ends[p + 1];
                ends[p] = inner < size && text[inner] == u')' ? ends[inner + 1] : Position(inner);
            } else {
                ends[p] = ends[p + 1];
            }
            // Brackets pair up; escapes and code spans are skipped whole. The destination tables of
            // everything after p are complete, so a "]" learns here whether a link follows it.
            qsizetype close = -1;
            if (c == u']') {
                const std::optional<LinkMatch> tail = linkTail(level, p);
                close = tail ? tail->end : -1;
            } else if (c == u'[') {
                const qsizetype inner = bracketCloseFrom(level, p + 1);
                close = inner < 0 ? -1 : bracketCloseFrom(level, inner + 1);
            } else if (c == u'\\' || c == u'`') {
                close = bracketCloseFrom(level, skipOpaque(level, p));
            } else {
                close = bracketCloseFrom(level, p + 1);
            }
            brackets[p] = Position(close);
        }
    }

    // What follows the "]" at j when it ends a link text: "(", the destination, an optional title
    // and ")". The text fields are left for the caller.
    std::optional<LinkMatch> linkTail(const Level &level, qsizetype j)
    {
        const QStringView text = level.text;
        if (j + 1 >= text.size() || text[j + 1] != u'(')
            return std::nullopt;
        LinkMatch match;
        qsizetype k = j + 2;
        // Runs of blanks after "(" belong to one "]" each, so walking them costs linear time overall.
        while (k < text.size() && (text[k] == u' ' || text[k] == u'\t'))
            ++k;
        if (k < text.size() && text[k] == u'<') {
            const qsizetype close = indexOf(level, u'>', k + 1);
            if (close < 0)
                return std::nullopt;
            const qsizetype lineBreak = indexOf(level, u'\n', k + 1);
            if (lineBreak >= 0 && lineBreak < close)
                return std::nullopt;
            match.destinationStart = k + 1;
            match.destinationLength = close - k - 1;
            k = close + 1;
        } else {
            match.destinationStart = k;
            k = level.destinationEnds[k];
            match.destinationLength = k - match.destinationStart;
        }
        k = skipWhitespace(level, k);
        if (k < text.size() && (text[k] == u'"' || text[k] == u'\'')) {
            const qsizetype close = indexOf(level, text[k].unicode(), k + 1);
            if (close < 0)
                return std::nullopt;
            k = skipWhitespace(level, close + 1);
        }
        if (k >= text.size() || text[k] != u')')
            return std::nullopt;
        match.end = k + 1;
        return match;
    }

    // The end of the link whose text opens with the "[" at i, or -1.
    qsizetype linkEndAt(Level &level, qsizetype i)
    {
        buildLinkTables(level);
        const qsizetype j = bracketCloseFrom(level, i + 1);
        return j < 0 ? -1 : qsizetype(level.brackets[j]);
    }

    std::optional<LinkMatch> linkAt(Level &level, qsizetype i)
    {
        if (linkEndAt(level, i) < 0)
            return std::nullopt;
        const qsizetype j = bracketCloseFrom(level, i + 1);
        std::optional<LinkMatch> match = linkTail(level, j);
        match->textStart = i + 1;
        match->textEnd = j;
        return match;
    }

    // The first run of `c` from `from` on that can close. A nested opener of the same kind is
    // skipped with its span, and so are links, code spans and escapes.
    qsizetype findCloser(Level &level, qsizetype from, QChar c)
    {
        const QStringView text = level.text;
        const qsizetype size = text.size();
        if (from >= size)
            return -1;
        const int kind = c == u'*' ? 0 : c == u'_' ? 1 : 2;
        Position *&table = level.closers[kind];
        if (!table) {
            table = tableFor(level, 2 + kind);
            Position *closers = table;
            closers[size] = -1;
            for (qsizetype p = size - 1; p >= 0; --p) {
                qsizetype next = p + 1;
                if (text[p] == c) {
                    const DelimiterRun run = delimiterRunAt(level, p);
                    if (run.canClose) {
                        closers[p] = Position(p);
                        continue;
                    }
                    next = p + run.length;
                    if (run.canOpen && closers[next] >= 0)
                        next = closers[next] + runLength(level, closers[next]);
                } else if (text[p] == u'[') {
                    const qsizetype end = linkEndAt(level, p);
                    next = end >= 0 ? end : p + 1;
                } else {
                    next = skipOpaque(level, p);
                }
                closers[p] = closers[next];
            }
        }
        return table[from];
    }

    // Room for one of a level's five tables (brackets, destination ends, three closers). Levels of
    // one depth come one after another, so each reuses the room the one before it had: a deeply
    // nested text costs no fresh memory per level.
    Position *tableFor(const Level &level, int kind)
    {
        if (m_tableRoom.size() <= std::size_t(level.depth))
            m_tableRoom.resize(std::size_t(level.depth) + 1);
        std::vector<Position> &room = m_tableRoom[std::size_t(level.depth)][std::size_t(kind)];
        if (room.size() < std::size_t(level.text.size()) + 1)
            room.resize(std::size_t(level.text.size()) + 1);
        return room.data();
    }

    QStringView m_source;
    SourceFacts<Position> m_facts;
    int m_depth = 0;
    std::vector<std::array<std::vector<Position>, 5>> m_tableRoom;
};

} // namespace markdown_detail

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
    // Positions fit in 32 bits for any real text, which halves the parser's tables.
    if (source.size() < std::numeric_limits<qint32>::max())
        return {markdown_detail::InlineParser<qint32>(source).parse(), QString()};
    return {markdown_detail::InlineParser<qsizetype>(source).parse(), QString()};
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
