// Edits of a meeting's prep note from the copilot: a new checklist item at the end, and a tick.
#pragma once

#include <QString>

#include <optional>

namespace murvane::Copilot {

// The note with "- [ ] item" as its last line (line breaks inside the item become spaces).
QString appendingChecklistItem(const QString &note, const QString &item);
// The note with the box of its checklist item of that number (counted over every checklist line,
// from 0) flipped; none when the note has no such item.
std::optional<QString> togglingChecklistItem(const QString &note, int itemIndex);

} // namespace murvane::Copilot
