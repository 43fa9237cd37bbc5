/*
 * Turns a recording into Markdown in three forms: a short summary, the notes alone, and a document
 * with YAML front matter. They share one renderer: markdown() for a list of blocks calls
 * markdown() for a single block, which picks the form by content type and calls itself for the
 * children of lists and callouts. Inline text goes through joinedMarkdown, and ticked tasks come
 * from a set of ids that doneTaskIds reads from the shared store. The document gives tasks a
 * section of their own, so summaryBlocks first takes them out of the notes.
 */
#include "Murvane/Integrations/ExportMarkdown.h"

#include "Murvane/Recordings/CompletedActionStore.h"

#include <QLocale>

#include <cmath>
#include <variant>

namespace murvane::Authorized {

// Markers go on from the inside out, so a segment "x" with strikethrough, italic and bold becomes
// **_~x~_**. Segments are joined with nothing between them, so spaces must already be in their
// text.
QString joinedMarkdown(const QList<MurvaneAnalysis::RichTextSegment> &segments)
{
    QString out;
    for (const auto &segment : segments) {
        if (!segment.annotations) {
            out += segment.text;
            continue;
        }
        const auto &a = *segment.annotations;
        // Code wins over the other annotations: between backticks Markdown would show their
        // markers as plain characters.
        if (a.code.value_or(false)) {
            out += QLatin1Char('`') + segment.text + QLatin1Char('`');
            continue;
        }
        QString s = segment.text;
        if (a.strikethrough.value_or(false))
            s = QLatin1Char('~') + s + QLatin1Char('~');
        if (a.italic.value_or(false))
            s = QLatin1Char('_') + s + QLatin1Char('_');
        if (a.bold.value_or(false))
            s = QStringLiteral("**") + s + QStringLiteral("**");
        out += s;
    }
    return out;
}

} // namespace murvane::Authorized

namespace murvane::MurvaneModelsUI {

namespace export_markdown {

using Block = Authorized::MurvaneAnalysis::Block;
using Content = Authorized::MurvaneAnalysis::Content;
using TextSize = Authorized::MurvaneAnalysis::TextSize;

// No id, an id without an entry and an entry that holds nothing all give `unknown`, so the caller
// chooses the wording.
QString speakerName(const std::optional<QString> &speakerId, const Analysis::Speakers &speakers,
                    const QString &unknown)
{
    if (!speakerId)
        return unknown;
    const auto it = speakers.constFind(*speakerId);
    if (it == speakers.constEnd() || !*it)
        return unknown;
    return (*it)->name;
}

// Blank lines get the prefix too, which keeps a quote in one piece: "a\n\nb" with "> " becomes ">
// a\n> \n> b". Empty text still gives one line holding the prefix.
QString prefixedLines(const QString &text, const QString &prefix)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines)
        out.append(prefix + line);
    return out.join(QLatin1Char('\n'));
}

// h4 and a missing size both give an empty prefix, so such a header comes out as a plain line.
// topicPrefix tests for that empty string to choose its own level.
QString headerPrefix(const std::optional<TextSize> &size)
{
    if (!size)
        return {};
    switch (*size) {
    case TextSize::h1: return QStringLiteral("# ");
    case TextSize::h2: return QStringLiteral("## ");
    case TextSize::h3: return QStringLiteral("### ");
    case TextSize::h4: return {};
    }
    return {};
}

// A topic's heading: its own size from h1 to h3, the third level otherwise.
QString topicPrefix(const std::optional<TextSize> &size)
{
    const QString prefix = headerPrefix(size);
    return prefix.isEmpty() ? QStringLiteral("### ") : prefix;
}

// The object is static, so markdownDocument can hold the reference after the call when a recording
// has no analysis.
const Analysis::Speakers &noSpeakers()
{
    static const Analysis::Speakers empty;
    return empty;
}

