// The views of the block kinds of AI notes: headings, topics, paragraphs, lists, columns,
// callouts, quotes, the user's notes, tasks, utterances and the regenerate button. Lists, columns
// and callouts show their child blocks through the same dispatch, at most 32 levels deep; a block
// deeper than that is shown as its plain text.
#pragma once

#include "Murvane/Notes/NoteRendererActions.h"
#include "Murvane/Notes/NoteRichText.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace murvane::NoteRenderer {

inline constexpr int maximumNesting = 32;

struct BlockContext
{
    const Speakers *speakers = nullptr;
    QPointer<NoteRendererActions> actions;
    // 0 for a row of the renderer; a child is one deeper than its parent.
    int depth = 0;
};

// The view of the block's kind, or nothing when the block draws nothing (a divider, a heading,
// paragraph or quote of blank text, a list, column or callout without children).
QWidget *makeBlockView(const Block &block, const BlockContext &context);

// Segments whose joined text is empty once whitespace is trimmed.
bool isBlank(const QList<Segment> &segments);
QFont headerFont(std::optional<Authorized::MurvaneAnalysis::TextSize> size);
// Whole seconds as "mm:ss", minutes not wrapped into hours; empty for a time that is not finite.
QString timestampText(double seconds);
// The task's name, then " (owner)" when there is an owner.
QString taskTitle(const Authorized::MurvaneAnalysis::TaskContent &task);
QList<Segment> titleSegments(const QList<Segment> &segments);
QList<Segment> accentSegments(const QList<Segment> &segments);
// The name of the utterance's speaker, or the unknown-speaker text.
QString speakerName(const std::optional<QString> &speakerId, const Speakers &speakers);
// Every text a block holds, its children's included, one per line: what a block past the nesting
// limit shows. Walks without recursion, however deep the blocks nest.
QString flattenedText(const Block &block);
// A text of this subsystem by key; English where the tables have none.
QString noteText(const QString &key);

} // namespace murvane::NoteRenderer
