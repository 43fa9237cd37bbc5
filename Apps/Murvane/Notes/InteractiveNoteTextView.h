// One note's text, read-only and as high as its text: links open when the desktop may open them,
// and checklist boxes can be ticked while the note is on screen (the note text itself never
// changes; a new text starts again from it).
#pragma once

#include "Murvane/Notes/NoteTextView.h"

namespace murvane {

// Flips the box at the position and restyles the rest of its line: struck through and dimmed when
// ticked, plain and in the label colour when not. In an editor (`marksRenderedStrike`) the strike a
// tick adds is marked as the tick's, and unticking removes only that strike, so the note text keeps
// the strikethrough its author wrote. False when there is no box at the position.
bool toggleNoteCheckbox(QTextDocument &document, int position, bool marksRenderedStrike);

class InteractiveNoteTextView : public NoteRenderer::NoteTextView
{
    Q_OBJECT

public:
    explicit InteractiveNoteTextView(const QString &text = {}, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // Renders again only a text that differs (ticks made meanwhile are dropped with it).
    void setText(const QString &text);

    // At least 100 wide, the laid-out height in whole points plus 4, never below 16.
    int heightForWidth(int width) const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
};

} // namespace murvane