QString twoDigits(qint64 v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString checkbox(const Block &block, const QSet<QString> &doneTaskIds)
{
    return doneTaskIds.contains(block.id) ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
}

// The summary without its tasks: a heading whose section held only tasks goes too, or the
// document would show an empty "Action items" heading above its own "Action Items". Topics stay,
// as the headings of the points below them (Key Topics lists them again as links).
QList<Block> summaryBlocks(const QList<Block> &notes)
{
    // A lower number is a higher heading, which relies on TextSize rising from h1 to h4. The
    // defaults match the drawing: a topic without a size, or with h4, counts as h3 as in
    // topicPrefix, and a header without a size counts as h4, the level without a marker.
    auto headingLevel = [](const Block &block) -> std::optional<int> {
        if (const auto *topic = std::get_if<Content::Topic>(&block.content.value))
            return topic->value.size && *topic->value.size != TextSize::h4 ? int(*topic->value.size)
                                                                           : int(TextSize::h3);
        const auto *header = std::get_if<Content::Header>(&block.content.value);
        if (!header)
            return std::nullopt;
        return header->value.size ? int(*header->value.size) : int(TextSize::h4);
    };
    auto isMoved = [](const Block &block) { return std::holds_alternative<Content::Task>(block.content.value); };
    QList<Block> summary;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Block &block = notes.at(i);
        if (isMoved(block))
            continue;
        // Looks ahead to the end of the heading's section: the next heading of the same or a
        // higher level, or the end of the notes. For h2, task, task, h2 the scan passes both tasks
        // and stops at the second h2, so the first is dropped. Any other block, a deeper heading
        // included, keeps the heading.
        if (const std::optional<int> level = headingLevel(block)) {
            bool emptied = false;
            bool hadMoved = false;
            for (qsizetype j = i + 1;; ++j) {
                // The end test must come before notes.at(j), which needs a valid index. hadMoved
                // keeps a heading that had nothing below it to begin with.
                if (j == notes.size()) {
                    emptied = hadMoved;
                    break;
                }
                const std::optional<int> next = headingLevel(notes.at(j));
                if (next && *next <= *level) {
                    emptied = hadMoved;
                    break;
                }
                if (!isMoved(notes.at(j)))
                    break;
                hadMoved = true;
            }
            if (emptied)
                continue;
        }
        summary.append(block);
    }
    return summary;
}

// Fractions are cut off: 75.9 gives "1:15" and 3725 gives "1:02:05". A negative or non-finite time
// counts as 0 and gives "0:00".
QString timestamp(double startTime)
{
    const qint64 s = std::isfinite(startTime) && startTime > 0 ? qint64(startTime) : 0;
    if (s < 3600)
        return QString::number(s % 3600 / 60) + QLatin1Char(':') + twoDigits(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + twoDigits(s % 3600 / 60) + QLatin1Char(':')
            + twoDigits(s % 60);
}

} // namespace export_markdown

