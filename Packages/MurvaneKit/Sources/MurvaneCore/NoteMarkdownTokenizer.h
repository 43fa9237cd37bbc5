// The small markdown dialect of meeting notes: one token per line, checklist lines, bold, italic,
// strikethrough and links.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace murvane {

struct NoteInlineSpan
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    std::optional<QString> link;

    friend bool operator==(const NoteInlineSpan &, const NoteInlineSpan &) = default;
};

struct NoteToken
{
    enum class Kind { checkbox, line };

    Kind kind = Kind::line;
    bool checked = false; // checkbox only
    QList<NoteInlineSpan> spans;

    static NoteToken checkbox(bool checked, QList<NoteInlineSpan> spans) { return {Kind::checkbox, checked, std::move(spans)}; }
    static NoteToken line(QList<NoteInlineSpan> spans) { return {Kind::line, false, std::move(spans)}; }

    friend bool operator==(const NoteToken &, const NoteToken &) = default;
};

namespace NoteMarkdownTokenizer {

QList<NoteToken> tokenize(const QString &text);
QList<NoteInlineSpan> spans(const QString &line);
QString markdown(const QList<NoteToken> &tokens);
// Flips the tick of the n-th checklist line (from 0); nothing when there is no such line.
std::optional<QString> toggleCheckbox(qsizetype index, const QString &text);
QString appendCheckbox(const QString &item, const QString &text);

} // namespace NoteMarkdownTokenizer

} // namespace murvane
