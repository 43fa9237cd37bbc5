// Attributed text: a QString and runs of attributes over UTF-16 ranges, with range helpers and
// truncation at a word boundary.
#pragma once

#include "MurvaneExtensions/Graphemes.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace murvane {

class AttributedString
{
public:
    // Attribute keys (the texts are the stored key names).
    struct Key
    {
        static inline const QString font = QStringLiteral("NSFont");                       // QFont
        static inline const QString foregroundColor = QStringLiteral("NSColor");           // QColor
        static inline const QString link = QStringLiteral("NSLink");                       // QUrl
        static inline const QString inlinePresentationIntent = QStringLiteral("NSInlinePresentationIntent"); // InlineIntent flags
    };
    // Inline styles of Markdown text (combinable).
    enum InlineIntent { emphasized = 1, stronglyEmphasized = 2, code = 4, strikethrough = 32 };

    // A stretch of text with the same attributes. Runs cover the text without gaps, in order, and
    // neighbouring runs differ in their attributes.
    struct Run
    {
        TextRange range;
        QVariantMap attributes;
        friend bool operator==(const Run &, const Run &) = default;
    };

    AttributedString() = default;
    explicit AttributedString(const QString &text, const QVariantMap &attributes = {});

    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    const QList<Run> &runs() const { return m_runs; }
    QVariantMap attributes(qsizetype position) const;
    TextRange fullRange() const { return TextRange{0, m_text.size()}; }

    void append(const AttributedString &other);
    void append(const QString &text, const QVariantMap &attributes = {});
    void addAttribute(const QString &key, const QVariant &value, TextRange range);
    AttributedString attributedSubstring(TextRange range) const;

    // The text cut at the last whitespace within the first `length` characters, followed by " ..."
    // (system font 13 pt, white at 55 %). The text itself when its UTF-16 length is within the limit.
    AttributedString truncated(qsizetype length) const;
    // The ellipsis that truncation appends.
    static AttributedString truncationEllipsis();

    friend bool operator==(const AttributedString &, const AttributedString &) = default;

private:
    void splitAt(qsizetype position);
    void mergeRuns();

    QString m_text;
    QList<Run> m_runs;
};

namespace String {
// Location 0 over the whole text, in UTF-16 units.
inline TextRange fullRange(QStringView text)
{
    return TextRange{0, text.size()};
}
} // namespace String

} // namespace murvane