// Renders one block indented by two spaces a level; a negative depth counts as 0. The branch is
// chosen at compile time for each content type, so it can use the fields of that type alone.
QString markdown(const Authorized::MurvaneAnalysis::Block &block, const Analysis::Speakers &speakers, int depth,
                 const QSet<QString> &doneTaskIds)
{
    using namespace export_markdown;
    const QString indent = QStringLiteral("  ").repeated(std::max(depth, 0));
    return std::visit(
            [&](const auto &c) -> QString {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, Content::Topic>) {
                    // A topic is drawn as a heading above its points: it stays one in Markdown.
                    return indent + topicPrefix(c.value.size) + Authorized::joinedMarkdown(c.value.segments);
                } else if constexpr (std::is_same_v<T, Content::Header>) {
                    return indent + headerPrefix(c.value.size) + Authorized::joinedMarkdown(c.value.segments);
                } else if constexpr (std::is_same_v<T, Content::RichText>) {
                    return prefixedLines(Authorized::joinedMarkdown(c.value), indent);
                } else if constexpr (std::is_same_v<T, Content::List>) {
                    QStringList lines;
                    const QString childIndent = QStringLiteral("  ").repeated(std::max(depth, 0) + 1);
                    for (const auto &element : c.value) {
                        // Unnumbered elements keep a bullet, or the list reads as loose lines.
                        const QString marker = element.isNumbered() ? element.marker : QStringLiteral("-");
                        if (element.blocks.isEmpty()) {
                            lines.append(indent + marker);
                            continue;
                        }
                        QStringList children;
                        for (const auto &child : element.blocks)
                            children.append(markdown(child, speakers, depth + 1, doneTaskIds));
                        QString text = children.join(QLatin1Char('\n'));
                        // The first child stands on the marker's line, so its own indent is taken
                        // off while later lines keep theirs. At depth 0 an item "1." with the text
                        // "a\nb" renders its child as "  a\n  b" and ends as "1. a\n  b".
                        if (text.startsWith(childIndent))
                            text.remove(0, childIndent.size());
                        // A numbered element can have an empty marker; its text is then written
                        // without the space that follows a marker.
                        lines.append(marker.isEmpty() ? QString(indent + text) : QString(indent + marker + QLatin1Char(' ') + text));
                    }
                    return lines.join(QLatin1Char('\n'));
                } else if constexpr (std::is_same_v<T, Content::Transcript>) {
                    return indent + QStringLiteral("> **")
                            + speakerName(c.value.speakerId, speakers, QStringLiteral("Unknown Speaker"))
                            + QStringLiteral(":** ") + c.value.text.split(QLatin1Char('\n')).join(QStringLiteral("\n> "));
                } else if constexpr (std::is_same_v<T, Content::Note>) {
                    return indent + QStringLiteral("> [!NOTE]\n") + indent + QStringLiteral("> ")
                            + c.value.text.split(QLatin1Char('\n')).join(QStringLiteral("\n> "));
                } else if constexpr (std::is_same_v<T, Content::Task>) {
                    QString out = indent + checkbox(block, doneTaskIds) + c.value.name;
                    if (c.value.owner)
                        out += QStringLiteral(" (Owner: ") + *c.value.owner + QLatin1Char(')');
                    // The quote is indented two spaces more than the checkbox, so it belongs to
                    // the task's list item.
                    if (!c.value.context.isEmpty())
                        out += QLatin1Char('\n') + indent + QStringLiteral("  > ") + c.value.context;
                    return out;
                } else if constexpr (std::is_same_v<T, Content::Quote>) {
                    return prefixedLines(Authorized::joinedMarkdown(c.value), indent + QStringLiteral("> "));
                } else if constexpr (std::is_same_v<T, Content::Callout>) {
                    QStringList parts;
                    // Children start at depth 0 because prefixedLines adds the indent and quote
                    // mark to their finished lines. A quote inside a callout so begins with "> >
                    // ".
                    for (const auto &child : c.value.blocks)
                        parts.append(markdown(child, speakers, 0, doneTaskIds));
                    return prefixedLines(parts.join(QStringLiteral("\n\n")), indent + QStringLiteral("> "));
                } else if constexpr (std::is_same_v<T, Content::Divider>) {
                    return indent + QStringLiteral("---");
                } else {
                    // Content without a Markdown form becomes an empty string, which still takes a
                    // place when the caller joins its parts.
                    return QString();
                }
            },
            block.content.value);
}

QString markdown(const QList<Authorized::MurvaneAnalysis::Block> &blocks, const Analysis::Speakers &speakers,
                 const QSet<QString> &doneTaskIds)
{
    QStringList parts;
    parts.reserve(blocks.size());
    for (const auto &block : blocks)
        parts.append(markdown(block, speakers, 0, doneTaskIds));
    return parts.join(QStringLiteral("\n\n"));
}

// Minutes are cut, not rounded, so 0 and 20 seconds both reach the minimum, "1m". 3900 seconds
// give h = 1 and m = 65 - 60 = 5, so "1h 5m"; 7200 give "2h".
QString frontMatterDuration(double seconds)
{
    // The cap keeps the value inside the range of qint64, since converting a larger double is
    // undefined. NaN and infinity become 0.
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(std::min(seconds, 9.0e15)) : 0;
    const qint64 h = s / 3600;
    const qint64 m = s / 60 - 60 * h;
    if (s < 3600)
        return QString::number(std::max<qint64>(m, 1)) + QLatin1Char('m');
    if (m == 0)
        return QString::number(h) + QLatin1Char('h');
    return QString::number(h) + QStringLiteral("h ") + QString::number(m) + QLatin1Char('m');
}

