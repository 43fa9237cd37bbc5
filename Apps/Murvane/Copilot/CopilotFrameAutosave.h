// Remembered window frames by name ("murvane_reminder", "murvane_prep_notes"): saved where the
// window last was, and given back on a screen that is still there.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace murvane::Copilot::FrameAutosave {

inline const QString reminderName = QStringLiteral("murvane_reminder");
inline const QString prepNotesName = QStringLiteral("murvane_prep_notes");

// The preference the frame is kept under.
QString key(const QString &name);
void save(const QString &name, const QRect &frame);
// The saved frame put onto one of today's screens; none when nothing (or nothing readable) was
// saved or there is no screen.
std::optional<QRect> restore(const QString &name);
// The frame moved (and, when larger, shrunk) into the available area of the screen that holds its
// top-left corner, else of the one it overlaps most, else of the first.
QRect ontoScreen(const QRect &frame, const QList<QRect> &availableAreas);

} // namespace murvane::Copilot::FrameAutosave
