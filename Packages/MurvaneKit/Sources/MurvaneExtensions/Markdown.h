// Inline Markdown of short texts (banners, chat bubbles) as attributed text, with a small
// least-recently-used cache of parsed texts; and the plain text of an HTML fragment.
#pragma once

#include "MurvaneExtensions/AttributedString.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace murvane {

namespace Markdown {

// Emphasis (* _), strong (** __), strikethrough (~ ~~), code spans, links ([text](url) and
// <autolinks>), backslash escapes and character references. Block syntax is not interpreted and
// whitespace, line breaks included, is kept. Fails (with a reason) only on text that is not
// well-formed Unicode.
// Styles and links nested deeper than this are shown literally (real texts never nest so deep).
inline constexpr int maximumNesting = 32;

struct ParseResult
{
    std::optional<AttributedString> value;
    QString error;
};
ParseResult parseInline(const QString &source);

// The parsed text, from the cache when it was parsed before; a text that does not parse comes back
// plain (and is reported on standard output, uncached).
AttributedString attributedString(const QString &markdownString);

} // namespace Markdown

// At most `capacity` parsed texts; a hit or an insertion makes an entry the most recently used,
// and an insertion past the capacity evicts the least recently used one.
class MarkdownCache
{
public:
    static constexpr qsizetype capacity = 64;

    static MarkdownCache &shared();

    std::optional<AttributedString> value(const QString &key);
    void insert(const AttributedString &value, const QString &key);
    qsizetype count() const;
    bool contains(const QString &key) const;

private:
    struct Entry
    {
        AttributedString value;
        quint64 lastUsed = 0;
    };
    QHash<QString, Entry> m_entries;
    quint64 m_clock = 0;
    mutable std::mutex m_lock;
};

namespace String {
// Line breaks for <br>, </p>, </hN> and </li>, other tags dropped, six entities decoded, runs of
// three or more line feeds shortened to two, then trimmed. Text without "<" or "&" is unchanged.
QString plainTextFromHTML(const QString &html);
} // namespace String

} // namespace murvane