// Works on UTF-16 units. The halves of a surrogate pair match no case below and are copied one
// after the other, so emoji come through whole.
QString yamlQuoted(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        switch (c) {
        // Here continue belongs to the loop, not the switch: it skips the code below, which would
        // append the character a second time.
        case u'\\': out += QStringLiteral("\\\\"); continue;
        case u'"': out += QStringLiteral("\\\""); continue;
        case u'\n': out += QStringLiteral("\\n"); continue;
        case u'\r': out += QStringLiteral("\\r"); continue;
        case u'\t': out += QStringLiteral("\\t"); continue;
        default: break;
        }
        const bool escaped = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF
                || c == 0xFFFE || c == 0xFFFF;
        if (escaped)
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    out += QLatin1Char('"');
    return out;
}

QSet<QString> doneTaskIds(const Recording &recording)
{
    return Recordings::CompletedActionStore::shared().completedActionIds(recording.id());
}

QString markdownSummary(const Recording &recording)
{
    const QLocale locale;
    // Shown in the local zone and the default locale, while the front matter of markdownDocument
    // uses UTC.
    const QDateTime local = recording.date().toLocalTime();
    const auto *event = recording.event() ? &*recording.event() : nullptr;
    QString out = QStringLiteral("# ") + recording.title() + QLatin1Char('\n');
    out += QStringLiteral("**") + locale.toString(local.time(), QLocale::ShortFormat) + QLatin1Char(' ')
            + locale.toString(local.date(), QStringLiteral("ddd")) + QStringLiteral(", ")
            + locale.toString(local.date(), QStringLiteral("MMM d")) + QStringLiteral(" • ")
            + Recording::formattedDuration(recording.duration()) + QStringLiteral("**");
    if (event && !event->participants.isEmpty())
        out += QStringLiteral(" • ") + QString::fromUcs4(U"\U0001F465", 1) + QLatin1Char(' ')
                + QString::number(event->participants.size());
    out += QStringLiteral("\n\n");
    if (event) {
        // The joined text is tested, not the list, so a list holding one empty name writes no
        // heading.
        const QString attendees = event->participants.join(QStringLiteral(", "));
        if (!attendees.isEmpty())
            out += QStringLiteral("## Attendees\n") + attendees + QLatin1Char('\n');
    }
    // Notes appear from two blocks up; a single block is left out here, though notesMarkdown
    // writes it. Tasks stay in place among the notes, since summaryBlocks is not applied.
    if (const Analysis *analysis = recording.analysis(); analysis && analysis->aiNotes().size() >= 2)
        out += QLatin1Char('\n') + markdown(analysis->aiNotes(), analysis->speakers(), doneTaskIds(recording));
    if (recording.webLink())
        out += QStringLiteral("\n\n---\n\n[View on Murvane 🔗](") + recording.webLink()->toString(QUrl::FullyEncoded)
                + QStringLiteral(")\n");
    return out;
}

QString notesMarkdown(const Recording &recording)
{
    if (const Analysis *analysis = recording.analysis())
        return markdown(analysis->aiNotes(), analysis->speakers(), doneTaskIds(recording));
    return {};
}

