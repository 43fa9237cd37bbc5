// Blocks of AI notes for the renderer's tests: builders and a document with every block kind.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QDateTime>
#include <QTimeZone>

namespace murvane::test::notes {

using MA = Authorized::MurvaneAnalysis;
using Block = MA::Block;
using Segment = MA::RichTextSegment;

// Without the second argument the segment has no annotation at all, which is a different value
// from an annotation whose fields are unset.
inline Segment seg(const QString &text, std::optional<MA::Annotation> annotations = std::nullopt)
{
    return Segment{text, annotations};
}

inline MA::Annotation bold()
{
    MA::Annotation a;
    a.bold = true;
    return a;
}

// The colour is passed on as a plain name with no check, so a test can also hand in one that no
// palette knows.
inline MA::Annotation colored(const QString &color)
{
    MA::Annotation a;
    a.color = color;
    return a;
}

// A block states its kind and its content separately, and nothing here ties the two together: a
// builder must name the same case in both. The segments are taken by value and moved in. A size
// left out stays unset instead of falling back to a level here.
inline Block header(const QString &id, QList<Segment> segments, std::optional<MA::TextSize> size = std::nullopt)
{
    return Block{id, MA::BlockKind::header, MA::Content{MA::Content::Header{MA::HeaderContent{std::move(segments), size}}}, {}};
}

// A topic reuses the header's content type with its size left unset. Title and accents share the
// one segment list and are told apart later by titleSegments and accentSegments.
inline Block topic(const QString &id, QList<Segment> segments)
{
    return Block{id, MA::BlockKind::topic, MA::Content{MA::Content::Topic{MA::HeaderContent{std::move(segments), {}}}}, {}};
}

inline Block paragraph(const QString &id, QList<Segment> segments)
{
    return Block{id, MA::BlockKind::rich_text, MA::Content{MA::Content::RichText{std::move(segments)}}, {}};
}

inline Block quote(const QString &id, QList<Segment> segments)
{
    return Block{id, MA::BlockKind::quote, MA::Content{MA::Content::Quote{std::move(segments)}}, {}};
}

// A divider takes a place in the block list but gets no row, so block indexes and row indexes
// differ after it.
inline Block divider(const QString &id)
{
    return Block{id, MA::BlockKind::divider, MA::Content{MA::Content::Divider{}}, {}};
}

inline Block list(const QString &id, QList<MA::ListElement> elements)
{
    return Block{id, MA::BlockKind::list, MA::Content{MA::Content::List{std::move(elements)}}, {}};
}

// The marker is literal text given by the caller. Nothing numbers the elements, so a list may mix
// "1.", "1234." and "-". Each element holds whole blocks, which is how lists nest.
inline MA::ListElement element(const QString &marker, QList<Block> blocks)
{
    return MA::ListElement{marker, std::nullopt, std::move(blocks)};
}

// The outer list is the columns from left to right, the inner ones the blocks within a column:
// {{a}, {b}} is two columns of one block, {{a, b}} one column of two.
inline Block columns(const QString &id, QList<QList<Block>> blocks)
{
    return Block{id, MA::BlockKind::column, MA::Content{MA::Content::Column{MA::ColumnContent{std::move(blocks)}}}, {}};
}

// The icon is fixed; an empty block list is allowed and gives a callout with nothing in it.
inline Block callout(const QString &id, QList<Block> blocks)
{
    return Block{id, MA::BlockKind::callout, MA::Content{MA::Content::Callout{MA::CalloutContent{QStringLiteral("💡"), std::move(blocks)}}}, {}};
}

// The text is a markdown string, not a list of segments, so "**strong**" is marked up inside it.
// Without a time the card shows none.
inline Block note(const QString &id, const QString &text, std::optional<QDateTime> time = std::nullopt)
{
    return Block{id, MA::BlockKind::note, MA::Content{MA::Content::Note{MA::NoteContent{text, {}, time, {}}}}, {}};
}

// No owner and an empty owner are different inputs: taskTitle leaves the name alone for the first
// and adds "()" for the second.
inline Block task(const QString &id, const QString &name, const QString &context, std::optional<QString> owner = std::nullopt)
{
    return Block{id, MA::BlockKind::task, MA::Content{MA::Content::Task{MA::TaskContent{name, context, owner, {}}}}, {}};
}

// The speaker is an id to look up in Speakers, not a name to show. Times are in seconds and the
// end is set 4 after the start, so 75.4 runs to 79.4.
inline Block utterance(const QString &id, std::optional<QString> speaker, double start, const QString &text)
{
    return Block{id, MA::BlockKind::transcript, MA::Content{MA::Content::Transcript{MA::TranscriptContent{speaker, start, start + 4, text}}}, {}};
}

inline Block button(const QString &id)
{
    return Block{id, MA::BlockKind::button, MA::Content{MA::Content::ButtonCase{MA::Button{}}}, {}};
}

// A meeting's notes with every block kind: a callout holding a list and columns.
inline QList<Block> seededDocument()
{
    // The order matters to tests that index into the list: p1 is block 3. Ids differ at every
    // depth, nested blocks included, so a lookup by id has one match. The literal tag in p1 has to
    // come out as text while the bracketed link beside it is markup.
    return {
            header(QStringLiteral("h1"), {seg(QStringLiteral("Weekly product sync"))}, MA::TextSize::h1),
            header(QStringLiteral("h4"), {seg(QStringLiteral("Summary"))}, MA::TextSize::h4),
            topic(QStringLiteral("t1"), {seg(QStringLiteral("Launch plan")), seg(QStringLiteral("On track"), colored(QStringLiteral("green")))}),
            paragraph(QStringLiteral("p1"),
                      {seg(QStringLiteral("The team agreed to ship ")), seg(QStringLiteral("on Friday"), bold()),
                       seg(QStringLiteral(", see [the plan](https://example.com/plan). A literal <b>tag</b> stays.")) }),
            divider(QStringLiteral("d1")),
            list(QStringLiteral("l1"),
                 {element(QStringLiteral("1."), {paragraph(QStringLiteral("l1a"), {seg(QStringLiteral("Finish the release notes"))})}),
                  element(QStringLiteral("2."), {paragraph(QStringLiteral("l1b"), {seg(QStringLiteral("Book the demo room"))})})}),
            callout(QStringLiteral("c1"),
                    {header(QStringLiteral("c1h"), {seg(QStringLiteral("Decisions"))}, MA::TextSize::h3),
                     list(QStringLiteral("c1l"), {element(QStringLiteral("•"), {paragraph(QStringLiteral("c1la"), {seg(QStringLiteral("Keep the beta open"))})})}),
                     columns(QStringLiteral("c1c"),
                             {{paragraph(QStringLiteral("c1c1"), {seg(QStringLiteral("Left: design review on Tuesday"))})},
                              {paragraph(QStringLiteral("c1c2"), {seg(QStringLiteral("Right: budget sign-off by Ana"))})}})}),
            quote(QStringLiteral("q1"), {seg(QStringLiteral("We should not slip the date again."))}),
            note(QStringLiteral("n1"), QStringLiteral("Ask **Ana** about the budget"),
                 QDateTime(QDate(2026, 3, 2), QTime(14, 5), Qt::UTC)),
            task(QStringLiteral("k1"), QStringLiteral("Send the release notes"), QStringLiteral("Before the demo on Friday"), QStringLiteral("Ben")),
            utterance(QStringLiteral("u1"), QStringLiteral("s1"), 75.4, QStringLiteral("I think we can make Friday if QA signs off.")),
            button(QStringLiteral("b1")),
    };
}

} // namespace murvane::test::notes
