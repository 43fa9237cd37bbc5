// What the action-items tab shows, apart from its widgets: the top-level task blocks of the notes,
// the owner chip's initials and colour, the copied text, and the one-shot highlight request.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace murvane::RecordingDetail::ActionItemsTabModel {

using Block = Authorized::MurvaneAnalysis::Block;
using TaskContent = Authorized::MurvaneAnalysis::TaskContent;

// Blocks of kind task at the top level of the notes, in order (nested ones are not listed).
QList<Block> actionBlocks(const QList<Block> &notes);
// The task content of a block, or nothing for another case.
const TaskContent *taskContent(const Block &block);

// The first letters of the first two space-separated words, upper-cased.
QString ownerInitials(const QString &owner);
// The five colours of owner chips.
const QList<QColor> &ownerPalette();
// A stable index into the palette: the same owner gets the same colour in every run.
int ownerColorIndex(const QString &owner);
QColor ownerColor(const QString &owner);

// The name, and the context on a line of its own when there is one.
QString copyText(const TaskContent &task);

} // namespace murvane::RecordingDetail::ActionItemsTabModel