QString markdownDocument(const Recording &recording, bool includeSummary, bool includeTranscript,
                         bool includeActionItems)
{
    using namespace export_markdown;
    const Analysis *analysis = recording.analysis();
    static const QList<Block> noBlocks;
    // The static empty list gives the reference something to bind to without an analysis, so the
    // loops over the notes need no null test.
    const QList<Block> &notes = analysis ? analysis->aiNotes() : noBlocks;
    const Analysis::Speakers &speakers = analysis ? analysis->speakers() : noSpeakers();
    const QSet<QString> done = doneTaskIds(recording);

    QString out = QStringLiteral("---\n");
    out += QStringLiteral("title: ") + yamlQuoted(recording.title()) + QLatin1Char('\n');
    // UTC makes the text independent of the machine's zone: 15:30 at UTC+2 is written as 13:30
    // with a trailing Z.
    out += QStringLiteral("date: ")
            + yamlQuoted(recording.date().toUTC().toString(Qt::ISODate)) + QLatin1Char('\n');
    out += QStringLiteral("duration: ") + yamlQuoted(frontMatterDuration(recording.duration())) + QLatin1Char('\n');
    // The key is written just when it has entries, because a YAML key with nothing below it reads
    // as null.
    if (recording.event() && !recording.event()->participants.isEmpty()) {
        out += QStringLiteral("participants:\n");
        for (const QString &name : recording.event()->participants)
            out += QStringLiteral("  - ") + yamlQuoted(name) + QLatin1Char('\n');
    }
    if (recording.tags() && !recording.tags()->isEmpty()) {
        out += QStringLiteral("tags:\n");
        for (const QString &tag : *recording.tags())
            out += QStringLiteral("  - ") + yamlQuoted(tag) + QLatin1Char('\n');
    }
    out += QStringLiteral("source: ") + yamlQuoted(QStringLiteral("murvane")) + QLatin1Char('\n');
    out += QStringLiteral("---\n\n");

    if (includeSummary) {
        const QList<Block> summary = summaryBlocks(notes);
        if (!summary.isEmpty())
            out += markdown(summary, speakers, done) + QStringLiteral("\n\n");
    }

    // The user's own notes, whatever the switches: each as a note callout, oldest first.
    if (analysis && !analysis->notes().isEmpty())
        out += markdown(analysis->notes(), speakers, done) + QStringLiteral("\n\n");

    // Collected from the full notes, not the summary, so a topic is listed even if its section
    // held just tasks or the summary is switched off.
    QStringList topics;
    for (const auto &block : notes)
        if (const auto *topic = std::get_if<Content::Topic>(&block.content.value))
            topics.append(Authorized::joinedMarkdown(topic->value.segments));
    if (!topics.isEmpty()) {
        out += QStringLiteral("## Key Topics\n\n");
        for (const QString &topic : topics)
            out += QStringLiteral("- [[") + topic + QStringLiteral("]]\n");
        out += QLatin1Char('\n');
    }

    // Walks the top level of the notes, as summaryBlocks does. A task inside a list or callout
    // therefore stays in the summary and is not repeated here.
    if (includeActionItems) {
        bool any = false;
        for (const auto &block : notes) {
            const auto *task = std::get_if<Content::Task>(&block.content.value);
            if (!task)
                continue;
            // The heading waits for the first task, so notes without tasks leave no empty section.
            if (!any)
                out += QStringLiteral("## Action Items\n\n");
            any = true;
            out += checkbox(block, done) + (task->value.owner ? *task->value.owner + QStringLiteral(": ") : QString())
                    + task->value.name + QLatin1Char('\n');
            if (!task->value.context.isEmpty())
                out += QStringLiteral("  > ") + task->value.context + QLatin1Char('\n');
        }
        if (any)
            out += QLatin1Char('\n');
    }

    if (includeTranscript && analysis && !analysis->transcript().isEmpty()) {
        out += QStringLiteral("## Transcript\n\n");
        for (const auto &block : analysis->transcript()) {
            const auto *entry = std::get_if<Content::Transcript>(&block.content.value);
            if (!entry)
                continue;
            out += QStringLiteral("**") + speakerName(entry->value.speakerId, speakers, QStringLiteral("Unknown"))
                    + QStringLiteral("** (") + timestamp(entry->value.startTime) + QStringLiteral("): ")
                    + entry->value.text + QStringLiteral("\n\n");
        }
    }

    if (recording.webLink())
        out += QStringLiteral("---\n\n[View on Murvane](") + recording.webLink()->toString(QUrl::FullyEncoded)
                + QStringLiteral(")\n");
    return out;
}

} // namespace murvane::MurvaneModelsUI
